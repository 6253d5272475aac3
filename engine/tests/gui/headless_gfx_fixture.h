// A real graphics root on a headless OpenGL ES context of mWidth x mHeight
// pixels (kScreen square unless a test sets them in its constructor), with
// the reference resolution the same size and double-resolution sprites off
// handed to its GUI, and a frame drawn into a colour target
// and read back top row first: what the GUI pixel tests share. Skips where
// no headless context can be made.
#pragma once

#include "font_fixture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/root/gfxAPI.h"
#include "sal/display/CReferenceResolution.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "vyn/mem/memory.h"
#include "TextureReadback.h"

namespace qor::guitest {

inline constexpr int kScreen = 32;

class CHeadlessGfxTest : public ::testing::Test {
protected:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    void SetUp() override
    {
        {
            sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16)) GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << probe.LastError();
        }
        sal::TScreenInfo screen;
        screen.mWidthPoints = mWidth;
        screen.mHeightPoints = mHeight;
        screen.mRenderFactor = 1.0f;
        sal::SetScreenInfo(screen);
        mDisplay = vyn::mem::New<sal::CDisplay>();
        mRender = vyn::mem::New<gal::CRenderAPI>(mDisplay);
        ASSERT_TRUE(mRender && mRender->IsValid());
        mReference.SetDisplay(mDisplay);
        mReference.SetResolution(mWidth, mHeight);
        ASSERT_TRUE(mApi.Create(mRender, mSetup.mDocs.Get(), qor::vyn::io::CFileSystem::GetInstance()));
        mApi.Get()->GetGui()->SetReferenceResolution(&mReference);
    }
    // Derived fixtures release what they made from the root first.
    void TearDown() override
    {
        mApi.Reset();
        vyn::mem::Delete(mRender);
        vyn::mem::Delete(mDisplay);
    }

    // `draw(target)` over a blue screen; RGBA rows with the top row first
    // (empty when no target could be had).
    template <class Draw> std::vector<std::uint8_t> DrawFrame(Draw&& draw)
    {
        gal::CRenderManager* manager = mRender->GetRenderManager();
        gal::CRenderTargetBase* target = mRender->GetRenderTarget();
        gal::CTextureBase* color = manager->GetTarget(mWidth, mHeight, HStr("R8G8B8A8"), gal::EFilterType(0),
                                                      gal::EFilterType(0), gal::EWrapType(0), gal::EWrapType(0));
        if (!target || !color) return {};
        EXPECT_TRUE(target->PushViewport());
        target->SetColorTarget(color);
        EXPECT_TRUE(target->Validate());
        target->Clear(gal::TColor(0, 0, 1, 1), 1.0f, 0, 3);
        draw(target);
        const std::vector<std::uint8_t> bottomUp = qortest::ReadTextureRGBA(color, mWidth, mHeight);
        target->SetColorTarget(nullptr);
        EXPECT_TRUE(target->PopViewport());
        manager->ReleaseTarget(color);
        const std::size_t row = std::size_t(mWidth) * 4;
        std::vector<std::uint8_t> topDown(bottomUp.size());
        for (int y = 0; y < mHeight; ++y)
            std::copy_n(bottomUp.begin() + std::ptrdiff_t(std::size_t(mHeight - 1 - y) * row), row,
                        topDown.begin() + std::ptrdiff_t(std::size_t(y) * row));
        return topDown;
    }

    CFontSetup mSetup;
    sal::CDisplay* mDisplay = nullptr;
    gal::CRenderAPI* mRender = nullptr;
    // The screen's size, double-resolution sprites off.
    sal::CReferenceResolution mReference;
    gfxAPI mApi;
    int mWidth = kScreen;
    int mHeight = kScreen;
};

} // namespace qor::guitest
