// Multiplayer records and request dictionaries (com/GameTypes.h).
#include "com/GameTypes.h"

#include "ComDict.h"
#include "com/ComParams.h"
#include "com/comGID.h"
#include "res/EditRes.h"
#include "sal/libc/stringOps.h"

namespace qor {

// Keeps small records for a game and a server address, and turns matchmaking requests into
// dictionary documents and back. A Create function writes its arguments under the shared gid keys,
// and the Load function for the same request finds them by the same keys, so a key changed on one
// side has to change on the other. Ids travel as 64-bit numbers, while ports, factions and limits
// travel as ints and are cut back to 16 bits on reading.
void comGameInfo::Set(const char* name, const char* mode)
{
    // A text that does not fit leaves its field as it was.
    if (name) (void)sal::StrCopy(mName, sizeof(mName), name);
    // Null keeps the field, so the mode can be changed without the name and the other way round.
    if (mode) (void)sal::StrCopy(mMode, sizeof(mMode), mode);
}

// Letter case is ignored in both fields: "Arena" and "ARENA" are the same game. A hash or ordering
// built on this type has to ignore case as well.
bool comGameInfo::operator==(const comGameInfo& other) const
{
    return sal::StrCaseCompare(mMode, other.mMode) == 0 && sal::StrCaseCompare(mName, other.mName) == 0;
}

void comServerAddr::Set(const char* host, unsigned short port, vynNetInt64 connectionId)
{
    // With a null host the old host stays, but the port and connection id below are still
    // replaced.
    if (host) (void)sal::StrCopy(mHost, sizeof(mHost), host);
    mPort = port;
    mConnectionId = connectionId;
}

// The host is compared with its case, unlike the names in comGameInfo. The same host and port
// under another connection id count as a different server.
bool comServerAddr::operator==(const comServerAddr& other) const
{
    return mPort == other.mPort && sal::StrCompare(mHost, other.mHost) == 0 && mConnectionId == other.mConnectionId;
}

} // namespace qor

