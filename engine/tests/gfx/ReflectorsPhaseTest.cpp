// The reflectors phase without drawing: the reflected camera a reflector
// frame gives (its eye mirrored in the plane through the moved centre, with
// the normal turned by the frame; points on the mirror seen alike by both
// cameras) and its rectangle, the reflection texture sizes, the part of the
// screen a reflection texture is read in, and the early return.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "SceneDoc.h"
#include "VynScope.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/gfxScnReflector.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/api/TRenderData.h"
#include "gfx/renderservices/phases/CReflectorsPhase.h"
#include "vyn/mem/memory.h"

namespace {
namespace reflectors_phase_test {

using namespace qor;
using namespace qor::gfx;

using V3 = GVec3<float>;

// A mirror at x = 10 turned a quarter about y: its normal (0, 1, 0) stays
// up, its centre offset (0, 2, 0) is in world axes, so the plane is y = 2.
const char* kIce = R"({ .Scene { .Childs {
    .goal { .Type 'Primitive' }
    .ice { .Type 'Reflector' .Properties { .Position [ 10 0 0 ] .Rotation [ 0 0.7071068 0 0.7071068 ]
           .Normal [ 0 1 0 ] .Tangent [ 1 0 0 ] .Bitangent [ 0 0 1 ] .Center [ 0 2 0 ] .Width 6 .Height 8 } } } } })";

GVec4<float> Clip(const GMat4x4<float>& m, V3 p)
{
    float c[4];
    for (unsigned r = 0; r < 4; ++r) c[r] = m(r, 0) * p.x + m(r, 1) * p.y + m(r, 2) * p.z + m(r, 3);
    return {c[0], c[1], c[2], c[3]};
}

struct ReflectorsPhaseTest : qortest::CVynTest {
    void TearDown() override
    {
        mIce = gfxScnReflector();
        mCamera.reset();
        mWorldHandle.Reset();
        mDoc.reset();
        qortest::CVynTest::TearDown();
    }
    CWorld* mWorld = vyn::mem::New<CWorld>();
    gfxWorld mWorldHandle{mWorld};
    std::unique_ptr<qortest::CSceneDoc> mDoc;
    gfxScnReflector mIce;
    dtl::CRefPtr<CScnCam> mCamera;
};

