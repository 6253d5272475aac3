/*
 * Advances a level load by one stage per Update. Each update first moves the hint icon, then
 * writes the layout settings, then runs the stage that mStage names and counts on. The stages
 * carry values from the game modes to the game module, and their order matters: the waves read in
 * stage 4 are what stage 6 picks from. OnEnter sets the counter back to 0, so each entry runs the
 * whole sequence again. Work whose collaborator is null is skipped, but the stages still advance.
 */
#include "game/ZFGameLoader.h"

#include <cstdlib>

#include "game/GameModeIds.h"
#include "game/PlayContext.h"
#include "gui/game/Settings.h"

namespace qor {

namespace {

using HStrNS = IGameModule::HStrNS;

const char* const kLoadingStates[] = {"MovementLoading", "GameMovementLoading", "ShootingLoading",
                                      "GameShootingLoading"};
// Stage 8 indexes this list with Draw(4), so the number of names and that argument must change
// together.
const char* const kIntroTunes[] = {"introtune1", "introtune2", "introtune3", "introtune4"};

// "mode_id" numbers the modes for the loading screen's layout, not as the
// modes do (GameModeIds.h). The wave test writes none.
struct TModeScreen {
    int mModeId; // -1: not written
    const char* mMenuName;
};
TModeScreen ModeScreen(std::uint32_t number)
{
    EGameMode mode = EGameMode::WaveTest;
    EMenuModeId id = EMenuModeId::Challenge;
    // When either lookup fails the number has no screen of its own; the -1 makes WriteModeSettings
    // leave "mode_id" alone.
    if (!GameModeFromNumber(number, mode) || !MenuModeIdOf(mode, id)) return {-1, "CHALLENGE MENU"};
    switch (id) {
    case EMenuModeId::Challenge: return {static_cast<int>(id), "CHALLENGE MENU"};
    case EMenuModeId::TimeAttack: return {static_cast<int>(id), "TIMEATTACK MENU"};
    case EMenuModeId::Endurance: return {static_cast<int>(id), "ENDURANCE MENU"};
    }
    return {-1, "CHALLENGE MENU"};
}

} // namespace

HStrNS CZFGameLoader::GetName() const { return HStrNS("GameLoader"); }

void CZFGameLoader::OnEnter()
{
    if (mHost) mHost->MoveFirstLayerDown();
    mStage = 0;
    mIconTimer = 0;
}

void CZFGameLoader::MoveIcon(unsigned int elapsed)
{
    if (!mHost) return;
    const HStrNS state = mHost->GetCurrentStateName();
    bool loading = false;
    for (const char* name : kLoadingStates) loading = loading || state == HStrNS(name);
    if (!loading) return;
    IHintIcon* icon = mHost->FindHintIcon();
    // The period is tested before this update's time is added, and the time of a switching update
    // is dropped. With steps of 400 ms the timer reads 400, 800, 1200, and the fourth update
    // switches the picture and restarts at 0. Without an icon the timer goes on growing, so an
    // icon found late can switch at once.
    if (icon && mIconTimer >= kIconPeriodMs) {
        icon->SetSelected((icon->GetSelected() + 1u) % 2u);
        mIconTimer = 0;
        return;
    }
    // Saturates rather than wrapping back below the period.
    mIconTimer = elapsed > UINT32_MAX - mIconTimer ? UINT32_MAX : mIconTimer + elapsed;
}

void CZFGameLoader::WriteModeSettings()
{
    if (!mSettings || !mModes) return;
    const TModeScreen screen = ModeScreen(mModes->GetCurrentMode());
    if (screen.mModeId >= 0) mSettings->SetInt(HStrNS("mode_id"), screen.mModeId);
    mSettings->SetString(HStrNS("menu_name"), mHost ? mHost->Translate(screen.mMenuName) : screen.mMenuName);
}

void CZFGameLoader::RunStage(std::uint32_t stage)
{
    switch (stage) {
    case 0:
        if (mGame) mGame->LoadProcessStart();
        // Reading the flag clears it, so it is taken only when there is a game to receive it.
        if (mGame && mModes) mGame->SetNewRun(mModes->TakeNewRun());
        break;
    case 1:
        if (mGame) mGame->LoadPlayer();
        break;
    case 2:
        if (mGame && mModes) mGame->SetOpponentTeam(mModes->GetCurrentModeOpponentTeam());
        if (mGame) mGame->LoadGoalkeeper();
        break;
    case 3:
        if (mGame) mGame->LoadDefenders();
        break;
    case 4:
        if (mModes) mModes->LoadCurrentChallengeWaves();
        break;
    case 5:
        if (mGame) mGame->LoadPlayfield();
        break;
    case 6:
        if (!mGame || !mModes) break;
        mGame->SetDifficulty(mModes->GetCurrentModeDifficulty());
        switch (mModes->GetCurrentMode()) {
        // Challenge and endurance share the score getter, which picks the run by mode number. Time
        // attack passes its accumulated milliseconds through the same score field.
        case 0:
        case 1: mGame->SetAccumulatedScore(mModes->GetAccumulatedScore(mModes->GetCurrentMode())); break;
        case 2: mGame->SetAccumulatedScore(mModes->GetAccumulatedTime()); break;
        default: break; // the wave test keeps its score
        }
        mGame->LoadWaveFromRes(mModes->GetSelectedWaveResource(), mModes->GetSelectedWaveNumber());
        break;
    case 7:
        if (mGame) mGame->LoadProcessEnd();
        break;
    case 8:
        if (mHost) {
            mHost->LoadMusic(HStrNS("cheering1"), 1);
            mHost->LoadMusic(HStrNS(kIntroTunes[mContext ? mContext->Draw(4) : 0]), 0);
        }
        break;
    case 9:
        if (mHost) mHost->RaiseAction(HStrNS("LOADED"));
        break;
    default: break;
    }
}

void CZFGameLoader::Update(const TStepRecord& step)
{
    MoveIcon(step.mStepMs);
    WriteModeSettings();
    RunStage(mStage);
    // Keeps counting past the last stage (nothing more runs) without ever
    // wrapping round to stage 0.
    if (mStage < UINT32_MAX) ++mStage;
}

} // namespace qor
