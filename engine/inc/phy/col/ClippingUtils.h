#pragma once
// Clipping of segments and polygons against a box centred on the origin and
// against the infinite prism over a convex polygon. Output arrays belong to
// the caller and must hold the maximum count each function names; every
// function returns the number of points it wrote. Reentrant, no allocation.
//
// A prism is a polygon with the unit normal n of its plane; its inside is the
// negative side of every side plane, which holds when the polygon runs
// counter-clockwise seen from where n points.

#include "numeric/vector.h"

namespace qor::phy {
class CTriMesh_Descriptor;
}

namespace qor::phy::col {

// Rectangle (four corners in order) against |x_k| <= h_k: at most 8 points.
[[nodiscard]] unsigned ClipRectangle3DVsCenteredAABB(const GVec3<float> corners[4], const GVec3<float>& h,
                                                     GVec3<float>* out);

// Polygon of n points against |x_k| <= h_k, each kept edge's written
// parameters pulled inwards by `pull`: at most 2n points.
[[nodiscard]] unsigned ClipPolygonVsCenteredAABB(const GVec3<float>* polygon, unsigned n, float pull,
                                                 const GVec3<float>& h, GVec3<float>* out);

// Segment p0-p1 against the prism over (prism, m): 0 or 2 points. With m = 0
// the segment is kept whole. `unused` is not read.
[[nodiscard]] unsigned ClipSegmentVsInfinitePrism(const GVec3<float>& p0, const GVec3<float>& p1,
                                                  const GVec3<float>* prism, unsigned m, const GVec3<float>& n,
                                                  float unused, GVec3<float>* out);

// Polygon of n points against the prism over (prism, m): at most 2n points.
[[nodiscard]] unsigned ClipPolygonVsInfinitePrism(const GVec3<float>* polygon, unsigned n, const GVec3<float>* prism,
                                                  unsigned m, const GVec3<float>& normal, float unused,
                                                  GVec3<float>* out);

// Triangle against the prism over another triangle: at most 6 points.
[[nodiscard]] unsigned ClipTriangleAgainstTriangleInfiniteNegativePrism(const GVec3<float> triangle[3],
                                                                        const GVec3<float> prism[3],
                                                                        const GVec3<float>& n, float unused,
                                                                        GVec3<float>* out);

// Polygon of n points against every face plane of a convex mesh, each kept
// edge's points pulled inwards by `pull` times its kept length: at most 2n
// points.
[[nodiscard]] unsigned ClipPolygonVsConvexTriMesh(const GVec3<float>* polygon, unsigned n, float pull,
                                                  const CTriMesh_Descriptor& D, GVec3<float>* out);

} // namespace qor::phy::col
