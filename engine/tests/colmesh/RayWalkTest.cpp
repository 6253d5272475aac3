// Walks over cooked grounds: across faces to the end of the length, off the
// border when asked to reflect, stopped by an unwalkable face, never
// started beside the mesh, and ended at a defined point on a face without
// area.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cooked_mesh.h"
#include "phy/base/Materials.h"
#include "phy/col/ColVec.h"
#include "phy/helpers/RayCastOnTriMesh.h"

namespace {
namespace ray_walk_test {

using namespace qor;
using namespace qor::phy;
using namespace qor::phy::col::vec;
namespace cook = qor::tools::phycook;
using TWalk = CQueryRayCastOnTriMeshResults;

bool Near(const V3& a, const V3& b, float tol = 1e-3f) { return Length(a - b) <= tol; }

// Runs a walk to its end; the reports in order.
std::vector<phyRayOnTriMeshHitReport> Walk(TWalk& w, bool reflect = false)
{
    std::vector<phyRayOnTriMeshHitReport> out;
    phyRayOnTriMeshHitReport r;
    if (!w.First(r)) return out;
    out.push_back(r);
    for (int i = 0; i < 200 && (reflect ? w.Reflect(r) : w.Next(r)); ++i) out.push_back(r);
    out.push_back(r);
    return out;
}

TEST(RayWalk, CrossesAGroundToTheEndOfItsLength)
{
    qortest::TCookedMesh grid(cook::MakeGrid(6, 3, 1.0f));
    TWalk w;
    ASSERT_EQ(w.Init(0, &grid.mDesc, {0.5f, 1.3f, 5}, {1, 0, 0}, 4.0f, 0.01f, nullptr), 0);
    const auto steps = Walk(w);
    ASSERT_GT(steps.size(), 4u) << "one step per face crossed";
    float last = -1;
    for (const auto& s : steps) {
        EXPECT_NEAR(s.mNext.mPoint.z, 0.0f, 1e-5f);
        EXPECT_NEAR(s.mNext.mPoint.y, 1.3f, 1e-3f);
        EXPECT_GE(s.mNext.mDistance, last);
        last = s.mNext.mDistance;
    }
    EXPECT_TRUE(Near(steps.back().mNext.mPoint, {4.5f, 1.3f, 0}));
    EXPECT_FLOAT_EQ(steps.back().mNext.mDistance, 4.0f);

    // A length ending inside the start face: one report, at that length.
    TWalk shortWalk;
    ASSERT_EQ(shortWalk.Init(0, &grid.mDesc, {0.2f, 0.8f, 1}, {1, 0, 0}, 0.3f, 0.01f, nullptr), 0);
    phyRayOnTriMeshHitReport r;
    ASSERT_TRUE(shortWalk.First(r));
    EXPECT_EQ(r.mNext.mType, TPointOnTriangleFeature::eFace);
    EXPECT_FLOAT_EQ(r.mNext.mDistance, 0.3f);
    EXPECT_FALSE(shortWalk.Next(r));

    // Beside the mesh nothing lies below: no walk.
    TWalk beside;
    EXPECT_LT(beside.Init(0, &grid.mDesc, {-3, 1, 5}, {1, 0, 0}, 2, 0.01f, nullptr), 0);
    EXPECT_FALSE(beside.First(r));
}

TEST(RayWalk, BorderEndsOrReflects)
{
    qortest::TCookedMesh grid(cook::MakeGrid(3, 2, 1.0f));
    TWalk stop;
    ASSERT_EQ(stop.Init(0, &grid.mDesc, {1.5f, 0.6f, 1}, {1, 0, 0}, 4.0f, 0.01f, nullptr), 0);
    const auto ended = Walk(stop);
    EXPECT_NEAR(ended.back().mCurrent.mPoint.x, 3.0f, 1e-3f);
    EXPECT_LT(ended.back().mCurrent.mDistance, 4.0f);

    // Mirrored off the border at x = 3, it ends 2.5 m back from there.
    TWalk mirror;
    mirror.SetReflectionCoeff(1.0f);
    ASSERT_EQ(mirror.Init(TWalk::eReflectAtBoundary, &grid.mDesc, {1.5f, 0.6f, 1}, {1, 0, 0}, 4.0f, 0.01f, nullptr), 0);
    const auto back = Walk(mirror);
    EXPECT_TRUE(Near(back.back().mNext.mPoint, {0.5f, 0.6f, 0}, 2e-3f));
    EXPECT_FLOAT_EQ(back.back().mNext.mDistance, 4.0f);

    // A coefficient of 0 slides along the border instead.
    TWalk slide;
    ASSERT_EQ(slide.Init(TWalk::eReflectAtBoundary, &grid.mDesc, {0.5f, 1.0f, 1}, V3{1, 1, 0} * (1 / std::sqrt(2.0f)),
                         2.0f, 0.01f, nullptr),
              0);
    const auto along = Walk(slide);
    EXPECT_NEAR(along.back().mNext.mPoint.y, 2.0f, 2e-3f);
    EXPECT_NEAR(along.back().mNext.mPoint.x, 1.5f + (2.0f - std::sqrt(2.0f)), 2e-3f);
}

TEST(RayWalk, StopsAtAFaceThatIsNotWalkable)
{
    cook::TTriangleList list = cook::MakeGrid(4, 1, 1.0f);
    list.mPalette = {"ice", "boards"};
    for (unsigned f = 0; f < list.mTriangles.size(); ++f)
        list.mFaceMtl.push_back(f >= 4 ? 1 : 0); // cells x >= 2 are boards
    CMaterialManager materials;
    res::CUnmanagedRes res;
    std::string error;
    ASSERT_TRUE(cook::CookResource(list, {}, res, error)) << error;
    CTriMesh_Descriptor d;
    ASSERT_TRUE(d.Init(res::CResLock(&res)(res::CResLock::HStrNS("phyMesh_Descriptor")), &materials));
    materials.GetMaterial(TPhyName("ice"))->mFlags = 1;
    materials.GetMaterial(TPhyName("boards"))->mFlags = 0;

    TWalk w;
    w.SetMaterials(&materials);
    ASSERT_EQ(w.Init(0, &d, {0.5f, 0.5f, 1}, {1, 0, 0}, 3.0f, 0.01f, nullptr), 0);
    const auto steps = Walk(w);
    EXPECT_NEAR(steps.back().mCurrent.mPoint.x, 2.0f, 1e-3f);
    EXPECT_EQ(steps.back().mCurrent.mType, TPointOnTriangleFeature::eEdge);

    // Asked to reflect there, it turns back and walks its full length.
    TWalk bounce;
    bounce.SetMaterials(&materials);
    bounce.SetReflectionCoeff(1.0f);
    ASSERT_EQ(bounce.Init(TWalk::eReflectAtNotWalkable, &d, {0.5f, 0.5f, 1}, {1, 0, 0}, 3.0f, 0.01f, nullptr), 0);
    const auto back = Walk(bounce);
    EXPECT_FLOAT_EQ(back.back().mNext.mDistance, 3.0f);
    EXPECT_NEAR(back.back().mNext.mPoint.x, 0.5f, 2e-3f);
}

// A face whose two corners coincide (only damaged data has one) ends the
// walk at a defined point on it.
TEST(RayWalk, DegenerateFaceEndsTheWalk)
{
    qortest::TCookedMesh grid(cook::MakeGrid(2, 1, 1.0f));
    auto* faces = const_cast<TTriMeshFace*>(grid.mDesc.mFaces);
    // The walk enters face 2 (the first triangle of the second cell).
    faces[2].mV[2] = faces[2].mV[1];
    TWalk w;
    ASSERT_EQ(w.Init(0, &grid.mDesc, {0.6f, 0.2f, 1}, {1, 0, 0}, 1.5f, 0.01f, nullptr), 0);
    const auto steps = Walk(w);
    const auto& end = steps.back().mNext;
    EXPECT_TRUE(std::isfinite(end.mPoint.x) && std::isfinite(end.mPoint.y) && std::isfinite(end.mPoint.z));
    EXPECT_LE(end.mDistance, 1.5f);
    EXPECT_LT(steps.size(), 10u);
}

} // namespace ray_walk_test
} // namespace
