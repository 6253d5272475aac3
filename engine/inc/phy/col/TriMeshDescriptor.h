#pragma once
// The shared, read-only description of one triangle mesh: vertex and face
// records as stored in a physics resource, the mesh's bounds, closed and
// convex data, and the triangle tree over its faces. The convex queries
// answer for a descriptor whose mesh is convex.

#include <cstdint>
#include <memory>

#include "numeric/vector.h"
#include "phy/col/TriTree.h"
#include "res/CResLock.h"

namespace qor::phy {

// Feature codes of edges and vertices.
enum EFeatureCode : unsigned { eFeatFlat = 0, eFeatConvex = 1, eFeatConcave = 2, eFeatOther = 3 };

inline constexpr std::uint16_t kNoFace = 0xFFFF;

struct TTriMeshVertex {
    std::uint16_t mFace; // a face that uses this vertex
    std::int16_t mCode;  // bits 0-1: feature code
    float mPos[3];
    float mExtra[3]; // carried, never read

    unsigned Code() const { return static_cast<unsigned>(mCode) & 3u; }
    GVec3<float> Pos() const { return {mPos[0], mPos[1], mPos[2]}; }
};
static_assert(sizeof(TTriMeshVertex) == 28, "stored vertex record is 28 bytes");

struct TTriMeshFace {
    std::uint16_t mV[3];         // counter-clockwise seen from the normal's side
    std::uint16_t mNeighbour[3]; // face across edge i (vertex i to i+1), kNoFace when open
    std::int16_t mEdgeCodes;     // code of edge i in bits 3i and 3i+1
    std::uint16_t mReserved;
    float mNormal[3];
    float mD; // plane n.x + d = 0, positive in front

    unsigned EdgeCode(unsigned edge) const { return (static_cast<unsigned>(mEdgeCodes) >> (3u * edge)) & 3u; }
    GVec3<float> Normal() const { return {mNormal[0], mNormal[1], mNormal[2]}; }
};
static_assert(sizeof(TTriMeshFace) == 32, "stored face record is 32 bytes");

class CTriMesh_Descriptor;
class CMaterialManager;
namespace col::detail {
struct THullData;
}

// The triangle tree bound to the faces of a descriptor.
class CTriMesh_TreeWraper : public col::TriTree {
public:
    CTriMesh_TreeWraper() = default;

    unsigned NumFaces() const override;
    GVec3<float> GetNormal(unsigned face) const override;
    void GetFace(unsigned face, GVec3<float>& a, GVec3<float>& b, GVec3<float>& c) const override;

    // Binds the descriptor and builds the tree; false (nothing built) for a
    // null descriptor or a tree that cannot be built.
    [[nodiscard]] bool Init(const CTriMesh_Descriptor* descriptor, unsigned leafSize, float minExtent, bool axesOnly);

    const CTriMesh_Descriptor* mDescriptor = nullptr;
};

class CTriMesh_Descriptor {
public:
    CTriMesh_Descriptor();
    ~CTriMesh_Descriptor();
    CTriMesh_Descriptor(const CTriMesh_Descriptor&) = delete;
    CTriMesh_Descriptor& operator=(const CTriMesh_Descriptor&) = delete;

    // Reads the "phyMesh_Descriptor" dictionary that the lock names, checks
    // it whole, registers the palette's materials with `materials` (when
    // given) and builds the tree. A dictionary that fails a check leaves the
    // descriptor invalid and empty; GetError says why. Called once.
    [[nodiscard]] bool Init(const res::CResLock& lock, CMaterialManager* materials);
    const char* GetError() const { return mError; }
    std::uint32_t GetPaletteCount() const
    {
        return mMaterialPalette ? static_cast<std::uint32_t>(mMaterialPalette[-1]) : 0u;
    }

    GVec3<float> VertexPos(unsigned v) const { return mVertices[v].Pos(); }
    GVec3<float> FaceCorner(unsigned face, unsigned corner) const { return VertexPos(mFaces[face].mV[corner]); }

    // Lowest and highest projection on dir; the lowest index wins ties.
    void GetExtremeVID(const GVec3<float>& dir, unsigned& minIdx, unsigned& maxIdx) const;
    unsigned GetSupportVID(const GVec3<float>& dir) const;
    bool IsPointInside_Convex(const GVec3<float>& p) const;
    // Distance along dir (in units of |dir|) from an interior point to the
    // face the ray leaves through; 0 when no face qualifies.
    float ComputeInternalPointDepth_Convex(const GVec3<float>& p, const GVec3<float>& dir) const;
    bool IsPointInsideFacePrism(const GVec3<float>& p, unsigned face) const;
    bool IsPointInsideFaceVR_Convex(const GVec3<float>& p, unsigned face) const;
    bool IsPointInsideEdgeVR_Convex(const GVec3<float>& p, unsigned face, unsigned edge) const;
    // What the mesh-against-mesh search derives from a closed convex mesh
    // alone, built by Init; null for other meshes and before Init.
    const col::detail::THullData* GetHullData() const { return mHullData.get(); }

    res::CResLock mResLock;
    bool mIsValid = false;
    std::uint32_t mNumVertices = 0;
    std::uint32_t mNumFaces = 0;
    const TTriMeshVertex* mVertices = nullptr;
    const TTriMeshFace* mFaces = nullptr;
    const std::uint8_t* mFaceLocalMtl = nullptr;
    std::int32_t* mMaterialPalette = nullptr; // count in the word before the first entry
    const float* mVertexColors = nullptr;     // three values per vertex
    float mAabbMin[3] = {0.0f, 0.0f, 0.0f};
    float mAabbMax[3] = {0.0f, 0.0f, 0.0f};
    CTriMesh_TreeWraper mTree;
    bool mIsClosed = false;
    bool mIsConnected = false;
    bool mIsConvex = false;
    float mVolume = 0.0f;
    float mLocalCoM[3] = {0.0f, 0.0f, 0.0f};
    float mNormalizedLocalInertia[9] = {};
    float mOuterRadiusCCD = 0.0f;
    float mInnerRadiusCCD = 0.0f;
    const float* mFaceDepth = nullptr;

private:
    bool Refuse(const char* reason);
    bool ReadArrays(const res::CResLock& dict);
    bool ReadPalette(const res::CResLock& dict, CMaterialManager* materials);
    bool ReadClosed(const res::CResLock& dict);
    bool ReadConvex(const res::CResLock& dict);
    bool CheckRecords() const;
    void FreePalette();

    const char* mError = nullptr;
    std::unique_ptr<col::detail::THullData> mHullData;
};

} // namespace qor::phy
