#pragma once
// A walk along the surface of one triangle mesh: the start point is dropped
// vertically onto the mesh, then the walk follows a direction across faces,
// edges and vertices for a given length, reporting each point where it
// enters a new feature. It stays on walkable faces (material flag bit 0);
// at the open boundary or a face that is not walkable it stops or, when
// asked, reflects off the edge.

#include <cstdint>

#include "dtl/refcount.h"
#include "numeric/vector.h"

namespace qor {

namespace phy {
class CMaterialManager;
class CTriMesh_Descriptor;
} // namespace phy

struct TPointOnTriangleFeature {
    enum EFeatureType : std::int32_t { eNone = 0, eFace = 1, eEdge = 2, eVertex = 3 };
    std::int32_t mType = eNone;
    std::int32_t mIndex = 0;    // the face
    std::int32_t mSubIndex = 0; // edge 0-2 of the face, or its corner 0-2
    GVec3<float> mPoint{0, 0, 0};
    GVec3<float> mDir{0, 0, 0};
    float mDistance = 0.0f; // walked so far
};

struct phyRayOnTriMeshHitReport {
    TPointOnTriangleFeature mCurrent;
    TPointOnTriangleFeature mNext;
};

namespace phy {

class CQueryRayCastOnTriMeshResults : public dtl::CRefCount {
public:
    // Step codes: the walk goes on, reached the open boundary, reached a
    // face that is not walkable, or is held at a vertex with nowhere to go.
    enum EStep : int { eGoesOn = 0, eBoundary = 1, eNotWalkable = 2, eHeldAtVertex = 3 };
    // Flag bits: reflect at the open boundary, reflect at unwalkable faces.
    enum EFlags : int { eReflectAtBoundary = 2, eReflectAtNotWalkable = 4 };

    struct TStats {
        std::uint32_t mFirst = 0;
        std::uint32_t mSecond = 0;
    };

    // The materials whose flag bit 0 makes a face walkable; with none set
    // every face is walkable.
    void SetMaterials(const CMaterialManager* materials) { mMaterials = materials; }
    void SetReflectionCoeff(float k) { mReflectionCoeff = k; }
    int GetFlags() const { return mFlags; }
    void QueryStats(TStats& out) const { out = mStats; }

    // Starts a walk; with `previous`, continues from its next point in the
    // new direction. 0, or a negative value when nothing lies below origin.
    int Init(int flags, const CTriMesh_Descriptor* mesh, const GVec3<float>& origin, const GVec3<float>& direction,
             float length, float second, const phyRayOnTriMeshHitReport* previous);
    // The start and the first step; false when the walk never started.
    bool First(phyRayOnTriMeshHitReport& report);
    // One more step; false when the walk has ended.
    bool Next(phyRayOnTriMeshHitReport& report);
    // Reflects the next point off its edge, then advances.
    bool Reflect(phyRayOnTriMeshHitReport& report);

    int ComputeNextPOTF(TPointOnTriangleFeature& current, TPointOnTriangleFeature& next);
    bool ComputeReflectedPOTF(TPointOnTriangleFeature& p) const;

private:
    bool Walkable(unsigned face) const;
    GVec3<float> Corner(unsigned face, unsigned k) const;
    GVec3<float> EdgeNormal(unsigned face, unsigned k) const;
    int FaceStep(TPointOnTriangleFeature& current, TPointOnTriangleFeature& next);
    int EdgeStep(TPointOnTriangleFeature& current, TPointOnTriangleFeature& next);
    int VertexStep(TPointOnTriangleFeature& current, TPointOnTriangleFeature& next);
    int TestRayOnFace(GVec3<float>& start, const GVec3<float>& target, unsigned face, TPointOnTriangleFeature& next,
                      float& walked) const;
    void PushInside(GVec3<float>& p, unsigned face) const;

    const CTriMesh_Descriptor* mMesh = nullptr;
    const CMaterialManager* mMaterials = nullptr;
    int mFlags = 0;
    GVec3<float> mOrigin{0, 0, 0};
    GVec3<float> mDirection{0, 0, 0};
    float mLength = 0.0f;
    float mSecond = 0.0f;
    float mReflectionCoeff = 0.0f;
    TPointOnTriangleFeature mCurrent;
    TPointOnTriangleFeature mNext;
    TStats mStats;
};

} // namespace phy

// Shared handle on a walk's results.
class phyQueryRayCastOnTriMeshResults {
public:
    phyQueryRayCastOnTriMeshResults();
    phy::CQueryRayCastOnTriMeshResults* operator->() const { return mImp.get(); }
    phy::CQueryRayCastOnTriMeshResults* GetImp() const { return mImp.get(); }
    void SetReflectionCoeff(float k) const { mImp->SetReflectionCoeff(k); }
    int GetFlags() const { return mImp->GetFlags(); }
    bool QueryStats(phy::CQueryRayCastOnTriMeshResults::TStats& out) const
    {
        if (!mImp) return false;
        mImp->QueryStats(out);
        return true;
    }

private:
    dtl::CRefPtr<phy::CQueryRayCastOnTriMeshResults> mImp;
};

} // namespace qor
