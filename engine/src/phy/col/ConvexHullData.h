#pragma once
// What the mesh-against-mesh search derives from one mesh alone, whatever
// the pose: its vertices as coordinate arrays, its non-flat edges with the
// normals of their faces, and its inner ball. A descriptor builds it once
// when loaded and keeps it beside itself; a query on a descriptor without
// it builds it into scratch.

#include <cstdint>
#include <vector>

#include "phy/col/ColVec.h"
#include "phy/col/ConvexPairScratch.h"
#include "phy/col/TriMeshDescriptor.h"

namespace qor::phy::col::detail {

// A non-flat edge in the mesh's own frame, as CollectEdgeAxes enumerates
// them: end vertices s and t, start and vector, and the normals of its face
// and of the face across it (its own again for an open edge).
struct THullEdge {
    std::uint32_t mFace;
    std::uint32_t mEdge;
    std::uint32_t mS;
    std::uint32_t mT;
    GVec3<float> mStart;
    GVec3<float> mDir;
    GVec3<float> mFirst;
    GVec3<float> mSecond;
    bool mOpen;
};

struct THullData {
    TSoAPoints mPoints; // the vertices in the mesh's own frame
    std::vector<THullEdge> mEdges;
    GVec3<float> mCentre{0, 0, 0};
    float mRadius = 0.0f;

    void Build(const CTriMesh_Descriptor& D);
};

} // namespace qor::phy::col::detail
