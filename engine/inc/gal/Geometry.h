#pragma once
// Geometry: the engine's mesh resource, whose vertices and 16-bit indices
// occupy one range of a geometry buffer.
//
// SEAM. Only what the render manager needs is here: the primitive types, the
// description that keys shared buffers, construction in the geometry pool,
// the buffer and range a geometry holds, and the return of the record to its
// pool. Subsets, skeletons, bounds, locks and loading come with the geometry
// back end, which completes this class.

#include <cstdint>

#include "dtl/refcount.h"
#include "gal/GeometryBuffer.h"
#include "gal/Resource.h"

namespace qor::gal {

namespace Geometry {
enum EPrimitiveType : std::uint32_t {
    TriangleList = 0,
    LineList = 1,
    PointList = 2,
};
} // namespace Geometry

// The key of a shared geometry buffer: primitive type and vertex format.
class CGeometryDesc {
public:
    CGeometryDesc() = default;
    CGeometryDesc(Geometry::EPrimitiveType type, std::uint32_t vertexFormat)
        : mPrimitiveType(type), mVertexFormat(vertexFormat) {}

    friend bool operator==(const CGeometryDesc& a, const CGeometryDesc& b)
    {
        return a.mPrimitiveType == b.mPrimitiveType && a.mVertexFormat == b.mVertexFormat;
    }

    Geometry::EPrimitiveType mPrimitiveType = Geometry::TriangleList;
    std::uint32_t mVertexFormat = 0;
};

class CGeometry : public CResource {
public:
    static constexpr std::uint32_t kNoRange = 0xFFFFFFFFu;

    // No buffer, no range, primitive type 0, vertex format 0, not loaded.
    CGeometry(const HStr& name, CRenderAPI* api);
    ~CGeometry() override;

    // Destroys the record and gives it back to the geometry pool of its
    // render API's render manager (nothing without a render API).
    void DeleteMe() override;
    // Drops the buffer and the range, then the resource's End.
    void End() override;
    using CResource::Init;

    CGeometryDesc GetDesc() const { return CGeometryDesc(mPrimitiveType, mVertexFormat); }

    dtl::CRefPtr<CGeometryBuffer> mBuffer;
    Geometry::EPrimitiveType mPrimitiveType = Geometry::TriangleList;
    std::uint32_t mVertexFormat = 0;
    std::uint32_t mRange = kNoRange;
};

} // namespace qor::gal