TEST_F(ReflectorsPhaseTest, TheReflectedCamera)
{
    mDoc = std::make_unique<qortest::CSceneDoc>(kIce);
    mIce = mWorldHandle.CreateReflector(THStr("ice"), res::CResRef(mDoc->Root()));
    ASSERT_TRUE(mIce.IsOk());
    mCamera = dtl::CRefPtr<CScnCam>(mWorld->CreateCamera(THStr("cam"), res::CResLock(), nullptr, false));
    ASSERT_TRUE(mCamera);
    mCamera->SetView(V3{0, 8, 15}, V3{0, 0, 0}, V3{0, 1, 0});
    mCamera->SetProjectionFOV(1.0f, 1.5f, 0.5f, 100.0f, true);

    std::vector<const CScnFrame*> frames{mIce.Get()};
    CReflectorsPhase::CCollector collector;
    CReflectorsPhase::CCollector::CResult result;
    ASSERT_TRUE(
        collector.Execute(mCamera.get(), dtl::TStrideConstIterator<const CScnFrame*>(frames.data(), 1), result));
    ASSERT_EQ(1u, result.mCount);
    const auto& e = *result.Begin();
    EXPECT_EQ(mIce.Get(), e.mReflector);
    EXPECT_NEAR(0.0f, e.mEye.x, 1e-4f);
    EXPECT_NEAR(-4.0f, e.mEye.y, 1e-4f) << "8 mirrored in y = 2";
    EXPECT_NEAR(15.0f, e.mEye.z, 1e-4f);
    EXPECT_TRUE(e.mItems.empty()) << "a mirror without objects";

    // A point on the mirror is its own reflection: both cameras put it at
    // the same place on screen.
    GMat4x4<float> view{};
    mCamera->GetView(view);
    GMat4x4<float> viewProj{};
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            for (unsigned k = 0; k < 4; ++k) viewProj(i, j) += mCamera->GetProj()(i, k) * view(k, j);
    for (const V3& p : {V3{1, 2, 3}, V3{-2, 2, 0}, V3{0, 2, -4}}) {
        const auto a = Clip(viewProj, p), b = Clip(e.mViewProj, p);
        EXPECT_NEAR(a.x / a.w, b.x / b.w, 1e-4f);
        EXPECT_NEAR(a.y / a.w, b.y / b.w, 1e-4f);
        const auto t = Clip(e.mTexProj, p);
        EXPECT_NEAR(0.5f * (b.x / b.w) + 0.5f, t.x / t.w, 1e-4f) << "texture coordinates";
    }
    // A point above the mirror seen in it: where its mirror image below the
    // plane is seen by the main camera.
    const auto above = Clip(e.mViewProj, V3{1, 3, 0});
    const auto image = Clip(viewProj, V3{1, 1, 0});
    EXPECT_NEAR(image.x / image.w, above.x / above.w, 1e-4f);
    EXPECT_NEAR(image.y / image.w, above.y / above.w, 1e-4f);

    // The rectangle: the centre moved by the frame, the tangent (1, 0, 0)
    // turned to (0, 0, -1) and the bitangent (0, 0, 1) to (1, 0, 0).
    ASSERT_TRUE(e.mHasRect);
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_NEAR((k & 2) ? 14.0f : 6.0f, e.mCorners[k].x, 1e-4f) << k;
        EXPECT_NEAR(2.0f, e.mCorners[k].y, 1e-4f) << k;
        EXPECT_NEAR((k & 1) ? -3.0f : 3.0f, e.mCorners[k].z, 1e-4f) << k;
    }

    // Frames that are no reflectors are passed over; no camera, nothing.
    ASSERT_TRUE(collector.Execute(nullptr, dtl::TStrideConstIterator<const CScnFrame*>(frames.data(), 1), result));
    EXPECT_EQ(0u, result.mCount);
}

// Inside the frustum of m's side planes (the near and far planes aside).
bool InSides(const GMat4x4<float>& m, V3 p)
{
    const auto c = Clip(m, p);
    return c.x >= -c.w && c.x <= c.w && c.y >= -c.w && c.y <= c.w;
}

