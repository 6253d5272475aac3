// The game module's life cycle: construction, entering and leaving, the
// entity registry, input routing, pause and the play-time counter.
#include "game/BrevinarGame.h"

#include <cstdio>

#include "GIDs/GameGID.h"
#include "game/Barrier.h"
#include "game/BrevinarRenderHUD.h"
#include "game/InputManager.h"
#include "game/PlayHUD.h"
#include "game/PlayServices.h"
#include "game/Playfield.h"
#include "game/SlideShootMeter.h"
#include "game/entities/Player.h"
#include "game/entities/Puck.h"
#include "game/entities/ScorePatch.h"
#include "gui/game/Settings.h"
#include "vyn/InputEvents.h"
#include "vyn/time/CScheduler.h"

namespace qor {

namespace {

bool IsSkaterType(const IEntity* e)
{
    const IEntity::HStrNS type = e->GetType();
    return type == gid_CPlayer || type == gid_CDefender || type == gid_CGoalKeeper;
}

} // namespace

CBrevinarGame::CBrevinarGame() : CBrevinarGame(nullptr) {}

CBrevinarGame::CBrevinarGame(const res::CResLock* gameSection)
{
    mCameraManager.SetContext(mContext.get());
    if (gameSection) {
        TGameConfig config;
        // A refused pair of radii keeps the defaults, which ReadGameConfig
        // has already reported.
        (void)ReadGameConfig(*gameSection, config);
        mShootAreaMinRadius = config.mShootAreaMinRadius;
        mShootAreaMaxRadius = config.mShootAreaMaxRadius;
    }
}

CBrevinarGame::~CBrevinarGame()
{
    // What loading made goes with OnLeave; a module destroyed while entered
    // still gives it back. The application's services may already be gone.
    mServices = nullptr;
    // OnRender is taken back from a running engine (a module deleted while
    // entered must not leave it bound); a stopped engine took its callbacks.
    if (mLoaded || mPlayfield || mInputManager || !mEntities.empty()) OnLeave();
    UnregisterRender();
    AdoptHUD(nullptr);
    delete mRenderHUD;
    mRenderHUD = nullptr;
    DeleteScoreboard();
    DetachCameraView();
    // The player's figure goes before the player.
    DeleteFigures();
    delete mPlayer;
    mPlayer = nullptr;
    delete mOwnServices;
}

void CBrevinarGame::AdoptServices(IPlayServices* services)
{
    delete mOwnServices;
    mOwnServices = services;
    mServices = services;
}

void CBrevinarGame::AdoptContext(std::unique_ptr<CPlayContext> context)
{
    if (!context) return;
    mContext = std::move(context);
    mCameraManager.SetContext(mContext.get());
}

IGameModule::HStrNS CBrevinarGame::GetName() const { return HStrNS(gid_Game); }

void CBrevinarGame::OnEnter()
{
    mPauseRequested = false;
    mPaused = false;
    mScoreFeedbackTime = 0;
    mPassedDefenders = false;
    mShowScoresAfterPause = false;
    mCheeringLoop = false;
    if (mPlayer) mPlayer->mStickRaised = false;
    if (mNewRun) {
        SetState(EPlayState::Intro);
    } else {
        if (mServices) mServices->StopMusic(0);
        SetState(EPlayState::Announcement);
    }
    // Entering twice without leaving keeps one registration.
    if (!mSceneCallbacksRegistered && mServices) mServices->SetSceneCallbacks(true);
    mSceneCallbacksRegistered = true;
    mShownTotalScore = 0;
    if (mSettings) {
        mSettings->SetInt(HStrNS("from_game"), 1);
        mSettings->SetInt(HStrNS("challenge_skate"), 4);
        mSettings->SetInt(HStrNS("timeattack_skate"), 4);
        mSettings->SetInt(HStrNS("endurance_skate"), 4);
    }
    if (mServices) mServices->SendTrigger("Show20");
    char text[21];
    std::snprintf(text, sizeof text, "x%d", static_cast<int>(mLives));
    if (mSettings) mSettings->SetString(HStrNS("life_count"), text);
}

void CBrevinarGame::OnLeave()
{
    mLoaded = false;
    if (mPlayer) mPlayer->SetVisible(false);
    if (mServices) {
        mServices->StopMusic(0);
        mServices->StopMusic(1);
        mServices->StopMusic(2);
    }
    // The HUD reads the input manager: it goes first.
    AdoptRenderHUD(nullptr);
    AdoptHUD(nullptr);
    delete mInputManager;
    mInputManager = nullptr;
    for (IEntity* e : mEntities) {
        const HStrNS type = e->GetType();
        if (type == gid_CPlayer || type == gid_CDefender) continue;
        // The goalkeeper goes with the other opponents.
        if (type == gid_CGoalKeeper) continue;
        delete e;
    }
    mEntities.clear();
    OpponentsDelete();
    mPuck = nullptr;
    if (mPlayer) mPlayer->mPuck = nullptr;
    mScorePatches.clear();
    for (CBarrier* b : mBarriers) delete b;
    mBarriers.clear();
    mShootAreas.clear();
    mPaths.clear();
    UnregisterRender();
    delete mShootMeter;
    mShootMeter = nullptr;
    DropScoreboardLogo();
    mDefenderJerseys.clear();
    delete mPlayfield;
    mPlayfield = nullptr;
    if (mPlayer) mPlayer->mPlayfield = nullptr;
    mRinkLogoTexture = galTexture();
    if (mSettings) {
        mSettings->SetTReal(HStrNS("new_challenge_unlocked"), 0.0f);
        mSettings->SetTReal(HStrNS("new_timeattack_challenge"), 0.0f);
    }
    if (mSceneCallbacksRegistered && mServices) mServices->SetSceneCallbacks(false);
    mSceneCallbacksRegistered = false;
}

void CBrevinarGame::Update(const TStepRecord& step) { Step(step); }

void CBrevinarGame::Step(std::uint32_t elapsedMs) { Step(MakeStepRecord(elapsedMs)); }

bool CBrevinarGame::OnKeyboardEvent(const vyn::input::TKeyboardEvent& event)
{
    if (mBlockInput) return true;
    if (!mLoaded || !mInputManager) return false;
    return mInputManager->OnKeyboardEvent(event);
}

bool CBrevinarGame::OnMouseEvent(const vyn::input::TMouseEvent& event)
{
    // Paused play takes no touch: they are the pause menu's.
    if (mPaused) return false;
    if (mBlockInput) return true;
    if (!mLoaded || StateIs(TPlayStateInfo::kIgnoresTouches)) return false;
    if (mState == EPlayState::Shooting && mShootMeter) (void)mShootMeter->OnMouseEvent(event);
    const bool skippable = StateIs(TPlayStateInfo::kSkippable);
    if (skippable && event.mAction == vyn::input::eMousePress) {
        mSkipRequested = true;
        return true;
    }
    if (mPaused || !mInputManager) return false;
    return mInputManager->OnMouseEvent(event);
}

bool CBrevinarGame::OnAccelerometerEvent(const vyn::input::TAccelerometerEvent& event)
{
    // Tilt before loading or after leaving has no manager to go to.
    if (mInputManager) (void)mInputManager->OnAccelerometerEvent(event);
    return true;
}

bool CBrevinarGame::OnVirtualKeyEvent(HStrNS key, HStrNS event, float value)
{
    (void)value;
    if (!(event == gid_Press)) return false;
    if (key == gid_menu) {
        mPauseRequested = true;
        return true;
    }
    if (key == HStrNS("skipwave")) {
        if (mState != EPlayState::WaveComplete) {
            Raise("WAVECOMPLETE");
            SetState(EPlayState::WaveComplete);
        }
        return false;
    }
    if (key == gid_pause_intro_cam && mState == EPlayState::Announcement) {
        if (mCameraManager.IsPausedIntroCamera())
            mCameraManager.UnpauseIntroCamera();
        else
            mCameraManager.PauseIntroCamera();
    }
    return false;
}

void CBrevinarGame::ForgetEntity(const IEntity* entity)
{
    for (IEntity** it = mEntities.begin(); it != mEntities.end(); ++it)
        if (*it == entity) {
            mEntities.erase(it);
            return;
        }
}

void CBrevinarGame::RegisterEntity(IEntity* entity)
{
    entity->mPlayfield = mPlayfield;
    (void)mEntities.push_back(entity);
}

void CBrevinarGame::SetEntitiesVisible(const HStrNS& type, bool visible)
{
    for (IEntity* e : mEntities)
        if (e->GetType() == type) e->SetVisible(visible);
}

void CBrevinarGame::StopEntitiesReplay()
{
    for (IEntity* e : mEntities) e->StopReplay();
}

void CBrevinarGame::SetPaused(bool paused)
{
    mPaused = paused;
    for (IEntity* e : mEntities) e->SetPaused(paused);
    if (mServices) mServices->SendTrigger(paused ? "PauseAnimations20" : "ResumeAnimations20");
}

void CBrevinarGame::IncreaseGameplayMillis(std::uint32_t ms)
{
    if (!mSettings) return;
    const HStrNS key("gameplay_length");
    mSettings->SetTReal(key, mSettings->GetTReal(key) + static_cast<float>(ms));
}

std::uint32_t CBrevinarGame::GetWaveRemainingTime() const
{
    const std::uint32_t charged = mWaveClock >= mShootClock ? mWaveClock - mShootClock : 0;
    return charged >= mWaveTime ? 0 : mWaveTime - charged;
}

void CBrevinarGame::OnScenePreUpdate(gfxScene scene, int step)
{
    (void)scene;
    (void)step;
    for (IEntity* e : mEntities)
        if (IsSkaterType(e)) static_cast<CHumanEntity*>(e)->StoreScnObjPos();
}

void CBrevinarGame::OnScenePostUpdate(gfxScene scene, int step)
{
    (void)scene;
    (void)step;
    for (IEntity* e : mEntities)
        if (IsSkaterType(e)) static_cast<CHumanEntity*>(e)->ClampScnObjPosToLimits();
    // The scene moves after the modules' step: the puck on the stick follows
    // the move while play moves the entities (replays place it themselves).
    if (mPuck && !mPaused && !StateIs(TPlayStateInfo::kEntitiesHeld)) mPuck->FollowStick();
}

void CBrevinarGame::AdoptPlayfield(CPlayfield* playfield)
{
    delete mPlayfield;
    mPlayfield = playfield;
    if (mPlayer) mPlayer->mPlayfield = playfield;
    for (IEntity* e : mEntities) e->mPlayfield = playfield;
}

void CBrevinarGame::SetDisplayOrientation(int orientation)
{
    mContext->mDisplayOrientation = orientation;
    if (mInputManager) mInputManager->SetDisplayOrientation(orientation);
}

void CBrevinarGame::AdoptInputManager(CInputManager* input)
{
    // A drawn HUD reads the input manager it was made over: it goes first.
    if (mHUD && mHUD->GetHUD()) AdoptHUD(nullptr);
    delete mInputManager;
    mInputManager = input;
}

void CBrevinarGame::AdoptShootMeter(CQVSlideShootMeter* meter)
{
    delete mShootMeter;
    mShootMeter = meter;
}

void CBrevinarGame::AdoptHUD(IPlayHUD* hud)
{
    // The frame's face of a drawn HUD reads that HUD: it goes before it
    // does, and a new drawn HUD gets its own, so OnRender draws the one HUD
    // play drives.
    if (mRenderHUDOverHUD) {
        AdoptRenderHUD(nullptr);
        mRenderHUDOverHUD = false;
    }
    delete mHUD;
    mHUD = hud;
    if (CBrevinarHUD* drawn = hud ? hud->GetHUD() : nullptr) {
        AdoptRenderHUD(new CBrevinarRenderHUD(*drawn));
        mRenderHUDOverHUD = true;
    }
}

void CBrevinarGame::AdoptPuck(CPuck* puck)
{
    mPuck = puck;
    RegisterEntity(puck);
    if (mPlayer) {
        mPlayer->mPuck = puck;
        puck->mOwner = mPlayer;
    }
}

void CBrevinarGame::AdoptScorePatch(CScorePatch* patch)
{
    (void)mScorePatches.push_back(patch);
    RegisterEntity(patch);
}

void CBrevinarGame::AdoptBarrier(CBarrier* barrier) { (void)mBarriers.push_back(barrier); }

// ---- Small helpers shared by the state files -----------------------------------

void CBrevinarGame::Hide(hud::ELabel label)
{
    if (mHUD) mHUD->HideMessage(label);
}

void CBrevinarGame::Glow(hud::EGlow state)
{
    if (mHUD) mHUD->SetGlowState(state);
}

void CBrevinarGame::Phase(hud::EPhase phase)
{
    if (mHUD) mHUD->SetMultiplierPhase(phase);
}

void CBrevinarGame::PhaseKeepEnded()
{
    if (!mHUD) return;
    const std::uint32_t phase = mHUD->GetMultiplierPhase();
    const bool ended = phase == hud::PhaseExpiring || phase == hud::PhaseHidden;
    mHUD->SetMultiplierPhase(ended ? phase : hud::PhaseCounting);
}

const char* CBrevinarGame::Tr(const char* key) const { return mServices ? mServices->Translate(key) : key; }

void CBrevinarGame::Raise(const char* action)
{
    if (mServices) mServices->RaiseAction(HStrNS(action));
}

bool CBrevinarGame::ButtonEnabled(const char* key) const
{
    return mInputManager && mInputManager->IsButtonEnabled(HStrNS(key));
}

bool CBrevinarGame::InGameStates() const
{
    if (!mServices) return true;
    const HStrNS name = mServices->GetCurrentStateName();
    return name == HStrNS("Game") || name == HStrNS("GamePopUp");
}

} // namespace qor
