#pragma once
// Geometry resources: the dictionary nodes of resource documents that hold a
// mesh, read and checked without a graphics context, and the loader that
// gives a pooled geometry its data from such a node again after every loss
// of the graphics context.
//
// Root dictionary:
//   "VertexFormat"  integer: the streams of a vertex record (the file format)
//   "Subsets"       plain array of subset dictionaries (absent: none)
//   "Indices"       binary array of unsigned 16-bit vertex numbers, counted
//                   from the geometry's first vertex (absent: none)
//   "Vertices"      binary array, one interleaved vertex record per element
//                   (absent: none)
//   "Properties"    dictionary: "BV" with "Min", "Max" (3 floats each) and
//                   "Sphere" (centre, radius); "Skl", the skeleton (optional)
// Subset: "MtlID" (id), "RangeIdx" (two u32: first, end index), "RangeVtx"
// (two 32-bit integers: first, end vertex; only their low 16 bits count),
// "Skl" (bone palette, one byte per entry; optional).
// Skeleton, read only when the file format holds Bone and Weight: "Names"
// (ids, one per bone), "Transforms" (48 bytes per bone), "Positions" (12),
// "Rotations" (16) and optionally "Volume" (16: sphere centre and radius).
// A skinned document may have no skeleton: its bones then come from the
// scene hierarchy that binds the geometry, and the bone numbers are checked
// against the skin matrices where they are bound (the draw's palette upload
// and the CPU skinning), not here.
// A record holds the streams of slots 1 to 9 of the file format in slot
// order without padding; bytes after the last stream are skipped.
//
// Documents come from outside: everything a load relies on is checked first
// (ReadGeometryRes), and a document that fails any check is refused before
// anything is taken. Binary arrays are read byte by byte, so their contents
// need no alignment.

#include <cstdint>

#include "dtl/any.h"
#include "gal/Geometry.h"
#include "gal/GeometryBuffer.h"
#include "gal/base/Resource.h"
#include "numeric/vector.h"
#include "res/CResLock.h"
#include "res/CResRef.h"

namespace qor::gal {

class CRenderManager;

// One subset of a geometry resource, as stored.
struct TGeometryResSubSet {
    CResource::HStr mName;
    std::uint32_t mFirstIndex = 0;
    std::uint32_t mEndIndex = 0;
    std::uint16_t mFirstVertex = 0;
    std::uint16_t mEndVertex = 0;
    const unsigned char* mPalette = nullptr; // bone palette bytes, null when none
    std::uint32_t mPaletteSize = 0;
};

// A checked geometry resource: counts, and views into the document (valid
// while the document is locked).
struct TGeometryResDesc {
    std::uint32_t mFormat = 0; // the file format
    res::CResLock mSubSets;    // the "Subsets" array, empty when none
    std::uint32_t mSubSetCount = 0;
    std::uint32_t mIndexCount = 0;            // the largest end index of the subsets
    std::uint32_t mVertexCount = 0;           // the largest end vertex of the subsets
    const unsigned char* mIndices = nullptr;  // mIndexCount little-endian u16
    const unsigned char* mVertices = nullptr; // mVertexCount records; null without vertex streams
    std::uint32_t mRecordSize = 0;
    // Byte offset in a record of each stream of the file format, -1 when absent.
    std::int32_t mOffsets[Geometry::SlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    GVec3<float> mBoxMin;
    GVec3<float> mBoxMax;
    GVec3<float> mSphereCenter;
    float mSphereRadius = 0.0f;
    // The skeleton: read only for a file format with Bone and Weight.
    res::CResLock mNames; // the "Names" array, empty when none
    std::uint32_t mBoneCount = 0;
    const unsigned char* mTransforms = nullptr; // 48 bytes per bone
    const unsigned char* mPositions = nullptr;  // 12 bytes per bone
    const unsigned char* mRotations = nullptr;  // 16 bytes per bone
    const unsigned char* mVolumes = nullptr;    // 16 bytes per bone, null when absent
};

// Reads and checks the geometry resource at `root`. False, `out` in an
// unspecified state, for a missing required key or a value of the wrong node
// type or size; subset runs that end before they begin; more than 65534
// vertices; an index count other than the largest end index, or a vertex
// count other than the largest end vertex (with vertex streams in the
// format); records smaller than the streams of the format; an index that is
// not a vertex of the geometry; and, for a format with Bone and Weight, a
// bone number past the subset's palette, per-bone arrays whose count is not
// the number of names, and, when the document has a skeleton, a palette
// entry past its bones or a bone number of a vertex without a palette past
// them.
[[nodiscard]] bool ReadGeometryRes(const res::CResLock& root, TGeometryResDesc& out);

// Subset i of a description that ReadGeometryRes accepted.
void ReadGeometryResSubSet(const TGeometryResDesc& desc, std::uint32_t i, TGeometryResSubSet& out);

// Bone i of an accepted description: name, bind transform, position,
// rotation and, when the document has "Volume", the sphere (otherwise centre
// (0, 0, 0) and radius -1). The property indices are left as they are.
void ReadGeometryResPose(const TGeometryResDesc& desc, std::uint32_t i, CGeometry::TSkinPose& out);

// Copies an accepted description into `range` of `buffer`: the indices, each
// plus the range's first vertex, and the streams of mask & file format, one
// lock per side. A refused lock skips that side.
void WriteGeometryRes(const TGeometryResDesc& desc, std::uint32_t mask, CGeometryBuffer& buffer, std::uint32_t range);

// The loader argument of a geometry made from a resource node.
struct TGeometryResLoader {
    res::CResRef mNode;
    std::uint32_t mMask = 0xFFFFFFFFu; // vertex-format mask
};

// The loader: locks the node of the TGeometryResLoader argument and loads
// the geometry from it with the mask. False for another resource kind or
// argument type, or when the geometry refuses the node.
[[nodiscard]] bool LoadGeometryRes(CResource* resource, const dtl::any& arg);

// A pooled geometry with LoadGeometryRes as its loader, loaded at once; null
// when the manager cannot make it or the node is refused.
[[nodiscard]] CGeometry* CreateGeometryFromRes(CRenderManager& manager, const CResource::HStr& name,
                                               const res::CResRef& node, std::uint32_t mask);

} // namespace qor::gal
