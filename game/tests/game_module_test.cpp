// The game module: entering and leaving, input routing, the entry actions
// of the play states and the moves of the play update.
#include <gtest/gtest.h>

#include <limits>

#include "game/ShotAreas.h"
#include "game/entities/Defender.h"
#include "game_module_fixture.h"
#include "vyn/InputEvents.h"
#include "play_test_access.h"

namespace gametest {
namespace {

// Sets the action alone; the other fields keep whatever a default-constructed event has.
vyn::input::TMouseEvent Touch(std::uint32_t action)
{
    vyn::input::TMouseEvent e;
    e.mAction = action;
    return e;
}

// ---- Module ---------------------------------------------------------------------

TEST_F(CGameModuleTest, RadiiFromTheGameSectionOrTheDefaults)
{
    // The fixture builds its game without a section, so these are the defaults.
    EXPECT_EQ(mGame->Snapshot().mShootAreaMinRadius, 3u);
    EXPECT_EQ(mGame->Snapshot().mShootAreaMaxRadius, 16u);
    // The second value is a string where a number is expected. It counts as absent and leaves the
    // default of 16, while the valid 5 beside it is still used.
    const res::CResLock section = Doc("{ .shootareaminradius 5 .shootareamaxradius \"big\" }");
    CBrevinarGame configured(&section);
    EXPECT_EQ(configured.Snapshot().mShootAreaMinRadius, 5u);
    EXPECT_EQ(configured.Snapshot().mShootAreaMaxRadius, 16u);
}

TEST_F(CGameModuleTest, RemainingTimeChargesOnlyTheSkatingTime)
{
    // Time spent shooting is not charged: 65000 - 6000 = 59000 ms of skating, which leaves 1000 of
    // the 60000.
    TPlayTestAccess::SetWaveTime(*mGame, 60000);
    TPlayTestAccess::SetWaveClock(*mGame, 65000);
    TPlayTestAccess::SetShootClock(*mGame, 6000);
    EXPECT_EQ(mGame->GetWaveRemainingTime(), 1000u);
    // Now all 65000 ms are charged, 5000 over the limit. The result has to stop at 0, since an
    // unsigned subtraction would wrap to a huge remaining time.
    TPlayTestAccess::SetShootClock(*mGame, 0);
    EXPECT_EQ(mGame->GetWaveRemainingTime(), 0u);
}

// The services keep a balance of registrations, so 1 after two entries means the second added
// nothing, and 0 after one leave means that nothing stays registered.
TEST_F(CGameModuleTest, EnteringTwiceRegistersTheSceneCallbacksOnce)
{
    mGame->OnEnter();
    mGame->OnEnter();
    EXPECT_EQ(mServices.mSceneCallbacks, 1);
    mGame->OnLeave();
    EXPECT_EQ(mServices.mSceneCallbacks, 0);
    EXPECT_EQ(std::string(mSettings->GetString(HStr("life_count"))), "x3");
    EXPECT_EQ(mSettings->GetInt(HStr("from_game")), 1);
}

TEST_F(CGameModuleTest, LeavingDropsTheLoadButKeepsThePlayer)
{
    // Kept to check identity: the same player object must survive, not a new one in its place.
    CPlayer* player = TPlayTestAccess::Player(*mGame);
    mGame->OnEnter();
    mGame->OnLeave();
    EXPECT_EQ(TPlayTestAccess::Player(*mGame), player);
    EXPECT_EQ(TPlayTestAccess::Puck(*mGame), nullptr);
    // The player outlives the puck and the playfield, so its own pointers to them must be cleared
    // along with the module's, or they would dangle.
    EXPECT_EQ(player->mPuck, nullptr);
    EXPECT_EQ(TPlayTestAccess::GoalKeeper(*mGame), nullptr);
    EXPECT_EQ(TPlayTestAccess::Playfield(*mGame), nullptr);
    EXPECT_EQ(player->mPlayfield, nullptr);
    EXPECT_TRUE(mGame->Snapshot().mPlaces.empty());
    EXPECT_FALSE(mGame->Snapshot().mLoaded);
    // Tilt and updates after leaving go nowhere.
    EXPECT_TRUE(mGame->OnAccelerometerEvent(vyn::input::TAccelerometerEvent{}));
    mGame->Step(50);
    EXPECT_TRUE(mServices.mActions.empty());
}

// The flag is read on entry, so it is set before OnEnter each time. The log is not cleared in
// between; the state checks, not the log lines, tell the two entries apart.
TEST_F(CGameModuleTest, NewRunStartsWithTheIntroOtherwiseTheAnnouncement)
{
    mGame->SetNewRun(true);
    mGame->OnEnter();
    EXPECT_EQ(mGame->GetState(), qor::EPlayState::Intro);
    EXPECT_TRUE(mServices.HasLog("sequence Intro"));
    mGame->SetNewRun(false);
    mGame->OnEnter();
    EXPECT_EQ(mGame->GetState(), qor::EPlayState::Announcement);
    EXPECT_TRUE(mServices.HasLog("stop music 0"));
    EXPECT_TRUE(mServices.HasLog("trigger StopIntro20"));
}

TEST_F(CGameModuleTest, MouseRoutingByState)
{
    // "taken" is the handler's return value, and "skip" is whether the event left a skip request
    // behind.
    struct Row {
        std::uint32_t state;
        bool block, paused;
        std::uint32_t action;
        bool taken, skip;
    };
    const Row rows[] = {
        {13, false, false, vyn::input::eMousePress, false, false},  // final: never taken
        {9, false, false, vyn::input::eMousePress, false, false},   // replays cannot be cut short
        {5, false, false, vyn::input::eMousePress, true, true},     // a touch skips the goal
        {5, false, false, vyn::input::eMouseRelease, false, false}, // its release goes on
        {12, false, false, vyn::input::eMousePress, true, true},
        {2, true, false, vyn::input::eMousePress, true, false},  // blocked: swallowed
        {2, false, true, vyn::input::eMousePress, false, false}, // paused: not taken
    };
    for (const Row& r : rows) {
        // Rows share one game. The touch in the third row leaves a skip request, and the fourth
        // row expects none in the same state, so entering a state, even the current one, has to
        // clear it. The flags are set after the state so that entering cannot overwrite them.
        mGame->SetState(static_cast<qor::EPlayState>(r.state));
        TPlayTestAccess::SetBlockInput(*mGame, r.block);
        TPlayTestAccess::SetPausedFlag(*mGame, r.paused);
        EXPECT_EQ(mGame->OnMouseEvent(Touch(r.action)), r.taken) << "state " << r.state;
        EXPECT_EQ(mGame->Snapshot().mSkipRequested, r.skip) << "state " << r.state;
    }
}

TEST_F(CGameModuleTest, VirtualKeys)
{
    mGame->SetState(qor::EPlayState::Skating);
    // Only the press counts. It is taken at once, but the pause action is looked for after the
    // next update.
    EXPECT_FALSE(mGame->OnVirtualKeyEvent(HStr("menu"), HStr("Release"), 0.0f));
    EXPECT_TRUE(mGame->OnVirtualKeyEvent(HStr("menu"), HStr("Press"), 1.0f));
    mGame->Step(50);
    EXPECT_EQ(mServices.Count("PAUSE"), 1);

    // Unlike the menu key, this one changes the state without waiting for an update and reports
    // the event as not taken. A second press in the completed wave must not raise the action
    // again.
    EXPECT_FALSE(mGame->OnVirtualKeyEvent(HStr("skipwave"), HStr("Press"), 1.0f));
    EXPECT_EQ(mGame->GetState(), qor::EPlayState::WaveComplete);
    EXPECT_FALSE(mGame->OnVirtualKeyEvent(HStr("skipwave"), HStr("Press"), 1.0f));
    EXPECT_EQ(mServices.Count("WAVECOMPLETE"), 1);
}

// ---- Entry actions ---------------------------------------------------------------

TEST_F(CGameModuleTest, EntryActionsOfTheLifeLosingStates)
{
    struct Row {
        std::uint32_t state;
        int sound;
    };
    for (const Row r : {Row{6, 58}, Row{7, 32}}) {
        // The checks below compare whole vectors, so what the previous row recorded has to go
        // first.
        mServices.mActions.clear();
        mServices.mSounds.clear();
        TPlayTestAccess::SetLives(*mGame, 1);
        // No update follows: the life, the action and the sound all belong to entering the state.
        // Lives are set back to 1 for each row, so each entry takes the count from 1 to 0.
        mGame->SetState(static_cast<qor::EPlayState>(r.state));
        EXPECT_EQ(mGame->Snapshot().mLives, 0) << r.state;
        EXPECT_EQ(mServices.mActions, std::vector<std::string>{"LIFELOST"}) << r.state;
        EXPECT_EQ(mServices.mSounds, std::vector<int>{r.sound}) << r.state;
    }
}

TEST_F(CGameModuleTest, SkatingRestartsAndSwitchesTheMeterOff)
{
    // Away from the start position, so that y = 3.5 afterwards proves the player was moved back.
    Player().SetPos(GVec3<float>(5.0f, 50.0f, 0.0f));
    TPlayTestAccess::ShootMeter(*mGame)->mActive = true;
    // Number 6 counts as a first wave here; the start-up test below shows number 7 as "WAVE 2".
    TPlayTestAccess::SetWaveNumber(*mGame, 6);
    mGame->SetState(qor::EPlayState::Skating);
    EXPECT_FALSE(mGame->Snapshot().mShootMeterActive);
    EXPECT_EQ(Player().mPos.y, 3.5f);
    EXPECT_EQ(Player().mState, HS_Skate);
    EXPECT_TRUE(Player().mInputEnabled);
    EXPECT_EQ(mServices.mSounds, std::vector<int>{36});
    EXPECT_EQ(mGame->Snapshot().mSlowCameraBlendTicks, 10u);
    // After a lost life the first wave's sound stays silent.
    mServices.mSounds.clear();
    // One life fewer than the full 3 is what marks the wave as a retry.
    TPlayTestAccess::SetLives(*mGame, 2);
    mGame->SetState(qor::EPlayState::Skating);
    EXPECT_TRUE(mServices.mSounds.empty());
}

TEST_F(CGameModuleTest, ShootingStartsTheCrowdLoopOnce)
{
    mGame->SetState(qor::EPlayState::Shooting);
    EXPECT_TRUE(mGame->Snapshot().mShootMeterActive);
    EXPECT_TRUE(mServices.HasLog("music 2 cheeringloop"));
    // Emptied so that the last check sees only the second entry, which must not start the loop
    // again while it is already on.
    mServices.mLog.clear();
    mGame->SetState(qor::EPlayState::Shooting);
    EXPECT_FALSE(mServices.HasLog("music 2 cheeringloop"));
}

// ---- Play update -------------------------------------------------------------------

TEST_F(CGameModuleTest, NothingRunsBeforeLoading)
{
    // The state can still be entered, but the update must leave the wave clock at 0 and input must
    // not be taken.
    TPlayTestAccess::SetLoaded(*mGame, false);
    mGame->SetState(qor::EPlayState::Skating);
    mGame->Step(50);
    EXPECT_EQ(mGame->Snapshot().mWaveClock, 0u);
    EXPECT_FALSE(mGame->OnMouseEvent(Touch(vyn::input::eMouseRelease)));
}

TEST_F(CGameModuleTest, TimeOutWithOneLifeEndsInDefeat)
{
    TPlayTestAccess::SetLives(*mGame, 1);
    // 500 ms pass in 10 updates, well within the limit of 20 below.
    TPlayTestAccess::SetWaveTime(*mGame, 500);
    mGame->SetState(qor::EPlayState::Skating);
    ASSERT_TRUE(StepUntil(qor::EPlayState::Failed, 20));
    // The message is checked one update after the state is entered.
    mGame->Step(50);
    EXPECT_EQ(mHUD->mShown[0], "TIME EXPIRED");
    ASSERT_TRUE(StepUntil(qor::EPlayState::Defeat, 200));
    ASSERT_TRUE(StepUntil(qor::EPlayState::DefeatShown, 20));
    // The exact list also proves that losing the last life raises each action once, the life first
    // and the failed wave after it.
    EXPECT_EQ(mServices.mActions, (std::vector<std::string>{"LIFELOST", "WAVEFAILED"}));
    EXPECT_EQ(mGame->Snapshot().mLives, 0);
}

TEST_F(CGameModuleTest, OneUpdateLosesAtMostOneLife)
{
    // Checked and out of time in the same update.
    TPlayTestAccess::SetWaveTime(*mGame, 100);
    // Entering this state restarts the player in HS_Skate, so the clock and the checked state are
    // set only afterwards; set before, the restart would undo them.
    mGame->SetState(qor::EPlayState::Skating);
    TPlayTestAccess::SetWaveClock(*mGame, 100);
    Player().mState = HS_Checked;
    mGame->Step(50);
    EXPECT_EQ(mGame->GetState(), qor::EPlayState::Failed);
    EXPECT_EQ(mServices.Count("LIFELOST"), 1);
    // Both causes apply, yet the count goes from 3 to 2 and not to 1.
    EXPECT_EQ(mGame->Snapshot().mLives, 2);
}

TEST_F(CGameModuleTest, EnduranceDefeatFillsTheScreenAndRaisesItsAction)
{
    // Mode 2 selects the endurance variant of the defeat. The scores expected below are the fixed
    // answers of the recording services: 4321 for the run and 777 for the best.
    mSettings->SetInt(HStr("mode_id"), 2);
    TPlayTestAccess::SetLives(*mGame, 0);
    mGame->SetState(qor::EPlayState::Defeat);
    mGame->Step(50);
    EXPECT_EQ(std::string(mSettings->GetString(HStr("current_score"))), "4321");
    EXPECT_EQ(std::string(mSettings->GetString(HStr("personal_best_score"))), "777");
    // The services report wave index 11, counted from 0, so the text says 12.
    EXPECT_EQ(std::string(mSettings->GetString(HStr("current_challenge"))), "LAST WAVE: 12");
    // A pause asked for during the defeat waits for the final state.
    EXPECT_TRUE(mGame->OnVirtualKeyEvent(HStr("menu"), HStr("Press"), 1.0f));
    mGame->Step(50);
    EXPECT_EQ(mServices.Count("PAUSE"), 0);
    ASSERT_TRUE(StepUntil(qor::EPlayState::DefeatShown, 20));
    // One more update after the final state is reached lets both the defeat action and the held
    // pause come out.
    mGame->Step(50);
    EXPECT_EQ(mServices.Count("WAVEFAILEDENDURANCE"), 1);
    EXPECT_EQ(mServices.Count("PAUSE"), 1);
}

TEST_F(CGameModuleTest, GoalScoresByCategory)
{
    struct Row {
        std::uint32_t waveTime, waveClock, shootClock;
        unsigned timeBonus;
    };
    // 12.9 s left gives 120; the limit reached exactly gives 0.
    for (const Row r : {Row{60000, 47100, 0, 120}, Row{60000, 61000, 1000, 0}}) {
        // The same player scores in every row, so the previous row's points have to be cleared.
        Player().ResetScore();
        // The two lives left are what the attempts bonus of 200 below rests on.
        TPlayTestAccess::SetLives(*mGame, 2);
        TPlayTestAccess::SetShotScore(*mGame, 150);
        TPlayTestAccess::SetWaveTime(*mGame, r.waveTime);
        mGame->SetState(qor::EPlayState::ShotResult);
        // The result adds 50 per update to both clocks: the charged time
        // stays as set.
        TPlayTestAccess::SetWaveClock(*mGame, r.waveClock);
        // Charged time is the wave clock minus the shoot clock. First row: 60000 - 47100 = 12900
        // ms, and 12 whole seconds at 10 points give 120. Second row: 61000 - 1000 = 60000, so
        // nothing is left.
        TPlayTestAccess::SetShootClock(*mGame, r.shootClock);
        TPlayTestAccess::Puck(*mGame)->mAttached = false;
        for (int i = 0; i < 40; ++i) {
            // Put back before every update, at rest and just past the goal line at y = 111.14, so
            // that puck movement cannot carry it out before the goal is recognised.
            TPlayTestAccess::Puck(*mGame)->mPos = GVec3<float>(22.0f, 111.2f, 0.3f);
            TPlayTestAccess::Puck(*mGame)->mVelocity = GVec3<float>(0.0f, 0.0f, 0.0f);
            mGame->Step(50);
        }
        ASSERT_EQ(mGame->GetState(), qor::EPlayState::Goal);
        EXPECT_EQ(Player().GetScore(PSC_GoalBonus), 150u);
        EXPECT_EQ(Player().GetScore(PSC_AttemptsBonus), 200u);
        EXPECT_EQ(Player().GetScore(PSC_CompletionBonus), 1000u);
        EXPECT_EQ(Player().GetScore(PSC_TimeBonus), r.timeBonus);
    }
}

TEST_F(CGameModuleTest, AMissedShotCostsALifeAndRestartsTheWave)
{
    mGame->SetState(qor::EPlayState::ShotResult);
    // The puck is never sent to the goal, so the result has to run out into a miss within 60
    // updates, or 3 seconds.
    ASSERT_TRUE(StepUntil(qor::EPlayState::Miss, 60));
    mGame->Step(50);
    EXPECT_EQ(mHUD->mShown[0], "MISS!!");
    EXPECT_EQ(mGame->Snapshot().mLives, 2);
    // The press only requests the skip; the update after it carries out the restart, which resets
    // the clock and the player's position.
    mGame->OnMouseEvent(Touch(vyn::input::eMousePress));
    mGame->Step(50);
    EXPECT_EQ(mGame->GetState(), qor::EPlayState::Skating);
    EXPECT_EQ(mGame->Snapshot().mWaveClock, 0u);
    EXPECT_EQ(Player().mPos.y, 3.5f);
}

TEST_F(CGameModuleTest, EnteringAShotAreaStartsShooting)
{
    AddGoalArea(500);
    mGame->SetState(qor::EPlayState::Skating);
    // Has to follow SetState, because entering Skating moves the player back to y = 3.5, far
    // outside the area that starts at y = 95.
    Player().SetPos(GVec3<float>(22.0f, 100.0f, 0.0f));
    Player().mState = HS_Skate;
    mGame->Step(50);
    EXPECT_EQ(mGame->GetState(), qor::EPlayState::Shooting);
    EXPECT_EQ(Player().mState, HS_ShootApproach);
    EXPECT_TRUE(mGame->Snapshot().mShootMeterActive);
    EXPECT_EQ(mGame->Snapshot().mShootMeterAreaScore, 500u);
}

TEST_F(CGameModuleTest, ANewAreaWhileShootingKeepsTheMeterActive)
{
    AddGoalArea(500);
    mGame->SetState(qor::EPlayState::Skating);
    Player().SetPos(GVec3<float>(22.0f, 100.0f, 0.0f));
    Player().mState = HS_Skate;
    mGame->Step(50);
    ASSERT_EQ(mGame->GetState(), qor::EPlayState::Shooting);
    // Changing the score of area 0 in place is enough: the next update must take over 800 without
    // switching the meter off or leaving it inactive.
    TPlayTestAccess::SetShootAreaScore(*mGame, 0, 800);
    mGame->Step(50);
    EXPECT_EQ(mGame->Snapshot().mShootMeterAreaScore, 800u);
    EXPECT_TRUE(mGame->Snapshot().mShootMeterActive);
}

TEST(GameModuleBonus, StepAndTickPeriodsByMultiplier)
{
    struct Row {
        float m;
        std::uint32_t step, tick;
    };
    // The step is 250 divided by the multiplier, cut to whole milliseconds: 250 / 4 = 62.5 gives
    // 62. At 300 it would be 0 and is held at 1. The tick follows the same division but never
    // drops below 83, so multiplier 4 gives 83 and not 62.
    const Row rows[] = {
        {1.0f, 250, 250},
        {2.0f, 125, 125},
        {4.0f, 62, 83},
        {300.0f, 1, 83},
        // A multiplier at or below zero counts as 1: no endless bonus loop.
        {0.0f, 250, 250},
        {-3.0f, 250, 250},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ShotBonusStepMs(r.m), r.step) << r.m;
        EXPECT_EQ(ShotTickMs(r.m), r.tick) << r.m;
    }
}

TEST(GameModuleSettings, TeamAndSkinIndicesAreClamped)
{
    // Fractions are cut off, not rounded, and negative values stop at 0.
    EXPECT_EQ(SettingAsIndex(2.7f), 2u);
    EXPECT_EQ(SettingAsIndex(-1.0f), 0u);
    // NaN compares false with everything, so it needs an outcome of its own: index 0.
    EXPECT_EQ(SettingAsIndex(std::numeric_limits<float>::quiet_NaN()), 0u);
    // Converting a float that does not fit the integer type is undefined, so the limit of 65535
    // has to be applied before the cast.
    EXPECT_EQ(SettingAsIndex(1e30f), 65535u);
}

} // namespace
} // namespace gametest

