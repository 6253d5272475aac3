// Geometry buffer: vertex layout, range allocation with hole reuse, locks
// and the locked view. Buffer objects live in the OpenGL ES subclass.
#include "gal/GeometryBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "dtl/type_id.h"
#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "gal/RenderAPI.h"

namespace qor::gal {

namespace {

// Bytes of one element per slot, index slot first.
constexpr std::uint32_t kSlotSizes[Geometry::SlotCount] = {2, 12, 12, 12, 12, 4, 8, 8, 4, 16, 36};

constexpr const char* kSlotNames[Geometry::SlotCount] = {
    "Index", "Position", "Normal", "Tangent", "BiTangent", "Color0", "TexUV0", "TexUV1", "Bone", "Weight", "SkinRot"};

template <class T> dtl::TTypeId TypeOf(bool constant) { return constant ? dtl::TypeId<const T>() : dtl::TypeId<T>(); }

// Largest index count a store may reach (0xFFFFFFFF is never reached).
constexpr std::uint64_t kIndexLimit = 0xFFFFFFFFull;

// Indices a large index store reserves room for at first (address space
// only: 32 MiB).
constexpr std::uint64_t kIndexReserve = 16u << 20;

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

std::uint32_t CGeometryBuffer::SlotSize(std::uint32_t slot)
{
    return slot < Geometry::SlotCount ? kSlotSizes[slot] : 0u;
}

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
    : mRenderAPI(api), mSerial(CRenderAPI::TakeSerial(api)), mVertexFormat(vertexFormat), mBufferType(type)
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
    if (mVtxHoles.Take(count, first)) return true;
    const std::uint32_t have = GetVertexCount();
    if (have + count > kMaxVertices) return false;
    if (!_ResizeVertexStore(have + count)) return false;
    first = static_cast<std::uint16_t>(have);
    return true;
}

bool CGeometryBuffer::_TakeIndices(std::uint32_t count, std::uint32_t& first)
{
    if (mIdxHoles.Take(count, first)) return true;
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
    // Out of memory the run is not recorded and stays unused.
    (void)mVtxHoles.Add(first, count);
}

void CGeometryBuffer::_AddIdxHole(std::uint32_t first, std::uint32_t count)
{
    if (std::uint64_t(first) + count == GetIndexCount()) {
        (void)mIndexData.resize(first); // shrinking cannot fail
        return;
    }
    (void)mIdxHoles.Add(first, count);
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
        // Back to the size the store had: shrinking never asks for memory.
        (void)_ResizeVertexStore(oldVertices);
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

bool CGeometryBuffer::_LockVertices(std::uint32_t mode, std::uint32_t first, std::uint32_t count, std::uint32_t slots,
                                    bool constant) const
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
            mData->SetStream(
                static_cast<Geometry::EDataSlot>(slot),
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
