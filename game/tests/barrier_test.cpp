// Barriers: bounds, the inside test's crossings, perimeter ownership, and
// the wall mesh laid along the perimeter.
#include <vector>

#include "game/Barrier.h"
#include "game/Wall.h"
#include "play_fixture.h"

namespace {

using qor::CBarrier;
using qor::GVec2;
using qor::GVec3;
using qor::TPolyline;

class Barrier : public playtest::CPlayTest {};

// A perimeter of the corners (x, y), closed by its first point.
TPolyline* Ring(std::initializer_list<std::pair<float, float>> corners)
{
    // SetPerimeter takes ownership and the barrier frees the polyline on replacement, so each call
    // makes a new one and a ring must not be shared between barriers.
    auto* p = new TPolyline;
    for (const auto& c : corners) (void)p->mPoints.push_back(GVec3<float>(c.first, c.second, 0));
    // An empty list stays empty, as it has no first point to repeat. One corner gives two equal
    // points: a single edge of no length.
    if (!p->mPoints.empty()) {
        const GVec3<float> first = p->mPoints[0];
        (void)p->mPoints.push_back(first);
    }
    return p;
}

TEST_F(Barrier, InsideTestCountsCrossingsOnce)
{
    CBarrier square;
    square.SetPerimeter(Ring({{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
    EXPECT_FLOAT_EQ(square.mMinX, 0);
    EXPECT_FLOAT_EQ(square.mWidth, 4);
    EXPECT_FLOAT_EQ(square.mDepth, 4);
    // A diamond: a horizontal ray through its left and right vertices.
    CBarrier diamond;
    // Two edges share each vertex, so a crossing there must count once: from (1, 2) a ray to the
    // right meets (4, 2), and a count of two would put the point outside.
    diamond.SetPerimeter(Ring({{2, 0}, {4, 2}, {2, 4}, {0, 2}}));
    // A triangle with a horizontal base.
    CBarrier triangle;
    triangle.SetPerimeter(Ring({{0, 0}, {6, 0}, {3, 3}}));
    // The results agree with a ray towards greater x that counts an edge above its lower end and
    // up to its upper end, the starting point included. From (0.2, 0.2) it meets the diamond at x
    // = 1.8 and 2.2, an even count, so outside. From (3, 1) it meets only the triangle's right
    // side, at x = 5, so inside.
    const struct {
        const char* name;
        const CBarrier& b;
        float x, y;
        bool inside;
    } cases[] = {
        {"square centre", square, 2, 2, true},
        {"outside the bounds", square, 5, 2, false},
        // Both lie on the bounding rectangle and pass its test; the crossings
        // decide: the right side counts once, the left one twice.
        {"on the right side", square, 4, 2, true},
        {"on the left side", square, 0, 2, false},
        {"level with the diamond's side vertices", diamond, 1, 2, true},
        {"level with the top vertex", diamond, 2, 4, false},
        {"diamond corner of its bounds", diamond, 0.2f, 0.2f, false},
        {"triangle above the base", triangle, 3, 1, true},
        {"on the horizontal base", triangle, 3, 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.b.PointInsidePerimeter(c.x, c.y), c.inside) << c.name;
}

TEST_F(Barrier, DegenerateAndEmptyPerimetersContainNothing)
{
    CBarrier one;
    one.SetPerimeter(Ring({{2, 2}}));
    EXPECT_FALSE(one.PointInsidePerimeter(2, 2)) << "its only edge is horizontal";
    CBarrier none;
    // A polyline without points, a barrier that never got one and, below, a null one act alike.
    none.SetPerimeter(Ring({}));
    for (float x : {-1.0f, 0.0f, 1.0f}) EXPECT_FALSE(none.PointInsidePerimeter(x, x));
    CBarrier unset;
    EXPECT_FALSE(unset.PointInsidePerimeter(0, 0));
    // Replacing a perimeter frees the old one (the sanitizer sees a leak
    // otherwise) and takes the new bounds.
    CBarrier again;
    again.SetPerimeter(Ring({{0, 0}, {4, 0}, {4, 4}}));
    // The point (11.5, 10.5) lies between the slope at x = 10.5 and the side at x = 12, so there
    // is one crossing. Bounds left over from the first triangle end at 4 and would reject it.
    again.SetPerimeter(Ring({{10, 10}, {12, 10}, {12, 12}}));
    EXPECT_FLOAT_EQ(again.mMinX, 10);
    EXPECT_TRUE(again.PointInsidePerimeter(11.5f, 10.5f));
    again.SetPerimeter(nullptr);
    EXPECT_FALSE(again.PointInsidePerimeter(11.5f, 10.5f));
}

TEST_F(Barrier, WallQuadsFollowThePerimeterInOrder)
{
    const GVec3<float> ring[] = {GVec3<float>(5, 5, 0), GVec3<float>(9, 5, 0), GVec3<float>(9, 8, 0),
                                 GVec3<float>(5, 5, 0)};
    const std::uint32_t n = 4;
    // Each point starts one quad: four vertices, and twelve indices for two triangles in both
    // windings.
    std::vector<GVec3<float>> pos(4 * n);
    std::vector<GVec2<float>> uv(4 * n);
    std::vector<unsigned short> idx(12 * n);
    ASSERT_TRUE(qor::WriteWall(ring, n, 1.5f, pos.data(), uv.data(), idx.data()));
    for (std::uint32_t i = 0; i < n; ++i) {
        // Positions are relative to the ring's first point: (9, 8) becomes (4, 3). The modulo
        // leads from the last point back to ring[0].
        const GVec3<float> a(ring[i].x - 5, ring[i].y - 5, 0), b(ring[(i + 1) % n].x - 5, ring[(i + 1) % n].y - 5, 0);
        EXPECT_EQ(pos[4 * i], a) << i;
        EXPECT_EQ(pos[4 * i + 1], b) << i;
        EXPECT_EQ(pos[4 * i + 2], GVec3<float>(a.x, a.y, 1.5f)) << i;
        EXPECT_EQ(pos[4 * i + 3], GVec3<float>(b.x, b.y, 1.5f)) << i;
        // The v coordinate is 1 at the foot and 0 at the top; u runs from 0 to 1 over each quad,
        // whatever its length.
        EXPECT_EQ(uv[4 * i], GVec2<float>(0, 1));
        EXPECT_EQ(uv[4 * i + 3], GVec2<float>(1, 0));
        const unsigned short k = static_cast<unsigned short>(4 * i);
        // Triangles (2, 1, 0) and (2, 3, 1) each come again in reverse, so back-face culling hides
        // the wall from neither side.
        const std::vector<unsigned short> want = {static_cast<unsigned short>(k + 2),
                                                  static_cast<unsigned short>(k + 1),
                                                  k,
                                                  k,
                                                  static_cast<unsigned short>(k + 1),
                                                  static_cast<unsigned short>(k + 2),
                                                  static_cast<unsigned short>(k + 2),
                                                  static_cast<unsigned short>(k + 3),
                                                  static_cast<unsigned short>(k + 1),
                                                  static_cast<unsigned short>(k + 1),
                                                  static_cast<unsigned short>(k + 3),
                                                  static_cast<unsigned short>(k + 2)};
        EXPECT_EQ(std::vector<unsigned short>(idx.begin() + 12 * i, idx.begin() + 12 * i + 12), want) << i;
    }
    // The last quad joins the repeated first point to itself: no area.
    EXPECT_EQ(pos[12], pos[13]);
}

TEST_F(Barrier, WallsBeyondSixteenBitVerticesAreRefused)
{
    std::vector<GVec3<float>> ring(qor::kMaxWallPoints + 1, GVec3<float>(1, 1, 0));
    std::vector<GVec3<float>> pos(4 * ring.size());
    std::vector<GVec2<float>> uv(4 * ring.size());
    // The 7 marks untouched indices. The arrays have room for the oversized ring, so a wrongly
    // accepted one shows up as a failed check and not as a write past the end.
    std::vector<unsigned short> idx(12 * ring.size(), 7);
    EXPECT_FALSE(qor::WriteWall(ring.data(), qor::kMaxWallPoints + 1, 1.5f, pos.data(), uv.data(), idx.data()));
    EXPECT_EQ(idx[0], 7) << "nothing written";
    EXPECT_TRUE(qor::WriteWall(ring.data(), qor::kMaxWallPoints, 1.5f, pos.data(), uv.data(), idx.data()));
    // The right side is not cut to 16 bits, so an index that wrapped would differ here.
    EXPECT_EQ(idx[12 * qor::kMaxWallPoints - 1], 4 * (qor::kMaxWallPoints - 1) + 2) << "the last index still fits";
    EXPECT_FALSE(qor::WriteWall(ring.data(), 0, 1.5f, pos.data(), uv.data(), idx.data()));
}

TEST_F(Barrier, NoSceneBuildsNoWall)
{
    CBarrier b;
    b.SetPerimeter(Ring({{0, 0}, {4, 0}, {4, 4}}));
    b.GenerateVisuals(qor::gfxScene(), qor::gfxManager());
    EXPECT_FALSE(b.mObject.IsOk());
    b.SetVisible(true); // an empty wall ignores it
    EXPECT_TRUE(b.PointInsidePerimeter(3, 1)) << "the inside test works without a wall";
}

} // namespace
