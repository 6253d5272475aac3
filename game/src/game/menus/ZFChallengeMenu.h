#pragma once
// The challenge selection screen ("ChallengeMenu") of the three play modes
// that "mode_id" names (0 challenge, 1 time attack, 2 endurance).
//
// In challenge and time attack the chooser "WaveChooser" offers the
// challenges: those past the last one reached at the selected difficulty
// are locked (all ten open in the "WaveTestMenu" state); the centred one's
// trophy, stars and best score or time are shown, and the play button
// takes touches only on an unlocked challenge once the chooser has rested
// for 400 ms. After an unlock the lock icon shows for one second, then
// fades. Endurance has no choice: its record and trophy, and the play
// button always on. The ranking controls show the player's rank on the
// game service's friends board and the own back end's world board when
// the community module serves that community and the outbox holds the
// board; otherwise their unavailable look.
//
// The screen keeps only timers; what it decides goes to settings keys that
// the layouts show and the later screens read.
#include <cstdint>

#include "game/menus/ChallengeRankings.h"
#include "game/menus/MenuFrame.h"

namespace qor {

class CZFChallengeMenu final : public CZFMenuModule<CZFChallengeMenu> {
public:
    static constexpr std::uint32_t kRestMs = 400;
    static constexpr std::uint32_t kLockShowMs = 1000;
    static constexpr unsigned int kUnlockSound = 49;
    static constexpr std::uint32_t kWaveTestOptions = 10;

    // `boards`, `community`: the outbox's leaderboards and the community
    // module asked (null: the stand-in, which holds none, and the
    // registered module, none yet); not owned.
    explicit CZFChallengeMenu(IMenuHost& host, IMenuLeaderboards* boards = nullptr,
                              ICommunityUsers* community = nullptr)
        : CZFMenuModule(host), mRankings(host, boards, community)
    {}

    void OnEnter() override;
    void OnLeave() override;
    void Update(const TStepRecord& step) override;
    HStrNS GetName() const override;

    // Lights the stars for a skate level (0 three, 1 two, 2 one, else
    // none); nothing unless all three controls exist.
    static void SetStarSystem(gui::CControl* first, gui::CControl* second, gui::CControl* third, std::uint32_t level);
    // "-" for 0, the number up to 999, then thousands ("1.5K+", "25K+")
    // and millions ("3.2M+") with at most three characters of the number.
    [[nodiscard]] static HStrNS GetPlayerRank(std::uint32_t rank);
    // "mm:ss.hh" with the hundredths cut off (the game modes' text).
    [[nodiscard]] static HStrNS ConvertTimeToStrId(float seconds);
    // The menu's text of a time-attack record in ms: 00:00.00 for the
    // record that stands for none.
    [[nodiscard]] static HStrNS RecordTimeText(std::uint32_t ms);
    // The first `n` characters of `text` (all of it when shorter).
    [[nodiscard]] static HStrNS GetCharNumber(const HStrNS& text, std::uint32_t n);
    // Sets the ranking controls for a board (`challenge` 0-based, -1 for
    // endurance).
    void IsComAvailable(std::uint32_t mode, int challenge, std::uint32_t difficulty);
    void SaveSkateData(const char* key, std::uint32_t level);

    [[nodiscard]] std::uint32_t GetLockShowTime() const { return mLockShowTime; }
    [[nodiscard]] std::uint32_t GetChooserRestTime() const { return mChooserRestTime; }
    [[nodiscard]] bool IsLockFadeStarted() const { return mLockFadeStarted; }

private:
    void ShowLevel(std::uint32_t level);
    void RunLockIcon(const char* key, bool challenge, std::uint32_t elapsedMs);

    CChallengeRankings mRankings;
    CEntrySound mEntrySound;
    std::uint32_t mLockShowTime = 0;
    std::uint32_t mChooserRestTime = 0;
    bool mLockFadeStarted = false;
};

} // namespace qor
