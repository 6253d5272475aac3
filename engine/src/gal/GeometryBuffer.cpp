// Geometry buffer: vertex layout, range allocation with hole reuse, locks
// and the locked view. Buffer objects live in the OpenGL ES subclass.
#include "gal/GeometryBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "dtl/heapsort.h"
#include "dtl/type_id.h"
#include "numeric/matrix.h"
#include "numeric/vector.h"

namespace qor::gal {

namespace {

// Bytes of one element per slot, index slot first.
constexpr std::uint32_t kSlotSizes[Geometry::SlotCount] = {2, 12, 12, 12, 12, 4, 8, 8, 4, 16, 36};

constexpr const char* kSlotNames[Geometry::SlotCount] = {"Index",  "Position", "Normal", "Tangent",
                                                         "BiTangent", "Color0", "TexUV0", "TexUV1",
                                                         "Bone",   "Weight",   "SkinRot"};

template <class T>
dtl::TTypeId TypeOf(bool constant)
{
    return constant ? dtl::TypeId<const T>() : dtl::TypeId<T>();
}

// Largest index count a store may reach (0xFFFFFFFF is never reached).
constexpr std::uint64_t kIndexLimit = 0xFFFFFFFFull;

// Indices a large index store reserves room for at first (address space
// only: 32 MiB).
constexpr std::uint64_t kIndexReserve = 16u << 20;

// Hides a value from the optimiser, so that a mask computed from an
// unpredictable comparison (the halving steps of a search) stays arithmetic:
// otherwise the compiler turns it back into a jump that mispredicts half the
// time.
inline std::uint32_t Opaque(std::uint32_t v)
{
#if defined(__GNUC__)
    __asm__("" : "+r"(v));
#endif
    return v;
}

// Takes a run of `n` from a hole list: an exact fit at once, otherwise the
// smallest larger hole (earliest among equals). False when none fits.
template <class THole, class TNum>
bool TakeFromHoles(dtl::vector<THole>& holes, TNum n, TNum& first)
{
    std::uint32_t chosen = 0xFFFFFFFFu;
    for (std::uint32_t i = 0; i < holes.size(); ++i) {
        if (holes[i].second == n) {
            chosen = i;
            break;
        }
        if (holes[i].second > n && (chosen == 0xFFFFFFFFu || holes[i].second < holes[chosen].second)) chosen = i;
    }
    if (chosen == 0xFFFFFFFFu) return false;
    THole& hole = holes[chosen];
    first = hole.first;
    hole.first = static_cast<TNum>(hole.first + n);
    hole.second = static_cast<TNum>(hole.second - n);
    if (hole.second == 0) {
        // Closing up keeps the list in address order, so the next free finds
        // it sorted and does not sort it again.
        THole* data = holes.data();
        const std::uint32_t last = holes.size() - 1;
        for (std::uint32_t i = chosen; i < last; ++i) data[i] = data[i + 1];
        holes.pop_back();
    }
    return true;
}

// Turns a run inside the store into a hole: sorted by first element, the
// first hole touching the run absorbs it; only one hole is merged. The list
// stays in address order (a list put together out of order is sorted first).
template <class THole, class TNum>
bool AddHole(dtl::vector<THole>& holes, TNum first, TNum count)
{
    if (count == 0) return true;
    // Holes never overlap, so their firsts are distinct and the order is
    // total; most of the time the list is still sorted from the last call.
    const std::uint32_t n = holes.size();
    for (std::uint32_t i = 1; i < n; ++i) {
        if (holes[i].first < holes[i - 1].first) {
            dtl::__heapsort(holes.data(), n, dtl::TSortFirst());
            break;
        }
    }
    // The holes that can touch the run: the last one starting before it
    // (ending at its first element) and the one right after it.
    std::uint32_t lo = 0;
    std::uint32_t hi = n;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (holes[mid].first < first) lo = mid + 1;
        else hi = mid;
    }
    if (lo > 0) {
        THole& hole = holes[lo - 1];
        if (static_cast<std::uint64_t>(hole.first) + hole.second == first) {
            hole.second = static_cast<TNum>(hole.second + count);
            return true;
        }
    }
    if (lo < n) {
        THole& hole = holes[lo];
        if (hole.first == static_cast<std::uint64_t>(first) + count) {
            hole.first = first;
            hole.second = static_cast<TNum>(hole.second + count);
            return true;
        }
    }
    // A new hole goes in at its place in address order.
    if (!holes.push_back(THole(first, count))) return false;
    THole* data = holes.data();
    for (std::uint32_t i = n; i > lo; --i) data[i] = data[i - 1];
    data[lo] = THole(first, count);
    return true;
}

// The hole lists with their size index: every operation keeps the list in
// address order and the index in (count, first) order, so a take is a search
// for the smallest fitting count (lowest address among equals: exact fit
// first, then the smallest larger hole, earliest among equals) and a free a
// search for the neighbours. The index holds the same (first, count) pairs
// as the list: on a little-endian machine the bytes of such a pair, read as
// one number, order it by count, then first, so a search step is one load.
template <class THole, class TNum>
struct THoleIndex {
    dtl::vector<THole>& mList;   // by first
    dtl::vector<THole>& mBySize; // by count, then first

