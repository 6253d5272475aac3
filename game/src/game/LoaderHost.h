#pragma once
// The loading module's host on the running application: the game-state
// machine, the GUI's first 2D layer, translation and the sound service, each
// found on use, so a service that is missing leaves its part undone. No
// hint icon yet: the loading screen has no two-picture control.
#include "game/ZFGameLoader.h"

namespace qor {

class CGameApp;

class CAppLoaderHost : public ILoaderHost {
public:
    explicit CAppLoaderHost(CGameApp& app) : mApp(app) {}

    HStrNS GetCurrentStateName() const override;
    void RaiseAction(const HStrNS& action) override;
    IHintIcon* FindHintIcon() override { return nullptr; }
    void MoveFirstLayerDown() override;
    // The key itself without a translation service.
    const char* Translate(const char* key) override;
    void LoadMusic(const HStrNS& name, std::uint32_t slot) override;

private:
    CGameApp& mApp;
};

} // namespace qor