TEST(ReflectorFootprint, TheScreenPartBoundsTheRectangleGrownByTwoTexelsAndAPixel)
{
    // A camera at the origin looking down -z with a right angle of view:
    // the point (x, y, z) lands at (x / -z, y / -z).
    CReflectorsPhase::CCollector::CReflector e;
    e.mViewProj = GMat4x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -1, 0}};
    const auto rect = [&](float x0, float x1, float y0, float y1, float z) {
        e.mHasRect = true;
        e.mCorners[0] = V3{x0, y0, z};
        e.mCorners[1] = V3{x1, y0, z};
        e.mCorners[2] = V3{x0, y1, z};
        e.mCorners[3] = V3{x1, y1, z};
    };
    struct TCase {
        V3 p;
        bool inside;
    };
    const auto check = [&](const GMat4x4<float>& cull, std::initializer_list<TCase> cases, const char* what) {
        for (const TCase& c : cases)
            EXPECT_EQ(c.inside, InSides(cull, c.p)) << what << ": " << c.p.x << " " << c.p.y << " " << c.p.z;
    };
    GMat4x4<float> cull{};
    // At depth 10, x in [-2, 2] and y in [-1, 1] land in [-0.2, 0.2] and
    // [-0.1, 0.1]; two texels of a 40 x 20 texture are 0.1 and 0.2 wide,
    // a pixel of a 200 x 100 screen 0.01 and 0.02: the box reaches 0.31
    // and 0.32.
    rect(-2, 2, -1, 1, -10);
    ASSERT_EQ(CReflectorsPhase::eFootprintPart, CReflectorsPhase::Footprint(e, 40, 20, 200, 100, cull));
    for (const V3& corner : e.mCorners) EXPECT_TRUE(InSides(cull, corner));
    check(cull,
          {{{3.05f, 0, -10}, true},
           {{3.15f, 0, -10}, false},
           {{-3.05f, 0, -10}, true},
           {{-3.15f, 0, -10}, false},
           {{0, 3.15f, -10}, true},
           {{0, 3.25f, -10}, false},
           {{0, -3.25f, -10}, false},
           {{6.1f, 0, -20}, true},
           {{6.3f, 0, -20}, false},
           {{0, 0, -1000}, true}},
          "around the centre");
    for (unsigned j = 0; j < 4; ++j) {
        EXPECT_EQ(e.mViewProj(2, j), cull(2, j)) << "near and far planes stay";
        EXPECT_EQ(e.mViewProj(3, j), cull(3, j));
    }
    // Larger screen pixels than texels (a scale above 1): the pixel rules.
    ASSERT_EQ(CReflectorsPhase::eFootprintPart, CReflectorsPhase::Footprint(e, 40, 20, 20, 10, cull));
    check(cull, {{{3.9f, 0, -10}, true}, {{4.1f, 0, -10}, false}, {{0, 4.9f, -10}, true}, {{0, 5.1f, -10}, false}},
          "large pixels");

    // Past the screen's edge: cut to it.
    rect(5, 20, -1, 1, -10);
    ASSERT_EQ(CReflectorsPhase::eFootprintPart, CReflectorsPhase::Footprint(e, 40, 20, 200, 100, cull));
    check(cull, {{{9.9f, 0, -10}, true}, {{4.1f, 0, -10}, true}, {{3.7f, 0, -10}, false}}, "past the edge");

    // Wholly beside the screen: the glass reads the texture's clamped edge,
    // so the edge texels are drawn, grown as any other rectangle.
    rect(20, 30, -1, 1, -10);
    ASSERT_EQ(CReflectorsPhase::eFootprintPart, CReflectorsPhase::Footprint(e, 40, 20, 200, 100, cull));
    check(cull, {{{9.9f, 0, -10}, true}, {{9.1f, 0, -10}, true}, {{8.7f, 0, -10}, false}, {{9.5f, 3.5f, -10}, false}},
          "right of the screen");
    rect(-1, 1, -30, -20, -10);
    ASSERT_EQ(CReflectorsPhase::eFootprintPart, CReflectorsPhase::Footprint(e, 40, 20, 200, 100, cull));
    check(cull, {{{0, -9.9f, -10}, true}, {{0, -8, -10}, true}, {{0, -7.6f, -10}, false}, {{4, -9.5f, -10}, false}},
          "below the screen");

    // The whole view, as the reflected camera's own frustum: a corner at or
    // behind the eye, no rectangle, no texels or pixels, or a rectangle over
    // the whole screen.
    const auto full = [&](const char* what, unsigned width, unsigned screenWidth) {
        cull = GMat4x4<float>{};
        EXPECT_EQ(CReflectorsPhase::eFootprintFull, CReflectorsPhase::Footprint(e, width, 20, screenWidth, 100, cull))
            << what;
        for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(e.mViewProj.m[i], cull.m[i]) << what;
    };
    rect(-2, 2, -1, 1, -10);
    e.mCorners[3].z = 1;
    full("a corner behind the eye", 40, 200);
    e.mCorners[3].z = 0;
    full("a corner in the eye's plane", 40, 200);
    rect(-2, 2, -1, 1, -10);
    e.mHasRect = false;
    full("no rectangle", 40, 200);
    rect(-2, 2, -1, 1, -10);
    full("no texels", 0, 200);
    full("no pixels", 40, 0);
    rect(-20, 20, -20, 20, -10);
    full("the whole screen", 40, 200);
}

