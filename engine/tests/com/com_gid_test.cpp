// The community layer's ids: every text as the stored files and the wire
// spell it, in declaration order, and the case-insensitive identity that
// makes two spellings of one request type the same name.
#include <gtest/gtest.h>

#include <strings.h>

#include "com/comGID.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// Misspellings and letter case are part of the formats and kept.
const char* const kTexts[] = {"AskJoinGame",
                              "ResJoinGame",
                              "InfPlayerAdded",
                              "InfPlayerRemoved",
                              "ReadyToLoad",
                              "StartLoadNow",
                              "ResStartLoad",
                              "LoadFinished",
                              "KickPlayer",
                              "ReadyToStart",
                              "RefreshInfoPlayer",
                              "StartGameNow",
                              "EndGameNow",
                              "Multiplayer",
                              "CreateLocalGame",
                              "JoinLocalGame",
                              "AutoJoinLocalGame",
                              "StartGame",
                              "NewPlayerAdded",
                              "CreateLocalGame_begin",
                              "CreateLocalGame_error",
                              "CreateLocalGame_timeout",
                              "CreateLocalGame_end",
                              "JoinLocalGame_begin",
                              "JoinLocalGame_error",
                              "JoinLocalGame_timeout",
                              "JoinLocalGame_end",
                              "StartGameReady",
                              "BeginHostsSearch",
                              "StopHostsSearch",
                              "HostsSearchStopped",
                              "Halvern",
                              "GCenter",
                              "Dummy",
                              "wyndell",
                              "PlayerId",
                              "PlayerName",
                              "IsReadyToLoad",
                              "IsLeader",
                              "Faction",
                              "MatchId",
                              "ServerId",
                              "MatchName",
                              "MaxFactions",
                              "MinFactions",
                              "MaxPlayersForFaction",
                              "MinPlayersForFaction",
                              "MatchPassword",
                              "PasswordRequired",
                              "PlayersCount",
                              "ServerAddr",
                              "ServerPort",
                              "ServerConnId",
                              "GameName",
                              "GameMode",
                              "IsBoot",
                              "IsServer",
                              "IsQuickMatch",
                              "MatchBrowserId",
                              "MsgQuerySession",
                              "LoginName",
                              "Response",
                              "Nick",
                              "Friends",
                              "Password",
                              "Categories",
                              "Category",
                              "Rank",
                              "TimeScope",
                              "PlayerScope",
                              "MsgQueryLeaderboard",
                              "User",
                              "Friend",
                              "ColumnVal",
                              "ColumnFormattedVal",
                              "Columns",
                              "Date",
                              "Rows",
                              "Range",
                              "MyPlayerScore",
                              "valores",
                              "IdInGameCat",
                              "TextCat",
                              "MaxRows",
                              "NumColumns",
                              "ColumnTexts",
                              "MsgError",
                              "MsgDeveloperError",
                              "MsgQueryAchievement",
                              "Achievements",
                              "IdAchievement",
                              "TitleAch",
                              "Progress",
                              "ImageAch",
                              "Achieved_desc",
                              "Unachieved_desc",
                              "MaxPointsAch",
                              "HiddenAch",
                              "Completed",
                              "ReportAchivementProgress",
                              "Connect",
                              "Type",
                              "Params"};

// Walks the id table and kTexts side by side, so position counts as much as spelling. An id that
// is added, removed or moved in only one of them either changes the count or pairs later ids with
// the wrong text. A new id therefore needs its text at the same index here: index 0 pairs with
// "AskJoinGame", index 1 with "ResJoinGame".
TEST(ComGid, EveryTextInDeclarationOrder)
{
    // These tests have no fixture, so each one starts the string manager itself before it makes a
    // hashed name. When both run in one process, the second Init must report success too.
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    // This has to be a fatal check. The loop below is bounded by the id count and indexes kTexts
    // with it, so a shorter text table would be read past its end.
    ASSERT_EQ(std::size(kTexts), qor::com::kComGidCount);
    for (unsigned i = 0; i < qor::com::kComGidCount; ++i) {
        // Interned names keep the first spelling seen, so compare ignoring case.
        EXPECT_EQ(strcasecmp(qor::com::gComGids[i]->GetStr(), kTexts[i]), 0) << i << " " << kTexts[i];
        // The check above compares letters; this one compares identity. A name made at run time
        // from the text must equal the declared id, which is what a lookup by key depends on. The
        // table holds pointers to the ids, hence the dereference.
        EXPECT_TRUE(*qor::com::gComGids[i] == HStr(kTexts[i])) << kTexts[i];
    }
}

// Pins down how far the tolerance goes: a difference in letter case is ignored, while any
// difference in the letters themselves makes another name. Correcting a misspelt id would
// therefore change the key and lose the match with stored data.
TEST(ComGid, NamesMatchIgnoringCaseOnly)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    struct TCase {
        // A reference, so each row tests the declared id itself and not a copy of it.
        const HStr& mId;
        const char* mText;
        // The expected result of comparing the two: true where only the case differs, false where
        // a character does.
        bool mSame;
    };
    // The false rows are near misses on purpose. "ReportAchievementProgress" has one more 'e' than
    // the id, "AchievedDesc" lacks the underscore, and "ColumnFormattedValue" goes on for two
    // letters after "Val". A comparison by prefix or by likeness would accept some of them.
    const TCase cases[] = {
        {qor::com::gid_wyndell, "WYNDELL", true},
        {qor::com::gid_Connect, "connect", true},
        {qor::com::gid_ReportAchivementProgress, "reportachivementprogress", true},
        // The correctly spelled word is another key.
        {qor::com::gid_ReportAchivementProgress, "ReportAchievementProgress", false},
        {qor::com::gid_valores, "Values", false},
        {qor::com::gid_Achieved_desc, "AchievedDesc", false},
        {qor::com::gid_ColumnFormattedVal, "ColumnFormattedValue", false},
    };
    // A non-fatal check, so one wrong row does not hide the rest; the text is printed to tell
    // which row failed.
    for (const TCase& c : cases) EXPECT_EQ(c.mId == HStr(c.mText), c.mSame) << c.mText;
}

} // namespace
