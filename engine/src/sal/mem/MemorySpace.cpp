// Memory spaces inside a caller's fixed block. The engine's own
// boundary-tag allocator with size-segregated free lists; see sal/mem/MemorySpace.h
// for the layout and the contracts.
#include "sal/mem/MemorySpace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using u32 = std::uint32_t;

constexpr u32 kPInUse = 1; // the previous chunk is in use
constexpr u32 kCInUse = 2; // this chunk is in use
constexpr u32 kFlagBits = kPInUse | kCInUse;

constexpr std::size_t kAlign = 16;                      // block alignment
constexpr std::size_t kChunkHeader = 8;                 // prev-size word + size word; the block follows
constexpr std::size_t kOverhead = 4;                    // an in-use chunk costs its size word only
constexpr std::size_t kMinChunk = 16;                   // header + two 32-bit free-list links
constexpr std::size_t kMaxRequest = 0xFFFFFFFFull - 63; // requests >= 2^32 - 64 fail
constexpr std::size_t kMinCapacity = 505;
constexpr std::size_t kMaxCapacity = 0xFFFFFFFFull + 1 - 4600;

constexpr u32 kSmallBins = 15;     // exact lists for chunks 16..240
constexpr u32 kLargeBins = 24 * 4; // 2^8..2^31, four lists per power of two
constexpr u32 kNumBins = kSmallBins + kLargeBins;
constexpr u32 kBitmapWords = (kNumBins + 31) / 32;
constexpr u32 kMaxLargeScan = 16; // bounded first-fit look in the request's own list

// The state record, at the (16-aligned) address that is the mspace handle.
// Chunks are named by their 32-bit offset from that address; offset 0 is the
// state record itself and so means "none" in links and bins.
struct MState {
    u32 magic;
    u32 firstOff; // first chunk (lowest address of the space)
    u32 endOff;   // end marker chunk (size 0, in use); firstOff == endOff: no room for chunks
    u32 capacity; // bytes handed to create_mspace_with_base
    // The top chunk: the free chunk that ends at the end marker, kept out of
    // the lists. Requests that no list serves are carved from its front, and
    // frees next to it grow it back, so a space that is filled and emptied
    // again works like a bump allocator. topOff == endOff: no top chunk.
    u32 topOff;
    u32 bitmap[kBitmapWords];
    u32 bins[kNumBins];
};
constexpr u32 kMagic = 0x51534D53u; // "SMSQ"

inline unsigned char* Base(MState* m) { return reinterpret_cast<unsigned char*>(m); }
inline u32& PrevSize(MState* m, u32 c) { return *reinterpret_cast<u32*>(Base(m) + c); }
inline u32& Head(MState* m, u32 c) { return *reinterpret_cast<u32*>(Base(m) + c + 4); }
inline u32& NextLink(MState* m, u32 c) { return *reinterpret_cast<u32*>(Base(m) + c + 8); }
inline u32& PrevLink(MState* m, u32 c) { return *reinterpret_cast<u32*>(Base(m) + c + 12); }
inline u32 SizeOf(MState* m, u32 c) { return Head(m, c) & ~kFlagBits; }
inline void* MemOf(MState* m, u32 c) { return Base(m) + c + kChunkHeader; }

[[noreturn]] void Corrupted() { std::abort(); }

inline std::size_t RequestToChunk(std::size_t bytes)
{
    const std::size_t s = (bytes + kOverhead + kAlign - 1) & ~(kAlign - 1);
    return s < kMinChunk ? kMinChunk : s;
}

inline u32 BinIndex(u32 size)
{
    if (size < 256) return size / 16 - 1;
    const u32 fl = 31u - static_cast<u32>(__builtin_clz(size)); // 8..31
    const u32 sl = (size >> (fl - 2)) & 3u;
    return kSmallBins + (fl - 8) * 4 + sl;
}

inline bool InChunkRange(MState* m, u32 c) { return c >= m->firstOff && c < m->endOff; }
inline u32 TopSize(MState* m) { return m->endOff - m->topOff; }

// Makes [c, endOff) the top chunk; the chunk before c is in use.
inline void SetTop(MState* m, u32 c)
{
    m->topOff = c;
    const u32 size = m->endOff - c;
    if (size) {
        Head(m, c) = size | kPInUse;
        PrevSize(m, m->endOff) = size;
        Head(m, m->endOff) &= ~kPInUse;
    } else {
        Head(m, m->endOff) |= kPInUse;
    }
}