namespace gametest {
namespace {

// ---- Wave start-up and changes --------------------------------------------------------

const char* const kWave = R"({ .Entities {
    .w { .Archetype "wave" .Primitive { } .Data { .wavetime 40.0 } }
    .lane { .Archetype "path" .Primitive { .Points [ [ 8.0 40.0 0.0 ] [ 36.0 40.0 0.0 ] ] .Closed "False" } .Data { .ID "Lane" } }
    .lane2 { .Archetype "path" .Primitive { .Points [ [ 1.0 1.0 0.0 ] [ 2.0 2.0 0.0 ] ] .Closed "False" } .Data { .ID "lane" } }
    .patch { .Archetype "scorePatches" .Primitive { .Position [ 10.0 40.0 ] .Width 2.0 .Depth 2.0 }
             .Data { .score 100 .movementPath "LANE" .speed 1.0 .doMoveLoop "True" } }
    .wall { .Archetype "barriers" .Primitive { .Points [ [ 5.0 5.0 0.0 ] [ 9.0 5.0 0.0 ] [ 9.0 9.0 0.0 ] ] } .Data { } }
} })";

// The test document holds two paths whose names differ only in case, "Lane" and "lane", and a
// patch that asks for "LANE". Exact matching would find no path, and taking the last match would
// pick the wrong one.
TEST_F(CGameModuleTest, WaveStartUpBuildsTheWaveAndLinksPathsByName)
{
    mGame->LoadWaveFromRes(Doc(kWave), 7);
    // The document gives seconds and the module counts milliseconds: 40.0 becomes 40000.
    EXPECT_EQ(mGame->Snapshot().mWaveTime, 40000u);
    EXPECT_EQ(std::string(mSettings->GetString(HStr("current_wave"))), "WAVE 2");
    ASSERT_EQ(mGame->Snapshot().mScorePatchCount, 1u);
    EXPECT_EQ(mGame->Snapshot().mBarrierCount, 1u);
    ASSERT_EQ(mGame->Snapshot().mPathCount, 2u);
    // The first path of the name, whatever its letter case.
    EXPECT_EQ(mGame->FindPath(HStr("lane")), &TPlayTestAccess::Paths(*mGame)[0]);
    // The patch holds the address of an element in the module's own path list. That list must
    // therefore not be moved or refilled while linked patches are alive.
    EXPECT_EQ(TPlayTestAccess::ScorePatches(*mGame)[0]->mPath, &TPlayTestAccess::Paths(*mGame)[0]);
    EXPECT_EQ(mGame->FindPath(HStr("nowhere")), nullptr);
    // Player, puck, then the patch.
    EXPECT_EQ(mGame->Snapshot().mPlaces.size(), 3u);
}

