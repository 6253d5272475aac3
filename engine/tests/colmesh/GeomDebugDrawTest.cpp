// Debug drawing of geoms and worlds: which shapes are drawn, in which colours.
#include <gtest/gtest.h>

#include <vector>

#include "NullGuiDebugObj.h"
#include "cooked_mesh.h"
#include "phy/world/CUniverse.h"
#include "phy/world/Physics.h"
#include "vyn/GuiDebug.h"

namespace {
namespace geom_debug_draw_test {

using namespace qor;
using namespace qor::phy;
namespace cook = qor::tools::phycook;
using V3 = GVec3<float>;
using V4 = GVec4<float>;

const TPosQuatPhy kIdentity{{0, 0, 0}, {0, 0, 0, 1}};
TPosQuatPhy At(const V3& p) { return {p, {0, 0, 0, 1}}; }

// Records the colours of posed spheres and boxes (the shapes) and lines.
struct TRecorder : qortest::CNullGuiDebugObj {
    void DrawSphere(const Mat3x4&, float, int, int, const Vec4& line, const Vec4& fill) override
    {
        mShapes.push_back({line, fill});
    }
    void DrawBox(const Mat3x4&, const Vec3&, const Vec4& line, const Vec4& fill) override
    {
        mShapes.push_back({line, fill});
    }
    void DrawTriangle(const Vec3&, const Vec3&, const Vec3&, const Vec4&, const Vec4&) override { ++mTriangles; }
    void DrawLine(const Vec3&, const Vec3&, const Vec4& c) override { mLines.push_back(c); }
    void DrawAxis(const Mat3x4&, float) override { ++mAxes; }
    void DrawAABB(const Vec3&, const Vec3&, const Vec4& c, const Vec4&) override { mVolumes.push_back(c); }
    void DrawCapsule(const Mat3x4&, float, float, int, int, const Vec4& line, const Vec4&) override
    {
        mVolumes.push_back(line); // a swept volume
    }
    // Frame origins come filled, spherical volumes outlined.
    void DrawSphere(const Vec3&, float, int, int, const Vec4& line, const Vec4& fill) override
    {
        (line.w > 0 ? mVolumes : mPoints).push_back(line.w > 0 ? line : fill);
    }

    struct TDraw {
        V4 line, fill;
    };
    std::vector<TDraw> mShapes;
    std::vector<V4> mLines, mVolumes, mPoints;
    int mTriangles = 0, mAxes = 0;
};

TEST(GeomDebugDraw, ShapesInTheGeomColourWithTrailAndPrediction)
{
    CPhysics physics;
    CUniverse w{physics, CUniverse::TParams{}};
    CGeom* still = w.CreateGeomSphere(0.5f, kIdentity, kIdentity, CGeom::eStatic);
    CGeom* mover = w.CreateGeomBox({1, 1, 1}, At({5, 0, 0}), kIdentity, CGeom::eContinuous);
    struct TCase {
        CGeom* geom;
        V4 colour;
    } cases[] = {{still, {1, 1, 1, 1}}, {mover, {0, 1, 1, 1}}};
    for (const TCase& t : cases) {
        TRecorder r;
        t.geom->DrawDebug(&r); // default flags: the outline only while still
        ASSERT_EQ(r.mShapes.size(), 1u);
        EXPECT_EQ(r.mShapes[0].line, t.colour);
        EXPECT_EQ(r.mShapes[0].fill, (V4{0, 0, 0, 0}));
    }

    // Moving: four predicted places in half the colour, fading in; a
    // continuous geom also shows its path.
    mover->MovePQ(At({6, 0, 0}), 1.0f);
    TRecorder r;
    mover->DrawDebug(&r);
    ASSERT_EQ(r.mShapes.size(), 5u);
    const float alphas[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.mShapes[1 + i].line, (V4{0, 0.5f, 0.5f, alphas[i]})) << i;
    ASSERT_EQ(r.mLines.size(), 1u);
    EXPECT_EQ(r.mLines[0], (V4{1, 0, 0, 0.5f}));

    // After a step: trail, velocities, frames and volume on request.
    mover->SyncMoved(0.25f);
    TRecorder all;
    mover->mDrawDebugFlags = 0x100 | 0x400 | 0x80 | 0x800;
    mover->DrawDebug(&all);
    ASSERT_EQ(all.mShapes.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(all.mShapes[i].line, (V4{0, 1, 1, alphas[i]})) << i;
    EXPECT_EQ(all.mAxes, 2);
    EXPECT_EQ(all.mPoints, (std::vector<V4>{{1, 0, 0, 1}, {0, 1, 0, 1}}));
    ASSERT_GE(all.mLines.size(), 3u);
    EXPECT_EQ(all.mLines[0], (V4{1, 0, 1, 0.5f}));
    EXPECT_EQ(all.mLines[1], (V4{0, 1, 1, 0.5f}));
    EXPECT_EQ(all.mLines[2], (V4{1, 0, 0, 0.5f})); // the path, still moving
    EXPECT_EQ(all.mVolumes, (std::vector<V4>{{1, 0, 1, 0.5f}}));
    mover->DrawDebug(nullptr); // nothing to draw on
}

TEST(GeomDebugDraw, WorldDrawsGeomsByStateAndGroundInYellow)
{
    qortest::TCookedMesh grid(cook::MakeGrid(1, 1, 1.0f));
    CShapeManager shapes;
    CPhysics physics;
    CUniverse w{physics, CUniverse::TParams{}};
    CGeom* ground = w.CreateGeomGTM(&shapes, shapes.RegisterShape(res::CResLock(&grid.mRes), false, nullptr));
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->GetDebugColour(), (V4{1, 1, 0, 1}));
    w.CreateGeomSphere(0.5f, kIdentity, kIdentity, 0);
    CGeom* off = w.CreateGeomSphere(0.5f, At({3, 0, 0}), kIdentity, 0);
    off->SetEnabled(false);

    TRecorder r;
    vyn::dbg::AddGuiDebug(&r);
    const phyUniverse handle(w.mWeak);
    handle.DrawDebug(0x1 | 0x8);
    vyn::dbg::RemoveGuiDebug(&r);
    EXPECT_EQ(r.mTriangles, 0); // the ground's default word draws its edges as lines
    EXPECT_FALSE(r.mLines.empty());
    for (const V4& c : r.mLines) EXPECT_EQ(c, (V4{1, 1, 0, 1}));
    ASSERT_EQ(r.mShapes.size(), 2u);
    EXPECT_EQ(r.mShapes[0].line, (V4{0, 1, 1, 1}));
    EXPECT_EQ(r.mShapes[1].line, (V4{0.5f, 0, 0.5f, 1})); // disabled
    EXPECT_FALSE(w.mBVDirty);
    EXPECT_EQ(r.mVolumes.back(), (V4{1, 0.5f, 0.5f, 1}));

    const std::size_t drawn = r.mShapes.size();
    handle.DrawDebug(0x1); // nothing registered: nothing drawn
    EXPECT_EQ(r.mShapes.size(), drawn);
}

} // namespace geom_debug_draw_test
} // namespace
