// The rigid system's handle beyond the primitive bodies: bodies on convex
// meshes of the shape manager, debug drawing by flag and the broad phase's
// optimisation.
#include <fstream>
#include <sstream>
#include <string>

#include "NullGuiDebugObj.h"
#include "dyn_fixture.h"
#include "phy/res/ShapeManager.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "vyn/GuiDebug.h"
#include "vyn/streams/MemInputStream.h"

namespace {
namespace rigid_system_handle_test {

using namespace qortest;
using namespace qor::phy;
using qor::phyCRS;
using qor::phyRigid;

using Handle = DynWorld;
using Vec4 = qor::GVec4<float>;

// A parsed copy of a mesh document of the fuzz corpus.
struct TMeshDoc {
    explicit TMeshDoc(const char* file)
    {
        std::ifstream in(std::string(QOR_SOURCE_DIR) + "/fuzz/corpus/phy_meshdesc/" + file);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        qor::vyn::CMemInputStream stream(all.c_str(), static_cast<unsigned int>(all.size()));
        qor::res::TTextError error;
        ok = qor::res::CTextParser::Load(&stream, doc, &error);
    }
    qor::res::CUnmanagedRes doc;
    bool ok = false;
};

TEST_F(Handle, ConvexBodiesTakeOnlyClosedConvexMeshes)
{
    phyCRS crs = MakeCRS();
    qor::phyShapeManager shapes = physics.GetShapeManager();
    TMeshDoc cube("cube.txt"), ground("open_ground.txt");
    ASSERT_TRUE(cube.ok);
    ASSERT_TRUE(ground.ok);
    const TShapeId cubeId = shapes.RegisterShape(qor::res::CResLock(&cube.doc), false, nullptr);
    const TShapeId groundId = shapes.RegisterShape(qor::res::CResLock(&ground.doc), false, nullptr);
    ASSERT_NE(cubeId, kNoShape);
    ASSERT_NE(groundId, kNoShape);

    phyRigid hull = crs.CreateRigidConvex(cubeId, At(0, 0, 3), kNoOffset);
    ASSERT_TRUE(hull.IsOk());
    EXPECT_FALSE(crs.CreateRigidConvex(groundId, At(3, 0, 3), kNoOffset).IsOk()); // open: no inside
    EXPECT_FALSE(crs.CreateRigidConvex(kNoShape, At(3, 0, 3), kNoOffset).IsOk());
    EXPECT_EQ(crs.GetNumRigids(), 1u);
    RunWorld(2.0f); // the unit cube (half size 1) lands on a face
    EXPECT_NEAR(hull.GetPQ().p.z, 1.0f, 0.05f);

    // A reference to anything but a mesh resource makes no body and leaves
    // no shape behind.
    const unsigned before = shapes.GetNumShapes();
    qor::res::CResRef notMesh(qor::res::CResLock(&cube.doc));
    EXPECT_FALSE(crs.CreateRigidConvex(notMesh, At(0, 3, 3), kNoOffset).IsOk());
    EXPECT_EQ(shapes.GetNumShapes(), before);
    EXPECT_FALSE(phyCRS().CreateRigidConvex(cubeId, At(0, 0, 3), kNoOffset).IsOk());

    hull.Destroy();
    (void)shapes.ReleaseShape(cubeId);
    (void)shapes.ReleaseShape(groundId);
}

class CRecorder : public qortest::CNullGuiDebugObj {
public:
    void DrawLine(const Vec3&, const Vec3&, const Vec4& c) override { mLines.push_back(c); }
    void DrawSphere(const Vec3&, float r, int, int, const Vec4& c, const Vec4&) override
    {
        mSpheres.push_back(c);
        mRadii.push_back(r);
    }
    void DrawAxis(const Vec3&, const Quat&, float) override { ++mAxes; }
    void DrawAxis(const Mat3x4&, float) override { ++mAxes; }
    void DrawBox(const Mat3x4&, const Vec3&, const Vec4& c, const Vec4&) override
    {
        ++mBoxes;
        mBoxColours.push_back(c);
    }
    void DrawTriangle(const Vec3&, const Vec3&, const Vec3&, const Vec4&, const Vec4&) override { ++mTriangles; }
    void Clear()
    {
        mLines.clear();
        mSpheres.clear();
        mRadii.clear();
        mBoxColours.clear();
        mAxes = mBoxes = mTriangles = 0;
    }
    std::vector<Vec4> mLines, mSpheres, mBoxColours;
    std::vector<float> mRadii;
    int mAxes = 0, mBoxes = 0, mTriangles = 0;
};

TEST_F(Handle, DebugDrawingFollowsTheFlags)
{
    phyCRS crs = MakeCRS();
    crs.Get()->mFreezing = false;
    phyRigid box = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f), kNoOffset);
    RunWorld(0.25f); // resting: a contact of four aged points
    CRecorder rec;
    crs.DrawDebug(0x100); // no drawer registered: nothing happens
    qor::vyn::dbg::AddGuiDebug(&rec);