TEST_F(CGameModuleTest, RestartKeepsTheWaveAndTheNextWaveReplacesIt)
{
    mGame->LoadWaveFromRes(Doc(kWave), 1);
    // The clock and the flag are put into a used state first, so that the zero and the false below
    // can only come from the restart.
    TPlayTestAccess::SetWaveClock(*mGame, 9000);
    TPlayTestAccess::SetPassedDefenders(*mGame, true);
    mGame->RestartWave();
    EXPECT_EQ(mGame->Snapshot().mWaveClock, 0u);
    EXPECT_FALSE(mGame->Snapshot().mPassedDefenders);
    EXPECT_EQ(mGame->Snapshot().mScorePatchCount, 1u);
    EXPECT_EQ(mGame->Snapshot().mWaveTime, 40000u);

    // An empty document is a valid wave: the time falls back to 25000 ms, and everything the
    // previous wave built is gone. The two places left are the player and the puck.
    mGame->LoadNextWaveFromRes(res::CResLock(), 2);
    EXPECT_EQ(mGame->GetState(), qor::EPlayState::Announcement);
    EXPECT_EQ(mGame->Snapshot().mWaveTime, 25000u);
    EXPECT_EQ(mGame->Snapshot().mScorePatchCount, 0u);
    EXPECT_EQ(mGame->Snapshot().mBarrierCount, 0u);
    EXPECT_EQ(mGame->Snapshot().mPathCount, 0u);
    EXPECT_EQ(mGame->Snapshot().mPlaces.size(), 2u);
    // Announcing the wave must hold input back; entering Skating is what switches it on.
    EXPECT_FALSE(Player().mInputEnabled);
}

