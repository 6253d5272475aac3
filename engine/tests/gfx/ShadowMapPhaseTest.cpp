// The shadow-map phase on a headless context with frames of its own: it
// takes nothing unless the parameters select shadow maps; a directional
// light over receivers gets a square depth target of the preset's size,
// held until Clear gives it back to the pool; the receivers' materials are
// bound through the shadow binder.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GfxRootFixture.h"
#include "dtl/refcount.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/TRenderData.h"
#include "gfx/renderservices/phases/CShadowMapPhase.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "sal/gles/gl.h"
#include "vyn/mem/memory.h"

namespace {
namespace shadow_map_phase_test {

using namespace qor;
using namespace qor::gfx;
using V3 = GVec3<float>;

class ShadowMapPhase : public qortest::CGfxRootTest {
protected:
    void SetUp() override
    {
        qortest::CGfxRootTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mRM = mRender->GetRenderManager();
        ASSERT_NE(nullptr, mRM);
        mPhase.Init(mRM);
        mCamera = dtl::CRefPtr<CScnCam>(vyn::mem::New<CScnCam>());
        mCamera->SetView(V3{0, 8, 15}, V3{0, 0, 0}, V3{0, 1, 0});
        auto* light = vyn::mem::New<CScnLight>();
        light->SetLightType(eLightType_Directional);
        light->SetDirection(V3{0.3f, -1, 0.2f});
        light->SetEnabled(true);
        Place(light);
        auto* ground = vyn::mem::New<CScnObj>();
        ground->SetFlags(kFrameVisible | kFrameShadowReceiver | kFrameEnabled);
        Place(ground);
        mData.Camera = mCamera.get();
        mData.Params.Shadows.ShadowType = TRenderParams::Shadows::eShadowMap;
        mData.Params.Shadows.ShadowMap.Size = 256;
        mData.Params.Shadows.ShadowMap.Pass = mRM->AddPass(vyn::HashString<vyn::CHStrMgrNS>("Shadow"));
        mLights = {mFrames[0].get()};
        mObjects = {mFrames[1].get()};
        mData.Lights = dtl::TStrideConstIterator<const CScnFrame*>(mLights.data(), mLights.size());
        mData.Objects = dtl::TStrideConstIterator<const CScnFrame*>(mObjects.data(), mObjects.size());
    }
    void TearDown() override
    {
        mPhase.Clear();
        for (auto& f : mFrames) mSpatial.UnregisterFrame(f.get());
        mFrames.clear();
        mCamera.reset();
        qortest::CGfxRootTest::TearDown();
    }
    // The binder refreshes what it binds, which queues the frame in its
    // spatial index: the frames live in one (not queried here).
    void Place(CScnFrame* frame)
    {
        mFrames.emplace_back(frame);
        EXPECT_TRUE(mSpatial.RegisterFrame(frame));
    }

    gal::CRenderManager* mRM = nullptr;
    CShadowMapPhase mPhase;
    dtl::CRefPtr<CScnCam> mCamera;
    std::vector<dtl::CRefPtr<CScnFrame>> mFrames;
    CSpatialMgr mSpatial;
    std::vector<const CScnFrame*> mLights, mObjects;
    TRenderData mData;
};

TEST_F(ShadowMapPhase, OnlyShadowMapsTakeTargets)
{
    for (std::uint32_t type : {0u, 2u}) {
        mData.Params.Shadows.ShadowType = type;
        EXPECT_TRUE(mPhase.Process(mData, mRender->GetRenderTarget()));
        EXPECT_EQ(0u, mPhase.GetUsedTargetCount()) << type;
    }
}

TEST_F(ShadowMapPhase, ReceiversWithoutCastersGetAClearedMapUntilClear)
{
    const vyn::HashString<vyn::CHStrMgrNS> z32u("Z32U");
    const gal::CTextureBase* probe = mRM->GetTarget(8, 8, z32u, gal::Nearest, gal::Nearest, gal::Clamp, gal::Clamp);
    if (!probe) GTEST_SKIP() << "no depth textures (GL_OES_depth_texture) on this driver";
    mRM->ReleaseTarget(probe);
    ASSERT_TRUE(mPhase.Process(mData, mRender->GetRenderTarget()));
    EXPECT_EQ(1u, mPhase.GetShadowResult().mReceivers.size());
    ASSERT_EQ(1u, mPhase.GetUsedTargetCount());
    EXPECT_TRUE(mPhase.GetShadowResult().mCasters.empty()) << "no spatial index: no casters";
    const auto& map = mPhase.GetUsedTarget(0);
    EXPECT_EQ(256u, map->GetWidth());
    EXPECT_EQ(256u, map->GetHeight());
    EXPECT_EQ(1u, mRM->mTargetsInUse.size()) << "taken until Clear";
    mPhase.Clear();
    EXPECT_EQ(0u, mPhase.GetUsedTargetCount());
    EXPECT_EQ(0u, mRM->mTargetsInUse.size());
    mPhase.Clear();
    EXPECT_EQ(0u, mPhase.GetUsedTargetCount());
}

// A map takes no colour (the stand-in colour buffer beside it is never
// read), but what is drawn after it must: the phase gives colour writes back
// once its maps are made.
TEST_F(ShadowMapPhase, ColourIsWrittenAgainAfterTheMaps)
{
    const vyn::HashString<vyn::CHStrMgrNS> z32u("Z32U");
    const gal::CTextureBase* probe = mRM->GetTarget(8, 8, z32u, gal::Nearest, gal::Nearest, gal::Clamp, gal::Clamp);
    if (!probe) GTEST_SKIP() << "no depth textures (GL_OES_depth_texture) on this driver";
    mRM->ReleaseTarget(probe);
    gal::CRenderTargetBase* target = mRender->GetRenderTarget();
    ASSERT_TRUE(mPhase.Process(mData, target));
    ASSERT_EQ(1u, mPhase.GetUsedTargetCount());
    GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    sal::gles::GL().GetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (GLboolean on : mask) EXPECT_EQ(GL_TRUE, on);

    ASSERT_TRUE(target->Validate());
    target->Clear(gal::TColor(1, 0, 0, 1), 1.0f, 0, 3);
    std::uint32_t px = 0;
    sal::gles::GL().ReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
    const unsigned char* c = reinterpret_cast<const unsigned char*>(&px);
    EXPECT_EQ(255, c[0]);
    EXPECT_EQ(0, c[1]);
    EXPECT_EQ(255, c[3]);
}

} // namespace shadow_map_phase_test
} // namespace
