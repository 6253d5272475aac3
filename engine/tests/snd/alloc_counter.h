#pragma once
// Counts what the runtime allocator is asked (allocations and frees) while
// a thread has marked itself counted, for tests of paths that must not
// allocate. Install one CCountingAllocator for the test's scope.
#include <atomic>

#include "vyn/mem/memory.h"

namespace sndtest {

inline thread_local bool tCounted = false;
inline std::atomic<int> gCounted{0};

class CCountingAllocator {
public:
    CCountingAllocator()
    {
        sInner = qor::vyn::mem::GetAllocator();
        qor::vyn::mem::TAllocDescr counting = sInner;
        counting.Alloc = &Alloc;
        counting.AlignedAlloc = &Aligned;
        counting.Free = &Free;
        counting.AlignedFree = &AlignedFree;
        qor::vyn::mem::SetAllocator(counting);
        gCounted = 0;
    }
    ~CCountingAllocator() { qor::vyn::mem::SetAllocator(sInner); }
    CCountingAllocator(const CCountingAllocator&) = delete;
    CCountingAllocator& operator=(const CCountingAllocator&) = delete;

private:
    static void Count(bool asked)
    {
        if (tCounted && asked) ++gCounted;
    }
    static void* Alloc(unsigned int size, int pool)
    {
        Count(true);
        return sInner.Alloc(size, pool);
    }
    static void* Aligned(unsigned int size, unsigned int alignment, int pool)
    {
        Count(true);
        return sInner.AlignedAlloc(size, alignment, pool);
    }
    static void Free(void* p)
    {
        Count(p != nullptr);
        sInner.Free(p);
    }
    static void AlignedFree(void* p)
    {
        Count(p != nullptr);
        sInner.AlignedFree(p);
    }

    static inline qor::vyn::mem::TAllocDescr sInner;
};

} // namespace sndtest
