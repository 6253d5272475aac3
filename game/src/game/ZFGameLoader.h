#pragma once
// The loading module ("GameLoader"): builds everything a wave needs behind
// the loading screen, one stage per module update, so that the screen keeps
// drawing. The game-state machine enables it in the loading states; ten
// updates after OnEnter the last stage raises "LOADED".
//
//   stage  work
//   0      the game's LoadProcessStart; the modes' new-run flag moves into the game
//   1      the game's LoadPlayer
//   2      the game's opponent team from the modes; LoadGoalkeeper
//   3      the game's LoadDefenders
//   4      the modes' LoadCurrentChallengeWaves
//   5      the game's LoadPlayfield
//   6      the game's difficulty and accumulated score from the modes; the
//          selected wave through LoadWaveFromRes
//   7      the game's LoadProcessEnd
//   8      music: "cheering1" into slot 1, an intro tune (a draw of play's generator, % 4) into
//          slot 0
//   9      raises "LOADED"
//
// Every update also animates the loading screen's hint icon (in the four
// loading states) and writes "mode_id" and "menu_name" for its layout. The
// loader owns nothing: what the stages make belongs to the game module.
#include <cstdint>

#include "gut/app/GameModule.h"
#include "res/CResLock.h"

namespace qor {
class CPlayContext;
}
namespace qor::gui {
class CSettings;
}

namespace qor {

// The game module's loading operations, and the fields the stages fill.
class IGameLoadTarget {
public:
    virtual ~IGameLoadTarget() = default;
    virtual void LoadProcessStart() = 0;
    virtual void LoadPlayer() = 0;
    virtual void LoadGoalkeeper() = 0;
    virtual void LoadDefenders() = 0;
    virtual void LoadPlayfield() = 0;
    virtual void LoadWaveFromRes(const res::CResLock& wave, std::uint32_t waveNumber) = 0;
    virtual void LoadProcessEnd() = 0;
    virtual void SetNewRun(bool newRun) = 0;
    virtual void SetOpponentTeam(std::uint32_t team) = 0;
    virtual void SetDifficulty(std::uint32_t difficulty) = 0;
    virtual void SetAccumulatedScore(std::uint32_t score) = 0;
};

// What the stages read of the game modes.
class ILoaderGameModes {
public:
    virtual ~ILoaderGameModes() = default;
    // 0 challenge, 1 endurance, 2 time attack, 3 wave test.
    virtual std::uint32_t GetCurrentMode() const = 0;
    // The flag each mode's start sets; reading it clears it.
    virtual bool TakeNewRun() = 0;
    virtual std::uint32_t GetCurrentModeOpponentTeam() const = 0;
    virtual std::uint32_t GetCurrentModeDifficulty() const = 0;
    virtual void LoadCurrentChallengeWaves() = 0;
    // "accumulated_score" of the challenge or endurance record.
    virtual std::uint32_t GetAccumulatedScore(std::uint32_t mode) const = 0;
    // "accumulated_time" of the time-attack record, ms.
    virtual std::uint32_t GetAccumulatedTime() const = 0;
    virtual res::CResLock GetSelectedWaveResource() const = 0;
    virtual std::uint32_t GetSelectedWaveNumber() const = 0;
};

// The loading screen's two-picture hint icon.
class IHintIcon {
public:
    virtual ~IHintIcon() = default;
    virtual std::uint32_t GetSelected() const = 0;
    virtual void SetSelected(std::uint32_t picture) = 0;
};

// The rest of the application the loader uses: the game-state machine, the
// loading screen, translation and music.
class ILoaderHost {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    virtual ~ILoaderHost() = default;
    virtual HStrNS GetCurrentStateName() const = 0;
    virtual void RaiseAction(const HStrNS& action) = 0;
    // The control "HelpIconMovement", or null.
    virtual IHintIcon* FindHintIcon() = 0;
    // The GUI's first 2D layer one place down in the drawing order.
    virtual void MoveFirstLayerDown() = 0;
    virtual const char* Translate(const char* key) = 0;
    virtual void LoadMusic(const HStrNS& name, std::uint32_t slot) = 0;
};

class CZFGameLoader : public CGameModule<CZFGameLoader> {
public:
    static constexpr std::uint32_t kStageCount = 10;
    static constexpr std::uint32_t kIconPeriodMs = 1000;

    CZFGameLoader() = default;
    ~CZFGameLoader() override { mIconTimer = 0; }
    CZFGameLoader(const CZFGameLoader&) = delete;
    CZFGameLoader& operator=(const CZFGameLoader&) = delete;

    // Set by the start-up right after it made the loader; none may be null
    // for a stage that uses it (a null one leaves that work undone).
    void SetGame(IGameLoadTarget* game) { mGame = game; }
    void SetGameModes(ILoaderGameModes* modes) { mModes = modes; }
    void SetHost(ILoaderHost* host) { mHost = host; }
    void SetSettings(gui::CSettings* settings) { mSettings = settings; }
    // The context of play the intro tune is drawn from (null: the first tune).
    void SetContext(CPlayContext* context) { mContext = context; }

    void OnEnter() override;
    void OnLeave() override { mIconTimer = 0; }
    void Update(const TStepRecord& step) override;
    // The loader takes every event, so nothing behind it sees input while
    // the level loads.
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent&) override { return true; }
    bool OnMouseEvent(const vyn::input::TMouseEvent&) override { return true; }
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent&) override { return true; }
    HStrNS GetName() const override;

    // The hint icon's step of Update on its own.
    void MoveIcon(unsigned int elapsed);

    std::uint32_t GetStage() const { return mStage; }
    std::uint32_t GetIconTimer() const { return mIconTimer; }

private:
    void WriteModeSettings();
    void RunStage(std::uint32_t stage);

    IGameLoadTarget* mGame = nullptr;
    ILoaderGameModes* mModes = nullptr;
    ILoaderHost* mHost = nullptr;
    gui::CSettings* mSettings = nullptr;
    CPlayContext* mContext = nullptr;
    std::uint32_t mStage = 0;
    std::uint32_t mIconTimer = 0;
};

} // namespace qor
