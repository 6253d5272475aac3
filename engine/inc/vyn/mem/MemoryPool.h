#pragma once
// Pool classes of the runtime allocator.

#include <cstddef>
#include <cstdint>

// Built with AddressSanitizer: the heap's own checks must see every block.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_MEM_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QOR_MEM_SANITIZED)
#define QOR_MEM_SANITIZED 1
#endif
#if !defined(QOR_MEM_SANITIZED)
#define QOR_MEM_SANITIZED 0
#endif

namespace qor::vyn::mem {

// Abstract pool. Virtual operations in the engine's slot order (after the two
// destructor slots), then the engine's additions.
class CMemoryPool {
public:
    explicit CMemoryPool(const char* name) : mName(name) {}
    virtual ~CMemoryPool() = default;
    CMemoryPool(const CMemoryPool&) = delete;
    CMemoryPool& operator=(const CMemoryPool&) = delete;

    // True when p is a block of this pool. Safe for any pointer: never reads
    // memory that the pool does not own.
    virtual bool HasOwnership(void* p) = 0;
    virtual void* SetUserData(void* p, void* data) = 0; // value stored, or null where the pool keeps none
    virtual void* GetUserData(void* p) = 0;
    [[nodiscard]] virtual void* AlignedAllocate(unsigned int size, unsigned int alignment) = 0;
    [[nodiscard]] virtual void* Allocate(unsigned int size) = 0; // user data of the new block is null
    virtual unsigned int GetBlockSize(void* p) = 0;              // bytes taken in the pool, overhead included
    [[nodiscard]] virtual void* Reallocate(void* p, unsigned int size) = 0; // keeps user data; null leaves p valid
    virtual void AlignedFree(void* p) = 0;
    virtual void Free(void* p) = 0;
    virtual unsigned int GetAvailableMemory() const { return 0; }
    virtual unsigned int GetUsedMemory() const { return 0; }
    virtual unsigned int GetAllocatedBlockCount() const = 0;

    // Addition: bytes of block p the caller may use (the copy length when a block moves).
    virtual unsigned int GetUsableSize(void* p) = 0;

    const char* GetName() const { return mName; }
    int GetPoolID() const { return mPoolID; }
    void SetPoolID(int id) { mPoolID = id; }

protected:
    const char* mName;
    int mPoolID = 0;
};

// Header in front of every system-pool block. The 64-bit form of the original
// 12-byte header (marker word; size with the pool number; user data): the
// size has a field of its own, 64 bits wide, so it is never truncated, and
// the header is padded to 16 bytes so that blocks keep the 16-byte alignment
// of the system heap.
struct alignas(16) TSystemBlockHeader {
    std::uint32_t marker;   // kSystemBlockMarker
    std::uint8_t pool;      // owner pool number
    std::uint8_t flags;     // kSystemBlockAligned: block of AlignedAllocate
    std::uint8_t alignLog2; // alignment of an aligned block
    std::uint8_t reserved;
    std::uint64_t size; // requested size + header size
    void* userData;
};
constexpr std::uint32_t kSystemBlockMarker = 0xFF1234FFu;
constexpr std::uint8_t kSystemBlockAligned = 1;

// A pool that takes each block from the system heap with a TSystemBlockHeader
// in front of it. Ownership is decided through the pool's own map of the
// addresses of its blocks (live and parked, see Park), never by reading
// memory before a pointer that is not in it, so a pointer that is not one
// of the pool's blocks is answered safely.
//
// The map is a bitmap with one bit per 16-byte granule of the address space
// (every block address is 16-byte aligned), held in a radix tree of small
// nodes that are made on first use: a question costs four dependent loads and
// no probing (one, in the leaf asked last), and the map takes about one byte
// per 128 bytes of each 4 MiB of address space that the pool's blocks have
// touched.
//
// The map is not thread-safe: the virtual operations and the Adopt / Disown /
// Owns helpers must be serialised by the caller (the runtime allocator holds
// its lock). NewBlock and DropBlock touch no pool state and may run outside
// that lock, so that the system heap is called while the allocator's lock is
// free.
class CSystemMemoryPool final : public CMemoryPool {
public:
    static constexpr unsigned int kHeaderSize = sizeof(TSystemBlockHeader);
    // Largest request a system pool serves (the block size must fit GetBlockSize's unsigned).
    static constexpr unsigned int kMaxRequest = 0xFFFFFFFFu - kHeaderSize;

    explicit CSystemMemoryPool(const char* name);
    ~CSystemMemoryPool() override;

    bool HasOwnership(void* p) override { return Owns(p); }
    void* SetUserData(void* p, void* data) override;
    void* GetUserData(void* p) override;
    [[nodiscard]] void* AlignedAllocate(unsigned int size, unsigned int alignment) override;
    [[nodiscard]] void* Allocate(unsigned int size) override;
    unsigned int GetBlockSize(void* p) override; // requested size + kHeaderSize
    [[nodiscard]] void* Reallocate(void* p, unsigned int size) override;
    void AlignedFree(void* p) override; // frees plain and aligned blocks alike
    void Free(void* p) override;        // frees plain and aligned blocks alike
    unsigned int GetAllocatedBlockCount() const override { return mBlockCount; }
    unsigned int GetUsableSize(void* p) override;

