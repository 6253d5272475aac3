// The label menu on the GPU: each option's text lands in its own cell, in
// the selected or the plain colour, where the vertical alignment puts it.
// Skips where no headless OpenGL ES context can be made.
// headless OpenGL ES context can be made.
#include "font_fixture.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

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
#include "gui/widgets/CLabelMenu.h"
#include "sal/display/ReferenceResolution.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"
#include "vyn/mem/memory.h"
#include "TextureReadback.h"

namespace qor::guitest {
namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using Vec = GVec2<float>;
using gui::CCanvas;
using gui::CLabelMenu;
constexpr int kScreen = 32;

class LabelMenuPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16))
                GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << probe.LastError();
        }
        sal::TScreenInfo screen;
        screen.mWidthPoints = kScreen;
        screen.mHeightPoints = kScreen;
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
        sal::ReferenceResolution::mReferenceWidth = kScreen;
        sal::ReferenceResolution::mReferenceHeight = kScreen;
        sal::ReferenceResolution::mDoubleResolutionSprites = false;
        mText.SetFontManager(&mSetup.mFonts);
        mContext.mRenderAPI = mRender;
        mContext.mResManager = mSetup.mDocs.Get();
        mContext.mGfxGui = &mGui;
        mContext.mAssetManager = mAssets.get();
        mContext.mTextProvider = &mText;
        mContext.mCanvasPool = &mPool;
        mRoot = std::make_unique<CCanvas>(&mContext, mLayer, Vec(0, 0), Vec(0, 0), Vec(kScreen, kScreen));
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
        gal::CTextureBase* color = manager->GetTarget(kScreen, kScreen, HStr("R8G8B8A8"), gal::EFilterType(0),
                                                      gal::EFilterType(0), gal::EWrapType(0), gal::EWrapType(0));
        if (!target || !color)
            return {};
        EXPECT_TRUE(target->PushViewport());
        target->SetColorTarget(color);
        EXPECT_TRUE(target->Validate());
        target->Clear(gal::TColor(0, 0, 1, 1), 1.0f, 0, 3);
        for (std::uint32_t i = 0; i < mLayer.GetNumObject(); ++i)
            EXPECT_TRUE(mLayer.GetObjectByIdx(i).Get()->Render(target));
        const std::vector<std::uint8_t> bottomUp = qortest::ReadTextureRGBA(color, kScreen, kScreen);
        target->SetColorTarget(nullptr);
        target->PopViewport();
        manager->ReleaseTarget(color);
        std::vector<std::array<int, 3>> pixels(std::size_t(kScreen) * kScreen);
        for (int y = 0; y < kScreen; ++y)
            for (int x = 0; x < kScreen; ++x) {
                const std::uint8_t* p = &bottomUp[(std::size_t(kScreen - 1 - y) * kScreen + x) * 4];
                pixels[std::size_t(y) * kScreen + x] = {p[0], p[1], p[2]};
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


// The pixels of one colour in a frame, as (x, y).
std::vector<std::array<int, 2>> Coloured(const std::vector<std::array<int, 3>>& pixels, std::array<int, 3> colour)
{
    std::vector<std::array<int, 2>> found;
    for (int y = 0; y < kScreen; ++y)
        for (int x = 0; x < kScreen; ++x)
            if (pixels[std::size_t(y) * kScreen + x] == colour)
                found.push_back({x, y});
    return found;
}

// The top row of a colour's ink (kScreen when there is none).
int TopRow(const std::vector<std::array<int, 2>>& pixels)
{
    int top = kScreen;
    for (const auto& p : pixels)
        top = std::min(top, p[1]);
    return top;
}

TEST_F(LabelMenuPixels, OptionsLandInTheirCellsInTheirColours)
{
    // Rows 20 high (the background's height); option 0 selected in green,
    // option 1 plain in white. The sprite is the whole texture; "VA" has
    // its capitals' ink from row 3 of it: at the top, centred in the spare
    // height, or at the bottom (an unknown word reads as top).
    struct TCase {
        const char* valign;
        int spare; // multiplier of half the cell's spare height
    };
    for (const TCase& c : {TCase{"top", 0}, TCase{"middle", 1}, TCase{"bottom", 2}, TCase{"down", 0}}) {
        const std::string text =
            std::string("{ .width 28 .height 32 .effect 'none' .textcolor [ 255 255 255 ] "
                        ".selectedtextcolor [ 0 255 0 ] .backgroundimage { .scale 1 .width 28 .height 20 } "
                        ".options [ \"VA\" \"VA\" ] .valign '") +
            c.valign + "' }";
        CTextDoc doc(text.c_str());
        CLabelMenu menu;
        menu.Init(doc.Root(), &mContext, nullptr);
        menu.OnRender(0);
        ASSERT_EQ(menu.GetOptionSize(0).y, 20.0f) << c.valign;
        const int height = menu.GetOption(0)->GetHeight();
        ASSERT_GT(height, 0) << c.valign;
        ASSERT_LE(height, 20) << c.valign;
        mRoot->Clear();
        menu.Draw(mRoot.get(), Vec(0, 0));
        mRoot->OnRender();
        const auto pixels = Frame();
        ASSERT_EQ(pixels.size(), std::size_t(kScreen * kScreen));
        const auto green = Coloured(pixels, {0, 255, 0});
        const auto white = Coloured(pixels, {255, 255, 255});
        ASSERT_FALSE(green.empty()) << c.valign;
        ASSERT_FALSE(white.empty()) << c.valign;
        const int shift = (20 - height) * c.spare / 2;
        EXPECT_EQ(TopRow(green), shift + 3) << c.valign;
        EXPECT_EQ(TopRow(white), 20 + shift + 3) << c.valign;
        for (const auto& p : green)
            EXPECT_LT(p[1], 20) << "the selected text stays in its cell: " << c.valign;
    }
}

} // namespace
} // namespace qor::guitest