// ---- Camera choice -----------------------------------------------------------------------

TEST_F(CGameModuleTest, ReplayStartsALeadBeforeThePlayClock)
{
    struct Row {
        EPlayState state;
        std::uint32_t celebration, lead;
    };
    // After a goal the lead depends on the celebration: 4000 ms for 0 and 1, but 2500 for 2. A
    // failure replay goes back 1000 ms.
    for (const Row r : {Row{EPlayState::GoalReplay, 0, 4000}, Row{EPlayState::GoalReplay, 1, 4000},
                        Row{EPlayState::GoalReplay, 2, 2500}, Row{EPlayState::FailureReplay, 3, 1000}})
        EXPECT_EQ(ReplayLeadMs(r.state, r.celebration), r.lead) << PlayStateNumber(r.state) << " " << r.celebration;
}

TEST_F(CGameModuleTest, AReplayGroupMissingFromTheCamerasKeepsACamera)
{
    // Cameras without groups: neither replay group exists.
    const res::CResLock cams = Doc(R"({ .cameras [ { .Name FailedCamera .Type Target .Eye [ 0.0 9.0 4.0 ]
        .LookAt [ 0.0 -2.0 0.5 ] } ] .groups [ ] .defaults { .camera FailedCamera } })");
    ASSERT_TRUE(TPlayTestAccess::CameraManager(*mGame).LoadDocument(cams));
    // Shorter than the 1000 ms lead of a failure replay, so the replay's start would lie before
    // the beginning of the wave.
    TPlayTestAccess::SetWaveClock(*mGame, 600);
    mGame->SetState(qor::EPlayState::FailureReplay);
    mGame->Step(50);
    EXPECT_TRUE(mGame->Snapshot().mHasCamera);
    // The player has no recording: the round ends at once and the second
    // one starts.
    EXPECT_EQ(mGame->Snapshot().mReplayRound, 1);
}

