#pragma once
// The public handles on a geometry and on its locked data, for code outside
// the graphics back end that reads or rewrites vertex and index streams.
//
// galMesh refers to a geometry, read-only or writable, and holds one counted
// reference on it (none for an empty handle). galMeshData refers to the
// locked view of the geometry's buffer and holds one counted reference on
// it, so the view outlives the buffer letting go of it: after a Static
// buffer is unlocked, a kept galMeshData still reads the last iterators,
// which point into the buffer's CPU copy (valid while the buffer lives and
// is not resized). A Dynamic buffer empties the view's streams at unlock.
//
// Copies share the object; assignment takes the new reference before it
// drops the old one, so assigning a handle to itself (or to a handle held by
// the object it releases) is safe.
//
// A typical writer:
//   galMesh mesh(geometry);            // writable, one subset
//   mesh.Resize(4, 6);                 // before Lock
//   mesh.Lock();
//   galMeshData data = mesh.LockedData();
//   auto pos = data.Positions();       // fill pos[i], data.TexCoords(0), data.Indices()
//   mesh.Unlock();                     // bounding volume recomputed, buffer uploaded
// Indices are vertex numbers of the whole buffer: a writer adds the first
// vertex of the geometry's range (0 for a private buffer's single range).
//
// Main thread only. Nothing here reports a message: operations that need more
// than the handle has return false or an empty result.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/stride_iterator.h"
#include "gal/Geometry.h"
#include "gal/GeometryBuffer.h"
#include "numeric/vector.h"

namespace qor {

// Stream accessors return one of three forms:
// - the stream: a copy of the view's iterator for the slot, typed as the
//   accessor's element type;
// - the empty result (no view, or a writable accessor on a read-only
//   handle): the accessor's element type, begin and end null, stride and
//   element size both the element's byte size;
// - the cleared result (the slot holds another element type, e.g. a
//   writable accessor on a stream locked read-only): element type 0, begin
//   and end null, stride and element size 0.
// A writable accessor hands out the stream only when the slot holds exactly
// the writable element type. A const accessor accepts the writable or the
// const element type and always answers with the const element type (its
// own type id). An iterator whose element type or size differs from the
// stream's is never handed out.
class galMeshData {
public:
    galMeshData() = default;
    // A read-only handle; counts a reference on the view when not null.
    explicit galMeshData(const gal::CGeometryData* data);
    // A writable handle; counts a reference on the view when not null.
    explicit galMeshData(gal::CGeometryData* data);
    galMeshData(const galMeshData& other);
    galMeshData& operator=(const galMeshData& other);
    ~galMeshData();

    // The view's stream bits (bit s while slot s is non-empty); 0 without view.
    std::uint32_t Semantics() const;
    // The view's index and vertex counts; 0 without view. The vertex count is
    // that of the first non-empty vertex stream.
    std::uint32_t IdxCount() const;
    std::uint32_t VtxCount() const;

    // Index slot: 16-bit vertex numbers of the whole buffer.
    dtl::TStrideIterator<unsigned short> Indices();
    dtl::TStrideConstIterator<unsigned short> Indices() const;
    dtl::TStrideIterator<GVec3<float>> Positions();
    dtl::TStrideConstIterator<GVec3<float>> Positions() const;
    dtl::TStrideConstIterator<GVec3<float>> Normals() const;
    dtl::TStrideConstIterator<GVec3<float>> Tangents() const;
    dtl::TStrideConstIterator<GVec3<float>> BiTangents() const;
    dtl::TStrideIterator<GVec4<unsigned char>> Colors();
    dtl::TStrideConstIterator<GVec4<unsigned char>> Colors() const;
    // Set 0 is TexUV0, set 1 TexUV1; any other set gives the empty result.
    dtl::TStrideIterator<GVec2<float>> TexCoords(unsigned int set);
    dtl::TStrideConstIterator<GVec2<float>> TexCoords(unsigned int set) const;
    dtl::TStrideIterator<GVec4<unsigned char>> Bones();
    dtl::TStrideConstIterator<GVec4<unsigned char>> Bones() const;
    dtl::TStrideIterator<GVec4<float>> Weights();
    dtl::TStrideConstIterator<GVec4<float>> Weights() const;

    gal::CGeometryData* mWritable = nullptr;     // null for a read-only handle
    dtl::CRefPtrConst<gal::CGeometryData> mData; // null for an empty handle
};

class galMesh {
public:
    galMesh() = default;
    // A read-only handle; counts a reference on the geometry when not null.
    explicit galMesh(const gal::CGeometry* geometry);
    // A writable handle; counts a reference on the geometry when not null.
    explicit galMesh(gal::CGeometry* geometry);
    galMesh(const galMesh& other);
    galMesh& operator=(const galMesh& other);
    ~galMesh();

    // The geometry's vertex format bits; 0 without geometry.
    std::uint32_t Semantics() const;

    // Writable handle: write lock (mode 4) of the geometry's whole range.
    // False for a read-only or empty handle, and while the geometry's buffer
    // is already locked (or the geometry has no buffer or range yet).
    [[nodiscard]] bool Lock();
    // Read-only lock of the whole range; false without geometry or while
    // the buffer is locked.
    [[nodiscard]] bool Lock() const;
    // Writable handle: ends both locks (a Static buffer uploads its whole
    // store after the write) and recomputes the bounding volume. False for a
    // read-only or empty handle.
    [[nodiscard]] bool Unlock();
    // Ends a read-only lock; false without geometry.
    [[nodiscard]] bool Unlock() const;

    // Writable handle: a writable galMeshData on the current locked view of
    // the geometry's buffer (empty when there is none); otherwise empty.
    galMeshData LockedData();
    // A read-only galMeshData on the current locked view; empty without
    // geometry or view.
    galMeshData LockedData() const;

    // Writable handle on a geometry with exactly one subset: gives that
    // subset the counts (the geometry's private buffer holds just this
    // range) and returns the geometry's answer. False, nothing changed,
    // otherwise. Done before Lock.
    [[nodiscard]] bool Resize(unsigned short vertexCount, unsigned int indexCount);

    gal::CGeometry* mWritable = nullptr;         // null for a read-only handle
    dtl::CRefPtrConst<gal::CGeometry> mGeometry; // null for an empty handle
};

} // namespace qor
