// The community outbox's queueing operations: which item each wish
// becomes, the merge rules per kind and the guards.
#include <gtest/gtest.h>

#include <cstring>

#include "game/StuffToBeSentManager.h"
#include "gui/game/Settings.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"

namespace qor {
namespace {

using Outbox = CStuffToBeSentManager;
using HStr = Outbox::HStrNS;

// Counts the items whose type name matches exactly, case included. A queue can hold several kinds,
// so its size alone does not tell how many of one kind are in it.
std::uint32_t Count(const Outbox& outbox, Outbox::EQueue queue, const char* kind)
{
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < outbox.GetQueueSize(queue); ++i)
        if (std::strcmp(outbox.GetQueueItem(queue, i)->GetType(), kind) == 0) ++n;
    return n;
}

// The cast is unchecked and the pointer is dereferenced at once. The index must be inside the
// leaderboard queue and name a report, since requests share that queue.
const Outbox::TLeaderboardReport& Report(const Outbox& outbox, std::uint32_t index)
{
    return *static_cast<const Outbox::TLeaderboardReport*>(outbox.GetQueueItem(Outbox::kLeaderboardQueue, index));
}

// The same contract as Report(), for the achievement queue, where configuration and request items
// sit beside the reports.
const Outbox::TAchievementReport& Achievement(const Outbox& outbox, std::uint32_t index)
{
    return *static_cast<const Outbox::TAchievementReport*>(outbox.GetQueueItem(Outbox::kAchievementQueue, index));
}

TEST(OutboxQueues, EachOperationAppendsItsKindToItsQueueInOrder)
{
    Outbox outbox;
    gui::CSettings settings(HStr("settings"));
    // QueueMetric() adds an item only while this option is 1, so without this line the two metric
    // rows below would have no item to find.
    settings.SetInt(HStr("metrics_enabled"), 1);
    outbox.SetSettings(&settings);
    outbox.QueueStartLogin();
    outbox.QueueCheckGameCenter();
    outbox.QueueCheckWyndell();
    outbox.QueueConfigGameCenter();
    outbox.QueueLoginGameCenter();
    outbox.QueueLoginWyndell();
    outbox.QueueConfigWyndellAccount();
    outbox.QueueCreateWyndellAccount();
    // The same nick is queued twice on purpose: nick changes do not merge, so two TNickChange
    // items are expected. The doubled QueueAchievementRequest(true) below checks the same for
    // achievement requests.
    outbox.QueueChangeUserNick(HStr("Ann"));
    outbox.QueueChangeUserNick(HStr("Ann"));
    outbox.QueueAchievementConfig();
    outbox.QueueAchievementRequest(true);
    outbox.QueueAchievementRequest(true);
    // A null parameter means none was given: the item then has mHasParameter false and an empty
    // text, while the next call sets both.
    outbox.QueueMetric("Menu", "Press", nullptr);
    outbox.QueueMetric("Menu", "Press", "Play");

    // Each row names a queue, a position in it and the kind expected there. Positions follow the
    // order of the calls above, counted per queue: the eight login calls fill 0 to 7, and the
    // first nick change starts again at 0 in its own queue.
    const struct {
        Outbox::EQueue queue;
        std::uint32_t index;
        const char* kind;
    } cases[] = {
        {Outbox::kLoginQueue, 0, "TLoginSequence"},
        {Outbox::kLoginQueue, 1, "TCheckGameCenter"},
        {Outbox::kLoginQueue, 2, "TCheckWyndell"},
        {Outbox::kLoginQueue, 3, "TConfigGameCenter"},
        {Outbox::kLoginQueue, 4, "TLoginGameCenter"},
        {Outbox::kLoginQueue, 5, "TLoginWyndell"},
        {Outbox::kLoginQueue, 6, "TCreateAccountConfig"},
        {Outbox::kLoginQueue, 7, "TCreateAccount"},
        {Outbox::kNickQueue, 0, "TNickChange"},
        {Outbox::kNickQueue, 1, "TNickChange"},
        {Outbox::kAchievementQueue, 0, "TAchievementConfig"},
        {Outbox::kAchievementQueue, 1, "TAchievementRequest"},
        {Outbox::kAchievementQueue, 2, "TAchievementRequest"},
        {Outbox::kMetricQueue, 0, "TMetric"},
        {Outbox::kMetricQueue, 1, "TMetric"},
    };
    for (const auto& c : cases) {
        const Outbox::TObject* item = outbox.GetQueueItem(c.queue, c.index);
        // This has to be an ASSERT, because the lines after it dereference the item.
        ASSERT_NE(item, nullptr) << c.kind;
        EXPECT_STREQ(item->GetType(), c.kind);
        // A fresh item starts with six retries and not in flight. The in-flight flag matters
        // later, as the merge rules pass over an item that is already on its way.
        EXPECT_EQ(item->mRetriesLeft, 6);
        EXPECT_FALSE(item->mInFlight);
    }
    // The table only proves that the listed items are there. The sizes prove that no login call
    // added a second item and that none of the calls touched the leaderboard queue.
    EXPECT_EQ(outbox.GetQueueSize(Outbox::kLoginQueue), 8u);
    EXPECT_EQ(outbox.GetQueueSize(Outbox::kLeaderboardQueue), 0u);
    const auto* plain = static_cast<const Outbox::TMetric*>(outbox.GetQueueItem(Outbox::kMetricQueue, 0));
    const auto* withParameter = static_cast<const Outbox::TMetric*>(outbox.GetQueueItem(Outbox::kMetricQueue, 1));
    EXPECT_FALSE(plain->mHasParameter);
    EXPECT_STREQ(plain->mParameter.c_str(), "");
    EXPECT_TRUE(withParameter->mHasParameter);
    // The metric texts are compared without regard to case, so the test does not pin the spelling
    // in which they are held.
    EXPECT_STRCASEEQ(withParameter->mParameter.c_str(), "Play");
    EXPECT_STRCASEEQ(withParameter->mCategory.c_str(), "Menu");
    EXPECT_STRCASEEQ(withParameter->mName.c_str(), "Press");

    // End() has to empty every queue. Looping up to kQueueCount covers queues that this test never
    // filled.
    outbox.End();
    for (std::uint32_t q = 0; q < Outbox::kQueueCount; ++q)
        EXPECT_EQ(outbox.GetQueueSize(static_cast<Outbox::EQueue>(q)), 0u);
}

TEST(OutboxQueues, CommunitySwitchOffQueuesNothingAndKeepsWhatWasQueued)
{
    Outbox outbox;
    gui::CSettings settings(HStr("settings"));
    // With metrics allowed here, only the community switch can be the reason that the metric below
    // is refused.
    settings.SetInt(HStr("metrics_enabled"), 1);
    outbox.SetSettings(&settings);
    // Queued while the switch is still on. This is the one login item that must survive
    // SetCommunitySwitch(false).
    outbox.QueueStartLogin();
    outbox.SetCommunitySwitch(false);
    outbox.QueueStartLogin();
    outbox.QueueChangeUserNick(HStr("Ann"));
    outbox.QueueAchievementConfig();
    outbox.QueueAchievementReport(5, 40.0f, true);
    outbox.QueueLeaderboardRequest(Outbox::kChallenge);
    outbox.QueueLeaderboardReport(HStr("ZF_Check_1_PRO"), HStr("100"), true);
    outbox.QueueMetric("Menu", "Press", "Play");
    // One item, not zero and not two: switching off neither drops the earlier login nor lets the
    // second one in.
    EXPECT_EQ(outbox.GetQueueSize(Outbox::kLoginQueue), 1u);
    for (auto queue : {Outbox::kNickQueue, Outbox::kAchievementQueue, Outbox::kLeaderboardQueue, Outbox::kMetricQueue})
        EXPECT_EQ(outbox.GetQueueSize(queue), 0u) << queue;
}

// The feature switch is the first "Enabled" of the array; each community
// also has its own entry's, the last entry of its type deciding.
TEST(OutboxQueues, TheConfigurationSwitchesTheFeatureAndEachCommunity)
{
    // Type names match in any case. In the fourth row the first "Enabled" is 2, which counts as
    // off for both the feature and wyndell, while gcenter has none and stays on. In the fifth the
    // first 0 turns the feature off, but the later wyndell entry turns that community on. In the
    // sixth the word false switches nothing off, and as the first "Enabled" it also keeps the
    // later 0 from deciding the feature. In the last row .Community is no array and is ignored.
    const struct {
        const char* config;
        bool feature, gameCenter, wyndell;
    } cases[] = {
        {"{ }", true, true, true},
        {"{ .Community [ { .type GCenter .Enabled 1 } { .type wyndell .serverport 7461 .Enabled 0 } ] }", true, true,
         false},
        {"{ .Community [ { .type GCenter .Enabled 0 } { .type wyndell .Enabled 1 } ] }", false, false, true},
        {"{ .Community [ { .type gcenter } { .type Wyndell .Enabled 2 } ] }", false, true, false},
        {"{ .Community [ { .type wyndell .Enabled 0 } { .type wyndell .Enabled 1 } ] }", false, true, true},
        {"{ .Community [ { .type wyndell .Enabled false } { .type Halvern .Enabled 0 } ] }", true, true, true},
        {"{ .Community { .type wyndell .Enabled 0 } }", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        // The length leaves out the terminating zero, so the parser sees only the text itself.
        vyn::CMemInputStream in(c.config, static_cast<unsigned int>(std::strlen(c.config)));
        res::CUnmanagedRes doc;
        ASSERT_TRUE(res::CTextParser::Load(&in, doc));
        Outbox outbox;
        // All three switches start as the opposite of what the row expects. A row passes only if
        // ReadCommunitySwitches() writes each of them, including the "on" it must restore for an
        // empty configuration.
        outbox.SetCommunitySwitch(!c.feature);
        // The first argument picks the community: false is the platform's game center, true is
        // Wyndell.
        outbox.SetCommunityEnabled(false, !c.gameCenter);
        outbox.SetCommunityEnabled(true, !c.wyndell);
        outbox.ReadCommunitySwitches(res::CResLock(&doc));
        EXPECT_EQ(outbox.GetCommunitySwitch(), c.feature);
        EXPECT_EQ(outbox.IsCommunityEnabled(false), c.gameCenter);
        EXPECT_EQ(outbox.IsCommunityEnabled(true), c.wyndell);
    }
}

TEST(OutboxQueues, MetricsOnlyWhileTheOptionIsExactlyOne)
{
    // The value 2 is refused just like 0, so the test is for equality with 1 and not for non-zero.
    // In the last row the option is never set, which also counts as off.
    const struct {
        bool setIt;
        int value;
        std::uint32_t queued;
    } cases[] = {{true, 1, 1}, {true, 0, 0}, {true, 2, 0}, {false, 0, 0}};
    for (const auto& c : cases) {
        Outbox outbox;
        gui::CSettings settings(HStr("settings"));
        if (c.setIt) settings.SetInt(HStr("metrics_enabled"), c.value);
        outbox.SetSettings(&settings);
        outbox.QueueMetric(HStr("Menu"), HStr("Press"));
        EXPECT_EQ(outbox.GetQueueSize(Outbox::kMetricQueue), c.queued) << c.value;
    }
    // Without any settings object the metric is dropped quietly instead of the missing object
    // being read.
    Outbox noSettings;
    noSettings.QueueMetric(HStr("Menu"), HStr("Press"), HStr("Play"));
    EXPECT_EQ(noSettings.GetQueueSize(Outbox::kMetricQueue), 0u);
}

TEST(OutboxQueues, LeaderboardRequestsQueueWorldAndFriendsOnceUntilSent)
{
    Outbox outbox;
    // One call adds two items, the world request and then the friends request. The identical
    // second call finds both still unsent and adds nothing, so the size stays at 2.
    outbox.QueueLeaderboardRequest(Outbox::kChallenge, 3, 1);
    outbox.QueueLeaderboardRequest(Outbox::kChallenge, 3, 1);
    ASSERT_EQ(outbox.GetQueueSize(Outbox::kLeaderboardQueue), 2u);
    const auto& world =
        *static_cast<const Outbox::TLeaderboardRequest*>(outbox.GetQueueItem(Outbox::kLeaderboardQueue, 0));
    const auto& friends =
        *static_cast<const Outbox::TLeaderboardRequest*>(outbox.GetQueueItem(Outbox::kLeaderboardQueue, 1));
    EXPECT_STREQ(world.mPlayerScope.c_str(), "PlayerScope_Global");
    EXPECT_STREQ(friends.mPlayerScope.c_str(), "PlayerScope_Friend_Only");
    // The two requests of a pair differ only in player scope; range, time scope and the key of
    // type, challenge and difficulty are the same in both.
    for (const auto* request : {&world, &friends}) {
        EXPECT_STREQ(request->mRange.c_str(), "Range_1_100");
        EXPECT_STREQ(request->mTimeScope.c_str(), "TimeScope_AllTime");
        EXPECT_EQ(request->mType, Outbox::kChallenge);
        EXPECT_EQ(request->mChallenge, 3u);
        EXPECT_EQ(request->mDifficulty, 1u);
    }
    // The world request is on its way: asking again queues a new world
    // request but no second friends request.
    outbox.GetQueueItem(Outbox::kLeaderboardQueue, 0)->mInFlight = true;
    outbox.QueueLeaderboardRequest(Outbox::kChallenge, 3, 1);
    // The size goes from 2 to 3: the world request in flight no longer counts as pending, but the
    // friends request still does. The two halves of a pair are therefore checked separately.
    EXPECT_EQ(outbox.GetQueueSize(Outbox::kLeaderboardQueue), 3u);
    const auto* added =
        static_cast<const Outbox::TLeaderboardRequest*>(outbox.GetQueueItem(Outbox::kLeaderboardQueue, 2));
    EXPECT_STREQ(added->mPlayerScope.c_str(), "PlayerScope_Global");
    // Another key is another pair.
    outbox.QueueLeaderboardRequest(Outbox::kChallenge, 3, 2);
    // Only the difficulty differs, 2 instead of 1, yet that makes a new key, so both halves are
    // added: 3 + 2 = 5.
    EXPECT_EQ(outbox.GetQueueSize(Outbox::kLeaderboardQueue), 5u);
}

TEST(OutboxQueues, LeaderboardRequestFormsCoverTheirChallengesAndDifficulties)
{
    // Every key costs two requests, world and friends. Endurance has three difficulties and no
    // separate challenges, so 3 * 2 = 6. The other types have ten challenges, so 10 * 3 * 2 = 60,
    // or 3 * 2 = 6 for one challenge and 10 * 2 = 20 for one difficulty. Type 3 is outside the
    // known types and queues nothing in any form.
    const struct {
        // A plain function pointer is enough because the lambdas capture nothing; the outbox comes
        // in as an argument.
        void (*queue)(Outbox&);
        std::uint32_t requests;
    } cases[] = {
        {[](Outbox& o) { o.QueueLeaderboardRequest(Outbox::kEndurance); }, 6},
        {[](Outbox& o) { o.QueueLeaderboardRequest(Outbox::kTimeAttack); }, 60},
        {[](Outbox& o) { o.QueueLeaderboardRequest(Outbox::kChallenge); }, 60},
        {[](Outbox& o) { o.QueueLeaderboardRequest(Outbox::kChallenge, 4); }, 6},
        {[](Outbox& o) { o.QueueLeaderboardRequestPerDifficulty(Outbox::kChallenge, 2); }, 20},
        {[](Outbox& o) { o.QueueLeaderboardRequestPerDifficulty(Outbox::kEndurance, 2); }, 2},
        {[](Outbox& o) { o.QueueLeaderboardRequestPerDifficulty(static_cast<Outbox::EChallangeType>(3), 0); }, 0},
        {[](Outbox& o) { o.QueueLeaderboardRequest(static_cast<Outbox::EChallangeType>(3)); }, 0},
        {[](Outbox& o) { o.QueueLeaderboardRequest(static_cast<Outbox::EChallangeType>(3), 1, 1); }, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each case gets its own outbox, since requests left over from an earlier case would
        // absorb equal ones and lower the count.
        Outbox outbox;
        cases[i].queue(outbox);
        EXPECT_EQ(outbox.GetQueueSize(Outbox::kLeaderboardQueue), cases[i].requests) << "case " << i;
    }
    // Endurance asks for challenge 0 at each difficulty in turn.
    Outbox outbox;
    outbox.QueueLeaderboardRequest(Outbox::kEndurance);
    for (std::uint32_t i = 0; i < 6; ++i) {
        const auto* request =
            static_cast<const Outbox::TLeaderboardRequest*>(outbox.GetQueueItem(Outbox::kLeaderboardQueue, i));
        EXPECT_EQ(request->mChallenge, 0u);
        // Requests come in pairs, so i / 2 gives the difficulty: items 0 and 1 have 0, items 2 and
        // 3 have 1, items 4 and 5 have 2.
        EXPECT_EQ(request->mDifficulty, i / 2);
    }
}

TEST(OutboxQueues, ScoreReportsKeepTheBestScorePerBoardAndCommunity)
{
    // Each row: the scores queued in turn for one board and community, and
    // the score the one queued report holds afterwards.
    const struct {
        const char* board;
        // Null fills the unused places and is skipped by the loop below.
        const char* scores[3];
        const char* held;
    } cases[] = {
        {"ZF_Check_1_PRO", {"1200", "900", nullptr}, "1200"},
        {"ZF_Check_1_PRO", {"1200", "900", "1500"}, "1500"},
        // Beyond 32 bits the comparison still holds.
        {"ZF_Check_1_PRO", {"5000000000", "4294967297", nullptr}, "5000000000"},
        {"ZF_Check_1_PRO", {"4294967296", "100", nullptr}, "4294967296"},
        // Time-attack boards rank times: the lower one is kept.
        {"ZF_Time_2_Rookie", {"4100", "3900", "4000"}, "3900"},
        {"ZF_Time_2_PRO_HARD_HD", {"3900", "4100", nullptr}, "3900"},
        // A text that is no whole number is never queued.
        {"ZF_Check_1_PRO", {"12a", "700", "1e3"}, "700"},
    };
    // The call passes only board, score and community, so whether high or low wins must follow
    // from the board's id. In the row with 4294967296, cutting to 32 bits would leave 0 and let
    // 100 win. In the last row "12a" and "1e3" are both refused, which leaves 700 although 1e3
    // could be read as 1000.
    for (const auto& c : cases) {
        Outbox outbox;
        for (const char* score : c.scores)
            if (score) outbox.QueueLeaderboardReport(HStr(c.board), HStr(score), false);
        // However many scores came in, one report must be left. Stopping here also keeps Report()
        // from reading a missing item.
        ASSERT_EQ(outbox.GetQueueSize(Outbox::kLeaderboardQueue), 1u) << c.board << " " << c.held;
        EXPECT_STREQ(Report(outbox, 0).mScore.c_str(), c.held) << c.board;
    }
}

TEST(OutboxQueues, ScoreReportsMergeOnlyIntoAnUnsentReportOfTheSameBoardAndCommunity)
{
    Outbox outbox;
    // These three reports differ from each other in board, in community or in both, so none may
    // merge, although their scores could be compared.
    outbox.QueueLeaderboardReport(HStr("ZF_Check_1_PRO_HARD"), HStr("1200"), false);
    outbox.QueueLeaderboardReport(HStr("ZF_Check_1_PRO"), HStr("1000"), true);
    outbox.QueueLeaderboardReport(HStr("ZF_Check_2_PRO_HARD"), HStr("1000"), false);
    EXPECT_EQ(outbox.GetQueueSize(Outbox::kLeaderboardQueue), 3u);
    EXPECT_TRUE(Report(outbox, 1).mOwnBackEnd);
    EXPECT_FALSE(Report(outbox, 0).mOwnBackEnd);

    outbox.GetQueueItem(Outbox::kLeaderboardQueue, 0)->mInFlight = true;
    outbox.QueueLeaderboardReport(HStr("ZF_Check_1_PRO_HARD"), HStr("1300"), false);
    // 1300 beats 1200, but the report at 0 is already on its way and must keep what was sent. The
    // better score therefore waits in a new report at index 3.
    ASSERT_EQ(outbox.GetQueueSize(Outbox::kLeaderboardQueue), 4u);
    EXPECT_STREQ(Report(outbox, 0).mScore.c_str(), "1200");
    EXPECT_STREQ(Report(outbox, 3).mScore.c_str(), "1300");
    // Requests in the same queue are not reports.
    outbox.QueueLeaderboardRequest(Outbox::kChallenge, 1, 1);
    outbox.QueueLeaderboardReport(HStr("ZF_Check_1_PRO_HARD"), HStr("1400"), false);
    // Two requests bring the size from 4 to 6. The score 1400 adds no item: it passes over the
    // report in flight and the requests, and replaces 1300 at index 3.
    EXPECT_EQ(outbox.GetQueueSize(Outbox::kLeaderboardQueue), 6u);
    EXPECT_STREQ(Report(outbox, 3).mScore.c_str(), "1400");
}

TEST(OutboxQueues, AchievementReportsKeepTheLargestValueAndSkipOneInFlight)
{
    Outbox outbox;
    outbox.QueueAchievementReport(5, 40.0f, true);
    // A smaller value for the same achievement and community neither adds a report nor lowers the
    // 40 already held.
    outbox.QueueAchievementReport(5, 20.0f, true);
    ASSERT_EQ(outbox.GetQueueSize(Outbox::kAchievementQueue), 1u);
    EXPECT_FLOAT_EQ(Achievement(outbox, 0).mValue, 40.0f);
    // The other community gets a report of its own, and so does achievement 6, which makes three
    // items.
    outbox.QueueAchievementReport(5, 60.0f, false);
    outbox.QueueAchievementReport(6, 10.0f, true);
    EXPECT_EQ(outbox.GetQueueSize(Outbox::kAchievementQueue), 3u);
    // 55 is compared with the 40 of its own community, not with the 60 held for the other one, so
    // it raises item 0.
    outbox.QueueAchievementReport(5, 55.0f, true);
    EXPECT_FLOAT_EQ(Achievement(outbox, 0).mValue, 55.0f);

    // The report on its way carries 55; a raised value waits in a report of
    // its own instead of vanishing with that report's answer.
    outbox.GetQueueItem(Outbox::kAchievementQueue, 0)->mInFlight = true;
    outbox.QueueAchievementReport(5, 80.0f, true);
    ASSERT_EQ(outbox.GetQueueSize(Outbox::kAchievementQueue), 4u);
    EXPECT_FLOAT_EQ(Achievement(outbox, 0).mValue, 55.0f);
    EXPECT_FLOAT_EQ(Achievement(outbox, 3).mValue, 80.0f);
    EXPECT_EQ(Count(outbox, Outbox::kAchievementQueue, "TAchievementReport"), 4u);
}

// A fixed list of communities whose positions are the ids the outbox lookups return. The accessors
// index the vector without a range check, so the outbox itself has to turn away ids such as -1 or
// the count before it calls them.
class FakeCommunities final : public IOutboxCommunities {
public:
    struct TEntry {
        const char* type;
        const char* player; // null: nobody logged in
    };
    // The entries are copied into the vector because the array behind an initializer list lives
    // only as long as the constructor call.
    explicit FakeCommunities(std::initializer_list<TEntry> entries) : mEntries(entries) {}
    std::uint32_t GetCommunityCount() const override { return static_cast<std::uint32_t>(mEntries.size()); }
    HStrNS GetCommunityType(std::uint32_t index) const override { return HStrNS(mEntries[index].type); }
    bool IsPlayerBound(std::uint32_t index) const override { return mEntries[index].player != nullptr; }
    HStrNS GetPlayerID(std::uint32_t index) const override
    {
        // A missing player becomes an empty text, so no string is ever built from a null pointer.
        return HStrNS(mEntries[index].player ? mEntries[index].player : "");
    }

private:
    std::vector<TEntry> mEntries;
};

TEST(OutboxCommunities, LookupsFindCommunitiesIgnoringCaseAndTheirPlayers)
{
    Outbox outbox;
    // With no communities set, the id lookups give -1 and the player queries give false and an
    // empty text.
    EXPECT_EQ(outbox.GetWyndellCommunityID(), -1);
    EXPECT_EQ(outbox.GetGCCommunityID(), -1);
    EXPECT_FALSE(outbox.GetCommunityPlayerOk(0));
    EXPECT_STREQ(outbox.GetCommunityPlayerID(0).c_str(), "");

    // The game center entry has no player and is still found, so finding a community does not
    // depend on a login. Of the two Wyndell entries the first one, at index 2, is taken.
    const FakeCommunities communities{{"Dummy", "d1"}, {"gcenter", nullptr}, {"WYNDELL", "w-77"}, {"Wyndell", "x"}};
    outbox.SetCommunities(&communities);
    EXPECT_EQ(outbox.GetWyndellCommunityID(), 2);
    EXPECT_EQ(outbox.GetGCCommunityID(), 1);
    // -1 is what a failed lookup returns, so passing it straight on must be harmless. 4 equals the
    // number of entries and is the first index outside the list.
    const struct {
        int index;
        bool ok;
        const char* id;
    } cases[] = {{-1, false, ""}, {1, false, ""}, {2, true, "w-77"}, {4, false, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(outbox.GetCommunityPlayerOk(c.index), c.ok) << c.index;
        EXPECT_STREQ(outbox.GetCommunityPlayerID(c.index).c_str(), c.id) << c.index;
    }
    const FakeCommunities none{{"Dummy", nullptr}};
    outbox.SetCommunities(&none);
    // The lookup goes by the list set last; the index 2 found in the earlier list is not kept.
    EXPECT_EQ(outbox.GetWyndellCommunityID(), -1);
}

} // namespace
} // namespace qor
