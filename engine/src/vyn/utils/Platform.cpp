/*
 * Clipboard stubs: reading returns a default-constructed HashString, writing discards its
 * argument.
 */
#include "vyn/utils/Platform.h"

namespace qor::vyn::utils {

HashString<CHStrMgrNS> GetClipboardText() { return HashString<CHStrMgrNS>(); }

void SetClipboardText(const HashString<CHStrMgrNS>&) {}

} // namespace qor::vyn::utils
