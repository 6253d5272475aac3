// Geometry buffer: the part the render manager's shared-buffer list needs
// (layout and appended ranges). The stores, holes and locks come with the
// geometry back end.
#include "gal/GeometryBuffer.h"

#include "vyn/mem/memory.h"

namespace qor::gal {

namespace {
// Bytes of one element per slot, index slot first.
constexpr std::uint32_t kSlotSizes[Geometry::SlotCount] = {2, 12, 12, 12, 12, 4, 8, 8, 4, 16, 36};
} // namespace

std::uint32_t CGeometryBuffer::SlotSize(std::uint32_t slot)
{
    return slot >= 1 && slot < Geometry::SlotCount ? kSlotSizes[slot] : 0u;
}

dtl::CRefPtr<CGeometryBuffer> CGeometryBuffer::Create(CRenderAPI* api, std::uint32_t vertexFormat,
                                                      Buffer::EBufferType type, std::uint32_t strideAlignment)
{
    return dtl::CRefPtr<CGeometryBuffer>(vyn::mem::New<CGeometryBuffer>(api, vertexFormat, type, strideAlignment));
}

CGeometryBuffer::CGeometryBuffer(CRenderAPI* api, std::uint32_t vertexFormat, Buffer::EBufferType type,
                                 std::uint32_t strideAlignment)
    : mRenderAPI(api), mVertexFormat(vertexFormat), mBufferType(type)
{
    // The position's 12 bytes count whether or not the format carries it, so
    // no buffer has a zero stride.
    std::uint32_t size = 12;
    for (std::uint32_t slot = 2; slot < Geometry::SlotCount; ++slot)
        if (vertexFormat & (1u << slot)) size += kSlotSizes[slot];
    mVertexSize = size;
    mStride = strideAlignment ? (size + strideAlignment - 1) & ~(strideAlignment - 1) : size;
}

CGeometryBuffer::~CGeometryBuffer() = default;

std::uint32_t CGeometryBuffer::AddRange(std::uint16_t vertices, std::uint32_t indices)
{
    if (mVertexCount + vertices > kMaxVertices) return kNoRange;
    if (std::uint64_t(mIndexCount) + indices >= 0xFFFFFFFFull) return kNoRange;
    TRange range;
    range.mFirstVertex = static_cast<std::uint16_t>(mVertexCount);
    range.mVertexCount = vertices;
    range.mFirstIndex = mIndexCount;
    range.mIndexCount = indices;
    if (!mRanges.push_back(range)) return kNoRange;
    mVertexCount += vertices;
    mIndexCount += indices;
    return mRanges.size() - 1;
}

} // namespace qor::gal