void Unlink(MState* m, u32 c)
{
    const u32 idx = BinIndex(SizeOf(m, c));
    const u32 n = NextLink(m, c);
    const u32 p = PrevLink(m, c);
    if ((n && !InChunkRange(m, n)) || (p && !InChunkRange(m, p))) Corrupted();
    if (p) {
        if (NextLink(m, p) != c) Corrupted();
        NextLink(m, p) = n;
    } else {
        if (m->bins[idx] != c) Corrupted();
        m->bins[idx] = n;
        if (!n) m->bitmap[idx / 32] &= ~(1u << (idx % 32));
    }
    if (n) {
        if (PrevLink(m, n) != c) Corrupted();
        PrevLink(m, n) = p;
    }
}

// Makes [c, c + size) a free chunk in its list; its previous chunk is in use.
void InsertFree(MState* m, u32 c, u32 size)
{
    Head(m, c) = size | kPInUse;
    PrevSize(m, c + size) = size;
    Head(m, c + size) &= ~kPInUse;
    const u32 idx = BinIndex(size);
    const u32 head = m->bins[idx];
    NextLink(m, c) = head;
    PrevLink(m, c) = 0;
    if (head) PrevLink(m, head) = c;
    m->bins[idx] = c;
    m->bitmap[idx / 32] |= 1u << (idx % 32);
}

// Frees chunk c (marked in use, already validated), merging with free neighbours.
void FreeChunk(MState* m, u32 c)
{
    u32 size = SizeOf(m, c);
    // Clear the in-use bit first: when c merges into a free neighbour its size
    // word stays behind inside the free chunk, and a second free of the same
    // block must still see it as not in use.
    Head(m, c) &= ~kCInUse;
    if (!(Head(m, c) & kPInUse)) {
        const u32 ps = PrevSize(m, c);
        if (ps < kMinChunk || ps > c - m->firstOff) Corrupted();
        const u32 p = c - ps;
        if ((Head(m, p) & kCInUse) || SizeOf(m, p) != ps) Corrupted();
        Unlink(m, p);
        c = p;
        size += ps;
    }
    const u32 n = c + size;
    if (n == m->topOff) {
        SetTop(m, c);
        return;
    }
    if (n != m->endOff && !(Head(m, n) & kCInUse)) {
        const u32 ns = SizeOf(m, n);
        if (ns < kMinChunk || n + ns > m->endOff) Corrupted();
        Unlink(m, n);
        size += ns;
    }
    InsertFree(m, c, size);
}

// Marks chunk c (taken out of its list, `size` bytes) in use as a chunk of nb
// bytes, freeing the remainder when it makes a chunk of its own.
void Carve(MState* m, u32 c, u32 size, u32 nb)
{
    const u32 pinuse = Head(m, c) & kPInUse;
    if (size - nb >= kMinChunk) {
        Head(m, c) = nb | kCInUse | pinuse;
        const u32 r = c + nb;
        InsertFree(m, r, size - nb); // its next chunk was free-adjacent to c: no merge needed
    } else {
        Head(m, c) = size | kCInUse | pinuse;
        Head(m, c + size) |= kPInUse;
    }
}

// Shrinks in-use chunk c to nb bytes, returning the tail to the free lists.
void ShrinkInUse(MState* m, u32 c, u32 nb)
{
    const u32 size = SizeOf(m, c);
    if (size - nb < kMinChunk) return;
    Head(m, c) = nb | kCInUse | (Head(m, c) & kPInUse);
    const u32 r = c + nb;
    Head(m, r) = (size - nb) | kCInUse | kPInUse;
    FreeChunk(m, r);
}

u32 FindFit(MState* m, u32 nb)
{
    const u32 idx = BinIndex(nb);
    if (idx < kSmallBins) {
        if (m->bins[idx]) return m->bins[idx]; // exact size
    } else {
        u32 c = m->bins[idx];
        for (u32 i = 0; c && i < kMaxLargeScan; ++i, c = NextLink(m, c)) {
            if (!InChunkRange(m, c)) Corrupted();
            if (SizeOf(m, c) >= nb) return c;
        }
    }
    // Every chunk of a higher list is larger than nb.
    u32 start = idx + 1;
    for (u32 w = start / 32; w < kBitmapWords; ++w) {
        u32 bits = m->bitmap[w];
        if (w == start / 32) bits &= ~0u << (start % 32);
        if (bits) {
            const u32 b = w * 32 + static_cast<u32>(__builtin_ctz(bits));
            const u32 c = m->bins[b];
            if (!InChunkRange(m, c)) Corrupted();
            return c;
        }
    }
    return 0;
}

