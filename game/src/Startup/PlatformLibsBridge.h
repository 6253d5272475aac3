#pragma once
// The game-state triggers' view of the platform libraries in the running
// game: the social, mail and contacts libraries started by the platform
// libraries' module (with the configuration's settings), the rest asked of
// the libraries directly.
#include "game/PlatformLibs.h"

namespace qor {
class CGameApp;
}

namespace qorhockey {

class CPlatformLibsBridge final : public qor::IPlatformLibs {
public:
    explicit CPlatformLibsBridge(qor::CGameApp& app) : mApp(app) {}
    // Both start the two libraries once: the module starts them together.
    void SocialInit() override;
    void ContactsInit() override;
    [[nodiscard]] bool CanLaunchCrossSell() const override;
    void LaunchCrossSell() override;
    [[nodiscard]] std::int32_t GetRankMeDialogShowCount() const override;
    void ShowRankMeDialog() override;
    [[nodiscard]] bool IsComposeMailSupported() const override;
    [[nodiscard]] bool CanComposeMail() const override;
    void TriggerComposeMail(const char* subject, const char* body, bool html) override;
    [[nodiscard]] std::int32_t GetPlatform() const override;

private:
    void StartLibraries();
    qor::CGameApp& mApp;
};

} // namespace qorhockey