TEST_F(CGameModuleTest, ShootingCameraRisesForAChaserOrCheckerClosingInBehind)
{
    const res::CResLock cams = Doc(R"({ .cameras [ { .Name PlayerIsShooting .Type Target .Eye [ 0.0 9.0 4.0 ]
        .LookAt [ 0.0 -2.0 0.5 ] } ] .groups [ ] .defaults { .camera PlayerIsShooting } })");
    CBrevinarCameraManager& manager = TPlayTestAccess::CameraManager(*mGame);
    ASSERT_TRUE(manager.LoadDocument(cams));
    CPlayer* player = TPlayTestAccess::Player(*mGame);
    CDefender defender;
    defender.SetPlayer(player);
    mGame->SetState(EPlayState::Shooting);
    // A first choice with no time passed selects the shooting camera before the table runs. Its
    // pointer is then kept, and every row checks that the same camera is still current.
    TPlayTestAccess::ChooseCamera(*mGame, 0);
    CBrevinarCamera* cam = manager.mCurrentCamera;
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(cam->Name, HStr("PlayerIsShooting"));

    // The player faces -y, so a defender at a larger y is behind him.
    // 19.96875 and 20.03125 put the defender just inside and just outside
    // 20, with squared distances exact in floats.
    const float inside = 19.96875f, outside = 20.03125f;
    // The lift grows as the defender closes in: at 10 units it is (400 - 100) * 0.005 = 1.5, and
    // at 20 it reaches 0. Working from the squared distance needs no square root.
    const auto rise = [](float dy) { return (400.0f - dy * dy) * 0.005f; };
    // Each row gives one situation, the lift before the choice and the lift wanted after it.
    struct Row {
        const char* what;
        EZFHumanState playerState;
        bool nearest; // the player has a nearest defender
        EZFHumanState defenderState;
        float dy; // defender's y minus the player's
        float start, want;
    };
    // The lift is set outright only if the player is in HS_ShootApproach and his nearest defender
    // is behind him, closer than 20 and in HS_Skate or HS_Check. Setting replaces the old value
    // even when that lowers it, as from 1.8 to 1.5. In all other rows the lift falls by 0.01 in
    // this one 50 ms choice, so 0.5 becomes 0.49, and it stops at 0.
    const Row rows[] = {
        {"a chaser behind, well inside", HS_ShootApproach, true, HS_Skate, 10.0f, 0.0f, 1.5f},
        {"a checker behind, well inside", HS_ShootApproach, true, HS_Check, 10.0f, 0.0f, 1.5f},
        {"a chaser behind, just inside", HS_ShootApproach, true, HS_Skate, inside, 0.0f, rise(inside)},
        {"a checker behind, just inside", HS_ShootApproach, true, HS_Check, inside, 0.3f, rise(inside)},
        {"a chaser behind, on the limit", HS_ShootApproach, true, HS_Skate, 20.0f, 0.5f, 0.49f},
        {"a checker behind, on the limit", HS_ShootApproach, true, HS_Check, 20.0f, 0.5f, 0.49f},
        {"a chaser behind, just outside", HS_ShootApproach, true, HS_Skate, outside, 0.5f, 0.49f},
        {"a checker behind, just outside", HS_ShootApproach, true, HS_Check, outside, 0.5f, 0.49f},
        {"a nearer value is replaced, not kept", HS_ShootApproach, true, HS_Skate, 10.0f, 1.8f, 1.5f},
        {"a chaser in front", HS_ShootApproach, true, HS_Skate, -10.0f, 0.5f, 0.49f},
        {"a checker in front", HS_ShootApproach, true, HS_Check, -inside, 0.5f, 0.49f},
        {"a defender following its path behind", HS_ShootApproach, true, HS_FollowPolyline, 10.0f, 0.5f, 0.49f},
        {"a defender whose check missed behind", HS_ShootApproach, true, HS_CheckMissed, 10.0f, 0.5f, 0.49f},
        {"a defender getting up behind", HS_ShootApproach, true, HS_GetUp, 10.0f, 0.5f, 0.49f},
        {"a defender checking into the wall behind", HS_ShootApproach, true, HS_WallCheck, 10.0f, 0.5f, 0.49f},
        {"no nearest defender", HS_ShootApproach, false, HS_Skate, 10.0f, 0.5f, 0.49f},
        {"the player raising his stick", HS_RaiseStick, true, HS_Skate, 10.0f, 0.5f, 0.49f},
        {"the player skating", HS_Skate, true, HS_Check, 10.0f, 0.5f, 0.49f},
        {"the fall ends at 0", HS_ShootApproach, true, HS_Idle, 10.0f, 0.015f, 0.005f},
        {"0.01 falls to 0", HS_ShootApproach, true, HS_Idle, 10.0f, 0.01f, 0.0f},
        {"below 0.01 falls to 0", HS_ShootApproach, true, HS_Idle, 10.0f, 0.005f, 0.0f},
    };
    const GVec3<float> at(22.0f, 80.0f, 0.0f);
    for (const Row& r : rows) {
        player->SetPos(at);
        player->SetRot(TQuatF(0.0f, 0.0f, 0.0f, 1.0f));
        player->mState = r.playerState;
        // Only y differs from the player's, so the distance is exactly the size of dy. The sums
        // stay exact in floats too: 80 + 19.96875 = 99.96875.
        defender.mPos = GVec3<float>(at.x, at.y + r.dy, at.z);
        defender.mState = r.defenderState;
        if (r.nearest)
            player->SetNearestDefender(&defender, &defender);
        else
            player->SetNearestDefender(nullptr, nullptr);
        // Set for each row, so no row depends on the lift the one before it left behind.
        cam->LiftHeight = r.start;
        TPlayTestAccess::ChooseCamera(*mGame, 50);
        ASSERT_EQ(manager.mCurrentCamera, cam) << r.what;
        EXPECT_NEAR(cam->LiftHeight, r.want, 1e-6f) << r.what;
    }
    // The defender is local to this test, while the player lives on until TearDown and must not
    // keep a pointer to it.
    player->SetNearestDefender(nullptr, nullptr);
}

} // namespace
} // namespace gametest

