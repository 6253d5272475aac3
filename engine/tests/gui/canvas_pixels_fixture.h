// A canvas on a GUI layer of a real graphics root on a headless OpenGL ES
// context (see headless_gfx_fixture.h), and a frame read back as RGB
// pixels: what the canvas, text and widget pixel tests share.
#pragma once

#include "headless_gfx_fixture.h"

#include <array>
#include <memory>
#include <vector>

#include "gfx/gui/gfxGui.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CContext.h"
#include "gui/base/CTextProvider.h"
#include "gui/base/CCanvas.h"
#include "gui/base/CCanvasPool.h"

namespace qor::guitest {

class CCanvasPixelsTest : public CHeadlessGfxTest {
protected:
    using Vec = GVec2<float>;
    using CCanvas = gui::CCanvas;

    void SetUp() override
    {
        CHeadlessGfxTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mGui = mApi.GetGui();
        mLayer = mGui.CreateLayer(HStr("Canvas"), false);
        ASSERT_TRUE(mLayer.IsOk());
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
        CHeadlessGfxTest::TearDown();
    }

    // The layer drawn over a blue screen; RGB per pixel, top row first.
    std::vector<std::array<int, 3>> Frame()
    {
        const std::vector<std::uint8_t> rgba = DrawFrame([this](gal::CRenderTargetBase* target) {
            for (std::uint32_t i = 0; i < mLayer.GetNumObject(); ++i)
                EXPECT_TRUE(mLayer.GetObjectByIdx(i).Get()->Render(target));
        });
        std::vector<std::array<int, 3>> pixels(rgba.size() / 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]};
        return pixels;
    }

    gfxGui mGui;
    gfxGuiLayer mLayer;
    std::unique_ptr<gui::CAssetManager> mAssets = std::make_unique<gui::CAssetManager>();
    gui::CTextProvider mText;
    gui::CCanvasPool mPool;
    gui::CContext mContext;
    std::unique_ptr<CCanvas> mRoot;
};

} // namespace qor::guitest
