/*
 * Gives the achievement keeper a surrounding that lives in memory: what it reports is recorded,
 * and what it downloads is whatever a test puts in the lists. Progress is held in mSettings under
 * the name GetWyndellName gives for a number, so Store and Stored reach a value past the keeper's
 * own rules. The fake communities are not connected here; a test that downloads has to pass them
 * to SetCommunities first.
 */
#pragma once
// The achievement keeper over the fake menu host, with an outbox that
// records the achievement reports and a community module whose downloaded
// lists the tests fill.
#include <string>
#include <vector>

#include "game/OutboxInterfaces.h"
#include "game/ZFAchievements.h"
#include "menu_fixture.h"

namespace menutest {

class CReportOutbox final : public IModeOutbox {
public:
    HStrNS GetLeaderboardName(ELeaderboardType, std::uint32_t, std::uint32_t, bool) override { return HStrNS(); }
    void QueueLeaderboardReport(const HStrNS&, const char*, bool) override {}
    void QueueLeaderboardRequest(ELeaderboardType, std::uint32_t, std::uint32_t) override {}
    void QueueMetric(const char*, const char*, const char*) override {}
    void QueueAchievementReport(std::uint32_t a, float percent, bool ownBackEnd) override
    {
        // Appended in call order, so a test can tell the first report of a pair from the second by
        // index.
        mReports.push_back({a, percent, ownBackEnd});
    }
    struct TReport {
        std::uint32_t mAchievement;
        float mPercent;
        bool mOwnBackEnd;
    };
    std::vector<TReport> mReports;
};

class CFakeAchievementCommunities final : public IAchievementCommunities {
public:
    std::uint32_t GetCommunityCount() const override { return static_cast<std::uint32_t>(mTypes.size()); }
    HStrNS GetCommunityType(std::uint32_t i) const override { return HStrNS(mTypes[i].c_str()); }
    int GetOwnBackEndIndex() const override { return mOwnIndex; }
    int GetGameCenterIndex() const override { return mGameCenterIndex; }
    bool GetLastAchievements(std::uint32_t index, std::vector<TDownloadedAchievement>& list) const override
    {
        // A refused index leaves the caller's list untouched. The bound flag is read by the same
        // index, so mBound must be at least as long as mLists.
        if (index >= mLists.size() || !mBound[index]) return false;
        list = mLists[index];
        return true;
    }
    std::vector<std::string> mTypes{"wyndell", "GCenter"};
    int mOwnIndex = 0;
    int mGameCenterIndex = 1;
    std::vector<std::vector<TDownloadedAchievement>> mLists{{}, {}};
    std::vector<bool> mBound{true, true};
};

class AchievementsTest : public MenuTest {
protected:
    // "Game" is a state in which the keeper announces completed achievements.
    AchievementsTest() { mHost.mState = "Game"; }

    float Stored(std::uint32_t n) { return mSettings.GetTReal(HStr(CZFAchievements::GetWyndellName(n))); }
    void Store(std::uint32_t n, float v) { mSettings.SetTReal(HStr(CZFAchievements::GetWyndellName(n)), v); }

    CReportOutbox mOutbox;
    // Declared after the outbox whose address it takes, so it is destroyed first. The last
    // argument switches announcements on.
    CZFAchievements mKeeper{mHost, &mOutbox, true};
};

} // namespace menutest
