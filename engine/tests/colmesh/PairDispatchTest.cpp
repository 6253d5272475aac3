// The pair table: which cells answer, that exchanged orders agree, and the
// ground face loop's reductions on cooked grids.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cooked_mesh.h"
#include "phy/col/ColVec.h"
#include "phy/shapes/MeshShapes.h"
#include "phy/shapes/PairwiseTestDispatcher.h"
#include "phy/shapes/PrimitiveShapes.h"
#include "phy/shapes/ShapePairs.h"

namespace {
namespace pair_dispatch_test {

using namespace qor;
using namespace qor::phy;
using namespace qor::phy::col;
using namespace qor::phy::col::vec;
namespace cook = qor::tools::phycook;
constexpr auto Pose = qortest::AxisAnglePose;

// A stand-in for the type that has a table slot but no shape class.
struct TCylinderSlot : TShapeSphere {
    TCylinderSlot() : TShapeSphere(0.5f) {}
    EType GetType() const override { return eCylinder; }
};

struct DispatchFixture : ::testing::Test {
    const CPairwiseTestDispatcher dispatcher;
};

bool Near(const V3& a, const V3& b, float tol = 1e-4f) { return Length(a - b) <= tol; }

TContactManifold Empty()
{
    TContactManifold m{};
    return m;
}

TEST_F(DispatchFixture, EveryCellAnswersByItsLetter)
{
    qortest::TCookedMesh cube(cook::MakeBox({0.4f, 0.4f, 0.4f}));
    qortest::TCookedMesh grid(cook::MakeGrid(4, 4, 1.0f));
    const TShapeSphere sphere(0.5f);
    const TShapeCapsule capsule(0.3f, 0.6f);
    const TShapeBox box({0.4f, 0.4f, 0.4f});
    const TCylinderSlot cylinder;
    const TShapeConvexTriMesh convex(&cube.mDesc);
    const TShapePlane plane(0.0f, true);
    const TShapeGroundTriMesh ground(&grid.mDesc);
    const IShape* shapes[7] = {&sphere, &capsule, &box, &cylinder, &convex, &plane, &ground};
    // Every solid overlaps every other and sinks into the plane and ground.
    const GMat3x4<float> poses[7] = {
        Pose({}, {2, 2, 0.25f}), Pose({0, 0, 1.2f}, {2.1f, 2, 0.2f}),     Pose({0, 0, 0.3f}, {2, 2.1f, 0.25f}),
        Pose({}, {2, 2, 0.25f}), Pose({0.2f, 0.1f, 0}, {1.9f, 2, 0.25f}), Pose({}, {5, 5, 0}),
        Pose({}, {7, 7, 7})};
    const V3 shift{0.15f, 0.1f, 0.05f};
    // F cells: the cylinder, and planes or grounds against planes or grounds.
    auto never = [](int a, int b) { return a == 3 || b == 3 || (a >= 5 && b >= 5); };
    for (int a = 0; a < 7; ++a)
        for (int b = 0; b < 7; ++b) {
            SCOPED_TRACE(testing::Message() << "cell " << a << "," << b);
            GMat3x4<float> pb = poses[b];
            if (a == b && b < 5) {
                pb(0, 3) += shift.x;
                pb(1, 3) += shift.y;
                pb(2, 3) += shift.z;
            }
            const auto* cell = dispatcher.Lookup(IShape::EType(a), IShape::EType(b));
            ASSERT_NE(cell->mOverlapFn, nullptr);
            ASSERT_NE(cell->mContactFn, nullptr);
            TContactManifold m = Empty();
            m.mNumPoints = 7; // an F cell leaves the manifold alone
            const bool overlap = dispatcher.Overlap(shapes[a], poses[a], shapes[b], pb, nullptr);
            const bool contact = dispatcher.Contact(shapes[a], poses[a], shapes[b], pb, m, nullptr);
            if (never(a, b)) {
                EXPECT_FALSE(overlap);
                EXPECT_FALSE(contact);
                EXPECT_EQ(m.mNumPoints, 7u);
                continue;
            }
            EXPECT_TRUE(overlap);
            ASSERT_TRUE(contact);
            ASSERT_GT(m.mNumPoints, 0u);
            EXPECT_NEAR(Length(m.mNormal), 1.0f, 1e-4f);
            // The exchanged order gives the same contact turned round.
            TContactManifold r = Empty();
            ASSERT_TRUE(dispatcher.Contact(shapes[b], pb, shapes[a], poses[a], r, nullptr));
            EXPECT_EQ(dispatcher.Overlap(shapes[b], pb, shapes[a], poses[a], nullptr), overlap);
            ASSERT_EQ(r.mNumPoints, m.mNumPoints);
            EXPECT_TRUE(Near(r.mNormal, -m.mNormal));
            EXPECT_FLOAT_EQ(r.mDepth, m.mDepth);
            if (a != b)
                for (unsigned i = 0; i < m.mNumPoints; ++i) {
                    EXPECT_TRUE(Near(r.mPoints[i].mPointA, m.mPoints[i].mPointB));
                    EXPECT_TRUE(Near(r.mPoints[i].mPointB, m.mPoints[i].mPointA));
                    EXPECT_TRUE(Near(r.mPoints[i].mNormal, -m.mPoints[i].mNormal));
                    EXPECT_FLOAT_EQ(r.mPoints[i].mDepth, m.mPoints[i].mDepth);
                }
        }
}

TEST_F(DispatchFixture, TouchingIsNotOverlapping)
{
    const TShapeSphere s1(1.0f), s2(0.5f);
    const TShapePlane half(-1.0f, true), twoSided(-1.0f, false); // the plane z = 1
    EXPECT_FALSE(dispatcher.Overlap(&s1, Pose({}, {0, 0, 0}), &s2, Pose({}, {1.5f, 0, 0}), nullptr));
    EXPECT_TRUE(dispatcher.Overlap(&s1, Pose({}, {0, 0, 0}), &s2, Pose({}, {1.49f, 0, 0}), nullptr));
    // The plane's translation is not used: only its normal and offset.
    EXPECT_FALSE(dispatcher.Overlap(&s2, Pose({}, {0, 0, 1.5f}), &half, Pose({}, {0, 0, 9}), nullptr));
    EXPECT_TRUE(dispatcher.Overlap(&s2, Pose({}, {0, 0, 1.4f}), &half, Pose({}, {0, 0, 9}), nullptr));
    // Below a half-space is inside it; a two-sided plane is only near.
    EXPECT_TRUE(dispatcher.Overlap(&s2, Pose({}, {0, 0, -3}), &half, Pose({}, {}), nullptr));
    EXPECT_FALSE(dispatcher.Overlap(&s2, Pose({}, {0, 0, -3}), &twoSided, Pose({}, {}), nullptr));
    EXPECT_TRUE(dispatcher.Overlap(&s2, Pose({}, {0, 0, 0.6f}), &twoSided, Pose({}, {}), nullptr));
}

// A shape whose witnesses are scripted per ground face, so the loop's
// reductions show in which points survive: each witness adds one point at
// (face, index, 0), its depth, normal +z (-z when mFaceA is 1).
struct TScripted : TShapeBox {
    TScripted(EType type, float outerRadius) : TShapeBox({1, 1, 1}), mType(type) { mOuterRadius = outerRadius; }
    EType GetType() const override { return mType; }
    bool ContactWitness(const GMat3x4<float>&, const CTriMesh_Descriptor&, unsigned face,
                        TContactWitness& out) const override
    {
        for (const auto& [f, w] : mScript)
            if (f == face) {
                out = w;
                return true;
            }
        return false;
    }
    void AddContactFromWitness(const GMat3x4<float>&, const CTriMesh_Descriptor&, const TContactWitness& w,
                               TContactManifold& m) const override
    {
        TContactPoint p;
        p.mPointA = {float(w.mFaceB == kNoFace ? 100 : w.mFaceB), float(w.mIndexB == kNoFace ? 100 : w.mIndexB), 0};
        p.mPointB = p.mPointA;
        p.mNormal = {0, 0, w.mFaceA == 1 ? -1.0f : 1.0f};
        p.mDepth = w.mDepth;
        (void)m.AppendPoint(p);
    }
    EType mType;
    std::vector<std::pair<unsigned, TContactWitness>> mScript;
};

TContactWitness W(unsigned faceB, unsigned indexB, float depth, unsigned faceA = 0)
{
    TContactWitness w{};
    w.mFaceA = static_cast<std::uint16_t>(faceA);
    w.mFaceB = static_cast<std::uint16_t>(faceB);
    w.mIndexB = static_cast<std::uint16_t>(indexB);
    w.mDepth = depth;
    return w;
}

constexpr unsigned X = kNoFace;

TEST_F(DispatchFixture, FaceLoopKeepsEachFeatureOnce)
{
    // Two cells rising to a ridge at x = 1 (a valley when mid < 0). Faces 0
    // and 1 form the left cell, 2 and 3 the right; the ridge runs from
    // vertex 1 to vertex 4 as edge 1 of face 0 and edge 2 of face 3.
    qortest::TCookedMesh ridge(cook::MakeGrid(2, 1, 1.0f, {0, 0.05f, 0, 0, 0.05f, 0}));
    qortest::TCookedMesh valley(cook::MakeGrid(2, 1, 1.0f, {0, -0.05f, 0, 0, -0.05f, 0}));
    ASSERT_EQ(ridge.mDesc.mFaces[0].mNeighbour[1], 3);
    ASSERT_EQ(ridge.mDesc.mFaces[0].EdgeCode(1), 1u);
    ASSERT_EQ(valley.mDesc.mFaces[0].EdgeCode(1), 2u);
    struct TCase {
        const char* what;
        bool onValley;
        IShape::EType type;
        std::vector<std::pair<unsigned, TContactWitness>> script; // ground face, its witness
        std::vector<V3> points;                                   // (face, index) of the surviving points, in order
        float depth;
    };
    const std::vector<TCase> cases = {
        {"the ridge seen from both faces counts once",
         false,
         IShape::eSphere,
         {{0, W(0, 1, 0.2f)}, {3, W(3, 2, 0.4f)}},
         {{0, 1, 0}},
         0.2f},
        {"a face hides its neighbours' edges and its own corners",
         false,
         IShape::eSphere,
         {{0, W(0, X, 0.1f)}, {3, W(3, 2, 0.2f)}, {1, W(X, 4, 0.3f)}, {2, W(X, 5, 0.5f)}},
         {{0, 100, 0}, {100, 5, 0}},
         0.3f},
        {"an edge hides its end vertices, a vertex counts once",
         false,
         IShape::eSphere,
         {{0, W(0, 1, 0.2f)}, {1, W(X, 4, 0.3f)}, {2, W(X, 5, 0.4f)}, {3, W(X, 5, 0.4f)}},
         {{0, 1, 0}, {100, 5, 0}},
         0.3f},
        {"a box across a convex ridge keeps the shallower face in the first slot",
         false,
         IShape::eBox,
         {{0, W(0, X, 0.3f)}, {3, W(3, X, 0.1f)}},
         {{3, 100, 0}},
         0.1f},
        {"a box across a concave fold keeps both faces",
         true,
         IShape::eBox,
         {{0, W(0, X, 0.3f)}, {3, W(3, X, 0.1f)}},
         {{0, 100, 0}, {3, 100, 0}},
         0.2f},
        {"a sphere never merges faces",
         false,
         IShape::eSphere,
         {{0, W(0, X, 0.3f)}, {3, W(3, X, 0.1f)}},
         {{0, 100, 0}, {3, 100, 0}},
         0.2f},
        {"witnesses naming no feature are dropped",
         false,
         IShape::eSphere,
         {{0, W(X, X, 0.3f)}, {1, W(1, X, 0.1f)}},
         {{1, 100, 0}},
         0.1f},
    };
    const unsigned short faces[4] = {0, 1, 2, 3};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScripted shape(c.type, 0.01f);
        shape.mScript = c.script;
        const TShapeGroundTriMesh ground(c.onValley ? &valley.mDesc : &ridge.mDesc);
        TContactManifold m = Empty();
        ASSERT_TRUE(ContactSubMesh_Generic(&shape, Pose({}, {}), &ground, Pose({}, {}), faces, 4, m, nullptr));
        ASSERT_EQ(m.mNumPoints, c.points.size());
        for (unsigned i = 0; i < m.mNumPoints; ++i) EXPECT_TRUE(Near(m.mPoints[i].mPointA, c.points[i])) << i;
        EXPECT_FLOAT_EQ(m.mDepth, c.depth); // the mean, not the deepest
        EXPECT_TRUE(Near(m.mNormal, {0, 0, 1}));
    }
}

TEST_F(DispatchFixture, FaceLoopMergesPointsAndRejectsCancellingNormals)
{
    qortest::TCookedMesh grid(cook::MakeGrid(8, 8, 1.0f));
    const TShapeGroundTriMesh ground(&grid.mDesc);
    const unsigned short faces[40] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                      20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
    TContactManifold m = Empty();
    // Vertices 4 and 5 give points one apart: distinct for a small shape,
    // one point for a shape of outer radius 20 (a tenth of it is 2).
    TScripted small(IShape::eSphere, 1.0f), large(IShape::eSphere, 20.0f);
    small.mScript = large.mScript = {{0, W(X, 4, 0.1f)}, {1, W(X, 5, 0.3f)}};
    ASSERT_TRUE(ContactSubMesh_Generic(&small, Pose({}, {}), &ground, Pose({}, {}), faces, 2, m, nullptr));
    EXPECT_EQ(m.mNumPoints, 2u);
    ASSERT_TRUE(ContactSubMesh_Generic(&large, Pose({}, {}), &ground, Pose({}, {}), faces, 2, m, nullptr));
    EXPECT_EQ(m.mNumPoints, 1u);
    EXPECT_FLOAT_EQ(m.mDepth, 0.1f);

    // Opposite normals cancel: no contact, an emptied manifold.
    TScripted torn(IShape::eSphere, 1.0f);
    torn.mScript = {{0, W(X, 4, 0.1f, 0)}, {1, W(X, 5, 0.1f, 1)}};
    EXPECT_FALSE(ContactSubMesh_Generic(&torn, Pose({}, {}), &ground, Pose({}, {}), faces, 2, m, nullptr));
    EXPECT_EQ(m.mNumPoints, 0u);
    EXPECT_EQ(m.mDepth, 0.0f);

    // Forty vertex witnesses overflow the manifold: it keeps the deepest 32.
    TScripted many(IShape::eSphere, 0.01f);
    for (unsigned f = 0; f < 40; ++f) many.mScript.push_back({f, W(X, f, 0.01f * float(f + 1))});
    ASSERT_TRUE(ContactSubMesh_Generic(&many, Pose({}, {}), &ground, Pose({}, {}), faces, 40, m, nullptr));
    ASSERT_EQ(m.mNumPoints, TContactManifold::kMaxPoints);
    for (unsigned i = 0; i < m.mNumPoints; ++i) EXPECT_GE(m.mPoints[i].mDepth, 0.085f);
    EXPECT_NEAR(m.mDepth, 0.01f * (9 + 40) / 2.0f, 1e-5f);

    // No faces, or no witness: false.
    EXPECT_FALSE(ContactSubMesh_Generic(&many, Pose({}, {}), &ground, Pose({}, {}), faces, 0, m, nullptr));
}

TEST_F(DispatchFixture, FaceLoopStopsMergingAfterFourPasses)
{
    // A dome (every edge and corner convex, so each face neighbours all the
    // faces around its corners) under a box with nineteen face witnesses.
    // Each pass merges a witness into its first earlier neighbour, the
    // shallower one standing for both, and a merge that touched more than
    // one neighbour asks for another pass. Here every pass asks for
    // another; the fourth leaves faces 71 and 52 neighbouring, which a
    // fifth pass would merge.
    std::vector<float> heights;
    for (unsigned j = 0; j <= 8; ++j)
        for (unsigned i = 0; i <= 8; ++i) {
            const float x = float(i) - 4.0f, y = float(j) - 4.0f;
            heights.push_back(-0.05f * x * x - 0.07f * y * y);
        }
    qortest::TCookedMesh dome(cook::MakeGrid(8, 8, 1.0f, heights));
    const TShapeGroundTriMesh ground(&dome.mDesc);
    const std::pair<unsigned, float> witnesses[] = {{123, 0.53f}, {79, 0.45f},  {78, 0.06f},  {82, 0.48f}, {39, 0.32f},
                                                    {102, 0.53f}, {71, 0.03f},  {35, 0.12f},  {16, 0.45f}, {93, 0.26f},
                                                    {51, 0.23f},  {88, 0.30f},  {104, 0.39f}, {52, 0.10f}, {84, 0.14f},
                                                    {125, 0.48f}, {106, 0.43f}, {110, 0.21f}, {18, 0.54f}};
    TScripted box(IShape::eBox, 0.01f);
    std::vector<unsigned short> faces;
    for (const auto& [f, depth] : witnesses) {
        box.mScript.push_back({f, W(f, X, depth)});
        faces.push_back(static_cast<unsigned short>(f));
    }
    TContactManifold m = Empty();
    ASSERT_TRUE(ContactSubMesh_Generic(&box, Pose({}, {}), &ground, Pose({}, {}), faces.data(),
                                       static_cast<unsigned>(faces.size()), m, nullptr));
    const std::pair<unsigned, float> survivors[] = {{71, 0.03f}, {78, 0.06f}, {52, 0.10f}, {110, 0.21f}};
    ASSERT_EQ(m.mNumPoints, 4u);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_TRUE(Near(m.mPoints[i].mPointA, {float(survivors[i].first), 100, 0})) << i;
        EXPECT_FLOAT_EQ(m.mPoints[i].mDepth, survivors[i].second) << i;
    }

