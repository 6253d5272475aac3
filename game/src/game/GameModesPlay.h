#pragma once
// What the game modes read and set of the running game: its lives counter,
// the clocks of the wave and the player's result of the last wave; and what
// they need of the program around them: the centred challenge of the
// "WaveChooser", the number of teams and the save of the game data.
#include <cstdint>

namespace qor {

class CBrevinarGame;

// The player's figures when a wave ends.
struct TWaveResult {
    // The score of the wave (the sum of the player's score categories).
    std::uint32_t mTotalScore = 0;
    float mScoreMultiplier = 1.0f;
    // The distance grade of the last shot: 0, 0.2, 0.4, 0.6 or 0.8.
    float mShotDistance = 0.0f;
    // Non-zero when the player kept the flow through the wave.
    std::uint32_t mFlowFlag = 0;
};

class IGameModesPlay {
public:
    virtual ~IGameModesPlay() = default;
    // The lives left in the running game (never below 0).
    [[nodiscard]] virtual std::uint32_t GetLives() const = 0;
    virtual void SetLives(std::uint32_t lives) = 0;
    // Milliseconds spent on the wave, and left of its time.
    [[nodiscard]] virtual std::uint32_t GetWaveClock() const = 0;
    [[nodiscard]] virtual std::uint32_t GetWaveRemainingTime() const = 0;
    [[nodiscard]] virtual TWaveResult GetWaveResult() const = 0;
};

// The game module as the modes see it. The player keeps no flow flag yet:
// it reads 0.
class CBrevinarGameModesPlay final : public IGameModesPlay {
public:
    explicit CBrevinarGameModesPlay(CBrevinarGame& game) : mGame(game) {}
    [[nodiscard]] std::uint32_t GetLives() const override;
    void SetLives(std::uint32_t lives) override;
    [[nodiscard]] std::uint32_t GetWaveClock() const override;
    [[nodiscard]] std::uint32_t GetWaveRemainingTime() const override;
    [[nodiscard]] TWaveResult GetWaveResult() const override;

private:
    CBrevinarGame& mGame;
};

class IGameModesHost {
public:
    virtual ~IGameModesHost() = default;
    // The centred option of the slider chooser named "WaveChooser"; false
    // when there is no such chooser (a control of that name of another
    // kind counts as none).
    [[nodiscard]] virtual bool GetWaveChooserOption(std::uint32_t& option) const = 0;
    // The teams of the team database (0 without one).
    [[nodiscard]] virtual std::uint32_t GetNumTeams() const = 0;
    // Saves every provider's game data; false when it was not saved.
    [[nodiscard]] virtual bool SaveGameData() = 0;
};

} // namespace qor
