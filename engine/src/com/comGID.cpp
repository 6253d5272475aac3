// The community layer's global ids (com/comGID.h).
#include "com/comGID.h"

namespace qor::com {

#define QOR_COM_GID_DEFINE(name) TComGid gid_##name(#name);
QOR_COM_GIDS(QOR_COM_GID_DEFINE)
#undef QOR_COM_GID_DEFINE

#define QOR_COM_GID_ADDRESS(name) &gid_##name,
TComGid* const gComGids[kComGidCount] = {QOR_COM_GIDS(QOR_COM_GID_ADDRESS)};
#undef QOR_COM_GID_ADDRESS

} // namespace qor::com
