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
constexpr const char* kTimeScoreKey = "SCORE:_";

constexpr std::uint32_t kOtherDifficulty = 0xffffffffu;

// The stored difficulty as a number; a value that is no difficulty
// (negative, NaN, past hardcore) reads as none, never as a wrapped number.
std::uint32_t DifficultyOf(const gui::CSettings* settings)
{
    const float v = settings ? settings->GetTReal(IMenuHost::HStrNS("selected_difficulty")) : 0.0f;
    if (!(v >= 0.0f) || v >= 3.0f) return kOtherDifficulty;
    return static_cast<std::uint32_t>(v);
}

// Per-difficulty keys in difficulty order; null past hardcore.
const char* ByDifficulty(const char* const (&keys)[3], std::uint32_t difficulty)
{
    return difficulty < 3 ? keys[difficulty] : nullptr;
}

constexpr const char* kSelectedKeys[3] = {"selected_rookie_challenge", "selected_pro_challenge",
                                          "selected_hardcore_challenge"};
constexpr const char* kChallengeStars[3] = {"last_challenge_stars_achieved_rookie", "last_challenge_stars_achieved_pro",
                                            "last_challenge_stars_achieved_hardcore"};
constexpr const char* kTimeAttackStars[3] = {"last_timeattack_stars_achieved_rookie",
                                             "last_timeattack_stars_achieved_pro",
                                             "last_timeattack_stars_achieved_hardcore"};
constexpr const char* kEnduranceStars[3] = {"last_endurance_stars_achieved_rookie", "last_endurance_stars_achieved_pro",
                                            "last_endurance_stars_achieved_hardcore"};

// A translated score text: its first "%d" takes the score and "%%" is one
// "%"; any other "%" is copied as it is, so a translation's text never
// chooses what the formatter reads.
void ScoreText(const char* format, std::uint32_t score, char* out, std::size_t size)
{
    std::size_t n = 0;
    bool filled = false;
    for (const char* c = format; *c && n + 1 < size; ++c) {
        if (c[0] == '%' && c[1] == '%') {
            out[n++] = '%';
            ++c;
        } else if (c[0] == '%' && c[1] == 'd' && !filled) {
            char number[16];
            const int length = std::snprintf(number, sizeof number, "%u", score);
            for (int i = 0; i < length && n + 1 < size; ++i) out[n++] = number[i];
            filled = true;
            ++c;
        } else {
            out[n++] = *c;
        }
    }
    out[n] = '\0';
}

} // namespace

IGameModule::HStrNS CZFChallengeMenu::GetName() const { return HStrNS(gid_ChallengeMenu); }

void CZFChallengeMenu::OnEnter()
{
    gui::CSettings* settings = mHost.GetSettings();
    if (settings) {
        if (settings->GetInt(HStrNS("mode_id")) == 0) {
            const std::uint32_t difficulty = DifficultyOf(settings);
            const char* key = difficulty == 1   ? kSelectedKeys[1]
                              : difficulty == 2 ? kSelectedKeys[2]
                                                : kSelectedKeys[0];
            settings->SetTReal(HStrNS("selected_challenge"), settings->GetTReal(HStrNS(key)));
        }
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
        if (const char* key = ByDifficulty(kSelectedKeys, DifficultyOf(settings)))
            settings->SetTReal(HStrNS(key), settings->GetTReal(HStrNS("selected_challenge")));
    if (mLockFadeStarted) settings->SetTReal(HStrNS("new_challenge_unlocked"), 0.0f);
}

void CZFChallengeMenu::SetStarSystem(gui::CControl* first, gui::CControl* second, gui::CControl* third,
                                     std::uint32_t level)
{
    if (!first || !second || !third) return;
    ShowMenuSlide(first, level <= 2 ? 1u : 0u);
    ShowMenuSlide(second, level <= 1 ? 1u : 0u);
    ShowMenuSlide(third, level == 0 ? 1u : 0u);
}

IGameModule::HStrNS CZFChallengeMenu::GetPlayerRank(std::uint32_t rank)
{
    char text[32];
    if (rank == 0) return HStrNS("-");
    if (rank < 1000) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(rank));
        return HStrNS(text);
    }
    const bool thousands = rank < 1000000;
    const float v = static_cast<float>(rank) / (thousands ? 1000.0f : 1000000.0f);
    char number[48];
    std::snprintf(number, sizeof number, "%f", static_cast<double>(v));
    std::size_t taken = 1;
    if (v >= 100.0f)
        taken = 3;
    else if (v >= 10.0f)
        taken = 2;
    else if (v == 1.0f || number[2] == '0')
        taken = 1;
    else
        taken = 3;
    std::snprintf(text, sizeof text, "%.*s%s", static_cast<int>(taken), number, thousands ? "K+" : "M+");
    return HStrNS(text);
}

IGameModule::HStrNS CZFChallengeMenu::ConvertTimeToStrId(float seconds)
{
    return CZFGameModes::ConvertTimeToStrId(seconds);
}

IGameModule::HStrNS CZFChallengeMenu::RecordTimeText(std::uint32_t ms)
{
    if (ms == CZFGameModes::kDefaultTimeRecord) return HStrNS("00:00.00");
    return CZFGameModes::ConvertTimeToStrId(static_cast<float>(ms) / 1000.0f);
}

IGameModule::HStrNS CZFChallengeMenu::GetCharNumber(const HStrNS& text, std::uint32_t n)
{
    const char* s = text.c_str();
    const std::size_t length = std::strlen(s);
    const std::size_t take = n < length ? n : length;
    char part[64];
    if (take >= sizeof part) return text;
    std::memcpy(part, s, take);
    part[take] = '\0';
    return HStrNS(part);
}