// Random rectangles in front of a tilted camera and random points: the cull
// matrix's side planes keep a point exactly where its screen place lies in
// the rectangle's screen box cut to the screen, grown by two texels and a
// pixel and cut again.
TEST(ReflectorFootprint, TheSidePlanesMatchTheScreenBoxOnRandomCases)
{
    std::uint32_t seed = 2024;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    CReflectorsPhase::CCollector::CReflector e;
    // x and y scaled unevenly, the eye looking along -z with a tilt.
    e.mViewProj = GMat4x4<float>{{1.3f, 0, 0.2f, 0, 0, 0.9f, -0.3f, 0, 0, 0, -1, -1, 0, 0.1f, -1, 0}};
    e.mHasRect = true;
    int parts = 0, checked = 0;
    for (int round = 0; round < 200; ++round) {
        const V3 c{next() * 16 - 8, next() * 16 - 8, -4 - next() * 30};
        const float hw = 0.1f + next() * 6, hh = 0.1f + next() * 6;
        for (unsigned k = 0; k < 4; ++k)
            e.mCorners[k] = V3{c.x + ((k & 1) ? hw : -hw), c.y + ((k & 2) ? hh : -hh), c.z + (next() - 0.5f)};
        const unsigned w = 8 + static_cast<unsigned>(next() * 300), h = 8 + static_cast<unsigned>(next() * 300);
        const unsigned sw = 8 + static_cast<unsigned>(next() * 600), sh = 8 + static_cast<unsigned>(next() * 600);
        GMat4x4<float> cull{};
        if (CReflectorsPhase::Footprint(e, w, h, sw, sh, cull) != CReflectorsPhase::eFootprintPart) continue;
        ++parts;
        float box[4] = {2, -2, 2, -2};
        for (const V3& q : e.mCorners) {
            const auto p = Clip(e.mViewProj, q);
            box[0] = std::min(box[0], p.x / p.w), box[1] = std::max(box[1], p.x / p.w);
            box[2] = std::min(box[2], p.y / p.w), box[3] = std::max(box[3], p.y / p.w);
        }
        for (float& v : box) v = std::clamp(v, -1.0f, 1.0f);
        const float gx = 4.0f / w + 2.0f / sw, gy = 4.0f / h + 2.0f / sh;
        box[0] = std::max(box[0] - gx, -1.0f), box[1] = std::min(box[1] + gx, 1.0f);
        box[2] = std::max(box[2] - gy, -1.0f), box[3] = std::min(box[3] + gy, 1.0f);
        for (int i = 0; i < 50; ++i) {
            const V3 q{next() * 60 - 30, next() * 60 - 30, -1 - next() * 60};
            const auto p = Clip(e.mViewProj, q);
            const float x = p.x / p.w, y = p.y / p.w;
            const float margin =
                std::min({std::fabs(x - box[0]), std::fabs(x - box[1]), std::fabs(y - box[2]), std::fabs(y - box[3])});
            if (p.w <= 0 || margin < 1e-3f) continue; // behind the eye, or too near an edge to call
            ++checked;
            const bool inside = x >= box[0] && x <= box[1] && y >= box[2] && y <= box[3];
            EXPECT_EQ(inside, InSides(cull, q)) << round << " " << q.x << " " << q.y << " " << q.z;
        }
    }
    EXPECT_GT(parts, 100);
    EXPECT_GT(checked, 1000);
}

TEST_F(ReflectorsPhaseTest, TextureSizesAndEarlyReturns)
{
    EXPECT_EQ(240u, CReflectorsPhase::TextureSide(480, 0.5f));
    EXPECT_EQ(160u, CReflectorsPhase::TextureSide(320, 0.5f));
    EXPECT_EQ(144u, CReflectorsPhase::TextureSide(481, 0.3f));
    EXPECT_EQ(96u, CReflectorsPhase::TextureSide(321, 0.3f));

    CReflectorsPhase phase;
    TRenderData data;
    data.Params.Reflection.Enabled = true;
    EXPECT_FALSE(phase.Process(data)) << "not initialised";
    EXPECT_EQ(0u, phase.GetResult().mCount);
    phase.Clear();
    EXPECT_EQ(0u, phase.GetBinder().GetTargetCount());
}

} // namespace reflectors_phase_test
} // namespace
