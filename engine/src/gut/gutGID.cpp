// The game utilities' global ids (gut/gutGID.h).
#include "gut/gutGID.h"

namespace qor {

#define QOR_GUT_GID_DEFINE(name) TGutGid gid_##name(#name);
QOR_GUT_GIDS(QOR_GUT_GID_DEFINE)
#undef QOR_GUT_GID_DEFINE

#define QOR_GUT_GID_ADDRESS(name) &gid_##name,
TGutGid* const gGutGids[kGutGidCount] = {QOR_GUT_GIDS(QOR_GUT_GID_ADDRESS)};
#undef QOR_GUT_GID_ADDRESS

} // namespace qor
