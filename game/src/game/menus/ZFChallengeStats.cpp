/*
 * Shows the results of a finished run and decides which announcement to raise over them. Update
 * takes a snapshot of the host's state name and passes control to one method per mode, which
 * writes the score texts, sets the stars and then tries its events in order of priority. An event
 * ends in Fire, which writes the pop-up's texts and changes both the host's state and the
 * snapshot. Later events test that snapshot, so they hold back once a pop-up is up. Settings keys
 * remember what has been announced, since the checks run again on each step.
 */
#include "game/menus/ZFChallengeStats.h"

#include <cstdio>
#include <cstring>

#include "game/ZFAchievements.h"
#include "game/ZFGameModes.h"
#include "game/menus/ZFChallengeMenu.h"
#include "gui/base/CControl.h"
#include "gui/game/Settings.h"

namespace qor {

namespace {

// These are state names of the host, used both to request a pop-up and to recognise that one is
// open.
constexpr const char* kPopUp = "FinishChallengeStatsPopUp";
constexpr const char* kPopUpFailed = "FinishChallengeStatsPopUpFailed";
constexpr const char* kEnduranceFailed = "FinishEnduranceStatsFailed";
constexpr const char* kEmpty = " ";

// The team emblems' announcements by team number, from 3.
constexpr const char* kTeamTexts[] = {"LONGBEARDS_UNLOCK", "REDTAILS_UNLOCK", "TOMAHAWKS_UNLOCK", "WATCHMEN_UNLOCK",
                                      "WENDIGOS_UNLOCK"};
// Team 3 maps to entry 0 of the table and team 7 to the last one.
constexpr std::uint32_t kFirstUnlockTeam = 3;

// ms as "mm:ss.hh".
IMenuHost::HStrNS TimeText(std::uint32_t ms)
{
    return CZFGameModes::ConvertTimeToStrId(static_cast<float>(ms) / 1000.0f);
}

} // namespace

IGameModule::HStrNS CZFChallengeStats::GetName() const { return HStrNS("ChallengeStats"); }

void CZFChallengeStats::OnEnter()
{
    mEntrySound.Reset();
    // Read on entering the screen; ChallengeMode uses it to permit or suppress team announcements.
    mUnlocksEnabled = ReadEnabledEntry(mUnlocks, mUnlocksEnabled);
}

// Completes the key in the caller's buffer and returns the level stored under it. SkateEvent goes
// on to write through the same buffer, so the suffix added here also decides where the new level
// is saved.
int CZFChallengeStats::GetSkateData(char* key, std::size_t size, std::uint32_t difficulty) const
{
    const char* suffix = difficulty == 1 ? "_pro" : difficulty == 2 ? "_hardcore" : "_rookie";
    const std::size_t length = std::strlen(key);
    // The test keeps size - length from wrapping when the buffer is already full.
    if (length < size) std::snprintf(key + length, size - length, "%s", suffix);
    const gui::CSettings* settings = mHost.GetSettings();
    return settings ? settings->GetInt(HStrNS(key)) : 0;
}

void CZFChallengeStats::IsComAvailable(std::uint32_t mode, int challenge, std::uint32_t difficulty)
{
    mRankings.Show(mode, challenge, difficulty, &CZFChallengeStats::GetPlayerRank);
}

void CZFChallengeStats::SetText(const char* key, const char* text)
{
    if (gui::CSettings* settings = mHost.GetSettings()) settings->SetString(HStrNS(key), text);
}

// Tests the snapshot rather than the host, so a pop-up raised earlier in the same step is noticed
// at once.
bool CZFChallengeStats::InPopUp() const { return mWorkingState == HStrNS(kPopUp); }

void CZFChallengeStats::Fire(const TEventTexts& texts, bool endurance)
{
    // A null text leaves its key untouched, whereas a single space hides the label; the two are
    // not interchangeable.
    if (texts.mAlternative) SetText("unlock_text_alternative", texts.mAlternative);
    if (texts.mScore) SetText("score_data", texts.mScore);
    if (texts.mCongrats) SetText("congrats_label", texts.mCongrats);
    if (texts.mUnlock) SetText("unlock_text", texts.mUnlock);
    SetMenuAlpha(Find("GreyRect"), 1.0f);
    // Has to be worked out before the snapshot is overwritten on the next line, because it depends
    // on the state the screen was in.
    const bool failed = endurance && mWorkingState == HStrNS(kEnduranceFailed);
    mWorkingState = HStrNS(failed ? kPopUpFailed : kPopUp);
    mHost.SetState(mWorkingState);
    // Stops the end of Update from hiding the grey rectangle in the step that has just shown it.
    mFired = true;
}

void CZFChallengeStats::AnnounceLine(const char* text, bool endurance)
{
    TEventTexts texts;
    texts.mAlternative = text;
    texts.mScore = texts.mCongrats = texts.mUnlock = kEmpty;
    Fire(texts, endurance);
}

void CZFChallengeStats::AnnounceChallenge(std::uint32_t reached)
{
    char text[64];
    // The reached value is a 0-based index, so 4 is announced as challenge 5.
    std::snprintf(text, sizeof text, "CHALLENGE %d UNLOCKED!", static_cast<int>(reached + 1));
    AnnounceLine(text, false);
}

// Announces a better skate level once. `nextNeed` holds the gap to level 0 and then the gap to
// level 1, already formatted as points or time by the caller, which must also have written
// "current_score" beforehand.
void CZFChallengeStats::SkateEvent(std::uint32_t mode, std::uint32_t level, std::uint32_t difficulty,
                                   const char (&nextNeed)[2][16], bool stateTest)
{
    static constexpr const char* kStarsKeys[3] = {"last_challenge_stars_achieved", "last_timeattack_stars_achieved",
                                                  "last_endurance_stars_achieved"};
    static constexpr const char* kShownKeys[3] = {"challenge_skate", "timeattack_skate", "endurance_skate"};
    gui::CSettings* settings = mHost.GetSettings();
    // The mode indexes two tables of three keys, so a larger one has to stop here.
    if (!settings || mode > 2) return;
    char key[64];
    std::snprintf(key, sizeof key, "%s", kStarsKeys[mode]);
    const int previous = GetSkateData(key, sizeof key, difficulty);
    const int shown = settings->GetInt(HStrNS(kShownKeys[mode]));
    const int l = static_cast<int>(level);
    // Lower levels are better. With 2 stored and 1 earned the event goes on; once 1 has been
    // stored below, the next step finds no improvement and returns. Levels above 2 earn no star
    // and are not announced. The state test serves a caller that may already have raised a pop-up
    // in this step.
    if (level > 2 || l >= previous || l == shown || (stateTest && InPopUp())) return;
    settings->SetInt(HStrNS(kShownKeys[mode]), l);
    settings->SetInt(HStrNS(key), l);

    char score[96];
    std::snprintf(score, sizeof score, "%s points!", settings->GetString(HStrNS("current_score")));
    static constexpr const char* kCongrats[3] = {"FANTASTIC!", "GREAT_WORK!", "WELL_DONE!"};
    char next[96];
    if (level == 0)
        std::snprintf(next, sizeof next, "%s", "BRAG_TO_YOUR_FRIENDS!");
    else
        std::snprintf(next, sizeof next, "ONLY %s MORE UNTIL %d STARS!", nextNeed[level - 1], level == 1 ? 3 : 2);
    // Each is translated before the next text is asked for: a translation
    // may share the host's buffer.
    char translated[3][128];
    std::snprintf(translated[0], sizeof translated[0], "%s", mHost.Translate(score));
    std::snprintf(translated[1], sizeof translated[1], "%s", mHost.Translate(kCongrats[level]));
    std::snprintf(translated[2], sizeof translated[2], "%s", mHost.Translate(next));
    TEventTexts texts;
    texts.mAlternative = kEmpty;
    texts.mScore = translated[0];
    texts.mCongrats = translated[1];
    texts.mUnlock = translated[2];
    Fire(texts, mode == 2);
}

void CZFChallengeStats::DifficultyEvent(std::uint32_t lastUnlocked, bool& flag, bool endurance)
{
    const char* key = lastUnlocked == 1   ? "PRO_DIFFICULTY_UNLOCKED!"
                      : lastUnlocked == 2 ? "HARDCORE_DIFFICULTY_UNLOCKED!"
                                          : "ROOKIE_DIFFICULTY_UNLOCKED!";
    char text[128];
    std::snprintf(text, sizeof text, "%s", mHost.Translate(key));
    AnnounceLine(text, endurance);
    // `flag` refers to the notice kept by the game modes, so clearing it prevents the same notice
    // from being raised again.
    flag = false;
}

// Publishes the run and raises at most one further announcement after the skate event, in the
// order team, new challenge, endurance, difficulty. Each tests InPopUp first, so one that is held
// back keeps its condition and gets its turn in a later step.
void CZFChallengeStats::ChallengeMode(CZFGameModes& modes, std::uint32_t c, std::uint32_t difficulty)
{
    // Relies on Update having checked the settings pointer before the call.
    gui::CSettings& settings = *mHost.GetSettings();
    char text[50];
    SetText("main_big_label", mHost.Translate("CHALLENGE_COMPLETED"));
    IsComAvailable(0, static_cast<int>(c), difficulty);
    FormatScoreText(mHost.Translate("%d"), modes.mChallenge.mAccumulatedScore, text, sizeof text);
    SetText("current_score", text);
    const std::uint32_t record = modes.GetChallengeTotalScore(c, difficulty);
    FormatScoreText(mHost.Translate("%d"), record, text, sizeof text);
    SetText("personal_best_score", text);
    FormatScoreText(mHost.Translate("CHALLENGE_%d"), c + 1, text, sizeof text);
    SetText("current_challenge", text);
    const std::uint32_t level = modes.GetChallengeSkate(c, record);
    const std::uint32_t reached = modes.GetChallengeLastChallengeReached(difficulty);
    CZFChallengeMenu::SetStarSystem(Find("FirstStar"), Find("SecondStar"), Find("ThirdStar"), level);

    char need[2][16];
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint32_t threshold = modes.GetChallengeSkateScoreNeeded(c, k);
        // The comparison guards an unsigned subtraction: threshold 5000 and record 4200 leave 800,
        // while a record above the threshold gives 0 instead of wrapping.
        std::snprintf(need[k], sizeof need[k], "%d", static_cast<int>(threshold > record ? threshold - record : 0));
    }
    SkateEvent(0, level, difficulty, need, false);

