// Typed access to the multiplayer keys of property tables (com/CGameTypes.h).
#include "com/CGameTypes.h"

#include "com/comGID.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/net/msg/NetPropTypes.h"

namespace qor {

namespace {

using HStr = com::HStr;

// The value of the entry of that name and type, stored in the table or
// reached through a pointer; null when there is none.
template <class T> const T* Lookup(const CPropTableConst& table, const HStr& key)
{
    // Name and type must both match, so an entry of the right name holding another type is not
    // found. A value held in the table itself wins over one reached through a pointer.
    std::uint32_t i = table.Find(key, PropTypeOf<T>());
    if (i != CPropTableConst::INVALID_PROPERTY) return static_cast<const T*>(table.GetValuePtr(i));
    i = table.Find(key, PropPointerTypeOf<T>());
    if (i == CPropTableConst::INVALID_PROPERTY) return nullptr;
    // The entry holds a T*, so GetValuePtr gives the address of that pointer and one more
    // dereference is needed. A null pointer in the entry reads as a missing value.
    const auto* slot = static_cast<T* const*>(table.GetValuePtr(i));
    return slot ? *slot : nullptr;
}

// T decides which entry type is searched. It is deduced from the default when not spelled out, so
// the default's type matters as much as its value.
template <class T> T Get(const CPropTable& table, const HStr& key, const T& def)
{
    const T* value = Lookup<T>(table, key);
    return value ? *value : def;
}

// Returns the stored string's own characters, not a copy, so callers should not hold the pointer
// across changes to the table. A missing entry gives an empty literal rather than null.
const char* GetText(const CPropTable& table, const HStr& key)
{
    const HStr* value = Lookup<HStr>(table, key);
    return value ? value->c_str() : "";
}

// Appends a missing entry; a different value is stored and marked modified.
template <class T> void Set(CPropTable* table, const HStr& key, const T& value)
{
    // This makes every setter below a no-op on a null table.
    if (!table) return;
    // Unlike Lookup, this searches only for an entry holding the value itself; one reached through
    // a pointer is not written through.
    const std::uint32_t i = table->Find(key, PropTypeOf<T>());
    if (i == CPropTableConst::INVALID_PROPERTY) {
        (void)table->Add(key, value);
        return;
    }
    // Read without write access, which would mark the entry modified.
    const auto* current = static_cast<const T*>(static_cast<const CPropTableConst*>(table)->GetValuePtr(i));
    // Storing 4 over 4 stops here and leaves the modified mark as it was; storing 5 over 4 goes on
    // to the write.
    if (!current || *current == value) return;
    // Write access marks the entry modified.
    if (T* stored = static_cast<T*>(table->GetValuePtr(i))) *stored = value;
}

void SetModified(CPropTable* table, const HStr& key, bool modified)
{
    if (!table) return;
    // Only 64-bit entries are found, which is the type the id setters store.
    const std::uint32_t i = table->Find(key, PropTypeOf<vynNetInt64>());
    // A missing id is not added just to carry a mark.
    if (i == CPropTableConst::INVALID_PROPERTY) return;
    // Goes to the raw entry, so the mark changes without touching the value.
    auto& flags = table->GetPTable()->mRaw.entry(i)->mFlags;
    // Bit 0 is the modified mark and the other bits are kept: 6 becomes 7 when set, and 7 becomes
    // 6 when cleared. The cast narrows the result, which the operators widen to unsigned int.
    flags = static_cast<std::uint16_t>(modified ? flags | 1u : flags & ~1u);
}

} // namespace

// The id getters answer vynNetUnicIdInvalid when the table has no such entry, so callers can
// compare with that constant.
vynNetInt64 GetPlayerIdFromTable(const CPropTable& t) { return Get(t, com::gid_PlayerId, vynNetUnicIdInvalid); }
vynNetInt64 GetServerIdFromTable(const CPropTable& t) { return Get(t, com::gid_ServerId, vynNetUnicIdInvalid); }
vynNetInt64 GetMatchIdFromTable(const CPropTable& t) { return Get(t, com::gid_MatchId, vynNetUnicIdInvalid); }
vynNetInt64 GetServerConnIdFromTable(const CPropTable& t) { return Get(t, com::gid_ServerConnId, vynNetUnicIdInvalid); }
const char* GetPlayerNameFromTable(const CPropTable& t) { return GetText(t, com::gid_PlayerName); }
const char* GetGameNameFromTable(const CPropTable& t) { return GetText(t, com::gid_GameName); }
const char* GetGameModeFromTable(const CPropTable& t) { return GetText(t, com::gid_GameMode); }
const char* GetMatchNameFromTable(const CPropTable& t) { return GetText(t, com::gid_MatchName); }
const char* GetMatchPasswordFromTable(const CPropTable& t) { return GetText(t, com::gid_MatchPassword); }
const char* GetServerAddrFromTable(const CPropTable& t) { return GetText(t, com::gid_ServerAddr); }
// The type is spelled out because a bare 0 would deduce int and search for an int entry, missing
// the unsigned short one that Set stores.
unsigned short GetServerPortFromTable(const CPropTable& t) { return Get<unsigned short>(t, com::gid_ServerPort, 0); }
unsigned short GetFactionFromTable(const CPropTable& t) { return Get<unsigned short>(t, com::gid_Faction, 0); }
unsigned short GetPlayersCountFromTable(const CPropTable& t)
{
    return Get<unsigned short>(t, com::gid_PlayersCount, 0);
}
// The faction and per-faction limits default to 1, not 0 as the counts do, so a table without
// these keys reads as one faction of one player.
unsigned short GetMinFactionsFromTable(const CPropTable& t) { return Get<unsigned short>(t, com::gid_MinFactions, 1); }
unsigned short GetMaxFactionsFromTable(const CPropTable& t) { return Get<unsigned short>(t, com::gid_MaxFactions, 1); }
unsigned short GetMinPlayersForFactionFromTable(const CPropTable& t)
{
    return Get<unsigned short>(t, com::gid_MinPlayersForFaction, 1);
}
unsigned short GetMaxPlayersForFactionFromTable(const CPropTable& t)
{
    return Get<unsigned short>(t, com::gid_MaxPlayersForFaction, 1);
}
// The literal false makes T bool, matching the type the flag setters store.
bool GetIsReadyToLoadFromTable(const CPropTable& t) { return Get(t, com::gid_IsReadyToLoad, false); }
bool GetIsLeaderFromTable(const CPropTable& t) { return Get(t, com::gid_IsLeader, false); }
bool GetIsBootFromTable(const CPropTable& t) { return Get(t, com::gid_IsBoot, false); }
bool GetIsQuickMatchFromTable(const CPropTable& t) { return Get(t, com::gid_IsQuickMatch, false); }
bool GetPasswordRequiredFromTable(const CPropTable& t) { return Get(t, com::gid_PasswordRequired, false); }
bool GetIsServerFromTable(const CPropTable& t) { return Get(t, com::gid_IsServer, false); }

void SetPlayerIdToTable(CPropTable* t, vynNetInt64 id) { Set(t, com::gid_PlayerId, id); }
void SetServerIdToTable(CPropTable* t, vynNetInt64 id) { Set(t, com::gid_ServerId, id); }
void SetMatchIdToTable(CPropTable* t, vynNetInt64 id) { Set(t, com::gid_MatchId, id); }
void SetPlayerNameToTable(CPropTable* t, const HStr& name) { Set(t, com::gid_PlayerName, name); }
void SetGameNameToTable(CPropTable* t, const HStr& name) { Set(t, com::gid_GameName, name); }
void SetGameModeToTable(CPropTable* t, const HStr& mode) { Set(t, com::gid_GameMode, mode); }
void SetMatchNameToTable(CPropTable* t, const HStr& name) { Set(t, com::gid_MatchName, name); }
// The parameter type selects the type of the stored entry. Widening it to int would store entries
// the unsigned short getter no longer finds.
void SetFactionToTable(CPropTable* t, unsigned short v) { Set(t, com::gid_Faction, v); }
void SetPlayersCountToTable(CPropTable* t, unsigned short v) { Set(t, com::gid_PlayersCount, v); }
void SetMinFactionsToTable(CPropTable* t, unsigned short v) { Set(t, com::gid_MinFactions, v); }
void SetMaxFactionsToTable(CPropTable* t, unsigned short v) { Set(t, com::gid_MaxFactions, v); }
void SetMinPlayersForFactionToTable(CPropTable* t, unsigned short v) { Set(t, com::gid_MinPlayersForFaction, v); }
void SetMaxPlayersForFactionToTable(CPropTable* t, unsigned short v) { Set(t, com::gid_MaxPlayersForFaction, v); }
void SetIsReadyToLoadToTable(CPropTable* t, bool v) { Set(t, com::gid_IsReadyToLoad, v); }
void SetIsLeaderToTable(CPropTable* t, bool v) { Set(t, com::gid_IsLeader, v); }
void SetIsQuickMatchToTable(CPropTable* t, bool v) { Set(t, com::gid_IsQuickMatch, v); }
void SetPasswordRequiredToTable(CPropTable* t, bool v) { Set(t, com::gid_PasswordRequired, v); }
void SetIsServerToTable(CPropTable* t, bool v) { Set(t, com::gid_IsServer, v); }

// The address is three separate entries, each compared on its own: if only the port differs, only
// the port is rewritten and marked.
void SetServerAddrToTable(CPropTable* t, const HStr& host, unsigned short port, vynNetInt64 connectionId)
{
    Set(t, com::gid_ServerAddr, host);
    Set(t, com::gid_ServerPort, port);
    Set(t, com::gid_ServerConnId, connectionId);
}

void SetServerAddrToTable(CPropTable* t, const comServerAddr& address)
{
    SetServerAddrToTable(t, HStr(address.mHost), address.mPort, address.mConnectionId);
}

// Takes the mark off while the id itself stays. Nothing happens on a null table or when the id is
// absent.
void ClearPlayerIdModified(CPropTable* t) { SetModified(t, com::gid_PlayerId, false); }
void ClearServerIdModified(CPropTable* t) { SetModified(t, com::gid_ServerId, false); }
void ClearMatchIdModified(CPropTable* t) { SetModified(t, com::gid_MatchId, false); }
// Marks an id as modified even though its value is the same, which the ordinary setter would not
// do for an equal value.
void ForcePlayerIdModified(CPropTable* t) { SetModified(t, com::gid_PlayerId, true); }
void ForceServerIdModified(CPropTable* t) { SetModified(t, com::gid_ServerId, true); }
void ForceMatchIdModified(CPropTable* t) { SetModified(t, com::gid_MatchId, true); }

// The outcome of the merge is dropped, so a caller gets no sign of whether it succeeded.
void comPlayerInfo::SetPlayerGameInfo(const CPropTable& info) { (void)vyn::CNetData::MergePropTables(&mTable, info); }

} // namespace qor
