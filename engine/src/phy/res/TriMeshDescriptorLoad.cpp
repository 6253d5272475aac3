// Loading a descriptor from its resource dictionary. The records are used in
// place, so every count, element size, index and float the queries will read
// is checked here once; a dictionary that fails leaves an empty descriptor.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "phy/base/Materials.h"
#include "phy/col/ConvexHullData.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/res/DescriptorArrays.h"
#include "res/BinArray.h"
#include "res/CResData.h"

namespace qor::phy {

namespace {

using HStrNS = res::CResLock::HStrNS;

// A count of 0 marks a single value held in the node itself. A typed node with a count is an
// array, as Floats uses it, so it is not accepted where one number is wanted.
bool IsInline(const res::CResLock& n, res::EType type)
{
    return !n.IsEmpty() && n.GetType() == type && n.GetCount() == 0;
}

// An absent key, a node that is not eInt and a stored 0 all read as false, so a dictionary has to
// state a flag to turn it on.
bool Flag(const res::CResLock& dict, const char* key)
{
    const res::CResLock n = dict(HStrNS(key));
    return IsInline(n, res::eInt) && n.GetNode()->GetInt() != 0;
}

// Only eUnsigned is accepted. A count stored as another type reads as 0 and the mesh is then
// handled as having no such records.
std::uint32_t Count(const res::CResLock& dict, const char* key)
{
    const res::CResLock n = dict(HStrNS(key));
    return IsInline(n, res::eUnsigned) ? n.GetNode()->GetValue() : 0u;
}

// An inline number's 32 bits read as a float, whatever its kind.
bool InlineFloat(const res::CResLock& dict, const char* key, float& out)
{
    const res::CResLock n = dict(HStrNS(key));
    if (n.IsEmpty() || !n.GetNode()->IsNumber() || n.GetCount() != 0) return false;
    out = n.GetNode()->GetFloat();
    // A NaN or infinity has already been written to out when this returns false. The callers here
    // then go through Refuse, which sets those fields back to 0.
    return std::isfinite(out);
}

// A binary array's data; null when the node is not one.
// Exactly `count` floats from a typed float array or a plain array of numbers.
bool Floats(const res::CResLock& n, float* out, std::uint32_t count)
{
    // The count is compared before anything is written, so out needs room for exactly count
    // floats. On a later failure out may be partly filled; the callers pass descriptor fields that
    // Refuse clears.
    if (n.IsEmpty() || n.GetCount() != count) return false;
    if (n.GetType() == res::eFloat) {
        const res::BinArray a = n.AsBinArray({});
        if (!a.mData || a.mElemSize != 4 || a.mCount != count) return false;
        // Copying the bytes puts no alignment demand on the source, unlike the arrays that are
        // used in place and must pass descarrays::Aligned.
        std::memcpy(out, a.mData, 4u * count);
    } else if (n.GetType() == res::eArray && n.GetSize() == 0) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const res::CResLock e = n.ArrayVal(i);
            if (e.IsEmpty() || !e.GetNode()->IsNumber() || e.GetCount() != 0) return false;
            out[i] = e.AsFloat(0.0f);
        }
    } else {
        return false;
    }
    // Both storage forms end here, so three numbers such as 1, NaN, 2 are refused however they
    // were written.
    for (std::uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(out[i])) return false;
    return true;
}

bool Finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

} // namespace

// Puts the descriptor back to an empty state, keeps the reason in mError and returns false, so a
// loading step can fail with a single return statement.
bool CTriMesh_Descriptor::Refuse(const char* reason)
{
    FreePalette();
    // The tree is built last, so a refused dictionary never has one.
    mTree.mDescriptor = nullptr;
    // The vertex, face, material, colour and depth pointers refer to data reached through this
    // lock, so they are cleared together with it.
    mResLock.Reset();
    mIsValid = false;
    mNumVertices = mNumFaces = 0;
    mVertices = nullptr;
    mFaces = nullptr;
    mFaceLocalMtl = nullptr;
    mVertexColors = nullptr;
    mFaceDepth = nullptr;
    mIsClosed = mIsConnected = mIsConvex = false;
    mVolume = mOuterRadiusCCD = mInnerRadiusCCD = 0.0f;
    std::memset(mAabbMin, 0, sizeof mAabbMin);
    std::memset(mAabbMax, 0, sizeof mAabbMax);
    std::memset(mLocalCoM, 0, sizeof mLocalCoM);
    std::memset(mNormalizedLocalInertia, 0, sizeof mNormalizedLocalInertia);
    mError = reason;
    return false;
}

// The allocation starts one word before mMaterialPalette, because ReadPalette stores the entry
// count there. The pointer must be stepped back by one before it is freed.
void CTriMesh_Descriptor::FreePalette()
{
    if (mMaterialPalette) std::free(mMaterialPalette - 1);
    mMaterialPalette = nullptr;
}

