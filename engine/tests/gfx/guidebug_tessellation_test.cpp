// The debug-draw cache's tessellations: vertex counts of every shape,
// meridian profiles of the shapes of revolution, the corners and the order
// of boxes, grids, rulers and disks, outward windings, and the degenerate
// parameters that must give an empty record instead of a division by zero.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gfx/gui/CGuiDebugObjCache.h"

namespace {
namespace guidebug_tessellation_test {

using qor::GMat3x4;
using qor::GVec2;
using qor::GVec3;
using qor::GVec4;
using qor::gfx::CObjectCache;
using Vec3 = GVec3<float>;

// Twelve values, three rows of four. With no rotation and no offset in the frame, the expected
// coordinates below can be written as the shape's own, around the origin.
const GMat3x4<float> kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
const GVec4<float> kRed(1, 0, 0, 1);
const GVec4<float> kGreen(0, 1, 0, 1);
const GVec4<float> kBlue(0, 0, 1, 1);
// Alpha 0 is what makes it invisible; the white in the other components only shows that they play
// no part in the decision.
const GVec4<float> kInvisible(1, 1, 1, 0);

// The tolerance suits expectations written to four decimals: 0.8660 stands for 0.8660254, which is
// off by about 0.000025. Shapes that go through a sine, cosine or square root are compared this
// way, the others exactly.
void ExpectNear(const Vec3& got, const Vec3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// Point q of meridian i: the far end of that meridian's segment q.
Vec3 MeridianPoint(const CObjectCache::TInstance& r, std::uint32_t pointsPerMeridian, std::uint32_t i, std::uint32_t q)
{
    // Each segment takes two line vertices and the + 1 picks its second one. With 5 points per
    // meridian, point 2 of meridian 1 is vertex 2 * (5 + 2) + 1 = 15. This holds only while
    // meridians are stored one after another, each with exactly pointsPerMeridian segments, the
    // first of which comes from the origin.
    return r.mLines[2 * (i * pointsPerMeridian + q) + 1];
}

TEST(GuiDebugTessellation, VertexCountsFollowTheShapeParameters)
{
    // The lambdas below capture nothing, so each converts to the plain function pointer held here.
    struct Case {
        const char* mName;
        const CObjectCache::TInstance* (*mFind)(CObjectCache&);
        std::uint32_t mLines;
        std::uint32_t mPlanes;
    };
    // A shape of revolution with M meridians of P points has 2 * M * P line vertices, and 6 fill
    // vertices per band in each of its M - 1 slices. The sphere with 4 bands and 5 meridians has 5
    // points per meridian: 2 * 5 * 5 = 50 lines vertices and 6 * 4 * 4 = 96 fill vertices.
    const Case kCases[] = {
        {"ruler, count 10",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             // Count 10 means 11 ticks, since both ends get one, plus the base line: 12 segments,
             // 24 vertices.
             return c.FindRuler({0, 0}, kRed, kGreen, kBlue, {10, 0}, 5, 10, 10);
         },
         24, 0},
        {"ruler, count 0",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             // Tick 0 and the base line remain at count 0, so this record is not empty: 2
             // segments, 4 vertices.
             return c.FindRuler({0, 0}, kRed, kGreen, kBlue, {10, 0}, 5, 0, 1);
         },
         4, 0},
        {"axis-aligned box",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             // The 24 fill vertices are 6 faces of 4 corners, while both FindBox forms store 6
             // faces of two triangles, 36 vertices. Code that reads mPlanes has to know which of
             // the two layouts it was given.
             return c.FindAABB({0, 0, 0}, {1, 2, 3});
         },
         24, 24},
        {"box, min/max",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             return c.FindBox(Vec3(0, 0, 0), Vec3(1, 2, 3), kIdentity);
         },
         24, 36},
        {"box, half size",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindBox(Vec3(1, 1, 1), kIdentity); }, 24, 36},
        {"grid 2 x 3",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             // 2 cells need 3 lines and 3 cells need 4, so 7 segments give 14 vertices; the 2 * 3
             // cells take 6 fill vertices each.
             return c.FindGrid({1, 0, 0}, {0, 0, 1}, 4, 6, 2, 3, {0, 0, 0});
         },
         14, 36},
        {"disk, 2 bands, 5 meridians",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindDisk(2, 2, 5, kIdentity); }, 30, 48},
        {"sphere, 4 bands, 5 meridians",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindSpehere(1, 4, 5, Vec3(0, 0, 0)); }, 50,
         96},
        {"cylinder with both caps",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             // Bottom cap, side and top cap each have 3 bands and so 4 points, which makes 12
             // points on each of 2 meridians: 48 line vertices. The rim points stored twice add no
             // band between sections, so the fill is 9 bands in one slice: 54.
             return c.FindCylinder(1, 0.5f, 2, true, true, 3, 2, kIdentity);
         },
         48, 54},
        {"cylinder without caps",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             return c.FindCylinder(1, 0.5f, 2, false, false, 3, 2, kIdentity);
         },
         16, 18},
        {"cone: no top cap at top radius 0",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             // The top cap is asked for but has no area at radius 0, so only the bottom cap and
             // the side remain: 8 points on 2 meridians, and 6 bands.
             return c.FindCylinder(1, 0, 2, true, true, 3, 2, kIdentity);
         },
         32, 36},
        {"no bottom cap at bottom radius 0",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             // The first flag is the bottom cap, which radius 0 drops, and the second turns the
             // top cap off. What is left is the side alone, with the same counts as the cylinder
             // without caps.
             return c.FindCylinder(0, 1, 2, true, false, 3, 2, kIdentity);
         },
         16, 18},
        {"capsule, 2 bands, 3 meridians",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindCapsule(0.5f, 1, 2, 3, kIdentity); }, 54,
         72},
    };
    for (const Case& k : kCases) {
        CObjectCache cache;
        const CObjectCache::TInstance* r = k.mFind(cache);
        ASSERT_NE(r, nullptr) << k.mName;
        EXPECT_EQ(r->mLines.size(), k.mLines) << k.mName;
        EXPECT_EQ(r->mPlanes.size(), k.mPlanes) << k.mName;
    }
}

