// The dock on the GPU: a 320 x 100 dock of 64 x 64 white icons, selection 2
// of five at rest, puts its icons where its slots are, the outer two faded
// out. Skips where no headless OpenGL ES context can be made.
#include "font_fixture.h"

#include <array>
#include <memory>
#include <vector>

#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/api/gfxAPI.h"
#include "gfx/gui/CGuiSpriteBatchObj.h"
#include "gfx/gui/gfxGui.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CContext.h"
#include "gui/base/CTextProvider.h"
#include "gui/canvas/CCanvas.h"
#include "gui/canvas/CCanvasPool.h"
#include "gui/widgets/CDock.h"
#include "sal/display/ReferenceResolution.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"
#include "vyn/mem/memory.h"

namespace qor::guitest {
namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using Vec = GVec2<float>;
using gui::CCanvas;
constexpr int kW = 320;
constexpr int kH = 100;
using TPixel = std::array<int, 3>;
constexpr TPixel kWhite{255, 255, 255};
constexpr TPixel kBlue{0, 0, 255};

class DockPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16))
                GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << probe.LastError();
        }
        sal::TScreenInfo screen;
        screen.mWidthPoints = kW;
        screen.mHeightPoints = kH;
        screen.mRenderFactor = 1.0f;
        sal::SetScreenInfo(screen);
        mDisplay = vyn::mem::New<sal::CDisplay>();
        mRender = vyn::mem::New<gal::CRenderAPI>(mDisplay);
        ASSERT_TRUE(mRender && mRender->IsValid());
        ASSERT_TRUE(mApi.Create(mRender, mSetup.mDocs.Get()));
        mGui = mApi.GetGui();
        mLayer = mGui.CreateLayer(HStr("Dock"), false);
        ASSERT_TRUE(mLayer.IsOk());
        mSaved = {sal::ReferenceResolution::mEnabled, sal::ReferenceResolution::mReferenceWidth,
                  sal::ReferenceResolution::mReferenceHeight};
        mSavedDouble = sal::ReferenceResolution::mDoubleResolutionSprites;
        sal::ReferenceResolution::mEnabled = true;
        sal::ReferenceResolution::mReferenceWidth = kW;
        sal::ReferenceResolution::mReferenceHeight = kH;
        sal::ReferenceResolution::mDoubleResolutionSprites = false;
        mText.SetFontManager(&mSetup.mFonts);
        mContext.mRenderAPI = mRender;
        mContext.mResManager = mSetup.mDocs.Get();
        mContext.mGfxGui = &mGui;
        mContext.mAssetManager = mAssets.get();
        mContext.mTextProvider = &mText;
        mContext.mCanvasPool = &mPool;
        mRoot = std::make_unique<CCanvas>(&mContext, mLayer, Vec(0, 0), Vec(0, 0), Vec(kW, kH));
    }
    void TearDown() override
    {
        mRoot.reset();
        mAssets.reset(); // its pixel texture goes before the render interface
        mLayer.Reset();
        mGui.Reset();
        mApi.Reset();
        if (mRender) {
            sal::ReferenceResolution::mEnabled = mSaved[0] != 0;
            sal::ReferenceResolution::mReferenceWidth = mSaved[1];
            sal::ReferenceResolution::mReferenceHeight = mSaved[2];
            sal::ReferenceResolution::mDoubleResolutionSprites = mSavedDouble;
        }
        vyn::mem::Delete(mRender);
        vyn::mem::Delete(mDisplay);
    }

    // The layer drawn over a blue screen; RGB per pixel, top row first.
    std::vector<TPixel> Frame()
    {
        gal::CRenderManager* manager = mRender->GetRenderManager();
        gal::CRenderTargetBase* target = mRender->GetRenderTarget();
        gal::CTextureBase* color = manager->GetTarget(kW, kH, HStr("R8G8B8A8"), gal::EFilterType(0),
                                                      gal::EFilterType(0), gal::EWrapType(0), gal::EWrapType(0));
        if (!target || !color)
            return {};
        EXPECT_TRUE(target->PushViewport());
        target->SetColorTarget(color);
        EXPECT_TRUE(target->Validate());
        target->Clear(gal::TColor(0, 0, 1, 1), 1.0f, 0, 3);
        for (std::uint32_t i = 0; i < mLayer.GetNumObject(); ++i)
            EXPECT_TRUE(mLayer.GetObjectByIdx(i).Get()->Render(target));
        const auto& gl = sal::gles::GL();
        std::vector<std::uint8_t> bottomUp(std::size_t(kW) * kH * 4, 0xCD);
        GLuint fbo = 0;
        GLint previous = 0;
        gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                static_cast<const gal::CTexture*>(color)->GetGLName(), 0);
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            gl.ReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        gl.DeleteFramebuffers(1, &fbo);
        target->SetColorTarget(nullptr);
        target->PopViewport();
        manager->ReleaseTarget(color);
        std::vector<TPixel> pixels(std::size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const std::uint8_t* p = &bottomUp[(std::size_t(kH - 1 - y) * kW + x) * 4];
                pixels[std::size_t(y) * kW + x] = {p[0], p[1], p[2]};
            }
        return pixels;
    }

    CFontSetup mSetup;
    sal::CDisplay* mDisplay = nullptr;
    gal::CRenderAPI* mRender = nullptr;
    gfxAPI mApi;
    gfxGui mGui;
    gfxGuiLayer mLayer;
    std::unique_ptr<gui::CAssetManager> mAssets = std::make_unique<gui::CAssetManager>();
    gui::CTextProvider mText;
    gui::CCanvasPool mPool;
    gui::CContext mContext;
    std::unique_ptr<CCanvas> mRoot;
    std::array<int, 3> mSaved{};
    bool mSavedDouble = false;
};

