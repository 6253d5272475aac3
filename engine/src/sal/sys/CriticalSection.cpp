// The process-wide critical section, a re-entrant mutex.
#include "sal/sys/CriticalSection.h"

#include <mutex>

namespace qor::sal::sys {

namespace {

// A function-local static: built on first use, so entering from any thread
// never finds it unconstructed.
std::recursive_mutex& Lock()
{
    static std::recursive_mutex sLock;
    return sLock;
}

} // namespace

void EnterCriticalSection() { Lock().lock(); }

void LeaveCriticalSection() { Lock().unlock(); }

} // namespace qor::sal::sys