// Counts too small to divide by, and counts beyond any drawable shape, give
// an empty record (found again like any other) instead of NaN vertices, a
// division by zero or a loop over billions of vertices.
TEST(GuiDebugTessellation, DegenerateCountsGiveEmptyRecords)
{
    struct Case {
        const char* mName;
        const CObjectCache::TInstance* (*mFind)(CObjectCache&);
    };
    // Adding 1 to this value already overflows an int, so a vertex bound worked out in int
    // arithmetic would not catch these cases.
    constexpr int kHuge = std::numeric_limits<int>::max();
    const Case kCases[] = {
        {"sphere, 0 bands",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindSpehere(1, 0, 5, Vec3(0, 0, 0)); }},
        {"sphere, 1 meridian",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindSpehere(1, 4, 1, kIdentity); }},
        {"sphere, negative bands",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindSpehere(1, -3, 5, kIdentity); }},
        {"cylinder, 0 bands",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             return c.FindCylinder(1, 1, 2, true, true, 0, 5, kIdentity);
         }},
        {"cylinder, 1 meridian",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             // The meridians run from 0 to 360 degrees with both ends included, so the angle step
             // divides by the meridian count less one. That makes 1 meridian as degenerate as 0
             // bands.
             return c.FindCylinder(1, 1, 2, true, true, 3, 1, kIdentity);
         }},
        {"capsule, 0 bands",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindCapsule(1, 1, 0, 5, kIdentity); }},
        {"capsule, 0 meridians",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindCapsule(1, 1, 3, 0, kIdentity); }},
        {"disk, 0 bands",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindDisk(1, 0, 5, kIdentity); }},
        {"disk, 1 meridian",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindDisk(1, 3, 1, kIdentity); }},
        {"disk of radius 0",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindDisk(0, 3, 5, kIdentity); }},
        {"grid, no cells",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             // Neither direction has a cell here, so no lines are left either. With only one
             // direction empty the other keeps its lines, as GridCellsCoverTheLines checks.
             return c.FindGrid({1, 0, 0}, {0, 0, 1}, 4, 6, 0, -2, {0, 0, 0});
         }},
        {"sphere beyond the vertex bound",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindSpehere(1, kHuge, kHuge, kIdentity); }},
        {"capsule just beyond the vertex bound",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             // 2 x 512 x 3 x 342 = 1050624 line vertices, above 2^20.
             return c.FindCapsule(1, 1, 341, 512, kIdentity);
         }},
        {"grid beyond the vertex bound",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             // The cell count alone is close to 2^62, and six vertices per cell go past 2^64, so
             // even a 64-bit product of the fill vertices would wrap.
             return c.FindGrid({1, 0, 0}, {0, 0, 1}, 1, 1, kHuge, kHuge, {0, 0, 0});
         }},
        {"ruler beyond the vertex bound",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             // The tick count is count + 1, which wraps to 0 in 32-bit unsigned arithmetic; a
             // bound tested after that addition would take this for a tiny ruler.
             return c.FindRuler({0, 0}, kRed, kGreen, kBlue, {1, 0}, 5, 0xFFFFFFFFu, 1);
         }},
    };
    for (const Case& k : kCases) {
        CObjectCache cache;
        const CObjectCache::TInstance* r = k.mFind(cache);
        ASSERT_NE(r, nullptr) << k.mName;
        EXPECT_TRUE(r->mLines.empty()) << k.mName;
        EXPECT_TRUE(r->mPlanes.empty()) << k.mName;
        EXPECT_TRUE(r->mColors.empty()) << k.mName;
        // The empty result is kept under its key, so asking for a degenerate shape again yields
        // the same record instead of adding another one.
        EXPECT_EQ(k.mFind(cache), r) << k.mName << ": found again";
    }
}

