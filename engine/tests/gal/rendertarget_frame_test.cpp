// Whole frames through the render API on the headless display: begin, clear,
// read back, present (at once or delayed), the frame counter, drawing each
// frame into a pooled texture, the fog globals and the state cache's
// substitute textures.

#include <array>
#include <cstdint>
#include <vector>

#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/OpenGL_ES/2_0/StateManager_GLES20.h"
#include "gal/OpenGL_ES/GLObjectNames.h"
#include "gal/OpenGL_ES/RenderTarget.h"
#include "gal/base/TextureBase.h"
#include "gal/base/ViewportStackBase.h"
#include "rendertarget_fixture.h"
#include "sal/display/egl/Display.h"
#include "sal/gles/gl.h"

namespace {
namespace rendertarget_frame_test {

using qor::gal::CRenderAPI;
using qor::gal::CRenderTargetBase;
using qor::gal::TColor;
using Pixel = std::array<std::uint8_t, 4>;

// The hint is found or created before it is written, so a test may set one that nothing has read
// yet. Its value lasts beyond the test, which is why TearDown switches the bool hints off again.
void SetBoolHint(const char* group, const char* name, bool value)
{
    qor::vyn::Stats_Set<bool>(qor::vyn::Stats_FindOrCreate<bool>(g2test::Name(group), g2test::Name(name)), value);
}

// TearDown does not reset Render2Texture_Scale, so a test that turns Render2Texture on sets the
// scale itself rather than rely on the last value.
void SetIntHint(const char* group, const char* name, int value)
{
    qor::vyn::Stats_Set<int>(qor::vyn::Stats_FindOrCreate<int>(g2test::Name(group), g2test::Name(name)), value);
}

// Reads from whichever framebuffer is bound at the call, with (0, 0) at the lower left. The pixel
// starts at zero, so a read that fails comes back as transparent black.
Pixel ReadPixel(int x, int y)
{
    Pixel px{};
    qor::sal::gles::GL().ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// Each test gets its own display and render API, while the runtime beneath them is started once
// and shared. Hints and bSwap are global, so they must be put back by hand.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g2test::StartRuntimeOnce();
        mDisplay = qor::vyn::mem::New<qor::sal::CDisplay>();
        ASSERT_NE(nullptr, mDisplay);
        mApi = qor::vyn::mem::New<CRenderAPI>(mDisplay);
        ASSERT_NE(nullptr, mApi);
        // Skipping here leaves the test body unrun and mTarget null, but TearDown still runs and
        // has to free what was already made.
        if (!mApi->mRenderTarget) GTEST_SKIP() << "no headless OpenGL ES 2.0 display";
        mTarget = mApi->mRenderTarget;
    }
    void TearDown() override
    {
        SetBoolHint("gal_Hints", "DelaySwap", false);
        SetBoolHint("gal_Debug_Hints", "Render2Texture", false);
        SetBoolHint("gal_Debug_Hints", "Force1x1Textures", false);
        // The API was built on the display, so it goes first. The null checks cover a SetUp that
        // stopped half way.
        if (mApi) qor::vyn::mem::Delete(mApi);
        if (mDisplay) qor::vyn::mem::Delete(mDisplay);
        // A test that stops in mid-frame leaves this global set, and the next test would start
        // with a frame apparently waiting.
        qor::gal::bSwap = false;
    }

