#pragma once
// Process-wide critical section for platforms whose engine code runs on more
// than one thread. The engine runs on the main thread here, so both lock
// nothing.

namespace qor::sal::sys {

void EnterCriticalSection();
void LeaveCriticalSection();

} // namespace qor::sal::sys
