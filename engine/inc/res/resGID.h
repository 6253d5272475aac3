#pragma once
// Global ids of the resource module.

#include "vyn/strings/HashString.h"

namespace qor::res {

// The ids that make an id node read as a boolean.
extern vyn::StaticHashString<vyn::CHStrMgrNS> gid_true;
extern vyn::StaticHashString<vyn::CHStrMgrNS> gid_false;
// Declared for the users of the module; the resource system itself does not
// read them.
extern vyn::StaticHashString<vyn::CHStrMgrNS> gid_Template;
extern vyn::StaticHashString<vyn::CHStrMgrNS> gid_Properties;

} // namespace qor::res
