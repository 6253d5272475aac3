#pragma once
// Geometry: the engine's mesh resource. Its vertices and 16-bit indices
// occupy one range of a geometry buffer, divided into named subsets (an index
// run and a vertex run drawn with one material). A skinned geometry carries
// one skin pose per bone; every geometry carries a bounding box and sphere.
//
// Two kinds: geometries loaded from resources share a buffer with others of
// the same description; built geometries (Init with a primitive type, a
// format and a buffer type) own a private buffer and can be resized. The
// builders' sequence is Init, then per subset AddSubSet followed at once by
// ResizeSubset of that subset, then Lock(4, ...), write, Unlock(false).
//
// Locks come in pairs: Lock with Unlock(bool), the const Lock with the const
// Unlock. Indices in the locked view are vertex numbers of the whole buffer:
// code that writes indices adds the range's first vertex.
//
// Main thread only.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/stride_iterator.h"
#include "dtl/vector.h"
#include "gal/GeometryBuffer.h"
#include "gal/base/Resource.h"
#include "numeric/matrix.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"
#include "res/CResLock.h"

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
        : mPrimitiveType(type), mVertexFormat(vertexFormat)
    {}

    friend bool operator==(const CGeometryDesc& a, const CGeometryDesc& b)
    {
        return a.mPrimitiveType == b.mPrimitiveType && a.mVertexFormat == b.mVertexFormat;
    }

    Geometry::EPrimitiveType mPrimitiveType = Geometry::TriangleList;
    std::uint32_t mVertexFormat = 0;
};

// One subset: runs counted from the first index and first vertex of the
// geometry's range, with the largest counts it has been given.
class CSubSet {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    std::uint32_t GetIndexCount() const { return mEndIndex - mFirstIndex; }
    std::uint32_t GetVertexCount() const { return static_cast<std::uint32_t>(mEndVertex - mFirstVertex); }
    // The bone palette as a read-only view (empty when it has none).
    dtl::TStrideConstIterator<unsigned char> GetPalette() const
    {
        return mPalette.empty() ? dtl::TStrideConstIterator<unsigned char>()
                                : dtl::TStrideConstIterator<unsigned char>(mPalette.data(), mPalette.size());
    }

    HStr mName;
    std::uint32_t mFirstIndex = 0;
    std::uint32_t mEndIndex = 0;
    std::uint16_t mFirstVertex = 0;
    std::uint16_t mEndVertex = 0;
    std::uint32_t mIndexCapacity = 0;
    std::uint16_t mVertexCapacity = 0;
    // Entry k: the skin matrix of bone number k of this subset's vertices.
    dtl::svector<unsigned char> mPalette;
};

class CGeometry : public CResource {
public:
    // One bone of the skeleton.
    struct TSkinPose {
        CResource::HStr mName;
        GMat3x4<float> mBind; // rows: three coefficients and a translation
        numeric::TQuaternion<float> mRot;
        GVec3<float> mPos;
        GVec3<float> mSphereCenter;  // in the bone's space
        float mSphereRadius = -1.0f; // -1: no vertex belongs to the bone
        std::uint16_t mPosProp = 0;  // CPropDef index, GVec3<float>
        std::uint16_t mRotProp = 0;  // CPropDef index, TQuaternion<float>
    };

    static constexpr std::uint32_t kNoRange = 0xFFFFFFFFu;
    static constexpr std::uint32_t kNoSubSet = 0xFFFFFFFFu;
    static constexpr std::uint32_t kWholeRange = 0xFFFFFFFFu;

    // No buffer, no range, no subsets, no poses, primitive type 0, format 0,
    // not loaded, empty bounding volume; "GeometryCount" of "gal" + 1.
    CGeometry(const HStr& name, CRenderAPI* api);
    // End, then "GeometryCount" - 1.
    ~CGeometry() override;

    // Destroys the record and gives it back to the geometry pool of its
    // render API's render manager (nothing without a render API).
    void DeleteMe() override;
    // Destroys the poses, releases the resource lock, removes the range from
    // the buffer and releases the buffer; empty volume, no range, not
    // loaded. Subsets and duplicate map stay until the next Init.
    void End() override;
    using CResource::Init;

    // A built geometry with a private buffer (vertex alignment 32): End,
    // loaded, the type and format stored, no subsets, no range until the
    // first ResizeSubset. False (and not loaded) only when the buffer cannot
    // be made.
    [[nodiscard]] bool Init(Geometry::EPrimitiveType type, std::uint32_t vertexFormat, Buffer::EBufferType bufferType);
    // Loads the geometry resource at `node` (gal/GeometryRes.h): a TriangleList
    // of format mask & file format in a range of a shared buffer, its subsets,
    // indices and streams, the stored bounding volume and, for a skinned file
    // format, the skeleton. The node stays locked until End. False, with no
    // buffer, no subsets and not loaded, when the document is refused or no
    // range can be had.
    [[nodiscard]] bool Init(const res::CResLock& node, unsigned mask);