    const float team = settings.GetTReal(HStrNS("last_unlocked_team"));
    // The pop-up makes the two keys equal when it is left, which ends this condition.
    if (mUnlocksEnabled && team != settings.GetTReal(HStrNS("last_unlocked_team_backup")) && !InPopUp()) {
        const bool named = team >= static_cast<float>(kFirstUnlockTeam) &&
                           team < static_cast<float>(kFirstUnlockTeam + std::size(kTeamTexts));
        char unlock[128];
        std::snprintf(unlock, sizeof unlock, "%s",
                      named ? mHost.Translate(kTeamTexts[static_cast<std::uint32_t>(team) - kFirstUnlockTeam]) : "");
        TEventTexts texts;
        texts.mAlternative = texts.mScore = texts.mCongrats = kEmpty;
        texts.mUnlock = unlock;
        Fire(texts, false);
    }

    if (static_cast<int>(reached) != settings.GetInt(HStrNS("last_challenge_reached")) && !InPopUp()) {
        settings.SetTReal(HStrNS("new_challenge_unlocked"), 1.0f);
        // Reaching index 1 marks endurance as unlocked but not yet announced; a value of 3 is left
        // alone.
        if (reached == 1 && settings.GetInt(HStrNS("endurance_unlocked")) != 3)
            settings.SetInt(HStrNS("endurance_unlocked"), 1);
        static constexpr const char* kSelected[3] = {"selected_rookie_challenge", "selected_pro_challenge",
                                                     "selected_hardcore_challenge"};
        // The challenge menu loads this key on entering, so it opens with the newly reached
        // challenge selected.
        if (difficulty < 3) settings.SetTReal(HStrNS(kSelected[difficulty]), static_cast<float>(reached));
        // Storing the value makes the comparison above fail from the next step on.
        settings.SetInt(HStrNS("last_challenge_reached"), static_cast<int>(reached));
        AnnounceChallenge(reached);
    }