    // Plain blocks of up to kRecycleLimit heap bytes (header included) take
    // whole steps of kRecycleStep from the heap, so that any plain block of a
    // step can serve every later request of that step: the runtime allocator
    // keeps a few freed ones for reuse (vyn/mem/memory.cpp). A sanitized
    // build keeps none and takes the bytes asked for, so that the sanitizer
    // sees a write past them.
    static constexpr bool kKeepsFreedBlocks = !QOR_MEM_SANITIZED;
    static constexpr unsigned int kRecycleStep = 32;
    static constexpr unsigned int kRecycleLimit = 2048;
    // Heap bytes behind a plain block of `size` requested bytes (size <= kMaxRequest).
    static constexpr unsigned int HeapBytes(unsigned int size)
    {
        const unsigned int total = size + kHeaderSize;
        if (!kKeepsFreedBlocks) return total;
        return total <= kRecycleLimit ? (total + kRecycleStep - 1) / kRecycleStep * kRecycleStep : total;
    }
    // A plain block kept after its free, given a fresh header for `size`
    // bytes of this pool, as NewBlock writes it. The caller has checked that
    // the block's heap bytes cover HeapBytes(size).
    void* ReuseBlock(TSystemBlockHeader* h, unsigned int size) const
    {
        h->marker = kSystemBlockMarker;
        h->pool = static_cast<std::uint8_t>(mPoolID);
        h->flags = 0;
        h->alignLog2 = 0;
        h->reserved = 0;
        h->size = std::uint64_t(size) + kHeaderSize;
        h->userData = nullptr;
        return reinterpret_cast<unsigned char*>(h) + kHeaderSize;
    }

    // A heap block of `size` bytes with its header written, not yet one of the
    // pool's blocks. alignment 0: plain block; otherwise a power of two (raised
    // to at least 16). Null when the heap has no block or size > kMaxRequest.
    // Reads only the pool number: safe without the caller's lock.
    [[nodiscard]] void* NewBlock(unsigned int size, unsigned int alignment) const;
    // Makes a NewBlock block one of the pool's blocks. False (nothing changed)
    // when the map cannot take it (no memory for a node); the caller then
    // drops the block.
    [[nodiscard]] [[gnu::always_inline]] bool Adopt(void* p)
    {
        std::uint64_t bit;
        std::uint64_t* w = FindWord(reinterpret_cast<std::uintptr_t>(p), bit);
        if (!w) [[unlikely]]
            w = MakeWord(reinterpret_cast<std::uintptr_t>(p), bit);
        if (!w) return false;
        if (!(*w & bit)) { // a fresh heap block is never set already
            *w |= bit;
            ++mBlockCount;
        }
        return true;
    }
    // Takes p out of the pool when it is one of its live blocks and returns its
    // header (still readable; the caller drops the block); null otherwise.
    [[gnu::always_inline]] TSystemBlockHeader* Disown(void* p)
    {
        std::uint64_t bit;
        std::uint64_t* w = FindWord(reinterpret_cast<std::uintptr_t>(p), bit);
        if (!w || !(*w & bit) || HeaderOf(p)->marker != kSystemBlockMarker) return nullptr;
        *w &= ~bit;
        --mBlockCount;
        return HeaderOf(p);
    }
    // Parked blocks: a freed block that the runtime allocator keeps for reuse
    // stays in the map of the pool it left, with its marker cleared, so that
    // handing it out again in that pool needs no map change. It is no block
    // of the pool (Owns and Disown answer as for any freed block) and is not
    // counted; its header is the pool's own memory, so reading it is safe.
    //
    // Parks p, a live block of the pool.
    void Park(void* p)
    {
        HeaderOf(p)->marker = 0; // a stale pointer no longer looks like a block
        --mBlockCount;
    }
    // A block this pool parked, a live block again with a fresh header for
    // `size` bytes (as ReuseBlock writes it).
    void* Unpark(TSystemBlockHeader* h, unsigned int size)
    {
        ++mBlockCount;
        return ReuseBlock(h, size);
    }
    // Takes p's address out of the map without reading its header: a block
    // this pool parked, before it goes to another pool or back to the heap,
    // or a live block the heap has just moved (its old place is the heap's).
    void Unmap(void* p)
    {
        std::uint64_t bit;
        if (std::uint64_t* w = FindWord(reinterpret_cast<std::uintptr_t>(p), bit)) *w &= ~bit;
    }
    // Returns a block that is not (or no longer) one of the pool's blocks to the heap.
    static void DropBlock(void* p);
    // True when p is one of the pool's live blocks. Reads the map, and the
    // header only of a block in it (a live or a parked one).
    bool Owns(const void* p) const
    {
        std::uint64_t bit;
        const std::uint64_t* w = FindWord(reinterpret_cast<std::uintptr_t>(p), bit);
        return w && (*w & bit) && HeaderOf(p)->marker == kSystemBlockMarker;
    }
    static TSystemBlockHeader* HeaderOf(void* p)
    {
        return reinterpret_cast<TSystemBlockHeader*>(static_cast<unsigned char*>(p) - kHeaderSize);
    }
    static const TSystemBlockHeader* HeaderOf(const void* p)
    {
        return reinterpret_cast<const TSystemBlockHeader*>(static_cast<const unsigned char*>(p) - kHeaderSize);
    }

private:
    // Address bits 47-38 index the root, 37-28 a middle node, 27-22 a low
    // node, and bits 21-4 the 262144 bits (4096 words, 32 KiB) of a leaf,
    // which so covers 4 MiB: the blocks of a frame's work mostly lie in one.
    static constexpr unsigned int kRootBits = 10, kMidBits = 10, kLowBits = 6, kLeafWordBits = 12;
    static constexpr unsigned int kLowShift = 4 + 6 + kLeafWordBits;     // 22
    static constexpr unsigned int kMidShift = kLowShift + kLowBits;      // 28
    static constexpr unsigned int kRootShift = kMidShift + kMidBits;     // 38
    static constexpr unsigned int kAddressBits = kRootShift + kRootBits; // 48
    static_assert(kAddressBits == 48, "the map covers a 48-bit address space");

