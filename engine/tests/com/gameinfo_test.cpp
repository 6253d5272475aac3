// Multiplayer game-info tables: the getters' defaults, the setter rule and
// the modified flags, the records' bounded copies and equality, and the
// match dictionaries.
#include <string>

#include "com_fixture.h"

#include "com/CGameTypes.h"
#include "vyn/net/msg/NetPropTypes.h"

namespace {

using namespace qor;
using namespace qor::comtest;
using res::CResLock;

// Each test works with a global property holder of its own. SetUp puts aside whatever
// CPropDef::mHolder pointed to and starts a new one, and TearDown ends that one and puts the first
// back, so nothing a test does to the holder reaches the tests after it.
class GameInfoTest : public ComTest {
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        // The pointer is saved before it is nulled, and nulled before StartGlobal, so the start
        // happens with no holder in place. TearDown depends on this saved value.
        mOuterHolder = CPropDef::mHolder;
        CPropDef::mHolder = nullptr;
        ASSERT_TRUE(CPropHolder::StartGlobal());
    }
    void TearDown() override
    {
        // The test's holder is ended while it is still the current one. With these two lines
        // swapped, the outer holder would be in mHolder at the time of EndGlobal.
        CPropHolder::EndGlobal();
        CPropDef::mHolder = mOuterHolder;
    }
    // The lookup takes the type as well as the name, since entries are found by both. The tests
    // call it only for entries they have already set, so the index given to GetFlags is a valid
    // one.
    static std::uint16_t Flags(const CPropTable& table, const char* key, const CPropType* type)
    {
        return table.GetFlags(table.Find(HStr(key), type));
    }

    // Only kept between SetUp and TearDown; the fixture does not free it.
    CPropHolder* mOuterHolder = nullptr;
};

TEST_F(GameInfoTest, GettersDefaults)
{
    const CPropTable empty;
    EXPECT_TRUE(GetPlayerIdFromTable(empty) == vynNetUnicIdInvalid);
    EXPECT_TRUE(GetServerIdFromTable(empty) == vynNetUnicIdInvalid);
    EXPECT_TRUE(GetMatchIdFromTable(empty) == vynNetUnicIdInvalid);
    EXPECT_TRUE(GetServerConnIdFromTable(empty) == vynNetUnicIdInvalid);
    for (const char* text :
         {GetPlayerNameFromTable(empty), GetGameNameFromTable(empty), GetGameModeFromTable(empty),
          GetMatchNameFromTable(empty), GetMatchPasswordFromTable(empty), GetServerAddrFromTable(empty)})
        EXPECT_STREQ(text, "");
    struct TCase {
        unsigned short (*mGet)(const CPropTable&);
        unsigned short mDefault;
    };
    // Port, faction and player count fall back to 0, but the four limits fall back to 1, so an
    // empty table still describes one faction of one player.
    const TCase shorts[] = {{GetServerPortFromTable, 0},          {GetFactionFromTable, 0},
                            {GetPlayersCountFromTable, 0},        {GetMinFactionsFromTable, 1},
                            {GetMaxFactionsFromTable, 1},         {GetMinPlayersForFactionFromTable, 1},
                            {GetMaxPlayersForFactionFromTable, 1}};
    for (const TCase& c : shorts) EXPECT_EQ(c.mGet(empty), c.mDefault);
    for (bool (*get)(const CPropTable&) :
         {GetIsReadyToLoadFromTable, GetIsLeaderFromTable, GetIsBootFromTable, GetIsQuickMatchFromTable,
          GetPasswordRequiredFromTable, GetIsServerFromTable})
        EXPECT_FALSE(get(empty));

    // An entry reached through a pointer reads too; one of another type does not.
    CPropTable table;
    // The table is given the address of this local, so the local has to stay alive while the
    // getter reads 3 through it.
    unsigned short faction = 3;
    ASSERT_NE(table.AddPointer(HStr("Faction"), &faction), CPropTableConst::INVALID_PROPERTY);
    // The literal 9 makes this an int entry. The getter asks for an unsigned short of that name,
    // finds none and gives its default of 0.
    ASSERT_NE(table.Add(HStr("PlayersCount"), 9), CPropTableConst::INVALID_PROPERTY);
    EXPECT_EQ(GetFactionFromTable(table), 3);
    EXPECT_EQ(GetPlayersCountFromTable(table), 0) << "an int entry is not the unsigned 16-bit key";
}