    static_assert(std::is_trivially_copyable_v<THole>, "holes move as bytes");
    using TWord = std::conditional_t<sizeof(TNum) == 2, std::uint32_t, std::uint64_t>;
    static_assert(sizeof(THole) == sizeof(TWord) && offsetof(THole, second) == sizeof(TNum),
                  "a hole is its first and its count, packed");

    // The (count, first) order of a hole as one number.
    static TWord SizeKey(const THole& h)
    {
        TWord w;
        std::memcpy(&w, &h, sizeof w);
        return w;
    }
    static TWord SizeKey(TNum count, TNum first) { return (TWord(count) << (8 * sizeof(TNum))) | first; }
    static TNum ListKey(const THole& h) { return h.first; }

    // First position in [from, to) of `v` whose key (by `key`) is not below
    // `k`. Branch-free: the comparisons of a search have no pattern, and a
    // mispredicted jump costs more than a step. Quarters first: the three
    // probes of a step load independently, so a search waits for half as
    // many loads in a row as by halving.
    template <class TKey, class FKey>
    static std::uint32_t Lower(const THole* v, std::uint32_t from, std::uint32_t to, TKey k, FKey key)
    {
        if (from >= to) return from;
        const THole* base = v + from;
        std::uint32_t n = to - from;
        while (n >= 4) {
            const std::uint32_t q = n / 4;
            const std::uint32_t below = std::uint32_t(key(base[q - 1]) < k) + std::uint32_t(key(base[2 * q - 1]) < k) +
                                        std::uint32_t(key(base[3 * q - 1]) < k);
            base += Opaque(below) * q;
            n -= 3 * q;
        }
        while (n > 1) {
            const std::uint32_t half = n / 2;
            base += half & Opaque(0u - std::uint32_t(key(base[half - 1]) < k));
            n -= half;
        }
        return static_cast<std::uint32_t>(base - v) + (key(*base) < k ? 1u : 0u);
    }
    std::uint32_t LowerBySize(TWord k) const { return LowerBySize(k, 0, mBySize.size()); }
    std::uint32_t LowerBySize(TWord k, std::uint32_t from, std::uint32_t to) const
    {
        return Lower(mBySize.data(), from, to, k, [](const THole& h) { return SizeKey(h); });
    }
    // The list position of the first hole starting at or after `first`.
    std::uint32_t Find(TNum first) const
    {
        return Lower(mList.data(), 0, mList.size(), first, [](const THole& h) { return ListKey(h); });
    }

    static bool InsertAt(dtl::vector<THole>& v, std::uint32_t at, const THole& h)
    {
        if (!v.push_back(h)) return false;
        THole* d = v.data();
        std::memmove(d + at + 1, d + at, (v.size() - 1 - at) * sizeof(THole));
        d[at] = h;
        return true;
    }
    static void EraseAt(dtl::vector<THole>& v, std::uint32_t at)
    {
        THole* d = v.data();
        std::memmove(d + at, d + at + 1, (v.size() - 1 - at) * sizeof(THole));
        v.pop_back();
    }

    // True when the index matches the list (made again when it does not).
    bool Ready() { return mBySize.size() == mList.size() || Rebuild(); }
    // Out of line: it runs only after the list was filled from outside, and
    // would keep the check above from being inlined.
    [[gnu::noinline]] bool Rebuild()
    {
        const std::uint32_t n = mList.size();
        for (std::uint32_t i = 1; i < n; ++i) {
            if (mList[i].first < mList[i - 1].first) {
                dtl::__heapsort(mList.data(), n, dtl::TSortFirst());
                break;
            }
        }
        mBySize.clear();
        if (!mBySize.reserve(n)) return false;
        // Room for every entry was reserved just above.
        for (std::uint32_t i = 0; i < n; ++i) (void)mBySize.push_back(mList[i]);
        THole* d = mBySize.data();
        // Insertion sort: rebuilt only after the list was filled from outside.
        for (std::uint32_t i = 1; i < n; ++i) {
            const THole h = d[i];
            std::uint32_t j = i;
            for (; j > 0 && SizeKey(h) < SizeKey(d[j - 1]); --j) d[j] = d[j - 1];
            d[j] = h;
        }
        return true;
    }