// Runs the checks in order of dependence: counts, arrays, palette, records, bounds, closed and
// convex data, then the tree and hull that are derived from them. Each failure leaves through
// Refuse, so a false result comes with an empty descriptor and a reason.
bool CTriMesh_Descriptor::Init(const res::CResLock& lock, CMaterialManager* materials)
{
    // ReadPalette overwrites the pointer without freeing it, so a palette from an earlier load has
    // to go first.
    FreePalette();
    mHullData.reset();
    mResLock = lock;
    mError = nullptr;
    if (lock.IsEmpty() || lock.GetRes() == nullptr) return Refuse("no descriptor node");
    if (lock.GetType() != res::eDict) return Refuse("descriptor is not a dictionary");
    // Set before the checks are done; a later failure resets it in Refuse.
    mIsValid = true;
    (void)lock(HStrNS("version"));
    mIsClosed = Flag(lock, "is_closed");
    mIsConvex = Flag(lock, "is_convex");
    mIsConnected = Flag(lock, "is_connected");
    mNumVertices = Count(lock, "num_vertices");
    mNumFaces = Count(lock, "num_faces");
    // Face lists are passed around as unsigned short, as in ContactSubMesh_Generic, where index
    // 65536 would wrap to 0.
    if (mNumFaces > col::TriTree::kMaxFaces) return Refuse("more than 65535 faces");
    // The Read functions have already called Refuse when they return false, so their reason is
    // kept. CheckRecords is const and only reports, so its caller refuses.
    if (!ReadArrays(lock) || !ReadPalette(lock, materials)) return false;
    if (!CheckRecords()) return Refuse("a vertex or face record is out of range or not finite");
    if (!Floats(lock(HStrNS("aabb_min")), mAabbMin, 3) || !Floats(lock(HStrNS("aabb_max")), mAabbMax, 3))
        return Refuse("bounds missing or not three finite floats");
    if (mIsClosed && !ReadClosed(lock)) return false;
    if (mIsConvex && !ReadConvex(lock)) return false;
    // The tree is given this descriptor, so the vertex and face indices must have passed
    // CheckRecords by now.
    if (!mTree.Init(this, 4, 1.5f, true)) return Refuse("triangle tree cannot be built");
    // Only a closed, convex mesh with records gets hull data. For the others mHullData stays null
    // from the reset at the start.
    if (mIsClosed && mIsConvex && mNumFaces > 0 && mNumVertices > 0) {
        mHullData = std::make_unique<col::detail::THullData>();
        mHullData->Build(*this);
    }
    return true;
}

bool CTriMesh_Descriptor::ReadArrays(const res::CResLock& dict)
{
    const res::BinArray verts = descarrays::Binary(dict(HStrNS("vec_vertex_data")));
    // Faces need vertices to refer to, so the vertex array is required when either count is above
    // 0.
    if (mNumVertices > 0 || mNumFaces > 0) {
        // The cast below is valid only if the element size equals the struct size, the count
        // matches and the data is aligned. A change to either record struct therefore changes
        // which dictionaries load.
        if (!verts.mData || verts.mElemSize != sizeof(TTriMeshVertex) || verts.mCount != mNumVertices ||
            !descarrays::Aligned(verts.mData))
            return Refuse("vertex array missing or not num_vertices records of 28 bytes");
        mVertices = static_cast<const TTriMeshVertex*>(verts.mData);
    }
    const res::BinArray faces = descarrays::Binary(dict(HStrNS("vec_face_data")));
    if (mNumFaces > 0) {
        if (!faces.mData || faces.mElemSize != sizeof(TTriMeshFace) || faces.mCount != mNumFaces ||
            !descarrays::Aligned(faces.mData))
            return Refuse("face array missing or not num_faces records of 32 bytes");
        mFaces = static_cast<const TTriMeshFace*>(faces.mData);
    }
    const res::CResLock mtl = dict(HStrNS("vec_face_local_mtl"));
    if (!mtl.IsEmpty()) {
        const res::BinArray a = descarrays::Binary(mtl);
        // The count must match even for a mesh without faces, while data and element size matter
        // only when there is a face to look up.
        if (a.mCount != mNumFaces || (mNumFaces > 0 && (!a.mData || a.mElemSize != 1)))
            return Refuse("face materials are not one byte per face");
        mFaceLocalMtl = static_cast<const std::uint8_t*>(a.mData);
    }
    const res::BinArray colors = descarrays::Binary(dict(HStrNS("optional_vec_vertex_color")));
    // Colours are optional: without data the load goes on, but data that is there must fit the
    // vertices.
    if (colors.mData) {
        if (colors.mElemSize != 12 || colors.mCount != mNumVertices || !descarrays::Aligned(colors.mData))
            return Refuse("vertex colours are not one 12-byte record per vertex");
        mVertexColors = static_cast<const float*>(colors.mData);
    }
    return true;
}