void CZFChallengeMenu::SaveSkateData(const char* key, std::uint32_t level)
{
    if (gui::CSettings* settings = mHost.GetSettings()) settings->SetInt(HStrNS(key), static_cast<int>(level));
}

void CZFChallengeMenu::ShowRanking(const TLeaderboardKey& key, bool gameService, bool served, const char* iconName,
                                   const char* pictureName, const char* labelName, const char* rankKey)
{
    gui::CControl* icon = Find(iconName);
    gui::CControl* picture = Find(pictureName);
    if (!icon || !picture) return;
    const bool ready = mBoards->ExistsLeaderboard(key, gameService) &&
                       mBoards->GetLeaderboardRowsCount(key, gameService) != 0 &&
                       !mBoards->IsLeaderboardBeingLoaded(key, gameService);
    const bool lit = served && ready;
    if (lit)
        if (gui::CSettings* settings = mHost.GetSettings())
            settings->SetString(HStrNS(rankKey), GetPlayerRank(mBoards->GetPlayerRank(key, gameService)).c_str());
    SetMenuFocusable(icon, lit);
    SetMenuAlpha(icon, lit ? 1.0f : 0.3f);
    SetMenuAlpha(picture, lit ? 0.0f : 1.0f);
    SetMenuAlpha(Find(labelName), lit ? 1.0f : 0.0f);
}

void CZFChallengeMenu::IsComAvailable(std::uint32_t mode, int challenge, std::uint32_t difficulty)
{
    if (!mCommunity) return;
    bool ownBackEnd = false;
    bool gameService = false;
    const std::uint32_t count = mCommunity->GetCommunityCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const HStrNS type = mCommunity->GetCommunityType(i);
        ownBackEnd = ownBackEnd || type == HStrNS("wyndell");
        gameService = gameService || type == HStrNS("GCenter");
    }
    TLeaderboardKey key;
    key.mMode = mode;
    key.mChallenge = static_cast<std::uint32_t>(challenge) + 1u; // -1 (endurance) asks for 0
    key.mDifficulty = difficulty;
    ShowRanking(key, true, gameService, "FriendRankingIcon", "GCNotAvailablePicture", "FriendRankingLabel",
                "player_GC_rank");
    ShowRanking(key, false, ownBackEnd, "WorldRankingButton", "LeaderboardNotAvailablePicture", "WorldRankingLabel",
                "player_global_rank");
}

void CZFChallengeMenu::ShowLevel(std::uint32_t level)
{
    ShowMenuSlide(Find("SkateTrophy"), level);
    SetStarSystem(Find("FirstStar"), Find("SecondStar"), Find("ThirdStar"), level);
}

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
        SetMenuFocusable(chooser, false);
        ShowMenuAlpha(icon, 1.0f);
        mLockShowTime += elapsedMs;
    } else {
        SetMenuFocusable(chooser, true);
        if (mLockFadeStarted) {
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
    const std::uint32_t difficulty = DifficultyOf(settings);
    auto* chooser = dynamic_cast<gui::CSliderChooser*>(Find("WaveChooser"));

    if (mEntrySound.Step(mHost, step.mStepMs) && chooser && settings && settings->GetInt(HStrNS("from_game")) == 1) {
        TLeaderboardKey key;
        key.mMode = static_cast<std::uint32_t>(mode);
        key.mChallenge = static_cast<std::uint32_t>(chooser->GetCurrentOption()) + 1u;
        key.mDifficulty = difficulty;
        mBoards->QueueLeaderboardRequest(key);
        settings->SetInt(HStrNS("from_game"), 0);
    }

    CZFGameModes* modes = mHost.GetGameModes();
    if (!modes) return;
    const std::uint32_t reached = mode == 1 ? modes->GetTimeAttackLastChallengeReached(difficulty)
                                            : modes->GetChallengeLastChallengeReached(difficulty);
    const bool waveTest = InState("WaveTestMenu");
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
        if (settings) settings->SetInt(HStrNS("real_challenge_selected"), challenge);
        const bool lit = waveTest || (challenge >= 0 && static_cast<std::uint32_t>(challenge) + 1 <= unlocked);
        for (const char* star : {"FirstStar", "SecondStar", "ThirdStar", "StarContainer"})
            SetMenuAlpha(Find(star), lit ? 1.0f : 0.5f);
        const bool released = chooser && chooser->IsIdle();
        mChooserRestTime = released ? mChooserRestTime + step.mStepMs : 0;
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
        if (const char* key = ByDifficulty(kChallengeStars, difficulty)) SaveSkateData(key, level);
        ShowLevel(level);
        if (settings) {
            settings->SetInt(HStrNS("last_challenge_reached"),
                             static_cast<int>(modes->GetChallengeLastChallengeReached(difficulty)));
            ScoreText(mHost.Translate(kScoreKey), score, text, sizeof text);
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
        IsComAvailable(2, -1, difficulty);
        const std::uint32_t score = modes->GetEnduranceTotalScore(difficulty);
        const std::uint32_t level = modes->GetEnduranceSkate(score);
        if (const char* key = ByDifficulty(kEnduranceStars, difficulty)) SaveSkateData(key, level);
        ShowLevel(level);
        if (settings) {
            ScoreText(mHost.Translate(kScoreKey), score, text, sizeof text);
            settings->SetString(HStrNS("hiscore_score"), text);
        }
    }
}

} // namespace qor