    int Take(TNum n, TNum& first)
    {
        if (!Ready()) return -1;
        const std::uint32_t at = LowerBySize(SizeKey(n, 0));
        if (at == mBySize.size()) return 0;
        const THole hole = mBySize[at];
        const std::uint32_t i = Find(hole.first);
        first = hole.first;
        if (hole.second == n) {
            EraseAt(mList, i);
            EraseAt(mBySize, at);
            return 1;
        }
        const THole after(static_cast<TNum>(hole.first + n), static_cast<TNum>(hole.second - n));
        mList[i] = after;
        // The hole got smaller: the entries between its new place and `at`
        // move up by one.
        THole* d = mBySize.data();
        const std::uint32_t to = LowerBySize(SizeKey(after), 0, at);
        std::memmove(d + to + 1, d + to, (at - to) * sizeof(THole));
        d[to] = after;
        return 1;
    }

    int Add(TNum first, TNum count)
    {
        if (!Ready()) return -1;
        const std::uint32_t n = mList.size();
        const std::uint32_t lo = Find(first);
        std::uint32_t merged = n;
        if (lo > 0 && static_cast<std::uint64_t>(mList[lo - 1].first) + mList[lo - 1].second == first) {
            merged = lo - 1;
        } else if (lo < n && mList[lo].first == static_cast<std::uint64_t>(first) + count) {
            merged = lo;
        }
        if (merged != n) {
            const THole before = mList[merged];
            const THole after(merged == lo ? first : before.first, static_cast<TNum>(before.second + count));
            mList[merged] = after;
            // The hole got larger: the entries after its old place up to its
            // new one move down by one. Both places are searched over the
            // whole index, so the two searches run side by side (the old
            // entry is below the new key and still counted).
            THole* d = mBySize.data();
            const std::uint32_t at = LowerBySize(SizeKey(before));
            const std::uint32_t to = LowerBySize(SizeKey(after)) - 1;
            std::memmove(d + at, d + at + 1, (to - at) * sizeof(THole));
            d[to] = after;
            return 1;
        }
        if (!InsertAt(mList, lo, THole(first, count))) return 0;
        const THole hole(first, count);
        if (!InsertAt(mBySize, LowerBySize(SizeKey(hole)), hole)) mBySize.clear();
        return 1;
    }
};

} // namespace

const char* Geometry::SlotName(std::uint32_t slot) { return slot < SlotCount ? kSlotNames[slot] : ""; }

// ---- locked view ----

CGeometryData::CGeometryData()
{
    for (std::uint32_t s = 0; s < Geometry::SlotCount; ++s)
        mStreams[s] = dtl::TBaseStrideIterator(CGeometryBuffer::SlotType(s, false), nullptr, nullptr, 0,
                                               CGeometryBuffer::SlotSize(s));
}

CGeometryData::~CGeometryData() = default;

void CGeometryData::SetStream(Geometry::EDataSlot slot, const dtl::TBaseStrideIterator& stream)
{
    if (slot >= Geometry::SlotCount) return;
    const bool filled = stream.mBegin < stream.mEnd;
    if (filled)
        mStreamBits |= 1u << slot;
    else
        mStreamBits &= ~(1u << slot);
    if (mStreamBits == 0) {
        mIndexCount = 0;
        mVertexCount = 0;
    }
    const std::uintptr_t bytes = filled ? static_cast<std::uintptr_t>(stream.mEnd - stream.mBegin) : 0u;
    if (slot == Geometry::Index) {
        mIndexCount = filled && stream.mStride ? static_cast<std::uint32_t>(bytes / stream.mStride) : 0u;
    } else if (!filled || stream.mStride == 0 || bytes < stream.mStride) {
        mVertexCount = 0;
    } else if (mVertexCount == 0) {
        mVertexCount = static_cast<std::uint32_t>(bytes / stream.mStride);
    }
    mStreams[slot] = stream;
}

// ---- buffer ----

std::uint32_t CGeometryBuffer::SlotSize(std::uint32_t slot) { return slot < Geometry::SlotCount ? kSlotSizes[slot] : 0u; }

