/*
 * Defines the hashed names shared by the post-process code, filter type names among them, which
 * are compared with the ids in descriptions.
 */
#include "gfx/postprocess/ppGID.h"

namespace qor::gfx {

vyn::StaticHashString<vyn::CHStrMgrNS> gid_FilterChain("FilterChain");
vyn::StaticHashString<vyn::CHStrMgrNS> gid_Blur("Blur");
vyn::StaticHashString<vyn::CHStrMgrNS> gid_BrightPass("BrightPass");
vyn::StaticHashString<vyn::CHStrMgrNS> gid_Copy("Copy");
vyn::StaticHashString<vyn::CHStrMgrNS> gid_Offset("Offset");
vyn::StaticHashString<vyn::CHStrMgrNS> gid_Postprocess("Postprocess");

} // namespace qor::gfx
