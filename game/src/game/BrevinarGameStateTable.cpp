// What each play state does: its predicates, its entry action, its work in
// every update and its camera, one record per state in the order of
// EPlayState. The entry actions are in BrevinarGameStates.cpp, the work in
// BrevinarGameUpdateStates.cpp, the camera choices in BrevinarGameCamera.cpp.
#include "game/BrevinarGame.h"

namespace qor {

namespace {

using F = std::uint16_t;
using G = CBrevinarGame;

} // namespace

// Columns: state, flags, entry, update, fixed camera, camera choice, action
// on a newly set camera, hysteresis level, camera move (null: the cameras
// move and the team-intro cameras snap).
constexpr CBrevinarGame::TPlayStateInfo CBrevinarGame::sPlayStates[kPlayStateCount] = {
    {EPlayState::Intro,
     F(TPlayStateInfo::kSkippable | TPlayStateInfo::kHidesPlayLabels | TPlayStateInfo::kNoTimer |
       TPlayStateInfo::kHidesMessages | TPlayStateInfo::kButtonsOff),
     &G::EnterIntro, &G::UpdateIntro, "ExternalCamera", nullptr, nullptr, 1, &G::MoveCamerasPlainly},
    {EPlayState::Announcement,
     F(TPlayStateInfo::kSkippable | TPlayStateInfo::kHidesPlayLabels | TPlayStateInfo::kNoTimer |
       TPlayStateInfo::kSmoothCamera | TPlayStateInfo::kButtonsOff),
     &G::EnterAnnouncement, &G::UpdateAnnouncement, "IntroCamera", nullptr, nullptr, 1, nullptr},
    {EPlayState::Skating, F(TPlayStateInfo::kLive | TPlayStateInfo::kLining | TPlayStateInfo::kSmoothCamera),
     &G::EnterSkating, &G::UpdateSkating, "RunningCamera", &G::ChooseSkatingCamera, nullptr, 1, &G::MoveSkatingCameras},
    {EPlayState::Shooting, F(TPlayStateInfo::kLive | TPlayStateInfo::kLining), &G::EnterShooting, &G::UpdateShooting,
     "PlayerIsShooting", nullptr, &G::SetShootingCamera, 2, &G::MoveShootingCameras},
    {EPlayState::ShotResult, F(TPlayStateInfo::kLive | TPlayStateInfo::kButtonsOff), &G::EnterShotResult,
     &G::UpdateShotResult, nullptr, &G::ChooseShotResultCamera, &G::SetShotResultCamera, 1, nullptr},
    {EPlayState::Goal, F(TPlayStateInfo::kSkippable | TPlayStateInfo::kShowsResult | TPlayStateInfo::kButtonsOff),
     &G::EnterGoal, &G::UpdateGoal, "GoalScoredOrMissed", nullptr, nullptr, 1, nullptr},
    {EPlayState::Miss, F(TPlayStateInfo::kSkippable | TPlayStateInfo::kShowsResult | TPlayStateInfo::kButtonsOff),
     &G::EnterMiss, &G::UpdateMiss, "GoalScoredOrMissed", nullptr, nullptr, 1, nullptr},
    {EPlayState::Failed, F(TPlayStateInfo::kHidesPlayLabels | TPlayStateInfo::kAfterPlay | TPlayStateInfo::kButtonsOff),
     &G::EnterFailed, &G::UpdateFailed, nullptr, &G::ChooseFailedCamera, &G::SetFailedCamera, 1, nullptr},
    {EPlayState::PuckFollow,
     F(TPlayStateInfo::kHidesPlayLabels | TPlayStateInfo::kAfterPlay | TPlayStateInfo::kButtonsOff), nullptr, nullptr,
     "FollowDiskRotating", nullptr, nullptr, 1, nullptr},
    {EPlayState::GoalReplay,
     F(TPlayStateInfo::kReplay | TPlayStateInfo::kEntitiesHeld | TPlayStateInfo::kIgnoresTouches |
       TPlayStateInfo::kHidesPlayLabels | TPlayStateInfo::kNoTimer | TPlayStateInfo::kHidesMessages |
       TPlayStateInfo::kAfterPlay | TPlayStateInfo::kButtonsOff),
     &G::EnterReplay, &G::UpdateGoalReplay, nullptr, &G::ChooseGoalReplayCamera, nullptr, 1, &G::MoveGoalReplayCameras},
    {EPlayState::FailureReplay,
     F(TPlayStateInfo::kReplay | TPlayStateInfo::kEntitiesHeld | TPlayStateInfo::kIgnoresTouches |
       TPlayStateInfo::kHidesPlayLabels | TPlayStateInfo::kNoTimer | TPlayStateInfo::kHidesMessages |
       TPlayStateInfo::kAfterPlay | TPlayStateInfo::kButtonsOff),
     &G::EnterReplay, &G::UpdateFailureReplay, nullptr, &G::ChooseFailureReplayCamera, nullptr, 1,
     &G::MoveFailureReplayCameras},
    {EPlayState::WaveComplete,
     F(TPlayStateInfo::kEntitiesHeld | TPlayStateInfo::kIgnoresTouches | TPlayStateInfo::kHidesPlayLabels |
       TPlayStateInfo::kAfterPlay | TPlayStateInfo::kButtonsOff),
     &G::EnterWaveComplete, &G::UpdateWaveComplete, "ScoreDisplay", nullptr, nullptr, 1, nullptr},
    {EPlayState::Defeat,
     F(TPlayStateInfo::kSkippable | TPlayStateInfo::kNoTimer | TPlayStateInfo::kAfterPlay |
       TPlayStateInfo::kButtonsOff | TPlayStateInfo::kEndsStep),
     &G::EnterDefeat, &G::UpdateDefeat, "Defeat", nullptr, nullptr, 1, nullptr},
    {EPlayState::DefeatShown,
     F(TPlayStateInfo::kIgnoresTouches | TPlayStateInfo::kHidesPlayLabels | TPlayStateInfo::kAfterPlay |
       TPlayStateInfo::kButtonsOff),
     nullptr, nullptr, "Defeat", nullptr, nullptr, 1, nullptr},
};

const CBrevinarGame::TPlayStateInfo& CBrevinarGame::StateInfo(EPlayState state)
{
    static_assert(
        [] {
            for (std::uint32_t i = 0; i < kPlayStateCount; ++i)
                if (PlayStateNumber(sPlayStates[i].mState) != i) return false;
            return true;
        }(),
        "the records follow the order of EPlayState");
    const std::uint32_t i = PlayStateNumber(state);
    // A number cast from outside the enumeration does what the puck-follow
    // state does: nothing of its own.
    return sPlayStates[i < kPlayStateCount ? i : PlayStateNumber(EPlayState::PuckFollow)];
}

} // namespace qor