    crs.DrawDebug(0x100);
    ASSERT_EQ(rec.mSpheres.size(), 4u);
    for (const Vec4& c : rec.mSpheres) EXPECT_EQ(c, (Vec4{0, 1, 0, 0.5f})); // aged points are green
    EXPECT_NEAR(rec.mRadii[0], 0.1f, 1e-6f);                                // aged beyond the largest size
    EXPECT_EQ(rec.mTriangles, 1);
    EXPECT_EQ(rec.mLines.size(), 4u); // each point's correction

    struct Case {
        std::uint32_t flags;
        int axes, boxes;
        std::size_t lines;
    } cases[] = {
        {0x1, 3, 0, 0},  // centre of mass, pivot and shape frames
        {0x41, 3, 1, 0}, // and the inertia box
        {0x10, 0, 0, 2}, // linear and angular velocity
        {0x0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        rec.Clear();
        crs.DrawDebug(c.flags);
        EXPECT_EQ(rec.mAxes, c.axes) << c.flags;
        EXPECT_EQ(rec.mBoxes, c.boxes) << c.flags;
        EXPECT_EQ(rec.mLines.size(), c.lines) << c.flags;
    }

    // The shape's colour tells the body's state: layer 0 black, kinematic green.
    struct Colour {
        bool kinematic;
        Vec4 colour;
    } colours[] = {{false, {0, 0, 0, 1}}, {true, {0, 1, 0, 1}}};
    for (const Colour& c : colours) {
        box.SetKinematic(c.kinematic);
        rec.Clear();
        crs.DrawDebug(0x2);
        ASSERT_EQ(rec.mBoxColours.size(), 1u);
        EXPECT_EQ(rec.mBoxColours.front(), c.colour) << c.kinematic;
    }
    box.SetKinematic(false);

    // The continuous-collision marks: red when the fallback time is short.
    rec.Clear();
    box.Get()->mFallbackTime = 0.001f;
    crs.DrawDebug(0x20);
    ASSERT_EQ(rec.mSpheres.size(), 1u);
    EXPECT_EQ(rec.mSpheres[0], (Vec4{1, 0, 0, 1}));
    qor::vyn::dbg::RemoveGuiDebug(&rec);
}

TEST_F(Handle, PredictedGeomsSweepTheStepAhead)
{
    for (bool predict : {false, true}) {
        phyCRS crs = MakeCRS();
        crs.Get()->mPredictGeoms = predict;
        phyRigid ball = crs.CreateRigidSphere(0.25f, At(0, 0, 3), kNoOffset);
        ball.SetVel({2, 0, 0});
        crs.SingleStep();
        const CGeom& g = *ball.Get()->mGeom;
        const float step = 1.0f / 64.0f;
        if (!predict) {
            EXPECT_EQ(g.mMoveTime, 0.0f);
            continue;
        }
        EXPECT_FLOAT_EQ(g.mMoveTime, step);
        // From where the body is now, along its velocities.
        crs.Get()->PredictGeom(0.5f);
        const CRigid& r = *ball.Get();
        const GVec3<float> ahead = g.PredictPos(0.5f);
        EXPECT_NEAR(ahead.x, r.mPos.x + 0.5f * r.mVel.x, 1e-5f);
        EXPECT_NEAR(ahead.z, r.mPos.z + 0.5f * r.mVel.z, 1e-5f);
        EXPECT_LT(r.mVel.z, 0.0f);
        RunWorld(2.0f); // lands and rests as without prediction
        EXPECT_NEAR(ball.GetPQ().p.z, 0.25f, 0.01f);
        crs.Destroy();
    }
}

TEST_F(Handle, OptimizeLeavesTheSystemAsItIs)
{
    phyCRS crs = MakeCRS();
    phyRigid box = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f), kNoOffset);
    crs.Optimize(1.0f, 2);
    RunWorld(1.0f);
    EXPECT_NEAR(box.GetPQ().p.z, 0.5f, 0.01f);
    phyCRS().Optimize(1.0f, 0); // an empty handle does nothing
}

} // namespace rigid_system_handle_test
} // namespace