    // The two left neighbouring: on their own, one pass merges them.
    TScripted pair(IShape::eBox, 0.01f);
    pair.mScript = {{71, W(71, X, 0.03f)}, {52, W(52, X, 0.10f)}};
    const unsigned short two[2] = {71, 52};
    ASSERT_TRUE(ContactSubMesh_Generic(&pair, Pose({}, {}), &ground, Pose({}, {}), two, 2, m, nullptr));
    ASSERT_EQ(m.mNumPoints, 1u);
    EXPECT_TRUE(Near(m.mPoints[0].mPointA, {71, 100, 0}));
}

TEST_F(DispatchFixture, ShapesMeetGroundsThroughTheTable)
{
    // Two coplanar triangles share the diagonal under the sphere: one point.
    qortest::TCookedMesh cell(cook::MakeGrid(1, 1, 1.0f));
    const TShapeGroundTriMesh ground(&cell.mDesc);
    const TShapeSphere sphere(0.5f);
    TContactManifold m = Empty();
    // The ground's pose is ignored: its vertices are world positions.
    ASSERT_TRUE(
        dispatcher.Contact(&sphere, Pose({}, {0.5f, 0.5f, 0.4f}), &ground, Pose({0.3f, 0, 0}, {5, 5, 5}), m, nullptr));
    EXPECT_EQ(m.mNumPoints, 1u);
    EXPECT_TRUE(Near(m.mNormal, {0, 0, 1}));
    EXPECT_NEAR(m.mDepth, 0.1f, 1e-5f);
    EXPECT_TRUE(dispatcher.Overlap(&ground, Pose({}, {}), &sphere, Pose({}, {0.5f, 0.5f, 0.4f}), nullptr));
    EXPECT_FALSE(dispatcher.Overlap(&sphere, Pose({}, {0.5f, 0.5f, 0.6f}), &ground, Pose({}, {}), nullptr));
    EXPECT_FALSE(dispatcher.Contact(&sphere, Pose({}, {3, 3, 0.2f}), &ground, Pose({}, {}), m, nullptr));

    // A convex cube resting on the grid collides through the face loop and
    // through its own mesh test, with or without listed faces.
    qortest::TCookedMesh cube(cook::MakeBox({0.2f, 0.2f, 0.2f}));
    const TShapeConvexTriMesh convex(&cube.mDesc);
    const auto pose = Pose({}, {0.5f, 0.5f, 0.15f});
    ASSERT_TRUE(dispatcher.Contact(&convex, pose, &ground, Pose({}, {}), m, nullptr));
    EXPECT_TRUE(Near(m.mNormal, {0, 0, 1}));
    EXPECT_NEAR(m.mDepth, 0.05f, 1e-4f);
    EXPECT_GE(m.mNumPoints, 4u);
    const unsigned short faces[2] = {0, 1};
    TContactManifold n = Empty();
    ASSERT_TRUE(convex.TestVsTriMesh(pose, &ground, Pose({}, {}), faces, 2, nullptr, &n, nullptr));
    EXPECT_EQ(n.mNumPoints, m.mNumPoints);
    EXPECT_TRUE(convex.TestVsTriMesh(pose, &ground, Pose({}, {}), nullptr, 0, nullptr, nullptr, nullptr));
    EXPECT_FALSE(
        convex.TestVsTriMesh(Pose({}, {0.5f, 0.5f, 0.3f}), &ground, Pose({}, {}), faces, 2, nullptr, nullptr, nullptr));
}

} // namespace pair_dispatch_test
} // namespace