TEST_F(GameInfoTest, SetterRuleAndModifiedFlags)
{
    CPropTable table;
    SetFactionToTable(&table, 2);
    const CPropType* u16 = PropTypeOf<unsigned short>();
    EXPECT_EQ(GetFactionFromTable(table), 2);
    // The first set leaves its own mark on the new entry. Clearing it here means that a flag seen
    // later can only come from the set that follows.
    table.ClearAllModified();
    SetFactionToTable(&table, 2);
    EXPECT_EQ(Flags(table, "Faction", u16), 0) << "the same value changes nothing";
    SetFactionToTable(&table, 4);
    EXPECT_EQ(GetFactionFromTable(table), 4);
    EXPECT_EQ(Flags(table, "Faction", u16), 1);
    // The change from 2 to 4 wrote into the existing entry; a second "Faction" entry would make
    // the size 2.
    EXPECT_EQ(table.GetSize(), 1u);

    SetPlayerNameToTable(&table, HStr("Ann"));
    table.ClearAllModified();
    SetPlayerNameToTable(&table, HStr("ann"));
    EXPECT_EQ(Flags(table, "PlayerName", PropTypeOf<HStr>()), 0) << "names compare by identity, ignoring case";

    // The address's three keys in order.
    comServerAddr address;
    address.Set("10.0.0.1", 7777, vynNetInt64(42));
    SetServerAddrToTable(&table, address);
    // "Faction" and "PlayerName" are already in the table, so the address keys are checked
    // relative to the first of them: port at +1, connection id at +2.
    const std::uint32_t at = table.Find(HStr("ServerAddr"), PropTypeOf<HStr>());
    EXPECT_TRUE(table.GetName(at + 1) == HStr("ServerPort"));
    EXPECT_TRUE(table.GetName(at + 2) == HStr("ServerConnId"));
    EXPECT_STREQ(GetServerAddrFromTable(table), "10.0.0.1");
    EXPECT_EQ(GetServerPortFromTable(table), 7777);
    EXPECT_TRUE(GetServerConnIdFromTable(table) == vynNetInt64(42));

    // Clear and Force act on the id entries whatever their values.
    const CPropType* id = PropTypeOf<vynNetInt64>();
    ForcePlayerIdModified(&table); // no entry: nothing
    EXPECT_EQ(table.Find(HStr("PlayerId"), id), CPropTableConst::INVALID_PROPERTY);
    // With the entry present, forcing raises the flag and clearing lowers it, although the value
    // stays 7 throughout. That is the difference from the setters, which leave the flag alone when
    // the value is the same.
    SetPlayerIdToTable(&table, vynNetInt64(7));
    ForcePlayerIdModified(&table);
    EXPECT_EQ(Flags(table, "PlayerId", id), 1);
    ClearPlayerIdModified(&table);
    EXPECT_EQ(Flags(table, "PlayerId", id), 0);
    SetMatchIdToTable(&table, vynNetInt64(8));
    ForceMatchIdModified(&table);
    // No "ServerId" entry was ever added here, so this call has nothing to clear, and the mark on
    // "MatchId" must survive it.
    ClearServerIdModified(&table);
    EXPECT_EQ(Flags(table, "MatchId", id), 1);
}

TEST_F(GameInfoTest, PlayersCompareByIdAndMerge)
{
    comPlayerInfo a, b;
    EXPECT_TRUE(a == b) << "two players without ids are equal";
    EXPECT_TRUE(a == vynNetUnicIdInvalid);
    a.SetGameInfoPlayerId(vynNetInt64(5));
    EXPECT_FALSE(a == b);
    // The second player gets its id by way of a table instead of the direct setter, which shows
    // that SetPlayerGameInfo takes over the entries it is given.
    CPropTable info;
    SetPlayerIdToTable(&info, vynNetInt64(5));
    SetIsLeaderToTable(&info, true);
    b.SetPlayerGameInfo(info);
    // Only b was made leader, yet the two are equal: the id alone decides.
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(b.GetGameInfoIsLeader());
}

TEST_F(GameInfoTest, RecordsBoundedCopiesAndEquality)
{
    comGameInfo game;
    game.Set("hockey", "duel");
    // A text that does not fit is refused, not cut. The two texts are handled separately, so the
    // same call keeps the old name "hockey" and still takes the new mode "team".
    const std::string tooLong(200, 'x');
    game.Set(tooLong.c_str(), "team");
    EXPECT_STREQ(game.mName, "hockey");
    EXPECT_STREQ(game.mMode, "team");
    comGameInfo other;
    // Names and modes compare without letter case, unlike the hosts below.
    other.Set("HOCKEY", "Team");
    EXPECT_TRUE(game == other);

    comServerAddr a, b;
    a.Set("Host", 1, vynNetInt64(3));
    b.Set("host", 1, vynNetInt64(3));
    EXPECT_FALSE(a == b) << "hosts compare with letter case";
    b.Set("Host", 1, vynNetInt64(3));
    EXPECT_TRUE(a == b);
    b.Set(std::string(64, 'h').c_str(), 1, vynNetInt64(3));
    EXPECT_STREQ(b.mHost, "Host") << "64 characters and the terminator do not fit";

    comServerInfo info;
    info.mGame = game;
    // A null argument is accepted: the game stored just before stays, and the server id is the
    // invalid one.
    info.Set(nullptr);
    EXPECT_STREQ(info.mGame.mName, "hockey");
    EXPECT_TRUE(info.mServerId == comServerIdInvalid);
}