// Meridian 0 lies at angle 0, so its profile points read (ρ, y, 0).
TEST(GuiDebugTessellation, MeridianProfiles)
{
    struct Case {
        const char* mName;
        const CObjectCache::TInstance* (*mFind)(CObjectCache&);
        // Entry q is the far end of segment q, so the starting point at the origin is not listed.
        std::vector<GVec2<float>> mProfile; // (ρ, y) from the first point
    };
    // Sphere bands are equal in height, not in angle: y goes -1, -0.5, 0, 0.5, 1 and ρ is sqrt(1 -
    // y * y), hence 0.8660 at y = -0.5. The centre (7, 8, 9) does not show up in the vertices. The
    // capsule's height 1 covers only its tube; the half spheres add a radius of 0.5 at each end,
    // so y runs from -1 to 1.
    const Case kCases[] = {
        {"sphere r 1, 4 bands",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindSpehere(1, 4, 5, Vec3(7, 8, 9)); },
         {{0, -1}, {0.8660f, -0.5f}, {1, 0}, {0.8660f, 0.5f}, {0, 1}}},
        {"cylinder 1 to 0.5, height 2, both caps",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             // Cap rings are spaced like sphere bands, not evenly: ring q of 3 has radius r *
             // sqrt(1 - (1 - q / 3)^2), so q = 1 gives sqrt(5 / 9) = 0.7454. The side is linear,
             // from radius 1 to 0.5 in steps of 1/6. Each rim point appears twice, as the end of
             // one section and the start of the next.
             return c.FindCylinder(1, 0.5f, 2, true, true, 3, 2, kIdentity);
         },
         {{0, -1},
          {0.7454f, -1},
          {0.9428f, -1},
          {1, -1},
          {1, -1},
          {0.8333f, -0.3333f},
          {0.6667f, 0.3333f},
          {0.5f, 1},
          {0.5f, 1},
          {0.4714f, 1},
          {0.3727f, 1},
          {0, 1}}},
        {"cylinder without caps",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             return c.FindCylinder(1, 0.5f, 2, false, false, 3, 2, kIdentity);
         },
         {{1, -1}, {0.8333f, -0.3333f}, {0.6667f, 0.3333f}, {0.5f, 1}}},
        {"capsule r 0.5, height 1",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindCapsule(0.5f, 1, 2, 3, kIdentity); },
         {{0, -1},
          {0.4330f, -0.75f},
          {0.5f, -0.5f},
          {0.5f, -0.5f},
          {0.5f, 0},
          {0.5f, 0.5f},
          {0.5f, 0.5f},
          {0.4330f, 0.75f},
          {0, 1}}},
        {"disk r 2, 2 bands: rings 0, r sqrt 0.75, r",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindDisk(2, 2, 5, kIdentity); },
         {{0, 0}, {1.7321f, 0}, {2, 0}}},
    };
    for (const Case& k : kCases) {
        CObjectCache cache;
        const CObjectCache::TInstance& r = *k.mFind(cache);
        const auto points = static_cast<std::uint32_t>(k.mProfile.size());
        // This guards the reads below, which reach vertex 2 * points - 1. It has to be an ASSERT,
        // because an EXPECT would go on and read past the end.
        ASSERT_GE(r.mLines.size(), 2 * points) << k.mName;
        // Every meridian starts at the origin.
        ExpectNear(r.mLines[0], Vec3(0, 0, 0), k.mName);
        for (std::uint32_t q = 0; q < points; ++q) {
            ExpectNear(MeridianPoint(r, points, 0, q), Vec3(k.mProfile[q].x, k.mProfile[q].y, 0), k.mName);
        }
    }
}

