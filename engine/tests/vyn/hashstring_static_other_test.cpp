// Static names defined in a second module, for the static-name tests beside it.
#include "vyn/strings/HashString.h"

namespace qor::vyn::test {

// Same key as gid_HockeyPuck of the other module, in another letter case.
StaticHashString<CHStrMgrNS> gid_HOCKEYPUCK("HOCKEYPUCK");

} // namespace qor::vyn::test
