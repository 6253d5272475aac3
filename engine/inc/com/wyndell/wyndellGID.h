/*
 * Declares one external id variable for each name in a single list macro, so the set of ids is
 * written down in one place.
 */
#pragma once
// The own back end's ids: the two keys of its message payloads and the
// request types its system serves. Case-insensitive: "Login" and "login" are
// one type.

#include "com/comGID.h"

// The list stays defined after this header, so an including file can expand it again with its own
// X. Each entry must be a plain identifier, because it is pasted into a variable name, and every
// line but the last needs its trailing backslash.
#define QOR_WYNDELL_GIDS(X)                                                                                            \
    X(Id)                                                                                                              \
    X(Result)                                                                                                          \
    X(connect)                                                                                                         \
    X(Disconnect)                                                                                                      \
    X(login)                                                                                                           \
    X(logout)                                                                                                          \
    X(CreateAccount)                                                                                                   \
    X(ChangeAccountInfo)                                                                                               \
    X(ReportScore)                                                                                                     \
    X(RequestLeaderboard)                                                                                              \
    X(RequestConfigParams)                                                                                             \
    X(RequestAchievements)                                                                                             \
    X(RequestAchievementProgress)                                                                                      \
    X(RequestFriends)

namespace qor::com::wyn {

// X(login) becomes "extern TComGid gid_login;". The spelling's case carries over, hence
// gid_connect but gid_Disconnect. This reserves no storage: an id that is used needs exactly one
// definition in this namespace.
#define QOR_WYNDELL_GID_DECLARE(name) extern TComGid gid_##name;
// No semicolon follows, since each expanded entry brings its own.
QOR_WYNDELL_GIDS(QOR_WYNDELL_GID_DECLARE)
#undef QOR_WYNDELL_GID_DECLARE

} // namespace qor::com::wyn
