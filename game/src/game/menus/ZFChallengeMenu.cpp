/*
 * Drives the challenge selection screen from settings keys and the game modes' records. OnEnter
 * loads the choice saved for the difficulty and clears the timers, Update recomputes locks, stars,
 * record text and ranking controls on each step, and OnLeave stores the choice back. Update
 * settles the challenge number and the play button first, then branches on "mode_id" to look up
 * the record, derive a skate level from it and publish both. The timers belong to one visit, so
 * OnEnter has to run before its first Update. The trophy and results screens read several of the
 * keys written here.
 */
#include "game/menus/ZFChallengeMenu.h"

#include <cstdio>
#include <cstring>

#include "GIDs/GameGID.h"
#include "game/ZFGameModes.h"
#include "gui/SliderChooser.h"
#include "gui/base/CControl.h"
#include "gui/game/Settings.h"

namespace qor {

namespace {

// The record's texts; the language tables' keys hold no spaces.
constexpr const char* kScoreKey = "SCORE:_%d";
// Holds no number format because the time is appended as finished text after the translation.
constexpr const char* kTimeScoreKey = "SCORE:_";

// Per-difficulty keys in difficulty order; null past hardcore.
const char* ByDifficulty(const char* const (&keys)[3], std::uint32_t difficulty)
{
    // The bound check comes before the array access; callers treat null as "do not save".
    return difficulty < 3 ? keys[difficulty] : nullptr;
}

// The results screen writes the same keys when a new challenge is reached, so the spellings must
// agree in both places.
constexpr const char* kSelectedKeys[3] = {"selected_rookie_challenge", "selected_pro_challenge",
                                          "selected_hardcore_challenge"};
// The results screen builds these names from a base key and a difficulty suffix, for example
// "last_challenge_stars_achieved" plus "_pro". A renamed key here would cut it off from the level
// stored by this menu.
constexpr const char* kChallengeStars[3] = {"last_challenge_stars_achieved_rookie", "last_challenge_stars_achieved_pro",
                                            "last_challenge_stars_achieved_hardcore"};
constexpr const char* kTimeAttackStars[3] = {"last_timeattack_stars_achieved_rookie",
                                             "last_timeattack_stars_achieved_pro",
                                             "last_timeattack_stars_achieved_hardcore"};
constexpr const char* kEnduranceStars[3] = {"last_endurance_stars_achieved_rookie", "last_endurance_stars_achieved_pro",
                                            "last_endurance_stars_achieved_hardcore"};

} // namespace

IGameModule::HStrNS CZFChallengeMenu::GetName() const { return HStrNS(gid_ChallengeMenu); }

void CZFChallengeMenu::OnEnter()
{
    gui::CSettings* settings = mHost.GetSettings();
    if (settings) {
        // Just challenge mode keeps a choice per difficulty; in the other modes
        // "selected_challenge" stays as it was found.
        if (settings->GetInt(HStrNS("mode_id")) == 0) {
            const std::uint32_t difficulty = SelectedDifficulty(settings);
            // A difficulty other than 1 or 2 loads the rookie choice, while OnLeave saves nothing
            // for a difficulty past hardcore.
            const char* key = difficulty == 1   ? kSelectedKeys[1]
                              : difficulty == 2 ? kSelectedKeys[2]
                                                : kSelectedKeys[0];
            settings->SetTReal(HStrNS("selected_challenge"), settings->GetTReal(HStrNS(key)));
        }
        // The results screen stays silent when a level equals the one last shown. Resetting these
        // keys to none lets the next run announce its level again.
        for (const char* key : {"challenge_skate", "timeattack_skate", "endurance_skate"})
            settings->SetInt(HStrNS(key), static_cast<int>(kSkateNone));
    }
    mEntrySound.Reset();
    mLockShowTime = 0;
    mChooserRestTime = 0;
    mLockFadeStarted = false;
}

void CZFChallengeMenu::OnLeave()
{
    gui::CSettings* settings = mHost.GetSettings();
    if (!settings) return;
    if (settings->GetInt(HStrNS("mode_id")) == 0)
        if (const char* key = ByDifficulty(kSelectedKeys, SelectedDifficulty(settings)))
            settings->SetTReal(HStrNS(key), settings->GetTReal(HStrNS("selected_challenge")));
    // Once the fade has begun the unlock counts as seen. Leaving challenge mode earlier keeps the
    // flag, so the next visit shows the icon from the start.
    if (mLockFadeStarted) settings->SetTReal(HStrNS("new_challenge_unlocked"), 0.0f);
}

void CZFChallengeMenu::SetStarSystem(gui::CControl* first, gui::CControl* second, gui::CControl* third,
                                     std::uint32_t level)
{
    if (!first || !second || !third) return;
    // A lower level is better, so the tests nest: level 1 passes the first two and fails the
    // third, which gives two stars.
    ShowMenuSlide(first, level <= 2 ? 1u : 0u);
    ShowMenuSlide(second, level <= 1 ? 1u : 0u);
    ShowMenuSlide(third, level == 0 ? 1u : 0u);
}

IGameModule::HStrNS CZFChallengeMenu::GetPlayerRank(std::uint32_t rank) { return RankText(rank, ERankRule::Menu); }

IGameModule::HStrNS CZFChallengeMenu::ConvertTimeToStrId(float seconds)
{
    return CZFGameModes::ConvertTimeToStrId(seconds);
}

IGameModule::HStrNS CZFChallengeMenu::RecordTimeText(std::uint32_t ms)
{
    // The default record is an ordinary number of milliseconds, so without this test it would be
    // displayed as if it had been played.
    if (ms == CZFGameModes::kDefaultTimeRecord) return HStrNS("00:00.00");
    return CZFGameModes::ConvertTimeToStrId(static_cast<float>(ms) / 1000.0f);
}

IGameModule::HStrNS CZFChallengeMenu::GetCharNumber(const HStrNS& text, std::uint32_t n)
{
    const char* s = text.c_str();
    const std::size_t length = std::strlen(s);
    // Clamping to the length keeps the copy inside the source: "12345" with n = 3 gives "123",
    // with n = 9 the whole text.
    const std::size_t take = n < length ? n : length;
    char part[64];
    if (take >= sizeof part) return text;
    std::memcpy(part, s, take);
    // memcpy brings no terminator along; the size test above guarantees that this index lies
    // inside the buffer.
    part[take] = '\0';
    return HStrNS(part);
}

void CZFChallengeMenu::SaveSkateData(const char* key, std::uint32_t level)
{
    if (gui::CSettings* settings = mHost.GetSettings()) settings->SetInt(HStrNS(key), static_cast<int>(level));
}

void CZFChallengeMenu::IsComAvailable(std::uint32_t mode, int challenge, std::uint32_t difficulty)
{
    mRankings.Show(mode, challenge, difficulty, &CZFChallengeMenu::GetPlayerRank);
}

void CZFChallengeMenu::ShowLevel(std::uint32_t level)
{
    // The level serves directly as the slide number of the trophy picture, so the slide order has
    // to follow the skate levels.
    ShowMenuSlide(Find("SkateTrophy"), level);
    SetStarSystem(Find("FirstStar"), Find("SecondStar"), Find("ThirdStar"), level);
}

// Steps the unlock icon through three phases: hidden while the flag is zero, fully shown while the
// show time runs, then fading. The flag named by the key stays set until the fade has finished,
// and mLockFadeStarted makes the sound and the start of the fade happen once per visit.
void CZFChallengeMenu::RunLockIcon(const char* keyName, bool challenge, std::uint32_t elapsedMs)
{
    gui::CControl* icon = Find("LockIcon");
    gui::CSettings* settings = mHost.GetSettings();
    if (!icon) return;
    const HStrNS key(keyName);
    gui::CControl* chooser = Find("WaveChooser");
    if (!settings || settings->GetTReal(key) == 0.0f) {
        ShowMenuAlpha(icon, 0.0f);
    } else if (mLockShowTime < kLockShowMs) {
        // The chooser takes no focus while the icon is up; the next phase gives it back.
        SetMenuFocusable(chooser, false);
        ShowMenuAlpha(icon, 1.0f);
        // Time is added after the test, so with 16 ms steps the icon shows for 63 steps (0 to 992
        // ms) and the 64th starts the fade.
        mLockShowTime += elapsedMs;
    } else {
        SetMenuFocusable(chooser, true);
        if (mLockFadeStarted) {
            // The flag is cleared when the visible alpha, not the requested one, has reached zero.
            // Clearing it sooner would send the next step into the hiding branch and cut the fade
            // short.
            if (icon->GetVisiblePropertyTReal(kMenuPropAlpha) <= 0.0f) settings->SetTReal(key, 0.0f);
        } else {
            if (challenge)
                mHost.PlayInGameSound(kUnlockSound, 1.0f);
            else
                mHost.PlaySound(HStrNS(kMenuSound), 1.0f);
            // The layout's alpha animation fades it from here.
            SetMenuAlpha(icon, 0.0f);
            mLockFadeStarted = true;
        }
    }
}

void CZFChallengeMenu::Update(const TStepRecord& step)
{
    gui::CSettings* settings = mHost.GetSettings();
    const int mode = settings ? settings->GetInt(HStrNS("mode_id")) : 0;
    const std::uint32_t difficulty = SelectedDifficulty(settings);
    auto* chooser = dynamic_cast<gui::CSliderChooser*>(Find("WaveChooser"));

    // Step stands first in the condition so that the entry sound advances on each update, whatever
    // the chooser and settings are. Clearing "from_game" below limits the board request to one per
    // return from a game.
    if (mEntrySound.Step(mHost, step.mStepMs) && chooser && settings && settings->GetInt(HStrNS("from_game")) == 1) {
        TLeaderboardKey key;
        key.mMode = static_cast<std::uint32_t>(mode);
        // Chooser options count from 0 and board challenges from 1, so option 4 asks for challenge
        // 5.
        key.mChallenge = static_cast<std::uint32_t>(chooser->GetCurrentOption()) + 1u;
        key.mDifficulty = difficulty;
        if (IMenuLeaderboards* boards = mRankings.Boards()) boards->QueueLeaderboardRequest(key);
        settings->SetInt(HStrNS("from_game"), 0);
    }

    CZFGameModes* modes = mHost.GetGameModes();
    if (!modes) return;
    const std::uint32_t reached = mode == 1 ? modes->GetTimeAttackLastChallengeReached(difficulty)
                                            : modes->GetChallengeLastChallengeReached(difficulty);
    const bool waveTest = InState("WaveTestMenu");
    // The last challenge reached is a 0-based index: reached 3 opens four options, 0 to 3, and
    // locks those from 4 on.
    const std::uint32_t unlocked = waveTest ? kWaveTestOptions : reached + 1;
    int challenge = 0;

    if (mode == 2) {
        gui::CControl* play = Find("PlayButton");
        SetMenuFocusable(play, true);
        SetMenuAlpha(play, 1.0f);
    } else {
        if (chooser) {
            const std::uint32_t options = chooser->GetOptionCount();
            for (std::uint32_t i = 0; i < options; ++i) chooser->SetLocked(i, i >= unlocked);
            challenge = chooser->GetCurrentOption();
        }
        // The trophy and results screens take their challenge from this key, still 0-based.
        if (settings) settings->SetInt(HStrNS("real_challenge_selected"), challenge);
        // The sign test must come first: -1 cast to unsigned and increased by 1 wraps to 0 and
        // would pass as unlocked.
        const bool lit = waveTest || (challenge >= 0 && static_cast<std::uint32_t>(challenge) + 1 <= unlocked);
        for (const char* star : {"FirstStar", "SecondStar", "ThirdStar", "StarContainer"})
            SetMenuAlpha(Find(star), lit ? 1.0f : 0.5f);
        const bool released = chooser && chooser->IsIdle();
        // A moving chooser sets the count back to zero, so the rest must be unbroken. Without a
        // chooser nothing counts as released and the play button stays off.
        mChooserRestTime = released ? mChooserRestTime + step.mStepMs : 0;
        // The current step is already counted, so 16 ms steps enable the button on the 25th
        // resting step (400 ms).
        const bool enabled = lit && released && mChooserRestTime >= kRestMs;
        gui::CControl* play = Find("PlayButton");
        SetMenuFocusable(play, enabled);
        if (enabled)
            SetMenuAlpha(play, 1.0f);
        else
            ShowMenuAlpha(play, 0.5f);
    }

    // A challenge number outside the table reads as no record.
    const std::uint32_t index = challenge < 0 ? 0xffffffffu : static_cast<std::uint32_t>(challenge);
    char text[50];
    if (mode == 0) {
        IsComAvailable(0, challenge, difficulty);
        const std::uint32_t score = modes->GetChallengeTotalScore(index, difficulty);
        const std::uint32_t level = modes->GetChallengeSkate(index, score);
        // The level stored here is the mark the results screen compares against to tell whether a
        // later run improved it.
        if (const char* key = ByDifficulty(kChallengeStars, difficulty)) SaveSkateData(key, level);
        ShowLevel(level);
        if (settings) {
            // Brings the key up to what this menu has shown. The results screen announces a new
            // challenge when its reached value differs from it.
            settings->SetInt(HStrNS("last_challenge_reached"),
                             static_cast<int>(modes->GetChallengeLastChallengeReached(difficulty)));
            FormatScoreText(mHost.Translate(kScoreKey), score, text, sizeof text);
            settings->SetString(HStrNS("hiscore_score"), text);
        }
        RunLockIcon("new_challenge_unlocked", true, step.mStepMs);
    } else if (mode == 1) {
        IsComAvailable(1, challenge, difficulty);
        const std::uint32_t ms = modes->GetTimeAttackTotalTime(index, difficulty);
        const std::uint32_t level = modes->GetTimeAttackSkate(index, ms);
        if (const char* key = ByDifficulty(kTimeAttackStars, difficulty)) SaveSkateData(key, level);
        SaveSkateData("last_stars_achieved", level);
        ShowLevel(level);
        if (settings) {
            std::snprintf(text, sizeof text, "%s%s", mHost.Translate(kTimeScoreKey), RecordTimeText(ms).c_str());
            settings->SetString(HStrNS("hiscore_score"), text);
        }
        RunLockIcon("new_timeattack_challenge", false, step.mStepMs);
    } else if (mode == 2) {
        // Endurance has one board per difficulty, so -1 stands in place of a challenge.
        IsComAvailable(2, -1, difficulty);
        const std::uint32_t score = modes->GetEnduranceTotalScore(difficulty);
        const std::uint32_t level = modes->GetEnduranceSkate(score);
        if (const char* key = ByDifficulty(kEnduranceStars, difficulty)) SaveSkateData(key, level);
        ShowLevel(level);
        if (settings) {
            FormatScoreText(mHost.Translate(kScoreKey), score, text, sizeof text);
            settings->SetString(HStrNS("hiscore_score"), text);
        }
    }
}

} // namespace qor
