// libFuzzer target: a binary document read as every match dictionary, and,
// when it is a property table's dictionary, as a player's game-info table
// through every typed getter and setter. Whatever the bytes, texts stay
// within their fields and the setters keep the table readable.
// Coverage: engine/src/com/GameTypes.cpp engine/src/com/CGameTypes.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "com/CGameTypes.h"
#include "res/CUnmanagedRes.h"
#include "res/util_io.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// Larger inputs are skipped, which also keeps the later cast of the size to 32 bits lossless.
constexpr std::size_t kMaxInput = 1 << 16;

// Aborts by itself instead of using assert, so the checks still work when NDEBUG is defined;
// libFuzzer reports the abort as a crash.
void Require(bool condition)
{
    if (!condition) std::abort();
}

// Gives the same root to every reader whatever its shape, so each one also meets missing keys and
// values of the wrong type.
void ReadDictionaries(const res::CResLock& root)
{
    comGameInfo game;
    vynNetInt64 a, b;
    com::LoadCreateBrowserParams(root, &game, &a);
    // Looks for the terminating zero within the size of the field. A strlen here would itself run
    // past the end of a field that lacks one.
    Require(std::memchr(game.mName, 0, sizeof(game.mName)) && std::memchr(game.mMode, 0, sizeof(game.mMode)));
    com::LoadQuickMatchRemoveMatchParams(root, &a, &b);
    com::LoadQuickMatchServerParams(root, &a, &b);
    comServerAddr address;
    unsigned short faction = 0;
    com::LoadJoinQuickMatchParams(root, &a, &b, &address, &faction);
    Require(std::memchr(address.mHost, 0, sizeof(address.mHost)) != nullptr);
    comFactionsInfo factions;
    HStr name, gameName, mode;
    bool boot = false;
    com::LoadQuickMatchPlayerParams(root, &factions, &name, &a, &gameName, &mode, &boot);
    // What was read writes and reads back the same.
    res::CUnmanagedRes again;
    com::CreateJoinQuickMatchParams(&again, a, b, address, faction);
    comServerAddr back;
    // Only the address is compared, so the other outputs are null and the reader has to accept
    // that.
    com::LoadJoinQuickMatchParams(res::CResLock(&again), nullptr, nullptr, &back, nullptr);
    Require(back == address);
}

// Needs the property registry to be running. The table and the player are locals, so they are
// destroyed on return, before the caller ends the registry.
void UseTable(const res::CResLock& root)
{
    comPlayerInfo player;
    CPropTable table;
    if (!vyn::CNetData::CreatePropTableFromEditRes(&table, root)) return;
    player.SetPlayerGameInfo(table);
    // Refers to the player's own table, so changes made through the player's setters and through
    // the free functions land in the same place.
    CPropTable& t = player.mTable;
    (void)GetPlayerNameFromTable(t), (void)GetGameNameFromTable(t), (void)GetGameModeFromTable(t);
    (void)GetMatchNameFromTable(t), (void)GetMatchPasswordFromTable(t), (void)GetServerAddrFromTable(t);
    (void)GetServerIdFromTable(t), (void)GetMatchIdFromTable(t), (void)GetServerConnIdFromTable(t);
    (void)GetPlayersCountFromTable(t), (void)GetMinFactionsFromTable(t), (void)GetMaxFactionsFromTable(t);
    (void)GetMinPlayersForFactionFromTable(t), (void)GetMaxPlayersForFactionFromTable(t);
    (void)GetIsQuickMatchFromTable(t), (void)GetPasswordRequiredFromTable(t), (void)GetIsServerFromTable(t);
    (void)player.GetGameInfoIsBoot(), (void)player.GetGameInfoReadyToLoad();

    // Each setter leaves the value its getter reads.
    const unsigned short faction = static_cast<unsigned short>(player.GetGameInfoFaction() + 1);
    // The new value is one above the stored one, so a setter that did nothing would fail the next
    // check. The cast wraps 65535 to 0.
    player.SetGameInfoFaction(faction);
    Require(player.GetGameInfoFaction() == faction);
    const vynNetInt64 id(player.GetGameInfoPlayerId().Get() + 1);
    player.SetGameInfoPlayerId(id);
    Require(player == id);
    player.SetGameInfoPlayerName(HStr("fuzz"));
    Require(HStr(player.GetGameInfoPlayerName()) == HStr("fuzz"));
    // Flips whatever the input held, so either value can be written.
    player.SetGameInfoIsLeader(!player.GetGameInfoIsLeader());
    comServerAddr address;
    address.Set("host", 1, vynNetInt64(2));
    SetServerAddrToTable(&t, address);
    Require(GetServerPortFromTable(t) == 1);
    // These two come last because they change modified marks, and no value is checked after them.
    ForcePlayerIdModified(&t);
    ClearMatchIdModified(&t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    // The string manager is started once per process, before any hash string is made or document
    // loaded.
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init();
    (void)sStarted;
    res::CUnmanagedRes document;
    if (!res::LoadResFromMemory(data, static_cast<std::uint32_t>(size), document)) return 0;
    const res::CResLock root(&document);
    // Runs before the registry is started, so these readers have to work without it.
    ReadDictionaries(root);
    // A fresh definition registry per input.
    if (!CPropHolder::StartGlobal()) std::abort();
    UseTable(root);
    // Reached also when UseTable returns early, so no property definition carries over to the next
    // input.
    CPropHolder::EndGlobal();
    return 0;
}