namespace gametest {

// The snapshot copies play as it stands: state and clocks, lives, and one
// place per entity of the update list in its order.
TEST_F(CGameModuleTest, SnapshotCopiesStateClocksAndPlaces)
{
    mGame->SetState(EPlayState::Skating);
    mGame->Step(50);
    const TPlaySnapshot s = mGame->Snapshot();
    EXPECT_EQ(s.mState, EPlayState::Skating);
    // One update of 50 ms since the state was entered, so the state's own time starts from 0 on
    // entry.
    EXPECT_EQ(s.mStateTime, 50u);
    EXPECT_EQ(s.mWaveClock, TPlayTestAccess::WaveClock(*mGame));
    EXPECT_EQ(s.mLives, TPlayTestAccess::Lives(*mGame));
    // Has to stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(s.mPlaces.size(), TPlayTestAccess::Entities(*mGame).size());
    for (std::size_t i = 0; i < s.mPlaces.size(); ++i) {
        EXPECT_EQ(s.mPlaces[i].mType, TPlayTestAccess::Entities(*mGame)[i]->GetType()) << i;
        EXPECT_EQ(s.mPlaces[i].mPos.x, TPlayTestAccess::Entities(*mGame)[i]->mPos.x) << i;
        EXPECT_EQ(s.mPlaces[i].mPos.y, TPlayTestAccess::Entities(*mGame)[i]->mPos.y) << i;
    }
}

} // namespace gametest