dtl::TTypeId CGeometryBuffer::SlotType(std::uint32_t slot, bool constant)
{
    switch (slot) {
    case Geometry::Index: return TypeOf<unsigned short>(constant);
    case Geometry::Position:
    case Geometry::Normal:
    case Geometry::Tangent:
    case Geometry::BiTangent: return TypeOf<GVec3<float>>(constant);
    case Geometry::Color0:
    case Geometry::Bone: return TypeOf<GVec4<unsigned char>>(constant);
    case Geometry::TexUV0:
    case Geometry::TexUV1: return TypeOf<GVec2<float>>(constant);
    case Geometry::Weight: return TypeOf<GVec4<float>>(constant);
    case Geometry::SkinRot: return TypeOf<GMat3x3<float>>(constant);
    default: return 0;
    }
}

CGeometryBuffer::CGeometryBuffer(CRenderAPI* api, std::uint32_t vertexFormat, Buffer::EBufferType type,
                                 std::uint32_t strideAlignment)
    : mRenderAPI(api), mVertexFormat(vertexFormat), mBufferType(type)
{
    // The position's 12 bytes count whether or not the format carries it, so
    // no buffer has a zero stride; a format without it has them unused at
    // the end of each vertex.
    std::uint32_t size = 12;
    std::int32_t offset = 0;
    mOffsets[0] = -1;
    for (std::uint32_t slot = 1; slot < Geometry::SlotCount; ++slot) {
        mOffsets[slot] = -1;
        if (!(vertexFormat & (1u << slot))) continue;
        mOffsets[slot] = offset;
        offset += static_cast<std::int32_t>(kSlotSizes[slot]);
        if (slot >= 2) size += kSlotSizes[slot];
    }
    mVertexSize = size;
    mStride = strideAlignment ? (size + strideAlignment - 1) & ~(strideAlignment - 1) : size;
    // A large store reserves room for as much as it may ever hold, so that
    // it never moves again; an index store that outgrows its reservation
    // moves to one twice as large.
    mVertexData.SetReserve(std::min<std::uint64_t>(std::uint64_t(kMaxVertices) * mStride, 0xFFFFFFFFull));
    mIndexData.SetReserve(kIndexReserve);
}

CGeometryBuffer::~CGeometryBuffer() = default;

bool CGeometryBuffer::_ResizeVertexStore(std::uint32_t vertices)
{
    const std::uint64_t bytes = std::uint64_t(vertices) * mStride;
    if (bytes > 0xFFFFFFFFull) return false;
    return mVertexData.resize(static_cast<std::uint32_t>(bytes));
}

bool CGeometryBuffer::_ResizeIndexStore(std::uint32_t indices) { return mIndexData.resize(indices); }

bool CGeometryBuffer::_TakeVertices(std::uint16_t count, std::uint16_t& first)
{
    THoleIndex<TVtxHole, std::uint16_t> holes{mVtxHoles, mVtxBySize};
    const int taken = holes.Take(count, first);
    if (taken > 0 || (taken < 0 && TakeFromHoles<TVtxHole, std::uint16_t>(mVtxHoles, count, first))) {
        if (taken < 0) mVtxBySize.clear();
        return true;
    }
    const std::uint32_t have = GetVertexCount();
    if (have + count > kMaxVertices) return false;
    if (!_ResizeVertexStore(have + count)) return false;
    first = static_cast<std::uint16_t>(have);
    return true;
}

bool CGeometryBuffer::_TakeIndices(std::uint32_t count, std::uint32_t& first)
{
    THoleIndex<TIdxHole, std::uint32_t> holes{mIdxHoles, mIdxBySize};
    const int taken = holes.Take(count, first);
    if (taken > 0 || (taken < 0 && TakeFromHoles<TIdxHole, std::uint32_t>(mIdxHoles, count, first))) {
        if (taken < 0) mIdxBySize.clear();
        return true;
    }
    const std::uint32_t have = GetIndexCount();
    if (std::uint64_t(have) + count >= kIndexLimit) return false;
    if (!_ResizeIndexStore(have + count)) return false;
    first = have;
    return true;
}

