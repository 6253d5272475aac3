// Default notify callback: silent on this device.
#include "sal/dbg/DefaultNotify.h"

namespace qor::sal::dbg {

void sDefaultNotifyCallback(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

} // namespace qor::sal::dbg
