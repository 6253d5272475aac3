// Shadow projection on a small scene (a ground that receives, boxes that
// cast) for a table of cameras and lights, the light parallel to the view
// among them: the casters in view are found, the light-space perspective
// matrix maps them into the clip cube, and a caster lands on the same map
// texel as the ground it shadows, nearer to the light. Also the early
// stops, the plain light view and the texture-space bias, and that a phase
// kept across frames (which takes the geometry it built when the inputs
// repeat) answers as a new one does while cameras, lights and casters
// change and repeat.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "NullGuiDebugObj.h"
#include "TestFrame.h"
#include "gfx/math/utils.h"
#include "gfx/renderservices/phases/CShadowMapPhase.h"
#include "gfx/renderservices/phases/CShadowPhase.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "numeric/vecmath.h"
#include "phy/col/FixedVolGeometry.h"
#include "vyn/GuiDebug.h"

namespace {
namespace shadow_projection_test {

using qor::gfx::CShadowPhase;
using qortest::CTestFrame;
using V3 = qor::GVec3<float>;
using M4 = qor::GMat4x4<float>;
namespace math = qor::gfx::math;
namespace num = qor::numeric;

constexpr unsigned kReceiver = qor::gfx::kFrameVisible | qor::gfx::kFrameShadowReceiver | qor::gfx::kFrameEnabled;
constexpr unsigned kCaster =
    qor::gfx::kFrameVisible | qor::gfx::kFrameShadowCaster | qor::gfx::kFrameEnabled | qor::gfx::kFrameCullable;

qor::GVec4<float> Apply(const M4& m, const V3& p)
{
    float c[4];
    for (unsigned r = 0; r < 4; ++r) c[r] = m(r, 0) * p.x + m(r, 1) * p.y + m(r, 2) * p.z + m(r, 3);
    return {c[0], c[1], c[2], c[3]};
}

V3 Ndc(const M4& m, const V3& p)
{
    const auto c = Apply(m, p);
    return {c.x / c.w, c.y / c.w, c.z / c.w};
}

M4 Mul(const M4& a, const M4& b)
{
    M4 r{};
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            for (unsigned k = 0; k < 4; ++k) r(i, j) += a(i, k) * b(k, j);
    return r;
}

CShadowPhase::TView Camera(V3 eye, V3 target, V3 light)
{
    CShadowPhase::TView v;
    v.mEye = eye;
    v.mLookAt = num::Normalize(num::Sub(target, eye));
    const V3 up = std::fabs(v.mLookAt.y) > 0.99f ? V3{0, 0, -1} : V3{0, 1, 0};
    M4 w2c{};
    math::SetToLookAt(eye, target, up, qor::eCoordSystem_RightHanded, w2c);
    for (unsigned i = 0; i < 12; ++i) v.mWorld2Cam.m[i] = w2c.m[i];
    M4 proj{};
    math::SetToPerspectiveFovY(0.9f, 1.5f, 0.5f, 100.0f, qor::eCoordSystem_RightHanded, proj);
    v.mWorld2View = Mul(proj, w2c);
    v.mLightDir = light;
    return v;
}

class ShadowProjection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mSpatial.IsReady());
        mGround = Add(kReceiver, {-20, -0.5f, -20}, {20, 0, 20});
        // Small casters near the middle: in view from every camera below.
        mCasters.push_back(Add(kCaster, {-0.5f, 1, -0.5f}, {0.5f, 2, 0.5f}));
        mCasters.push_back(Add(kCaster, {1.5f, 0.2f, -1.5f}, {2.5f, 1.2f, -0.5f}));
        mCasters.push_back(Add(kCaster, {-2, 0.5f, 1}, {-1.2f, 1.5f, 1.8f}));
        // Far outside every view and its shadow prism.
        mFar = Add(kCaster, {300, 1, 300}, {301, 2, 301});
        ASSERT_TRUE(mSpatial.Update());
    }
    void TearDown() override
    {
        for (auto& f : mFrames) mSpatial.UnregisterFrame(f.get());
    }
    CTestFrame* Add(unsigned flags, V3 lo, V3 hi)
    {
        mFrames.push_back(std::make_unique<CTestFrame>(qor::gfx::eFrameType_Object, flags, nullptr));
        mFrames.back()->SetBox(lo, hi);
        EXPECT_TRUE(mSpatial.RegisterFrame(mFrames.back().get()));
        return mFrames.back().get();
    }
    void Run(const CShadowPhase::TView& view, std::uint32_t projection, CShadowPhase::CResult& result)
    {
        std::vector<const qor::gfx::ISpatialFrame*> frames;
        for (auto& f : mFrames) frames.push_back(f.get());
        mPhase.Execute(view, &mSpatial, frames.data(), static_cast<std::uint32_t>(frames.size()), projection, result);
    }
    static std::vector<V3> Corners(const CTestFrame& f)
    {
        std::vector<V3> out;
        for (unsigned c = 0; c < 8; ++c)
            out.push_back({(c & 4) ? f.mHi.x : f.mLo.x, (c & 2) ? f.mHi.y : f.mLo.y, (c & 1) ? f.mHi.z : f.mLo.z});
        return out;
    }

    qor::gfx::CSpatialMgr mSpatial;
    std::vector<std::unique_ptr<CTestFrame>> mFrames;
    CTestFrame* mGround = nullptr;
    CTestFrame* mFar = nullptr;
    std::vector<CTestFrame*> mCasters;
    CShadowPhase mPhase;
};