namespace qor::com {

namespace {

using res::CResLock;
using res::EditResRef;
using namespace detail;

// The value goes in through PairInt64, whatever the name says, and ReadId takes it out again with
// ReadInt64.
void PairIdText(EditResRef* d, const HStr& key, const vynNetInt64& id) { PairInt64(d, key, id.Get()); }
// The length is measured here, so the text must be zero-terminated.
void PairCText(EditResRef* d, const HStr& key, const char* text) { PairText(d, key, text, sal::StrLength(text)); }
void ReadId(const CResLock& dict, const HStr& key, vynNetInt64* out)
{
    // A caller that does not want this id passes null.
    if (out) *out = vynNetInt64(ReadInt64(Find(dict, key)));
}
unsigned short ReadShort(const CResLock& dict, const HStr& key, int def = 0)
{
    // The cast keeps the low 16 bits: a stored 65616 reads as 80, and a stored -1 reads as 65535.
    return static_cast<unsigned short>(ReadInt(Find(dict, key), def));
}

} // namespace

void CreateBrowserParams(res::CRes* out, const comGameInfo& game, const vynNetInt64& browserId)
{
    // The lambda captures the arguments by reference, so it has to run before WriteDocument
    // returns. The same holds for the other Create functions.
    WriteDocument(out, [&](EditResRef* d) {
        PairCText(d, gid_GameName, game.mName);
        PairCText(d, gid_GameMode, game.mMode);
        PairIdText(d, gid_MatchBrowserId, browserId);
    });
}

void CreateQuickMatchRemoveMatchParams(res::CRes* out, const vynNetInt64& matchId, const vynNetInt64& serverId)
{
    WriteDocument(out, [&](EditResRef* d) {
        PairIdText(d, gid_MatchId, matchId);
        PairIdText(d, gid_ServerId, serverId);
    });
}

void CreateQuickMatchServerParams(res::CRes* out, const vynNetInt64& playerId, const vynNetInt64& matchId)
{
    WriteDocument(out, [&](EditResRef* d) {
        PairIdText(d, gid_PlayerId, playerId);
        PairIdText(d, gid_MatchId, matchId);
    });
}

void CreateJoinQuickMatchParams(res::CRes* out, const vynNetInt64& matchId, const vynNetInt64& serverId,
                                const comServerAddr& address, unsigned short faction)
{
    WriteDocument(out, [&](EditResRef* d) {
        PairIdText(d, gid_MatchId, matchId);
        PairIdText(d, gid_ServerId, serverId);
        // The address is spread over three keys of the same dictionary, and
        // LoadJoinQuickMatchParams puts them together again.
        PairCText(d, gid_ServerAddr, address.mHost);
        PairInt(d, gid_ServerPort, address.mPort);
        PairIdText(d, gid_ServerConnId, address.mConnectionId);
        PairInt(d, gid_Faction, faction);
    });
}

// The four limits are all shorts and each maximum comes before its minimum, so swapped arguments
// would compile without a warning.
void CreateQuickMatchPlayerParams(res::CRes* out, short maxFactions, short minFactions, short maxPlayersForFaction,
                                  short minPlayersForFaction, const HStr& playerName, const vynNetInt64& playerId,
                                  const HStr& gameName, const HStr& gameMode, bool isBoot)
{
    WriteDocument(out, [&](EditResRef* d) {
        PairInt(d, gid_MaxFactions, maxFactions);
        PairInt(d, gid_MinFactions, minFactions);
        PairInt(d, gid_MaxPlayersForFaction, maxPlayersForFaction);
        PairInt(d, gid_MinPlayersForFaction, minPlayersForFaction);
        PairText(d, gid_PlayerName, playerName);
        PairIdText(d, gid_PlayerId, playerId);
        PairText(d, gid_GameName, gameName);
        PairText(d, gid_GameMode, gameMode);
        PairInt(d, gid_IsBoot, isBoot ? 1 : 0);
    });
}

void LoadCreateBrowserParams(const CResLock& dict, comGameInfo* game, vynNetInt64* browserId)
{
    // Set copies the characters while the texts are still alive, so the record keeps no pointer
    // into the dictionary. A name too long for the record leaves the old one there.
    if (game) game->Set(ReadText(Find(dict, gid_GameName)).c_str(), ReadText(Find(dict, gid_GameMode)).c_str());
    ReadId(dict, gid_MatchBrowserId, browserId);
}

void LoadQuickMatchRemoveMatchParams(const CResLock& dict, vynNetInt64* matchId, vynNetInt64* serverId)
{
    ReadId(dict, gid_MatchId, matchId);
    ReadId(dict, gid_ServerId, serverId);
}

void LoadQuickMatchServerParams(const CResLock& dict, vynNetInt64* playerId, vynNetInt64* matchId)
{
    ReadId(dict, gid_PlayerId, playerId);
    ReadId(dict, gid_MatchId, matchId);
}

void LoadJoinQuickMatchParams(const CResLock& dict, vynNetInt64* matchId, vynNetInt64* serverId, comServerAddr* address,
                              unsigned short* faction)
{
    ReadId(dict, gid_MatchId, matchId);
    ReadId(dict, gid_ServerId, serverId);
    if (address) {
        // Set takes host, port and id together, so the id is read into a local first.
        vynNetInt64 connection;
        ReadId(dict, gid_ServerConnId, &connection);
        // 65535 is the fallback for the port, the largest value that passes through the 16-bit
        // cast unchanged.
        address->Set(ReadText(Find(dict, gid_ServerAddr)).c_str(), ReadShort(dict, gid_ServerPort, 65535), connection);
    }
    if (faction) *faction = ReadShort(dict, gid_Faction);
}

void LoadQuickMatchPlayerParams(const CResLock& dict, comFactionsInfo* factions, HStr* playerName,
                                vynNetInt64* playerId, HStr* gameName, HStr* gameMode, bool* isBoot)
{
    if (factions) {
        factions->mMaxFactions = ReadShort(dict, gid_MaxFactions);
        factions->mMinFactions = ReadShort(dict, gid_MinFactions);
        // Values are found by key, so this order need not follow the order in which they were
        // written.
        factions->mMinPlayersForFaction = ReadShort(dict, gid_MinPlayersForFaction);
        factions->mMaxPlayersForFaction = ReadShort(dict, gid_MaxPlayersForFaction);
    }
    GetText(dict, gid_PlayerName, playerName);
    ReadId(dict, gid_PlayerId, playerId);
    GetText(dict, gid_GameName, gameName);
    GetText(dict, gid_GameMode, gameMode);
    // The writer stores 1 or 0, but any value other than 0 counts as true, and the fallback is
    // false.
    if (isBoot) *isBoot = ReadInt(Find(dict, gid_IsBoot), 0) != 0;
}

} // namespace qor::com
