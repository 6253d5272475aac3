// The work of each play state within one update, and the moves between
// states.
//
//   constant                 use
//   500 ms                   intro and announcement swallow input; defeat wait
//   13,332 ms                the intro places its defenders after this
//   91.0                     along-rink position from which "shoot" replaces
//                            the spins and dekes
//   250 ms / multiplier      shooting bonus step (1 ms above multiplier 250)
//   250 ms / multiplier      tick (83 ms above multiplier 3)
//   50                       bonus per step
//   250 ms                   meter slide time after which the bonus counts
//   500 ms                   lining-up time before the shot
//   (22, 113, 0)             meter shot target
//   0.4                      goalkeeper check speed on entering an area
//   2,000 ms                 shot result watched
//   1000 / 100 / 10          goal, per life left, per whole second left
//   1,000 ms                 celebration or disappointment starts
//   5,000 / 3,500 ms         goal shown (3,500 from celebration 2)
//   5,000 ms                 miss shown
//   2,500 / 5,000 ms         failure shown (5,000 with a message)
//   4,000 / 2,500 ms         goal replay lead (2,500 from celebration 2)
//   8,000 / 6,500 ms         goal replay round (6,500 from celebration 2)
//   1,000 ms                 failure replay lead
//   0.5                      replay speed
#include <cstdio>
#include <cstring>

#include "GIDs/GameGID.h"
#include "game/Barrier.h"
#include "game/BrevinarGame.h"
#include "game/InputManager.h"
#include "game/PlayHUD.h"
#include "game/PlayServices.h"
#include "game/Playfield.h"
#include "game/ShotAreas.h"
#include "game/SlideShootMeter.h"
#include "game/entities/Player.h"
#include "game/entities/Puck.h"
#include "gui/game/Settings.h"