bool Contains(const qor::dtl::svector<const qor::gfx::ISpatialFrame*>& list, const void* frame)
{
    for (const auto* f : list)
        if (f == frame) return true;
    return false;
}

TEST_F(ShadowProjection, TheFocusCoversEveryCasterAndReceiverInView)
{
    ASSERT_EQ(nullptr, qor::vyn::dbg::GetFirstGuiDebugObj()) << "runs without a debug-draw object";
    const V3 oblique{0, 8, 15}, side{10, 3, 10}, low{-12, 2, 4}, above{0.5f, 25, 0.5f};
    const V3 origin{0, 0, 0};
    const struct {
        const char* what;
        V3 eye, target, light;
    } cases[] = {
        {"sun overhead, oblique camera", oblique, origin, {0, -1, 0}},
        {"slanted sun", oblique, origin, {1, -1, 0.3f}},
        {"sun behind the camera", oblique, origin, {0, -0.6f, -1}},
        {"sun in front of the camera", oblique, origin, {0, -0.6f, 1}},
        {"side camera, long light", side, origin, {-3, -1, 0.5f}},
        {"low camera", low, origin, {0.2f, -1, 0.1f}},
        {"light along the view", oblique, origin, num::Sub(origin, oblique)},
        {"light against the view, from below", oblique, origin, num::Sub(oblique, origin)},
        {"top-down camera, sun overhead (parallel)", above, origin, {0, -1, 0}},
        {"a light direction of length 5", side, origin, {0, -5, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CShadowPhase::TView view = Camera(c.eye, c.target, c.light);
        CShadowPhase::CResult result;
        Run(view, 1, result);
        ASSERT_EQ(1u, result.mReceivers.size());
        EXPECT_FALSE(Contains(result.mCasters, mFar)) << "outside the prism";
        for (const M4* m : {&result.mMatrix})
            for (float v : m->m) ASSERT_TRUE(std::isfinite(v));
        const V3 L = num::Normalize(num::Scale(c.light, -1.0f));
        int shadowsSeen = 0;
        for (const CTestFrame* caster : mCasters) {
            if (!Contains(result.mCasters, caster)) {
                // A caster the query left out must not be able to shadow the
                // visible ground: its shadow is behind the camera.
                continue;
            }
            for (const V3& p : Corners(*caster)) {
                const V3 q = Ndc(result.mMatrix, p);
                for (float v : {q.x, q.y, q.z})
                    EXPECT_LE(std::fabs(v), 1.0f + 1e-3f) << p.x << " " << p.y << " " << p.z;
                // The ground under the corner, along the light (a light from
                // below the ground shadows nothing on it).
                if (L.y < 1e-3f) continue;
                const V3 g = num::Sub(p, num::Scale(L, p.y / L.y));
                const auto cam = Apply(view.mWorld2View, g);
                const bool visible = cam.w > 0 && std::fabs(cam.x) <= cam.w && std::fabs(cam.y) <= cam.w;
                if (!visible) continue;
                const V3 shadowed = Ndc(result.mMatrix, g);
                EXPECT_NEAR(q.x, shadowed.x, 1e-3f) << "same texel";
                EXPECT_NEAR(q.y, shadowed.y, 1e-3f) << "same texel";
                EXPECT_GT(q.z, shadowed.z) << "the caster is nearer to the light";
                EXPECT_LE(std::fabs(shadowed.x), 1.0f + 1e-3f);
                EXPECT_LE(std::fabs(shadowed.y), 1.0f + 1e-3f);
                ++shadowsSeen;
            }
        }
        EXPECT_FALSE(result.mCasters.empty());
        if (L.y > 1e-3f) EXPECT_GT(shadowsSeen, 0) << "some shadow falls on the visible ground";
    }
}

TEST_F(ShadowProjection, PlainLightViewAndEarlyStops)
{
    const CShadowPhase::TView view = Camera({0, 8, 15}, {0, 0, 0}, {1, -1, 0.3f});
    CShadowPhase::CResult result;
    Run(view, 0, result);
    ASSERT_FALSE(result.mCasters.empty());
    M4 expected{};
    math::SetToLookAt(view.mEye, num::Add(view.mEye, view.mLightDir), view.mLookAt, qor::eCoordSystem_RightHanded,
                      expected);
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(expected.m[i], result.mMatrix.m[i]) << i;

    // A point light: receivers listed, no casters, identity.
    CShadowPhase::TView point = view;
    point.mDirectional = false;
    Run(point, 1, result);
    EXPECT_EQ(1u, result.mReceivers.size());
    EXPECT_TRUE(result.mCasters.empty());
    EXPECT_EQ(1.0f, result.mMatrix(0, 0));
    EXPECT_EQ(0.0f, result.mMatrix(0, 3));

    // No receiver: nothing searched.
    mGround->mFlags = kCaster;
    Run(view, 1, result);
    EXPECT_TRUE(result.mReceivers.empty());
    EXPECT_TRUE(result.mCasters.empty());
    EXPECT_TRUE(result.mFocusVol.IsEmpty());

    // No spatial index: receivers only.
    mGround->mFlags = kReceiver;
    std::vector<const qor::gfx::ISpatialFrame*> frames{mGround};
    mPhase.Execute(view, nullptr, frames.data(), 1, 1, result);
    EXPECT_EQ(1u, result.mReceivers.size());
    EXPECT_TRUE(result.mCasters.empty());
}

// The focus volume reaches the debug overlay only from a phase told to
// draw it: a phase is quiet when made, and one phase's setting leaves
// another's alone.
TEST_F(ShadowProjection, OnlyAPhaseToldToDrawsItsFocusVolume)
{
    struct TCounter final : qortest::CNullGuiDebugObj {
        void DrawLine(const Vec3&, const Vec3&, const Vec4&) override { ++mDrawn; }
        void DrawAABB(const Vec3&, const Vec3&, const Vec4&, const Vec4&) override { ++mDrawn; }
        int mDrawn = 0;
    } overlay;
    qor::vyn::dbg::AddGuiDebug(&overlay);
    const CShadowPhase::TView view = Camera({0, 8, 15}, {0, 0, 0}, {1, -1, 0.3f});
    CShadowPhase::CResult result;
    EXPECT_FALSE(mPhase.GetDrawFocusVolume());
    Run(view, 1, result);
    ASSERT_FALSE(result.mFocusVol.IsEmpty());
    EXPECT_EQ(0, overlay.mDrawn) << "off when made";

    CShadowPhase other;
    other.SetDrawFocusVolume(true);
    Run(view, 1, result);
    EXPECT_EQ(0, overlay.mDrawn) << "another phase's setting is its own";

    mPhase.SetDrawFocusVolume(true);
    Run(view, 1, result);
    EXPECT_GT(overlay.mDrawn, 0);
    const int drawn = overlay.mDrawn;
    mPhase.SetDrawFocusVolume(false);
    Run(view, 1, result);
    EXPECT_EQ(drawn, overlay.mDrawn) << "switched off again";
    qor::vyn::dbg::RemoveGuiDebug(&overlay);
}

TEST_F(ShadowProjection, TextureSpaceBias)
{
    CShadowPhase::CResult result;
    M4 identity{};
    identity(0, 0) = identity(1, 1) = identity(2, 2) = identity(3, 3) = 1.0f;
    M4 proj{};
    result.GetShadowProj(proj, 0.00390625f, identity);
    EXPECT_FLOAT_EQ(0.00390625f, Ndc(proj, {0, 0, -1}).z);
    EXPECT_FLOAT_EQ(1.00390625f, Ndc(proj, {0, 0, 1}).z);
    EXPECT_FLOAT_EQ(0.0f, Ndc(proj, {-1, -1, 0}).x);
    EXPECT_FLOAT_EQ(1.0f, Ndc(proj, {1, 1, 0}).y);
}

TEST_F(ShadowProjection, NoFocusLeavesTheMatrix)
{
    M4 m{};
    m(0, 0) = 7.0f;
    EXPECT_FALSE(CShadowPhase::ComputeLSPSM(Camera({0, 8, 15}, {0, 0, 0}, {0, -1, 0}),
                                            qor::phy::col::FixedVol<float>::Empty(), m));
    EXPECT_EQ(7.0f, m(0, 0));
}

template <class T> bool SameBits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

// Casters spread over the ground beyond what any one camera sees, so the
// prism (the view volume swept along the light) decides which casters are
// found and how the focus volume is clipped: a kept prism or focus volume
// that outlived its camera or light answers differently from a new phase.
TEST_F(ShadowProjection, AKeptPhaseAnswersAsANewOne)
{
    for (int x = -18; x <= 18; x += 4)
        for (int z = -18; z <= 18; z += 4)
            (void)Add(kCaster, {float(x), 0.5f, float(z)}, {float(x) + 1, 3.0f + float((x + z) & 3), float(z) + 1});
    ASSERT_TRUE(mSpatial.Update());
    // Cameras aimed at different corners of the grid, one from above.
    const V3 eyes[4] = {{15, 6, 25}, {-15, 6, -25}, {0, 30, 0.5f}, {-25, 4, 10}};
    const V3 targets[4] = {{15, 0, 15}, {-15, 0, -15}, {0, 0, 0}, {-10, 0, 10}};
    const V3 lights[4] = {{0, -1, 0}, {1, -0.3f, 0.2f}, {-1, -0.4f, -0.5f}, {0.2f, -1, 1}};
    const V3 places[3] = {{-0.5f, 1, -0.5f}, {14.3f, 1.2f, 13.1f}, {-3, 0.4f, 2}};
    std::vector<const qor::gfx::ISpatialFrame*> frames;
    for (auto& f : mFrames) frames.push_back(f.get());
    unsigned seed = 11;
    auto pick = [&seed](unsigned n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 16) % n;
    };
    CShadowPhase::CResult kept, fresh;
    CShadowPhase::TView view = Camera(eyes[0], targets[0], lights[0]);
    std::uint32_t projection = 1;
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        // Often a repeat of the last frame; otherwise a new camera, a new
        // light, a moved caster or the other projection.
        switch (pick(7)) {
        case 0: {
            const unsigned cam = pick(4);
            view = Camera(eyes[cam], targets[cam], view.mLightDir);
            break;
        }
        case 1:
        case 2: view.mLightDir = lights[pick(4)]; break;
        case 3: {
            CTestFrame* caster = mCasters[pick(static_cast<unsigned>(mCasters.size()))];
            const V3 at = places[pick(3)];
            caster->SetBox(at, num::Add(at, V3{1, 1, 1}));
            ASSERT_NE(nullptr, caster->GetSpatialNode());
            (void)caster->GetSpatialNode()->SetDirty();
            ASSERT_TRUE(mSpatial.Update());
            break;
        }
        case 4: projection = 1 - projection; break;
        default: break;
        }
        mPhase.Execute(view, &mSpatial, frames.data(), static_cast<std::uint32_t>(frames.size()), projection, kept);
        CShadowPhase once;
        once.Execute(view, &mSpatial, frames.data(), static_cast<std::uint32_t>(frames.size()), projection, fresh);
        EXPECT_TRUE(SameBits(fresh.mMatrix, kept.mMatrix));
        EXPECT_TRUE(SameBits(fresh.mFocusVol, kept.mFocusVol));
        EXPECT_TRUE(SameBits(fresh.mCasterVol, kept.mCasterVol));
        EXPECT_TRUE(SameBits(fresh.mReceiverVol, kept.mReceiverVol));
        ASSERT_EQ(fresh.mCasters.size(), kept.mCasters.size());
        for (std::uint32_t i = 0; i < fresh.mCasters.size(); ++i) EXPECT_EQ(fresh.mCasters[i], kept.mCasters[i]);
        EXPECT_EQ(fresh.mReceivers.size(), kept.mReceivers.size());
    }
}