    // Appends an empty subset at the current end of the range, copying the
    // palette bytes; returns its number (kNoSubSet when memory runs out).
    std::uint32_t AddSubSet(const HStr& name, const dtl::TStrideConstIterator<unsigned char>& palette);
    // Gives subset `s` n vertices and m indices (taking the private buffer's
    // range on first use) and resizes the range to end with it. False,
    // nothing changed, for an unknown subset, a shared buffer, growth past
    // the capacity of a subset that is not the last, a subset that is not
    // the last whose new end would leave later subsets past the range, or
    // when the buffer refuses.
    [[nodiscard]] bool ResizeSubset(std::uint32_t s, std::uint16_t vertices, std::uint32_t indices);
    // The first subset of that name (same interned string), or kNoSubSet.
    std::uint32_t FindSubSet(const HStr& name) const;

    // Locks the indices, then the vertices (every slot) of the whole range
    // (kWholeRange) or of one subset with `mode`. True only when both locks
    // were taken; when the vertex lock is refused the index lock is given
    // back, so false always means nothing is locked. False without a buffer,
    // without a range, or for an unknown subset.
    [[nodiscard]] bool Lock(std::uint32_t mode, std::uint32_t subset);
    [[nodiscard]] bool Lock(std::uint32_t subset) const;
    // Unlocks indices then vertices (the upload of a Static buffer after a
    // write lock); then recomputes the volume (true) or makes it unbounded
    // (false). True when both sides were unlocked; false without a buffer.
    [[nodiscard]] bool Unlock(bool recompute);
    [[nodiscard]] bool Unlock() const;

    // The poses become copies of the given ones.
    [[nodiscard]] bool SetPoseData(const dtl::TStrideConstIterator<TSkinPose>& poses);
    // Box and sphere from the range's positions, then the poses' spheres.
    void UpdateVolume();
    // One sphere per bone from the positions of the vertices bound to it
    // (format with Bone and Weight only).
    void UpdateSkinPoseVol();
    // The buffer's MemSize plus the object's size; 0 without a buffer.
    std::uint32_t MemSize() const;

    CGeometryDesc GetDesc() const { return CGeometryDesc(mPrimitiveType, mVertexFormat); }
    CGeometryBuffer* GetBuffer() const { return mBuffer.get(); }
    // The range record, or null without a buffer or range.
    const CGeometryBuffer::TRange* GetRange() const;
    std::uint32_t GetSubSetCount() const { return mSubSets.size(); }
    const CSubSet& GetSubSet(std::uint32_t s) const { return mSubSets[s]; }

    // Box and sphere states.
    void SetEmptyVolume();
    void SetUnboundedVolume();

    dtl::CRefPtr<CGeometryBuffer> mBuffer;
    dtl::svector<TSkinPose> mSkinPoses;
    dtl::svector<CSubSet> mSubSets;
    Geometry::EPrimitiveType mPrimitiveType = Geometry::TriangleList;
    std::uint32_t mVertexFormat = 0;
    dtl::vector<std::uint16_t> mDuplicates; // 0xFFFF or an earlier vertex at the same position
    res::CResLock mResLock;
    std::uint32_t mRange = kNoRange;
    GVec3<float> mBoxMin;
    GVec3<float> mBoxMax;
    GVec3<float> mSphereCenter;
    float mSphereRadius = 0.0f;

private:
    // For a skinned geometry at the start of its buffer: entry v of the
    // duplicate map becomes a smaller vertex number with the same position,
    // or 0xFFFF. Leaves the volume unbounded.
    void _SearchDuplicates();
    // The buffer runs of the whole range or of a subset; false for an
    // unknown subset or without a range.
    [[nodiscard]] bool _Runs(std::uint32_t subset, std::uint32_t& firstIndex, std::uint32_t& indexCount,
                             std::uint32_t& firstVertex, std::uint32_t& vertexCount) const;
};

// Iterative least-squares sphere through `count` points: the centre starts at
// their mean; each iteration moves it by the mean of the unit directions
// towards the points times the mean distance, stopping when it moves by at
// most 0.01 per axis. With 0 iterations only the centre (the mean) is
// written. Nothing is written for count 0.
void _CalcBoundingSphere(const GVec3<float>* points, std::uint32_t count, std::uint32_t iterations,
                         GVec3<float>& centre, float& radius);

} // namespace qor::gal