// Takes a chunk of nb bytes from the front of the top chunk (the whole top
// when the rest would be too small for a chunk). 0 when the top is too small.
u32 CarveTop(MState* m, u32 nb)
{
    const u32 top = m->topOff;
    const u32 size = TopSize(m);
    if (size < nb) return 0;
    const u32 pinuse = Head(m, top) & kPInUse;
    if (size - nb >= kMinChunk) {
        Head(m, top) = nb | kCInUse | pinuse;
        SetTop(m, top + nb);
    } else {
        Head(m, top) = size | kCInUse | pinuse;
        SetTop(m, m->endOff);
    }
    return top;
}

void* MallocChunk(MState* m, std::size_t nb)
{
    if (nb > 0xFFFFFFF0u) return nullptr;
    // The lists first (reusing freed chunks keeps the top whole for large
    // requests), then the top chunk.
    const u32 c = FindFit(m, static_cast<u32>(nb));
    if (c) {
        const u32 size = SizeOf(m, c);
        Unlink(m, c);
        Carve(m, c, size, static_cast<u32>(nb));
        return MemOf(m, c);
    }
    const u32 t = CarveTop(m, static_cast<u32>(nb));
    return t ? MemOf(m, t) : nullptr;
}

// Offset of the chunk of an in-use block, or aborts when it is not one.
u32 CheckedChunk(MState* m, void* mem)
{
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(m);
    const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(mem);
    if (p < b + m->firstOff + kChunkHeader || p >= b + m->endOff + kChunkHeader) Corrupted();
    const u32 c = static_cast<u32>(p - b - kChunkHeader);
    if ((c - m->firstOff) % kAlign) Corrupted();
    const u32 h = Head(m, c);
    const u32 size = h & ~kFlagBits;
    if (!(h & kCInUse) || size < kMinChunk || size > m->endOff - c) Corrupted();
    if (!(Head(m, c + size) & kPInUse)) Corrupted();
    return c;
}

} // namespace

