// The own back end's ids (com/wyndell/wyndellGID.h).
#include "com/wyndell/wyndellGID.h"

namespace qor::com::wyn {

#define QOR_WYNDELL_GID_DEFINE(name) TComGid gid_##name(#name);
QOR_WYNDELL_GIDS(QOR_WYNDELL_GID_DEFINE)
#undef QOR_WYNDELL_GID_DEFINE

} // namespace qor::com::wyn
