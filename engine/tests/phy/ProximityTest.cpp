/*
 * Checks closest-point queries between two segments, a point and a triangle, and a segment and a
 * triangle against answers that can be worked out by hand. Each query must return both a position
 * and a feature code telling which part of the shape holds it. Most tests walk a table of cases,
 * call the query once per row and compare every output with the row. Zero-length segments and
 * triangles without area have their own cases, since there the usual divisions have a zero
 * denominator.
 */
#include "phy/col/ProximityQueries.h"

#include <gtest/gtest.h>

#include <cmath>

#include "phy_fixture.h"

namespace {
namespace proximity_test {

using namespace qor::phy::col;
using namespace qor::phy::col::vec;
using qortest::Near;
using qortest::V3;

// Segments are given as a start p and a full displacement d, so the parameters run from 0 at p to
// 1 at p + d. In the second row the lines cross at s = 2, which clamps to 1 and makes the feature
// the end. The feature records the clamping, not the value: a t of exactly 0 reached without a
// clamp still counts as interior.
TEST(ClosestPointsSegment2Segment, FeaturesAndParameters)
{
    struct Case {
        const char* what;
        V3 p1, d1, p2, d2;
        float s, t;
        ESegmentFeature f1, f2;
    } cases[] = {
        {"crossing at both middles",
         {-1, 0, 0},
         {2, 0, 0},
         {0, -1, 1},
         {0, 2, 0},
         0.5f,
         0.5f,
         eSegmentInterior,
         eSegmentInterior},
        {"second segment beyond the first's end",
         {0, 0, 0},
         {1, 0, 0},
         {2, -1, 0},
         {0, 2, 0},
         1.0f,
         0.5f,
         eSegmentEnd,
         eSegmentInterior},
        {"t clamped below: start of the second",
         {0, 0, 0},
         {1, 0, 0},
         {0.5f, 1, 0},
         {0, 2, 0},
         0.5f,
         0.0f,
         eSegmentInterior,
         eSegmentStart},
        {"t clamped above: end of the second",
         {0, 0, 0},
         {1, 0, 0},
         {0.5f, -3, 0},
         {0, 2, 0},
         0.5f,
         1.0f,
         eSegmentInterior,
         eSegmentEnd},
        // Parallel: s = 0 and t follows; t exactly 0 without clamping stays interior.
        {"parallel, overlapping",
         {0, 0, 0},
         {2, 0, 0},
         {0, 1, 0},
         {2, 0, 0},
         0.0f,
         0.0f,
         eSegmentStart,
         eSegmentInterior},
        {"parallel, second behind: s from the clamp",
         {0, 0, 0},
         {1, 0, 0},
         {-3, 1, 0},
         {1, 0, 0},
         0.0f,
         1.0f,
         eSegmentStart,
         eSegmentEnd},
        // Zero-length segments act as their start point.
        {"first is a point over the second",
         {0.5f, 1, 0},
         {0, 0, 0},
         {0, 0, 0},
         {1, 0, 0},
         0.0f,
         0.5f,
         eSegmentStart,
         eSegmentInterior},
        {"second is a point beyond the first",
         {0, 0, 0},
         {1, 0, 0},
         {3, 1, 0},
         {0, 0, 0},
         1.0f,
         0.0f,
         eSegmentEnd,
         eSegmentStart},
        {"both are points", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 0.0f, 0.0f, eSegmentStart, eSegmentStart},
    };
    for (const Case& c : cases) {
        // Both start at -1, outside the range 0 to 1, so a parameter left unwritten fails the
        // comparison.
        float s = -1, t = -1;
        ESegmentFeature f1{}, f2{};
        ClosestPointsSegment2Segment(c.p1, c.d1, c.p2, c.d2, s, t, f1, f2);
        // The checks are non-fatal, so one bad row does not hide the later ones, and the label
        // tells which row failed.
        EXPECT_FLOAT_EQ(s, c.s) << c.what;
        EXPECT_FLOAT_EQ(t, c.t) << c.what;
        EXPECT_EQ(f1, c.f1) << c.what;
        EXPECT_EQ(f2, c.f2) << c.what;
    }
}

TEST(ClosestPoint2Triangle, EachRegionNamesItsFeature)
{
    // A right triangle in the plane z = 0 whose edge BC lies on x + y = 2. The point (2, 2, 0)
    // therefore lands on BC at (1, 1, 0).
    const V3 A{0, 0, 0}, B{2, 0, 0}, C{0, 2, 0};
    struct Case {
        const char* what;
        V3 p, expect;
        ETriangleFeature f;
    } cases[] = {
        {"beyond A", {-1, -1, 3}, A, eTriangleVertexA},
        {"beyond B", {3, -0.5f, 1}, B, eTriangleVertexB},
        {"beyond C", {-0.5f, 3, -1}, C, eTriangleVertexC},
        {"outside AB", {1, -1, 0}, {1, 0, 0}, eTriangleEdgeAB},
        {"outside CA", {-1, 1, 0}, {0, 1, 0}, eTriangleEdgeCA},
        {"outside BC", {2, 2, 0}, {1, 1, 0}, eTriangleEdgeBC},
        {"above the interior projects", {0.5f, 0.5f, 4}, {0.5f, 0.5f, 0}, eTriangleFace},
    };
    for (const Case& c : cases) {
        ETriangleFeature f{};
        const V3 q = ClosestPoint2Triangle(c.p, A, B, C, f);
        EXPECT_TRUE(Near(q, c.expect, 1e-6f)) << c.what;
        EXPECT_EQ(f, c.f) << c.what;
    }
}

TEST(ClosestPoint2Triangle, DegenerateTrianglesGiveAnEdgeOrVertex)
{
    struct Case {
        const char* what;
        // In the collinear row the answer (1.5, 0, 0) lies on AB and also on BC, which runs from x
        // = 2 back to 1. The expected feature fixes how that tie is settled: AB wins, and A wins
        // when all three vertices coincide.
        V3 a, b, c, p, expect;
        ETriangleFeature f;
    } cases[] = {
        {"collinear, point beside the middle",
         {0, 0, 0},
         {2, 0, 0},
         {1, 0, 0},
         {1.5f, 1, 0},
         {1.5f, 0, 0},
         eTriangleEdgeAB},
        {"all three vertices equal", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, eTriangleVertexA},
    };
    for (const Case& c : cases) {
        // Starts as the one feature no row expects, so an unwritten result fails.
        ETriangleFeature f = eTriangleFace;
        const V3 q = ClosestPoint2Triangle(c.p, c.a, c.b, c.c, f);
        // A triangle without area can turn a barycentric division into 0/0, so the coordinates are
        // checked for NaN and infinity first.
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) << c.what;
        EXPECT_TRUE(Near(q, c.expect, 1e-6f)) << c.what;
        EXPECT_EQ(f, c.f) << c.what;
    }
}

TEST(ClosestPointsSegment2Triangle, CrossingEdgesAndEnds)
{
    // N is the unit normal on the side of AB x AC, passed in beside the vertices.
    const V3 A{0, 0, 0}, B{2, 0, 0}, C{0, 2, 0}, N{0, 0, 1};
    struct Case {
        const char* what;
        // The segment runs from s to s + d. Beside edge AB it meets the plane halfway, at (1, -1,
        // 0), outside the triangle, so the answer must come from the edge, at (1, 0, 0). The
        // segment beyond C lies in the plane itself, where d has no component along N and a plane
        // crossing cannot be solved for.
        V3 s, d, onSeg, onTri;
        ESegmentFeature sf;
        ETriangleFeature tf;
    } cases[] = {
        {"piercing downwards",
         {0.5f, 0.5f, 1},
         {0, 0, -2},
         {0.5f, 0.5f, 0},
         {0.5f, 0.5f, 0},
         eSegmentInterior,
         eTriangleFace},
        {"piercing upwards",
         {0.5f, 0.5f, -1},
         {0, 0, 2},
         {0.5f, 0.5f, 0},
         {0.5f, 0.5f, 0},
         eSegmentInterior,
         eTriangleFace},
        // Ending exactly on the face: the crossing step leaves tau = 1 to the end-point step.
        {"ending on the face",
         {0.5f, 0.5f, 1},
         {0, 0, -1},
         {0.5f, 0.5f, 0},
         {0.5f, 0.5f, 0},
         eSegmentEnd,
         eTriangleFace},
        {"hovering end over the face",
         {0.5f, 0.5f, 1},
         {0, 0, 3},
         {0.5f, 0.5f, 1},
         {0.5f, 0.5f, 0},
         eSegmentStart,
         eTriangleFace},
        {"passing beside edge AB", {1, -1, -1}, {0, 0, 2}, {1, -1, 0}, {1, 0, 0}, eSegmentInterior, eTriangleEdgeAB},
        {"passing beyond vertex C", {-1, 3, 0}, {2, 0, 0}, {0, 3, 0}, {0, 2, 0}, eSegmentInterior, eTriangleVertexC},
        {"a zero-length segment above the face",
         {0.5f, 0.5f, 2},
         {0, 0, 0},
         {0.5f, 0.5f, 2},
         {0.5f, 0.5f, 0},
         eSegmentStart,
         eTriangleFace},
    };
    for (const Case& c : cases) {
        V3 ps{}, pt{};
        ESegmentFeature sf{};
        ETriangleFeature tf{};
        ClosestPointsSegment2Triangle(c.s, c.d, A, B, C, N, ps, pt, sf, tf);
        EXPECT_TRUE(Near(ps, c.onSeg, 1e-5f)) << c.what;
        EXPECT_TRUE(Near(pt, c.onTri, 1e-5f)) << c.what;
        EXPECT_EQ(sf, c.sf) << c.what;
        EXPECT_EQ(tf, c.tf) << c.what;
    }
}

TEST(ClosestPointsSegment2Triangle, DegenerateTriangleGivesAnEdgeFeature)
{
    const V3 A{0, 0, 0}, B{2, 0, 0}, C{1, 0, 0};
    V3 ps{}, pt{};
    ESegmentFeature sf{};
    ETriangleFeature tf = eTriangleFace;
    // The segment crosses z = 0 at (1.5, 1, 0), one unit from the line holding all three vertices.
    // Although N is a valid unit vector, there is no face to hit.
    ClosestPointsSegment2Triangle({1.5f, 1, -1}, {0, 0, 2}, A, B, C, {0, 0, 1}, ps, pt, sf, tf);
    EXPECT_TRUE(Near(pt, {1.5f, 0, 0}, 1e-6f));
    EXPECT_TRUE(Near(ps, {1.5f, 1, 0}, 1e-6f));
    // The closest point lies on both AB and BC, so either edge passes and just the face is ruled
    // out.
    EXPECT_NE(tf, eTriangleFace);
}

} // namespace proximity_test
} // namespace
