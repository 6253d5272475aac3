// The triggers of the statistics screens, the system pauses, the community
// outbox, the social library, the rating request and the usage metrics.
#include "game/GameTriggers.h"
#include "game/PlatformLibs.h"
#include "game/TriggerSupport.h"

namespace qor::triggers {

namespace {

// The state of the chosen mode ("mode_id": challenge, time attack,
// endurance); a null entry, or another "mode_id", enters nothing.
void EnterByMenuMode(const char* challenge, const char* timeAttack, const char* endurance)
{
    if (!Settings()) return;
    // The position in this array is the "mode_id", so the order must stay challenge, time attack,
    // endurance.
    const char* states[] = {challenge, timeAttack, endurance};
    const int mode = SettingInt("mode_id");
    // The range is tested before the array is indexed.
    if (mode >= 0 && mode < 3 && states[mode]) Enter(states[mode]);
}

} // namespace

void SkateStatsTrigger() { EnterByMenuMode("ChallengeStatsSkates", "TimeattackStatsSkates", "EnduranceStatsSkates"); }

// Time attack has no screen here, so with "mode_id" 1 the trigger enters nothing.
void FriendsStatsTrigger()
{
    EnterByMenuMode("FinishChallengeRankings_GCenter", nullptr, "FinishEnduranceRankings_GCenter");
}

void RankingStatsTrigger()
{
    EnterByMenuMode("ChallengeStatsRankings", "TimeattackStatsRankings", "EnduranceStatsRankings");
}

void AchievementsTrigger() { Enter("AchievementsPopup"); }

void SystemPauseTrigger() { Raise("Done"); }
void SystemPauseTriggerCreateAccount() { Raise("Done"); }

// The outbox is enabled before the action is raised, so whatever answers the action comes after
// the switch.
void StartSendPendingStuffModule()
{
    IGameTriggerHost* host = Host();
    if (!host) return;
    host->EnableModule(IGameTriggerHost::EModule::Outbox, true);
    host->RaiseAction("SENDPENDINGSTUFFMODULESTARTED");
}

void StartLoginSequence()
{
    if (IGameTriggerHost* host = Host()) host->QueueStartLogin();
}

// Both libraries are started before SLINITDONE is raised. No outcome is looked at, so the action
// says that the calls were made, not that they succeeded.
void SocialLibInit()
{
    IGameTriggerHost* host = Host();
    if (!host) return;
    host->GetPlatform().SocialInit();
    host->GetPlatform().ContactsInit();
    host->RaiseAction("SLINITDONE");
}

// Raises no action, so a flow must not wait for one after this trigger.
void MoreGamesTrigger()
{
    IGameTriggerHost* host = Host();
    if (host && host->GetPlatform().CanLaunchCrossSell()) host->GetPlatform().LaunchCrossSell();
}

void RateThisGameTrigger()
{
    IGameTriggerHost* host = Host();
    if (!host) return;
    // The dialog is requested only while its count is still zero. RATEAPPDONE follows either way,
    // so a flow waiting for it is not held up.
    if (host->GetPlatform().GetRankMeDialogShowCount() <= 0) host->GetPlatform().ShowRankMeDialog();
    host->RaiseAction("RATEAPPDONE");
}

// With a host, exactly one of RATEAPP and NORATEAPP is raised. Missing game modes count as
// conditions not met.
void CheckRateAppConditions()
{
    IGameTriggerHost* host = Host();
    if (!host) return;
    CZFGameModes* modes = host->GetGameModes();
    if (modes && modes->AreRateAppConditionsFullfilled() && host->IsInternetReachable()) {
        host->RaiseAction("RATEAPP");
        // The time is renewed only when the question is raised, so a refused check does not
        // postpone the next one.
        modes->UpdateLastAppRateQuestionTime();
        return;
    }
    host->RaiseAction("NORATEAPP");
}

void MetricsEnable()
{
    gui::CSettings* settings = Settings();
    if (!settings) return;
    const HStrNS key("metrics_enabled");
    // Flips the stored switch: 0 becomes 1, and any other value becomes 0. Both texts below are
    // chosen by the new value, so they must be written together with it.
    const bool enable = settings->GetInt(key) == 0;
    settings->SetInt(key, enable ? 1 : 0);
    settings->SetString(HStrNS("metrics_button_text"), enable ? "METRICS ENABLED" : "METRICS DISABLED");
    settings->SetString(HStrNS("metrics_message"),
                        enable ? "Metrics will be uploaded when online" : "Metrics will not be uploaded");
}

} // namespace qor::triggers

namespace qor {

void UserRatedGameCallback()
{
    IGameTriggerHost* host = GetGameTriggerHost();
    if (!host) return;
    // 41 is the highest number the achievement interface accepts. The increase does not depend on
    // the game modes; only the save below does.
    host->IncreaseAchievement(41);
    if (CZFGameModes* modes = host->GetGameModes()) (void)modes->SaveGameData();
}

// Only a missing host gives the empty text. The host's own answer is passed on unchanged, so
// callers should allow for null as the mail trigger does.
const char* GetAppStoreGameURL()
{
    const IGameTriggerHost* host = GetGameTriggerHost();
    return host ? host->GetStoreAddress() : "";
}

// Queues two requests, one for each value of the flag, with true first.
void GetAchievementsFromServer()
{
    IGameTriggerHost* host = GetGameTriggerHost();
    if (!host) return;
    host->QueueAchievementRequest(true);
    host->QueueAchievementRequest(false);
}

} // namespace qor
