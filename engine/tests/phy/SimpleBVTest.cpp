/*
 * Checks a bounding volume that holds one of five kinds: unbounded, sphere, box, swept sphere or
 * empty. Five constant volumes supply most inputs, and tables of cases drive them through
 * conversion, growth, merging, overlap, axis projection and ray tests, with expected values worked
 * out by hand. Where rounding makes a hand-worked answer unreliable, the volume's result is
 * compared with the underlying exact test or with an equivalent volume of another kind. The
 * constants are shared between tests, so a test that grows or merges a volume first takes a copy.
 */
#include "phy/col/SimpleBV.h"

#include <gtest/gtest.h>

#include "phy/col/ProximityQueries.h"
#include "phy/col/TestOverlap.h"
#include "phy_fixture.h"

namespace {
namespace simple_bv_test {

using namespace qor::phy::col;
using namespace qortest;

namespace {

// The expected numbers below all derive from these five. The box's centre is the sphere's, (1, 2,
// 3), so the sphere lies wholly inside the box. The swept sphere runs along z and reaches from -1
// to 5 there, its radius added to both ends.
const TSimpleBV3 kInf{TInfiniteBV{}};
const TSimpleBV3 kSphere{GSphere<3u>{{1, 2, 3}, 0.5f}};
const TSimpleBV3 kBox{GAABB<3u>{{0, 0, 0}, {2, 4, 6}}};
const TSimpleBV3 kSwept{TSweptSphere3{{0, 0, 0}, {0, 0, 4}, 1.0f}};
// A default-constructed volume is the empty one; there is no separate constructor for it.
const TSimpleBV3 kEmpty{};

bool Same(const GAABB<3u>& a, const GAABB<3u>& b) { return Near(a.mMin, b.mMin, 1e-6f) && Near(a.mMax, b.mMax, 1e-6f); }

} // namespace

// The targets enclose the source. The box's sphere passes through its corners, so its radius is
// the half diagonal, sqrt(1 + 4 + 9) = sqrt(14). The swept sphere's is half its segment plus its
// radius, 2 + 1 = 3. A sphere or box cast to a swept sphere gets ends 0.1 either side of the
// centre on z, so the segment never has zero length. Unbounded becomes a finite 1000, and empty a
// zero-sized volume at the origin.
TEST(SimpleBV, ConversionsOfEveryKind)
{
    struct Case {
        const char* what;
        TSimpleBV3 v;
        GAABB<3u> box;
        GSphere<3u> sphere;
        TSweptSphere3 swept;
        V3 centre;
    } cases[] = {
        {"unbounded",
         kInf,
         {{-1000, -1000, -1000}, {1000, 1000, 1000}},
         {{0, 0, 0}, 1000},
         {{0, 0, 0}, {0, 0, 0.2f}, 1000},
         {0, 0, 0}},
        {"sphere",
         kSphere,
         {{0.5f, 1.5f, 2.5f}, {1.5f, 2.5f, 3.5f}},
         {{1, 2, 3}, 0.5f},
         {{1, 2, 2.9f}, {1, 2, 3.1f}, 0.5f},
         {1, 2, 3}},
        {"box",
         kBox,
         {{0, 0, 0}, {2, 4, 6}},
         {{1, 2, 3}, std::sqrt(14.0f)},
         {{1, 2, 2.9f}, {1, 2, 3.1f}, std::sqrt(14.0f)},
         {1, 2, 3}},
        {"swept sphere", kSwept, {{-1, -1, -1}, {1, 1, 5}}, {{0, 0, 2}, 3.0f}, {{0, 0, 0}, {0, 0, 4}, 1.0f}, {0, 0, 2}},
        {"empty", kEmpty, {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, 0}, {{0, 0, 0}, {0, 0, 0.1f}, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        GAABB<3u> b;
        GSphere<3u> s;
        TSweptSphere3 w;
        c.v.CastInto(b);
        c.v.CastInto(s);
        c.v.CastInto(w);
        EXPECT_TRUE(Same(b, c.box)) << c.what;
        EXPECT_TRUE(Near(s.mCenter, c.sphere.mCenter, 1e-6f)) << c.what;
        EXPECT_FLOAT_EQ(s.mRadius, c.sphere.mRadius) << c.what;
        EXPECT_TRUE(Near(w.mP0, c.swept.mP0, 1e-6f) && Near(w.mP1, c.swept.mP1, 1e-6f)) << c.what;
        EXPECT_FLOAT_EQ(w.mRadius, c.swept.mRadius) << c.what;
        EXPECT_TRUE(Near(c.v.GetCenter(), c.centre, 1e-6f)) << c.what;
    }
    // Fixed volumes: unbounded is +-1000 everywhere, empty is empty, a box
    // and a swept sphere hold their corners and end spheres.
    FixedVol<float> f;
    // One f takes every cast in turn, so a cast must replace the ranges: one that only widened
    // them would keep the +-1000 written here and fail the empty check that follows.
    kInf.CastInto(f);
    for (const auto& r : f.mRanges) EXPECT_TRUE(r.mMin == -1000.0f && r.mMax == 1000.0f);
    kEmpty.CastInto(f);
    for (const auto& r : f.mRanges) EXPECT_TRUE(r.IsEmpty());
    kBox.CastInto(f);
    EXPECT_FLOAT_EQ(f.mRanges[2].mMax, 6.0f);
    // The factor is 1 / sqrt(2): ranges 3 and 4 are measured along unit diagonals, not along x, y
    // or z. The upper bound 6 fits x + y at the corner, 2 + 4, and the lower bound -2 fits a
    // difference that subtracts x, 0 - 2.
    EXPECT_FLOAT_EQ(f.mRanges[3].mMax, 6.0f * 0.70710677f);
    EXPECT_FLOAT_EQ(f.mRanges[4].mMin, -2.0f * 0.70710677f);
    kSwept.CastInto(f);
    EXPECT_FLOAT_EQ(f.mRanges[2].mMin, -1.0f);
    EXPECT_FLOAT_EQ(f.mRanges[2].mMax, 5.0f);
    EXPECT_FLOAT_EQ(f.mRanges[0].mMax, 1.0f);
    kSphere.CastInto(f);
    EXPECT_FLOAT_EQ(f.mRanges[1].mMin, 1.5f);
}

TEST(SimpleBV, ExtendAndInclude)
{
    TSimpleBV3 b = kBox;
    // Each face moves out by the full amount, so the box grows by 2 on every axis.
    b.Extend(1.0f);
    EXPECT_TRUE(Same(b.Box(), {{-1, -1, -1}, {3, 5, 7}}));
    TSimpleBV3 s = kSphere;
    s.Extend(0.25f);
    EXPECT_FLOAT_EQ(s.Sphere().mRadius, 0.75f);

    // The kind after a merge depends on both operands. Two spheres are spanned by a swept sphere
    // unless their centres coincide, while mixed kinds here fall back to a box.
    struct Case {
        const char* what;
        TSimpleBV3 a, b;
        unsigned kind;
    } cases[] = {
        {"into empty copies", kEmpty, kSwept, TSimpleBV3::eSweptSphere},
        {"empty into anything changes nothing", kSphere, kEmpty, TSimpleBV3::eSphere},
        {"unbounded wins", kBox, kInf, TSimpleBV3::eInfinite},
        {"spheres apart make a swept sphere", kSphere, TSimpleBV3(GSphere<3u>{{5, 2, 3}, 0.25f}),
         TSimpleBV3::eSweptSphere},
        {"spheres on one centre stay a sphere", kSphere, TSimpleBV3(GSphere<3u>{{1, 2, 3}, 2.0f}), TSimpleBV3::eSphere},
        {"sphere with box makes a box", kSphere, kBox, TSimpleBV3::eAABB},
        {"swept sphere with sphere makes a box", kSwept, kSphere, TSimpleBV3::eAABB},
    };
    for (const Case& c : cases) {
        TSimpleBV3 v = c.a;
        v.Include(c.b);
        EXPECT_EQ(v.GetKind(), c.kind) << c.what;
    }
    TSimpleBV3 two = kSphere;
    two.Include(TSimpleBV3(GSphere<3u>{{5, 2, 3}, 0.25f}));
    // A swept sphere has one radius for both ends, so it must take 0.5; the smaller sphere's end
    // is then covered loosely.
    EXPECT_FLOAT_EQ(two.Swept().mRadius, 0.5f) << "the larger radius";
    TSimpleBV3 same = kSphere;
    same.Include(TSimpleBV3(GSphere<3u>{{1, 2, 3}, 2.0f}));
    EXPECT_FLOAT_EQ(same.Sphere().mRadius, 2.0f);
    TSimpleBV3 mixed = kSphere;
    mixed.Include(kBox);
    // The sphere spans (0.5, 1.5, 2.5) to (1.5, 2.5, 3.5), inside the box, so the box must come
    // out unchanged.
    EXPECT_TRUE(Same(mixed.Box(), {{0, 0, 0}, {2, 4, 6}}));
}

TEST(SimpleBV, OverlapsOfEveryPairBothWays)
{
    const TSimpleBV3 touchingBox{GAABB<3u>{{2, 0, 0}, {3, 1, 1}}};
    // The centre is 1 from the face x = 2, exactly the radius, which gives the strict comparison
    // its boundary case.
    const TSimpleBV3 sphereOnBox{GSphere<3u>{{3, 1, 1}, 1.0f}};
    struct Case {
        const char* what;
        TSimpleBV3 a, b;
        bool want;
    } cases[] = {
        {"unbounded and sphere", kInf, kSphere, true},
        {"unbounded and unbounded", kInf, kInf, true},
        {"unbounded and empty", kInf, kEmpty, false},
        {"empty and empty", kEmpty, kEmpty, false},
        {"spheres touching", TSimpleBV3(GSphere<3u>{{0, 0, 0}, 1}), TSimpleBV3(GSphere<3u>{{2, 0, 0}, 1}), true},
        {"spheres apart", TSimpleBV3(GSphere<3u>{{0, 0, 0}, 1}), TSimpleBV3(GSphere<3u>{{2.1f, 0, 0}, 1}), false},
        {"sphere touching a box", sphereOnBox, TSimpleBV3(GAABB<3u>{{0, 0, 0}, {2, 1, 1}}), false},
        {"sphere in a box", kSphere, kBox, true},
        {"boxes touching on a face", kBox, touchingBox, true},
        {"boxes apart", kBox, TSimpleBV3(GAABB<3u>{{2.1f, 0, 0}, {3, 1, 1}}), false},
        {"sphere and swept sphere", TSimpleBV3(GSphere<3u>{{1.5f, 0, 2}, 0.6f}), kSwept, true},
        {"sphere beside swept sphere", TSimpleBV3(GSphere<3u>{{1.7f, 0, 2}, 0.6f}), kSwept, false},
        {"box and swept sphere", TSimpleBV3(GAABB<3u>{{0.5f, -1, 1}, {2, 1, 2}}), kSwept, true},
        {"box beside swept sphere", TSimpleBV3(GAABB<3u>{{1.5f, -1, 1}, {2, 1, 2}}), kSwept, false},
        {"swept spheres crossing", kSwept, TSimpleBV3(TSweptSphere3{{-3, 0, 2}, {3, 0, 2}, 0.1f}), true},
        {"swept spheres apart", kSwept, TSimpleBV3(TSweptSphere3{{-3, 3, 2}, {3, 3, 2}, 0.1f}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Overlaps(c.b), c.want) << c.what;
        // The operands may be of different kinds, so swapping them can select another branch; the
        // answer must not depend on the order.
        EXPECT_EQ(c.b.Overlaps(c.a), c.want) << c.what << " (other order)";
    }
}

// A pair with a capsule whose boxes lie far apart is refused before its
// exact test runs. At and near touching, and far from the origin where
// floats are coarse, the answer must still be the exact test's: a capsule
// beside a box, a sphere and another capsule, a gap from overlapping to
// apart across each face's side.
TEST(SimpleBV, CapsulePairsNearTouchingAnswerAsTheirExactTests)
{
    using namespace qor::phy::col::vec;
    const float gaps[] = {-1e-3f, -1e-5f, 0.0f, 1e-6f, 1e-5f, 1e-4f, 5e-4f, 1e-3f, 2e-3f, 0.1f, 10.0f};
    // Near 5000 adjacent floats are about 0.0005 apart, so most of the small gaps round away or
    // jump to a neighbouring value. That is why the expected answer comes from the exact test on
    // the same rounded inputs, not from the sign of the gap.
    const float origins[] = {0.0f, -100.0f, 5000.0f};
    const float r = 0.25f;
    for (const float o : origins)
        for (const float g : gaps)
            for (const float side : {1.0f, -1.0f}) {
                // The capsule stands along y, g beyond the face x = o + 1
                // (or before x = o on the other side).
                const float x = side > 0 ? o + 1 + g + r : o - g - r;
                const V3 p0{x, o, o + 0.5f}, p1{x, o + 1, o + 0.5f};
                const TSimpleBV3 capsule{TSweptSphere3{p0, p1, r}};
                // The exact tests take a capsule as midpoint, unit direction and full length
                // rather than as two ends. The length is 1 here, so the division is sound.
                const V3 d = p1 - p0, mid = (p0 + p1) * 0.5f;
                const float L = Length(d);
                const V3 u = d * (1.0f / L);

                const V3 lo{o, o, o}, hi{o + 1, o + 1, o + 1};
                const V3 m = (lo + hi) * 0.5f, h = (hi - lo) * 0.5f;
                // No rotation, with the box's centre as translation; h carries the half sizes.
                const qor::GMat3x4<float> frame{{1, 0, 0, m.x, 0, 1, 0, m.y, 0, 0, 1, m.z}};
                const TSimpleBV3 box{GAABB<3u>{lo, hi}};
                const bool boxExact = OverlapCapsuleVsBox(mid, u, r, L, frame, h, nullptr);

                // Its radius is half the box's width, so it touches the same face at the middle,
                // level with the capsule's midpoint, and is separated by the same gap.
                const TSimpleBV3 sphere{GSphere<3u>{m, 0.5f}};
                const bool sphereExact = OverlapSphereVsCapsule(m, 0.5f, mid, u, r, L);

                // The axes are then 2r + g apart, 0.5 + g, so g is the gap between the two
                // surfaces here too.
                const float x2 = side > 0 ? o + 1 - r : o + r; // touching the face from inside
                const V3 q0{x2, o, o + 0.5f}, q1{x2, o + 1, o + 0.5f};
                const TSimpleBV3 other{TSweptSphere3{q0, q1, r}};
                float s = 0, t = 0;
                ESegmentFeature f1{}, f2{};
                ClosestPointsSegment2Segment(q0, q1 - q0, p0, d, s, t, f1, f2);
                const float rr = 2 * r;
                // Squared distances avoid a root, and the strict comparison makes capsules that
                // exactly touch count as apart.
                const bool capsuleExact = LengthSq((q0 + s * (q1 - q0)) - (p0 + t * d)) < rr * rr;

                const auto where = testing::Message() << "origin " << o << ", gap " << g << ", side " << side;
                EXPECT_EQ(box.Overlaps(capsule), boxExact) << where;
                EXPECT_EQ(capsule.Overlaps(box), boxExact) << where;
                EXPECT_EQ(sphere.Overlaps(capsule), sphereExact) << where;
                EXPECT_EQ(other.Overlaps(capsule), capsuleExact) << where;
                EXPECT_EQ(capsule.Overlaps(other), capsuleExact) << where;
                // From 0.1 up the gap is far wider than the float spacing even at 5000, so a
                // definite miss can be demanded.
                if (g >= 0.1f)
                    EXPECT_FALSE(box.Overlaps(capsule) || sphere.Overlaps(capsule) || other.Overlaps(capsule));
                // Overlapping where floats resolve the gap.
                if (g < 0.0f && o == 0.0f) EXPECT_TRUE(boxExact && sphereExact && capsuleExact) << where;
            }
}

TEST(SimpleBV, ProjectionsAndRays)
{
    // Projections are measured from o, not from the world origin: the box's x range 0 to 2 becomes
    // -1 to 1, and the swept sphere's -1 to 1 becomes -2 to 0. Empty gives an inverted interval,
    // its minimum above its maximum.
    const V3 o{1, 0, 0}, x{1, 0, 0};
    struct Case {
        const char* what;
        TSimpleBV3 v;
        float lo, hi;
    } cases[] = {
        {"unbounded", kInf, -1000000, 1000000}, {"sphere", kSphere, -0.5f, 0.5f}, {"box", kBox, -1, 1},
        {"swept sphere across", kSwept, -2, 0}, {"empty", kEmpty, 0, -1},
    };
    for (const Case& c : cases) {
        const TIntervalMinMax p = c.v.ProjectOnAxis(o, x);
        EXPECT_FLOAT_EQ(p.mMin, c.lo) << c.what;
        EXPECT_FLOAT_EQ(p.mMax, c.hi) << c.what;
    }
    EXPECT_FLOAT_EQ(kSwept.ProjectOnAxis({0, 0, 0}, {0, 0, 1}).mMax, 5.0f);

    TIntervalMinMax out{};
    EXPECT_TRUE(kInf.TestRay({0, 0, 0}, {1, 0, 0}, 7, out));
    // The unbounded volume's interval ends at the ray's length.
    EXPECT_EQ(out.mMax, 7.0f);
    ASSERT_TRUE(kSphere.TestRay({1, 2, 0}, {0, 0, 1}, 10, out));
    // The centre is 3 along the ray, so entry and exit are 3 - 0.5 and 3 + 0.5. A ray of length 2
    // ends before the entry and must miss.
    EXPECT_FLOAT_EQ(out.mMin, 2.5f);
    EXPECT_FLOAT_EQ(out.mMax, 3.5f);
    EXPECT_FALSE(kSphere.TestRay({1, 2, 0}, {0, 0, 1}, 2, out)) << "too short";
    ASSERT_TRUE(kBox.TestRay({-1, 1, 1}, {1, 0, 0}, 10, out));
    EXPECT_FLOAT_EQ(out.mMin, 1.0f);
    EXPECT_FLOAT_EQ(out.mMax, 3.0f);
    // Over the whole length y rises by only 0.005 from 5, while the box ends at y = 4. The miss
    // also leaves the inverted interval 0 to -1 in out.
    EXPECT_FALSE(kBox.TestRay({-1, 5, 1}, {1, 0.0005f, 0}, 10, out)) << "parallel outside the y slab";
    EXPECT_EQ(out.mMin, 0.0f);
    EXPECT_EQ(out.mMax, -1.0f);
    // Through the cylinder: the whole [0, length], not entry and exit.
    ASSERT_TRUE(kSwept.TestRay({-5, 0, 2}, {1, 0, 0}, 10, out));
    EXPECT_EQ(out.mMin, 0.0f);
    EXPECT_EQ(out.mMax, 10.0f);
    // At z = 4.5 the ray is past the segment's end but only 0.5 from the end centre, within the
    // radius of 1; at 5.5 it is 1.5 away.
    EXPECT_TRUE(kSwept.TestRay({-5, 0, 4.5f}, {1, 0, 0}, 10, out)) << "through the end sphere";
    EXPECT_FALSE(kSwept.TestRay({-5, 0, 5.5f}, {1, 0, 0}, 10, out));
    // A ray parallel to the segment has no single closest point on it, so this is the degenerate
    // case of a line-to-line distance.
    EXPECT_TRUE(kSwept.TestRay({0, 0, -5}, {0, 0, 1}, 10, out)) << "along the axis";
    EXPECT_FALSE(kEmpty.TestRay({0, 0, 0}, {1, 0, 0}, 10, out));
}

// A swept sphere whose ends coincide acts as the sphere about them.
TEST(SimpleBV, SweptSphereWithCoincidentEndsIsASphere)
{
    // The fixed seed repeats the same 300 cases on every run, so a failing index can be
    // reproduced.
    Rng rng(17);
    for (int i = 0; i < 300; ++i) {
        const V3 c = rng.Vec(-2, 2);
        const float r = rng.Uniform(0.2f, 1.0f);
        const TSimpleBV3 swept{TSweptSphere3{c, c, r}};
        const TSimpleBV3 sphere{GSphere<3u>{c, r}};
        const V3 axis = rng.UnitVec();
        const V3 origin = rng.Vec(-3, 3);
        const TIntervalMinMax a = swept.ProjectOnAxis(origin, axis), b = sphere.ProjectOnAxis(origin, axis);
        EXPECT_FLOAT_EQ(a.mMin, b.mMin);
        EXPECT_FLOAT_EQ(a.mMax, b.mMax);
        // One volume of each bounded kind. The box's corners are drawn from either side of zero,
        // so its minimum cannot exceed its maximum.
        const TSimpleBV3 others[] = {TSimpleBV3(GSphere<3u>{rng.Vec(-2, 2), 0.5f}),
                                     TSimpleBV3(GAABB<3u>{rng.Vec(-2, 0), rng.Vec(0, 2)}),
                                     TSimpleBV3(TSweptSphere3{rng.Vec(-2, 2), rng.Vec(-2, 2), 0.3f})};
        for (const TSimpleBV3& other : others) {
            // Seeded values never land exactly on touching, where the
            // sphere-sphere test (<=) and the capsule tests (<) differ.
            EXPECT_EQ(swept.Overlaps(other), sphere.Overlaps(other)) << i << " kind " << other.GetKind();
        }
        TIntervalMinMax out{};
        const V3 dir = rng.UnitVec();
        // Only hit or miss is compared, because a swept sphere may report the whole ray where a
        // sphere reports entry and exit.
        EXPECT_EQ(swept.TestRay(origin, dir, 5.0f, out), sphere.TestRay(origin, dir, 5.0f, out)) << i;
    }
    // Nothing is checked beyond the call returning, given a null first argument and ends that
    // define no direction.
    DrawSimpleBV(nullptr, TSimpleBV3(TSweptSphere3{{1, 1, 1}, {1, 1, 1}, 1}), {1, 1, 1, 1}, 1.0f);
}

TEST(SimpleBV, ExtendLeavesUnboundedAndEmptyAlone)
{
    TSimpleBV3 swept = kSwept;
    swept.Extend(0.5f);
    // Only the radius grows, 1 + 0.5; the end points stay, as the next check shows for one of
    // them.
    EXPECT_FLOAT_EQ(swept.Swept().mRadius, 1.5f);
    EXPECT_EQ(swept.Swept().mP1, (V3{0, 0, 4}));
    TSimpleBV3 inf = kInf, empty = kEmpty;
    inf.Extend(1.0f);
    // Growing an empty volume must not turn it into a small solid one at the origin, which would
    // then start to overlap things.
    empty.Extend(1.0f);
    EXPECT_EQ(inf.GetKind(), unsigned(TSimpleBV3::eInfinite));
    EXPECT_EQ(empty.GetKind(), unsigned(TSimpleBV3::eEmpty));
    GAABB<3u> b;
    empty.CastInto(b);
    EXPECT_TRUE(Same(b, {{0, 0, 0}, {0, 0, 0}}));
}

} // namespace simple_bv_test
} // namespace
