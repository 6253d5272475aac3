/*
 * Declares one external hash-string object for each name in a single macro list, so code elsewhere
 * can compare and look up keys by object instead of by literal text. The list is the one source: a
 * macro handed to it is applied to each name in turn, and the declarations here are one such
 * expansion. Beside the separate objects, a pointer array gives access to the same ids by index,
 * with a constant that fixes its length. That constant is written by hand, so adding or removing a
 * name means changing it too. The header declares the objects and the array but defines neither.
 */
#pragma once
// The community layer's global ids: static case-insensitive names, each
// `qor::com::gid_` followed by its own text, for the keys of request and
// response dictionaries, request types, message names, community types and
// the keys of the multiplayer game-info tables. The texts are part of the
// stored files and of the wire format, spelling included ("valores",
// "ReportAchivementProgress", the lower-case "wyndell"). They resolve when
// the string manager starts; an id of another module with the same text is
// the same name.
//
//   if (key == qor::com::gid_Response) ...

#include "vyn/strings/HashString.h"

// X(name) for every id, in definition order.
#define QOR_COM_GIDS(X)                                                                                                \
    X(AskJoinGame)                                                                                                     \
    X(ResJoinGame)                                                                                                     \
    X(InfPlayerAdded)                                                                                                  \
    X(InfPlayerRemoved)                                                                                                \
    X(ReadyToLoad)                                                                                                     \
    X(StartLoadNow)                                                                                                    \
    X(ResStartLoad)                                                                                                    \
    X(LoadFinished)                                                                                                    \
    X(KickPlayer)                                                                                                      \
    X(ReadyToStart)                                                                                                    \
    X(RefreshInfoPlayer)                                                                                               \
    X(StartGameNow)                                                                                                    \
    X(EndGameNow)                                                                                                      \
    X(Multiplayer)                                                                                                     \
    X(CreateLocalGame)                                                                                                 \
    X(JoinLocalGame)                                                                                                   \
    X(AutoJoinLocalGame)                                                                                               \
    X(StartGame)                                                                                                       \
    X(NewPlayerAdded)                                                                                                  \
    X(CreateLocalGame_begin)                                                                                           \
    X(CreateLocalGame_error)                                                                                           \
    X(CreateLocalGame_timeout)                                                                                         \
    X(CreateLocalGame_end)                                                                                             \
    X(JoinLocalGame_begin)                                                                                             \
    X(JoinLocalGame_error)                                                                                             \
    X(JoinLocalGame_timeout)                                                                                           \
    X(JoinLocalGame_end)                                                                                               \
    X(StartGameReady)                                                                                                  \
    X(BeginHostsSearch)                                                                                                \
    X(StopHostsSearch)                                                                                                 \
    X(HostsSearchStopped)                                                                                              \
    X(Halvern)                                                                                                         \
    X(GCenter)                                                                                                         \
    X(Dummy)                                                                                                           \
    X(wyndell)                                                                                                         \
    X(PlayerId)                                                                                                        \
    X(PlayerName)                                                                                                      \
    X(IsReadyToLoad)                                                                                                   \
    X(IsLeader)                                                                                                        \
    X(Faction)                                                                                                         \
    X(MatchId)                                                                                                         \
    X(ServerId)                                                                                                        \
    X(MatchName)                                                                                                       \
    X(MaxFactions)                                                                                                     \
    X(MinFactions)                                                                                                     \
    X(MaxPlayersForFaction)                                                                                            \
    X(MinPlayersForFaction)                                                                                            \
    X(MatchPassword)                                                                                                   \
    X(PasswordRequired)                                                                                                \
    X(PlayersCount)                                                                                                    \
    X(ServerAddr)                                                                                                      \
    X(ServerPort)                                                                                                      \
    X(ServerConnId)                                                                                                    \
    X(GameName)                                                                                                        \
    X(GameMode)                                                                                                        \
    X(IsBoot)                                                                                                          \
    X(IsServer)                                                                                                        \
    X(IsQuickMatch)                                                                                                    \
    X(MatchBrowserId)                                                                                                  \
    X(MsgQuerySession)                                                                                                 \
    X(LoginName)                                                                                                       \
    X(Response)                                                                                                        \
    X(Nick)                                                                                                            \
    X(Friends)                                                                                                         \
    X(Password)                                                                                                        \
    X(Categories)                                                                                                      \
    X(Category)                                                                                                        \
    X(Rank)                                                                                                            \
    X(TimeScope)                                                                                                       \
    X(PlayerScope)                                                                                                     \
    X(MsgQueryLeaderboard)                                                                                             \
    X(User)                                                                                                            \
    X(Friend)                                                                                                          \
    X(ColumnVal)                                                                                                       \
    X(ColumnFormattedVal)                                                                                              \
    X(Columns)                                                                                                         \
    X(Date)                                                                                                            \
    X(Rows)                                                                                                            \
    X(Range)                                                                                                           \
    X(MyPlayerScore)                                                                                                   \
    X(valores)                                                                                                         \
    X(IdInGameCat)                                                                                                     \
    X(TextCat)                                                                                                         \
    X(MaxRows)                                                                                                         \
    X(NumColumns)                                                                                                      \
    X(ColumnTexts)                                                                                                     \
    X(MsgError)                                                                                                        \
    X(MsgDeveloperError)                                                                                               \
    X(MsgQueryAchievement)                                                                                             \
    X(Achievements)                                                                                                    \
    X(IdAchievement)                                                                                                   \
    X(TitleAch)                                                                                                        \
    X(Progress)                                                                                                        \
    X(ImageAch)                                                                                                        \
    X(Achieved_desc)                                                                                                   \
    X(Unachieved_desc)                                                                                                 \
    X(MaxPointsAch)                                                                                                    \
    X(HiddenAch)                                                                                                       \
    X(Completed)                                                                                                       \
    X(ReportAchivementProgress)                                                                                        \
    X(Connect)                                                                                                         \
    X(Type)                                                                                                            \
    X(Params)

namespace qor::com {

using TComGid = vyn::StaticHashString<vyn::CHStrMgrNS>;

// How many ids the layer declares.
constexpr unsigned kComGidCount = 103;

// Turns one list entry into one declaration by pasting the name onto the prefix: valores becomes
// "extern TComGid gid_valores;". The name is an operand of the paste operator, so it is not
// macro-expanded first, and a macro that happens to be called Type or Date cannot alter the
// resulting identifier. Because the spelling is pasted as it stands, a change of letter case in
// the list gives a different C++ identifier. The extern matters: without it each source file that
// includes this header would define its own objects, and the names would clash at link time.
#define QOR_COM_GID_DECLARE(name) extern TComGid gid_##name;
// Expands the whole list inside qor::com, which is what places the ids in that namespace. The
// helper macro has to be defined before this point and may go only after it, since the
// preprocessor looks it up here, not where the list is written. No semicolon follows because each
// expanded entry brings its own. The list has 103 entries, from AskJoinGame to Params, which
// matches kComGidCount. If the array's definition had more initialisers than that count, it would
// not compile; with fewer, the remaining pointers would be null, and a loop over the full count
// would meet them.
QOR_COM_GIDS(QOR_COM_GID_DECLARE)
#undef QOR_COM_GID_DECLARE

// Every id, in definition order.
extern TComGid* const gComGids[kComGidCount];

} // namespace qor::com