// The shadow-map phase's kept corners: the same as the volume's own
// vertices whichever volume comes, new or repeated, empty or flat.
TEST(ShadowMapCorners, KeptCornersAreTheVolumesVertices)
{
    using Vol = qor::phy::col::FixedVol<float>;
    std::vector<Vol> pool;
    unsigned seed = 3;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 6; ++i) {
        auto v = Vol::Empty();
        const V3 lo{next() * 10 - 5, next() * 10 - 5, next() * 10 - 5};
        for (unsigned c = 0; c < 8; ++c)
            qor::phy::col::FixedDir::AddToRanges(V3{lo.x + ((c & 4) ? 1 + next() : 0.f),
                                                    lo.y + ((c & 2) ? 1 + next() : 0.f),
                                                    lo.z + ((c & 1) ? next() : 0.f)},
                                                 v.mRanges);
        pool.push_back(v);
    }
    pool.push_back(Vol::Empty());
    auto flat = pool[0];
    flat.mRanges[1].mMax = flat.mRanges[1].mMin;
    pool.push_back(flat);
    qor::gfx::CShadowMapPhase::TCorners kept;
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        seed = seed * 1664525u + 1013904223u;
        const Vol& vol = pool[(seed >> 16) % pool.size()];
        V3 points[48];
        unsigned count = 0;
        const bool made = qor::phy::col::GetVertices(vol, points, count, 9) && count != 0;
        ASSERT_EQ(made, kept.Of(vol));
        if (!made) continue;
        ASSERT_EQ(count, kept.mCount);
        for (unsigned i = 0; i < count; ++i) EXPECT_TRUE(SameBits(points[i], kept.mPoints[i])) << i;
    }
}

} // namespace shadow_projection_test
} // namespace