    // When the new challenge was announced in this same step the snapshot blocks this event, and
    // the value 1 keeps it waiting. Moving on to 2 makes it a single announcement.
    if (settings.GetInt(HStrNS("endurance_unlocked")) == 1 && reached == 1 && !InPopUp()) {
        settings.SetInt(HStrNS("endurance_unlocked"), 2);
        char unlocked[128];
        std::snprintf(unlocked, sizeof unlocked, "%s", mHost.Translate("ENDURANCE_UNLOCK"));
        TEventTexts texts;
        texts.mAlternative = unlocked;
        texts.mUnlock = kEmpty;
        Fire(texts, false);
    }

    if (modes.mChallengeUnlockNotice && !InPopUp())
        DifficultyEvent(modes.mChallenge.mLastDifficultyUnlocked, modes.mChallengeUnlockNotice, false);
}

void CZFChallengeStats::TimeAttackMode(CZFGameModes& modes, std::uint32_t c, std::uint32_t difficulty)
{
    gui::CSettings& settings = *mHost.GetSettings();
    char text[50];
    IsComAvailable(1, static_cast<int>(c), difficulty);
    SetText("current_score", TimeText(modes.mTimeAttack.mAccumulatedTime).c_str());
    const std::uint32_t record = modes.GetTimeAttackTotalTime(c, difficulty);
    SetText("personal_best_score", TimeText(record).c_str());
    FormatScoreText(mHost.Translate("CHALLENGE_%d"), c + 1, text, sizeof text);
    SetText("current_challenge", text);
    const std::uint32_t level = modes.GetTimeAttackSkate(c, record);
    const std::uint32_t reached = modes.GetTimeAttackLastChallengeReached(difficulty);
    CZFChallengeMenu::SetStarSystem(Find("FirstStar"), Find("SecondStar"), Find("ThirdStar"), level);

    if (static_cast<int>(reached) != settings.GetInt(HStrNS("last_timeattack_challenge_reached"))) {
        settings.SetTReal(HStrNS("new_timeattack_challenge"), 1.0f);
        // Written straight to the shared key, because the challenge menu restores a choice per
        // difficulty in mode 0 alone and leaves this one as it is.
        settings.SetTReal(HStrNS("selected_challenge"), static_cast<float>(reached));
        settings.SetInt(HStrNS("last_timeattack_challenge_reached"), static_cast<int>(reached));
        AnnounceChallenge(reached);
    }

    // What the next stars need is the time still to gain, not points.
    char need[2][16];
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint32_t threshold = modes.GetTimeAttackSkateTimeNeeded(c, k);
        // A shorter time is better, so the subtraction runs the other way round than for points:
        // record 75000 and threshold 60000 give 15000 ms, shown as 00:15.00.
        std::snprintf(need[k], sizeof need[k], "%s", TimeText(record > threshold ? record - threshold : 0).c_str());
    }
    // The state test is on here because a new challenge may have been announced just above, and
    // its texts would otherwise be overwritten.
    SkateEvent(1, level, difficulty, need, true);

    if (modes.mTimeAttackUnlockNotice && !InPopUp())
        DifficultyEvent(modes.mTimeAttack.mLastDifficultyUnlocked, modes.mTimeAttackUnlockNotice, false);
}

