// Global ids of the property-table dictionary.
#include "vyn/net/msg/NetPropGID.h"

namespace qor::vyn {

StaticHashString<CHStrMgrNS> gid__T_("_T_");
StaticHashString<CHStrMgrNS> gid_v("v");
// The halves' keys are spelled as binary resources store every id, in lower
// case: names compare without case, but an interned name keeps the spelling
// it was first made with, and one-letter texts are common elsewhere.
StaticHashString<CHStrMgrNS> gid_L("l");
StaticHashString<CHStrMgrNS> gid_H("h");
StaticHashString<CHStrMgrNS> gid_bool("bool");
StaticHashString<CHStrMgrNS> gid_uint16("uint16");
StaticHashString<CHStrMgrNS> gid_int16("int16");
StaticHashString<CHStrMgrNS> gid_uint8("uint8");
StaticHashString<CHStrMgrNS> gid_int8("int8");
StaticHashString<CHStrMgrNS> gid_uint64("uint64");
StaticHashString<CHStrMgrNS> gid_int64("int64");
StaticHashString<CHStrMgrNS> gid_vynNetInt64("vynNetInt64");
StaticHashString<CHStrMgrNS> gid_proptable("proptable");
StaticHashString<CHStrMgrNS> gid_vector("vector");
StaticHashString<CHStrMgrNS> gid_StrId("StrId");
StaticHashString<CHStrMgrNS> gid_float("float");
StaticHashString<CHStrMgrNS> gid_uint32("uint32");
StaticHashString<CHStrMgrNS> gid_int32("int32");

} // namespace qor::vyn