extern "C" {

mspace create_mspace_with_base(void* base, size_t capacity, int)
{
    if (!base || capacity < kMinCapacity || capacity >= kMaxCapacity) return nullptr;
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t s = (b + kAlign - 1) & ~std::uintptr_t(kAlign - 1);
    const std::uintptr_t end = b + capacity;
    if (s + sizeof(MState) > end) return nullptr;
    MState* m = reinterpret_cast<MState*>(s);
    std::memset(m, 0, sizeof(MState));
    m->magic = kMagic;
    m->capacity = static_cast<u32>(capacity);
    // First chunk so that its block (8 bytes in) is 16-aligned.
    const u32 first = static_cast<u32>(((sizeof(MState) + kChunkHeader + kAlign - 1) & ~(kAlign - 1)) - kChunkHeader);
    const std::size_t avail = end - s;
    m->firstOff = m->endOff = m->topOff = first;
    if (avail >= first + kChunkHeader + kMinChunk) {
        const u32 total = static_cast<u32>((avail - first - kChunkHeader) & ~(kAlign - 1));
        m->endOff = first + total;
        PrevSize(m, m->endOff) = 0;
        Head(m, m->endOff) = kCInUse; // end marker: size 0, in use
        SetTop(m, first);             // all of the space is the top chunk
    }
    return m;
}

void* mspace_malloc(mspace msp, size_t bytes)
{
    if (!msp || bytes >= kMaxRequest) return nullptr;
    return MallocChunk(static_cast<MState*>(msp), RequestToChunk(bytes));
}

void mspace_free(mspace msp, void* mem)
{
    if (!mem) return;
    MState* m = static_cast<MState*>(msp);
    FreeChunk(m, CheckedChunk(m, mem));
}

void* mspace_realloc(mspace msp, void* mem, size_t bytes)
{
    if (!mem) return mspace_malloc(msp, bytes);
    if (bytes >= kMaxRequest) return nullptr;
    MState* m = static_cast<MState*>(msp);
    const u32 c = CheckedChunk(m, mem);
    const u32 nb = static_cast<u32>(RequestToChunk(bytes));
    const u32 size = SizeOf(m, c);
    if (size >= nb) {
        ShrinkInUse(m, c, nb);
        return mem;
    }
    const u32 n = c + size;
    if (n == m->topOff) {
        if (size + TopSize(m) >= nb) {
            // Grow into the top chunk, leaving the rest of it as the top.
            const u32 total = size + TopSize(m);
            const u32 pinuse = Head(m, c) & kPInUse;
            if (total - nb >= kMinChunk) {
                Head(m, c) = nb | kCInUse | pinuse;
                SetTop(m, c + nb);
            } else {
                Head(m, c) = total | kCInUse | pinuse;
                SetTop(m, m->endOff);
            }
            return mem;
        }
    } else if (n != m->endOff && !(Head(m, n) & kCInUse) && size + SizeOf(m, n) >= nb) {
        const u32 total = size + SizeOf(m, n);
        Unlink(m, n);
        Head(m, c) = total | kCInUse | (Head(m, c) & kPInUse);
        Head(m, c + total) |= kPInUse;
        ShrinkInUse(m, c, nb);
        return mem;
    }
    void* moved = MallocChunk(m, nb);
    if (!moved) return nullptr;
    const std::size_t usable = size - kOverhead;
    std::memcpy(moved, mem, bytes < usable ? bytes : usable);
    FreeChunk(m, c);
    return moved;
}

void* mspace_memalign(mspace msp, size_t alignment, size_t bytes)
{
    if (alignment <= kAlign) return mspace_malloc(msp, bytes);
    if (!msp || bytes >= kMaxRequest) return nullptr;
    if (alignment & (alignment - 1)) {
        size_t a = kAlign;
        while (a < alignment && a < (size_t(1) << 62)) a <<= 1;
        alignment = a;
    }
    MState* m = static_cast<MState*>(msp);
    const std::size_t nb = RequestToChunk(bytes);
    // Room for a leading free chunk of at least kMinChunk before the aligned block.
    const std::size_t want = nb + alignment + kMinChunk;
    if (want > 0xFFFFFFF0u) return nullptr;
    void* mem = MallocChunk(m, want);
    if (!mem) return nullptr;
    u32 c = static_cast<u32>(static_cast<unsigned char*>(mem) - Base(m) - kChunkHeader);
    const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(mem);
    if (p % alignment) {
        const std::uintptr_t a = (p + kMinChunk + alignment - 1) & ~std::uintptr_t(alignment - 1);
        const u32 lead = static_cast<u32>(a - p);
        const u32 size = SizeOf(m, c);
        const u32 c2 = c + lead;
        Head(m, c2) = (size - lead) | kCInUse | kPInUse;
        Head(m, c) = lead | kCInUse | (Head(m, c) & kPInUse);
        FreeChunk(m, c);
        c = c2;
    }
    ShrinkInUse(m, c, static_cast<u32>(nb));
    return MemOf(m, c);
}

size_t mspace_getchunksize(mspace msp, void* mem)
{
    if (!mem || !msp) return 0;
    MState* m = static_cast<MState*>(msp);
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(m);
    const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(mem);
    if (p < b + m->firstOff + kChunkHeader || p >= b + m->endOff + kChunkHeader) return 0;
    const u32 c = static_cast<u32>(p - b - kChunkHeader);
    const u32 h = Head(m, c);
    if (!(h & kCInUse)) return 0;
    return h & ~kFlagBits;
}

size_t mspace_usable_size(mspace msp, void* mem)
{
    const size_t s = mspace_getchunksize(msp, mem);
    return s ? s - kOverhead : 0;
}

void* mspace_calloc(mspace msp, size_t n, size_t size)
{
    if (size && n > static_cast<size_t>(-1) / size) return nullptr;
    void* p = mspace_malloc(msp, n * size);
    if (p) std::memset(p, 0, n * size);
    return p;
}

mspace create_mspace(size_t, int) { return nullptr; }
size_t destroy_mspace(mspace) { return 0; }
int mspace_trim(mspace, size_t) { return 0; }

void mspace_malloc_stats(mspace msp)
{
    size_t system = 0, used = 0;
    if (msp) {
        MState* m = static_cast<MState*>(msp);
        system = m->capacity;
        for (u32 c = m->firstOff; c < m->endOff; c += SizeOf(m, c)) {
            if (Head(m, c) & kCInUse) used += SizeOf(m, c);
            if (SizeOf(m, c) == 0) break;
        }
    }
    std::fprintf(stderr, "max system bytes = %10lu\n", static_cast<unsigned long>(system));
    std::fprintf(stderr, "system bytes     = %10lu\n", static_cast<unsigned long>(system));
    std::fprintf(stderr, "in use bytes     = %10lu\n", static_cast<unsigned long>(used));
}

} // extern "C"
