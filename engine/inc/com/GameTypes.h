#pragma once
// The community layer's records for multiplayer games (game, factions,
// server address and description), the invalid ids of games, players,
// matches, servers and transactions, and the parameter dictionaries of the
// match-browser and quick-match requests, written and read by the rules of
// the community schema (com/ComParams.h): 64-bit ids as decimal text,
// "ServerPort" 65535 when absent. Text fields are filled by a bounded copy:
// a text that does not fit its field with its terminator leaves the field
// as it was.

#include "res/CRes.h"
#include "res/CResLock.h"
#include "vyn/net/msg/NetInt64.h"
#include "vyn/strings/HashString.h"

namespace qor {

inline constexpr vynNetInt64 comGameIdInvalid = vynNetUnicIdInvalid;
inline constexpr vynNetInt64 comPlayerIdInvalid = vynNetUnicIdInvalid;
inline constexpr vynNetInt64 comMatchIdInvalid = vynNetUnicIdInvalid;
inline constexpr vynNetInt64 comServerIdInvalid = vynNetUnicIdInvalid;
inline constexpr vynNetInt64 comTransactionIdInvalid = vynNetUnicIdInvalid;

struct comGameInfo {
    char mName[128] = {};
    char mMode[128] = {};

    // Each text that fits replaces its field.
    void Set(const char* name, const char* mode);
    // Modes and names equal ignoring ASCII letter case.
    bool operator==(const comGameInfo& other) const;
};

struct comFactionsInfo {
    unsigned short mMaxFactions = 0;
    unsigned short mMinFactions = 0;
    unsigned short mMinPlayersForFaction = 0;
    unsigned short mMaxPlayersForFaction = 0;

    void Set(const comFactionsInfo* other)
    {
        if (other) *this = *other;
    }
};

struct comServerAddr {
    char mHost[64] = {};
    unsigned short mPort = 0;
    vynNetInt64 mConnectionId = vynNetConnectionIdInvalid;

    void Set(const char* host, unsigned short port, vynNetInt64 connectionId);
    void Set(const comServerAddr* other)
    {
        if (other) *this = *other;
    }
    // Ports, hosts (letter case counts) and connection ids equal.
    bool operator==(const comServerAddr& other) const;
};

struct comServerInfo {
    comServerAddr mAddress;
    comGameInfo mGame;
    vynNetInt64 mServerId = comServerIdInvalid;

    // Nothing for null.
    void Set(const comServerInfo* other)
    {
        if (other) *this = *other;
    }
};

} // namespace qor

namespace qor::com {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

void CreateBrowserParams(res::CRes* out, const comGameInfo& game, const vynNetInt64& browserId);
void CreateQuickMatchRemoveMatchParams(res::CRes* out, const vynNetInt64& matchId, const vynNetInt64& serverId);
void CreateQuickMatchServerParams(res::CRes* out, const vynNetInt64& playerId, const vynNetInt64& matchId);
void CreateJoinQuickMatchParams(res::CRes* out, const vynNetInt64& matchId, const vynNetInt64& serverId,
                                const comServerAddr& address, unsigned short faction);
void CreateQuickMatchPlayerParams(res::CRes* out, short maxFactions, short minFactions, short maxPlayersForFaction,
                                  short minPlayersForFaction, const HStr& playerName, const vynNetInt64& playerId,
                                  const HStr& gameName, const HStr& gameMode, bool isBoot);

void LoadCreateBrowserParams(const res::CResLock& dict, comGameInfo* game, vynNetInt64* browserId);
void LoadQuickMatchRemoveMatchParams(const res::CResLock& dict, vynNetInt64* matchId, vynNetInt64* serverId);
void LoadQuickMatchServerParams(const res::CResLock& dict, vynNetInt64* playerId, vynNetInt64* matchId);
void LoadJoinQuickMatchParams(const res::CResLock& dict, vynNetInt64* matchId, vynNetInt64* serverId,
                              comServerAddr* address, unsigned short* faction);
// Each count kept to 16 bits.
void LoadQuickMatchPlayerParams(const res::CResLock& dict, comFactionsInfo* factions, HStr* playerName,
                                vynNetInt64* playerId, HStr* gameName, HStr* gameMode, bool* isBoot);

} // namespace qor::com
