// The text label on the GPU: its glyphs land where its vertical alignment
// puts them, its text is rendered again only when the text or the size
// changed, and a scrolling strip moves its texture window. Skips where no
// headless OpenGL ES context can be made.
#include "canvas_pixels_fixture.h"

#include <string>

#include "gui/widgets/CTextLabel.h"
#include "sal/display/CReferenceResolution.h"

namespace qor::guitest {
namespace {
namespace text_label_pixels_test {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using Vec = GVec2<float>;
using gui::CCanvas;
using gui::CTextLabel;

class LabelPixels : public CCanvasPixelsTest {};

// White pixels of a frame, as (x, y).
std::vector<std::array<int, 2>> White(const std::vector<std::array<int, 3>>& pixels)
{
    std::vector<std::array<int, 2>> white;
    for (int y = 0; y < kScreen; ++y)
        for (int x = 0; x < kScreen; ++x)
            if (pixels[std::size_t(y) * kScreen + x] == std::array<int, 3>{255, 255, 255}) white.push_back({x, y});
    return white;
}

TEST_F(LabelPixels, GlyphsLandWhereTheVerticalAlignmentPutsThem)
{
    // A label of 28 x 28 at (2, 2); "VA" is 8 high: top at 0, middle at
    // (28 - 8) / 2, bottom at 28 - 8; an unknown word reads as top.
    struct TCase {
        const char* valign;
        int y;
    };
    for (const TCase& c : {TCase{"top", 0}, TCase{"middle", 10}, TCase{"bottom", 20}, TCase{"down", 0}}) {
        const std::string text =
            std::string("{ .x 2 .y 2 .width 28 .height 28 .text \"VA\" .effect 'none' .valign '") + c.valign + "' }";
        CTextDoc doc(text.c_str());
        CTextLabel label;
        label.Init(doc.Root(), &mContext, nullptr);
        mRoot->Clear();
        label.Draw(mRoot.get(), Vec(0, 0));
        ASSERT_EQ(label.mScroller.GetHeight(), 8u) << c.valign;
        mRoot->OnRender();
        const auto pixels = Frame();
        ASSERT_EQ(pixels.size(), std::size_t(kScreen * kScreen));
        const auto white = White(pixels);
        EXPECT_GT(white.size(), 10u) << c.valign;
        int top = kScreen, bottom = -1;
        for (const auto& p : white) {
            EXPECT_TRUE(p[0] >= 2 && p[0] < 2 + 7) << c.valign << ": " << p[0] << "," << p[1];
            top = std::min(top, p[1]);
            bottom = std::max(bottom, p[1]);
        }
        // The capitals' ink: rows 3 to 7 of the text's 8.
        EXPECT_EQ(top, 2 + c.y + 3) << c.valign;
        EXPECT_EQ(bottom, 2 + c.y + 7) << c.valign;
    }
}

TEST_F(LabelPixels, AnEmptyTextClearsTheLabel)
{
    // A text that becomes empty leaves nothing of the text shown before in
    // the label's own section, which nothing else clears.
    CTextDoc doc("{ .width 28 .height 20 .text \"VA\" .effect 'none' }");
    CTextLabel label;
    label.Init(doc.Root(), &mContext, nullptr);
    label.mCanvas = mRoot.get();
    label.Update();
    mRoot->OnRender();
    EXPECT_FALSE(White(Frame()).empty());
    label.SetPropertyTextId(CTextLabel::ePropText, CTextLabel::TextId(""));
    label.Update();
    mRoot->OnRender();
    const auto pixels = Frame();
    ASSERT_EQ(pixels.size(), std::size_t(kScreen * kScreen));
    EXPECT_TRUE(White(pixels).empty());
    EXPECT_EQ(label.mLastText, CTextLabel::TextId(""));
}

TEST_F(LabelPixels, TheTextIsRenderedAgainOnlyWhenTextOrSizeChanged)
{
    CTextDoc doc("{ .width 28 .height 20 .text \"VA\" .font 1.9 .textcolor [ 255 0 0 ] }");
    CTextLabel label;
    label.Init(doc.Root(), &mContext, nullptr);
    Vec size(0, 0);
    label.DrawText(mRoot.get(), &size);
    const gal::CTextureBase* first = label.mScroller.mTexture.Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(label.mScroller.mFont, 1u) << "the font slot is the real truncated";
    EXPECT_EQ(mText.GetFont(), 0u) << "the provider is left at slot 0";
    EXPECT_EQ(mText.mColor.g, 1.0f) << "and white";
    EXPECT_EQ(size, Vec(label.mScroller.mWindowSize.x, static_cast<float>(label.mScroller.GetHeight())));
    EXPECT_EQ(label.mScroller.GetHeight(), static_cast<unsigned>(label.mScroller.mSprite.mHeight));
    EXPECT_GT(size.x, 0.0f);

    label.Redraw(mRoot.get());
    EXPECT_EQ(label.mScroller.mTexture.Get(), first) << "nothing changed";
    label.SetPropertyTextId(CTextLabel::ePropText, CTextLabel::TextId("AV"));
    EXPECT_TRUE(label.ChangesInTextParams());
    label.Redraw(mRoot.get());
    const gal::CTextureBase* second = label.mScroller.mTexture.Get();
    EXPECT_NE(second, first) << "a new text";
    EXPECT_FALSE(label.ChangesInTextParams());
    label.SetSize(Vec(30, 20), true);
    label.Redraw(mRoot.get());
    EXPECT_NE(label.mScroller.mTexture.Get(), second) << "a new size";
    EXPECT_EQ(label.mLastSize, Vec(30, 20));
}

TEST_F(LabelPixels, AScrollingLabelMovesItsTextureWindow)
{
    // With double-resolution sprites the text is rendered at twice the size:
    // the window of 20 display pixels covers 40 texels and moves 2 a tick.
    for (const bool twice : {false, true}) {
        sal::CReferenceResolution reference;
        reference.mDoubleResolutionSprites = twice;
        mContext.mReference = &reference;
        const float scale = twice ? 2.0f : 1.0f;
        CTextDoc doc("{ .width 20 .height 10 .text \"AA AA AA AA AA\" .effect 'none' .scroll 'true' }");
        CTextLabel label;
        label.Init(doc.Root(), &mContext, nullptr);
        label.Redraw(mRoot.get());
        ASSERT_EQ(label.mScroller.mState, gui::CTextScroller::eStatePausedAtStart) << twice;
        ASSERT_NE(label.mScroller.mTexture.Get(), nullptr);
        const float texels = static_cast<float>(label.mScroller.mTexture.Get()->GetWidth());
        const gfxGuiSpriteDesc& sprite = label.mScroller.mSprite;
        EXPECT_EQ(sprite.mWidth, 20.0f) << twice;
        EXPECT_EQ(sprite.mU0, 0.0f) << twice;
        EXPECT_FLOAT_EQ(sprite.mU1 * texels, 20.0f * scale) << twice;
        for (int i = 0; i < 32; ++i) label.OnTick(); // 30 waiting, then two moves
        EXPECT_FLOAT_EQ(sprite.mU0 * texels, 2.0f * scale) << twice;
        EXPECT_FLOAT_EQ((sprite.mU1 - sprite.mU0) * texels, 20.0f * scale) << twice;
    }
    mContext.mReference = nullptr;
}

// A label that counts its redraws.
class CCountingLabel : public CTextLabel {
public:
    void Redraw(gui::CCanvas* canvas) override
    {
        ++mRedraws;
        CTextLabel::Redraw(canvas);
    }
    int mRedraws = 0;
};

TEST_F(LabelPixels, ALabelIsRedrawnOnlyWhenItsWindowMoved)
{
    struct TCase {
        const char* resource;
        int redrawsAfter30, redrawsAfter33;
    };
    const TCase cases[] = {
        {"{ .width 20 .height 10 .text \"AA AA AA AA AA\" .effect 'none' .scroll 'true' }", 0, 3},
        {"{ .width 20 .height 10 .text \"AA AA AA AA AA\" .effect 'none' }", 0, 0},
        {"{ .width 100 .height 10 .text \"AA\" .scroll 'true' }", 0, 0},
    };
    for (const TCase& c : cases) {
        CTextDoc doc(c.resource);
        CCountingLabel label;
        label.Init(doc.Root(), &mContext, nullptr);
        label.DrawText(nullptr, nullptr); // the first rendering
        label.mCanvas = mRoot.get();
        const gal::CTextureBase* texture = label.mScroller.mTexture.Get();
        for (int i = 0; i < 30; ++i) label.OnTick();
        EXPECT_EQ(label.mRedraws, c.redrawsAfter30) << c.resource;
        for (int i = 0; i < 3; ++i) label.OnTick();
        EXPECT_EQ(label.mRedraws, c.redrawsAfter33) << c.resource;
        EXPECT_EQ(label.mScroller.mTexture.Get(), texture) << "moving the window renders nothing";
        label.mCanvas = nullptr;
    }
}

} // namespace text_label_pixels_test
} // namespace
} // namespace qor::guitest
