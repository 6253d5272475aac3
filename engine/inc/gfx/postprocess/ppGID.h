#pragma once
// Names of the post-process filters: their type names and the shader
// parameters only they use ("Texture0", "Texture1", "Weights" and "Add" are
// the device's, see gal/galGID.h).

#include "vyn/strings/HashString.h"

namespace qor::gfx {

extern vyn::StaticHashString<vyn::CHStrMgrNS> gid_FilterChain;
extern vyn::StaticHashString<vyn::CHStrMgrNS> gid_Blur;
extern vyn::StaticHashString<vyn::CHStrMgrNS> gid_BrightPass;
extern vyn::StaticHashString<vyn::CHStrMgrNS> gid_Copy;
extern vyn::StaticHashString<vyn::CHStrMgrNS> gid_Offset;
extern vyn::StaticHashString<vyn::CHStrMgrNS> gid_Postprocess;

} // namespace qor::gfx
