#pragma once
// Queries of a world's ground meshes, without the broad phase: the ground
// straight below a point (with its material and blended vertex colour), and
// the edges where the ground ends that a sphere touches, walked outward from
// the face a ground query found.

#include <cstdint>

#include "numeric/vector.h"
#include "phy/world/IntersectionReport.h"

namespace qor {

namespace phy {
class CUniverse;
class CMaterialManager;
struct TShapeGroundTriMesh;
} // namespace phy

struct phyQueryGroundReport {
    enum EFlags : int { eWantMaterial = 1, eWantColor = 2 };
    GVec3<float> mPoint{0, 0, 0};
    GVec3<float> mNormal{0, 0, 0};
    int mFlags = 0;
    int mMaterial = 0;
    GVec3<float> mColor{0, 0, 0};
    // The mesh and face hit; a report passed again starts the ray there.
    const phy::TShapeGroundTriMesh* mMesh = nullptr;
    std::uint32_t mFace = 0;
};

namespace phy {

// The nearest ground within maxDistance straight below the point, over all
// the world's ground meshes.
[[nodiscard]] bool QueryGround(const CUniverse& world, phyQueryGroundReport& report, const GVec3<float>& point,
                               float maxDistance, int flags);
// The boundary edges a sphere touches around the face of a ground query
// that found ground. An edge is a boundary when no face lies across it or
// the face across has a material without bit 0 (all edges inner when no
// materials are given). Keeps 10 contacts; mNumFound counts them all.
[[nodiscard]] bool QueryBoundary(const CUniverse& world, phyMultiPointContactReport& contacts,
                                 const GVec3<float>& centre, float radius, const phyQueryGroundReport& ground,
                                 const CMaterialManager* materials);

} // namespace phy
} // namespace qor