namespace qor {

namespace {

// Moves play from state to state: Step calls one of these update functions through the state's
// record, with mStateTime already advanced. SetState puts that time back to 0, so the limits here
// count from entry. A good run goes from intro through announcement, skating, shooting, shot
// result, goal and goal replay to wave complete. A miss or a failure has its life taken on entry,
// and AfterLifeLost then chooses between skating and defeat. mWaveClock gathers time while
// skating, shooting and watching the shot, and the replays later use it to find their starting
// point.
constexpr std::uint32_t kSwallowMs = 500;
constexpr std::uint32_t kIntroPlaceMs = 13332;
constexpr float kShootLineY = 91.0f;
constexpr std::int32_t kBonusPerStep = 50;
constexpr std::uint32_t kSlideCountsMs = 250;
// Used with a strict greater-than, so a time in whole milliseconds passes from 500 on.
constexpr std::uint32_t kLiningUpMs = 499;
constexpr float kAreaCheckSpeed = 0.4f;
constexpr std::uint32_t kShotWatchMs = 2000;
constexpr std::uint32_t kReactionMs = 1000;
constexpr float kReplaySpeed = 0.5f;

// A player inside a shoot area starts a shot from one of these states; in another state the area
// is left alone until he returns to one.
bool IsSkatingState(EZFHumanState s) { return s == HS_Skate || s == HS_Sprint || s == HS_Showboat; }

// A multiplier at or below zero counts as 1: the step never becomes
// unbounded nor zero.
std::uint32_t BonusStep(float m)
{
    // Above 250 the division would truncate to 0, and the loop in UpdateShooting that adds this
    // step would not end.
    if (m > 250.0f) return 1;
    // The negated test also catches a multiplier that is not a number, which would fail a plain
    // less-than.
    if (!(m >= 1.0f)) return 250;
    // The fraction is cut off: a multiplier of 1.5 gives 166 ms and 4 gives 62 ms.
    return static_cast<std::uint32_t>(250.0f / m);
}

// Follows the bonus step up to a multiplier of 3, for example 125 ms at 2, and then stays at 83
// ms, so the sound stops speeding up while the bonus still does.
std::uint32_t TickPeriod(float m)
{
    if (m > 3.0f) return 83;
    if (!(m >= 1.0f)) return 250;
    return static_cast<std::uint32_t>(250.0f / m);
}

} // namespace

// These two give code outside this file the same periods that UpdateShooting uses, since the
// functions behind them are local.
std::uint32_t ShotBonusStepMs(float multiplier) { return BonusStep(multiplier); }
std::uint32_t ShotTickMs(float multiplier) { return TickPeriod(multiplier); }

void CBrevinarGame::UpdateIntro()
{
    // EnterIntro blocked the input. With 50 ms updates it is released at 550 ms, because 500
    // itself does not pass.
    if (mStateTime > kSwallowMs) mBlockInput = false;
    Phase(hud::PhaseHidden);
    // The time test stays true for the rest of the intro, so the flag is what keeps the defenders
    // from being put back at the start in every update. EnterIntro clears it.
    if (mStateTime > kIntroPlaceMs && !mIntroSkatersPlaced) {
        mIntroSkatersPlaced = true;
        static const float kSkateOn[3] = {0.5f, 1.0f, 0.0f};
        for (int i = 0; i < 3; ++i) {
            auto* d = static_cast<CHumanEntity*>(mIntroDefenders[i]);
            // EnterIntro empties the three slots and fills as many as there are defenders, so a
            // wave with fewer than three leaves null slots.
            if (!d) continue;
            d->SetPosTeleport(GVec3<float>(-0.2f, 59.0f, 0.0f));
            d->SetRotTeleport(TQuatF(0.0f, 0.0f, 0.707f, 0.707f));
            d->SetStateMachineValue(HStrNS("SkateonIce"), kSkateOn[i]);
            d->SetState(HS_EnterRink);
            // EnterIntro hid the defenders; these are shown after they have been moved, so they
            // are not seen at their old places.
            d->SetVisible(true);
        }
        mCameraManager.ForceCameraChangeInAGroup();
    }
    Hide(hud::LabelRhythmBonus);
    Glow(hud::GlowOff);
    const bool finished = mCameraManager.mCurrentCamera && mCameraManager.mCurrentCamera->HasFinishedIntroCamera();
    if (finished || mSkipRequested) {
        SetState(EPlayState::Announcement);
        // Step chose the camera before this work ran, for the old state. Choosing again with no
        // elapsed time gives the announcement its own camera in the same update.
        SetCurrentCameraAccordingToGameState(0);
    }
}

void CBrevinarGame::UpdateAnnouncement()
{
    if (mStateTime > kSwallowMs) mBlockInput = false;
    Hide(hud::LabelRhythmBonus);
    Phase(hud::PhaseHidden);
    if (mSettings) mSettings->SetString(HStrNS("wave_multiplier"), "x1");
    // Drops a press made during the announcement, so that it is not left set for UpdateSkating,
    // which reads the same flag.
    if (mInputManager) mInputManager->mScreenButtons[CInputManager::HUD_SCREEN_BUTTON_1].mPressed = false;
    const bool finished = mCameraManager.mCurrentCamera && mCameraManager.mCurrentCamera->HasFinishedIntroCamera();
    if (!finished && !mSkipRequested) {
        // Waves are shown in fives: wave 7 reads as 2, and wave 10 as 5 rather than 0. Mode 1
        // shows the full wave number instead.
        std::uint32_t shown = mWaveNumber % 5 == 0 ? 5 : mWaveNumber % 5;
        if (mServices && mServices->GetCurrentMode() == 1) {
            shown = mWaveNumber;
            if (mSettings) mSettings->SetInt(HStrNS("endurance_current_wave"), static_cast<int>(mWaveNumber));
        }
        char text[51];
        std::snprintf(text, sizeof text, Tr("WAVE %d"), static_cast<int>(shown));
        if (mSettings) {
            const HStrNS key("in_game_messages");
            // Compared first so that an unchanged text is not stored again in every update.
            if (std::strcmp(mSettings->GetString(key), text) != 0) mSettings->SetString(key, text);
        }
        if (mHUD) {
            const GVec2<float> box =
                mHUD->IsLargeScreen() ? GVec2<float>(460.0f, 100.0f) : mHUD->GetBox(IPlayHUD::WaveTitle);
            mHUD->ShowMessage(hud::LabelCentred, text, IPlayHUD::WaveTitle, box, 7);
        }
        return;
    }
    Hide(hud::LabelCentred);
    (void)mCameraManager.SetCurrentCamera(HStrNS("RunningCamera"), mPlayer, nullptr, false);
    SetState(EPlayState::Skating);
}

void CBrevinarGame::ShowTotalScore()
{
    if (!mHUD || !mPlayer) return;
    char text[16];
    // The longest 32-bit value has ten digits, so it fits with its terminator.
    std::snprintf(text, sizeof text, "%u", mPlayer->GetTotalScore());
    mHUD->ShowMessage(hud::LabelScore, text, IPlayHUD::Score, GVec2<float>(60.0f, 25.0f),
                      mHUD->IsLargeScreen() ? 12 : 1);
}

// The order matters here. Barriers are tested before the player's state is read, a failure is
// considered before a shot, and the time-out comes last and applies only if play is still skating.
// Without a player nothing is done, and the wave clock stands still.
void CBrevinarGame::UpdateSkating()
{
    if (!mPlayer) return;
    if (mSettings && mSettings->GetInt(HStrNS("AchvHelper_JOAT_Deke")) == 1 &&
        mSettings->GetInt(HStrNS("AchvHelper_JOAT_Spin")) == 1 &&
        mSettings->GetInt(HStrNS("AchvHelper_JOAT_HardStop")) == 1) {
        if (mServices) mServices->IncreaseAchievement(15);
        // Clearing the three marks makes the next count need all three moves again.
        mSettings->SetInt(HStrNS("AchvHelper_JOAT_Deke"), 0);
        mSettings->SetInt(HStrNS("AchvHelper_JOAT_Spin"), 0);
        mSettings->SetInt(HStrNS("AchvHelper_JOAT_HardStop"), 0);
    }
    const bool beforeLine = mPlayer->mPos.y < kShootLineY;
    for (const char* key : {"lspin", "ldeke", "rspin", "rdeke"}) SetButton(key, beforeLine);
    SetButton("shoot", !beforeLine);
    Hide(hud::LabelCentred);
    Glow(hud::GlowOff);
    mWaveClock += mStep.mStepMs;
    if (mPlayer->GetTotalScore() == 0 && mHUD)
        mHUD->ShowMessage(hud::LabelScore, "0", IPlayHUD::Score, GVec2<float>(60.0f, 25.0f),
                          mHUD->IsLargeScreen() ? 12 : 1);

    if (mInputManager && mHUD) {
        const bool pressed = mInputManager->mScreenButtons[CInputManager::HUD_SCREEN_BUTTON_1].mPressed;
        const bool showboatOn = ButtonEnabled("showboat");
        if (!pressed && showboatOn) {
            if (mPlayer->mMultiplierTimeOut == 0) Phase(hud::PhaseExpiring);
            Glow(hud::GlowPulse);
            mHUD->SetMultiplierHold(false);
            mHUD->SetShowboatPanel(true, true);
            Hide(hud::LabelShotScore);
        } else if (pressed && (showboatOn || mPassedDefenders)) {
            // Once the defenders are passed, a held press still counts while the showboat button
            // is off, as it is when the player looks backwards.
            mHUD->SetShowboatPanel(false, false);
            char text[16];
            std::snprintf(text, sizeof text, "%d", mPlayer->GetCurrentShowboatBonus());
            mHUD->ShowMessage(hud::LabelShotScore, text, IPlayHUD::Bonus, GVec2<float>(55.0f, 25.0f), 0);
            Glow(hud::GlowOn);
            const std::uint32_t phase = mHUD->GetMultiplierPhase();
            if (phase == hud::PhaseExpiring || phase == hud::PhaseHidden) {
                // A multiplier that is running out or hidden keeps its phase; holding the button
                // does not set it counting again.
                mHUD->SetMultiplierPhase(phase);
            } else {
                mHUD->SetMultiplierHold(true);
                mHUD->SetMultiplierPhase(hud::PhaseCounting);
            }
        }
    }
    if (mServices && mServices->GetCurrentStateName() == HStrNS("GamePaused")) Hide(hud::LabelShotScore);
    // Cleared while skating, so a bonus left from an earlier attempt does not reach the results
    // page. A showboat shot stores its own value further down, after this reset.
    if (mSettings && mSettings->GetInt(HStrNS("showboat_bonus")) != 0) mSettings->SetInt(HStrNS("showboat_bonus"), 0);

    // Reset here and not in the failed state, so the mark set below lasts through the failure,
    // where it selects the voices, the message and the time shown.
    if (mSettings) mSettings->SetInt(HStrNS("InBarrier"), 0);
    for (CBarrier* b : mBarriers) {
        if (b->PointInsidePerimeter(mPlayer->mPos.x, mPlayer->mPos.y)) {
            mPlayer->SetState(HS_BarrierHit);
            if (mSettings) mSettings->SetInt(HStrNS("InBarrier"), 1);
        }
    }
    TakeScorePatchesUnderPlayer();

    // Read after the barrier test, so a barrier hit found just above can end the run in this same
    // update.
    const EZFHumanState hs = mPlayer->mState;
    if (hs == HS_WallHit || hs == HS_Checked || hs == HS_BarrierHit) {
        SetState(EPlayState::Failed);
    } else if (mAreaUnderPlayer >= 0 && IsSkatingState(hs)) {
        if (hs == HS_Showboat) {
            const int bonus = mPlayer->GetCurrentShowboatBonus();
            // Paid once per shot, because this branch goes on to leave the skating state.
            mPlayer->IncreaseScore(static_cast<unsigned int>(bonus), PSC_ShowboatBonus);
            if (mSettings) {
                mSettings->SetInt(HStrNS("showboat_bonus"), bonus);
                char text[16];
                std::snprintf(text, sizeof text, "%u", mPlayer->GetTotalScore());
                mSettings->SetString(HStrNS("wave_current_score"), text);
            }
            ShowTotalScore();
        }
        // Kept now because the next line replaces the showboat state. UpdateShooting uses it to
        // count the bonus without waiting for the slide.
        mPlayer->mShowboatAtShot = hs == HS_Showboat;
        mPlayer->SetState(HS_ShootApproach);
        // Must come before SetState: starting the meter clears its active flag, and EnterShooting
        // sets it again.
        if (mShootMeter) mShootMeter->StartUp(&mShootAreas[static_cast<std::uint32_t>(mAreaUnderPlayer)], true);
        GoalkeeperCheckSpeed(kAreaCheckSpeed);
        SetState(EPlayState::Shooting);
    }

    if (!mPassedDefenders) {
        // Ahead means a larger y than the player's; a defender who is level counts as passed. Once
        // mPassedDefenders is set the search is skipped, so one who overtakes later does not undo
        // it.
        bool ahead = false;
        for (IEntity* e : mEntities)
            if (e->GetType() == gid_CDefender && e->mPos.y > mPlayer->mPos.y) ahead = true;
        if (mEntities.empty() || !ahead) {
            mPassedDefenders = true;
            mPlayer->mShowboatAllowed = true;
        }
    }
    SetButton("showboat", mPassedDefenders && !mPlayer->IsLookingBackwards());

    if (!mCheeringLoop && mPlayer->mState == HS_Showboat) {
        if (mServices) mServices->PlayMusic(HStrNS("cheeringloop"), 2, true);
        mCheeringLoop = true;
    }
    // Sets the direction of the crowd loop, up while showboating and down otherwise; Step applies
    // it to the volume in its next update.
    if (mCheeringLoop) mCheeringFade = mPlayer->mState == HS_Showboat ? 1.0f : -1.0f;
    if (mShootMeter) mShootMeter->Update(mStep);
    // A failure already entered this update is not entered again by the
    // time-out: one update costs at most one life.
    if (mState == EPlayState::Skating && mWaveClock > mWaveTime) {
        // A clock exactly at the wave time still plays on. UpdateShooting has no such test, so a
        // shot begun in time is not cut short.
        SetState(EPlayState::Failed);
        mPlayer->SetState(HS_TimeUp);
    }
}

// Leaves the state in one of three ways: the player is checked, the meter decides the shot, or,
// with no goalkeeper, he comes far enough in without one. The tests of mState keep a later way
// from being taken after an earlier one in the same update.
void CBrevinarGame::UpdateShooting()
{
    if (!mPlayer) return;
    if (mHUD) {
        mHUD->SetShooting(true);
        mHUD->SetMultiplierHold(false);
    }
    Hide(hud::LabelCentred);
    PhaseKeepEnded();
    const bool sliding = mShootMeter && mShootMeter->mHolding;
    if (!InGameStates())
        Glow(hud::GlowOff);
    else
        Glow(sliding ? hud::GlowOn : hud::GlowPulse);
    mWaveClock += mStep.mStepMs;
    mShootClock += mStep.mStepMs;
    if (mHUD) mHUD->SetShowboatPanel(false, false);
    if (mShootMeter) mShootMeter->Update(mStep);

    if (IsSkatingState(mPlayer->mState)) mPlayer->SetState(HS_ShootApproach);
    const bool sprintInside = mShootMeter && mShootMeter->HasBeenSprintButtonPressedInsideArea();
    if ((sliding || sprintInside) && mPlayer->mState == HS_ShootApproach) {
        mPlayer->SetState(HS_RaiseStick);
        // The bonus starts from nothing when the stick goes up, so what an earlier shot gathered
        // is not carried over.
        mShotBonus = 0;
    }
    if (mPlayer->mState == HS_RaiseStick && mShootMeter &&
        (mShootMeter->mHoldTime > kSlideCountsMs || mPlayer->mShowboatAtShot)) {
        const std::uint32_t step = BonusStep(mPlayer->mMultiplier);
        // The step time starts at 0 on entry, not when the slide begins to count. If counting
        // starts at 600 ms with a multiplier of 1, the loop takes two steps of 250 at once and
        // adds 100.
        while (mShotBonusStepTime + step < mStateTime) {
            mShotBonusStepTime += step;
            mShotBonus += kBonusPerStep;
        }
        const std::uint32_t tick = TickPeriod(mPlayer->mMultiplier);
        if (mShotTickTime + tick <= mStateTime) {
            // Set to the present time rather than moved on by one period, so one update gives at
            // most one sound. A period of 83 ms is therefore heard every 100 ms with 50 ms
            // updates.
            mShotTickTime = mStateTime;
            if (mServices) mServices->PlayInGameSound(56, 1.0f);
        }
    }
    TakeScorePatchesUnderPlayer();
    if (mAreaUnderPlayer >= 0 && mShootMeter) {
        const TShootArea& area = mShootAreas[static_cast<std::uint32_t>(mAreaUnderPlayer)];
        // Areas are told apart by score alone, so crossing into another one of equal score does
        // not restart the meter.
        if (area.mScore != mShootMeter->mAreaScore) {
            // The meter keeps running over the new area: its start clears
            // the active flag, which shooting needs set.
            const bool active = mShootMeter->mActive;
            mShootMeter->StartUp(&area, false);
            mShootMeter->mActive = active;
            GoalkeeperCheckSpeed(kAreaCheckSpeed);
        }
    }
    if (mPlayer->mState == HS_Checked) SetState(EPlayState::Failed);
    // The last comparison relies on the order of EZFHumanState: the player must be in a state
    // listed after the approach, such as the raised stick.
    if (mState == EPlayState::Shooting && mShootMeter && mShootMeter->mShotDecided &&
        mPlayer->mTimeInState > kLiningUpMs && mPlayer->mState > HS_ShootApproach) {
        // Fixed here, but added to the player's score by UpdateShotResult if the puck goes in.
        mShotScore = mShotBonus;
        mPlayer->SetShootParameters(GoalkeeperSkater(), GoalkeeperSpeed());
        mPlayer->SetState(HS_Shot);
        mPlayer->mShotTarget = GVec3<float>(22.0f, 113.0f, 0.0f);
        GoalkeeperDive();
        SetState(EPlayState::ShotResult);
    }
    // Testing the cheaper conditions first means the distance is worked out only with no
    // goalkeeper and play still in this state.
    if (!GoalkeeperEnabled() && mPlayfield && mState == EPlayState::Shooting &&
        GoalShootScore(std::sqrt(SqrDistanceToGoal(mPlayfield->mGoalPos, mPlayer->mPos)),
                       TGameConfig{mShootAreaMinRadius, mShootAreaMaxRadius}) >= 1000) {
        if (mShootMeter && mShootMeter->DisplayShootAreaScore()) {
            const int shown = static_cast<int>(mPlayer->GetScore(PSC_ShowboatBonus)) + mShotBonus;
            char text[16];
            std::snprintf(text, sizeof text, "%d", shown);
            const HStrNS key("shooting_score");
            if (shown != 0 && mSettings && std::strcmp(mSettings->GetString(key), text) != 0)
                mSettings->SetString(key, text);
            if (mHUD) mHUD->ShowMessage(hud::LabelShotScore, text, IPlayHUD::Bonus, GVec2<float>(55.0f, 25.0f), 0);
        }
        // The gathered bonus counts only with the stick raised; otherwise a goal brings no shot
        // score.
        mShotScore = mPlayer->GetStickRaised() ? mShotBonus : 0;
        mPlayer->mShotTarget =
            GVec3<float>(mPlayfield->mGoalPos.x, mPlayfield->mGoalPos.y + 1.0f, mPlayfield->mGoalPos.z);
        mPlayer->SetState(HS_NoShoot);
        SetState(EPlayState::ShotResult);
    }
    // EnterShooting leaves the fade alone when the loop already runs, so a falling fade left over
    // from skating is turned upwards here.
    mCheeringFade = 1.0f;
}

void CBrevinarGame::UpdateShotResult()
{
    Hide(hud::LabelCentred);
    mWaveClock += mStep.mStepMs;
    mShootClock += mStep.mStepMs;
    // Seeing the puck inside once is enough: the flag stays set if it comes out again, and the
    // sound is played a single time.
    if (!mPuckInGoal && mPuck && mPlayfield && mPlayfield->InsideGoal(mPuck->mPos)) {
        if (mServices) mServices->PlayMusic(HStrNS("cheeringgoal"), 2, false);
        mPuckInGoal = true;
    }
    if (mStateTime <= kShotWatchMs - 1) return;
    if (mPuckInGoal) {
        SetState(EPlayState::Goal);
        GoalkeeperSetState(HS_Defeat);
        if (mPlayer) {
            // Negative values become 0 before the cast, which would turn them into huge scores.
            // With a shot score of 150, two lives and 12,900 ms left, the four calls add 150, 200,
            // 1,000 and 120, which is 1,470.
            mPlayer->IncreaseScore(static_cast<unsigned int>(mShotScore < 0 ? 0 : mShotScore), PSC_GoalBonus);
            mPlayer->IncreaseScore(static_cast<unsigned int>(mLives < 0 ? 0 : mLives) * 100u, PSC_AttemptsBonus);
            mPlayer->IncreaseScore(1000, PSC_CompletionBonus);
            mPlayer->IncreaseScore(GetWaveRemainingTime() / 1000 * 10, PSC_TimeBonus);
        }
    } else {
        SetState(EPlayState::Miss);
        GoalkeeperSetState(HS_Celebrate);
    }
}

// Called in every update of the goal and miss states, so labels that would compete with the result
// are kept hidden for as long as it shows.
void CBrevinarGame::ShowResult(const char* key)
{
    for (hud::ELabel label : {hud::LabelRhythmBonus, hud::LabelAction, hud::LabelScoreGained, hud::LabelMultGained})
        Hide(label);
    if (!mHUD) return;
    const GVec2<float> box = mHUD->IsWideDisplay() ? GVec2<float>(460.0f, 100.0f) : GVec2<float>(230.0f, 50.0f);
    mHUD->ShowMessage(hud::LabelCentred, Tr(key), IPlayHUD::Result, box, 7);
}

void CBrevinarGame::UpdateGoal()
{
    const bool trick = mShootMeter && mShootMeter->IsTrickShootTime();
    ShowResult(trick ? "EXCELLENT!!" : "GOAL!!");
    if (mPlayer) {
        // The state test keeps the celebration from being started afresh in each update after the
        // first second.
        if (mStateTime >= kReactionMs && mPlayer->mState != HS_Celebrate) mPlayer->SetState(HS_Celebrate);
        // Kept in the module because UpdateGoalReplay later takes its lead and round length from
        // it; a negative type counts as 0.
        mCelebration = static_cast<std::uint32_t>(mPlayer->mCelebrationType < 0 ? 0 : mPlayer->mCelebrationType);
    }
    const std::uint32_t shown = mCelebration < 2 ? 5000 : 3500;
    if (!mGoalAchievementsDone) {
        GoalAchievements();
        mGoalAchievementsDone = true;
    }
    if (mStateTime >= shown || mSkipRequested) SetState(EPlayState::GoalReplay);
}

// The life has already been taken by EnterMiss or EnterFailed, so this just looks at what is left.
// With one life at the start of the attempt, mLives is 0 here and play goes to defeat.
void CBrevinarGame::AfterLifeLost()
{
    if (mLives > 0) {
        RestartWave();
        SetState(EPlayState::Skating);
    } else {
        SetState(EPlayState::Defeat);
    }
}

void CBrevinarGame::UpdateMiss()
{
    ShowResult("MISS!!");
    if (mPlayer && mStateTime >= kReactionMs && mPlayer->mState != HS_Defeat) mPlayer->SetState(HS_Defeat);
    if (mCheeringLoop) mCheeringFade = -1.0f;
    if (mStateTime >= 5000 || mSkipRequested) {
        // Handed over before AfterLifeLost, while the clock still holds the time of this attempt.
        IncreaseGameplayMillis(mWaveClock);
        AfterLifeLost();
    }
}

void CBrevinarGame::UpdateFailed()
{
    Hide(hud::LabelRhythmBonus);
    const bool spent = TimeSpent();
    const bool inBarrier = mSettings && mSettings->GetInt(HStrNS("InBarrier")) == 1;
    std::uint32_t length = 2500;
    if (spent || inBarrier) {
        length = 5000;
        Hide(hud::LabelAction);
        Hide(hud::LabelScoreGained);
        Hide(hud::LabelMultGained);
        if (mHUD) {
            // When the time is spent and the player is also in a barrier, the time message wins.
            const IPlayHUD::EPlace place = spent ? IPlayHUD::TimeExpired : IPlayHUD::OutOfBounds;
            GVec2<float> box = mHUD->GetBox(place);
            if (mHUD->IsLargeScreen()) box = GVec2<float>(box.x * 2.0f, box.y * 2.0f);
            mHUD->ShowMessage(hud::LabelCentred, Tr(spent ? "TIME EXPIRED" : "OUT OF BOUNDS"), place, box, 7);
        }
    }
    if (mCheeringLoop) mCheeringFade = -1.0f;
    if (mStateTime < length) return;
    // A time-out has no replay, so the recording is stopped and the life settled here. Other
    // failures leave both to UpdateFailureReplay.
    if (spent) {
        IncreaseGameplayMillis(mWaveClock);
        StopEntitiesReplay();
        AfterLifeLost();
    } else {
        SetState(EPlayState::FailureReplay);
    }
}

void CBrevinarGame::UpdateGoalReplay()
{
    Hide(hud::LabelRhythmBonus);
    Hide(hud::LabelCentred);
    Raise("REPLAYLAYER");
    const std::uint32_t lead = mCelebration < 2 ? 4000 : 2500;
    // The test avoids an unsigned subtraction below 0: a clock shorter than the lead starts the
    // replay at the beginning.
    const float start = static_cast<float>(mWaveClock > lead ? mWaveClock - lead : 0);
    // With a clock of 20,000 and a lead of 4,000 the replay starts at 16,000; after 8,000 ms at
    // half speed it has reached 20,000, the end of the play.
    const float t = start + static_cast<float>(mStateTime) * kReplaySpeed;
    for (IEntity* e : mEntities) e->ReplayUpdate(t);
    const std::uint32_t round = mCelebration < 2 ? 8000 : 6500;
    const bool ended = mStateTime >= round || (mPlayer && mPlayer->IsReplayFinished()) || mSkipRequested;
    if (!ended) return;
    // A skip ("SkipReplay") ends the whole replay, not just its round.
    if (mReplayRound == 1 || mSkipRequested) {
        IncreaseGameplayMillis(mWaveClock);
        Raise("WAVECOMPLETE");
        if (mPlayer) mPlayer->SetState(HS_Celebrate);
        // The page is made before SetState, whose entry action turns at once to the camera that
        // shows the board.
        CreateRinkScoreDisplayTexture();
        StopEntitiesReplay();
        SetState(EPlayState::WaveComplete);
        mReplayRound = 0;
    } else {
        mReplayRound += 1;
        // Entering the same state again sets its time to 0, so the second round plays the same
        // stretch from its start.
        SetState(EPlayState::GoalReplay);
        mCameraManager.ForceCameraChangeInAGroup();
    }
}

// Has no time limit of its own: a round lasts until the player's recording ends or a skip is asked
// for, and without a player only a skip ends it.
void CBrevinarGame::UpdateFailureReplay()
{
    Hide(hud::LabelRhythmBonus);
    Hide(hud::LabelCentred);
    Raise("REPLAYLAYER");
    const float start = static_cast<float>(mWaveClock > 1000 ? mWaveClock - 1000 : 0);
    const float t = start + static_cast<float>(mStateTime) * kReplaySpeed;
    for (IEntity* e : mEntities) e->ReplayUpdate(t);
    if (!mSkipRequested && (!mPlayer || !mPlayer->IsReplayFinished())) return;
    if (mReplayRound == 1 || mSkipRequested) {
        Raise("BACKTOGAME");
        IncreaseGameplayMillis(mWaveClock);
        StopEntitiesReplay();
        // Put back to 0 so that the next replay, of either kind, gets its two rounds.
        mReplayRound = 0;
        AfterLifeLost();
    } else {
        mReplayRound += 1;
        SetState(EPlayState::FailureReplay);
        mCameraManager.ForceCameraChangeInAGroup();
    }
}

void CBrevinarGame::UpdateDefeat()
{
    Hide(hud::LabelRhythmBonus);
    const bool endurance = mSettings && mSettings->GetInt(HStrNS("mode_id")) == 2;
    if (endurance && mSettings && mServices) {
        mSettings->SetString(HStrNS("main_big_label"), Tr("ENDURANCE FAILED"));
        char text[64];
        std::snprintf(text, sizeof text, Tr("%d"), static_cast<int>(mServices->GetEnduranceAccumulatedScore()));
        mSettings->SetString(HStrNS("current_score"), text);
        const auto difficulty = static_cast<std::uint32_t>(mSettings->GetTReal(HStrNS("selected_difficulty")));
        std::snprintf(text, sizeof text, "%d", static_cast<int>(mServices->GetEnduranceTotalScore(difficulty)));
        mSettings->SetString(HStrNS("personal_best_score"), text);
        // The index counts from 0, so index 6 is shown as wave 7.
        std::snprintf(text, sizeof text, "%s%u", Tr("LAST WAVE: "), mServices->GetEnduranceWaveIndex() + 1);
        mSettings->SetString(HStrNS("current_challenge"), text);
    }
    if (mStateTime > kSwallowMs || mSkipRequested) {
        // The shown state has no update function, so the event below is raised once per defeat.
        SetState(EPlayState::DefeatShown);
        Raise(endurance ? "WAVEFAILEDENDURANCE" : "WAVEFAILED");
    }
}

// Makes no move to another state, so the results stay up until something outside this function
// changes it.
void CBrevinarGame::UpdateWaveComplete() { Hide(hud::LabelRhythmBonus); }

} // namespace qor
