/*
 * Wraps geometry and its vertex and index streams in small handles that keep read and write access
 * apart. Each handle pairs a counted pointer, which keeps the object alive, with a plain mWritable
 * pointer that is set only when the handle comes from non-const data or copies one that did.
 * Callers lock a galMesh, take its LockedData, walk the typed iterators and then unlock. Non-const
 * methods that touch the data go through mWritable and const ones through the counted pointer, so
 * the constness of the handle decides which path runs.
 */
#include "gal/api/galMesh.h"

namespace qor {

namespace {

using gal::CGeometryData;
namespace Geometry = gal::Geometry;

constexpr std::uint32_t kWholeRange = gal::CGeometry::kWholeRange;

// An iterator with null pointers that still carries the element type and size. It answers for a
// missing view or an unknown texture set, while a type mismatch in Pick gives a default iterator.
template <class T> dtl::TBaseStrideIterator EmptyResult(bool constant)
{
    const auto size = static_cast<std::uint32_t>(sizeof(T));
    return dtl::TBaseStrideIterator(constant ? dtl::TypeId<const T>() : dtl::TypeId<T>(), nullptr, nullptr, size, size);
}

// The slot's stream retyped as the accessor's element type, or the cleared
// result (a default iterator) when the slot holds anything else. The element
// size is checked with the type, so no iterator ever claims elements of
// another size than the stream's.
template <class T> dtl::TBaseStrideIterator Pick(const CGeometryData* data, Geometry::EDataSlot slot, bool constant)
{
    if (!data) return EmptyResult<T>(constant);
    const dtl::TBaseStrideIterator& stream = data->GetStream(slot);
    const bool writableType = stream.mTypeId == dtl::TypeId<T>();
    const bool constType = stream.mTypeId == dtl::TypeId<const T>();
    // A stream of const elements is accepted only for read access. If positions are stored as
    // const vectors, Positions() const returns them and the writable Positions() gets the default
    // iterator.
    if (!(writableType || (constant && constType)) || stream.mElementSize != sizeof(T))
        return dtl::TBaseStrideIterator();
    // Works on a copy, so the type id recorded in the data's own stream does not change.
    dtl::TBaseStrideIterator result = stream;
    result.mTypeId = constant ? dtl::TypeId<const T>() : dtl::TypeId<T>();
    return result;
}

template <class T> dtl::TStrideIterator<T> Writable(CGeometryData* data, Geometry::EDataSlot slot)
{
    return dtl::TStrideIterator<T>(Pick<T>(data, slot, false));
}

template <class T> dtl::TStrideConstIterator<T> Const(const CGeometryData* data, Geometry::EDataSlot slot)
{
    return dtl::TStrideConstIterator<T>(Pick<T>(data, slot, true));
}

// TexUV0 or TexUV1; false for any other set.
bool TexSlot(unsigned int set, Geometry::EDataSlot& slot)
{
    // On failure slot keeps its old value, so callers must test the result before using it.
    if (set > 1) return false;
    slot = set == 0 ? Geometry::TexUV0 : Geometry::TexUV1;
    return true;
}

} // namespace

// ---------------------------------------------------------------- galMeshData

galMeshData::galMeshData(const gal::CGeometryData* data) : mData(data) {}

// Both pointers name the same object; mData holds the reference that keeps mWritable valid.
galMeshData::galMeshData(gal::CGeometryData* data) : mWritable(data), mData(data) {}

// Copies mWritable too, so a copy of a writable view can write to the same data.
galMeshData::galMeshData(const galMeshData& other) = default;

galMeshData& galMeshData::operator=(const galMeshData& other)
{
    // The counted field last: letting go of the old view may destroy `other`.
    mWritable = other.mWritable;
    mData = other.mData;
    return *this;
}

galMeshData::~galMeshData() = default;

// A view without data reports no streams and zero counts.
std::uint32_t galMeshData::Semantics() const { return mData ? mData->mStreamBits : 0u; }
std::uint32_t galMeshData::IdxCount() const { return mData ? mData->mIndexCount : 0u; }
std::uint32_t galMeshData::VtxCount() const { return mData ? mData->mVertexCount : 0u; }

// Reads mWritable, so a view made from const data gives an empty iterator here even though it has
// indices. The const overload below reads mData and works for both kinds of view. The other
// accessor pairs follow the same rule.
dtl::TStrideIterator<unsigned short> galMeshData::Indices()
{
    return Writable<unsigned short>(mWritable, Geometry::Index);
}
dtl::TStrideConstIterator<unsigned short> galMeshData::Indices() const
{
    return Const<unsigned short>(mData.get(), Geometry::Index);
}

dtl::TStrideIterator<GVec3<float>> galMeshData::Positions()
{
    return Writable<GVec3<float>>(mWritable, Geometry::Position);
}
dtl::TStrideConstIterator<GVec3<float>> galMeshData::Positions() const
{
    return Const<GVec3<float>>(mData.get(), Geometry::Position);
}

// Normals, tangents and bitangents have a const accessor only.
dtl::TStrideConstIterator<GVec3<float>> galMeshData::Normals() const
{
    return Const<GVec3<float>>(mData.get(), Geometry::Normal);
}
dtl::TStrideConstIterator<GVec3<float>> galMeshData::Tangents() const
{
    return Const<GVec3<float>>(mData.get(), Geometry::Tangent);
}
dtl::TStrideConstIterator<GVec3<float>> galMeshData::BiTangents() const
{
    return Const<GVec3<float>>(mData.get(), Geometry::BiTangent);
}

dtl::TStrideIterator<GVec4<unsigned char>> galMeshData::Colors()
{
    return Writable<GVec4<unsigned char>>(mWritable, Geometry::Color0);
}
dtl::TStrideConstIterator<GVec4<unsigned char>> galMeshData::Colors() const
{
    return Const<GVec4<unsigned char>>(mData.get(), Geometry::Color0);
}

// Sets 0 and 1 exist. Asking for set 2 returns the typed empty iterator without looking at the
// data.
dtl::TStrideIterator<GVec2<float>> galMeshData::TexCoords(unsigned int set)
{
    Geometry::EDataSlot slot = Geometry::TexUV0;
    if (!TexSlot(set, slot)) return dtl::TStrideIterator<GVec2<float>>(EmptyResult<GVec2<float>>(false));
    return Writable<GVec2<float>>(mWritable, slot);
}
dtl::TStrideConstIterator<GVec2<float>> galMeshData::TexCoords(unsigned int set) const
{
    Geometry::EDataSlot slot = Geometry::TexUV0;
    if (!TexSlot(set, slot)) return dtl::TStrideConstIterator<GVec2<float>>(EmptyResult<GVec2<float>>(true));
    return Const<GVec2<float>>(mData.get(), slot);
}

dtl::TStrideIterator<GVec4<unsigned char>> galMeshData::Bones()
{
    return Writable<GVec4<unsigned char>>(mWritable, Geometry::Bone);
}
dtl::TStrideConstIterator<GVec4<unsigned char>> galMeshData::Bones() const
{
    return Const<GVec4<unsigned char>>(mData.get(), Geometry::Bone);
}

dtl::TStrideIterator<GVec4<float>> galMeshData::Weights()
{
    return Writable<GVec4<float>>(mWritable, Geometry::Weight);
}
dtl::TStrideConstIterator<GVec4<float>> galMeshData::Weights() const
{
    return Const<GVec4<float>>(mData.get(), Geometry::Weight);
}

// -------------------------------------------------------------------- galMesh

galMesh::galMesh(const gal::CGeometry* geometry) : mGeometry(geometry) {}

// The writable form: Lock() for writing, Unlock(), LockedData() and Resize() need the mWritable
// set here.
galMesh::galMesh(gal::CGeometry* geometry) : mWritable(geometry), mGeometry(geometry) {}

galMesh::galMesh(const galMesh& other) = default;

galMesh& galMesh::operator=(const galMesh& other)
{
    // The counted field last: letting go of the old geometry may destroy `other`.
    mWritable = other.mWritable;
    mGeometry = other.mGeometry;
    return *this;
}

galMesh::~galMesh() = default;

std::uint32_t galMesh::Semantics() const { return mGeometry ? mGeometry->mVertexFormat : 0u; }

// Locks the whole range for writing. A handle made from const geometry returns false, so reading
// it takes the const overload, reached through a const galMesh.
bool galMesh::Lock() { return mWritable && mWritable->Lock(gal::Buffer::kWrite, kWholeRange); }

bool galMesh::Lock() const { return mGeometry && mGeometry->Lock(kWholeRange); }

bool galMesh::Unlock() { return mWritable && mWritable->Unlock(true); }

// Pairs with Lock() const. Lock and unlock through the same constness, or the call goes to the
// other overload of the geometry.
bool galMesh::Unlock() const { return mGeometry && mGeometry->Unlock(); }

galMeshData galMesh::LockedData()
{
    if (!mWritable) return galMeshData();
    gal::CGeometryBuffer* buffer = mWritable->GetBuffer();
    // The typed null keeps both branches a non-const pointer, which selects the writable
    // galMeshData constructor.
    return galMeshData(buffer ? buffer->GetData() : static_cast<gal::CGeometryData*>(nullptr));
}

galMeshData galMesh::LockedData() const
{
    if (!mGeometry) return galMeshData();
    const gal::CGeometryBuffer* buffer = mGeometry->GetBuffer();
    // The cast to const selects the read-only constructor, so the view has no mWritable. Keep the
    // result in a const galMeshData: on a non-const one, Positions() and the other writable
    // accessors would come back empty.
    return galMeshData(static_cast<const gal::CGeometryData*>(buffer ? buffer->GetData() : nullptr));
}

bool galMesh::Resize(unsigned short vertexCount, unsigned int indexCount)
{
    // Only geometry with exactly one subset can be resized, and that subset is index 0. None, or
    // two and more, returns false.
    if (!mWritable || mWritable->GetSubSetCount() != 1) return false;
    return mWritable->ResizeSubset(0, vertexCount, indexCount);
}

} // namespace qor
