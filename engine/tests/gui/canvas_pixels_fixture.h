// A canvas on a GUI layer of a real graphics root, on a headless OpenGL ES
// context of mWidth x mHeight pixels (kScreen square unless a test sets
// them in its constructor) with the reference resolution the same size, and a frame read back as RGB pixels: what the canvas, text and widget
// pixel tests share. Skips where no headless context can be made.
#pragma once

#include "font_fixture.h"

#include <array>
#include <memory>
#include <vector>

#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/api/gfxAPI.h"
#include "gfx/gui/gfxGui.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CContext.h"
#include "gui/base/CTextProvider.h"
#include "gui/canvas/CCanvas.h"
#include "gui/canvas/CCanvasPool.h"
#include "sal/display/ReferenceResolution.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"
#include "vyn/mem/memory.h"
#include "TextureReadback.h"

namespace qor::guitest {

inline constexpr int kScreen = 32;

class CCanvasPixelsTest : public ::testing::Test {
protected:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    using Vec = GVec2<float>;
    using CCanvas = gui::CCanvas;

    void SetUp() override
    {
        {
            sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16))
                GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << probe.LastError();
        }
        sal::TScreenInfo screen;
        screen.mWidthPoints = mWidth;
        screen.mHeightPoints = mHeight;
        screen.mRenderFactor = 1.0f;
        sal::SetScreenInfo(screen);
        mDisplay = vyn::mem::New<sal::CDisplay>();
        mRender = vyn::mem::New<gal::CRenderAPI>(mDisplay);
        ASSERT_TRUE(mRender && mRender->IsValid());
        ASSERT_TRUE(mApi.Create(mRender, mSetup.mDocs.Get()));
        mGui = mApi.GetGui();
        mLayer = mGui.CreateLayer(HStr("Canvas"), false);
        ASSERT_TRUE(mLayer.IsOk());
        mSaved = {sal::ReferenceResolution::mEnabled, sal::ReferenceResolution::mReferenceWidth,
                  sal::ReferenceResolution::mReferenceHeight};
        mSavedDouble = sal::ReferenceResolution::mDoubleResolutionSprites;
        sal::ReferenceResolution::mEnabled = true;
        sal::ReferenceResolution::mReferenceWidth = mWidth;
        sal::ReferenceResolution::mReferenceHeight = mHeight;
        sal::ReferenceResolution::mDoubleResolutionSprites = false;
        mText.SetFontManager(&mSetup.mFonts);
        mContext.mRenderAPI = mRender;
        mContext.mResManager = mSetup.mDocs.Get();
        mContext.mGfxGui = &mGui;
        mContext.mAssetManager = mAssets.get();
        mContext.mTextProvider = &mText;
        mContext.mCanvasPool = &mPool;
        mRoot = std::make_unique<CCanvas>(&mContext, mLayer, Vec(0, 0), Vec(0, 0), Vec(float(mWidth), float(mHeight)));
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
    std::vector<std::array<int, 3>> Frame()
    {
        gal::CRenderManager* manager = mRender->GetRenderManager();
        gal::CRenderTargetBase* target = mRender->GetRenderTarget();
        gal::CTextureBase* color = manager->GetTarget(mWidth, mHeight, HStr("R8G8B8A8"), gal::EFilterType(0),
                                                      gal::EFilterType(0), gal::EWrapType(0), gal::EWrapType(0));
        if (!target || !color)
            return {};
        EXPECT_TRUE(target->PushViewport());
        target->SetColorTarget(color);
        EXPECT_TRUE(target->Validate());
        target->Clear(gal::TColor(0, 0, 1, 1), 1.0f, 0, 3);
        for (std::uint32_t i = 0; i < mLayer.GetNumObject(); ++i)
            EXPECT_TRUE(mLayer.GetObjectByIdx(i).Get()->Render(target));
        const std::vector<std::uint8_t> bottomUp = qortest::ReadTextureRGBA(color, mWidth, mHeight);
        target->SetColorTarget(nullptr);
        target->PopViewport();
        manager->ReleaseTarget(color);
        std::vector<std::array<int, 3>> pixels(std::size_t(mWidth) * mHeight);
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x) {
                const std::uint8_t* p = &bottomUp[(std::size_t(mHeight - 1 - y) * mWidth + x) * 4];
                pixels[std::size_t(y) * mWidth + x] = {p[0], p[1], p[2]};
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
    int mWidth = kScreen;
    int mHeight = kScreen;
    std::array<int, 3> mSaved{};
    bool mSavedDouble = false;
};

} // namespace qor::guitest