TEST(GuiDebugTessellation, MeridiansCloseTheCircle)
{
    CObjectCache cache;
    const auto& sphere = *cache.FindSpehere(1, 4, 5, kIdentity);
    // Meridians at 0, 90, 180, 270 and 360 degrees: point 2 is the equator.
    const Vec3 equator[5] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}};
    // The angle grows from +x towards +z. The fifth meridian repeats the first, so 5 meridians
    // enclose 4 slices and the last slice needs no wrap-around index.
    for (std::uint32_t i = 0; i < 5; ++i) {
        ExpectNear(MeridianPoint(sphere, 5, i, 2), equator[i], "sphere equator");
        ExpectNear(sphere.mLines[2 * 5 * i], Vec3(0, 0, 0), "meridian starts at the origin");
        ExpectNear(sphere.mLines[2 * 5 * i + 1], Vec3(0, -1, 0), "then reaches the south pole");
    }
    // The first two triangles: the quad at the south pole of slice 0.
    const Vec3 first[6] = {{0, -1, 0},          {0.8660f, -0.5f, 0}, {0, -0.5f, 0.8660f},
                           {0, -0.5f, 0.8660f}, {0, -1, 0},          {0, -1, 0}};
    // The quad's corners come as lower i, upper i, upper i + 1, then upper i + 1, lower i + 1,
    // lower i. At the pole both lower corners coincide, so the second triangle has no area, yet it
    // is still stored and every quad keeps its six vertices.
    for (int v = 0; v < 6; ++v) ExpectNear(sphere.mPlanes[v], first[v], "sphere's first triangles");

    // A cylinder without caps starts each meridian at its bottom rim point.
    const auto& tube = *cache.FindCylinder(1, 0.5f, 2, false, false, 3, 3, kIdentity);
    ExpectNear(tube.mLines[0], Vec3(0, 0, 0), "tube");
    // Three meridians lie at 0, 180 and 360 degrees, and 3 bands give the stride of 4 points.
    ExpectNear(MeridianPoint(tube, 4, 1, 0), Vec3(-1, -1, 0), "tube, meridian at 180 degrees");

    // The disk's spokes 0 and 4 coincide.
    const auto& disk = *cache.FindDisk(2, 2, 5, kIdentity);
    // They are compared with a tolerance because the sine and cosine of a rounded 360 degrees need
    // not equal those of 0 exactly.
    for (std::uint32_t q = 0; q < 3; ++q)
        ExpectNear(MeridianPoint(disk, 3, 4, q), MeridianPoint(disk, 3, 0, q), "disk");
}

// For every triangle of non-zero area, (b - a) x (c - a) points away from
// the shape's centre (each shape here is convex around the origin).
TEST(GuiDebugTessellation, FillTrianglesFaceOutwards)
{
    struct Case {
        const char* mName;
        const CObjectCache::TInstance* (*mFind)(CObjectCache&);
    };
    const Case kCases[] = {
        {"sphere", [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindSpehere(2, 7, 9, kIdentity); }},
        {"capsule",
         [](CObjectCache& c) -> const CObjectCache::TInstance* { return c.FindCapsule(0.5f, 3, 4, 7, kIdentity); }},
        {"cylinder with caps",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             return c.FindCylinder(1, 0.5f, 2, true, true, 3, 6, kIdentity);
         }},
        {"cone",
         [](CObjectCache& c) -> const CObjectCache::TInstance* {
             return c.FindCylinder(1, 0, 2, true, true, 3, 6, kIdentity);
         }},
    };
    for (const Case& k : kCases) {
        CObjectCache cache;
        const auto& planes = k.mFind(cache)->mPlanes;
        ASSERT_FALSE(planes.empty()) << k.mName;
        // Counts the triangles really tested; without it a shape whose triangles were all skipped
        // would pass.
        int faces = 0;
        // Written as t + 2 < size because size - 2 would wrap for an unsigned size below 2.
        for (std::uint32_t t = 0; t + 2 < planes.size(); t += 3) {
            const Vec3 a = planes[t], b = planes[t + 1], c = planes[t + 2];
            const Vec3 u(b.x - a.x, b.y - a.y, b.z - a.z), v(c.x - a.x, c.y - a.y, c.z - a.z);
            const Vec3 n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
            const float area = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // The value is the length of the cross product, twice the triangle's area. Triangles
            // collapsed at a pole, a cap centre or the cone's tip have no usable normal and are
            // left out.
            if (area < 1e-5f) continue;
            ++faces;
            const Vec3 centroid((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3);
            // The origin lies inside each shape, so a normal that points outwards makes a positive
            // dot product with any point of its face, here the centroid.
            EXPECT_GT(n.x * centroid.x + n.y * centroid.y + n.z * centroid.z, 0.0f)
                << k.mName << ", triangle " << t / 3;
        }
        EXPECT_GT(faces, 0) << k.mName;
    }
}

