/*
 * Lets a test drive a CZFGameModes with no real game behind it and read back what it did. A test
 * sets public fields and settings, calls Make, starts a mode and calls Win; the service then takes
 * lives, clock and result from mPlay and pushes its effects into recorders, whose logs keep the
 * order of calls as plain strings. Make must come before Win, which goes through mModes. The
 * doubles and mSettings outlive each Make, so the chooser, the difficulty and the logs carry over
 * to the next service of the same test.
 */
#pragma once
// The game modes service over a challenge list written by the test, with a
// scripted game (lives, wave clock, the player's result), a host that
// records saves, and achievements and an outbox that record what they are
// told.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/ZFGameModes.h"
#include "gui/game/Settings.h"
#include "play_fixture.h"

namespace modestest {

using namespace qor;
using playtest::HStr;

// SetLives and GetLives share mLives, so a test reads there what a start handed out, or lowers it
// to act out a lost life.
class CScriptedPlay : public IGameModesPlay {
public:
    std::uint32_t GetLives() const override { return mLives; }
    void SetLives(std::uint32_t lives) override { mLives = lives; }
    std::uint32_t GetWaveClock() const override { return mClock; }
    std::uint32_t GetWaveRemainingTime() const override { return mRemaining; }
    TWaveResult GetWaveResult() const override { return mResult; }

    std::uint32_t mLives = 0;
    std::uint32_t mClock = 0;
    std::uint32_t mRemaining = 5000;
    TWaveResult mResult;
};

class CRecHost : public IGameModesHost {
public:
    bool GetWaveChooserOption(std::uint32_t& option) const override
    {
        // A refusal leaves option as the caller set it. 0 is a real choice, so a negative value
        // stands for none.
        if (mChooser < 0) return false;
        option = static_cast<std::uint32_t>(mChooser);
        return true;
    }
    std::uint32_t GetNumTeams() const override { return mTeams; }
    bool SaveGameData() override
    {
        ++mSaves;
        return true;
    }

    int mChooser = -1; // -1: no chooser
    std::uint32_t mTeams = 8;
    int mSaves = 0;
};

class CRecAchievements : public IModeAchievements {
public:
    void SetProgress(std::uint32_t a, float count) override
    {
        mProgress[a] = count;
        mLog.push_back("set " + std::to_string(a) + " " + std::to_string(count));
    }
    void IncreaseProgress(std::uint32_t a) override
    {
        mProgress[a] += 1.0f;
        mLog.push_back("inc " + std::to_string(a));
    }
    float GetProgress(std::uint32_t a) const override
    {
        // A lookup with find adds no entry, so a test can still tell from mProgress.count that an
        // achievement was never touched.
        const auto it = mProgress.find(a);
        return it == mProgress.end() ? 0.0f : it->second;
    }
    int Increases(std::uint32_t a) const
    {
        int n = 0;
        // The whole line is compared, so counting achievement 1 does not pick up "inc 10" or "inc
        // 19".
        for (const std::string& l : mLog) n += l == "inc " + std::to_string(a) ? 1 : 0;
        return n;
    }

    std::map<std::uint32_t, float> mProgress;
    std::vector<std::string> mLog;
};

class CRecOutbox : public IModeOutbox {
public:
    HStrNS GetLeaderboardName(ELeaderboardType type, std::uint32_t c, std::uint32_t d, bool tablet) override
    {
        // Type 0, challenge 7, difficulty 1 on a tablet gives "lb0_7_1_tab".
        const std::string n = "lb" + std::to_string(static_cast<int>(type)) + "_" + std::to_string(c) + "_" +
                              std::to_string(d) + (tablet ? "_tab" : "");
        return HStrNS(n.c_str());
    }
    void QueueLeaderboardReport(const HStrNS& board, const char* score, bool community) override
    {
        mLog.push_back(std::string("report ") + board.c_str() + " " + score + (community ? " gc" : " own"));
    }
    void QueueLeaderboardRequest(ELeaderboardType type, std::uint32_t c, std::uint32_t d) override
    {
        mLog.push_back("request " + std::to_string(static_cast<int>(type)) + " " + std::to_string(c) + " " +
                       std::to_string(d));
    }
    void QueueMetric(const char* category, const char* name, const char* parameter) override
    {
        mLog.push_back(std::string("metric ") + category + " " + name + " " + parameter);
    }
    void QueueAchievementReport(std::uint32_t a, float percent, bool ownBackEnd) override
    {
        // The flag runs the other way round from the leaderboard report's: true prints "own" here,
        // "gc" there.
        mLog.push_back("achievement " + std::to_string(a) + " " + std::to_string(percent) +
                       (ownBackEnd ? " own" : " gc"));
    }
    std::vector<std::string> mLog;
};

// A list of `challenges` challenges of `waves` waves each (no wave files),
// with the thresholds the tests name.
inline std::string ListText(unsigned challenges, unsigned waves)
{
    std::string t = "{ .challenges [ ";
    for (unsigned c = 0; c < challenges; ++c) {
        t += "{ .waves [ ";
        for (unsigned w = 0; w < waves; ++w) t += "{ } ";
        // Score thresholds fall and time thresholds rise, best level first. The times are not
        // milliseconds: the skate test finds 3000.0 met at 60000 ms and missed at 60001.
        t += "] .challenge_skates [ 10000 7000 4000 1000 ] .timeattack_skates [ 3000.0 4000.0 5000.0 6000.0 ] } ";
    }
    return t + "] .endurance_skates [ 50000 30000 20000 10000 ] }";
}

class CModesTest : public playtest::CPlayTest {
protected:
    // The service holds its list until it goes, before the documents do.
    void TearDown() override
    {
        mModes.reset();
        playtest::CPlayTest::TearDown();
    }
    // The service over `list`, wired to the fixture's parts.
    CZFGameModes& Make(const res::CResLock& list, res::CResManager* resources = nullptr)
    {
        // The assignment destroys the previous service, so a reference from an earlier Make must
        // not be used after this.
        mModes = std::make_unique<CZFGameModes>(list, resources);
        mModes->SetGame(&mPlay);
        mModes->SetHost(&mHost);
        mModes->SetSettings(&mSettings);
        mModes->SetAchievements(&mAchievements);
        mModes->SetOutbox(&mOutbox);
        return *mModes;
    }
    CZFGameModes& Make(unsigned challenges = 10, unsigned waves = 5) { return Make(Doc(ListText(challenges, waves))); }
    // Wins the current wave with `score` points, taking `ms` of the clock.
    void Win(std::uint32_t score, std::uint32_t ms = 20000)
    {
        // Just the total score changes; the multiplier, shot distance and flow flag keep what the
        // test last set.
        mPlay.mResult.mTotalScore = score;
        mPlay.mClock = ms;
        mModes->WaveComplete();
    }
    std::string Text(const char* key) const { return mSettings.GetString(HStr(key)); }
    float Real(const char* key) const { return mSettings.GetTReal(HStr(key)); }

    gui::CSettings mSettings{HStr("Option")};
    CScriptedPlay mPlay;
    CRecHost mHost;
    CRecAchievements mAchievements;
    CRecOutbox mOutbox;
    // Declared last and so destroyed first, before the parts whose addresses it was given.
    std::unique_ptr<CZFGameModes> mModes;
};

} // namespace modestest
