// The runtime allocator.
//
// Concurrency: one mutex guards every table of this file (pool records, pool
// objects and their own state, statistics, the pool stack). The built-in
// entries take it for their whole bookkeeping; the 0xFF fill of a new block
// runs after it is released. Replaceable descriptor entries are atomics and are
// always called without the lock held, so a replacement (the memory monitor)
// may call back into the allocator and take locks of its own.
#include "vyn/mem/memory.h"

#include "sal/libc/libc.h"
#include "vyn/mem/MemoryPool.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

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

constinit std::mutex sLock;

CMemoryPool* sPools[kMaxPools];
TPoolCfg sPoolsCfg[kMaxPools];
TMemoryStats sMemoryStats[kMaxPools];
TMemoryStats sGlobalStats;
TMemoryStats sInvalidPoolStats;
int sPoolsStack[kPoolStackSize];
int sPoolsStackCount;
int sLogOnAlloc;
std::atomic<bool> sReady{false};

// Owner search order: memory-space pools by number, then system pools by number.
int sOwnerOrder[kMaxPools];
int sOwnerCount;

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

using Guard = std::lock_guard<std::mutex>;

inline int PoolNumber(int arg, int id) { return arg == -1 ? id : arg; }
inline bool ValidPool(int pool) { return pool >= 0 && pool < kMaxPools; }

void RebuildOwnerOrder()
{
    sOwnerCount = 0;
    for (int i = 0; i < kMaxPools; ++i)
        if (sPools[i] && sPoolsCfg[i].size != 0) sOwnerOrder[sOwnerCount++] = i;
    for (int i = 0; i < kMaxPools; ++i)
        if (sPools[i] && sPoolsCfg[i].size == 0) sOwnerOrder[sOwnerCount++] = i;
}

bool AddPoolLocked(int id, const char* name, int tag, unsigned int size, int fallbackPool, int redirectPool,
                   int smallPool, unsigned int smallLimit, int largePool, unsigned int largeLimit)
{
    if (!ValidPool(id) || sPoolsCfg[id].added) return false;
    const int fallback = PoolNumber(fallbackPool, id), redirect = PoolNumber(redirectPool, id);
    const int small = PoolNumber(smallPool, id), large = PoolNumber(largePool, id);
    if (!ValidPool(fallback) || !ValidPool(redirect) || !ValidPool(small) || !ValidPool(large)) return false;

    CMemoryPool* pool = nullptr;
    if (size == 0) {
        void* mem = sal::MemoryAllocate(sizeof(CSystemMemoryPool));
        if (!mem) return false;
        pool = new (mem) CSystemMemoryPool(name);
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
    RebuildOwnerOrder();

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
    sReady.store(true, std::memory_order_release);
}

inline void EnsureInit()
{
    if (!sReady.load(std::memory_order_acquire)) {
        Guard g(sLock);
        InitLocked();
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

int FindOwnerLocked(void* p)
{
    if (!p) return -1;
    for (int i = 0; i < sOwnerCount; ++i) {
        const int id = sOwnerOrder[i];
        if (sPools[id]->HasOwnership(p)) return id;
    }
    return -1;
}

inline void RaisePeaks(TMemoryStats& st)
{
    if (st.peakBytes > sGlobalStats.peakBytes) sGlobalStats.peakBytes = st.peakBytes;
    if (st.peakBlocks > sGlobalStats.peakBlocks) sGlobalStats.peakBlocks = st.peakBlocks;
}

void CountNewBlock(int pool, unsigned int blockSize)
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

// alignment 0: plain allocation. Returns the block; the caller fills it.
void* DoAllocLocked(unsigned int size, unsigned int alignment, int pool)
{
    if (!ValidPool(pool)) return nullptr;
    ++sMemoryStats[pool].allocCalls;
    ++sGlobalStats.allocCalls;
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

inline void* Filled(void* p, unsigned int size)
{
    if (p) sal::MemorySet(p, 0xFF, size);
    return p;
}

void FreeOwnedLocked(void* p, int owner, bool aligned)
{
    CMemoryPool* mp = sPools[owner];
    TMemoryStats& st = sMemoryStats[owner];
    const unsigned int bs = mp->GetBlockSize(p);
    ++st.freeCalls;
    ++sGlobalStats.freeCalls;
    --st.blocksInUse;
    --sGlobalStats.blocksInUse;
    st.bytesInUse -= bs;
    sGlobalStats.bytesInUse -= bs;
    if (aligned)
        mp->AlignedFree(p);
    else
        mp->Free(p);
}

void DoFreeImpl(void* p, bool aligned)
{
    if (!p) return;
    Guard g(sLock);
    const int owner = FindOwnerLocked(p);
    if (owner >= 0) FreeOwnedLocked(p, owner, aligned);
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
    void* p;
    {
        Guard g(sLock);
        p = DoAllocLocked(size, 0, pool);
    }
    return Filled(p, size);
}

void* DoAlignedAlloc(unsigned int size, unsigned int alignment, int pool)
{
    EnsureInit();
    void* p;
    {
        Guard g(sLock);
        p = DoAllocLocked(size, alignment ? alignment : 1, pool);
    }
    return Filled(p, size);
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
    if (!q) return nullptr;  // the old block stays valid and owned by the caller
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

bool AddPool(int id, const char* name, int tag, unsigned int size, int fallbackPool, int redirectPool,
             int smallPool, unsigned int smallLimit, int largePool, unsigned int largeLimit)
{
    EnsureInit();
    Guard g(sLock);
    return AddPoolLocked(id, name, tag, size, fallbackPool, redirectPool, smallPool, smallLimit, largePool,
                         largeLimit);
}

void* Alloc(unsigned int size, int category)
{
    EnsureInit();
    const TAllocFn fn = sAlloc.load(std::memory_order_acquire);
    void* p;
    if (fn == &DoAlloc) {  // built-in entry: route and allocate under one lock
        {
            Guard g(sLock);
            p = DoAllocLocked(size, 0, RouteLocked(size, category));
        }
        return Filled(p, size);
    }
    int pool;
    {
        Guard g(sLock);
        pool = RouteLocked(size, category);
    }
    return fn(size, pool);
}

void* AlignedAlloc(unsigned int size, unsigned int alignment, int category)
{
    EnsureInit();
    const TAlignedAllocFn fn = sAlignedAlloc.load(std::memory_order_acquire);
    int pool;
    {
        Guard g(sLock);
        pool = RouteLocked(size, category);
    }
    return fn(size, alignment, pool);
}

void* Realloc(void* p, unsigned int size, int category)
{
    EnsureInit();
    int pool;
    {
        Guard g(sLock);
        pool = RouteLocked(size, category);
    }
    return DoRealloc(p, size, pool);
}

void Free(void* p) { sFree.load(std::memory_order_acquire)(p); }
void AlignedFree(void* p) { sAlignedFree.load(std::memory_order_acquire)(p); }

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
}

int PopDefaultPool()
{
    Guard g(sLock);
    if (sPoolsStackCount == 0) return kPoolSystem;
    const int top = sPoolsStack[sPoolsStackCount - 1];
    if (sPoolsStackCount > 1) --sPoolsStackCount;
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
