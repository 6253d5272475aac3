#pragma once
// The game module "Game": everything on the ice during one wave, and the
// play states that run it. Created once at start-up (with the player, which
// outlives every wave), filled stage by stage by the loading module,
// entered by the game-state machine in the play states and left when the
// wave is over; leaving throws away what loading made so that the next
// entry loads afresh.
//
// Split by job: BrevinarGame.cpp (life cycle, registry, input routing),
// BrevinarGameStates.cpp (entering a play state), BrevinarGameUpdate.cpp
// and BrevinarGameUpdateStates.cpp (one update), BrevinarGameLoad.cpp (the
// loading operations), BrevinarGamePlayfield.cpp (the rink's scene, logo
// and flares), BrevinarGameOpponents.cpp (every use of the defenders, the
// goalkeeper and their manager).
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "dtl/vector.h"
#include "gal/api/galTexture.h"
#include "game/BrevinarCameraManager.h"
#include "game/GameConfig.h"
#include "game/HUDIds.h"
#include "game/InputListener.h"
#include "game/PlaySnapshot.h"
#include "game/PlayState.h"
#include "game/PlayContext.h"
#include "game/ScoreboardPages.h"
#include "game/WaveRecords.h"
#include "game/ZFGameLoader.h"
#include "game/entities/HumanState.h"
#include "game/entities/ScorePatch.h"
#include "gut/app/GameModule.h"
#include "gut/app/StepRecord.h"
#include "gfx/root/gfxAPI.h"
#include "gfx/api/gfxScene.h"

namespace qor::gui {
class CSettings;
class CTextProvider;
} // namespace qor::gui
namespace qor::res {
class CResManager;
}

namespace qor {

class CBarrier;
class CBrevinarCamera;
class CBrevinarCameraGroup;
class CBrevinarDefenderManager;
class CDefender;
class CGoalKeeper;
class CHumanEntity;
class CInputManager;
class CPlayer;
class CPlayfield;
class CPuck;
class CQVSlideShootMeter;
class CRinkScoreboard;
class CScorePatch;
class CZFCustomizer;
struct TCharacterDesc;
class CSkaterFigures;
class IEntity;
class IPlayHUD;
class IPlayServices;
class ICameraView;
class IRenderHUD;

// The shooting bonus's step and tick periods (ms) for a score multiplier;
// a multiplier below 1 counts as 1.
[[nodiscard]] std::uint32_t ShotBonusStepMs(float multiplier);
[[nodiscard]] std::uint32_t ShotTickMs(float multiplier);
// The start of a replay before the play clock (ms) for a replay state and
// a celebration number.
[[nodiscard]] std::uint32_t ReplayLeadMs(EPlayState state, std::uint32_t celebration);
// The wave clock's text for the time left: whole seconds and hundredths,
// "%02u:%02u" (45 678 ms read 45:67).
[[nodiscard]] std::string WaveClockText(std::uint32_t remainingMs);
// A real setting as a list index: NaN and negatives give 0.
[[nodiscard]] std::uint32_t SettingAsIndex(float value);

// What a skater is dressed from: its character bundle (animation network
// and rig), the figure it wears at each level of detail, the finest first
// (a skater seen from farther away wears a lighter one), and the light
// figure the ice reflects at every level (null: each level its own).
struct TSkaterLook {
    const char* mBundle;
    std::span<const char* const> mFigures;
    const char* mMirror = nullptr;
};

class CBrevinarGame : public CGameModule<CBrevinarGame>, public IInputListener, public IGameLoadTarget {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    CBrevinarGame();
    // Reads the section "game" of "brevinar.config" (null: the defaults).
    explicit CBrevinarGame(const res::CResLock* gameSection);
    ~CBrevinarGame() override;
    CBrevinarGame(const CBrevinarGame&) = delete;
    CBrevinarGame& operator=(const CBrevinarGame&) = delete;

    // The application's services, set by the start-up before any state
    // runs (not owned).
    void SetServices(IPlayServices* services) { mServices = services; }
    // The same, owned from then on (deleted with the module).
    void AdoptServices(IPlayServices* services);
    void SetSettings(gui::CSettings* settings) { mSettings = settings; }
    // The context of play, owned from then on; the start-up hands it over
    // before anything is made, and the module hands it to the entities,
    // cameras, HUD and input it makes. Until then the module has one of its
    // own on the default seed.
    void AdoptContext(std::unique_ptr<CPlayContext> context);
    [[nodiscard]] CPlayContext& Context() const { return *mContext; }
    // Where the configuration files are read from (null: the defaults).
    void SetResources(res::CResManager* resources) { mResources = resources; }
    // The team database that dresses the rink (not owned; null: the rink
    // keeps its own pictures).
    void SetCustomizer(CZFCustomizer* customizer) { mCustomizer = customizer; }

