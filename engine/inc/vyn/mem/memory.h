#pragma once
// The runtime allocator: every block of memory that the engine
// asks for goes through these entry points; engine code constructs its objects
// in the returned storage.
//
// Up to 32 numbered pools. A request names a category: 2 means the pool on
// top of the pool stack (pool 1 "System" after initialisation); the record of
// that number may route the request by size to another pool, an exhausted pool
// passes it to its fallback pool, and every block is counted per pool and in
// one global record ("GlobalStats"). Freeing needs no pool number: the
// allocator asks the pools which one owns the pointer, and a pointer that no
// pool owns (null, a stack address, a block of the C heap) is ignored safely.
//
// Guarantees of this implementation (x86-64):
//  - every block handed out is aligned to at least 16 bytes (kMinAlignment);
//  - every new block is filled with 0xFF bytes (its first `size` bytes),
//    except one from AllocUnfilled;
//  - sizes up to 2^32 - 1 - CSystemMemoryPool::kHeaderSize are stored
//    exactly (no 24-bit truncation); larger requests fail with null;
//  - the allocator's bookkeeping (pool state, statistics, pool stack, routing
//    tables) is guarded by one lock, so any thread may allocate and free
//    (the audio thread frees while the main thread allocates). Replaced
//    descriptor entries (SetAllocator) are called without that lock held.

#include <new>
#include <type_traits>

namespace qor::vyn::mem {

// Category 2 means the pool on top of the pool stack (the "System" pool).
constexpr int kDefaultCategory = 2;
constexpr int kMaxPools = 32;
constexpr int kPoolStackSize = 64;
constexpr unsigned int kMinAlignment = 16;

// Standard pools.
constexpr int kPoolDebug = 0;
constexpr int kPoolSystem = 1;
constexpr int kPoolDefault = 2;

// TMemoryStats::flags bits.
constexpr unsigned int kStatsFlagFailed = 1; // an allocation failed since start / last reset
constexpr unsigned int kStatsFlagInUse = 2;  // the record belongs to an added pool (always in the global record)

// Statistics of one pool, or of all pools in the global record. Byte counts
// are block sizes as the pools report them (overhead included).
struct TMemoryStats {
    const char* name;  // pool name; "GlobalStats" in the global record
    unsigned int size; // size passed to AddPool (0 for system pools)
    unsigned int bytesInUse;
    unsigned int peakBytes; // global record: largest peak of any single pool
    unsigned int blocksInUse;
    unsigned int peakBlocks; // global record: largest peak of any single pool
    unsigned int allocCalls; // Alloc/AlignedAlloc requests addressed to the pool (also failed ones)
    unsigned int freeCalls;  // blocks freed (Free, AlignedFree, moving Realloc)
    unsigned int reallocCalls;
    unsigned int setUserDataCalls;
    unsigned int getUserDataCalls;
    unsigned int flags; // kStatsFlagFailed | kStatsFlagInUse
};

// The allocator descriptor. Pool numbers passed to these entries are already
// routed (not categories).
struct TAllocDescr {
    void* (*Alloc)(unsigned int size, int pool);
    void* (*AlignedAlloc)(unsigned int size, unsigned int alignment, int pool);
    void (*Free)(void* p);
    void (*AlignedFree)(void* p);
    void* (*Realloc)(void* p, unsigned int size, int pool);
    int (*GetPoolIDFromPtr)(void* p);
    void* (*SetUserData)(void* p, void* data);
    void* (*GetUserData)(void* p);
    const TMemoryStats* (*GetMemoryStatistics)(int pool);
};

// Sets the allocator up once (standard pools 1 "System", 0 "Debug",
// 2 "Default"; pool 1 pushed on the pool stack). Also done on first use.
void Init();

// Fills record `id` (0..31, once per number) and creates its pool: a system
// pool when size is 0, otherwise a memory-space pool over a system block of
// `size` bytes. -1 in any of the four pool-number arguments stands for `id`.
// Requests addressed to record `id` go to the redirect pool of record
// smallPool when size < smallLimit, of record largePool when size > largeLimit,
// else to redirectPool. `name` is not copied. Returns false (and changes
// nothing) for a bad or already added id, or when the pool cannot be made.
[[nodiscard]] bool AddPool(int id, const char* name, int tag, unsigned int size, int fallbackPool, int redirectPool,
                           int smallPool, unsigned int smallLimit, int largePool, unsigned int largeLimit);

[[nodiscard]] void* Alloc(unsigned int size, int category);
[[nodiscard]] void* AlignedAlloc(unsigned int size, unsigned int alignment, int category); // alignment: power of two
// As Alloc, but the block's bytes are left as the pool hands them out (a
// replaced Alloc entry is called as for Alloc). Only for owners that write
// every byte before anything reads it, such as pool pages whose slots are
// each set up before use; every other block keeps the fill.
[[nodiscard]] void* AllocUnfilled(unsigned int size, int category);
// AlignedAlloc without the fill, on the same terms as AllocUnfilled: the
// same routing, alignment and statistics, freed with AlignedFree. Only for
// blocks whose every byte is written before anything reads them, such as a
// buffer a whole-file read fills or that is given back unread.
[[nodiscard]] void* AlignedAllocUnfilled(unsigned int size, unsigned int alignment, int category);
// Null p: an allocation. Routes by size; keeps the user data; moves the block
// when it belongs to another pool than the routed one. Null on failure, the
// old block then staying valid and owned by the caller.
[[nodiscard]] void* Realloc(void* p, unsigned int size, int category);
void Free(void* p);        // for Alloc/Realloc blocks; null or foreign pointers are ignored
void AlignedFree(void* p); // for AlignedAlloc blocks; null or foreign pointers are ignored

int GetPoolIDFromPtr(void* p);          // owner pool number, -1 when none
void* SetUserData(void* p, void* data); // null when p is null or not owned
void* GetUserData(void* p);             // through the descriptor
// -1: the global record; an added pool: its record; otherwise a zero-filled record.
const TMemoryStats* GetMemoryStatistics(int pool);
void ResetMemoryStatisticsMax();

void PushDefaultPool(int pool); // ignored when the stack is full (64 entries)
int PopDefaultPool();           // removes and returns the top; the last entry is never removed
int GetDefaultPool();

TAllocDescr SetAllocator(const TAllocDescr& d); // replaces Alloc, AlignedAlloc, Free, AlignedFree, GetUserData
TAllocDescr GetAllocator();

void BeginLogOnAlloc(const char* name);
void EndLogOnAlloc();

// Builds a T in storage from the runtime allocator (engine code never uses the
// language's own new); null when the allocation fails. Pair with Delete.
template <class T, class... Args> [[nodiscard]] T* New(Args&&... args)
{
    void* block = Alloc(static_cast<unsigned int>(sizeof(T)), kDefaultCategory);
    return block ? ::new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

// Destroys and frees an object made by New; null is ignored.
template <class T> void Delete(T* object)
{
    if (!object) return;
    // A base pointer of a polymorphic object need not be the block's start.
    void* block;
    if constexpr (std::is_polymorphic_v<T>)
        block = const_cast<void*>(dynamic_cast<const volatile void*>(object));
    else
        block = const_cast<void*>(static_cast<const volatile void*>(object));
    object->~T();
    Free(block);
}

} // namespace qor::vyn::mem
