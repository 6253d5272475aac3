#pragma once
// The generic menu module ("DummyModule"), named by the states of screens
// that need nothing more: it gives them the entry sound, and on the
// account-creation screen puts the nick "PLAYER" back into an emptied nick
// field.
#include "game/menus/MenuFrame.h"

namespace qor {
class CZFDummyModule final : public CZFMenuModule<CZFDummyModule> {
public:
    static constexpr const char* kNickKey = "Community_CreateAccount_Nick";
    static constexpr const char* kDefaultNick = "PLAYER";

    explicit CZFDummyModule(IMenuHost& host) : CZFMenuModule(host) {}

    void OnEnter() override { mEntrySound.Reset(); }
    void OnLeave() override {}
    void Update(const TStepRecord& step) override;
    HStrNS GetName() const override;

private:
    CEntrySound mEntrySound;
};

} // namespace qor