TEST_F(GameInfoTest, MatchDictionaries)
{
    comServerAddr address;
    // The connection id needs more than 32 bits; a copy through a 32-bit integer would come back
    // as 2.
    address.Set("match.host", 4000, vynNetInt64(0x100000002LL));
    res::CUnmanagedRes join;
    com::CreateJoinQuickMatchParams(&join, vynNetInt64(-2), vynNetInt64(9), address, 3);
    EXPECT_EQ(Keys(CResLock(&join)),
              Lower({"MatchId", "ServerId", "ServerAddr", "ServerPort", "ServerConnId", "Faction"}));
    // The id is stored as signed decimal text, so a negative one keeps its sign in the dictionary.
    EXPECT_STREQ(CResLock(&join).DictFind(HStr("MatchId")).AsChar(""), "-2");
    vynNetInt64 match, server;
    comServerAddr read;
    unsigned short faction = 0;
    com::LoadJoinQuickMatchParams(CResLock(&join), &match, &server, &read, &faction);
    EXPECT_TRUE(match == vynNetInt64(-2) && server == vynNetInt64(9));
    EXPECT_TRUE(read == address);
    EXPECT_EQ(faction, 3);

    // Without "ServerPort" the port reads 65535.
    res::CUnmanagedRes removal;
    com::CreateQuickMatchRemoveMatchParams(&removal, vynNetInt64(1), vynNetInt64(2));
    // The join loader also reads a removal dictionary, and it accepts null for each result the
    // caller does not want. Since read held port 4000 from the join above, 65535 must have been
    // written by this call.
    com::LoadJoinQuickMatchParams(CResLock(&removal), nullptr, nullptr, &read, nullptr);
    EXPECT_EQ(read.mPort, 65535);

    comGameInfo game;
    game.Set("hockey", "duel");
    res::CUnmanagedRes browser;
    com::CreateBrowserParams(&browser, game, vynNetInt64(77));
    EXPECT_EQ(Keys(CResLock(&browser)), Lower({"GameName", "GameMode", "MatchBrowserId"}));
    comGameInfo readGame;
    vynNetInt64 browserId;
    com::LoadCreateBrowserParams(CResLock(&browser), &readGame, &browserId);
    EXPECT_TRUE(readGame == game);
    EXPECT_TRUE(browserId == vynNetInt64(77));

    res::CUnmanagedRes player;
    // The four limits 4, 2, 5 and 1 all differ, so two of them swapped on the way in or out would
    // show in the checks below.
    com::CreateQuickMatchPlayerParams(&player, 4, 2, 5, 1, HStr("Ann"), vynNetInt64(6), HStr("hockey"), HStr("duel"),
                                      true);
    EXPECT_EQ(Keys(CResLock(&player)),
              Lower({"MaxFactions", "MinFactions", "MaxPlayersForFaction", "MinPlayersForFaction", "PlayerName",
                     "PlayerId", "GameName", "GameMode", "IsBoot"}));
    comFactionsInfo factions;
    HStr name, gameName, mode;
    vynNetInt64 playerId;
    bool boot = false;
    com::LoadQuickMatchPlayerParams(CResLock(&player), &factions, &name, &playerId, &gameName, &mode, &boot);
    EXPECT_EQ(factions.mMaxFactions, 4);
    EXPECT_EQ(factions.mMinFactions, 2);
    EXPECT_EQ(factions.mMaxPlayersForFaction, 5);
    EXPECT_EQ(factions.mMinPlayersForFaction, 1);
    EXPECT_TRUE(SameText(name, "Ann") && playerId == vynNetInt64(6) && boot);

    res::CUnmanagedRes server2;
    com::CreateQuickMatchServerParams(&server2, vynNetInt64(3), vynNetInt64(4));
    // playerId and match still hold 6 and -2 from earlier loads, so 3 and 4 can only come from
    // this one.
    com::LoadQuickMatchServerParams(CResLock(&server2), &playerId, &match);
    EXPECT_TRUE(playerId == vynNetInt64(3) && match == vynNetInt64(4));
}

} // namespace