    // ---- Module ------------------------------------------------------------
    void OnEnter() override;
    void OnLeave() override;
    void Update(const TStepRecord& step) override;
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent& event) override;
    bool OnMouseEvent(const vyn::input::TMouseEvent& event) override;
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent& event) override;
    HStrNS GetName() const override;
    bool OnVirtualKeyEvent(HStrNS key, HStrNS event, float value) override;

    // One update of play: every clock and entity moves by the record's step
    // length. The module's Update hands it the logic step's record; the
    // plain form makes one of `elapsedMs` (no step number, no frame clock)
    // for callers without a scheduler.
    void Step(const TStepRecord& step);
    void Step(std::uint32_t elapsedMs);

    // ---- Play states ---------------------------------------------------------
    // Enters the state: its clock restarted, a pending skip dropped, then
    // the state's entry actions (sPlayStates).
    void SetState(EPlayState state);
    [[nodiscard]] EPlayState GetState() const { return mState; }
    // A copy of play as it stands (BrevinarGameSnapshot.cpp).
    [[nodiscard]] TPlaySnapshot Snapshot() const;

    // ---- Registry, pause, time -------------------------------------------------
    void RegisterEntity(IEntity* entity);
    void SetEntitiesVisible(const HStrNS& type, bool visible);
    void StopEntitiesReplay();
    void SetPaused(bool paused);
    void IncreaseGameplayMillis(std::uint32_t ms);
    [[nodiscard]] std::uint32_t GetWaveRemainingTime() const;
    // Scene update delegates: the skaters' scene objects remembered before
    // the scene moves them, and pulled back inside the rink after.
    void OnScenePreUpdate(gfxScene scene, int step);
    void OnScenePostUpdate(gfxScene scene, int step);
    // Set on every focus loss and return; the next step pauses a live wave
    // and stops the system's music, then clears it.
    void SetFocusChanged() { mFocusChanged = true; }
    [[nodiscard]] bool HasFocusChanged() const { return mFocusChanged; }
    // The device turned to the landscape `orientation` (0 or 1, as
    // CPlayContext::mDisplayOrientation): kept for later loads and handed
    // to the input manager of the load there is.
    void SetDisplayOrientation(int orientation);
    // The debug drawings the console switches (read when the game draws).
    enum class EDebugDraw : unsigned {
        Awareness,
        Interception,
        Axis,
        DefenderIntention,
        PlayerIntention,
        DefendersPath,
        Count
    };
    void SetDebugDraw(EDebugDraw which, bool on) { mDebugDraws[static_cast<unsigned>(which)] = on; }
    [[nodiscard]] bool GetDebugDraw(EDebugDraw which) const { return mDebugDraws[static_cast<unsigned>(which)]; }
    // The camera manager of play.
    [[nodiscard]] CBrevinarCameraManager& GetCameraManager() { return mCameraManager; }
    // A replay or another skippable state ends at the next update, as a
    // touch ends it.
    void RequestSkip() { mSkipRequested = true; }

    // ---- Loading operations ------------------------------------------------------
    // The player, made once; his figure and animation network are put on
    // by DressPlayer, which the first LoadPlayer calls.
    void CreatePlayerObject();
    // Dresses the player when that is still to do (once); a player who
    // cannot be dressed plays undressed, as before.
    void DressPlayer();
    void LoadProcessStart() override;
    void LoadPlayer() override;
    void LoadGoalkeeper() override;
    void LoadDefenders() override;
    void LoadPlayfield() override;
    void LoadWaveFromRes(const res::CResLock& wave, std::uint32_t waveNumber) override;
    void LoadProcessEnd() override;
    void SetNewRun(bool newRun) override { mNewRun = newRun; }
    void SetOpponentTeam(std::uint32_t team) override { mOpponentTeam = team; }
    void SetDifficulty(std::uint32_t difficulty) override { mDifficulty = difficulty; }
    void SetAccumulatedScore(std::uint32_t score) override { mAccumulatedScore = score; }

    // Parts the loading stages hand in; each is owned from then on.
    void AdoptPlayfield(CPlayfield* playfield);
    void AdoptInputManager(CInputManager* input);
    void AdoptShootMeter(CQVSlideShootMeter* meter);
    void AdoptHUD(IPlayHUD* hud);
    void AdoptPuck(CPuck* puck);
    void AdoptScorePatch(CScorePatch* patch);
    void AdoptBarrier(CBarrier* barrier);

    // ---- Wave start-up and changes (BrevinarGameWave.cpp) ------------------------
    // Builds the wave of the document under `wave` (an empty lock: an empty
    // wave of 25 s). False when the reader refused some entity (the rest of
    // the wave is built).
    [[nodiscard]] bool StartupWaveFromRes(const res::CResLock& wave);
    // The wave's start-up from the records read.
    void StartupWave(const TWaveData& data);
    // The first path of that name (letter case ignored), or null.
    [[nodiscard]] TPolyline* FindPath(const HStrNS& name);
    // Takes the old wave off the rink, builds the next and announces it.
    void LoadNextWaveFromRes(const res::CResLock& wave, std::uint32_t waveNumber);
    // Every entity back to its start and the per-attempt values cleared;
    // the caller enters the state.
    void RestartWave();

    // The opponents' looks (BrevinarGamePlayer.cpp).
    [[nodiscard]] static const TSkaterLook& GoalkeeperLook();
    [[nodiscard]] static const TSkaterLook& DefenderLook();
    // The character document the defenders' jerseys are made from.
    static constexpr const char* kDefenderCharacter = "characters/defender.chr";

    // ---- Rendering of play (BrevinarGameRender.cpp) -----------------------------
    // Before every drawn frame, `elapsed` ms after the last: scores, clock
    // and messages into settings and HUD labels, then the HUD drawn.
    void OnRender(unsigned int elapsed);
    // The debug layers the play context switches on, queued for this frame
    // (BrevinarGameDebugDraw.cpp); nothing while none is on.
    void DrawDebugLayers() const;
    // The HUD as OnRender drives it; owned, dropped when play is left.
    // AdoptHUD makes it over a drawn HUD (IPlayHUD::GetHUD), one per load.
    void AdoptRenderHUD(IRenderHUD* hud);

    // ---- Rink scoreboard (BrevinarGameScoreboard.cpp) ----------------------------
    // The wave's results drawn into the rink's scoreboard texture.
    void CreateRinkScoreDisplayTexture();
    void ShowScores(gui::CTextProvider& provider, unsigned char* pixels, GVec2<unsigned int> size, std::uint32_t mode);
    void SetRinkScoreDisplayTexture(galTexture texture);
    // The logo back on the scoreboard.
    void ResetRinkScoreDisplayTexture();
    // Stores the text as the setting "score_feedback" and stamps the
    // feedback time with the wave clock.
    void ShowScoreFeedback(const char* text);
    // The game mode whose page the scoreboard shows, and the page's values.
    [[nodiscard]] std::uint32_t GetScoreboardMode() const;
    [[nodiscard]] TScoreboardValues GetScoreboardValues() const;

    // ---- Narrow access for the program around play -------------------------------------
    // Where the wave's visuals are built: the engine's scene and its manager
    // (set by the start-up; never set: no visuals are built).
    void SetScene(gfxScene scene, gfxManager manager)
    {
        mScene = scene;
        mGfxManager = manager;
    }
    // The lives left, overriding what the start of the run gave (benches
    // keep a wave going whatever the defenders do).
    void SetLives(std::int32_t lives) { mLives = lives; }
    [[nodiscard]] std::int32_t GetLives() const { return mLives; }
    // Milliseconds spent on the wave so far.
    [[nodiscard]] std::uint32_t GetWaveClock() const { return mWaveClock; }
    // Loading has ended and play has not been left since.
    [[nodiscard]] bool IsLoaded() const { return mLoaded; }
    // The player (null before CreatePlayerObject).
    [[nodiscard]] const CPlayer* GetPlayer() const { return mPlayer; }
    [[nodiscard]] CPlayer* GetPlayer() { return mPlayer; }

