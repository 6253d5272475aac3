#include "phy/col/TriTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "phy/col/TestOverlap.h"
#include "tri_soup.h"

namespace {
namespace tri_tree_test {

using namespace qor::phy::col;
using namespace qor::phy::col::vec;
using namespace qortest;

namespace {

std::set<unsigned> AsSet(const qor::dtl::vector<unsigned short>& v) { return {v.begin(), v.end()}; }

// Every node's links stay in range, each face sits in exactly one leaf, and
// no path is deeper than the query stacks hold.
unsigned ExpectWellFormed(const TriTree& t, unsigned faces, const char* what)
{
    const auto& nodes = t.GetNodes();
    EXPECT_GE(nodes.size(), 1u) << what;
    if (nodes.empty()) return 0;
    std::vector<unsigned> seen(faces, 0), depth(nodes.size(), 0);
    unsigned maxDepth = 0;
    for (unsigned i = 0; i < nodes.size(); ++i) {
        const TriTree::Node& n = nodes[i];
        EXPECT_LT(n.Dir(), 9u) << what;
        if (n.Kind() == TriTree::eLeaf) {
            EXPECT_LE(n.FirstTri(), n.EndTri()) << what;
            EXPECT_LE(n.EndTri(), t.GetTris().size()) << what;
            if (n.EndTri() > t.GetTris().size()) return 0;
            for (unsigned k = n.FirstTri(); k < n.EndTri(); ++k) ++seen[t.GetTris()[k]];
            continue;
        }
        const unsigned kids = n.Kind() == TriTree::eSplit ? 2 : 1;
        EXPECT_GT(n.Child(), i) << what;
        EXPECT_LE(n.Child() + kids, nodes.size()) << what;
        if (n.Child() <= i || n.Child() + kids > nodes.size()) return 0;
        for (unsigned c = 0; c < kids; ++c) {
            depth[n.Child() + c] = depth[i] + 1;
            maxDepth = std::max(maxDepth, depth[i] + 1);
        }
        if (n.Kind() == TriTree::eNarrowing) {
            EXPECT_EQ(n.SplitLo(), 0u) << what;
            EXPECT_EQ(n.SplitHi(), 255u) << what;
            EXPECT_LT(n.Dir(), 3u) << what;
        }
    }
    for (unsigned f = 0; f < faces; ++f) EXPECT_EQ(seen[f], 1u) << what << " face " << f;
    EXPECT_LT(maxDepth, TriTree::kStackSize) << what;
    return maxDepth;
}

// The nearest front-facing hit by testing every face.
int BruteRay(const CSoupTree& t, const Ray3f& ray, float& best)
{
    best = ray.mTMax;
    int hit = -1;
    for (unsigned f = 0; f < t.NumFaces(); ++f) {
        V3 a, b, c;
        t.GetFace(f, a, b, c);
        float tt;
        if (TriTree::RayHitsTriangle(ray, a, b, c, ray.mTMin, best, tt)) {
            best = tt;
            hit = int(f);
        }
    }
    return hit;
}

// Queries of one mesh: no face meeting the query is missed, and rays find
// the brute-force nearest hit.
void CheckQueries(CSoupTree& t, Rng& rng, float spread, const char* what)
{
    const unsigned faces = t.NumFaces();
    for (int q = 0; q < 60; ++q) {
        const V3 c = rng.Vec(-spread, spread);
        const float r = rng.Uniform(0.05f, spread * 0.3f);
        const V3 axis = rng.UnitVec();
        const float len = rng.Uniform(0.0f, spread * 0.5f);
        const Pose box = [&] {
            Pose p = rng.RandomPose(0.0f);
            p(0, 3) = c.x;
            p(1, 3) = c.y;
            p(2, 3) = c.z;
            return p;
        }();
        const V3 h = rng.Vec(0.05f, spread * 0.3f);
        struct Query {
            const char* kind;
            std::function<bool(qor::dtl::vector<unsigned short>*)> run;
            std::function<bool(const V3&, const V3&, const V3&, const V3&, float)> meets;
        } queries[] = {
            {"sphere", [&](auto* out) { return t.HitSph(c, r, out); },
             [&](const V3& a, const V3& b, const V3& cc, const V3& n, float d) {
                 return OverlapSphereVsTriangle(c, r, a, b, cc, n, d);
             }},
            {"box", [&](auto* out) { return t.HitBox(box, h, out); },
             [&](const V3& a, const V3& b, const V3& cc, const V3& n, float d) {
                 return OverlapBoxVsTriangle(box, h, a, b, cc, n, d);
             }},
            {"capsule", [&](auto* out) { return t.HitCap(c, axis, r, len, out); },
             [&](const V3& a, const V3& b, const V3& cc, const V3& n, float d) {
                 return OverlapCapsuleVsTriangle(c, axis, r, len, a, b, cc, n, d);
             }},
        };
        for (const Query& qu : queries) {
            qor::dtl::vector<unsigned short> out;
            qu.run(&out);
            const std::set<unsigned> got = AsSet(out);
            EXPECT_EQ(got.size(), out.size()) << what << " " << qu.kind << ": a face listed twice";
            for (unsigned short f : out) ASSERT_LT(f, faces) << what;
            for (unsigned f = 0; f < faces; ++f) {
                V3 a, b, cc;
                t.GetFace(f, a, b, cc);
                const V3 n = Cross(b - a, cc - a);
                if (!(Length(n) > 1e-6f)) continue;
                const V3 un = n * (1.0f / Length(n));
                if (qu.meets(a, b, cc, un, -Dot(un, a)))
                    EXPECT_TRUE(got.count(f)) << what << " " << qu.kind << " #" << q << " misses face " << f;
            }
            EXPECT_EQ(qu.run(nullptr), !out.empty() || qu.run(nullptr)) << what;
        }

        Ray3f ray{rng.Vec(-spread * 1.5f, spread * 1.5f), rng.UnitVec() * rng.Uniform(0.5f, 3.0f), 0.0f,
                  rng.Uniform(0.5f, 4.0f * spread)};
        float tTree = 0, tBrute = 0;
        const int hitTree = t.HitRay(ray, -1, tTree);
        const int hitBrute = BruteRay(t, ray, tBrute);
        ASSERT_EQ(hitTree >= 0, hitBrute >= 0) << what << " ray #" << q;
        EXPECT_NEAR(tTree, tBrute, 1e-5f * std::max(1.0f, std::fabs(tBrute))) << what << " ray #" << q;
        if (hitTree >= 0 && hitTree != hitBrute) {
            // Two faces at the same distance: either is the nearest.
            V3 a, b, cc;
            t.GetFace(unsigned(hitTree), a, b, cc);
            float tt;
            EXPECT_TRUE(TriTree::RayHitsTriangle(ray, a, b, cc, ray.mTMin, tBrute, tt)) << what;
        }
    }
}

} // namespace

TEST(TriTree, SoupsAndGridsAreFoundWhole)
{
    struct Case {
        const char* what;
        unsigned seed, n;
        float spread, size;
        bool grid;
        unsigned leaf;
        float minExtent;
        bool axesOnly;
    } cases[] = {
        {"small soup", 1, 40, 5, 1, false, 4, 1.5f, true},
        {"dense soup, all directions", 2, 2000, 10, 0.8f, false, 4, 0.5f, false},
        {"soup with leaves of one", 3, 500, 10, 0.5f, false, 1, 0.0f, false},
        {"height grid", 4, 0, 10, 0, true, 4, 1.5f, true},
    };
    for (const Case& c : cases) {
        CSoupTree t;
        Rng rng(c.seed);
        if (c.grid)
            Grid(t, 30, 0.6f, 0.8f);
        else
            RandomSoup(t, rng, c.n, c.spread, c.size);
        ASSERT_TRUE(t._rebuild(c.leaf, c.minExtent, c.axesOnly)) << c.what;
        ExpectWellFormed(t, t.NumFaces(), c.what);
        CheckQueries(t, rng, c.grid ? 9.0f : c.spread, c.what);
    }
}

TEST(TriTree, DeepChainsStayWithinTheStacks)
{
    // Pairs of faces ever farther out along x, y and z in turn: each split
    // peels off the outermost pair, so the tree would grow as deep as there
    // are pairs. The build stops at the depth the query stacks hold.
    CSoupTree t;
    for (int i = 0; i < 60; ++i) {
        V3 c{0, 0, 0};
        SetComp(c, i % 3, std::pow(10.0f, float(i / 3)));
        for (int r = 0; r < 2; ++r) {
            const V3 o{c.x + 0.1f * float(r), c.y + 0.1f * float(r), c.z};
            t.Add(o, {o.x + 0.01f, o.y + 0.02f, o.z}, {o.x, o.y, o.z + 0.02f});
        }
    }
    ASSERT_TRUE(t._rebuild(1, 0.0f, true));
    EXPECT_EQ(ExpectWellFormed(t, t.NumFaces(), "chain"), TriTree::kStackSize - 1);
    // A volume around everything lists every face exactly once.
    qor::dtl::vector<unsigned short> out;
    EXPECT_TRUE(t.HitSph({0, 0, 0}, 1e20f, &out));
    EXPECT_EQ(out.size(), 120u);
    EXPECT_EQ(AsSet(out).size(), 120u);
    // A ray at the innermost pair finds what testing every face finds.
    const Ray3f ray{{5, 0.005f, 0.005f}, {-1, 0, 0}, 0, 10};
    float d = 0, dBrute = 0;
    const int hit = t.HitRay(ray, -1, d);
    EXPECT_GE(hit, 0);
    EXPECT_EQ(hit, BruteRay(t, ray, dBrute));
    EXPECT_EQ(d, dBrute);
}

TEST(TriTree, LayoutAndQuantisation)
{
    // A flat mesh: the root range along z is padded to [-0.01, 0.01].
    CSoupTree flat;
    Grid(flat, 4, 1.0f, 0.0f);
    ASSERT_TRUE(flat._rebuild(4, 1.5f, true));
    EXPECT_FLOAT_EQ(flat.GetRootVol().mRanges[2].mMin, -0.01f);
    EXPECT_FLOAT_EQ(flat.GetRootVol().mRanges[2].mMax, 0.01f);
    // x spans [0, 4], padded by 4/255 each side; the step is a 255th of that.
    const float pad = 4.0f / 255.0f;
    EXPECT_FLOAT_EQ(flat.GetRootVol().mRanges[0].mMin, -pad);
    EXPECT_FLOAT_EQ(flat.GetQuant(0).mOffset, -pad);
    EXPECT_FLOAT_EQ(flat.GetQuant(0).mStep, (4.0f + 2 * pad) * 0.0039215689f);
    const TriTree::Node& root = flat.GetNodes()[0];
    EXPECT_EQ(root.mMin, 0);
    EXPECT_EQ(root.mMax, 255);

    // Centroids all on the split value: every face in the second half, no split.
    CSoupTree same;
    for (int i = 0; i < 20; ++i) same.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(same._rebuild(4, 0.0f, true));
    ASSERT_EQ(same.GetNodes().size(), 1u);
    EXPECT_EQ(same.GetNodes()[0].Kind(), unsigned(TriTree::eLeaf));
    EXPECT_EQ(same.GetNodes()[0].EndTri(), 20u);

    // No triangles: one leaf with an empty run, and no query reports a face.
    CSoupTree empty;
    ASSERT_TRUE(empty._rebuild(4, 1.5f, true));
    EXPECT_EQ(empty.GetNodes().size(), 1u);
    qor::dtl::vector<unsigned short> out;
    empty.HitSph({0, 0, 0}, 100.0f, &out);
    EXPECT_TRUE(out.empty());
    float t = 0;
    EXPECT_EQ(empty.HitRay({{0, 0, 5}, {0, 0, -1}, 0, 10}, -1, t), -1);
}

TEST(TriTree, RefusesMoreFacesThanIdsCanName)
{
    class CHuge : public TriTree {
    public:
        unsigned mCount;
        unsigned NumFaces() const override { return mCount; }
        V3 GetNormal(unsigned) const override { return {0, 0, 1}; }
        void GetFace(unsigned f, V3& a, V3& b, V3& c) const override
        {
            a = {float(f), 0, 0};
            b = {float(f) + 1, 0, 0};
            c = {float(f), 1, 0};
        }
    };
    CHuge huge;
    huge.mCount = 65536;
    EXPECT_FALSE(huge._rebuild(4, 1.5f, true));
    EXPECT_TRUE(huge.GetNodes().empty());
    EXPECT_FALSE(huge.HitSph({0, 0, 0}, 1e6f, nullptr));
    CHuge most;
    most.mCount = 65535;
    ASSERT_TRUE(most._rebuild(4, 1.5f, true));
    ExpectWellFormed(most, 65535, "65,535 faces");
}

TEST(TriTree, OutputHintsAndOneSidedRays)
{
    CSoupTree t;
    Grid(t, 8, 1.0f, 0.0f);
    ASSERT_TRUE(t._rebuild(4, 1.5f, true));
    qor::dtl::vector<unsigned short> out;
    ASSERT_TRUE(t.HitSph({3, 3, 0}, 0.5f, &out));
    const unsigned once = out.size();
    ASSERT_TRUE(t.HitSph({3, 3, 0}, 0.5f, &out));
    EXPECT_EQ(out.size(), 2 * once) << "the output is appended to, not cleared";
    EXPECT_TRUE(t.HitSph({3, 3, 0}, 0.5f, nullptr));
    EXPECT_FALSE(t.HitSph({3, 3, 5}, 0.5f, nullptr)) << "misses the root volume";

    const Ray3f down{{2.25f, 2.75f, 5}, {0, 0, -1}, 0, 10};
    float dist = 0;
    const int face = t.HitRay(down, -1, dist);
    ASSERT_GE(face, 0);
    EXPECT_FLOAT_EQ(dist, 5.0f);
    // A hint that is hit, and nothing nearer: the hint with its distance.
    float dHint = 0;
    EXPECT_EQ(t.HitRay(down, face, dHint), face);
    EXPECT_FLOAT_EQ(dHint, 5.0f);
    // A hint past the face count is ignored.
    EXPECT_EQ(t.HitRay(down, int(t.NumFaces()) + 3, dHint), face);
    // From below, the grid faces away: no hit, and the distance stays t max.
    EXPECT_EQ(t.HitRay({{2.25f, 2.75f, -5}, {0, 0, 1}, 0, 10}, -1, dist), -1);
    EXPECT_EQ(dist, 10.0f);
    // Ending short of the grid: no hit.
    EXPECT_EQ(t.HitRay({{2.25f, 2.75f, 5}, {0, 0, -1}, 0, 4.9f}, -1, dist), -1);
}

TEST(TriTree, CountersCountBuildsAndRays)
{
    CSoupTree t;
    Grid(t, 4, 1.0f, 0.0f);
    const TTriTreeCounters before = TriTree::GetCounters();
    ASSERT_TRUE(t._rebuild(4, 1.5f, true));
    float d;
    (void)t.HitRay({{1.2f, 1.7f, 2}, {0, 0, -1}, 0, 10}, -1, d);
    (void)t.HitSph({1, 1, 0}, 0.3f, nullptr);
    const TTriTreeCounters& after = TriTree::GetCounters();
    EXPECT_EQ(after.mTotalCreated, before.mTotalCreated + 1);
    EXPECT_EQ(after.mHitRayTotalCalls, before.mHitRayTotalCalls + 1);
    EXPECT_EQ(after.mHitRayTriHits, before.mHitRayTriHits + 1);
    EXPECT_GT(after.mHitVolNodesTested, before.mHitVolNodesTested);
    EXPECT_GT(after.mHitVolLeafTested, before.mHitVolLeafTested);
}

TEST(TriTree, ClosedMeshAndTiedHits)
{
    // A cube with outward faces: a ray from inside leaves through faces that
    // face along it, so it reports none; from outside it reports the near face.
    CSoupTree cube;
    const V3 c[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                     {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    for (const auto& q : quads) {
        cube.Add(c[q[0]], c[q[1]], c[q[2]]);
        cube.Add(c[q[0]], c[q[2]], c[q[3]]);
    }
    ASSERT_TRUE(cube._rebuild(1, 0.0f, false));
    float d = 0;
    EXPECT_EQ(cube.HitRay({{0.1f, 0.2f, 0.3f}, {1, 0.1f, 0.05f}, 0, 10}, -1, d), -1);
    const int face = cube.HitRay({{5, 0.2f, 0.3f}, {-1, 0, 0}, 0, 10}, -1, d);
    ASSERT_GE(face, 0);
    EXPECT_FLOAT_EQ(d, 4.0f);
    V3 a, b, cc;
    cube.GetFace(unsigned(face), a, b, cc);
    EXPECT_TRUE(a.x == 1 && b.x == 1 && cc.x == 1) << "the +x side";

    // Two copies of one face: the hit at the same distance tested last wins.
    CSoupTree twice;
    twice.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    twice.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(twice._rebuild(4, 1.5f, true));
    EXPECT_EQ(twice.HitRay({{0.2f, 0.2f, 1}, {0, 0, -1}, 0, 2}, -1, d), 1);
}

} // namespace tri_tree_test
} // namespace
