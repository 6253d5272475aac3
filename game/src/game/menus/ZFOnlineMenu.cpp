/*
 * Runs the online settings screen. Entry reads the metrics switch and writes it back with its two
 * texts; each update steps the entry sound, then searches the communities for a signed-in nick. A
 * nick is published and its control made visible, otherwise the host is sent to another state.
 * Both outcomes happen even without settings, which only hold the texts.
 */
#include "game/menus/ZFOnlineMenu.h"

#include "GIDs/GameGID.h"
#include "gui/game/Settings.h"

namespace qor {

IGameModule::HStrNS CZFOnlineMenu::GetName() const { return HStrNS(gid_OnlineMenu); }

void CZFOnlineMenu::OnEnter()
{
    mEntrySound.Reset();
    gui::CSettings* settings = mHost.GetSettings();
    if (!settings) return;
    const HStrNS key("metrics_enabled");
    const bool enabled = settings->GetInt(key) != 0;
    settings->SetInt(key, enabled ? 1 : 0);
    settings->SetString(HStrNS("metrics_button_text"), enabled ? "METRICS ENABLED" : "METRICS DISABLED");
    settings->SetString(HStrNS("metrics_message"),
                        enabled ? "Metrics will be uploaded when online" : "Metrics will not be uploaded");
}

void CZFOnlineMenu::Update(const TStepRecord& step)
{
    (void)mEntrySound.Step(mHost, step.mStepMs);
    gui::CSettings* settings = mHost.GetSettings();
    // The last community of the game service's type decides.
    bool found = false;
    // Kept apart from found because 0 is itself a valid index, so it cannot stand for no match.
    std::uint32_t index = 0;
    const std::uint32_t count = mCommunity ? mCommunity->GetCommunityCount() : 0u;
    for (std::uint32_t i = 0; i < count; ++i)
        if (mCommunity->GetCommunityType(i) == HStrNS("GCenter")) {
            found = true;
            index = i;
        }
    HStrNS nick;
    // A matching community whose nick lookup fails ends in the same state change as no match.
    if (found && mCommunity->GetMyUserNick(index, nick)) {
        if (settings) {
            settings->SetString(HStrNS("community_text"), "SIGNED INTO GAME CENTER AS");
            settings->SetString(HStrNS("logged_user_name"), nick.c_str());
        }
        SetMenuAlpha(Find("GamecenterAdvise"), kAvailableAlpha);
        return;
    }
    if (settings) settings->SetString(HStrNS("community_not_logged"), "CURRENTLY NOT SIGNED INTO GAME CENTER");
    mHost.SetState(HStrNS(kNotLoggedState));
}

} // namespace qor
