// Engine code runs on the main thread only, so there is nothing to lock.
#include "sal/sys/CriticalSection.h"

namespace qor::sal::sys {

void EnterCriticalSection() {}

void LeaveCriticalSection() {}

} // namespace qor::sal::sys