std::uint32_t CGeometryBuffer::AddRange(std::uint16_t vertices, std::uint32_t indices)
{
    std::uint16_t firstVertex = 0;
    std::uint32_t firstIndex = 0;
    if (!_TakeVertices(vertices, firstVertex)) return kNoRange;
    if (!_TakeIndices(indices, firstIndex)) {
        // The vertex run goes back, or the store would lose it for good.
        _AddVtxHole(firstVertex, vertices);
        return kNoRange;
    }
    TRange range;
    range.mFirstVertex = firstVertex;
    range.mVertexCount = vertices;
    range.mFirstIndex = firstIndex;
    range.mIndexCount = indices;
    if (!mRanges.push_back(range)) {
        _AddVtxHole(firstVertex, vertices);
        _AddIdxHole(firstIndex, indices);
        return kNoRange;
    }
    return mRanges.size() - 1;
}

void CGeometryBuffer::_AddVtxHole(std::uint16_t first, std::uint16_t count)
{
    // The store holds whole vertices, so comparing bytes spares a division.
    const std::uint32_t end = std::uint32_t(first) + count;
    if (mStride ? std::uint64_t(end) * mStride == mVertexData.size() : end == 0) {
        // The run ends the store: cut it back. A hole that now reaches the
        // new end stays a hole.
        (void)mVertexData.resize(std::uint32_t(first) * mStride); // shrinking cannot fail
        return;
    }
    if (count == 0) return;
    THoleIndex<TVtxHole, std::uint16_t> holes{mVtxHoles, mVtxBySize};
    if (holes.Add(first, count) < 0) {
        // Without an index (no memory) the list alone takes the run.
        mVtxBySize.clear();
        AddHole<TVtxHole, std::uint16_t>(mVtxHoles, first, count);
    }
}

void CGeometryBuffer::_AddIdxHole(std::uint32_t first, std::uint32_t count)
{
    if (std::uint64_t(first) + count == GetIndexCount()) {
        (void)mIndexData.resize(first); // shrinking cannot fail
        return;
    }
    if (count == 0) return;
    THoleIndex<TIdxHole, std::uint32_t> holes{mIdxHoles, mIdxBySize};
    if (holes.Add(first, count) < 0) {
        mIdxBySize.clear();
        AddHole<TIdxHole, std::uint32_t>(mIdxHoles, first, count);
    }
}

void CGeometryBuffer::RemoveRange(std::uint32_t range)
{
    if (range >= mRanges.size()) return;
    TRange& r = mRanges[range];
    // A free record has nothing to give back; freeing it again would put
    // runs that others now use into the hole lists.
    if (r.mFirstVertex == 0xFFFF && r.mFirstIndex == 0xFFFFFFFFu) return;
    _AddVtxHole(r.mFirstVertex, r.mVertexCount);
    _AddIdxHole(r.mFirstIndex, r.mIndexCount);
    r = TRange();
}

bool CGeometryBuffer::ResizeRange(std::uint32_t range, std::uint16_t vertices, std::uint32_t indices)
{
    if (range + 1 != mRanges.size()) return false;
    TRange& r = mRanges[range];
    // Only a range that ends both stores can change its size without
    // running over another range's runs (the last record may have been
    // placed in a hole, or be free).
    if (r.mFirstVertex == 0xFFFF || std::uint32_t(r.mFirstVertex) + r.mVertexCount != GetVertexCount()) return false;
    if (std::uint64_t(r.mFirstIndex) + r.mIndexCount != GetIndexCount()) return false;
    const std::uint32_t vertexEnd = std::uint32_t(r.mFirstVertex) + vertices;
    const std::uint64_t indexEnd = std::uint64_t(r.mFirstIndex) + indices;
    if (vertexEnd > kMaxVertices || indexEnd >= kIndexLimit) return false;
    const std::uint32_t oldVertices = GetVertexCount();
    if (!_ResizeVertexStore(vertexEnd)) return false;
    if (!_ResizeIndexStore(static_cast<std::uint32_t>(indexEnd))) {
        _ResizeVertexStore(oldVertices);
        return false;
    }
    r.mVertexCount = vertices;
    r.mIndexCount = indices;
    return true;
}

bool CGeometryBuffer::_EnsureData() const
{
    if (mData) return true;
    mData = dtl::CRefPtr<CGeometryData>(vyn::mem::New<CGeometryData>());
    return static_cast<bool>(mData);
}

