// The leaderboard results the outbox holds for the menus, and the
// community ids it names leaderboards and achievements by.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "game/StuffToBeSentManager.h"

namespace qor {
namespace {

using Outbox = CStuffToBeSentManager;
using HStr = Outbox::HStrNS;
using Row = Outbox::TLeaderboard::TRow;

// Builds an answer from literal rows. push_back() returns null when a row could not be added,
// which is reported here rather than showing up later as a wrong count. Without a player,
// mHasPlayerRow is left as the answer starts out, and that decides whether storing it touches the
// player data.
Outbox::TLeaderboardAnswer Answer(std::initializer_list<Row> rows, const Row* player = nullptr)
{
    Outbox::TLeaderboardAnswer answer;
    for (const Row& row : rows) EXPECT_NE(answer.mRows.push_back(row), nullptr);
    if (player) {
        answer.mHasPlayerRow = true;
        answer.mPlayerRow = *player;
    }
    return answer;
}

TEST(OutboxResults, NoResultHeldGivesTheDefaults)
{
    Outbox outbox;
    // The getters must cope with a missing result for every type. Zero, an empty text and false
    // stand for "nothing held", and only the search uses -1, because 0 is a valid position.
    for (auto type : {Outbox::kChallenge, Outbox::kTimeAttack, Outbox::kEndurance}) {
        EXPECT_FALSE(outbox.ExistsLeaderboard(type, 1, 0, true));
        EXPECT_EQ(outbox.__SearchLeaderboard(type, 1, 0, true), -1);
        EXPECT_EQ(outbox.GetLeaderboardRowsCount(type, 1, 0, true), 0u);
        EXPECT_EQ(outbox.GetPlayerRank(type, 1, 0, true), 0u);
        EXPECT_EQ(outbox.GetPlayerScore(type, 1, 0, true), 0);
        EXPECT_STRCASEEQ(outbox.GetPlayerNick(type, 1, 0, true).c_str(), "");
        EXPECT_FALSE(outbox.IsLeaderboardBeingLoaded(type, 1, 0, true));
        // Row 0 is asked for although there is no result at all, so the lookup has to fail before
        // any row is read.
        EXPECT_EQ(outbox.GetLeaderboardRankPerRow(type, 1, 0, 0, true), 0u);
        EXPECT_EQ(outbox.GetLeaderboardScorePerRow(type, 1, 0, 0, true), 0);
        EXPECT_STRCASEEQ(outbox.GetLeaderboardNickPerRow(type, 1, 0, 0, true).c_str(), "");
    }
}

TEST(OutboxResults, AnAnswerIsStoredPerKeyAndALaterOneReplacesItsRows)
{
    Outbox outbox;
    // A row is given as nick, score, rank and a flag. The score of 6000000000 does not fit into 32
    // bits, so a narrower type anywhere on the way would show up below.
    const Row me{HStr("me"), 6000000000LL, 7, false};
    outbox.StoreLeaderboardAnswer(Outbox::kChallenge, 3, 1, true,
                                  Answer({{HStr("ann"), 9000000000LL, 1, true}, {HStr("bob"), 800, 2, false}}, &me));
    // The friends ranking of the same challenge is a result of its own.
    outbox.StoreLeaderboardAnswer(Outbox::kChallenge, 3, 1, false, Answer({{HStr("cy"), 50, 1, true}}));

    // Each of the three checks after this one changes a single part of the key, the challenge, the
    // difficulty or the type, and must find nothing.
    ASSERT_TRUE(outbox.ExistsLeaderboard(Outbox::kChallenge, 3, 1, true));
    EXPECT_FALSE(outbox.ExistsLeaderboard(Outbox::kChallenge, 4, 1, true));
    EXPECT_FALSE(outbox.ExistsLeaderboard(Outbox::kChallenge, 3, 2, true));
    EXPECT_FALSE(outbox.ExistsLeaderboard(Outbox::kTimeAttack, 3, 1, true));
    // Two rows against one: the world and friends results share type, challenge and difficulty,
    // and only the last argument keeps them apart.
    EXPECT_EQ(outbox.GetLeaderboardRowsCount(Outbox::kChallenge, 3, 1, true), 2u);
    EXPECT_EQ(outbox.GetLeaderboardRowsCount(Outbox::kChallenge, 3, 1, false), 1u);
    EXPECT_EQ(outbox.GetLeaderboardScorePerRow(Outbox::kChallenge, 3, 1, 0, true), 9000000000LL);
    EXPECT_STRCASEEQ(outbox.GetLeaderboardNickPerRow(Outbox::kChallenge, 3, 1, 1, true).c_str(), "bob");
    EXPECT_EQ(outbox.GetLeaderboardRankPerRow(Outbox::kChallenge, 3, 1, 1, true), 2u);
    EXPECT_STRCASEEQ(outbox.GetLeaderboardNickPerRow(Outbox::kChallenge, 3, 1, 0, false).c_str(), "cy");
    // A row index equal to the count is outside.
    EXPECT_EQ(outbox.GetLeaderboardRankPerRow(Outbox::kChallenge, 3, 1, 2, true), 0u);
    EXPECT_STRCASEEQ(outbox.GetLeaderboardNickPerRow(Outbox::kChallenge, 3, 1, 2, true).c_str(), "");
    EXPECT_EQ(outbox.GetPlayerRank(Outbox::kChallenge, 3, 1, true), 7u);
    EXPECT_EQ(outbox.GetPlayerScore(Outbox::kChallenge, 3, 1, true), 6000000000LL);
    EXPECT_STRCASEEQ(outbox.GetPlayerNick(Outbox::kChallenge, 3, 1, true).c_str(), "me");
    EXPECT_FALSE(outbox.IsLeaderboardBeingLoaded(Outbox::kChallenge, 3, 1, true));

    // A second answer without a player row: rows replaced, player kept.
    outbox.StoreLeaderboardAnswer(Outbox::kChallenge, 3, 1, true, Answer({{HStr("dee"), 5, 1, false}}));
    // The new answer replaces the two old rows instead of adding to them, so the count drops to 1.
    // It has no player row, and so rank 7 and the nick from the first answer stay.
    EXPECT_EQ(outbox.GetLeaderboardRowsCount(Outbox::kChallenge, 3, 1, true), 1u);
    EXPECT_STRCASEEQ(outbox.GetLeaderboardNickPerRow(Outbox::kChallenge, 3, 1, 0, true).c_str(), "dee");
    EXPECT_EQ(outbox.GetPlayerRank(Outbox::kChallenge, 3, 1, true), 7u);
    EXPECT_STRCASEEQ(outbox.GetPlayerNick(Outbox::kChallenge, 3, 1, true).c_str(), "me");
    // Positions follow the order of first storing, world at 0 and friends at 1. Replacing the
    // world result's rows did not move it.
    EXPECT_EQ(outbox.__SearchLeaderboard(Outbox::kChallenge, 3, 1, true), 0);
    EXPECT_EQ(outbox.__SearchLeaderboard(Outbox::kChallenge, 3, 1, false), 1);

    // An empty answer leaves a result with no rows.
    outbox.StoreLeaderboardAnswer(Outbox::kChallenge, 3, 1, true, Answer({}));
    // A result without rows still exists, so a caller can tell an empty ranking from one that was
    // never answered.
    EXPECT_TRUE(outbox.ExistsLeaderboard(Outbox::kChallenge, 3, 1, true));
    EXPECT_EQ(outbox.GetLeaderboardRowsCount(Outbox::kChallenge, 3, 1, true), 0u);

    // End() drops the held results as well as the queued items.
    outbox.End();
    EXPECT_FALSE(outbox.ExistsLeaderboard(Outbox::kChallenge, 3, 1, true));
}

TEST(OutboxResults, EnduranceHasOneResultPerDifficultyAndCommunity)
{
    Outbox outbox;
    // Endurance ignores the challenge number. The answers for challenges 0 and 5 land in the same
    // result, so bob replaces ann, and asking with 9 or 1 finds that result too.
    outbox.StoreLeaderboardAnswer(Outbox::kEndurance, 0, 2, true, Answer({{HStr("ann"), 10, 1, false}}));
    outbox.StoreLeaderboardAnswer(Outbox::kEndurance, 5, 2, true, Answer({{HStr("bob"), 20, 1, false}}));
    EXPECT_EQ(outbox.__SearchLeaderboard(Outbox::kEndurance, 9, 2, true), 0);
    EXPECT_STRCASEEQ(outbox.GetLeaderboardNickPerRow(Outbox::kEndurance, 1, 2, 0, true).c_str(), "bob");
    // Difficulty and the world or friends choice still belong to the endurance key, so changing
    // either one finds nothing.
    EXPECT_FALSE(outbox.ExistsLeaderboard(Outbox::kEndurance, 5, 1, true));
    EXPECT_FALSE(outbox.ExistsLeaderboard(Outbox::kEndurance, 5, 2, false));

    // Types above 2 neither store nor find.
    const auto bad = static_cast<Outbox::EChallangeType>(3);
    outbox.StoreLeaderboardAnswer(bad, 1, 0, true, Answer({{HStr("x"), 1, 1, false}}));
    EXPECT_FALSE(outbox.ExistsLeaderboard(bad, 1, 0, true));
    // The refused answer had difficulty 0. Finding nothing here shows that it was not filed under
    // endurance, the last known type, either.
    EXPECT_EQ(outbox.__SearchLeaderboard(Outbox::kEndurance, 0, 0, true), -1);
}

TEST(OutboxIds, LeaderboardIdsPerCommunityAndDevice)
{
    // Ids count challenges from 1, so challenge 9 becomes "10". Own ids have an ending for each
    // difficulty, _Rookie, _PRO and _HARD, while the platform service uses _PRO_HARD for both 1
    // and 2. Endurance ids carry no number, which is why challenge 77 changes nothing.
    const struct {
        Outbox::EChallangeType type;
        std::uint32_t challenge; // from 0
        std::uint32_t difficulty;
        const char* own;       // own back end (any device)
        const char* service;   // platform service, phone
        const char* serviceHD; // platform service, tablet
    } cases[] = {
        {Outbox::kChallenge, 0, 0, "ZF_Check_1_Rookie", "ZF_Check_1_Rookie", "ZF_Check_1_Rookie_HD"},
        {Outbox::kChallenge, 0, 1, "ZF_Check_1_PRO", "ZF_Check_1_PRO_HARD", "ZF_Check_1_PRO_HARD_HD"},
        {Outbox::kChallenge, 9, 2, "ZF_Check_10_HARD", "ZF_Check_10_PRO_HARD", "ZF_Check_10_PRO_HARD_HD"},
        {Outbox::kTimeAttack, 4, 0, "ZF_Time_5_Rookie", "ZF_Time_5_Rookie", "ZF_Time_5_Rookie_HD"},
        {Outbox::kTimeAttack, 9, 1, "ZF_Time_10_PRO", "ZF_Time_10_PRO_HARD", "ZF_Time_10_PRO_HARD_HD"},
        {Outbox::kEndurance, 0, 2, "ZF_Endurance_HARD", "ZF_Endurance_PRO_HARD", "ZF_Endurance_PRO_HARD_HD"},
        {Outbox::kEndurance, 77, 0, "ZF_Endurance_Rookie", "ZF_Endurance_Rookie", "ZF_Endurance_Rookie_HD"},
        // Past the tenth challenge only the endings remain.
        {Outbox::kChallenge, 10, 0, "_Rookie", "_Rookie", "_Rookie_HD"},
        {Outbox::kTimeAttack, 12, 2, "_HARD", "_PRO_HARD", "_PRO_HARD_HD"},
        // A type or difficulty outside the tables gives nothing at all.
        {static_cast<Outbox::EChallangeType>(3), 0, 0, "", "", ""},
        {Outbox::kChallenge, 0, 3, "", "", ""},
    };
    // The constructor argument tells whether the device is a tablet, and it affects only the ids
    // for the platform service.
    const Outbox phone(false);
    const Outbox tablet(true);
    for (const auto& c : cases) {
        EXPECT_STREQ(phone.GetLeaderboardName(c.type, c.challenge, c.difficulty, true).c_str(), c.own) << c.own;
        // The own back end gets the same id from phone and tablet, so both report to one board.
        // Only the service id gains _HD on a tablet.
        EXPECT_STREQ(tablet.GetLeaderboardName(c.type, c.challenge, c.difficulty, true).c_str(), c.own) << c.own;
        EXPECT_STREQ(phone.GetLeaderboardName(c.type, c.challenge, c.difficulty, false).c_str(), c.service);
        EXPECT_STREQ(tablet.GetLeaderboardName(c.type, c.challenge, c.difficulty, false).c_str(), c.serviceHD);
    }
    // What the game modes are handed is the same id.
    Outbox modes(true);
    // This overload takes the game modes' own type. Challenge 1 becomes "2", difficulty 1 becomes
    // _PRO_HARD and the tablet adds _HD.
    EXPECT_STREQ(modes.GetLeaderboardName(ELeaderboardType::TimeAttack, 1, 1, false).c_str(), "ZF_Time_2_PRO_HARD_HD");
}

TEST(OutboxIds, AchievementIdsPerCommunityAndDevice)
{
    // Some ids start with ZF_ and others with ZFH_, with no pattern in the number, so the rows
    // sample both. 41 is the last number with an id, and 42 gives an empty one.
    const struct {
        std::uint32_t achievement;
        const char* id;
    } cases[] = {{0, "ZF_Close_call"},
                 {7, "ZFH_Untouchable"},
                 {21, "ZF_Hows_She_Goin"},
                 {24, "ZFH_Thou_Shall_Not_Pass"},
                 {26, "ZF_Though_Guy"},
                 {35, "ZFH_Check_Alley_VIII"},
                 {40, "ZF_Broken_Ice"},
                 {41, "ZF_Brevinar_Fan"},
                 {42, ""}};
    const Outbox phone(false);
    const Outbox tablet(true);
    for (const auto& c : cases) {
        // The ending is added even when there is no id: for 42 the tablet's service name is "_HD",
        // unlike leaderboard names, which stay empty for a type or difficulty outside the tables.
        const std::string hd = std::string(c.id) + "_HD";
        EXPECT_STREQ(phone.GetAchievementName(c.achievement, true).c_str(), c.id);
        EXPECT_STREQ(phone.GetAchievementName(c.achievement, false).c_str(), c.id);
        EXPECT_STREQ(tablet.GetAchievementName(c.achievement, true).c_str(), c.id);
        EXPECT_EQ(tablet.GetAchievementName(c.achievement, false).c_str(), hd);
    }
    // Every achievement has an id of its own.
    for (std::uint32_t a = 0; a < Outbox::kAchievementCount; ++a)
        for (std::uint32_t b = a + 1; b < Outbox::kAchievementCount; ++b)
            EXPECT_STRNE(phone.GetAchievementName(a, true).c_str(), phone.GetAchievementName(b, true).c_str());
}

// The own back end's catalogue lists exactly the ids the game reports
// there: a board or achievement missing from it would be refused on every
// report, one the game never names would be a board nobody can reach.
TEST(OutboxIds, TheOwnBackEndsCatalogueHoldsExactlyItsIds)
{
    std::ifstream file(QOR_DATA_SOURCE "/community/catalogue.txt");
    ASSERT_TRUE(file) << "the catalogue is read from the source tree";
    // The extra parentheses around the first iterator are needed. Without them the line would
    // declare a function instead of a string.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Everything before this word is read as boards and everything after it as achievements, so
    // the catalogue has to list the boards first.
    const std::size_t split = text.find(".Achievements");
    ASSERT_NE(split, std::string::npos);
    // Collects the quoted ids that start within a part of the text. The result is a set, so the
    // order in the catalogue does not matter and a repeated id counts once.
    auto ids = [&](std::size_t from, std::size_t to) {
        std::set<std::string> out;
        // When nothing more is found, find() returns npos, the largest value, so the test against
        // the end also stops the loop there.
        for (std::size_t at = text.find(".Id \"", from); at < to; at = text.find(".Id \"", at + 1)) {
            // The search text .Id " is five characters long, so begin is the first character of
            // the id, and the copy ends before the closing quote.
            const std::size_t begin = at + 5;
            out.insert(text.substr(begin, text.find('"', begin) - begin));
        }
        return out;
    };
    // The default device will do, because the own back end's ids are the same on phone and tablet.
    const Outbox outbox;
    std::set<std::string> boards;
    for (const auto type : {Outbox::kChallenge, Outbox::kTimeAttack})
        for (std::uint32_t c = 0; c < Outbox::kChallengesPerType; ++c)
            for (std::uint32_t d = 0; d < 3; ++d) boards.insert(outbox.GetLeaderboardName(type, c, d, true).c_str());
    // Endurance ignores the challenge, so 0 is enough and adds one board per difficulty.
    for (std::uint32_t d = 0; d < 3; ++d)
        boards.insert(outbox.GetLeaderboardName(Outbox::kEndurance, 0, d, true).c_str());
    std::set<std::string> achievements;
    for (std::uint32_t a = 0; a < Outbox::kAchievementCount; ++a)
        achievements.insert(outbox.GetAchievementName(a, true).c_str());
    // Comparing whole sets fails in both directions, for an id the catalogue lacks and for one
    // that the game never builds.
    EXPECT_EQ(ids(0, split), boards);
    EXPECT_EQ(ids(split, text.size()), achievements);
}

} // namespace
} // namespace qor