    qor::sal::CDisplay* mDisplay = nullptr;
    CRenderAPI* mApi = nullptr;
    // Borrowed from mApi and gone with it; never deleted here.
    CRenderTargetBase* mTarget = nullptr;
};

TEST_F(FrameTest, AFrameClearsTheScreenAndCountsItself)
{
    // Later checks are relative to this value, so they do not depend on where the counter starts.
    const unsigned before = mTarget->GetFrame();
    ASSERT_TRUE(mTarget->BeginRender());
    // The counter moves in BeginRender, not in EndRender, so the number already belongs to the
    // frame being drawn.
    EXPECT_EQ(before + 1, mTarget->GetFrame());
    EXPECT_TRUE(qor::gal::bSwap);

    mTarget->Clear(TColor(0, 1, 0, 1), 1.0f, 0, 7);
    // Room for 2 x 2 RGBA pixels, 16 bytes. Starting from zero, the green and alpha bytes of 255
    // can only come from the read back. The dump merely points at this memory, so the vector must
    // live through EndRender.
    std::vector<std::uint8_t> pixels(2 * 2 * 4, 0);
    CRenderTargetBase::TDump dump;
    dump.mWidth = 2;
    dump.mHeight = 2;
    dump.mPixels = pixels.data();
    mTarget->EndRender(&dump);
    EXPECT_FALSE(qor::gal::bSwap);
    EXPECT_EQ((std::vector<std::uint8_t>{0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255}), pixels);

    ASSERT_TRUE(mTarget->BeginRender());
    mTarget->EndRender(nullptr);
    EXPECT_EQ(before + 2, mTarget->GetFrame());
}

TEST_F(FrameTest, DelayedSwapPresentsAtTheNextBegin)
{
    // With the hint on, EndRender leaves the frame unpresented and bSwap set; the next BeginRender
    // has to deal with it.
    SetBoolHint("gal_Hints", "DelaySwap", true);
    ASSERT_TRUE(mTarget->BeginRender());
    mTarget->EndRender(nullptr);
    EXPECT_TRUE(qor::gal::bSwap); // waits for the next frame
    // Switched off while a frame is still waiting: BeginRender must go by the waiting frame, and
    // only the EndRender below follows the new setting and presents at once.
    SetBoolHint("gal_Hints", "DelaySwap", false);
    ASSERT_TRUE(mTarget->BeginRender());
    EXPECT_TRUE(qor::gal::bSwap); // the new frame waits now
    mTarget->EndRender(nullptr);
    EXPECT_FALSE(qor::gal::bSwap);
}

TEST_F(FrameTest, RenderToTextureDrawsTheFrameIntoAPooledTargetAndGivesItBack)
{
    SetBoolHint("gal_Debug_Hints", "Render2Texture", true);
    // The scale divides both sides of the screen: at 2, a 640 x 480 viewport gives a 320 x 240
    // texture.
    SetIntHint("gal_Debug_Hints", "Render2Texture_Scale", 2);
    int x0, y0;
    unsigned w0, h0;
    float n0, f0;
    // Taken before the frame begins, because afterwards GetViewport reports the texture's size
    // instead of the screen's.
    mTarget->GetViewport(x0, y0, w0, h0, n0, f0);

    ASSERT_TRUE(mTarget->BeginRender());
    const qor::gal::CViewportStackBase* stack = mTarget->GetViewportStack();
    // BeginRender pushes one viewport level to carry the texture as colour target; EndRender pops
    // it, bringing the depth back to 0.
    ASSERT_EQ(1u, stack->GetDepth());
    const qor::gal::CTextureBase* frame = stack->Top().mColorTarget.get();
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(w0 / 2, frame->mWidth);
    EXPECT_EQ(h0 / 2, frame->mHeight);
    int x, y;
    unsigned w, h;
    float n, f;
    mTarget->GetViewport(x, y, w, h, n, f);
    EXPECT_EQ(w0 / 2, w);

    mTarget->Clear(TColor(1, 0, 0, 1), 1.0f, 0, 1);
    EXPECT_EQ((Pixel{255, 0, 0, 255}), ReadPixel(0, 0)); // the texture's framebuffer is bound
    mTarget->EndRender(nullptr);
    EXPECT_EQ(0u, mTarget->GetViewportStack()->GetDepth());

    // Given back: the next frame of the same size gets the same texture.
    ASSERT_TRUE(mTarget->BeginRender());
    EXPECT_EQ(frame, mTarget->GetViewportStack()->Top().mColorTarget.get());
    // Switched off in mid-frame: EndRender must undo what BeginRender did, whatever the hint says
    // now, or the pushed level would stay on the stack.
    SetBoolHint("gal_Debug_Hints", "Render2Texture", false);
    mTarget->EndRender(nullptr);
    EXPECT_EQ(0u, mTarget->GetViewportStack()->GetDepth());
}

TEST_F(FrameTest, ADelayedTextureFrameIsStillGivenBackWhenTheHintGoesOff)
{
    SetBoolHint("gal_Hints", "DelaySwap", true);
    SetBoolHint("gal_Debug_Hints", "Render2Texture", true);
    // At scale 1 the texture is as large as the screen, so the request at the end of the test can
    // match it using the plain viewport size.
    SetIntHint("gal_Debug_Hints", "Render2Texture_Scale", 1);
    ASSERT_TRUE(mTarget->BeginRender());
    const qor::gal::CTextureBase* frame = mTarget->GetViewportStack()->Top().mColorTarget.get();
    ASSERT_NE(nullptr, frame);
    mTarget->EndRender(nullptr);
    EXPECT_EQ(1u, mTarget->GetViewportStack()->GetDepth()); // not presented yet

    SetBoolHint("gal_Debug_Hints", "Render2Texture", false);
    ASSERT_TRUE(mTarget->BeginRender());
    EXPECT_EQ(0u, mTarget->GetViewportStack()->GetDepth()); // the pending frame went, no new texture
    // At depth 0, Top() still yields an entry, the screen's own, which has no colour target.
    EXPECT_EQ(nullptr, mTarget->GetViewportStack()->Top().mColorTarget.get());
    SetBoolHint("gal_Hints", "DelaySwap", false);
    mTarget->EndRender(nullptr);

    // The texture is free again: an equal request gets it back.
    int x, y;
    unsigned w, h;
    float n, f;
    mTarget->GetViewport(x, y, w, h, n, f);
    // The pool matches on the whole request, so size, format, filters and wraps must equal those
    // the frame used. Another texture coming back would mean the first is still taken.
    qor::gal::CTextureBase* again = mApi->mRenderManager->GetTarget(
        w, h, g2test::Name("R8G8B8A8"), qor::gal::EFilterType::Linear, qor::gal::EFilterType::Linear,
        qor::gal::EWrapType::Clamp, qor::gal::EWrapType::Clamp);
    EXPECT_EQ(frame, again);
    mApi->mRenderManager->ReleaseTarget(again);
}

TEST_F(FrameTest, ProjectionsTurnWithTheScreenButNotOnTextures)
{
    // The other orientation than the display's own: a quarter turn.
    const bool landscape = mDisplay->GetWidth() > mDisplay->GetHeight();
    // Choosing whichever orientation the display does not have makes the rotation 1 on wide and
    // tall displays alike.
    mDisplay->SetOrientation(landscape ? qor::sal::IDisplay::ePortrait : qor::sal::IDisplay::eLandscape);
    ASSERT_EQ(1, mDisplay->GetRotation());
    const qor::GMat4x4<float>& r = mDisplay->GetRotationMatrix();

    qor::GMat4x4<float> p{};
    // Sixteen different values, so a transposed matrix or swapped factors would show in the sums.
    for (unsigned i = 0; i < 16; ++i) p.m[i] = static_cast<float>(i + 1);
    mTarget->SetCam2View(p);
    const qor::GMat4x4<float>& stored = mTarget->GetCam2View();
    for (unsigned row = 0; row < 4; ++row) {
        for (unsigned col = 0; col < 4; ++col) {
            float sum = 0;
            // The rotation multiplies from the left: each stored element is a row of r times a
            // column of p.
            for (unsigned k = 0; k < 4; ++k) sum += r(row, k) * p(k, col);
            EXPECT_FLOAT_EQ(sum, stored(row, col)) << row << "," << col;
        }
    }

    auto texture = g2test::MakeSizedTexture(8, 8);
    // The texture goes on a level of its own, so the screen's entry beneath it is untouched. With
    // a colour target set, the projection is stored exactly as given.
    ASSERT_TRUE(mTarget->PushViewport());
    mTarget->SetColorTarget(texture.get());
    mTarget->SetCam2View(p);
    EXPECT_EQ(p, mTarget->GetCam2View());
    mTarget->SetColorTarget(nullptr);
    EXPECT_TRUE(mTarget->PopViewport());
    mDisplay->SetOrientation(qor::sal::IDisplay::eOrientationNone);
}

TEST_F(FrameTest, FogParametersArePublishedAsGlobals)
{
    qor::gal::TFogParams fog;
    fog.mStart = 2.0f;
    fog.mEnd = 9.0f;
    fog.mDensity = 0.5f;
    fog.mColor = TColor(0.1f, 0.2f, 0.3f, 0.4f);
    mTarget->GetStateManager()->SetFogParams(fog);

    const qor::CPropTableConst& globals = mApi->mRenderManager->mGlobals;
    // The fallback of -1 differs from every value set above, so a global that was never published
    // fails the check.
    EXPECT_EQ(2.0f, globals.GetValue<float>(g2test::Name("FogStart"), -1.0f));
    EXPECT_EQ(9.0f, globals.GetValue<float>(g2test::Name("FogEnd"), -1.0f));
    EXPECT_EQ(0.5f, globals.GetValue<float>(g2test::Name("FogDensity"), -1.0f));
    EXPECT_EQ(fog.mColor, globals.GetValue<TColor>(g2test::Name("FogColor"), TColor()));
}

TEST_F(FrameTest, MissingTexturesBindTheErrorTextureAndTheHintForcesWhite)
{
    auto* states = static_cast<qor::gal::GLES::CStateManager*>(mTarget->GetStateManager());
    qor::gal::CRenderManager* manager = mApi->mRenderManager;
    const GLuint error = qor::gal::GLES::TextureName(manager->GetErrorTexture());
    const GLuint white = qor::gal::GLES::TextureName(manager->GetWhiteTexture());
    // The two names must differ, and the error texture must exist, or the checks below could not
    // tell which one was bound.
    ASSERT_NE(0u, error);
    ASSERT_NE(error, white);

    ASSERT_TRUE(states->SetActiveTexture(1));
    states->SetTexture(nullptr);
    EXPECT_EQ(error, states->mTextures[1].mName);

    SetBoolHint("gal_Debug_Hints", "Force1x1Textures", true);
    // Unit 1 already holds the error texture, so the swap to white must come before any comparison
    // with the cached name; otherwise the bind would be skipped as redundant.
    states->SetTexture(manager->GetErrorTexture());
    EXPECT_EQ(white, states->mTextures[1].mName);
    GLint bound = 0;
    // Asks the device itself, not just the cache. The query answers for the active unit, which is
    // still unit 1.
    qor::sal::gles::GL().GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLint>(white), bound);
}

} // namespace rendertarget_frame_test
} // namespace
