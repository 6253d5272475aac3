// Stock widgets drawn through the canvas on the GPU: the picture's tint, its
// stretch or aspect fit inside the control and its sub-rectangle; the entry
// box's translucent box and its text scrolled to keep the cursor in view.
// Skips where no headless OpenGL ES context can be made.
#include "canvas_pixels_fixture.h"

#include "gui/widgets/CPicture.h"
#include "gui/widgets/CTextEntryBox.h"

namespace qor::guitest {
namespace {
namespace widget_pixels_test {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using Vec = GVec2<float>;
using gui::CCanvas;
using gui::CPicture;
using Rgb = std::array<int, 3>;
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};

class WidgetPixels : public CCanvasPixelsTest {};

TEST_F(WidgetPixels, StretchedOrFittedInsideTheControl)
{
    struct TCase {
        const char* text;
        int left, top, right, bottom; // the red area, right and bottom excluded
    };
    const TCase cases[] = {
        {"{ .x 4 .y 6 .width 20 .height 10 .scale 1 .color_g 0 .color_b 0 }", 4, 6, 24, 16},
        // 4 x 4 fitted into 20 x 10 is 10 x 10, centred: 5 pixels in.
        {"{ .x 4 .y 6 .width 20 .height 10 .scale 1 .mantainaspectratio 1 .color_g 0 .color_b 0 }", 9, 6, 19, 16},
    };
    for (const TCase& c : cases) {
        CTextDoc doc(c.text);
        CPicture picture;
        picture.Init(doc.Root(), &mContext, nullptr);
        picture.SetSprite(gfxGuiSpriteDesc(mAssets->GetPixelTexture(&mContext), 4.0f, 4.0f));
        mRoot->_Clear(true);
        picture.Draw(mRoot.get(), Vec(0, 0));
        mRoot->OnRender();
        const auto pixels = Frame();
        ASSERT_EQ(pixels.size(), std::size_t(kScreen * kScreen));
        for (int y = 0; y < kScreen; ++y)
            for (int x = 0; x < kScreen; ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                EXPECT_EQ(pixels[std::size_t(y) * kScreen + x], inside ? kRed : kBlue)
                    << c.text << " " << x << "," << y;
            }
    }
}

TEST_F(WidgetPixels, AnEmptyPictureDrawsNothing)
{
    CTextDoc doc("{ .file \"gui/missing.png\" .x 4 .y 6 .width 20 .height 10 .scale 1 }");
    CPicture picture;
    picture.Init(doc.Root(), &mContext, nullptr);
    EXPECT_FALSE(picture.HasImage());
    picture.Draw(mRoot.get(), Vec(0, 0));
    mRoot->OnRender();
    for (const Rgb& p : Frame()) ASSERT_EQ(p, kBlue);
}

TEST_F(WidgetPixels, ASubRectangleOfADoubleResolutionTextureHasDoubledCoordinates)
{
    CTextDoc doc("{ .scale 1 .subrect_x 10 .subrect_y 20 .subrect_width 30 .subrect_height 40 }");
    for (bool doubled : {false, true}) {
        CPicture picture;
        picture.Init(doc.Root(), &mContext, nullptr);
        if (doubled) picture.Load(HStr(""), true);
        // A texture of 1 x 1 texels: the coordinates are the texel numbers.
        picture.SetSprite(gfxGuiSpriteDesc(mAssets->GetPixelTexture(&mContext)));
        const gfxGuiSpriteDesc cut = picture.GetSpriteDesc();
        const float k = doubled ? 2.0f : 1.0f;
        EXPECT_EQ((std::array<float, 6>{cut.mWidth, cut.mHeight, cut.mU0, cut.mV0, cut.mU1, cut.mV1}),
                  (std::array<float, 6>{30, 40, 10 * k, 20 * k, 40 * k, 60 * k}))
            << doubled;
    }
}

// The leftmost column of the box (30 x 20 at the origin) holding a dark
// pixel (its black text), or -1.
int LeftmostDark(const std::vector<Rgb>& pixels)
{
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 20; ++y)
            if (pixels[std::size_t(y) * kScreen + x][0] < 120) return x;
    return -1;
}

TEST_F(WidgetPixels, TheEntryBoxShowsItsTextScrolledToTheCursor)
{
    struct TCase {
        const char* text;
        int leftmost; // the first dark column
    };
    // The box is 30 wide: 10 pixels of text are visible from x 10. "A" fits;
    // "AAAA" (three advances of 4 and a last glyph 3 wide: 15 pixels)
    // overflows by 5 and is moved left by as much so that its end, where
    // the cursor is, stays in view.
    const TCase cases[] = {{"{ .width 30 .height 20 .bordersize 2 .text \"A\" }", 10},
                           {"{ .width 30 .height 20 .bordersize 2 .text \"AAAA\" }", 5},
                           {"{ .width 30 .height 20 .bordersize 2 }", -1}};
    for (const TCase& c : cases) {
        CTextDoc doc(c.text);
        gui::CTextEntryBox box;
        box.Init(doc.Root(), &mContext, nullptr);
        box.OnTick();
        mRoot->_Clear(true);
        box.Draw(mRoot.get(), Vec(0, 0));
        mRoot->OnRender();
        const auto pixels = Frame();
        ASSERT_EQ(pixels.size(), std::size_t(kScreen * kScreen));
        EXPECT_EQ(LeftmostDark(pixels), c.leftmost) << c.text;
        // White at 70 % over the blue screen inside the box, border and
        // fill alike; the corners, where two border rectangles meet, are
        // covered twice. The screen is untouched outside the box.
        const struct {
            int x, y, red;
        } probes[] = {{1, 10, 178}, {15, 1, 178}, {28, 10, 178}, {15, 18, 178},
                      {27, 3, 178}, {1, 1, 232},  {28, 18, 232}};
        for (const auto& probe : probes) {
            const Rgb p = pixels[std::size_t(probe.y) * kScreen + probe.x];
            EXPECT_NEAR(p[0], probe.red, 2) << c.text << " " << probe.x << "," << probe.y;
            EXPECT_EQ(p[2], 255);
        }
        EXPECT_EQ(pixels[std::size_t(25) * kScreen + 31], kBlue);
        EXPECT_EQ(box.GetPropertyTReal(gui::CTextEntryBox::ePropNonEmpty), c.leftmost < 0 ? 0.0f : 1.0f);
    }
}

} // namespace widget_pixels_test
} // namespace
} // namespace qor::guitest
