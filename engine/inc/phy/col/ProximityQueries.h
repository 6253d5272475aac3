#pragma once
// Closest points between segments, points and triangles, each naming the
// feature (end, edge, vertex, interior) it lies on. A segment is a start
// point and a vector: start + t * vector for t in [0, 1]. Reentrant, no
// allocation.
//
// Degenerate input has a defined answer rather than a division by zero:
// a segment whose vector has a squared length below 1e-12 acts as its start
// point (parameter 0, feature eSegmentStart); a triangle with no area answers
// the closest point of its three edges, named as an edge or a vertex.

#include "numeric/vector.h"

namespace qor::phy::col {

enum ESegmentFeature : int {
    eSegmentInterior = 0,
    eSegmentStart = 1,
    eSegmentEnd = 2,
};

enum ETriangleFeature : int {
    eTriangleFace = 0,
    eTriangleVertexA = 1,
    eTriangleVertexB = 2,
    eTriangleVertexC = 3,
    eTriangleEdgeAB = 4,
    eTriangleEdgeBC = 5,
    eTriangleEdgeCA = 6,
};

// Closest points P1 + s D1 and P2 + t D2 of two segments, s and t in [0, 1].
void ClosestPointsSegment2Segment(const GVec3<float>& p1, const GVec3<float>& d1, const GVec3<float>& p2,
                                  const GVec3<float>& d2, float& s, float& t, ESegmentFeature& feature1,
                                  ESegmentFeature& feature2);

// The point of triangle (a, b, c) closest to p.
GVec3<float> ClosestPoint2Triangle(const GVec3<float>& p, const GVec3<float>& a, const GVec3<float>& b,
                                   const GVec3<float>& c, ETriangleFeature& feature);

// Closest points of segment (s, d) and triangle (a, b, c) with unit normal n.
void ClosestPointsSegment2Triangle(const GVec3<float>& s, const GVec3<float>& d, const GVec3<float>& a,
                                   const GVec3<float>& b, const GVec3<float>& c, const GVec3<float>& n,
                                   GVec3<float>& onSegment, GVec3<float>& onTriangle, ESegmentFeature& segmentFeature,
                                   ETriangleFeature& triangleFeature);

} // namespace qor::phy::col