void CZFChallengeStats::EnduranceMode(CZFGameModes& modes, std::uint32_t difficulty)
{
    gui::CSettings& settings = *mHost.GetSettings();
    char text[50];
    // Kept in a local because SkateEvent can change the snapshot further down.
    const bool failed = mWorkingState == HStrNS(kEnduranceFailed);
    IsComAvailable(2, -1, difficulty);
    if (!failed) SetText("main_big_label", mHost.Translate("ENDURANCE_MODE"));
    FormatScoreText(mHost.Translate("%d"), modes.mEndurance.mAccumulatedScore, text, sizeof text);
    SetText("current_score", text);
    const std::uint32_t record = modes.GetEnduranceTotalScore(difficulty);
    FormatScoreText(mHost.Translate("%d"), record, text, sizeof text);
    SetText("personal_best_score", text);
    // After a failed run the line that normally names the mode tells the last wave instead.
    if (failed) {
        std::snprintf(text, sizeof text, "%s%d", mHost.Translate("LAST_WAVE:_"),
                      settings.GetInt(HStrNS("endurance_current_wave")));
        SetText("current_challenge", text);
    } else {
        SetText("current_challenge", mHost.Translate("ENDURANCE"));
    }
    const std::uint32_t level = modes.GetEnduranceSkate(record);
    CZFChallengeMenu::SetStarSystem(Find("FirstStar"), Find("SecondStar"), Find("ThirdStar"), level);

    char need[2][16];
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint32_t threshold = modes.GetEnduranceSkateScoreNeeded(k);
        std::snprintf(need[k], sizeof need[k], "%d", static_cast<int>(threshold > record ? threshold - record : 0));
    }
    SkateEvent(2, level, difficulty, need, false);

    // The difficulty of the run itself decides here, not the one selected in the settings.
    const std::uint32_t runDifficulty = modes.mEndurance.mDifficulty;
    // InPopUp knows just the ordinary pop-up, so the one raised after a failed run needs its own
    // test. The pop-up sets "pro_popup_state" when it shows the announcement.
    const bool first = modes.mEnduranceUnlockNotice && !InPopUp() && mWorkingState != HStrNS(kPopUpFailed) &&
                       settings.GetInt(HStrNS("pro_popup_state")) == 0 && runDifficulty == 0;
    const bool second = settings.GetInt(HStrNS("hardcore_popup_state")) == 0 && runDifficulty == 1;
    if (first || second) DifficultyEvent(modes.mEndurance.mLastDifficultyUnlocked, modes.mEnduranceUnlockNotice, true);
}

