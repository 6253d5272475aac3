#pragma once
// The online settings screen ("OnlineMenu"): on entering it writes the
// texts of the usage-metrics switch from "metrics_enabled"; while enabled it
// shows the nick signed into the game service's community "GCenter", or,
// when nobody is signed in there (or the game has no community module),
// leaves for the state "OnlineSettingsNotLogged".
#include "game/CommunityUsers.h"
#include "game/menus/MenuFrame.h"

namespace qor {

class CZFOnlineMenu final : public CZFMenuModule<CZFOnlineMenu> {
public:
    static constexpr const char* kNotLoggedState = "OnlineSettingsNotLogged";

    // `community`: the community module asked (null: the registered one,
    // none yet); not owned.
    explicit CZFOnlineMenu(IMenuHost& host, ICommunityUsers* community = nullptr)
        : CZFMenuModule(host), mCommunity(community)
    {}

    void OnEnter() override;
    void OnLeave() override {}
    void Update(const TStepRecord& step) override;
    HStrNS GetName() const override;

private:
    ICommunityUsers* mCommunity;
    CEntrySound mEntrySound;
};

} // namespace qor
