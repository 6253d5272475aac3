// The outbox's block of the game-data file: what is written per community
// and player, what a read makes of it, and the restore once a player is
// logged in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BinDoc.h"
#include "game/StuffToBeSentManager.h"
#include "gui/game/GameDataManager.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"

namespace qor {
namespace {

using Outbox = CStuffToBeSentManager;
using HStr = Outbox::HStrNS;

// A test logs a player in or out by assigning one of the two pointers. The outbox holds a pointer
// to this object, so a change made after SetCommunities still counts: in the waiting-reports test
// w-9 is bound only after the outbox has read its data.
class Players final : public IOutboxCommunities {
public:
    // Index 0 the own back end, 1 the platform service; null: nobody.
    const char* mWyndell = nullptr;
    const char* mGCenter = nullptr;
    std::uint32_t GetCommunityCount() const override { return 2; }
    // The platform service is listed as GCenter here, while the saved block stores it under the
    // key GameCenter. The tests that look into a block have to use the second name.
    HStrNS GetCommunityType(std::uint32_t index) const override { return HStrNS(index ? "GCenter" : "Wyndell"); }
    bool IsPlayerBound(std::uint32_t index) const override { return (index ? mGCenter : mWyndell) != nullptr; }
    HStrNS GetPlayerID(std::uint32_t index) const override
    {
        // A missing player becomes an empty id, so a null pointer never reaches the string
        // constructor.
        const char* id = index ? mGCenter : mWyndell;
        return HStrNS(id ? id : "");
    }
};

// Each achievement reports its own number as its progress, so a value in a saved list shows which
// number it was read for. Number 41 is saved as 41.0.
class Progress final : public IOutboxProgress {
public:
    float GetProgress(std::uint32_t achievement) const override { return static_cast<float>(achievement); }
};

// The locks that Save and Text return are views into data the fixture owns. They stay usable until
// the test ends, which lets one test read a block, save again and still compare the two.
class OutboxSave : public ::testing::Test {
protected:
    // The outbox's block as the game-data manager saves it.
    res::CResLock Save(Outbox& outbox)
    {
        // This manager lives only for the call, so the outbox is taken out again before the
        // function returns.
        gui::CGameDataManager data;
        EXPECT_TRUE(data.AddProvider(&outbox));
        res::EditRes document;
        EXPECT_TRUE(data.Save(document.GetRoot()));
        // The vector holds pointers, so growing it moves the pointers and not the images. A lock
        // from an earlier Save in the same test therefore still points at its own image.
        mSaved.push_back(std::make_unique<res::CUnmanagedRes>());
        EXPECT_TRUE(document.Binarize(*mSaved.back()));
        data.RemoveProvider(&outbox);
        return res::CResLock(mSaved.back().get())(HStr("StuffToBeSentManager"));
    }
    // Parses a block written by hand in the text form, for content that a normal save would not
    // produce. A syntax error fails the test and prints the line and the text.
    res::CResLock Text(const std::string& text)
    {
        auto doc = std::make_unique<::qortest::CBinDoc>();
        vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        res::TTextError error;
        EXPECT_TRUE(res::CTextParser::Load(&in, *doc, &error)) << error.mLine << " " << text;
        mDocs.push_back(std::move(doc));
        return res::CResLock(mDocs.back().get());
    }
    // Returns the keys in stored order, so a test can check the order as well as which keys are
    // there.
    static std::vector<std::string> Keys(const res::CResLock& dict)
    {
        std::vector<std::string> keys;
        for (std::uint32_t i = 0; i < dict.GetCount(); ++i) keys.push_back(dict.DictKey(i).AsStrId(HStr()).c_str());
        return keys;
    }
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mSaved;
    std::vector<std::unique_ptr<::qortest::CBinDoc>> mDocs;
};

TEST_F(OutboxSave, TheBlockHoldsTheLoggedInPlayersAndTheirPendingReportsInOrder)
{
    Players players;
    players.mWyndell = "w-1";
    players.mGCenter = "g-1";
    Progress progress;
    Outbox outbox;
    outbox.SetCommunities(&players);
    outbox.SetProgress(&progress);
    // The last argument picks the community: true is the own back end, false the platform service.
    // Achievement 5 and the score 1200 therefore belong under Wyndell, achievement 6 and the score
    // 900 under GameCenter.
    outbox.QueueAchievementReport(5, 40.0f, true);
    outbox.QueueAchievementReport(6, 70.0f, false);
    outbox.QueueLeaderboardReport(HStr("ZF_Check_1_PRO"), HStr("1200"), true);
    outbox.QueueLeaderboardRequest(Outbox::kChallenge, 1, 1); // never stored
    outbox.QueueLeaderboardReport(HStr("ZF_Check_1_PRO_HARD"), HStr("900"), false);

    const res::CResLock block = Save(outbox);
    const std::vector<std::string> communities = Keys(block);
    ASSERT_EQ(communities.size(), 2u);
    EXPECT_STRCASEEQ(communities[0].c_str(), "Wyndell");
    EXPECT_STRCASEEQ(communities[1].c_str(), "GameCenter");
    const res::CResLock own = block(HStr("Wyndell")).ArrayVal(0);
    EXPECT_EQ(block(HStr("Wyndell")).GetCount(), 1u);
    const std::vector<std::string> entryKeys = Keys(own);
    ASSERT_EQ(entryKeys.size(), 4u);
    const char* expected[] = {"UserID", "AchievementList", "PendingAchievementList", "PendingLeaderboardList"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_STRCASEEQ(entryKeys[i].c_str(), expected[i]);
    EXPECT_STRCASEEQ(own(HStr("UserID")).AsStrId(HStr()).c_str(), "w-1");
    const res::CResLock list = own(HStr("AchievementList"));
    // The list covers all 42 achievements, not just the two with a report. The value 41.0 below is
    // what Progress gives for number 41, the last one.
    ASSERT_EQ(list.GetCount(), 42u);
    EXPECT_STRCASEEQ(list.DictKey(0).AsStrId(HStr()).c_str(), "ZF_Close_call");
    EXPECT_FLOAT_EQ(list(HStr("ZF_Brevinar_Fan")).AsFloat(-1.0f), 41.0f);
    const res::CResLock pending = own(HStr("PendingAchievementList"));
    // Achievement 6 was queued for the other community, so only number 5 is pending here.
    ASSERT_EQ(pending.GetCount(), 1u);
    EXPECT_EQ(pending.ArrayVal(0)(HStr("ID")).AsInt(-1), 5);
    EXPECT_FLOAT_EQ(pending.ArrayVal(0)(HStr("Value")).AsFloat(-1.0f), 40.0f);
    const res::CResLock scores = block(HStr("GameCenter")).ArrayVal(0)(HStr("PendingLeaderboardList"));
    ASSERT_EQ(scores.GetCount(), 1u);
    EXPECT_STRCASEEQ(scores.ArrayVal(0)(HStr("Category")).AsStrId(HStr()).c_str(), "ZF_Check_1_PRO_HARD");
    EXPECT_STRCASEEQ(scores.ArrayVal(0)(HStr("Score")).AsStrId(HStr()).c_str(), "900");
}

TEST_F(OutboxSave, ARoundTripKeepsOtherPlayersAndRestoresTheLoggedInOne)
{
    Players players;
    players.mWyndell = "w-1";
    Outbox first;
    first.SetCommunities(&players);
    // The stored text has w-2 on the own back end and a w-1 on the platform service. The player
    // logged in is w-1 on the own back end, so neither record is the live one.
    ASSERT_TRUE(first.UnSerialize(Text("{ .Wyndell [ { .UserID 'w-2' .AchievementList { .ZF_Hat_Trick 55.0 } "
                                       ".PendingLeaderboardList [ { .Category ZF_Time_1_PRO .Score '3000' } ] } ]"
                                       " .GameCenter [ { .UserID 'w-1' .AchievementList { .ZF_Close_call 12.5 } } ] }"),
                                  1.0f));
    first.QueueLeaderboardReport(HStr("ZF_Check_2_PRO"), HStr("800"), true);
    // Nothing has been restored in this outbox, so both stored records have to pass through the
    // save untouched, next to the new record for the live w-1.
    const res::CResLock saved = Save(first);

    Outbox second;
    second.SetCommunities(&players);
    ASSERT_TRUE(second.UnSerialize(saved, 1.0f));
    // w-1 (live), w-2 (stored) on the own back end; w-1 on the service is
    // another player.
    ASSERT_EQ(second.GetStoredUserCount(), 3u);
    EXPECT_FALSE(second.IsRestored());
    // Restoring moves the live player's record out of the store and into the queues: three stored
    // users become two and the score 800 is back in the leaderboard queue.
    ASSERT_TRUE(second.__RestoreData());
    EXPECT_TRUE(second.IsRestored());
    ASSERT_EQ(second.GetQueueSize(Outbox::kLeaderboardQueue), 1u);
    EXPECT_STRCASEEQ(static_cast<const Outbox::TLeaderboardReport*>(second.GetQueueItem(Outbox::kLeaderboardQueue, 0))
                         ->mScore.c_str(),
                     "800");
    EXPECT_EQ(second.GetStoredUserCount(), 2u);

    // w-2 logs in later on another run: its report and values come back.
    const res::CResLock again = Save(second);
    Outbox third;
    // The switch comes after the save of the second outbox, which still looks at the same players
    // object. Made earlier, it would put the queue of w-1 under the name w-2.
    players.mWyndell = "w-2";
    third.SetCommunities(&players);
    ASSERT_TRUE(third.UnSerialize(again, 1.0f));
    ASSERT_TRUE(third.__RestoreData());
    ASSERT_EQ(third.GetQueueSize(Outbox::kLeaderboardQueue), 1u);
    const auto* report =
        static_cast<const Outbox::TLeaderboardReport*>(third.GetQueueItem(Outbox::kLeaderboardQueue, 0));
    EXPECT_STRCASEEQ(report->mLeaderboardId.c_str(), "ZF_Time_1_PRO");
    EXPECT_TRUE(report->mOwnBackEnd);
    // The text gave w-2 a single value, yet the restored array has the full 42 slots. ZF_Hat_Trick
    // is number 1, so its 55.0 lands at index 1.
    ASSERT_EQ(third.GetRestoredAchievements().size(), 42u);
    EXPECT_FLOAT_EQ(third.GetRestoredAchievements()[1], 55.0f);
    // w-1 of both communities is still kept.
    ASSERT_EQ(third.GetStoredUserCount(), 2u);
    EXPECT_TRUE(third.GetStoredUser(0)->mCommunity);
    EXPECT_STRCASEEQ(third.GetStoredUser(0)->mUserId.c_str(), "w-1");
    // This is the score 800, queued for w-1 in the first outbox and carried through two saves.
    EXPECT_EQ(third.GetStoredUser(0)->mPendingScores.size(), 1u);
    EXPECT_FALSE(third.GetStoredUser(1)->mCommunity);
    ASSERT_EQ(third.GetStoredUser(1)->mGameCenterAchievements.size(), 42u);
    EXPECT_FLOAT_EQ(third.GetStoredUser(1)->mGameCenterAchievements[0], 12.5f);
}

TEST_F(OutboxSave, ReportsQueuedWhileNobodyIsLoggedInWaitForTheFirstPlayer)
{
    Players nobody;
    Outbox offline;
    offline.SetCommunities(&nobody);
    // Both reports are for the own back end but no player is bound, so they are saved without an
    // owner and the platform service's list stays empty.
    offline.QueueLeaderboardReport(HStr("ZF_Check_3_Rookie"), HStr("500"), true);
    offline.QueueAchievementReport(2, 30.0f, true);
    const res::CResLock saved = Save(offline);
    EXPECT_EQ(saved(HStr("GameCenter")).GetCount(), 0u);

    Outbox next;
    Players players;
    next.SetCommunities(&players);
    ASSERT_TRUE(next.UnSerialize(saved, 1.0f));
    // The restore reports failure and leaves the data alone, so it can be tried again later.
    EXPECT_FALSE(next.__RestoreData()); // nobody yet
    // Saved again before anyone logs in: the waiting reports stay.
    Outbox later;
    later.SetCommunities(&players);
    ASSERT_TRUE(later.UnSerialize(Save(next), 1.0f));
    // Once w-9 is bound, the restore hands over the ownerless reports to this player. Each queue
    // then has one item and no stored record is left.
    players.mWyndell = "w-9";
    ASSERT_TRUE(later.__RestoreData());
    EXPECT_EQ(later.GetQueueSize(Outbox::kLeaderboardQueue), 1u);
    EXPECT_EQ(later.GetQueueSize(Outbox::kAchievementQueue), 1u);
    EXPECT_EQ(later.GetStoredUserCount(), 0u);
    // A player without a stored record counts as restored.
    EXPECT_EQ(later.GetRestoredAchievements().size(), 42u);
}

// The next run reads them and queues the same reports again: the block
// keeps one copy, so a game that changed nothing saves the same bytes.
TEST_F(OutboxSave, ReportsWaitingForAPlayerAreKeptOnceAcrossRuns)
{
    Players nobody;
    // Stands for one run of the game that queues the same two reports while nobody is logged in.
    auto run = [&nobody](Outbox& outbox) {
        outbox.SetCommunities(&nobody);
        outbox.QueueAchievementReport(2, 30.0f, true);
        outbox.QueueLeaderboardReport(HStr("ZF_Check_3_Rookie"), HStr("500"), true);
    };
    Outbox first;
    run(first);
    const res::CResLock one = Save(first);
    Outbox second;
    // The stored copies are read before the same reports are queued again, so the second save has
    // both at hand and must not write them twice.
    ASSERT_TRUE(second.UnSerialize(one, 1.0f));
    run(second);
    const res::CResLock two = Save(second);
    EXPECT_EQ(one(HStr("Wyndell")).GetCount(), 1u);
    EXPECT_EQ(two(HStr("Wyndell")).GetCount(), 1u);
    // One item in each queue means that the copy from the file was not added to the one queued in
    // this run.
    EXPECT_EQ(second.GetQueueSize(Outbox::kAchievementQueue), 1u);
    EXPECT_EQ(second.GetQueueSize(Outbox::kLeaderboardQueue), 1u);
    EXPECT_EQ(second.GetStoredUserCount(), 0u);
}

TEST_F(OutboxSave, ReadingChecksCountsIdsAndTypes)
{
    // Fifty values are offered for 42 slots, and the surplus must not make the array longer.
    std::string many = "{ .Wyndell [ { .UserID u .AchievementList {";
    for (int i = 0; i < 50; ++i) many += " .K" + std::to_string(i) + " 1.0";
    many += " } .PendingAchievementList [ { .ID 42 .Value 9.0 } { .ID -1 } { .Value 3.0 } { .ID \"x\" } "
            "{ .ID 3 .Value 9.0 } ] .PendingLeaderboardList 7 } 5 \"text\" ] .GameCenter { } }";
    Outbox outbox;
    ASSERT_TRUE(outbox.UnSerialize(Text(many), 1.0f));
    // The bare number and the text beside the record are skipped, and the empty GameCenter
    // dictionary adds nobody, so one user remains.
    ASSERT_EQ(outbox.GetStoredUserCount(), 1u);
    const Outbox::TDataToBeRestoredPerUser* record = outbox.GetStoredUser(0);
    EXPECT_EQ(record->mWyndellAchievements.size(), 42u);
    EXPECT_TRUE(record->mGameCenterAchievements.empty());
    // Valid numbers run from 0 to 41. That rules out 42 and -1, and the entries with no ID or a
    // text ID go too, which leaves number 3. The 7 in place of the score list counts as no scores.
    ASSERT_EQ(record->mPendingAchievements.size(), 1u);
    EXPECT_EQ(static_cast<const Outbox::TAchievementReport*>(record->mPendingAchievements[0])->mAchievement, 3u);
    EXPECT_TRUE(record->mPendingScores.empty());

    // Not a block at all.
    Outbox other;
    // An array in place of the dictionary is no failure: the read returns true and stores nobody.
    ASSERT_TRUE(other.UnSerialize(Text("[ 1 2 ]"), 1.0f));
    EXPECT_EQ(other.GetStoredUserCount(), 0u);
}

} // namespace
} // namespace qor
