// The runtime allocator.
//
// Concurrency: one lock guards every table of this file (pool records, pool
// objects and their own state, statistics, the pool stack). It is held only
// for bookkeeping: a system pool's heap call, and the 0xFF fill of a new
// block, run while it is free, so the audio thread's frees rarely wait on the
// main thread. Replaceable descriptor entries are atomics and are always
// called without the lock held, so a replacement (the memory monitor) may call
// back into the allocator and take locks of its own.
//
// The common path (category 2 to pool 1, free of a pool-1 block) reads the
// routing through a few atomics published under the lock, calls the system
// pool without virtual dispatch, and takes the lock once.
//
// Freed small plain system blocks are kept a while (see TRecycled) and hand
// out the next request of their size step without the system heap: a frame
// frees and asks for blocks of the same few sizes over and over. A kept
// block is no pool's block (owner look-ups answer -1, statistics count it
// freed, its marker is cleared) until it is handed out again, exactly as a
// block that went back to the heap; it stays parked in the map of the pool
// that freed it, so that handing it out there again leaves the map alone.
// A sanitized build keeps none.
#include "vyn/mem/memory.h"

#include "sal/libc/libc.h"
#include "vyn/mem/MemoryPool.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

namespace qor::vyn::mem {

namespace {

struct TPoolCfg {
    std::uint8_t redirectPool;
    const char* name;
    std::uint8_t tag;
    unsigned int size;
    std::uint8_t fallbackPool;
    unsigned int smallLimit;
    std::uint8_t smallPool;
    unsigned int largeLimit;
    std::uint8_t largePool;
    std::uint8_t added;
};

using TAllocFn = void* (*)(unsigned int, int);
using TAlignedAllocFn = void* (*)(unsigned int, unsigned int, int);
using TFreeFn = void (*)(void*);
using TGetUserDataFn = void* (*)(void*);

// A lock that spins briefly, then yields, then sleeps in short naps. The
// allocator holds it for a few dozen instructions of bookkeeping (never
// across a heap call on the common paths), so a waiter nearly always gets it
// while spinning. Taking it is one atomic exchange and releasing it a plain
// store: an unlock that had to wake sleepers would cost a second atomic on
// every operation. A waiter whose holder was descheduled first gives its time
// slice away and then sleeps, so that even a high-priority thread (the audio
// thread) lets the holder run and finish.
class CAllocLock {
public:
    void lock()
    {
        if (!mHeld.exchange(true, std::memory_order_acquire)) [[likely]]
            return;
        LockSlow();
    }
    void unlock() { mHeld.store(false, std::memory_order_release); }

private:
    void LockSlow();
    std::atomic<bool> mHeld{false};
};

void CAllocLock::LockSlow()
{
    for (unsigned int n = 0;; ++n) {
        if (!mHeld.load(std::memory_order_relaxed) && !mHeld.exchange(true, std::memory_order_acquire)) return;
        if (n < 100) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else if (n < 120) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
}

class CGuard {
public:
    explicit CGuard(CAllocLock& l) : mLock(l) { mLock.lock(); }
    ~CGuard() { mLock.unlock(); }
    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;

private:
    CAllocLock& mLock;
};

constinit CAllocLock sLock;

CMemoryPool* sPools[kMaxPools];
TPoolCfg sPoolsCfg[kMaxPools];
TMemoryStats sMemoryStats[kMaxPools];
TMemoryStats sGlobalStats;
TMemoryStats sInvalidPoolStats;
int sPoolsStack[kPoolStackSize];
int sPoolsStackCount;
int sLogOnAlloc;
std::atomic<bool> sReady{false};

// The system pools again, typed so that the common paths call them directly.
// Written once under the lock when a pool is added; read without the lock by
// the allocation path.
std::atomic<CSystemMemoryPool*> sSystemPools[kMaxPools];

// Owner search. A pointer inside a memory-space pool's block cannot be a live
// system-heap block, and every live system-heap block is registered in exactly
// one system pool, so at most one pool owns any pointer and the order of the
// questions does not change the answer. Memory-space pools are asked first
// (range tests, by number), then the system pools, pool 1 first because it
// holds nearly every block.
struct TSpaceRange {
    std::uintptr_t base;
    std::uintptr_t end;
    int id;
};
TSpaceRange sSpaceRanges[kMaxPools];
int sSpaceCount;
CSystemMemoryPool* sSystemOrder[kMaxPools];
int sSystemCount;

// Routing shortcuts, recomputed under the lock whenever a record or the pool
// stack changes: the pool that serves every size addressed to a record (or
// -1 when the record routes by size), and the same for category 2.
std::atomic<int> sDirectRoute[kMaxPools];
std::atomic<int> sTopRoute{-1};

// Freed plain system blocks kept for reuse, one list per size step of
// CSystemMemoryPool::HeapBytes, linked through their headers' user data.
// Guarded by the lock. A few per step and a bounded total: a burst of frees
// past that goes back to the heap as before. A sanitized build keeps none:
// a block handed out again at once would hide a use after its free, which
// the sanitizer's own quarantine of freed blocks catches.
constexpr unsigned int kRecycleSteps = CSystemMemoryPool::kRecycleLimit / CSystemMemoryPool::kRecycleStep;
constexpr unsigned int kRecyclePerStep = 16;
constexpr unsigned int kRecycleMaxBytes = 256u << 10;

struct TRecycled {
    TSystemBlockHeader* head;
    unsigned int count;
};
TRecycled sRecycled[kRecycleSteps];
unsigned int sRecycledBytes;

// The step of a plain request of `size` bytes, or -1 when its blocks are not kept.
inline int RecycleStep(unsigned int size)
{
    if (size > CSystemMemoryPool::kRecycleLimit - CSystemMemoryPool::kHeaderSize) return -1;
    return static_cast<int>(CSystemMemoryPool::HeapBytes(size) / CSystemMemoryPool::kRecycleStep) - 1;
}

// Keeps p, a live block of the system pool sp that has just been counted
// freed, parked in sp's map when it is a plain block of a kept step and its
// list has room. False when it is not kept (the caller takes it out of the
// pool and gives it to the heap).
[[gnu::always_inline]] inline bool KeepLocked(CSystemMemoryPool* sp, void* p)
{
    TSystemBlockHeader* h = CSystemMemoryPool::HeaderOf(p);
    if (!CSystemMemoryPool::kKeepsFreedBlocks || (h->flags & kSystemBlockAligned)) return false;
    const int step = RecycleStep(static_cast<unsigned int>(h->size - CSystemMemoryPool::kHeaderSize));
    if (step < 0) return false;
    TRecycled& list = sRecycled[step];
    const unsigned int bytes = (static_cast<unsigned int>(step) + 1u) * CSystemMemoryPool::kRecycleStep;
    if (list.count >= kRecyclePerStep || sRecycledBytes + bytes > kRecycleMaxBytes) return false;
    sp->Park(p);
    h->userData = list.head;
    list.head = h;
    ++list.count;
    sRecycledBytes += bytes;
    return true;
}

// A kept block of `step`, taken off its list, or null.
TSystemBlockHeader* TakeKeptLocked(int step)
{
    TRecycled& list = sRecycled[step];
    TSystemBlockHeader* h = list.head;
    if (!h) return nullptr;
    const unsigned int bytes = (static_cast<unsigned int>(step) + 1u) * CSystemMemoryPool::kRecycleStep;
    list.head = static_cast<TSystemBlockHeader*>(h->userData);
    --list.count;
    sRecycledBytes -= bytes;
    return h;
}

void* DoAlloc(unsigned int size, int pool);
void* DoAlignedAlloc(unsigned int size, unsigned int alignment, int pool);
void DoFree(void* p);
void DoAlignedFree(void* p);
void* DoGetUserData(void* p);
void* DoRealloc(void* p, unsigned int size, int pool);

std::atomic<TAllocFn> sAlloc{&DoAlloc};
std::atomic<TAlignedAllocFn> sAlignedAlloc{&DoAlignedAlloc};
std::atomic<TFreeFn> sFree{&DoFree};
std::atomic<TFreeFn> sAlignedFree{&DoAlignedFree};
std::atomic<TGetUserDataFn> sGetUserData{&DoGetUserData};

using Guard = CGuard;

inline int PoolNumber(int arg, int id) { return arg == -1 ? id : arg; }
inline bool ValidPool(int pool) { return pool >= 0 && pool < kMaxPools; }

void RebuildOwnerOrder()
{
    sSpaceCount = 0;
    sSystemCount = 0;
    for (int i = 0; i < kMaxPools; ++i) {
        if (!sPools[i] || sPoolsCfg[i].size == 0) continue;
        const auto base = reinterpret_cast<std::uintptr_t>(static_cast<CDougLeaMemoryPool*>(sPools[i])->GetBase());
        sSpaceRanges[sSpaceCount++] = TSpaceRange{base, base + sPoolsCfg[i].size, i};
    }
    if (CSystemMemoryPool* sp = sSystemPools[kPoolSystem].load(std::memory_order_relaxed))
        sSystemOrder[sSystemCount++] = sp;
    for (int i = 0; i < kMaxPools; ++i) {
        if (i == kPoolSystem) continue;
        if (CSystemMemoryPool* sp = sSystemPools[i].load(std::memory_order_relaxed)) sSystemOrder[sSystemCount++] = sp;
    }
}

int RouteLocked(unsigned int size, int category)
{
    if (category == kDefaultCategory && sPoolsStackCount > 0) category = sPoolsStack[sPoolsStackCount - 1];
    if (!ValidPool(category)) category = kPoolSystem;
    const TPoolCfg& r = sPoolsCfg[category];
    if (size < r.smallLimit) return sPoolsCfg[r.smallPool].redirectPool;
    if (size > r.largeLimit) return sPoolsCfg[r.largePool].redirectPool;
    return r.redirectPool;
}

void UpdateRoutesLocked()
{
    for (int i = 0; i < kMaxPools; ++i) {
        const TPoolCfg& r = sPoolsCfg[i];
        const bool bySize = r.smallLimit != 0 || r.largeLimit != 0xFFFFFFFFu;
        sDirectRoute[i].store(bySize ? -1 : r.redirectPool, std::memory_order_relaxed);
    }
    int top = sPoolsStackCount > 0 ? sPoolsStack[sPoolsStackCount - 1] : kDefaultCategory;
    if (!ValidPool(top)) top = kPoolSystem;
    sTopRoute.store(sDirectRoute[top].load(std::memory_order_relaxed), std::memory_order_relaxed);
}

// The pool for a request without taking the lock, or -1 when the record
// routes by size (the caller then routes under the lock).
inline int DirectRoute(int category)
{
    if (category == kDefaultCategory) return sTopRoute.load(std::memory_order_relaxed);
    if (!ValidPool(category)) category = kPoolSystem;
    return sDirectRoute[category].load(std::memory_order_relaxed);
}

bool AddPoolLocked(int id, const char* name, int tag, unsigned int size, int fallbackPool, int redirectPool,
                   int smallPool, unsigned int smallLimit, int largePool, unsigned int largeLimit)
{
    if (!ValidPool(id) || sPoolsCfg[id].added) return false;
    const int fallback = PoolNumber(fallbackPool, id), redirect = PoolNumber(redirectPool, id);
    const int small = PoolNumber(smallPool, id), large = PoolNumber(largePool, id);
    if (!ValidPool(fallback) || !ValidPool(redirect) || !ValidPool(small) || !ValidPool(large)) return false;

    CMemoryPool* pool = nullptr;
    CSystemMemoryPool* systemPool = nullptr;
    if (size == 0) {
        void* mem = sal::MemoryAllocate(sizeof(CSystemMemoryPool));
        if (!mem) return false;
        pool = systemPool = new (mem) CSystemMemoryPool(name);
    } else {
        void* block = sal::MemoryAllocate(size);
        void* mem = block ? sal::MemoryAllocate(sizeof(CDougLeaMemoryPool)) : nullptr;
        if (!mem) {
            sal::MemoryFree(block);
            return false;
        }
        pool = new (mem) CDougLeaMemoryPool(name, block, size);
    }

    TPoolCfg& r = sPoolsCfg[id];
    r.redirectPool = static_cast<std::uint8_t>(redirect);
    r.name = name;
    r.tag = static_cast<std::uint8_t>(tag);
    r.size = size;
    r.fallbackPool = static_cast<std::uint8_t>(fallback);
    r.smallLimit = smallLimit;
    r.smallPool = static_cast<std::uint8_t>(small);
    r.largeLimit = largeLimit;
    r.largePool = static_cast<std::uint8_t>(large);
    r.added = 1;

    pool->SetPoolID(id);
    sPools[id] = pool;
    // Published after the pool is complete: the allocation path reads it without the lock.
    if (systemPool) sSystemPools[id].store(systemPool, std::memory_order_release);
    RebuildOwnerOrder();
    UpdateRoutesLocked();

    TMemoryStats& st = sMemoryStats[id];
    st.name = name;
    st.size = size;
    st.flags = kStatsFlagInUse;
    return true;
}

void InitLocked()
{
    static int sInitialized = 0;
    if (sInitialized) return;
    sInitialized = 1;
    for (int i = 0; i < kMaxPools; ++i) {
        sPoolsCfg[i] = TPoolCfg{};
        sMemoryStats[i] = TMemoryStats{};
        sPoolsCfg[i].redirectPool = kPoolSystem;
        sPoolsCfg[i].smallLimit = 0;
        sPoolsCfg[i].smallPool = kPoolSystem;
        sPoolsCfg[i].largeLimit = 0xFFFFFFFFu;
        sPoolsCfg[i].largePool = kPoolSystem;
    }
    sGlobalStats = TMemoryStats{};
    sGlobalStats.name = "GlobalStats";
    sGlobalStats.flags = kStatsFlagInUse;
    AddPoolLocked(kPoolSystem, "System", -1, 0, kPoolSystem, -1, -1, 0, -1, 0xFFFFFFFFu);
    AddPoolLocked(kPoolDebug, "Debug", -1, 0, kPoolSystem, -1, -1, 0, -1, 0xFFFFFFFFu);
    AddPoolLocked(kPoolDefault, "Default", -1, 0, kPoolSystem, -1, -1, 0, -1, 0xFFFFFFFFu);
    if (sPoolsStackCount < kPoolStackSize) sPoolsStack[sPoolsStackCount++] = kPoolSystem;
    UpdateRoutesLocked();
    sReady.store(true, std::memory_order_release);
}

inline void EnsureInit()
{
    if (!sReady.load(std::memory_order_acquire)) [[unlikely]] {
        Guard g(sLock);
        InitLocked();
    }
}

// Owner of p among the memory-space pools, -1 when none.
inline int FindSpaceOwnerLocked(void* p)
{
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    for (int i = 0; i < sSpaceCount; ++i)
        if (a >= sSpaceRanges[i].base && a < sSpaceRanges[i].end) return sSpaceRanges[i].id;
    return -1;
}

int FindOwnerLocked(void* p)
{
    if (!p) return -1;
    const int space = FindSpaceOwnerLocked(p);
    if (space >= 0) return space;
    for (int i = 0; i < sSystemCount; ++i)
        if (sSystemOrder[i]->Owns(p)) return sSystemOrder[i]->GetPoolID();
    return -1;
}

inline void RaisePeaks(TMemoryStats& st)
{
    if (st.peakBytes > sGlobalStats.peakBytes) sGlobalStats.peakBytes = st.peakBytes;
    if (st.peakBlocks > sGlobalStats.peakBlocks) sGlobalStats.peakBlocks = st.peakBlocks;
}

inline void CountAllocCall(int pool)
{
    ++sMemoryStats[pool].allocCalls;
    ++sGlobalStats.allocCalls;
}

inline void CountNewBlock(int pool, unsigned int blockSize)
{
    TMemoryStats& st = sMemoryStats[pool];
    ++st.blocksInUse;
    if (st.blocksInUse > st.peakBlocks) st.peakBlocks = st.blocksInUse;
    ++sGlobalStats.blocksInUse;
    if (st.peakBlocks > sGlobalStats.peakBlocks) sGlobalStats.peakBlocks = st.peakBlocks;
    st.bytesInUse += blockSize;
    sGlobalStats.bytesInUse += blockSize;
    if (st.bytesInUse > st.peakBytes) st.peakBytes = st.bytesInUse;
    if (st.peakBytes > sGlobalStats.peakBytes) sGlobalStats.peakBytes = st.peakBytes;
}

inline void CountFreedBlock(int pool, unsigned int blockSize)
{
    TMemoryStats& st = sMemoryStats[pool];
    ++st.freeCalls;
    ++sGlobalStats.freeCalls;
    --st.blocksInUse;
    --sGlobalStats.blocksInUse;
    st.bytesInUse -= blockSize;
    sGlobalStats.bytesInUse -= blockSize;
}

// alignment 0: plain allocation. Returns the block; the caller fills it.
void* DoAllocLocked(unsigned int size, unsigned int alignment, int pool)
{
    if (!ValidPool(pool)) return nullptr;
    CountAllocCall(pool);
    CMemoryPool* mp = sPools[pool];
    void* p = mp ? (alignment ? mp->AlignedAllocate(size, alignment) : mp->Allocate(size)) : nullptr;
    if (!p) {
        sMemoryStats[pool].flags |= kStatsFlagFailed;
        const int fallback = sPoolsCfg[pool].fallbackPool;
        if (fallback == pool || !sPools[fallback]) return nullptr;
        mp = sPools[fallback];
        p = alignment ? mp->AlignedAllocate(size, alignment) : mp->Allocate(size);
        if (!p) return nullptr;
        pool = fallback;
    }
    CountNewBlock(pool, mp->GetBlockSize(p));
    return p;
}

// The 0xFF fill of a new block's first `size` bytes. Most blocks are small:
// up to 64 bytes are written as a few overlapping stores, without a call
// (past that the library's fill takes fewer instructions).
inline void* FillNew(void* p, unsigned int size)
{
    auto* b = static_cast<unsigned char*>(p);
    if (size > 64) {
        std::memset(b, 0xFF, size);
    } else if (size >= 16) {
        std::memset(b, 0xFF, 16);
        std::memset(b + size - 16, 0xFF, 16);
        if (size > 32) {
            std::memset(b + 16, 0xFF, 16);
            std::memset(b + size - 32, 0xFF, 16);
        }
    } else if (size >= 4) {
        std::memset(b, 0xFF, 4);
        std::memset(b + size - 4, 0xFF, 4);
        if (size > 8) {
            std::memset(b + 4, 0xFF, 4);
            std::memset(b + size - 8, 0xFF, 4);
        }
    } else {
        for (unsigned int i = 0; i < size; ++i) b[i] = 0xFF;
    }
    return p;
}

inline void* Filled(void* p, unsigned int size, bool fill = true)
{
    if (p && fill) FillNew(p, size);
    return p;
}

// A plain request for a system pool served by a kept block of its step:
// the block is taken, made the pool's and counted under one hold of the
// lock. Null (nothing changed) when the request is of another kind, or no
// block of its step is kept, or the map had no room for it; the caller then
// takes AllocNew. The block is not filled.
[[gnu::always_inline]] inline void* AllocKept(unsigned int size, int pool)
{
    if constexpr (!CSystemMemoryPool::kKeepsFreedBlocks) return nullptr;
    const int step = RecycleStep(size);
    if (step < 0 || !ValidPool(pool)) [[unlikely]]
        return nullptr;
    CSystemMemoryPool* sp = sSystemPools[pool].load(std::memory_order_acquire);
    if (!sp) [[unlikely]]
        return nullptr;
    TSystemBlockHeader* h;
    {
        Guard g(sLock);
        h = TakeKeptLocked(step);
        if (!h) return nullptr;
        // Parked where it was freed: most blocks go back to the same pool.
        if (h->pool == pool) [[likely]] {
            void* p = sp->Unpark(h, size);
            CountAllocCall(pool);
            CountNewBlock(pool, size + CSystemMemoryPool::kHeaderSize);
            return p;
        }
        // Parked in another system pool's map: it moves into this one's.
        void* p = reinterpret_cast<unsigned char*>(h) + CSystemMemoryPool::kHeaderSize;
        if (CSystemMemoryPool* from = sSystemPools[h->pool].load(std::memory_order_relaxed)) from->Unmap(p);
        p = sp->ReuseBlock(h, size);
        if (sp->Adopt(p)) {
            CountAllocCall(pool);
            CountNewBlock(pool, size + CSystemMemoryPool::kHeaderSize);
            return p;
        }
    }
    // The map had no room: the block goes back to the heap.
    CSystemMemoryPool::DropBlock(reinterpret_cast<unsigned char*>(h) + CSystemMemoryPool::kHeaderSize);
    return nullptr;
}

// Allocation of a new block from an already routed pool. A system pool gets
// its heap block before the lock is taken and is only registered and counted
// under it; any failure there leaves no trace and the request takes the
// general path, which counts the call, marks the failure and asks the
// fallback pool.
// alignment 0: plain allocation. Without `fill` the block is handed out as
// the pool gives it.
[[gnu::noinline]] void* AllocNew(unsigned int size, unsigned int alignment, int pool, bool fill)
{
    if (ValidPool(pool)) [[likely]] {
        if (CSystemMemoryPool* sp = sSystemPools[pool].load(std::memory_order_acquire)) {
            if (void* p = sp->NewBlock(size, alignment)) {
                bool adopted;
                {
                    Guard g(sLock);
                    adopted = sp->Adopt(p);
                    if (adopted) {
                        CountAllocCall(pool);
                        CountNewBlock(pool, static_cast<unsigned int>(CSystemMemoryPool::HeaderOf(p)->size));
                    }
                }
                if (adopted) return Filled(p, size, fill);
                CSystemMemoryPool::DropBlock(p);
            }
        }
    }
    void* p;
    {
        Guard g(sLock);
        p = DoAllocLocked(size, alignment, pool);
    }
    return Filled(p, size, fill);
}

// Allocation from an already routed pool: a kept block when one serves,
// otherwise a new one. alignment 0: plain allocation (the only kind a kept
// block serves).
[[gnu::always_inline]] inline void* AllocRouted(unsigned int size, unsigned int alignment, int pool, bool fill = true)
{
    if (alignment == 0)
        if (void* p = AllocKept(size, pool)) [[likely]]
            return fill ? FillNew(p, size) : p;
    return AllocNew(size, alignment, pool, fill);
}

void FreeOwnedLocked(void* p, int owner, bool aligned)
{
    CMemoryPool* mp = sPools[owner];
    CountFreedBlock(owner, mp->GetBlockSize(p));
    if (aligned)
        mp->AlignedFree(p);
    else
        mp->Free(p);
}

// The free of p, a live block of the system pool sp, under the lock: counted,
// then kept, or taken out of the pool (true: the heap gets it back once the
// lock is released).
[[gnu::always_inline]] inline bool ReleaseSystemLocked(CSystemMemoryPool* sp, void* p)
{
    CountFreedBlock(sp->GetPoolID(), static_cast<unsigned int>(CSystemMemoryPool::HeaderOf(p)->size));
    if (KeepLocked(sp, p)) return false;
    (void)sp->Disown(p);
    return true;
}

// The free of p by any pool but the first system pool, under the lock: true
// when p is a system block that the heap must get back once the lock is
// released.
[[gnu::noinline]] bool ReleaseElsewhereLocked(void* p, bool aligned)
{
    const int space = FindSpaceOwnerLocked(p);
    if (space >= 0) {
        FreeOwnedLocked(p, space, aligned);
        return false;
    }
    // A system block leaves its pool under the lock. (Plain and aligned
    // system blocks carry their kind in the header, so both frees release
    // them alike.)
    for (int i = 1; i < sSystemCount; ++i)
        if (sSystemOrder[i]->Owns(p)) return ReleaseSystemLocked(sSystemOrder[i], p);
    return false; // no pool owns p: ignored
}

// The free of p under the lock, as ReleaseElsewhereLocked answers. The first
// system pool (pool 1) is asked first: it holds nearly every block, and as
// at most one pool owns a pointer the order of the questions does not
// change the answer.
[[gnu::always_inline]] inline bool ReleaseLocked(void* p, bool aligned)
{
    CSystemMemoryPool* first = sSystemOrder[0];
    if (first && first->Owns(p)) [[likely]]
        return ReleaseSystemLocked(first, p);
    return ReleaseElsewhereLocked(p, aligned);
}

void DoFreeImpl(void* p, bool aligned)
{
    if (!p) return;
    bool drop;
    {
        Guard g(sLock);
        drop = ReleaseLocked(p, aligned);
    }
    if (drop) CSystemMemoryPool::DropBlock(p);
}

void* SetUserDataLocked(void* p, void* data)
{
    const int owner = FindOwnerLocked(p);
    if (owner < 0) return nullptr;
    ++sMemoryStats[owner].setUserDataCalls;
    ++sGlobalStats.setUserDataCalls;
    return sPools[owner]->SetUserData(p, data);
}

// Built-in descriptor entries.

void* DoAlloc(unsigned int size, int pool)
{
    EnsureInit();
    return AllocRouted(size, 0, pool);
}

void* DoAlignedAlloc(unsigned int size, unsigned int alignment, int pool)
{
    EnsureInit();
    return AllocRouted(size, alignment ? alignment : 1, pool);
}

void DoFree(void* p) { DoFreeImpl(p, false); }
void DoAlignedFree(void* p) { DoFreeImpl(p, true); }

void* DoGetUserData(void* p)
{
    if (!p) return nullptr;
    Guard g(sLock);
    const int owner = FindOwnerLocked(p);
    if (owner < 0) return nullptr;
    ++sMemoryStats[owner].getUserDataCalls;
    ++sGlobalStats.getUserDataCalls;
    return sPools[owner]->GetUserData(p);
}

void* DoRealloc(void* p, unsigned int size, int pool)
{
    if (!p) return DoAlloc(size, pool);
    EnsureInit();
    // The user data of p can only change through its owner (the caller), so
    // it is read before the lock is taken: the descriptor entry may be a
    // replacement that must not run under the allocator's lock.
    void* const userData = sGetUserData.load(std::memory_order_acquire)(p);

    Guard g(sLock);
    const int owner = FindOwnerLocked(p);
    if (owner < 0) return nullptr;
    CMemoryPool* mp = sPools[owner];
    const unsigned int oldSize = mp->GetBlockSize(p);
    TMemoryStats& st = sMemoryStats[owner];
    ++st.reallocCalls;
    ++sGlobalStats.reallocCalls;

    int target = pool;
    if (owner == pool) {
        void* q = mp->Reallocate(p, size);
        if (q) {
            SetUserDataLocked(q, userData);
            const unsigned int newSize = mp->GetBlockSize(q);
            st.bytesInUse = st.bytesInUse - oldSize + newSize;
            sGlobalStats.bytesInUse = sGlobalStats.bytesInUse - oldSize + newSize;
            if (st.bytesInUse > st.peakBytes) st.peakBytes = st.bytesInUse;
            RaisePeaks(st);
            return q;
        }
        // In-place failure: the block moves to pool 1.
        st.flags |= kStatsFlagFailed;
        sGlobalStats.flags |= kStatsFlagFailed;
        target = kPoolSystem;
    }

    const unsigned int usable = mp->GetUsableSize(p);
    void* q = Filled(DoAllocLocked(size, 0, target), size);
    if (!q) return nullptr; // the old block stays valid and owned by the caller
    SetUserDataLocked(q, userData);
    sal::MemoryCopy(q, p, size < usable ? size : usable);
    FreeOwnedLocked(p, owner, false);
    return q;
}

} // namespace

void Init()
{
    Guard g(sLock);
    InitLocked();
}

bool AddPool(int id, const char* name, int tag, unsigned int size, int fallbackPool, int redirectPool, int smallPool,
             unsigned int smallLimit, int largePool, unsigned int largeLimit)
{
    EnsureInit();
    Guard g(sLock);
    return AddPoolLocked(id, name, tag, size, fallbackPool, redirectPool, smallPool, smallLimit, largePool, largeLimit);
}

namespace {
// Routes a request: without the lock when the record serves every size from
// one pool (always so for the standard pools), otherwise under it.
inline int Route(unsigned int size, int category)
{
    const int pool = DirectRoute(category);
    if (pool >= 0) [[likely]]
        return pool;
    Guard g(sLock);
    return RouteLocked(size, category);
}
} // namespace

void* Alloc(unsigned int size, int category)
{
    EnsureInit();
    const int pool = Route(size, category);
    const TAllocFn fn = sAlloc.load(std::memory_order_acquire);
    if (fn == &DoAlloc) [[likely]]
        return AllocRouted(size, 0, pool);
    return fn(size, pool);
}

void* AllocUnfilled(unsigned int size, int category)
{
    EnsureInit();
    const int pool = Route(size, category);
    const TAllocFn fn = sAlloc.load(std::memory_order_acquire);
    if (fn == &DoAlloc) [[likely]]
        return AllocRouted(size, 0, pool, false);
    return fn(size, pool);
}

void* AlignedAlloc(unsigned int size, unsigned int alignment, int category)
{
    EnsureInit();
    const int pool = Route(size, category);
    const TAlignedAllocFn fn = sAlignedAlloc.load(std::memory_order_acquire);
    if (fn == &DoAlignedAlloc) [[likely]]
        return AllocRouted(size, alignment ? alignment : 1, pool);
    return fn(size, alignment, pool);
}

void* AlignedAllocUnfilled(unsigned int size, unsigned int alignment, int category)
{
    EnsureInit();
    const int pool = Route(size, category);
    const TAlignedAllocFn fn = sAlignedAlloc.load(std::memory_order_acquire);
    if (fn == &DoAlignedAlloc) [[likely]]
        return AllocRouted(size, alignment ? alignment : 1, pool, false);
    return fn(size, alignment, pool);
}

void* Realloc(void* p, unsigned int size, int category)
{
    EnsureInit();
    return DoRealloc(p, size, Route(size, category));
}

void Free(void* p)
{
    const TFreeFn fn = sFree.load(std::memory_order_acquire);
    if (fn == &DoFree) [[likely]]
        return DoFreeImpl(p, false);
    fn(p);
}

void AlignedFree(void* p)
{
    const TFreeFn fn = sAlignedFree.load(std::memory_order_acquire);
    if (fn == &DoAlignedFree) [[likely]]
        return DoFreeImpl(p, true);
    fn(p);
}

int GetPoolIDFromPtr(void* p)
{
    if (!p) return -1;
    Guard g(sLock);
    return FindOwnerLocked(p);
}

void* SetUserData(void* p, void* data)
{
    if (!p) return nullptr;
    Guard g(sLock);
    return SetUserDataLocked(p, data);
}

void* GetUserData(void* p) { return sGetUserData.load(std::memory_order_acquire)(p); }

const TMemoryStats* GetMemoryStatistics(int pool)
{
    if (pool == -1) return &sGlobalStats;
    Guard g(sLock);
    if (ValidPool(pool) && sPoolsCfg[pool].added) return &sMemoryStats[pool];
    sInvalidPoolStats = TMemoryStats{};
    return &sInvalidPoolStats;
}

void ResetMemoryStatisticsMax()
{
    Guard g(sLock);
    for (TMemoryStats& st : sMemoryStats) {
        st.peakBytes = 0;
        st.peakBlocks = 0;
        st.flags &= ~kStatsFlagFailed;
    }
    sGlobalStats.peakBytes = 0;
    sGlobalStats.peakBlocks = 0;
    sGlobalStats.flags &= ~kStatsFlagFailed;
}

void PushDefaultPool(int pool)
{
    Guard g(sLock);
    if (sPoolsStackCount < kPoolStackSize) sPoolsStack[sPoolsStackCount++] = pool;
    UpdateRoutesLocked();
}

int PopDefaultPool()
{
    Guard g(sLock);
    if (sPoolsStackCount == 0) return kPoolSystem;
    const int top = sPoolsStack[sPoolsStackCount - 1];
    if (sPoolsStackCount > 1) --sPoolsStackCount;
    UpdateRoutesLocked();
    return top;
}

int GetDefaultPool()
{
    Guard g(sLock);
    return sPoolsStackCount ? sPoolsStack[sPoolsStackCount - 1] : kPoolSystem;
}

TAllocDescr SetAllocator(const TAllocDescr& d)
{
    TAllocDescr previous = GetAllocator();
    sAlloc.store(d.Alloc, std::memory_order_release);
    sAlignedAlloc.store(d.AlignedAlloc, std::memory_order_release);
    sFree.store(d.Free, std::memory_order_release);
    sAlignedFree.store(d.AlignedFree, std::memory_order_release);
    sGetUserData.store(d.GetUserData, std::memory_order_release);
    return previous;
}

TAllocDescr GetAllocator()
{
    TAllocDescr d;
    d.Alloc = sAlloc.load(std::memory_order_acquire);
    d.AlignedAlloc = sAlignedAlloc.load(std::memory_order_acquire);
    d.Free = sFree.load(std::memory_order_acquire);
    d.AlignedFree = sAlignedFree.load(std::memory_order_acquire);
    d.Realloc = &DoRealloc;
    d.GetPoolIDFromPtr = &GetPoolIDFromPtr;
    d.SetUserData = &SetUserData;
    d.GetUserData = sGetUserData.load(std::memory_order_acquire);
    d.GetMemoryStatistics = &GetMemoryStatistics;
    return d;
}

void BeginLogOnAlloc(const char*)
{
    Guard g(sLock);
    ++sLogOnAlloc;
}

void EndLogOnAlloc()
{
    Guard g(sLock);
    if (sLogOnAlloc > 0) --sLogOnAlloc;
}

} // namespace qor::vyn::mem
