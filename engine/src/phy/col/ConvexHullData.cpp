/*
 * Derives a mesh's pose-independent data in its own frame: padded vertices, inner ball and
 * non-flat edges, which TSoAArcs::Load can later carry into a query's frame.
 */
#include "phy/col/ConvexHullData.h"

#include "phy/col/ConvexAxes.h"

namespace qor::phy::col::detail {

using namespace vec;

void THullData::Build(const CTriMesh_Descriptor& D)
{
    mPoints.Load(D, nullptr);
    InnerBall(D, mCentre, mRadius);
    mEdges.clear();
    (void)AnyNonFlatEdge(D, [&](unsigned f, unsigned e) {
        const TTriMeshFace& face = D.mFaces[f];
        const unsigned nb = face.mNeighbour[e];
        const GVec3<float> s = D.FaceCorner(f, e), t = D.FaceCorner(f, (e + 1) % 3);
        mEdges.push_back(THullEdge{f, e, face.mV[e], face.mV[(e + 1) % 3], s, t - s, face.Normal(),
                                   D.mFaces[nb == kNoFace ? f : nb].Normal(), nb == kNoFace});
        // Answering false keeps the enumeration going to the last edge.
        return false;
    });
}

} // namespace qor::phy::col::detail