void CZFChallengeStats::Update(const TStepRecord& step)
{
    (void)mEntrySound.Step(mHost, step.mStepMs);
    gui::CSettings* settings = mHost.GetSettings();
    CZFGameModes* modes = mHost.GetGameModes();
    gui::CControl* play = Find("PlayButton");
    // Done before the null check, so the player can go on even when there are no settings or game
    // modes to show.
    SetMenuFocusable(play, true);
    SetMenuAlpha(play, 1.0f);
    if (!settings || !modes) return;

    // Taken afresh on each step and before the mode methods, whose events read and replace it.
    mWorkingState = mHost.GetCurrentStateName();
    mFired = false;
    const std::uint32_t difficulty = SelectedDifficulty(settings);
    const int mode = settings->GetInt(HStrNS("mode_id"));
    // A negative challenge reads as none: no record, no thresholds.
    const int selected = settings->GetInt(HStrNS("real_challenge_selected"));
    const std::uint32_t c = selected < 0 ? 0xffffffffu : static_cast<std::uint32_t>(selected);
    if (mode == 0)
        ChallengeMode(*modes, c, difficulty);
    else if (mode == 1)
        TimeAttackMode(*modes, c, difficulty);
    else if (mode == 2)
        EnduranceMode(*modes, difficulty);
    else
        return;
    // Reached for the known modes; the rectangle goes away unless an event of this step asked for
    // it.
    if (!mFired) SetMenuAlpha(Find("GreyRect"), 0.0f);
}

} // namespace qor
