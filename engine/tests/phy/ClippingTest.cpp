/*
 * Checks the clipping helpers against hand-worked point lists: quads and polygons against a box
 * centred on the origin, then segments, polygons and a triangle against a prism running along a
 * given normal. Each helper writes its points to the caller's buffer and returns their count, and
 * the tests compare count, order and position. The buffers leave room for two points per polygon
 * edge.
 */
#include "phy/col/ClippingUtils.h"

#include <gtest/gtest.h>

#include <vector>

#include "phy_fixture.h"

namespace {
namespace clipping_test {

using namespace qor::phy::col;
using qortest::Near;
using qortest::V3;

namespace {

// Same points in the same order.
void ExpectPoints(const V3* got, unsigned n, const std::vector<V3>& want, const char* what)
{
    // Stops before the loop when the counts differ, since want[i] could then be read past its end.
    // The assertion leaves only this helper, so the calling test goes on to its next case.
    ASSERT_EQ(n, want.size()) << what;
    for (unsigned i = 0; i < n; ++i) EXPECT_TRUE(Near(got[i], want[i], 1e-5f)) << what << " point " << i;
}

} // namespace

TEST(ClipRectangle3DVsCenteredAABB, InsideOutsideAndStraddling)
{
    const V3 h{1, 1, 1};
    struct Case {
        const char* what;
        V3 corners[4];
        std::vector<V3> want;
    } cases[] = {
        {"wholly inside: its corners",
         {{0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}},
         {{0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}}},
        {"wholly outside: none", {{3, 3, 0}, {2, 3, 0}, {2, 2, 0}, {3, 2, 0}}, {}},
        {"straddling +x: inside corners and two crossings",
         {{2, 0.5f, 0}, {0, 0.5f, 0}, {0, -0.5f, 0}, {2, -0.5f, 0}},
         {{1, 0.5f, 0}, {0, 0.5f, 0}, {0, -0.5f, 0}, {1, -0.5f, 0}}},
        {"parallel to z and above the box: none",
         {{0.5f, 0.5f, 2}, {-0.5f, 0.5f, 2}, {-0.5f, -0.5f, 2}, {0.5f, -0.5f, 2}},
         {}},
    };
    for (const Case& c : cases) {
        V3 out[8];
        const unsigned n = ClipRectangle3DVsCenteredAABB(c.corners, h, out);
        ExpectPoints(out, n, c.want, c.what);
        // The polygon clip with no pull writes the same points.
        V3 out2[8];
        const unsigned n2 = ClipPolygonVsCenteredAABB(c.corners, 4, 0.0f, h, out2);
        ExpectPoints(out2, n2, std::vector<V3>(out, out + n), c.what);
    }
}

TEST(ClipPolygonVsCenteredAABB, PullMovesWrittenPointsInwards)
{
    const V3 tri[3] = {{-2, 0, 0}, {2, 0, 0}, {0, 0.5f, 0}};
    V3 out[6];
    // Edge 0 runs -2..2 along x and is cut to [0.25, 0.75]; pulled by 0.1 it
    // writes 0.275 and 0.675 of the way.
    const unsigned n = ClipPolygonVsCenteredAABB(tri, 3, 0.1f, {1, 1, 1}, out);
    // The expected fractions equal 0.25 * 1.1 and 0.75 * 0.9, so the two ends move by different
    // amounts and land at x = -0.9 and x = 0.7. The other two edges may add points, hence a lower
    // bound on the count.
    ASSERT_GE(n, 2u);
    EXPECT_TRUE(Near(out[0], {-2 + 4 * 0.275f, 0, 0}, 1e-5f));
    EXPECT_TRUE(Near(out[1], {-2 + 4 * 0.675f, 0, 0}, 1e-5f));
    EXPECT_EQ(ClipPolygonVsCenteredAABB(tri, 0, 0.1f, {1, 1, 1}, out), 0u);
}

TEST(ClipVsInfinitePrism, SegmentsAndPolygons)
{
    // Unit square prism along z, counter-clockwise seen from +z.
    const V3 sq[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const V3 n{0, 0, 1};
    V3 out[8];
    struct Case {
        const char* what;
        V3 p0, p1;
        std::vector<V3> want;
    } cases[] = {
        {"crossing the prism: cut at both walls", {-1, 0.5f, 3}, {2, 0.5f, 3}, {{0, 0.5f, 3}, {1, 0.5f, 3}}},
        {"inside: whole", {0.2f, 0.2f, -5}, {0.8f, 0.8f, 5}, {{0.2f, 0.2f, -5}, {0.8f, 0.8f, 5}}},
        {"outside one wall, parallel to it", {-1, 0, 0}, {-1, 1, 0}, {}},
        {"beside the prism", {2, -1, 0}, {3, 2, 0}, {}},
    };
    for (const Case& c : cases)
        ExpectPoints(out, ClipSegmentVsInfinitePrism(c.p0, c.p1, sq, 4, n, 0.0f, out), c.want, c.what);
    // With no sides there is nothing to cut against, so even a segment far from the square comes
    // back whole.
    ExpectPoints(out, ClipSegmentVsInfinitePrism({5, 5, 5}, {6, 6, 6}, sq, 0, n, 0.0f, out), {{5, 5, 5}, {6, 6, 6}},
                 "no prism keeps the segment");

    // A bigger square over the unit prism is cut down to it.
    const V3 big[4] = {{-1, -1, 2}, {2, -1, 2}, {2, 2, 2}, {-1, 2, 2}};
    // Points come only from the polygon's own edges and prism corners are not added, so a count of
    // 0 does not prove that the two areas are apart.
    const unsigned nb = ClipPolygonVsInfinitePrism(big, 4, sq, 4, n, 0.0f, out);
    EXPECT_EQ(nb, 0u) << "every edge of the big square runs outside the prism";
    // The edges at y = 0.25 and y = 0.75 are each cut to x = 0..1 and give two points; the edges
    // at x = 2 and x = -1 lie outside and give none.
    const V3 cross[4] = {{-1, 0.25f, 0}, {2, 0.25f, 0}, {2, 0.75f, 0}, {-1, 0.75f, 0}};
    ExpectPoints(out, ClipPolygonVsInfinitePrism(cross, 4, sq, 4, n, 0.0f, out),
                 {{0, 0.25f, 0}, {1, 0.25f, 0}, {1, 0.75f, 0}, {0, 0.75f, 0}}, "a band across the prism");

    const V3 prismTri[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    const V3 tri[3] = {{1, 1, 1}, {2, 1, 1}, {1, 2, 1}};
    V3 out6[6];
    // An edge wholly inside does not repeat the corner it shares with its neighbour, so three
    // edges give 3 points, not 6.
    ExpectPoints(out6, ClipTriangleAgainstTriangleInfiniteNegativePrism(tri, prismTri, n, 0.0f, out6),
                 {{1, 1, 1}, {2, 1, 1}, {1, 2, 1}}, "a triangle inside the prism triangle keeps its corners");
}

} // namespace clipping_test
} // namespace
