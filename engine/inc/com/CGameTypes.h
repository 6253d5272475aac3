#pragma once
// Typed access to the multiplayer keys of any property table, and a player's
// game-info table. A getter gives the value of the entry with the key's name
// and type (stored in the table or reached through a pointer), or the key's
// default; a setter appends a missing entry, leaves an equal value alone,
// and stores a different value with the entry's modified flag set.

#include "com/GameTypes.h"
#include "vyn/ptable/CPropTable.h"

namespace qor {

vynNetInt64 GetPlayerIdFromTable(const CPropTable& table);
vynNetInt64 GetServerIdFromTable(const CPropTable& table);
vynNetInt64 GetMatchIdFromTable(const CPropTable& table);
vynNetInt64 GetServerConnIdFromTable(const CPropTable& table);
const char* GetPlayerNameFromTable(const CPropTable& table);
const char* GetGameNameFromTable(const CPropTable& table);
const char* GetGameModeFromTable(const CPropTable& table);
const char* GetMatchNameFromTable(const CPropTable& table);
const char* GetMatchPasswordFromTable(const CPropTable& table);
const char* GetServerAddrFromTable(const CPropTable& table);
unsigned short GetServerPortFromTable(const CPropTable& table);
unsigned short GetFactionFromTable(const CPropTable& table);
unsigned short GetPlayersCountFromTable(const CPropTable& table);
unsigned short GetMinFactionsFromTable(const CPropTable& table);
unsigned short GetMaxFactionsFromTable(const CPropTable& table);
unsigned short GetMinPlayersForFactionFromTable(const CPropTable& table);
unsigned short GetMaxPlayersForFactionFromTable(const CPropTable& table);
bool GetIsReadyToLoadFromTable(const CPropTable& table);
bool GetIsLeaderFromTable(const CPropTable& table);
bool GetIsBootFromTable(const CPropTable& table);
bool GetIsQuickMatchFromTable(const CPropTable& table);
bool GetPasswordRequiredFromTable(const CPropTable& table);
bool GetIsServerFromTable(const CPropTable& table);

void SetPlayerIdToTable(CPropTable* table, vynNetInt64 id);
void SetServerIdToTable(CPropTable* table, vynNetInt64 id);
void SetMatchIdToTable(CPropTable* table, vynNetInt64 id);
void SetPlayerNameToTable(CPropTable* table, const com::HStr& name);
void SetGameNameToTable(CPropTable* table, const com::HStr& name);
void SetGameModeToTable(CPropTable* table, const com::HStr& mode);
void SetMatchNameToTable(CPropTable* table, const com::HStr& name);
void SetFactionToTable(CPropTable* table, unsigned short faction);
void SetPlayersCountToTable(CPropTable* table, unsigned short count);
void SetMinFactionsToTable(CPropTable* table, unsigned short count);
void SetMaxFactionsToTable(CPropTable* table, unsigned short count);
void SetMinPlayersForFactionToTable(CPropTable* table, unsigned short count);
void SetMaxPlayersForFactionToTable(CPropTable* table, unsigned short count);
void SetIsReadyToLoadToTable(CPropTable* table, bool value);
void SetIsLeaderToTable(CPropTable* table, bool value);
void SetIsQuickMatchToTable(CPropTable* table, bool value);
void SetPasswordRequiredToTable(CPropTable* table, bool value);
void SetIsServerToTable(CPropTable* table, bool value);
// "ServerAddr", "ServerPort", "ServerConnId", in this order.
void SetServerAddrToTable(CPropTable* table, const com::HStr& host, unsigned short port, vynNetInt64 connectionId);
void SetServerAddrToTable(CPropTable* table, const comServerAddr& address);

// The modified flag of the id entry, whatever its value; a table without
// the entry is left alone.
void ClearPlayerIdModified(CPropTable* table);
void ClearServerIdModified(CPropTable* table);
void ClearMatchIdModified(CPropTable* table);
void ForcePlayerIdModified(CPropTable* table);
void ForceServerIdModified(CPropTable* table);
void ForceMatchIdModified(CPropTable* table);

class comPlayerInfo {
public:
    // Merges the entries of `info` into the player's table.
    void SetPlayerGameInfo(const CPropTable& info);
    // An absent "PlayerId" counts as the invalid id.
    bool operator==(const vynNetInt64& id) const { return GetPlayerIdFromTable(mTable) == id; }
    bool operator==(const comPlayerInfo& other) const
    {
        return GetPlayerIdFromTable(mTable) == GetPlayerIdFromTable(other.mTable);
    }

    vynNetInt64 GetGameInfoPlayerId() const { return GetPlayerIdFromTable(mTable); }
    const char* GetGameInfoPlayerName() const { return GetPlayerNameFromTable(mTable); }
    unsigned short GetGameInfoFaction() const { return GetFactionFromTable(mTable); }
    bool GetGameInfoIsLeader() const { return GetIsLeaderFromTable(mTable); }
    bool GetGameInfoIsBoot() const { return GetIsBootFromTable(mTable); }
    bool GetGameInfoReadyToLoad() const { return GetIsReadyToLoadFromTable(mTable); }

    void SetGameInfoPlayerId(vynNetInt64 id) { SetPlayerIdToTable(&mTable, id); }
    void SetGameInfoPlayerName(const com::HStr& name) { SetPlayerNameToTable(&mTable, name); }
    void SetGameInfoFaction(unsigned short faction) { SetFactionToTable(&mTable, faction); }
    void SetGameInfoIsLeader(bool value) { SetIsLeaderToTable(&mTable, value); }
    void SetGameInfoReadyToLoad(bool value) { SetIsReadyToLoadToTable(&mTable, value); }
    void SetGameInfoServerId(vynNetInt64 id) { SetServerIdToTable(&mTable, id); }
    void SetGameInfoMatchId(vynNetInt64 id) { SetMatchIdToTable(&mTable, id); }
    void SetIsServer(bool value) { SetIsServerToTable(&mTable, value); }

    CPropTable mTable;
};

} // namespace qor