// Corners are compared exactly: with whole-number sizes and an identity frame no rounding takes
// place.
TEST(GuiDebugTessellation, BoxCornersAndFaces)
{
    CObjectCache cache;
    const auto& aabb = *cache.FindAABB({0, 0, 0}, {1, 2, 3});
    // c2 = (1, 2, 0) ends edge 1; c5 = (0, 2, 3) ends edge 4.
    EXPECT_EQ(aabb.mLines[3], Vec3(1, 2, 0));
    EXPECT_EQ(aabb.mLines[9], Vec3(0, 2, 3));
    // One face as a loop of four corners, here z = 0, and not as two triangles.
    const Vec3 firstFace[4] = {{0, 0, 0}, {0, 2, 0}, {1, 2, 0}, {1, 0, 0}};
    for (int v = 0; v < 4; ++v) EXPECT_EQ(aabb.mPlanes[v], firstFace[v]);

    const auto& half = *cache.FindBox(Vec3(1, 1, 1), kIdentity);
    // The face z = -1 with the corners in the same order as the axis-aligned box, but cut into
    // triangles. A half size of 1 puts the corners at -1 and 1.
    const Vec3 firstTriangle[3] = {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}};
    for (int v = 0; v < 3; ++v) EXPECT_EQ(half.mPlanes[v], firstTriangle[v]);

    // The min/max form numbers its corners by bits (x from bit 2, y bit 1,
    // z bit 0): its first edge is c0-c1 along z, its first face x = min.x.
    const auto& box = *cache.FindBox(Vec3(0, 0, 0), Vec3(1, 2, 3), kIdentity);
    EXPECT_EQ(box.mLines[0], Vec3(0, 0, 0));
    EXPECT_EQ(box.mLines[1], Vec3(0, 0, 3));
    // By corner number this is c1, c0, c2 and c2, c3, c1, the four corners whose x bit is clear.
    const Vec3 boxFace[6] = {{0, 0, 3}, {0, 0, 0}, {0, 2, 0}, {0, 2, 0}, {0, 2, 3}, {0, 0, 3}};
    for (int v = 0; v < 6; ++v) EXPECT_EQ(box.mPlanes[v], boxFace[v]);
}

TEST(GuiDebugTessellation, GridCellsCoverTheLines)
{
    CObjectCache cache;
    // 2 cells of 2 along x, 3 cells of 2 along z.
    const auto& grid = *cache.FindGrid({1, 0, 0}, {0, 0, 1}, 4, 6, 2, 3, {5, 5, 5});
    // The last argument, (5, 5, 5), leaves the stored vertices where they are: they start at (0,
    // 0, 0).
    ASSERT_EQ(grid.mLines.size(), 14u);
    ASSERT_EQ(grid.mPlanes.size(), 36u);
    // Lines along V at x = 0, 2, 4, each from z = 0 to 6; then along U.
    EXPECT_EQ(grid.mLines[2], Vec3(2, 0, 0));
    EXPECT_EQ(grid.mLines[3], Vec3(2, 0, 6));
    // The three lines along V fill vertices 0 to 5, so the family along U starts at 6, and its
    // second line, at z = 2, is vertices 8 and 9.
    EXPECT_EQ(grid.mLines[6 + 2], Vec3(0, 0, 2));
    EXPECT_EQ(grid.mLines[6 + 3], Vec3(4, 0, 2));
    const Vec3 firstCell[6] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {2, 0, 2}, {0, 0, 2}, {0, 0, 0}};
    for (int v = 0; v < 6; ++v) EXPECT_EQ(grid.mPlanes[v], firstCell[v]);
    // Cells ordered by i, then j: the last one is the far corner cell.
    EXPECT_EQ(grid.mPlanes[35 - 3], Vec3(4, 0, 6));
    // The cells must end exactly where the lines do; a fill with one cell too many or too few
    // would move these maxima. Starting from 0 is enough as the grid extends towards positive x
    // and z.
    float maxX = 0, maxZ = 0;
    for (const Vec3& p : grid.mPlanes) maxX = std::fmax(maxX, p.x), maxZ = std::fmax(maxZ, p.z);
    EXPECT_EQ(maxX, 4.0f);
    EXPECT_EQ(maxZ, 6.0f);

    // A family with no cells has no lines; the other family keeps its own.
    const auto& flat = *cache.FindGrid({1, 0, 0}, {0, 0, 1}, 4, 6, 0, 3, {0, 0, 0});
    // 3 cells along V still give 4 lines along U, 8 vertices, while 0 * 3 cells leave nothing to
    // fill.
    EXPECT_EQ(flat.mLines.size(), 8u);
    EXPECT_TRUE(flat.mPlanes.empty());
    // Dividing the size 4 by 0 cells gives infinity, and 0 times infinity is NaN; such a step must
    // not reach the vertices.
    for (const Vec3& p : flat.mLines) EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z));
}

