/*
 * Checks the yes-or-no overlap functions for spheres, capsules, boxes, half-spaces, planes,
 * triangles and rectangles. One test compares them with Contact on seeded random pairs: Overlap
 * picks the function for a pair, and Inflated shrinks and grows one shape to leave out cases too
 * close to touching. The others use placements worked out by hand to pin down exact touching,
 * triangle and capsule limits, and what the box pair cache holds after a miss and a hit.
 */
#include "phy/col/TestOverlap.h"

#include <gtest/gtest.h>

#include "contact_shapes.h"
#include "phy/col/BoxVoronoi.h"

namespace {
namespace overlap_test {

using namespace qor::phy::col;
using namespace qor::phy::col::vec;
using namespace qortest;

namespace {

// Overlap test of any two shapes, in the orders the contact tests exist for.
bool Overlap(const TShapeAt& a, const TShapeAt& b)
{
    switch (a.kind) {
    case EShape::Sphere:
        switch (b.kind) {
        // Two spheres reduce to a point against a capsule of length 0 whose radius is the sum of
        // both. The function takes that radius squared: radii 1 and 0.5 pass 2.25.
        case EShape::Sphere: return OverlapPointVsCapsule(a.c, b.c, b.u, (a.r + b.r) * (a.r + b.r), 0.0f);
        case EShape::Capsule: return OverlapSphereVsCapsule(a.c, a.r, b.c, b.u, b.r, b.L);
        case EShape::Box: return OverlapSphereVsBox(a.c, a.r, b.pose, b.h);
        // A sphere goes in as a capsule of length 0, so its axis has no effect.
        case EShape::Halfspace: return OverlapCapsuleVsHalfspace(a.c, a.u, a.r, 0.0f, b.u, b.r);
        case EShape::Plane: return OverlapCapsuleVsPlane(a.c, a.u, a.r, 0.0f, b.u, b.r);
        }
        break;
    case EShape::Capsule:
        switch (b.kind) {
        case EShape::Capsule: return OverlapCapsuleVsCapsule(a.c, a.u, a.r, a.L, b.c, b.u, b.r, b.L);
        case EShape::Box: return OverlapCapsuleVsBox(a.c, a.u, a.r, a.L, b.pose, b.h, nullptr);
        case EShape::Halfspace: return OverlapCapsuleVsHalfspace(a.c, a.u, a.r, a.L, b.u, b.r);
        case EShape::Plane: return OverlapCapsuleVsPlane(a.c, a.u, a.r, a.L, b.u, b.r);
        default: break;
        }
        break;
    case EShape::Box:
        switch (b.kind) {
        case EShape::Box: return OverlapBoxVsBox(a.pose, a.h, b.pose, b.h, nullptr);
        case EShape::Halfspace: return OverlapBoxVsHalfspace(a.pose, a.h, b.u, b.r);
        case EShape::Plane: return OverlapBoxVsPlane(a.pose, a.h, b.u, b.r);
        default: break;
        }
        break;
    default: break;
    }
    // Pairs without a case end here as false. The agreement test leaves a pair that Contact
    // reports as unsupported before it calls this function, so that false is not compared.
    return false;
}

TShapeAt Inflated(TShapeAt s, float e)
{
    // A negative e shrinks the shape. This suits only spheres, capsules and boxes: for a plane or
    // half-space, r is an offset and not a size.
    s.r += e;
    s.h = s.h + V3{e, e, e};
    return s;
}

// The vector must not be zero, as its length is a divisor.
V3 Normalize(const V3& v) { return v * (1.0f / Length(v)); }

} // namespace

// Outside a thin band around touching, the overlap and the contact tests give
// the same answer for every pair. B is placed along a seeded direction near
// the distance where the contact starts, so most cases lie close to the band.
TEST(Overlap, AgreesWithContactAwayFromTouching)
{
    const EShape bodies[] = {EShape::Sphere, EShape::Capsule, EShape::Box};
    const EShape others[] = {EShape::Sphere, EShape::Capsule, EShape::Box, EShape::Halfspace, EShape::Plane};
    const float band = 0.01f;
    Rng rng(4242);
    for (EShape ka : bodies) {
        for (EShape kb : others) {
            int decided = 0;
            bool pairSupported = true;
            for (int i = 0; i < 300; ++i) {
                const TShapeAt a = RandomShape(rng, ka, {0, 0, 0});
                TShapeAt b = RandomShape(rng, kb, a.c);
                const V3 dir = rng.UnitVec();
                // Puts B at distance s from A's centre along dir. The position goes into both c
                // and the pose, since Overlap reads the pose for boxes and c for spheres and
                // capsules. It copies b by reference at each call, so b must stay unchanged until
                // the search below is done.
                auto placed = [&](float s) {
                    TShapeAt moved = b;
                    moved.c = a.c + s * dir;
                    moved.pose(0, 3) = moved.c.x;
                    moved.pose(1, 3) = moved.c.y;
                    moved.pose(2, 3) = moved.c.z;
                    if (kb == EShape::Halfspace || kb == EShape::Plane) {
                        moved.u = dir * -1.0f; // facing A, offset s from its centre
                        // Makes Dot(u, x) + r zero at the moved centre. For A at the origin, dir
                        // (1, 0, 0) and s = 2 give u = (-1, 0, 0) and r = 2, the distance from A's
                        // centre to the plane.
                        moved.r = -Dot(moved.u, moved.c);
                    }
                    return moved;
                };
                TContactManifold m{};
                bool supported = false;
                float lo = 0.0f, hi = 6.0f;
                // Bisects for the distance where contact ends: a hit at the first midpoint, 3,
                // raises lo to 3, a miss lowers hi to 3. Thirty halvings of 6 leave about 6e-9,
                // finer than float spacing at such distances. The loop also sets supported.
                for (int k = 0; k < 30; ++k) {
                    const float mid = 0.5f * (lo + hi);
                    if (Contact(a, placed(mid), m, supported))
                        lo = mid;
                    else
                        hi = mid;
                }
                if (!supported) {
                    pairSupported = false;
                    break;
                }
                // The offset reaches 20 times the band to either side, so samples fall on both
                // sides of touching and most can be decided.
                b = placed(lo + rng.Uniform(-0.2f, 0.2f));
                const bool shrunk = Contact(Inflated(a, -band), b, m, supported);
                const bool grown = Contact(Inflated(a, band), b, m, supported);
                if (shrunk != grown) continue; // within the band
                ++decided;
                // Both sizes gave the same answer here, so either one can serve as the expected
                // value.
                EXPECT_EQ(Overlap(a, b), shrunk) << Name(ka) << " vs " << Name(kb) << " #" << i;
            }
            // Keeps the comparison from passing with nearly every sample skipped: more than 100 of
            // the 300 must have been decided.
            if (pairSupported) EXPECT_GT(decided, 100) << Name(ka) << " vs " << Name(kb);
        }
    }
}

TEST(Overlap, WhetherTouchingCounts)
{
    const Pose box = Identity();
    const V3 h{1, 1, 1};
    const V3 up{0, 0, 1};
    // Positions are chosen so that touching is exact: a sphere of radius 1 at x = 2 meets the box
    // face at x = 1. The point-box, AABB-AABB and box-plane tests count that as overlap; the
    // sphere, capsule and half-space tests do not. For the parallel capsules the limit is z = 1 +
    // 0.5, so 1.49 hits and 1.51 misses.
    struct Case {
        const char* what;
        bool got, want;
    } cases[] = {
        {"point on a box face", OverlapPointVsBox({1, 0.5f, 0}, box, h), true},
        {"AABBs touching", OverlapAABBVsAABB({0, 0, 0}, h, {2, 0, 0}, h), true},
        {"sphere touching a box", OverlapSphereVsBox({2, 0, 0}, 1.0f, box, h), false},
        {"sphere touching an AABB", OverlapSphereVsAABB({0, 3, 0}, 1.0f, {0, 1, 0}, h), false},
        {"sphere touching a capsule", OverlapSphereVsCapsule({0, 0, 2}, 1.0f, {0, 0, 0}, {1, 0, 0}, 1.0f, 4.0f), false},
        {"capsules touching", OverlapCapsuleVsCapsule({0, 0, 2}, {1, 0, 0}, 1, 2, {0, 0, 0}, {0, 1, 0}, 1, 2), false},
        {"box touching a plane", OverlapBoxVsPlane(Identity({0, 0, 1}), h, up, 0.0f), true},
        {"box touching a half-space", OverlapBoxVsHalfspace(Identity({0, 0, 1}), h, up, 0.0f), false},
        {"capsule of radius 0 in the boundary plane", OverlapCapsuleVsHalfspace({0, 0, 0}, {1, 0, 0}, 0, 2, up, 0),
         false},
        {"capsule crossing a plane", OverlapCapsuleVsPlane({0, 0, 0.2f}, up, 0.1f, 2.0f, up, 0.0f), true},
        {"capsule above a plane", OverlapCapsuleVsPlane({0, 0, 2}, up, 0.1f, 2.0f, up, 0.0f), false},
        {"capsule parallel to a box face, just outside",
         OverlapCapsuleVsBox({0, 0, 1.51f}, {1, 0, 0}, 0.5f, 1.0f, box, h, nullptr), false},
        {"capsule parallel to a box face, just inside its reach",
         OverlapCapsuleVsBox({0, 0, 1.49f}, {1, 0, 0}, 0.5f, 1.0f, box, h, nullptr), true},
        {"capsule reaching a box edge by bisection",
         OverlapCapsuleVsBox({0, 0, 1.45f}, Normalize({1, 0, 0.05f}), 0.5f, 6.0f, box, h, nullptr), true},
        {"capsule passing through", OverlapCapsuleVsBox({0, 0, 0}, {1, 0, 0}, 0.1f, 6.0f, box, h, nullptr), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Overlap, Triangles)
{
    const V3 t0{-1, -1, 0}, t1{1, -1, 0}, t2{0, 1, 0}, n{0, 0, 1};
    EXPECT_FALSE(OverlapSphereVsTriangle({0, 0, 1}, 1.0f, t0, t1, t2, n, 0.0f)) << "exactly touching the plane";
    EXPECT_TRUE(OverlapSphereVsTriangle({0, 0, 0.9f}, 1.0f, t0, t1, t2, n, 0.0f));
    // The centre is 0.5 from the plane, within the radius, but the nearest triangle point is the
    // corner t1, about 2.24 away.
    EXPECT_FALSE(OverlapSphereVsTriangle({3, 0, 0.5f}, 1.0f, t0, t1, t2, n, 0.0f)) << "plane near, triangle far";
    EXPECT_TRUE(OverlapCapsuleVsTriangle({0, 0, 0}, {0, 0, 1}, 0.1f, 2.0f, t0, t1, t2, n, 0.0f)) << "piercing";
    EXPECT_FALSE(OverlapCapsuleVsTriangle({3, 0, 0}, {0, 0, 1}, 0.1f, 2.0f, t0, t1, t2, n, 0.0f));
    // At z = 0.5 the box spans -0.5 to 1.5 and cuts the triangle's plane; at 1.5 it spans 0.5 to
    // 2.5 and clears it.
    EXPECT_TRUE(OverlapBoxVsTriangle(Identity({0, 0, 0.5f}), {1, 1, 1}, t0, t1, t2, n, 0.0f));
    EXPECT_FALSE(OverlapBoxVsTriangle(Identity({0, 0, 1.5f}), {1, 1, 1}, t0, t1, t2, n, 0.0f));
    // A large slanted triangle around the box's corner: its projections
    // overlap on the 12 axes while its plane passes beyond the corner.
    const V3 a{5.1f, -1, -1}, b{-1, 5.1f, -1}, c{-1, -1, 5.1f};
    const V3 sn = Normalize({1, 1, 1});
    // The plane is x + y + z = 3.1, while the box corner (1, 1, 1) sums to 3, so it misses by 0.1
    // / sqrt(3), about 0.06. Only the test that is given the plane can tell them apart.
    const float sd = -Dot(sn, a);
    EXPECT_TRUE(OverlapTriangleVsCenteredAABB(a, b, c, {1, 1, 1}));
    EXPECT_FALSE(OverlapBoxVsTriangle(Identity(), {1, 1, 1}, a, b, c, sn, sd));
}

TEST(Overlap, PointInRectangleAndCapsule)
{
    const qor::GVec2<float> rect[4] = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    EXPECT_TRUE(OverlapPointVsRectangle({1, 0.5f}, rect));
    EXPECT_TRUE(OverlapPointVsRectangle({0, 0}, rect)) << "a corner";
    EXPECT_FALSE(OverlapPointVsRectangle({3, 0.5f}, rect));
    EXPECT_FALSE(OverlapPointVsRectangle({1, -0.5f}, rect));
    // The fourth argument is the squared radius and the last the full length between the cap
    // centres, which lie at x = -1 and 1 here. Thus x = 2.1 is 1.1 from the nearer one and misses.
    EXPECT_TRUE(OverlapPointVsCapsule({0, 0.9f, 0}, {0, 0, 0}, {1, 0, 0}, 1.0f, 2.0f));
    EXPECT_TRUE(OverlapPointVsCapsule({1.5f, 0.1f, 0}, {0, 0, 0}, {1, 0, 0}, 1.0f, 2.0f)) << "past the end cap";
    EXPECT_FALSE(OverlapPointVsCapsule({2.1f, 0, 0}, {0, 0, 0}, {1, 0, 0}, 1.0f, 2.0f));
}

TEST(Overlap, BoxPairCacheAndCapsuleOfNoLength)
{
    // The half extents sum to 2, so centres 2.5 apart on y leave a gap of 0.5, and the miss fills
    // the zeroed cache. At 1.5 apart the boxes overlap.
    TPairCache cache{};
    EXPECT_FALSE(OverlapBoxVsBox(Identity(), {1, 1, 1}, Identity({0, 2.5f, 0}), {1, 1, 1}, &cache));
    EXPECT_EQ(cache.mFlags, 2);
    EXPECT_EQ(cache.mFeatureA, 1);
    EXPECT_EQ(cache.mFeatureB, -1);
    const TPairCache kept = cache;
    EXPECT_TRUE(OverlapBoxVsBox(Identity(), {1, 1, 1}, Identity({0, 1.5f, 0}), {1, 1, 1}, &cache));
    EXPECT_EQ(cache.mFeatureA, kept.mFeatureA) << "an overlap leaves the cache as it was";

    // A capsule of length 0 is its sphere, in the bisection's test too.
    Rng rng(5);
    for (int i = 0; i < 300; ++i) {
        const V3 c = rng.Vec(-2.5f, 2.5f);
        const V3 u = rng.UnitVec();
        const Pose box = rng.RandomPose(0.0f);
        // With no length the random axis u must not change the answer.
        EXPECT_EQ(OverlapCapsuleVsBox(c, u, 0.7f, 0.0f, box, {1, 1, 1}, nullptr),
                  OverlapSphereVsBox(c, 0.7f, box, {1, 1, 1}));
        // Dot(u, c) + 0.5 is the centre's signed distance from the boundary, and the comparison is
        // strict: at 0.6 a radius of 0.7 overlaps, at 0.8 it does not.
        EXPECT_EQ(OverlapCapsuleVsHalfspace(c, u, 0.7f, 0.0f, u, 0.5f), 0.7f > Dot(u, c) + 0.5f);
    }
}

} // namespace overlap_test
} // namespace
