#pragma once
// Process-wide critical section: the one lock that code shared between the
// main thread and the audio thread takes around what both touch.
//
// Re-entrant, like the platform critical sections it stands for: a thread
// that holds it may enter again, and must leave once per entry. While one
// thread holds it, every other thread that enters waits until the holder has
// left as often as it entered. Never taken at static initialisation.

namespace qor::sal::sys {

void EnterCriticalSection();
void LeaveCriticalSection();

// Enters on construction and leaves on destruction.
class CCriticalSectionLock {
public:
    CCriticalSectionLock() { EnterCriticalSection(); }
    ~CCriticalSectionLock() { LeaveCriticalSection(); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;
};

} // namespace qor::sal::sys