TEST(GuiDebugTessellation, RulerTicksAndColours)
{
    CObjectCache cache;
    const auto& ruler = *cache.FindRuler({50, 50}, kRed, kGreen, kBlue, {10, 0}, 5, 10, 10);
    ASSERT_EQ(ruler.mLines.size(), 24u);
    ASSERT_EQ(ruler.mColors.size(), 24u);
    for (std::uint32_t t = 0; t <= 10; ++t) {
        const bool major = t % 5 == 0;
        EXPECT_EQ(ruler.mLines[2 * t], Vec3(10.0f * t, 0, 0)) << "tick " << t;
        // Tick length follows the step: a minor tick is as long as the step, 10, and a major one
        // twice that, 20. The position (50, 50) is not added to the vertices.
        EXPECT_EQ(ruler.mLines[2 * t + 1], Vec3(10.0f * t, major ? 20.0f : 10.0f, 0)) << "tick " << t;
        EXPECT_EQ(ruler.mColors[2 * t], major ? kGreen : kRed) << "tick " << t;
    }
    // The base line comes after all ticks: 11 ticks fill vertices 0 to 21, and it runs from tick 0
    // to tick 10 in the third colour.
    EXPECT_EQ(ruler.mLines[22], Vec3(0, 0, 0));
    EXPECT_EQ(ruler.mLines[23], Vec3(100, 0, 0));
    EXPECT_EQ(ruler.mColors[23], kBlue);

    // A vertical step puts its ticks along +x; majorEvery 1 makes every
    // tick major, majorEvery 0 only tick 0 (nothing else is a multiple of 0).
    const auto& every = *cache.FindRuler({0, 0}, kRed, kGreen, kBlue, {0, 3}, 1, 2, 2);
    // Vertex 3 ends tick 1, which sits at y = 3 and, being major, is 2 * 3 = 6 long.
    EXPECT_EQ(every.mLines[3], Vec3(6, 3, 0));
    for (std::uint32_t t = 0; t <= 2; ++t) EXPECT_EQ(every.mColors[2 * t], kGreen);
    // In C++ a remainder by 0 is undefined, so the value 0 must never reach a t % majorEvery.
    const auto& zero = *cache.FindRuler({0, 0}, kRed, kGreen, kBlue, {0, 3}, 0, 2, 2);
    EXPECT_EQ(zero.mColors[0], kGreen);
    EXPECT_EQ(zero.mColors[2], kRed);
    EXPECT_EQ(zero.mColors[4], kRed);

    // An invisible colour leaves its segments out, so that colour k stays
    // the colour of line vertex k for whoever draws the record.
    const auto& noMinor = *cache.FindRuler({0, 0}, kInvisible, kGreen, kBlue, {10, 0}, 5, 10, 10);
    // Ticks 0, 5 and 10 are the major ones and stay; with the base line that makes 4 segments, 8
    // vertices.
    ASSERT_EQ(noMinor.mLines.size(), 8u);
    ASSERT_EQ(noMinor.mColors.size(), noMinor.mLines.size());
    // With the minor ticks gone, tick 5 is the second segment, so its end is vertex 3 and the base
    // line starts at vertex 6.
    EXPECT_EQ(noMinor.mLines[3], Vec3(50, 20, 0));
    EXPECT_EQ(noMinor.mColors[6], kBlue);
}

} // namespace guidebug_tessellation_test
} // namespace
