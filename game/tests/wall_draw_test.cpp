// The walls headless, as the package holds their templates: a barrier's
// wall object takes a mesh of 4n vertices and 12n indices in the quad order,
// its vertices on the perimeter (at the ice and 1.5 up), hidden until shown;
// a shot area's marker is the same along its rectangle, 0.5 high.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gal/api/galMesh.h"
#include "game/Barrier.h"
#include "game/ShotAreas.h"
#include "package_fixture.h"

namespace wall_draw_test {

using namespace qor;

namespace {

using V = GVec3<float>;

class WallDraw : public playtest::CPackageRenderTest {
protected:
    // The wall's vertices in rink coordinates (frame position added) and
    // its indices rebased onto them.
    static void Read(const gfxScnObj& wall, std::vector<V>& world, std::vector<unsigned>& indices)
    {
        ASSERT_GT(wall.GetNumVisuals(), 0);
        const galMesh mesh = wall.GetVisual(0).GetMesh();
        ASSERT_TRUE(mesh.Lock());
        const galMeshData data = mesh.LockedData();
        const gal::CGeometryBuffer::TRange* range = mesh.mGeometry->GetRange();
        const unsigned first = range ? range->mFirstVertex : 0u;
        V origin;
        wall.GetFrame().GetPos(origin);
        for (unsigned v = 0; v < data.VtxCount(); ++v) {
            const V p = data.Positions()[v];
            world.emplace_back(origin.x + p.x, origin.y + p.y, origin.z + p.z);
        }
        for (unsigned i = 0; i < data.IdxCount(); ++i) indices.push_back(data.Indices()[i] - first);
        EXPECT_TRUE(mesh.Unlock());
    }
};

TEST_F(WallDraw, BarrierWallStandsOnItsPerimeter)
{
    if (IsSkipped() || HasFatalFailure()) return;
    const V corners[] = {V(18, 66, 0), V(26, 66, 0), V(26, 70, 0), V(18, 70, 0)};
    auto* perimeter = new TPolyline;
    for (const V& c : corners) (void)perimeter->mPoints.push_back(c);
    (void)perimeter->mPoints.push_back(corners[0]);
    CBarrier barrier;
    barrier.SetPerimeter(perimeter);
    barrier.GenerateVisuals(mScene, mGfx.GetManager());
    ASSERT_TRUE(barrier.mObject.IsOk()) << "graphics/vrel_masterpath_red.grp is in the package";
    EXPECT_TRUE(mScene.FindGroup(vyn::HashString<vyn::CHStrMgrNS>("Barriers")).IsOk());
    EXPECT_FALSE(barrier.mObject.IsEnabled()) << "hidden until the wave announcement";
    std::vector<V> world;
    std::vector<unsigned> indices;
    Read(barrier.mObject, world, indices);
    const unsigned n = 5;
    ASSERT_EQ(world.size(), 4u * n);
    ASSERT_EQ(indices.size(), 12u * n);
    for (unsigned i = 0; i < n; ++i) {
        const V& a = perimeter->mPoints[i];
        const V& b = perimeter->mPoints[(i + 1) % n];
        const V want[4] = {V(a.x, a.y, 0), V(b.x, b.y, 0), V(a.x, a.y, 1.5f), V(b.x, b.y, 1.5f)};
        for (unsigned k = 0; k < 4; ++k) {
            EXPECT_NEAR(world[4 * i + k].x, want[k].x, 1e-4f) << i << " " << k;
            EXPECT_NEAR(world[4 * i + k].y, want[k].y, 1e-4f) << i << " " << k;
            EXPECT_NEAR(world[4 * i + k].z, want[k].z, 1e-4f) << i << " " << k;
        }
        const unsigned q = 4 * i;
        const std::vector<unsigned> order = {q + 2, q + 1, q,     q,     q + 1, q + 2,
                                             q + 2, q + 3, q + 1, q + 1, q + 3, q + 2};
        EXPECT_EQ(std::vector<unsigned>(indices.begin() + 12 * i, indices.begin() + 12 * i + 12), order) << i;
    }
    barrier.SetVisible(true);
    EXPECT_TRUE(barrier.mObject.IsEnabled());
}

TEST_F(WallDraw, ShotAreaMarkerRunsRoundItsRectangle)
{
    if (IsSkipped() || HasFatalFailure()) return;
    TShootArea area;
    area.mMinX = 16;
    area.mMinY = 93.5f;
    area.mWidth = 12;
    area.mDepth = 6;
    GenerateShootAreaVisuals(area, mScene, mGfx.GetManager());
    ASSERT_TRUE(area.mVisual.IsOk());
    EXPECT_FALSE(area.mVisual.IsEnabled());
    std::vector<V> world;
    std::vector<unsigned> indices;
    Read(area.mVisual, world, indices);
    ASSERT_EQ(world.size(), 16u);
    ASSERT_EQ(indices.size(), 48u);
    // Corners (minX, maxY), (maxX, maxY), (maxX, minY), (minX, minY); the
    // last side closes the ring back to the first corner.
    const V first(16, 99.5f, 0), last(16, 93.5f, 0);
    EXPECT_NEAR(world[0].y, first.y, 1e-4f);
    EXPECT_NEAR(world[13].x, first.x, 1e-4f);
    EXPECT_NEAR(world[13].y, first.y, 1e-4f);
    EXPECT_NEAR(world[12].y, last.y, 1e-4f);
    EXPECT_NEAR(world[15].z, 0.5f, 1e-4f);
    qor::dtl::vector<TShootArea> areas;
    (void)areas.push_back(area);
    SetShootAreasHidden(areas);
    EXPECT_FALSE(areas[0].mVisual.IsEnabled());
}

} // namespace

} // namespace wall_draw_test
