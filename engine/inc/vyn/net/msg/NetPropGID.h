#pragma once
// Global ids of the property-table dictionary: the keys and type names of
// its typed values. Each text is part of the form peers exchange and must
// never change.

#include "vyn/strings/HashString.h"

namespace qor::vyn {

extern StaticHashString<CHStrMgrNS> gid__T_;
extern StaticHashString<CHStrMgrNS> gid_v;
extern StaticHashString<CHStrMgrNS> gid_L;
extern StaticHashString<CHStrMgrNS> gid_H;
extern StaticHashString<CHStrMgrNS> gid_bool;
extern StaticHashString<CHStrMgrNS> gid_uint16;
extern StaticHashString<CHStrMgrNS> gid_int16;
extern StaticHashString<CHStrMgrNS> gid_uint8;
extern StaticHashString<CHStrMgrNS> gid_int8;
extern StaticHashString<CHStrMgrNS> gid_uint64;
extern StaticHashString<CHStrMgrNS> gid_int64;
extern StaticHashString<CHStrMgrNS> gid_vynNetInt64;
extern StaticHashString<CHStrMgrNS> gid_proptable;
extern StaticHashString<CHStrMgrNS> gid_vector;
extern StaticHashString<CHStrMgrNS> gid_StrId;
extern StaticHashString<CHStrMgrNS> gid_float;
extern StaticHashString<CHStrMgrNS> gid_uint32;
extern StaticHashString<CHStrMgrNS> gid_int32;

} // namespace qor::vyn
