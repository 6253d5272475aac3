#pragma once
// The tests' one way past the play module's privacy: arranging a situation
// (a clock, the lives, a flag) and reaching the parts play drives (the
// player, the puck, the opponents, the HUD, the wave's lists). What play
// shows is read through CBrevinarGame::Snapshot(), not through here.
#include <cstddef>
#include <cstdint>

#include "game/BrevinarGame.h"

namespace qor {

struct TPlayTestAccess {
    // ---- Parts (null until loaded or after play is left) ------------------------------
    static CPlayer* Player(const CBrevinarGame& game) { return game.mPlayer; }
    static CPuck* Puck(const CBrevinarGame& game) { return game.mPuck; }
    static CGoalKeeper* GoalKeeper(const CBrevinarGame& game) { return game.mGoalKeeper; }
    static CPlayfield* Playfield(const CBrevinarGame& game) { return game.mPlayfield; }
    static CInputManager* InputManager(const CBrevinarGame& game) { return game.mInputManager; }
    static CQVSlideShootMeter* ShootMeter(const CBrevinarGame& game) { return game.mShootMeter; }
    static CBrevinarDefenderManager* DefenderManager(const CBrevinarGame& game) { return game.mDefenderManager; }
    static IPlayHUD* HUD(const CBrevinarGame& game) { return game.mHUD; }
    static IRenderHUD* RenderHUD(const CBrevinarGame& game) { return game.mRenderHUD; }
    static CSkaterFigures* Figures(const CBrevinarGame& game) { return game.mFigures; }
    static CBrevinarCameraManager& CameraManager(CBrevinarGame& game) { return game.mCameraManager; }
    static gfxScene Scene(const CBrevinarGame& game) { return game.mScene; }

    // The update list and the wave's lists, in their order.
    static const dtl::vector<IEntity*>& Entities(const CBrevinarGame& game) { return game.mEntities; }
    static const dtl::vector<CDefender*>& Defenders(const CBrevinarGame& game) { return game.mDefenders; }
    static const dtl::vector<CScorePatch*>& ScorePatches(const CBrevinarGame& game) { return game.mScorePatches; }
    static const dtl::vector<TPolyline>& Paths(const CBrevinarGame& game) { return game.mPaths; }
    static const dtl::vector<TShootArea>& ShootAreas(const CBrevinarGame& game) { return game.mShootAreas; }
    // The defenders' jerseys of the last load.
    static const dtl::svector<galTexture>& DefenderJerseys(const CBrevinarGame& game) { return game.mDefenderJerseys; }
    // The team whose jerseys the defenders wear.
    static std::uint32_t OpponentTeam(const CBrevinarGame& game) { return game.mOpponentTeam; }
    // The last results page the rink scoreboard drew.
    static const TScoreboardPage& LastScoreboardPage(const CBrevinarGame& game) { return game.mLastScoreboardPage; }

    // The fields themselves, for the test that the snapshot copies them.
    static std::uint32_t WaveClock(const CBrevinarGame& game) { return game.mWaveClock; }
    static std::int32_t Lives(const CBrevinarGame& game) { return game.mLives; }

    // One camera choice and camera update of the current state, as a play
    // step makes it.
    static void ChooseCamera(CBrevinarGame& game, std::uint32_t elapsedMs)
    {
        game.SetCurrentCameraAccordingToGameState(elapsedMs);
    }

    // ---- Arranging ---------------------------------------------------------------------
    static void AddShootArea(CBrevinarGame& game, const TShootArea& area) { (void)game.mShootAreas.push_back(area); }
    static void SetShootAreaScore(CBrevinarGame& game, std::size_t area, std::uint32_t score)
    {
        game.mShootAreas[area].mScore = score;
    }
    static void SetLives(CBrevinarGame& game, std::int32_t lives) { game.mLives = lives; }
    static void SetWaveNumber(CBrevinarGame& game, std::uint32_t wave) { game.mWaveNumber = wave; }
    static void SetWaveTime(CBrevinarGame& game, std::uint32_t ms) { game.mWaveTime = ms; }
    static void SetWaveClock(CBrevinarGame& game, std::uint32_t ms) { game.mWaveClock = ms; }
    static void SetShootClock(CBrevinarGame& game, std::uint32_t ms) { game.mShootClock = ms; }
    static void SetShotScore(CBrevinarGame& game, std::int32_t score) { game.mShotScore = score; }
    static void SetScoreFeedbackTime(CBrevinarGame& game, std::uint32_t ms) { game.mScoreFeedbackTime = ms; }
    static void SetLoaded(CBrevinarGame& game, bool loaded) { game.mLoaded = loaded; }
    static void SetBlockInput(CBrevinarGame& game, bool block) { game.mBlockInput = block; }
    // Only the flag: the entities and the animations are not told (what
    // SetPaused does besides).
    static void SetPausedFlag(CBrevinarGame& game, bool paused) { game.mPaused = paused; }
    static void SetPassedDefenders(CBrevinarGame& game, bool passed) { game.mPassedDefenders = passed; }
    // The scoreboard picture kept for play, as the rink stage keeps it.
    static void SetRinkLogo(CBrevinarGame& game, galTexture logo) { game.mRinkLogoTexture = logo; }
};

} // namespace qor