bool CGeometryBuffer::_LockVertices(std::uint32_t mode, std::uint32_t first, std::uint32_t count,
                                    std::uint32_t slots, bool constant) const
{
    if (mVertexLock != Buffer::kUnlocked || mode == Buffer::kUnlocked) return false;
    const std::uint32_t have = GetVertexCount();
    // A run that starts past the store would publish pointers outside it.
    if (first > have) return false;
    std::uint32_t length = have - first;
    if (count != 0 && count < length) length = count;
    if (!_EnsureData()) return false;
    unsigned char* base = const_cast<unsigned char*>(mVertexData.data());
    for (std::uint32_t slot = 1; slot < Geometry::SlotCount; ++slot) {
        const std::uint32_t bit = 1u << slot;
        if (!(slots & bit) || !(mVertexFormat & bit)) continue;
        unsigned char* begin = base ? base + std::uintptr_t(first) * mStride + mOffsets[slot] : nullptr;
        unsigned char* end = begin ? begin + std::uintptr_t(length) * mStride : nullptr;
        mData->SetStream(static_cast<Geometry::EDataSlot>(slot),
                         dtl::TBaseStrideIterator(SlotType(slot, constant), begin, end, mStride, kSlotSizes[slot]));
    }
    mVertexLock = mode;
    return true;
}

bool CGeometryBuffer::_LockIndices(std::uint32_t mode, std::uint32_t first, std::uint32_t count, bool constant) const
{
    if (mIndexLock != Buffer::kUnlocked || mode == Buffer::kUnlocked) return false;
    const std::uint32_t have = GetIndexCount();
    if (first > have) return false;
    std::uint32_t length = have - first;
    if (count != 0 && count < length) length = count;
    if (!_EnsureData()) return false;
    unsigned char* base = reinterpret_cast<unsigned char*>(const_cast<std::uint16_t*>(mIndexData.data()));
    unsigned char* begin = base ? base + 2 * std::uintptr_t(first) : nullptr;
    unsigned char* end = begin ? begin + 2 * std::uintptr_t(length) : nullptr;
    mData->SetStream(Geometry::Index, dtl::TBaseStrideIterator(SlotType(0, constant), begin, end, 2, 2));
    mIndexLock = mode;
    return true;
}

bool CGeometryBuffer::LockVertices(std::uint32_t mode, std::uint32_t first, std::uint32_t count, std::uint32_t slots)
{
    return _LockVertices(mode, first, count, slots, false);
}

bool CGeometryBuffer::LockIndices(std::uint32_t mode, std::uint32_t first, std::uint32_t count)
{
    return _LockIndices(mode, first, count, false);
}

bool CGeometryBuffer::LockVertices(std::uint32_t first, std::uint32_t count, std::uint32_t slots) const
{
    return _LockVertices(Buffer::kRead, first, count, slots, true);
}

bool CGeometryBuffer::LockIndices(std::uint32_t first, std::uint32_t count) const
{
    return _LockIndices(Buffer::kRead, first, count, true);
}

void CGeometryBuffer::_EndLock(bool vertices) const
{
    (vertices ? mVertexLock : mIndexLock) = Buffer::kUnlocked;
    const std::uint32_t other = vertices ? mIndexLock : mVertexLock;
    if (mBufferType == Buffer::Static && other == Buffer::kUnlocked) {
        mData.reset();
        return;
    }
    if (!mData) return;
    if (vertices) {
        for (std::uint32_t slot = 1; slot < Geometry::SlotCount; ++slot)
            mData->SetStream(static_cast<Geometry::EDataSlot>(slot),
                             dtl::TBaseStrideIterator(SlotType(slot, false), nullptr, nullptr, mStride, kSlotSizes[slot]));
    } else {
        mData->SetStream(Geometry::Index, dtl::TBaseStrideIterator(SlotType(0, true), nullptr, nullptr, 2, 2));
    }
}

bool CGeometryBuffer::UnlockVertices()
{
    _EndLock(true);
    return true;
}

bool CGeometryBuffer::UnlockIndices()
{
    _EndLock(false);
    return true;
}

bool CGeometryBuffer::UnlockVertices() const
{
    _EndLock(true);
    return true;
}

bool CGeometryBuffer::UnlockIndices() const
{
    _EndLock(false);
    return true;
}

void CGeometryBuffer::Clear()
{
    // Shrinking cannot fail.
    (void)mIndexData.resize(0);
    (void)mVertexData.resize(0);
    mStride = 0;
    mVertexSize = 0;
    mVertexFormat = 0;
    mVertexLock = Buffer::kUnlocked;
    mIndexLock = Buffer::kUnlocked;
    for (std::int32_t& offset : mOffsets) offset = -1;
    mBufferType = Buffer::Dynamic;
}

std::uint32_t CGeometryBuffer::MemSize() const { return mVertexData.size() + 2 * mIndexData.size(); }

} // namespace qor::gal