TEST_F(DockPixels, IconsSitOnTheirSlots)
{
    CTextDoc doc("{ .width 320 .height 100 .selectedoption 2 }");
    gui::CDock dock;
    dock.Init(doc.Root(), &mContext, nullptr);
    const galTexture white = mAssets->GetPixelTexture(&mContext);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(dock.AddIcon(gfxGuiSpriteDesc(white, 64.0f, 64.0f)));
    dock.Draw(mRoot.get(), Vec(0, 0));
    mRoot->OnRender();
    const auto pixels = Frame();
    ASSERT_EQ(pixels.size(), std::size_t(kW) * kH);
    auto at = [&](int x, int y) { return pixels[std::size_t(y) * kW + x]; };

    // Slots by x: -6.4 (faded), 54.4 (51.2 wide, y 24.4), 128 (64, y 18),
    // 214.4 (51.2), 288 (faded). Probed a pixel inside each edge.
    struct TProbe {
        int x, y;
        TPixel colour;
        const char* what;
    };
    const TProbe probes[] = {
        {10, 50, kBlue, "the outer left slot is faded out"},
        {300, 50, kBlue, "the outer right slot is faded out"},
        {56, 50, kWhite, "left neighbour, left edge"},
        {104, 50, kWhite, "left neighbour, right edge"},
        {80, 26, kWhite, "left neighbour, top"},
        {80, 22, kBlue, "above the left neighbour"},
        {80, 77, kBlue, "below the left neighbour"},
        {118, 50, kBlue, "gap left of the centre"},
        {130, 20, kWhite, "centre icon, top left"},
        {190, 80, kWhite, "centre icon, bottom right"},
        {160, 16, kBlue, "above the centre icon"},
        {160, 84, kBlue, "below the centre icon"},
        {200, 50, kBlue, "gap right of the centre"},
        {216, 50, kWhite, "right neighbour, left edge"},
        {264, 50, kWhite, "right neighbour, right edge"},
        {270, 50, kBlue, "right of the right neighbour"},
    };
    for (const TProbe& p : probes)
        EXPECT_EQ(at(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
}

} // namespace
} // namespace qor::guitest