private:
    // Tests arrange play and reach its parts through this seam (defined
    // only in the tests); everything else reads play through Snapshot()
    // and the named operations above.
    friend struct TPlayTestAccess;

    // ---- Fields ----------------------------------------------------------------------
    // The player is still to be dressed (DressPlayer).
    bool mPlayerDressPending = false;
    // The skaters' figures (null until the first skater is dressed; owned).
    CSkaterFigures* mFigures = nullptr;
    // The jerseys of the last load (empty without the team database).
    dtl::svector<galTexture> mDefenderJerseys;
    // The HUD as OnRender drives it (AdoptRenderHUD).
    IRenderHUD* mRenderHUD = nullptr;
    // mRenderHUD was made by AdoptHUD over mHUD's drawn HUD.
    bool mRenderHUDOverHUD = false;
    // OnRender is one of the engine's pre-render callbacks (end of loading
    // until OnLeave).
    bool mRenderRegistered = false;
    // The last results page drawn, and how many were drawn.
    TScoreboardPage mLastScoreboardPage;
    std::uint32_t mScoreboardPagesBuilt = 0;
    CPlayfield* mPlayfield = nullptr;
    CInputManager* mInputManager = nullptr;
    CPlayer* mPlayer = nullptr;
    CGoalKeeper* mGoalKeeper = nullptr;
    CPuck* mPuck = nullptr;
    IPlayHUD* mHUD = nullptr;
    CQVSlideShootMeter* mShootMeter = nullptr;
    dtl::vector<IEntity*> mEntities;
    dtl::vector<CDefender*> mDefenders;
    dtl::vector<CScorePatch*> mScorePatches;
    dtl::vector<CBarrier*> mBarriers;
    dtl::vector<TShootArea> mShootAreas;
    dtl::vector<TPolyline> mPaths;
    EPlayState mState = EPlayState::Intro;
    bool mLoaded = false;
    bool mFocusChanged = false;
    bool mBlockInput = false;
    bool mPauseRequested = false;
    bool mSkipRequested = false;
    std::uint32_t mWaveTime = 0;
    std::uint32_t mStateTime = 0;
    // The step being run (the last one between steps).
    TStepRecord mStep;
    std::uint32_t mWaveNumber = 1;
    std::uint32_t mWaveClock = 0;
    std::uint32_t mShownTotalScore = 0;
    bool mPaused = false;
    std::uint32_t mDifficulty = 0;
    std::int32_t mLives = 0;
    std::int32_t mShotBonus = 0;
    std::uint32_t mShotBonusStepTime = 0;
    std::uint32_t mShotTickTime = 0;
    std::int32_t mShotScore = 0;
    std::uint32_t mShootAreaMinRadius = TGameConfig::kDefaultMinRadius;
    std::uint32_t mShootAreaMaxRadius = TGameConfig::kDefaultMaxRadius;
    std::uint32_t mOpponentTeam = 0;
    std::uint32_t mScoreFeedbackTime = 0;
    std::uint32_t mShootClock = 0;
    bool mReplayVibrationDone = false;
    bool mPassedDefenders = false;
    bool mShowScoresAfterPause = false;
    std::uint32_t mAccumulatedScore = 0;
    bool mIntroSkatersPlaced = false;
    IEntity* mIntroDefenders[3] = {nullptr, nullptr, nullptr};
    std::int32_t mIntroDefenderCount = 0;
    bool mNewRun = false;
    bool mCheeringLoop = false;
    float mCheeringFade = 1.0f;
    float mCrowdCheer = 0.0f; // what the arena's crowd was last given (ArenaCrowd.h)
    float mShootCameraDistance = 5.0f;
    GVec3<float> mLastSkatingPosition{0.0f, 0.0f, 0.0f};
    std::uint32_t mFastCameraBlendTicks = 0;
    std::uint32_t mSlowCameraBlendTicks = 0;
    std::uint32_t mCelebration = 0;
    bool mPuckInGoal = false;
    bool mRenderAwareness = false;
    bool mRenderInterception = false;
    bool mRenderAxis = false;
    bool mShowDefenderMoveIntention = false;
    bool mShowPlayerMoveIntention = false;
    bool mShowDefendersPath = false;
    CBrevinarCameraManager mCameraManager{nullptr};
    bool mDebugDraws[static_cast<unsigned>(EDebugDraw::Count)] = {};
    CBrevinarDefenderManager* mDefenderManager = nullptr;
    bool mPlayerHasMoved = false;
    bool mGoalAchievementsDone = false;
    bool mReplayCamera = false;
    std::int32_t mReplayRound = 0;
    // Where the wave's visuals are built (empty: none are).
    gfxScene mScene;
    gfxManager mGfxManager;
    // The index of the shot area under the player this update, or -1.
    std::int32_t mAreaUnderPlayer = -1;
    // The scene delegates are registered (OnEnter until OnLeave).
    bool mSceneCallbacksRegistered = false;
    // The scoreboard's picture during play (LoadPlayfield;
    // BrevinarGamePlayfield.cpp).
    galTexture mRinkLogoTexture;

    // Takes an entity out of the update list (it stays alive).
    void ForgetEntity(const IEntity* entity);
    // What each play state does, one record per state in the order of
    // EPlayState (BrevinarGameStateTable.cpp). A null action does nothing.
    struct TCameraChoice;
    struct TPlayStateInfo {
        // Predicates of the state, read by input, update, camera and HUD.
        enum EFlag : std::uint16_t {
            kLive = 1 << 0,            // the shot is on (skating, shooting, shot result)
            kLining = 1 << 1,          // the player lines up (skating, shooting): the glow stays
            kReplay = 1 << 2,          // a replay plays back
            kEntitiesHeld = 1 << 3,    // the entities are not updated
            kIgnoresTouches = 1 << 4,  // touches go nowhere
            kSkippable = 1 << 5,       // a touch skips the state
            kHidesPlayLabels = 1 << 6, // the HUD's play labels are put away
            kShowsResult = 1 << 7,     // goal or miss: the showboat panel, the result labels away
            kNoTimer = 1 << 8,         // the wave timer may not show
            kHidesMessages = 1 << 9,   // the in-game messages are hidden
            kSmoothCamera = 1 << 10,   // the running camera blends smoothly (unless skipped)
            kAfterPlay = 1 << 11,      // the HUD draws even off the game screens
            kButtonsOff = 1 << 12,     // every play button off on entry
            kEndsStep = 1 << 13,       // the state's work ends the update (no HUD housekeeping)
        };
        EPlayState mState;
        std::uint16_t mFlags;
        // On entry, after the common entry (clock, skip, buttons).
        void (CBrevinarGame::*mEnter)();
        // The state's work in every update.
        void (CBrevinarGame::*mUpdate)();
        // The camera: a fixed name, or a choice made by a function (both
        // null: the current camera stays); what is done to a camera newly
        // set; the hysteresis level before the choice; how the cameras move.
        const char* mCamera;
        void (CBrevinarGame::*mChooseCamera)(TCameraChoice& choice);
        void (CBrevinarGame::*mOnCameraSet)(CBrevinarCamera& camera);
        std::int32_t mHysteresis;
        void (CBrevinarGame::*mMoveCamera)(TCameraChoice& choice);
    };
    static const TPlayStateInfo sPlayStates[kPlayStateCount];
    [[nodiscard]] static const TPlayStateInfo& StateInfo(EPlayState state);
    [[nodiscard]] bool StateIs(std::uint16_t flag) const { return (StateInfo(mState).mFlags & flag) != 0; }

    // Entry actions (BrevinarGameStates.cpp).
    void EnterIntro();
    void EnterAnnouncement();
    void EnterSkating();
    void EnterShooting();
    void EnterShotResult();
    void EnterGoal();
    void EnterMiss();
    void EnterFailed();
    void EnterReplay();
    void EnterWaveComplete();
    void EnterDefeat();
    void SetButtons(bool spinsAndDekes, bool sprint, bool brake, bool showboat);
    void SetButton(const char* key, bool on);
    void SetVoices(bool player, bool defenders, bool goalkeeper);
    void WriteLifeCount();

    // The work of each state (BrevinarGameUpdateStates.cpp).
    void UpdateIntro();
    void UpdateAnnouncement();
    void UpdateSkating();
    void UpdateShooting();
    void UpdateShotResult();
    void UpdateGoal();
    void UpdateMiss();
    void UpdateFailed();
    void UpdateGoalReplay();
    void UpdateFailureReplay();
    void UpdateWaveComplete();
    void UpdateDefeat();
    void HUDHousekeeping();
    // After a lost life: restart the wave with lives left, or the defeat.
    void AfterLifeLost();
    void ShowTotalScore();
    void ShowResult(const char* key);
    [[nodiscard]] bool TimeSpent() const { return mWaveClock - mShootClock >= mWaveTime; }
    [[nodiscard]] bool InGameStates() const;

    // HUD calls that do nothing without a HUD.
    void Hide(hud::ELabel label);
    void Glow(hud::EGlow state);
    void Phase(hud::EPhase phase);
    // Counting unless the phase is expiring or hidden (which stay, timers
    // cleared).
    void PhaseKeepEnded();
    [[nodiscard]] const char* Tr(const char* key) const;
    void Raise(const char* action);
    [[nodiscard]] bool ButtonEnabled(const char* key) const;

    // Parts of OnRender, and its registration with the engine (once,
    // however often loading ends without a leave).
    void RenderActionLabel(const char* gain, bool gainMoved);
    void RenderHUDState(const char* multiplier, std::uint32_t remainingMs, unsigned int elapsed);
    void RegisterRender();
    void UnregisterRender();
    // The play cameras move the engine's camera from the first load on
    // (none without an engine); the view lives with the module.
    void AttachCameraView();
    void DetachCameraView();
    ICameraView* mCameraView = nullptr;

    // The scoreboard, made on first use with its services refreshed from the
    // running application; its logo comes with every load and goes when
    // play is left.
    struct TScoreboardParts;
    CRinkScoreboard& Scoreboard();
    void DeleteScoreboard();
    void LoadScoreboardLogo();
    void DropScoreboardLogo();
    TScoreboardParts* mScoreboardParts = nullptr;

    // Skater figures (BrevinarGamePlayer.cpp): dressing is skipped without
    // a scene; a skater's figure goes before the skater does.
    [[nodiscard]] bool DressSkater(CHumanEntity& skater, const TSkaterLook& look, const char* name);
    void UndressSkater(const CHumanEntity* skater);
    void DeleteFigures();
    // The defenders' jerseys made into mDefenderJerseys from `desc` (read
    // here); false without the team database or the document.
    [[nodiscard]] bool MakeDefenderJerseys(TCharacterDesc& desc);
    // Those jerseys on the skater's figure, the document checked.
    void PutJerseys(const CHumanEntity& skater, const TCharacterDesc& desc);

    // Camera choice for the current play state (BrevinarGameCamera.cpp):
    // the state's record chooses and moves the camera.
    void SetCurrentCameraAccordingToGameState(std::uint32_t elapsedMs);
    void ChooseSkatingCamera(TCameraChoice& choice);
    void ChooseShotResultCamera(TCameraChoice& choice);
    void ChooseFailedCamera(TCameraChoice& choice);
    void ChooseGoalReplayCamera(TCameraChoice& choice);
    void ChooseFailureReplayCamera(TCameraChoice& choice);
    void SetShootingCamera(CBrevinarCamera& camera);
    void SetShotResultCamera(CBrevinarCamera& camera);
    void SetFailedCamera(CBrevinarCamera& camera);
    void MoveCamerasPlainly(TCameraChoice& choice);
    void MoveSkatingCameras(TCameraChoice& choice);
    void MoveShootingCameras(TCameraChoice& choice);
    void MoveGoalReplayCameras(TCameraChoice& choice);
    void MoveFailureReplayCameras(TCameraChoice& choice);
    void MoveCameras(TCameraChoice& choice);

    // Collecting the score patches under the player
    // (BrevinarGamePatches.cpp).
    void TakeScorePatchesUnderPlayer();

    // Every use of the opponents and their manager
    // (BrevinarGameOpponents.cpp).
    void OpponentsRestartSetup();
    void OpponentsUpdate(const TStepRecord& step);
    void OpponentsShotAreaFlags();
    void OpponentsDelete();
    // The wave's defenders and goalkeeper values onto the pool.
    void OpponentsStartupWave(const TWaveData& data);
    void OpponentsLinkPaths();
    // Before a wave change: pool defenders disabled, the manager dropped.
    void OpponentsWaveEnd();
    // After a wave change: a manager over the new wave's defenders.
    void OpponentsWaveBegin();
    void SetOpponentVoices(bool defenders, bool goalkeeper);
    void GoalkeeperSetState(EZFHumanState state);
    void GoalkeeperDive();
    void GoalkeeperCheckSpeed(float speed);
    [[nodiscard]] bool GoalkeeperEnabled() const;
    [[nodiscard]] CHumanEntity* GoalkeeperSkater() const;
    // The goalkeeper's speed as the shot reads it (0: standing, or none).
    [[nodiscard]] float GoalkeeperSpeed() const;
    void TellPlayerNearestDefender();
    void GoalAchievements();

    IPlayServices* mServices = nullptr;
    IPlayServices* mOwnServices = nullptr;
    gui::CSettings* mSettings = nullptr;
    res::CResManager* mResources = nullptr;
    CZFCustomizer* mCustomizer = nullptr;
    std::unique_ptr<CPlayContext> mContext = std::make_unique<CPlayContext>();
};

} // namespace qor
