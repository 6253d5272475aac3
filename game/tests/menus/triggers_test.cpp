// The game's triggers: registered by name with the game-state machine (any
// letter case), the work each does through the host and the answer it
// raises or the state it enters.
#include <algorithm>
#include <cctype>
#include <set>

#include "gui/MultiPicture.h"
#include "gui/SliderChooser.h"
#include "gut/app/services/GameStates.h"
#include "trigger_fixture.h"

namespace menutest {
namespace {

using Name = CGameStates::HStrNS;

// Every trigger, entered by its name in an odd letter case, from a fresh
// start: the modes in the wave test (its lives without end), settings
// empty (mode 0, loading screen 0), no controls, no mail, no cross-sell.
struct TTriggerCase {
    const char* mName;
    // The whole joined log. An empty text means no noted call, yet the trigger may still have
    // changed settings, as MetricsEnable does.
    const char* mLog;
};

// Several rows show the refusing branch of a fresh world: no cross-sell gives an empty log, an
// unreachable internet gives NORATEAPP and missing mail support gives NOMAILACCOUNT. WaveFailed
// only saves here because the wave test is running; the other modes also raise an answer.
constexpr TTriggerCase kTriggers[] = {
    {"SocialLibInit", "social init; contacts init; raise SLINITDONE"},
    {"UpdateCustomizerModel", "close text input; player model; state GameSetup"},
    {"UpButtonPressed", "player model"},
    {"DownButtonPressed", "player model"},
    {"SaveSettings", "save; raise SAVED"},
    {"PauseGame", "paused 1; pause music"},
    {"ResumeGame", "paused 0; resume music; raise RESUMED"},
    {"LifeLost", ""},
    {"StoreWavePlayTime", "play time; raise PLAYTIMESTORED"},
    {"SetRookieDifficulty", "raise DIFFICULTYSET"},
    {"SetProDifficulty", "raise DIFFICULTYSET"},
    {"SetHardcoreDifficulty", "raise DIFFICULTYSET"},
    {"StartChallenge", "raise CHALLENGESTARTED"},
    {"ContinueChallenge", "raise CHALLENGECONTINUED"},
    {"StartEndurance", "raise ENDURANCESTARTED"},
    {"ContinueEndurance", "raise ENDURANCECONTINUED"},
    {"StartTimeAttack", "raise TIMEATTACKSTARTED"},
    {"ContinueTimeAttack", "raise TIMEATTACKCONTINUED"},
    {"StartWaveTest", "raise WAVETESTSTARTED"},
    {"StartAppleDemoChallenge", "raise CHALLENGESTARTED"},
    {"WaveComplete", "save; raise WAVECOMPLETEDONE"},
    {"NextWave", "raise NEXTWAVE"},
    {"LoadNextWave", "lives 9999999; load 1; raise LOADNEXTWAVEDONE"},
    {"WaveFailed", "save"},
    {"QuickRestart", "lives 9999999; load 1; scoreboard reset; raise RESTARTED"},
    {"IsScoreZero", "raise SCOREZERO"},
    {"AchievementsTrigger", "state AchievementsPopup"},
    {"SkipReplay", "skip"},
    {"LoadingWait", "state ScoringLoading"},
    {"ResetGameData", "save; raise RESETDONE"},
    {"MoreGamesTrigger", ""},
    {"RateThisGameTrigger", "rank me; raise RATEAPPDONE"},
    {"CheckRateAppConditions", "raise NORATEAPP"},
    {"ChallengeMailTrigger", "raise NOMAILACCOUNT"},
    {"PlayMenuMusic", "music menu_music 0 loop; raise MUSICPLAYED"},
    {"StopMusic", "stop music 0; raise MUSICSTOPPED"},
    {"ChooseGameMenu", "state WaveTestMenu"},
    {"StartGameModule", "enable Game; disable Outbox; raise GAMESTARTED"},
    {"StopGameModule", "disable Game; enable Outbox; raise GAMESTOPPED"},
    {"ProceedToChallenge", ""},
    {"StopGameModuleForChallengeMenu", "disable Game; raise GAMESTOPPEDFORCHALLENGEMENU"},
    {"SkateStatsTrigger", "state ChallengeStatsSkates"},
    {"FriendsStatsTrigger", "state FinishChallengeRankings_GCenter"},
    {"RankingStatsTrigger", "state ChallengeStatsRankings"},
    {"SystemPauseTrigger", "raise Done"},
    {"SystemPauseTriggerCreateAccount", "raise Done"},
    {"StartSendPendingStuffModule", "enable Outbox; raise SENDPENDINGSTUFFMODULESTARTED"},
    {"StartLoginSequence", "login"},
    {"MetricsEnable", ""},
};

// Every other letter's case flipped: "sOcIaLlIbInIt".
std::string OddCase(const char* name)
{
    std::string s(name);
    // The case is set by position, whatever it was before: even places are lowered and odd places
    // raised, so "StopMusic" becomes "sToPmUsIc". The cast to unsigned char is needed because the
    // cctype functions are undefined for negative values.
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>(i % 2 ? std::toupper(static_cast<unsigned char>(s[i]))
                                       : std::tolower(static_cast<unsigned char>(s[i])));
    return s;
}

TEST(TriggerTable, TheMachineKnowsExactlyTheFortyNineTriggersByNameInAnyCaseWithTheirWorkAndAnswers)
{
    // Guards the table itself; the set below then shows that no two rows carry the same name once
    // case is ignored.
    ASSERT_EQ(std::size(kTriggers), 49u);
    std::set<std::string> expected;
    for (const TTriggerCase& c : kTriggers) expected.insert(CFakeMenuHost::Lower(c.mName));
    ASSERT_EQ(expected.size(), 49u);
    for (const TTriggerCase& c : kTriggers) {
        // A machine and a game of their own for each, so no trigger sees
        // another's work.
        CGameStates states(nullptr, nullptr);
        // Done before a world exists, so registration must work without an installed host.
        RegisterGameTriggers(&states);
        std::set<std::string> registered;
        for (std::uint32_t i = 0; i < states.GetStateCount(); ++i) {
            EXPECT_TRUE(states.GetStateAt(i).IsTrigger());
            registered.insert(CFakeMenuHost::Lower(states.GetStateAt(i).mName.c_str()));
        }
        // Comparing whole sets fails on a missing trigger as well as on one that the table does
        // not list.
        EXPECT_EQ(registered, expected);
        // Has to exist before SetState, since it installs the host through which the trigger
        // works.
        TTriggerWorld world;
        // The log is read straight afterwards, so the trigger must do its work inside SetState and
        // not on a later update.
        states.SetState(Name(OddCase(c.mName).c_str()));
        EXPECT_EQ(world.mHost.Joined(), c.mLog) << c.mName;
    }
}

// ---- Play ---------------------------------------------------------------------------

TEST_F(TriggerTest, NextWaveAnswersByModeAndReportsOnlyAFinishedRun)
{
    mWorld.mModes.StartChallenge(false);
    // One wave per challenge: before it is won the challenge goes on.
    EXPECT_EQ(mWorld.Run(&triggers::NextWave), "raise NEXTWAVE");
    // The result must be in place before WaveComplete, which takes the score from the game into
    // the run that is reported.
    mWorld.mGame.mResult.mTotalScore = 1200;
    mWorld.mModes.WaveComplete();
    // The report comes before the answer, so the score is already queued when the state machine
    // hears that the challenge is complete.
    EXPECT_EQ(mWorld.Run(&triggers::NextWave), "report 1200; raise CHALLENGECOMPLETE");
    // The test wave is played again, without a report.
    mWorld.mModes.StartWaveTest();
    EXPECT_EQ(mWorld.Run(&triggers::NextWave), "raise NEXTWAVE");
}

TEST_F(TriggerTest, WaveFailedInEnduranceReportsOnlyAScoreAndAsksForARetry)
{
    // No wave result has been scripted, so the log holds no report line. The save comes first and
    // is made in each of the three modes.
    mWorld.mModes.StartEndurance();
    EXPECT_EQ(mWorld.Run(&triggers::WaveFailed), "save; raise RETRYASKENDURANCE");
    // Only endurance asks for a retry; a failed challenge or time attack goes back to the main
    // menu.
    mWorld.mModes.StartChallenge(false);
    EXPECT_EQ(mWorld.Run(&triggers::WaveFailed), "save; raise MAINMENU");
    mWorld.mModes.StartTimeAttack();
    EXPECT_EQ(mWorld.Run(&triggers::WaveFailed), "save; raise MAINMENU");
}

TEST_F(TriggerTest, LoadingWaitPicksTheScreenByLoadingIdAndMode)
{
    const struct {
        // Written to the loading_id setting. Some ids share a screen, such as 6 with 7 and 10 with
        // 11, and 12, 13 and -1 all end at ShowboatMenuLoading. Id 1 shows that the mode counts as
        // well: a challenge gets CheckAlleyLoading and endurance gets EnduranceLoading.
        int mId;
        EGameMode mMode;
        const char* mState;
    } cases[] = {
        {0, EGameMode::Challenge, "ScoringLoading"},       {1, EGameMode::Challenge, "CheckAlleyLoading"},
        {1, EGameMode::Endurance, "EnduranceLoading"},     {3, EGameMode::TimeAttack, "LoadingStage"},
        {2, EGameMode::Endurance, "LoadingStage"},         {4, EGameMode::Challenge, "MovementLoading"},
        {5, EGameMode::Challenge, "SprintLoading"},        {6, EGameMode::Challenge, "ShootingLoading"},
        {7, EGameMode::Challenge, "ShootingLoading"},      {8, EGameMode::Challenge, "DekeLoading"},
        {9, EGameMode::Challenge, "SpinLoading"},          {10, EGameMode::Challenge, "HardStopLoading"},
        {11, EGameMode::Challenge, "HardStopLoading"},     {12, EGameMode::Challenge, "ShowboatMenuLoading"},
        {13, EGameMode::Challenge, "ShowboatMenuLoading"}, {-1, EGameMode::Challenge, "ShowboatMenuLoading"},
    };
    for (const auto& c : cases) {
        if (c.mMode == EGameMode::Challenge) mWorld.mModes.StartChallenge(false);
        if (c.mMode == EGameMode::Endurance) mWorld.mModes.StartEndurance();
        if (c.mMode == EGameMode::TimeAttack) mWorld.mModes.StartTimeAttack();
        // Set after the mode has been started, so the trigger reads this case's id whatever the
        // start does to the settings.
        mWorld.mSettings.SetInt(HStr("loading_id"), c.mId);
        EXPECT_EQ(mWorld.Run(&triggers::LoadingWaitTrigger), std::string("state ") + c.mState) << c.mId;
    }
}

TEST_F(TriggerTest, ProceedToChallengePlaysOnlyAReachedChallengeOfTheChosenMode)
{
    // The trigger finds the chooser by this name. Five options leave room to centre one beyond
    // each limit recorded below.
    auto* chooser = dynamic_cast<gui::CSliderChooser*>(Add("sliderchooser", "WaveChooser",
                                                           ".width 300 .height 100 .optionwidth 100 "
                                                           ".options [ 'a' 'b' 'c' 'd' 'e' ]"));
    ASSERT_TRUE(chooser);
    // The limits are indices, one for each difficulty: challenge mode has reached 2 at difficulty
    // 0, and the time attack has reached 3 at difficulty 1. The other entries are 0.
    mWorld.Records(
        "{ .challenge { .last_challenge_reached [ 2 0 0 ] } .timeattack { .last_challenge_reached [ 0 3 0 ] } }");
    const auto centre = [&](int option) {
        // The middle of an option is its index plus a half, so option 3 is written as 3.5.
        chooser->SetPropertyTReal(gui::CSliderChooser::ePropSelectedOption, static_cast<float>(option) + 0.5f, true);
        (void)Draw(*chooser);
        // Makes sure the chooser really stands on the wanted option; otherwise an empty log could
        // come from a wrong position and not from the limit.
        ASSERT_EQ(chooser->GetCurrentOption(), option);
    };
    // With mode 0 and difficulty 0 the limit is 2, so option 3 is refused and option 2 plays. At
    // difficulty 1 the limit is 0 and option 1 is refused. Mode 1 turns this round: option 3 plays
    // at difficulty 1, while option 1 is refused at difficulty 0. Mode 2 refuses even option 0.
    const struct {
        int mModeId;
        float mDifficulty;
        int mCentred;
        const char* mLog;
    } cases[] = {
        {0, 0, 3, ""}, {0, 0, 2, "raise PLAY"}, {0, 1, 1, ""}, {1, 1, 3, "raise PLAY"}, {1, 0, 1, ""}, {2, 0, 0, ""},
    };
    for (const auto& c : cases) {
        mWorld.mSettings.SetInt(HStr("mode_id"), c.mModeId);
        mWorld.mSettings.SetTReal(HStr("selected_difficulty"), c.mDifficulty);
        centre(c.mCentred);
        EXPECT_EQ(mWorld.Run(&triggers::ProceedToChallenge), c.mLog) << c.mModeId << " " << c.mCentred;
    }
    // Without the provider nothing happens.
    mWorld.mHost.mProvider = false;
    // Mode 0 and option 0, with difficulty 0 left over from the last case, are within the limit of
    // 2. The empty log is therefore due to the absent provider alone.
    mWorld.mSettings.SetInt(HStr("mode_id"), 0);
    centre(0);
    EXPECT_EQ(mWorld.Run(&triggers::ProceedToChallenge), "");
}

TEST_F(TriggerTest, StartingAndStoppingTheGameModuleHandsTheTurnToTheOutbox)
{
    // In both directions the game module is switched first, then the outbox, and the answer is
    // raised once both are done.
    EXPECT_EQ(mWorld.Run(&triggers::StartGameModule), "enable Game; disable Outbox; raise GAMESTARTED");
    EXPECT_EQ(mWorld.Run(&triggers::StopGameModule), "disable Game; enable Outbox; raise GAMESTOPPED");
}

// ---- Menus, rating, metrics ---------------------------------------------------------------

TEST_F(TriggerTest, StatisticsTriggersEnterTheScreenOfTheMenuMode)
{
    const struct {
        void (*mTrigger)();
        // An empty text means that no state may be entered. That holds for mode 3 throughout, and
        // for the friends' screen in the time attack.
        const char* mStates[4]; // mode_id 0, 1, 2, 3
    } cases[] = {
        {&triggers::SkateStatsTrigger, {"ChallengeStatsSkates", "TimeattackStatsSkates", "EnduranceStatsSkates", ""}},
        {&triggers::RankingStatsTrigger,
         {"ChallengeStatsRankings", "TimeattackStatsRankings", "EnduranceStatsRankings", ""}},
        {&triggers::FriendsStatsTrigger,
         {"FinishChallengeRankings_GCenter", "", "FinishEnduranceRankings_GCenter", ""}},
    };
    for (const auto& c : cases)
        for (int mode = 0; mode < 4; ++mode) {
            mWorld.mSettings.SetInt(HStr("mode_id"), mode);
            // An empty entry must expect an empty log, not the bare word "state" with nothing
            // after it.
            const std::string want = *c.mStates[mode] ? std::string("state ") + c.mStates[mode] : "";
            EXPECT_EQ(mWorld.Run(c.mTrigger), want) << mode;
        }
}

TEST_F(TriggerTest, ChooseGameMenuEntersTheMenuOfTheRunningMode)
{
    // The running mode is changed here by starting a run, whereas the statistics triggers above
    // are steered through the mode_id setting.
    mWorld.mModes.StartChallenge(false);
    EXPECT_EQ(mWorld.Run(&triggers::ChooseGameMenu), "state ChallengeMenu");
    mWorld.mModes.StartEndurance();
    EXPECT_EQ(mWorld.Run(&triggers::ChooseGameMenu), "state EnduranceMenu");
    mWorld.mModes.StartTimeAttack();
    EXPECT_EQ(mWorld.Run(&triggers::ChooseGameMenu), "state TimeAttackMenu");
}

TEST_F(TriggerTest, TheRatingRequestIsShownOnceAndAskedOnlyWhenReachableAndDeserved)
{
    // A dialog already shown once is not shown again, but the answer is still raised so that the
    // waiting state can move on.
    mWorld.mHost.mPlatform.mRankMeShown = 1;
    EXPECT_EQ(mWorld.Run(&triggers::RateThisGameTrigger), "raise RATEAPPDONE");
    mWorld.Records("{ .challenge { .last_challenge_reached [ 2 0 0 ] } }");
    // The progress alone is not enough while the internet is out of reach; the same records give
    // RATEAPP once mReachable is set.
    EXPECT_EQ(mWorld.Run(&triggers::CheckRateAppConditions), "raise NORATEAPP");
    mWorld.mHost.mReachable = true;
    EXPECT_EQ(mWorld.Run(&triggers::CheckRateAppConditions), "raise RATEAPP");
    mWorld.mHost.mPlatform.mCrossSell = true;
    EXPECT_EQ(mWorld.Run(&triggers::MoreGamesTrigger), "cross-sell");
}

TEST_F(TriggerTest, MetricsEnableTogglesTheSwitchAndItsTextsAndTwiceRestoresThem)
{
    // Starts from the enabled state, so the first call must switch off and the second on again:
    // the trigger toggles in spite of its name.
    mWorld.mSettings.SetInt(HStr("metrics_enabled"), 1);
    // Called directly, not through Run, because its effects are in the settings and it leaves no
    // line in the log.
    triggers::MetricsEnable();
    EXPECT_EQ(mWorld.Int("metrics_enabled"), 0);
    EXPECT_EQ(mWorld.Text("metrics_button_text"), "METRICS DISABLED");
    EXPECT_EQ(mWorld.Text("metrics_message"), "Metrics will not be uploaded");
    triggers::MetricsEnable();
    EXPECT_EQ(mWorld.Int("metrics_enabled"), 1);
    EXPECT_EQ(mWorld.Text("metrics_button_text"), "METRICS ENABLED");
    EXPECT_EQ(mWorld.Text("metrics_message"), "Metrics will be uploaded when online");
}

TEST_F(TriggerTest, TheChallengeMailCarriesTheRunAndNeedsAMailAccount)
{
    // Both platform answers are needed: with mail supported but not possible right now, the
    // trigger still reports a missing account.
    mWorld.mHost.mPlatform.mMailSupported = true;
    EXPECT_EQ(mWorld.Run(&triggers::ChallengeMailTrigger), "raise NOMAILACCOUNT");
    mWorld.mHost.mPlatform.mMailNow = true;
    mWorld.mHost.mPlatform.mPlatform = 6;
    mWorld.mHost.mStore = "https://store.invalid/game";
    mWorld.mHost.mPicture = "https://pictures.invalid/mail.png";
    // Challenge 4 (index 3) of a run of 12500 points whose best skate is 1.
    mWorld.Records("{ .challenge { .top_skates [ 4 4 4 1 ] .current_challenge 3 .accumulated_score 12500 } }");
    // Picks up the saved run, from which the mail takes the challenge index and the 12500 points.
    mWorld.mModes.ContinueChallenge();
    EXPECT_EQ(mWorld.Run(&triggers::ChallengeMailTrigger), "mail html");
    // A reference to the recorder's field, so it would show the text of any later mail as well; it
    // is used here before the next one is sent.
    const std::string& body = mWorld.mHost.mPlatform.mBody;
    EXPECT_EQ(mWorld.mHost.mPlatform.mSubject, "Try and beat this!");
    EXPECT_NE(body.find("an impressive 12500 and 2 out of 3 stars in Challenge 4 of Brevinar Hockey on iPhone!"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("<a href=\"https://store.invalid/game\">HERE</a>"), std::string::npos) << body;
    EXPECT_NE(body.find("<img src=\"https://pictures.invalid/mail.png\">"), std::string::npos) << body;
    EXPECT_LT(body.size(), 1000u);
    // Endurance and the time attack name their own runs.
    mWorld.mModes.StartEndurance();
    (void)mWorld.Run(&triggers::ChallengeMailTrigger);
    // The log would read the same for each mode, so only the body can tell which run was named.
    EXPECT_NE(mWorld.mHost.mPlatform.mBody.find("stars in Endurance of"), std::string::npos);
    mWorld.mModes.StartTimeAttack();
    (void)mWorld.Run(&triggers::ChallengeMailTrigger);
    // The time attack tells a time where the other runs tell points. A run just started gives
    // 00:00.00, no stars and index 0, named Challenge 1.
    EXPECT_NE(
        mWorld.mHost.mPlatform.mBody.find("an impressive 00:00.00 and 0 out of 3 stars in Challenge 1 (Time Attack)"),
        std::string::npos)
        << mWorld.mHost.mPlatform.mBody;
}

// ---- Set-up screen, saving, reset --------------------------------------------------------

TEST_F(TriggerTest, TeamButtonsWrapTheTeamAndShowItOnlyOnAMultiPicture)
{
    // The team is a real number that runs from 0 to 2 here. Going up from 1.5 would give 2.5,
    // which is past the end and wraps to 0, while going down keeps the fraction and gives 0.5.
    const struct {
        float mFrom;
        void (*mTrigger)();
        float mTo;
    } cases[] = {
        {2.0f, &triggers::UpButtonPressed, 0.0f}, {0.0f, &triggers::DownButtonPressed, 2.0f},
        {1.5f, &triggers::UpButtonPressed, 0.0f}, {1.5f, &triggers::DownButtonPressed, 0.5f},
        {0.0f, &triggers::UpButtonPressed, 1.0f}, {1.0f, &triggers::DownButtonPressed, 0.0f},
    };
    // No icon picture: the team still changes and the skater is dressed.
    for (const auto& c : cases) {
        mWorld.mSettings.SetTReal(HStr("selected_team"), c.mFrom);
        EXPECT_EQ(mWorld.Run(c.mTrigger), "player model");
        // Exact comparison is fine, as whole numbers and halves have exact float values.
        EXPECT_EQ(mWorld.Real("selected_team"), c.mTo) << c.mFrom;
    }
    auto* icons =
        dynamic_cast<gui::CMultiPicture*>(Add("multipicture", "VrelTeamIcons", ".multi_pics [ 'a' 'b' 'c' ]"));
    ASSERT_TRUE(icons);
    // From 0 one step up shows slide 1. Two steps down then pass 0 and wrap to 2, so the picture
    // has to follow the wrapped team and not a running count.
    mWorld.mSettings.SetTReal(HStr("selected_team"), 0.0f);
    triggers::UpButtonPressed();
    EXPECT_EQ(icons->GetShownSlide(), 1u);
    triggers::DownButtonPressed();
    triggers::DownButtonPressed();
    EXPECT_EQ(icons->GetShownSlide(), 2u);
}

TEST_F(TriggerTest, AControlOfAnotherTypeNamedLikeTheTeamIconsIsLeftAlone)
{
    // Has the name the trigger looks for but not the type, so the trigger must check the type
    // before it uses the control as a multi-picture.
    auto* chooser = dynamic_cast<gui::CSliderChooser*>(
        Add("sliderchooser", "VrelTeamIcons", ".width 300 .height 100 .optionwidth 100 .options [ 'a' 'b' ]"));
    ASSERT_TRUE(chooser);
    mWorld.mSettings.SetTReal(HStr("selected_team"), 0.0f);
    EXPECT_EQ(mWorld.Run(&triggers::UpButtonPressed), "player model");
    EXPECT_EQ(mWorld.Real("selected_team"), 1.0f);
    // The chooser stays on its first option although the team has moved to 1.
    EXPECT_EQ(chooser->GetCurrentOption(), 0);
}

TEST_F(TriggerTest, UpdateCustomizerModelFillsAnEmptyNameAndNumber)
{
    // The settings start empty, so this first run has to supply both defaults.
    EXPECT_EQ(mWorld.Run(&triggers::UpdateCustomizerModel), "close text input; player model; state GameSetup");
    EXPECT_EQ(mWorld.Text("player_name"), "PLAYER");
    EXPECT_EQ(mWorld.Text("player_number"), "99");
    mWorld.mSettings.SetString(HStr("player_name"), "ANNA");
    mWorld.mSettings.SetString(HStr("player_number"), "7");
    // The second run finds both texts filled and must leave them as they are. The number is stored
    // as text, like the name.
    triggers::UpdateCustomizerModel();
    EXPECT_EQ(mWorld.Text("player_name"), "ANNA");
    EXPECT_EQ(mWorld.Text("player_number"), "7");
}

TEST_F(TriggerTest, ResetGameDataSavesTheResetSettingsWithTheClearedProgressInItsOneSave)
{
    // Each of these starts away from its reset value; otherwise a reset that skipped one would go
    // unnoticed.
    mWorld.mSettings.SetInt(HStr("metrics_enabled"), 0);
    mWorld.mSettings.SetString(HStr("player_name"), "ANNA");
    mWorld.mSettings.SetTReal(HStr("last_unlocked_team"), 7.0f);
    mWorld.mSettings.SetInt(HStr("challenge_skate"), 0);
    mWorld.Records("{ .challenge { .last_challenge_reached [ 5 2 1 ] } }");
    // What the one save sees.
    std::string seen;
    // Reads the state from inside the save. A setting reset only after saving would look right at
    // the end of the test but would show its old value here.
    mWorld.mSaves.mOnSave = [&] {
        seen = std::to_string(mWorld.Int("metrics_enabled")) + " " + mWorld.Text("player_name") + " " +
               std::to_string(mWorld.Real("last_unlocked_team")) + " " + std::to_string(mWorld.Int("challenge_skate")) +
               " " + std::to_string(mWorld.mModes.GetChallengeLastChallengeReached(0));
    };
    EXPECT_EQ(mWorld.Run(&triggers::ResetGameData), "save; raise RESETDONE");
    // In order: metrics back on, the default name, the last unlocked team down from 7 to 2, the
    // skate from 0 to 4, and the reached challenge at difficulty 0 from 5 to 0. The six decimals
    // come from std::to_string on a float.
    EXPECT_EQ(seen, "1 PLAYER 2.000000 4 0");
    // These are read after the trigger has returned and are stored as reals; the two groups of
    // keys below them are stored as integers.
    const struct {
        const char* mKey;
        float mReal;
    } reals[] = {{"new_challenge_unlocked", 0},
                 {"new_timeattack_challenge", 0},
                 {"last_unlocked_team_backup", 2},
                 {"selected_challenge", 0},
                 {"selected_team", 2},
                 {"selected_skin", 1}};
    for (const auto& r : reals) EXPECT_EQ(mWorld.Real(r.mKey), r.mReal) << r.mKey;
    for (const char* key : {"timeattack_skate", "endurance_skate", "last_challenge_stars_achieved_rookie",
                            "last_endurance_stars_achieved_hardcore", "last_timeattack_stars_achieved_pro"})
        EXPECT_EQ(mWorld.Int(key), 4) << key;
    for (const char* key : {"has_changed", "pro_popup_state", "hardcore_popup_state", "endurance_unlocked"})
        EXPECT_EQ(mWorld.Int(key), 0) << key;
    EXPECT_EQ(mWorld.Text("metrics_button_text"), "METRICS ENABLED");
    EXPECT_EQ(mWorld.Text("metrics_message"), "Metrics will be uploaded when online");
}

TEST_F(TriggerTest, TheRatingCallbackAdvancesItsAchievementAndSavesAndTheServerRequestsQueueBoth)
{
    UserRatedGameCallback();
    GetAchievementsFromServer();
    // The achievement is advanced before the save, so the save can include it. The server call
    // queues two requests, first with the flag set and then without it.
    EXPECT_EQ(mTriggerHost.Joined(), "achievement 41; save; achievements 1; achievements 0");
}

TEST(TriggerWithoutHost, EveryTriggerDoesNothing)
{
    std::size_t count = 0;
    // No TTriggerWorld exists here, and each earlier one removed its host when it died, so the
    // functions run with no host installed and must cope with that.
    const triggers::TGameTrigger* table = triggers::GameTriggerTable(count);
    // Stops the test if the table has the wrong size; with an empty one the loop below would pass
    // without calling anything.
    ASSERT_EQ(count, 49u);
    for (std::size_t i = 0; i < count; ++i) table[i].mFunction();
    // Without a host the address is an empty text and not a null pointer, which EXPECT_STREQ would
    // tell apart.
    EXPECT_STREQ(GetAppStoreGameURL(), "");
}

} // namespace
} // namespace menutest