bool CTriMesh_Descriptor::ReadPalette(const res::CResLock& dict, CMaterialManager* materials)
{
    const res::CResLock list = dict(HStrNS("material_palette"));
    std::uint32_t n = 0;
    if (!list.IsEmpty()) {
        if (list.GetType() != res::eArray || list.GetSize() != 0)
            return Refuse("material palette is not a list of names");
        n = list.GetCount();
    }
    // One extra word holds the count in front of the entries. With 3 names, 4 words are allocated,
    // words[0] is 3 and mMaterialPalette[0] is words[1]. An empty list still gets its count word.
    auto* words = static_cast<std::int32_t*>(std::malloc(sizeof(std::int32_t) * (n + 1u)));
    if (!words) return Refuse("out of memory for the material palette");
    words[0] = static_cast<std::int32_t>(n);
    // Stored before the entries are read, so that a Refuse inside the loop frees the block.
    mMaterialPalette = words + 1;
    for (std::uint32_t i = 0; i < n; ++i) {
        const res::CResLock e = list.ArrayVal(i);
        if (e.GetType() != res::eId) return Refuse("material palette entry is not a name");
        // A full material table leaves the face on the default material.
        const int index = materials ? materials->CreateMaterial(e.AsStrId(HStrNS())) : 0;
        mMaterialPalette[i] = index < 0 ? 0 : index;
    }
    if (mFaceLocalMtl)
        for (std::uint32_t f = 0; f < mNumFaces; ++f)
            if (mFaceLocalMtl[f] >= n) return Refuse("face material index past the palette");
    return true;
}

// Confirms that the links between records stay inside the arrays, which lets the queries follow
// them without testing again. It needs the pointers set by ReadArrays.
bool CTriMesh_Descriptor::CheckRecords() const
{
    for (std::uint32_t v = 0; v < mNumVertices; ++v) {
        const TTriMeshVertex& r = mVertices[v];
        // With no faces, mFace has nothing to refer to and is not tested, but the position must
        // still be finite.
        if ((mNumFaces > 0 && r.mFace >= mNumFaces) || !Finite3(r.mPos)) return false;
    }
    for (std::uint32_t f = 0; f < mNumFaces; ++f) {
        const TTriMeshFace& r = mFaces[f];
        for (unsigned k = 0; k < 3; ++k) {
            if (r.mV[k] >= mNumVertices) return false;
            // kNoFace is the one value allowed outside the range; it marks an edge with no face on
            // its other side.
            if (r.mNeighbour[k] != kNoFace && r.mNeighbour[k] >= mNumFaces) return false;
        }
        if (!Finite3(r.mNormal) || !std::isfinite(r.mD)) return false;
    }
    return true;
}

bool CTriMesh_Descriptor::ReadClosed(const res::CResLock& dict)
{
    const res::CResLock closed = dict(HStrNS("closed_specific"));
    if (closed.GetType() != res::eDict) return Refuse("closed mesh without closed data");
    // A volume of exactly 0 is refused along with negative ones.
    if (!InlineFloat(closed, "volume", mVolume) || !(mVolume > 0.0f))
        return Refuse("closed mesh volume missing or not above 0");
    if (!Floats(closed(HStrNS("local_com")), mLocalCoM, 3) ||
        !Floats(closed(HStrNS("normalized_local_inertia")), mNormalizedLocalInertia, 9))
        return Refuse("closed mesh centre of mass or inertia missing or not finite");
    return true;
}

bool CTriMesh_Descriptor::ReadConvex(const res::CResLock& dict)
{
    if (mNumFaces == 0) return Refuse("convex mesh without faces");
    const res::CResLock convex = dict(HStrNS("convex_specific"));
    if (convex.GetType() != res::eDict) return Refuse("convex mesh without convex data");
    if (!InlineFloat(convex, "outer_radius_ccd", mOuterRadiusCCD) ||
        !InlineFloat(convex, "inner_radius_ccd", mInnerRadiusCCD) || mOuterRadiusCCD < 0.0f || mInnerRadiusCCD < 0.0f)
        return Refuse("convex mesh radii missing or not finite");
    const res::CResLock depth = convex(HStrNS("vec_face_depth"));
    // Depths may come as a typed float array or as a binary array. The count test keeps a single
    // inline float from being read as an array.
    const res::BinArray d =
        depth.GetType() == res::eFloat && depth.GetCount() > 0 ? depth.AsBinArray({}) : descarrays::Binary(depth);
    // Depths are optional too, so a node without data is no failure. mFaceDepth is set only after
    // each value has proved finite.
    if (d.mData) {
        if (d.mElemSize != 4 || d.mCount != mNumFaces || !descarrays::Aligned(d.mData))
            return Refuse("face depths are not one float per face");
        const auto* f = static_cast<const float*>(d.mData);
        for (std::uint32_t i = 0; i < mNumFaces; ++i)
            if (!std::isfinite(f[i])) return Refuse("face depth not finite");
        mFaceDepth = f;
    }
    return true;
}

} // namespace qor::phy
