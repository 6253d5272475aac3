/*
 * Defines four global strings, each built from its literal and shared as one object by name.
 */
#include "res/resGID.h"

namespace qor::res {

vyn::StaticHashString<vyn::CHStrMgrNS> gid_true("true");
vyn::StaticHashString<vyn::CHStrMgrNS> gid_false("false");
vyn::StaticHashString<vyn::CHStrMgrNS> gid_Template("Template");
vyn::StaticHashString<vyn::CHStrMgrNS> gid_Properties("Properties");

} // namespace qor::res
