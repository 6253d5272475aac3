#pragma once
// Geometry buffer: a vertex and index store of one vertex format that hands
// out ranges to the geometries sharing it.
//
// SEAM. Only what the render manager's shared-buffer list needs is here: the
// stream slots, the buffer types, creation, the vertex layout (stride) and
// the appending of ranges with the store limits (at most 65534 vertices,
// fewer than 0xFFFFFFFF indices). The stores themselves, holes, locks,
// removal and the OpenGL ES buffer objects come with the geometry back end,
// which completes this class.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/vector.h"

namespace qor::gal {

class CRenderAPI;

namespace Geometry {
// Stream slots; a vertex format has bit 1 << slot per stream it carries.
enum EDataSlot : std::uint32_t {
    Index = 0,
    Position = 1,
    Normal = 2,
    Tangent = 3,
    BiTangent = 4,
    Color0 = 5,
    TexUV0 = 6,
    TexUV1 = 7,
    Bone = 8,
    Weight = 9,
    SkinRot = 10,
    SlotCount = 11,
};
} // namespace Geometry

namespace Buffer {
enum EBufferType : std::uint32_t {
    Static = 0,  // kept in buffer objects, refreshed when a write lock ends
    Dynamic = 1, // drawn from the CPU copy
};
} // namespace Buffer

class CGeometryBuffer : public dtl::CRefCount {
public:
    // One range: a run of vertices and a run of indices.
    struct TRange {
        std::uint16_t mFirstVertex = 0xFFFF;
        std::uint16_t mVertexCount = 0;
        std::uint32_t mFirstIndex = 0xFFFFFFFFu;
        std::uint32_t mIndexCount = 0;
    };

    static constexpr std::uint32_t kMaxVertices = 65534;
    static constexpr std::uint32_t kNoRange = 0xFFFFFFFFu;

    // A new buffer from the runtime allocator; empty reference when memory
    // runs out. The reference counts the buffer; the last one frees it.
    static dtl::CRefPtr<CGeometryBuffer> Create(CRenderAPI* api, std::uint32_t vertexFormat,
                                                Buffer::EBufferType type, std::uint32_t strideAlignment);

    // Empty stores, no ranges; the vertex layout of the format: 12 bytes of
    // position (counted whether or not the format has it) plus the sizes of
    // slots 2 to 10, rounded up to `strideAlignment` (a power of two; 0 keeps
    // the size).
    CGeometryBuffer(CRenderAPI* api, std::uint32_t vertexFormat, Buffer::EBufferType type,
                    std::uint32_t strideAlignment);
    ~CGeometryBuffer() override;

    // Reserves `vertices` vertices and `indices` indices at the end of the
    // stores and returns the new range's number; kNoRange, nothing changed,
    // when the vertex store would pass 65534 vertices or the index store
    // would reach 0xFFFFFFFF indices.
    std::uint32_t AddRange(std::uint16_t vertices, std::uint32_t indices);

    // Byte size of one slot's element (0 for the index slot and unknown slots).
    static std::uint32_t SlotSize(std::uint32_t slot);

    CRenderAPI* GetRenderAPI() const { return mRenderAPI; }
    std::uint32_t GetVertexFormat() const { return mVertexFormat; }
    Buffer::EBufferType GetBufferType() const { return mBufferType; }
    std::uint32_t GetStride() const { return mStride; }
    std::uint32_t GetVertexSize() const { return mVertexSize; }
    std::uint32_t GetVertexCount() const { return mVertexCount; }
    std::uint32_t GetIndexCount() const { return mIndexCount; }
    std::uint32_t GetRangeCount() const { return mRanges.size(); }
    const TRange& GetRange(std::uint32_t i) const { return mRanges[i]; }

    CRenderAPI* mRenderAPI;
    std::uint32_t mStride = 0;
    std::uint32_t mVertexSize = 0;
    std::uint32_t mVertexCount = 0; // vertices in the store
    std::uint32_t mIndexCount = 0;  // indices in the store
    std::uint32_t mVertexFormat;
    Buffer::EBufferType mBufferType;
    dtl::svector<TRange> mRanges;
};

} // namespace qor::gal
