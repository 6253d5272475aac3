// The game module's loading operations, called stage by stage by the
// loading module, and the player made once at start-up.
//
//   operation          makes
//   CreatePlayerObject the player (whole run), dressed at the first
//                      LoadPlayer (DressPlayer)
//   LoadProcessStart   the rink, when there is none
//   LoadPlayer         player on the rink at (width/2, 3.5, 0), the puck
//                      (both in BrevinarGamePlayer.cpp)
//   LoadGoalkeeper,    the goalkeeper and the pool of six defenders
//   LoadDefenders      (BrevinarGameOpponents.cpp)
//   LoadPlayfield      the rink's scene, logo and flares
//                      (BrevinarGamePlayfield.cpp)
//   LoadProcessEnd     shoot meter, cameras, input manager, defender
//                      manager, the host's HUD, loaded flag
#include "game/BrevinarGame.h"
#include "game/InputManager.h"
#include "game/PlayHUD.h"
#include "game/PlayServices.h"
#include "game/Playfield.h"
#include "game/Report.h"
#include "game/SlideShootMeter.h"
#include "game/entities/Player.h"
#include "game/entities/Puck.h"
#include "gui/game/Settings.h"

namespace qor {

std::uint32_t SettingAsIndex(float value)
{
    // A team or skin index: NaN, negatives and anything past the range of
    // the lists count as the first entry or the largest index kept.
    if (!(value >= 0.0f)) return 0;
    if (value >= 65535.0f) return 65535;
    return static_cast<std::uint32_t>(value);
}

void CBrevinarGame::LoadProcessStart()
{
    if (!mPlayfield)
        mPlayfield = mResources ? new CPlayfield(mResources, nullptr) : new CPlayfield(TPlayfieldConfig{}, nullptr);
}

void CBrevinarGame::LoadProcessEnd()
{
    AdoptShootMeter(new CQVSlideShootMeter());
    AttachCameraView();
    if (mResources && !mCameraManager.Load(mResources))
        ReportPlayProblem("game: the cameras could not be set up; play keeps the default view");
    (void)mCameraManager.SetCurrentCamera(HStrNS("IntroCamera"), mPlayer, nullptr, false);
    // A drawn HUD of an earlier load reads the input manager replaced
    // below: it goes first (a stand-in HUD reads nothing and stays).
    if (mHUD && mHUD->GetHUD()) AdoptHUD(nullptr);
    if (mResources) {
        AdoptInputManager(new CInputManager(mResources, *mContext));
        if (mServices) mInputManager->AnchorToLayoutWidth(mServices->GetLayoutWidth());
        (void)mInputManager->RegisterListener(this);
        if (mPlayer) (void)mInputManager->RegisterListener(mPlayer);
        (void)mInputManager->RegisterListener(mShootMeter);
    }
    RegisterRender();
    LoadScoreboardLogo();
    mWaveClock = 0;
    OpponentsWaveBegin();
    // The drawn HUD where the host draws one, new with every load: it reads
    // the input manager just made. AdoptHUD gives OnRender its face of the
    // same HUD.
    if (mServices)
        if (IPlayHUD* hud = mServices->MakeHUD(mInputManager, *mContext)) AdoptHUD(hud);
    // A new run starts with the mode's lives (the game-state triggers set
    // them on later waves).
    if (mNewRun && mServices) mLives = mServices->GetCurrentModePlayerLifes();
    mCameraManager.mOffset.mSideOffset = 1.0f;
    if (mPlayer) mPlayer->SetInputEnabled(false);
    mShootClock = 0;
    mShootCameraDistance = 5.0f;
    mReplayVibrationDone = false;
    mLoaded = true;
    mFastCameraBlendTicks = 0;
    if (mSettings) {
        mSettings->SetInt(HStrNS("AchvHelper_JOAT_Deke"), 0);
        mSettings->SetInt(HStrNS("AchvHelper_JOAT_Spin"), 0);
        mSettings->SetInt(HStrNS("AchvHelper_JOAT_HardStop"), 0);
    }
}

} // namespace qor