    template <unsigned int Bits> static unsigned int Index(std::uintptr_t a, unsigned int shift)
    {
        return static_cast<unsigned int>(a >> shift) & ((1u << Bits) - 1);
    }
    // Block addresses are 16-byte aligned user-space addresses; anything else
    // cannot be a block and has no place in the map.
    static bool Mappable(std::uintptr_t a) { return a != 0 && (a & 15) == 0 && (a >> kAddressBits) == 0; }

    // The map's word for address a and the bit of a in it; null when no block
    // of the pool was ever in that part of the address space, or a cannot be
    // a block address.
    //
    // The leaf found last is remembered with the address bits that lead to
    // it: nearly every question falls in the 4 MiB it covers (the heap hands
    // out neighbouring blocks), and is then answered without the walk.
    // Leaves stay until the pool is destroyed, so the remembered one cannot
    // go stale.
    std::uint64_t* FindWord(std::uintptr_t a, std::uint64_t& bit) const
    {
        if (!Mappable(a)) return nullptr;
        bit = std::uint64_t(1) << ((a >> 4) & 63);
        if ((a >> kLowShift) == mLastLeafKey) [[likely]]
            return mLastLeaf + Index<kLeafWordBits>(a, 10);
        return WalkToWord(a);
    }
    // FindWord's walk down the tree for a mappable address, remembering the leaf found.
    std::uint64_t* WalkToWord(std::uintptr_t a) const;
    // As FindWord, making the missing nodes; null only when a cannot be a
    // block address or there is no memory for a node.
    [[nodiscard]] std::uint64_t* MakeWord(std::uintptr_t a, std::uint64_t& bit);
    // Makes sure one spare node of each level is at hand, so that recording
    // one more block address cannot fail. False when memory runs out.
    [[nodiscard]] bool TopUpSpares();

    unsigned int mBlockCount = 0; // live blocks = bits set in the map, less the parked blocks
    void** mMapRoot = nullptr;    // radix tree over the address space
    // Zeroed nodes (middle, low, leaf) that MakeWord takes when the heap has
    // none: a block the heap resized in place or moved must be recorded.
    void* mSpares[3] = {};
    // FindWord's last leaf and the address bits above the leaf's range that
    // lead to it; no mappable address has the initial key.
    mutable std::uintptr_t mLastLeafKey = ~std::uintptr_t(0);
    mutable std::uint64_t* mLastLeaf = nullptr;
};

// A pool that carves its blocks out of one fixed block through a memory space
// (sal/mem/MemorySpace.h). Owns [base, base + size); keeps no user data; blocks
// are 16-byte aligned.
class CDougLeaMemoryPool final : public CMemoryPool {
public:
    CDougLeaMemoryPool(const char* name, void* base, unsigned int size);

    bool HasOwnership(void* p) override;
    void* SetUserData(void*, void*) override { return nullptr; }
    void* GetUserData(void*) override { return nullptr; }
    [[nodiscard]] void* AlignedAllocate(unsigned int size, unsigned int alignment) override;
    [[nodiscard]] void* Allocate(unsigned int size) override;
    unsigned int GetBlockSize(void* p) override; // chunk size (mspace_getchunksize)
    [[nodiscard]] void* Reallocate(void* p, unsigned int size) override;
    void AlignedFree(void* p) override { Free(p); }
    void Free(void* p) override;
    unsigned int GetAllocatedBlockCount() const override { return mBlockCount; }
    unsigned int GetUsableSize(void* p) override;

    void* GetSpace() const { return mSpace; }
    void* GetBase() const { return mBase; }

private:
    unsigned char* mBase;
    unsigned int mSize;
    void* mSpace;
    unsigned int mBlockCount = 0;
};

} // namespace qor::vyn::mem
