// The text scroller: which texts become a scrolling strip, the scroll state
// machine with its waits and its one-step overshoot at each end, and
// upper-casing of texts of any length. Rendered through the fixture font
// without graphics: sizes and states are real, textures are empty.
#include "font_fixture.h"

#include <string>
#include <vector>

#include "gui/base/CContext.h"
#include "gui/base/CTextProvider.h"
#include "gui/widgets/CTextScroller.h"

namespace qor::guitest {
namespace {

using gui::CTextScroller;
using TextId = vyn::HashString<vyn::CHStrMgrCS>;

class TextScroller : public ::testing::Test {
protected:
    TextScroller()
    {
        mText.SetFontManager(&mSetup.mFonts);
        mContext.mTextProvider = &mText;
    }
    // A scroller of box (w, 40), no effect, rendering `text`.
    void Render(CTextScroller& scroller, const char* text, float w, bool scroll, bool upper = false)
    {
        scroller.SetFontParameters(GVec2<float>(w, 40.0f), gui::eTextAlignLeft, gui::eTextEffectNone, 0);
        scroller.SetScroll(scroll);
        scroller.Init(TextId(text), &mContext, upper);
    }

    CFontSetup mSetup;
    gui::CTextProvider mText;
    gui::CContext mContext;
};

// In the fixture font "AA" is 7 wide, "AA AA" 18, and a line 8 high (10
// from one line's top to the next).
TEST_F(TextScroller, OnlyATextOfSeveralLinesThatMayScrollBecomesAStrip)
{
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "AA ";
    struct TCase {
        std::string text;
        float width;
        bool scroll;
        float textWidth, textHeight, windowWidth;
        unsigned state;
    };
    const TCase cases[] = {
        {"AA", 100, true, 7, 8, 7, 0},     // fits: static
        {"AA AA", 18, false, 7, 18, 7, 0}, // two lines when it may not scroll
        {"AA AA", 18, true, 18, 8, 18, 0}, // a strip that overhangs by nothing
        {"AA AA AA AA AA", 20, false, 18, 28, 18, 0},
        {"AA AA AA AA AA", 20, true, 51, 8, 20, 3},  // a strip 31 wider than its window
        {"AA AA AA AA AA", 100, true, 51, 8, 51, 0}, // one line: never scrolls
        {"", 20, true, 0, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        CTextScroller s;
        Render(s, c.text.c_str(), c.width, c.scroll);
        EXPECT_EQ(s.mTextSize.x, c.textWidth) << c.text << " in " << c.width;
        EXPECT_EQ(s.mTextSize.y, c.textHeight) << c.text << " in " << c.width;
        EXPECT_EQ(s.mWindowSize.x, c.windowWidth) << c.text << " in " << c.width;
        EXPECT_EQ(s.mWindowSize.y, c.textHeight) << c.text << " in " << c.width;
        EXPECT_EQ(s.mState, c.state) << c.text << " in " << c.width;
        EXPECT_EQ(s.mPause, c.state ? 30 : 0) << c.text << " in " << c.width;
        EXPECT_EQ(s.mPosition, 0.0f);
    }

    // A strip is laid out at most 512 wide: sixty words need two lines of it.
    CTextScroller wide;
    Render(wide, sixty.c_str(), 20, true);
    EXPECT_EQ(wide.mTextSize.y, 18.0f);
    EXPECT_LE(wide.mTextSize.x, 512.0f);
    EXPECT_GT(wide.mTextSize.x, 400.0f);
    EXPECT_EQ(wide.mState, CTextScroller::eStatePausedAtStart);

    // The offset enlarges the window; without a text provider nothing is
    // rendered and the box height stands for the text's.
    CTextScroller offset;
    offset.SetOffset(GVec2<int>(4, 3));
    Render(offset, "AA", 100, true);
    EXPECT_EQ(offset.mWindowSize, GVec2<float>(11, 11));
    CTextScroller none;
    none.SetFontParameters(GVec2<float>(30, 25), 0, 0, 0);
    none.Init(TextId("AA"), nullptr, false);
    EXPECT_EQ(none.mTextSize, GVec2<float>(0, 0));
    EXPECT_EQ(none.GetHeight(), 25u);
    EXPECT_EQ(none.mState, CTextScroller::eStateStatic);
}

TEST_F(TextScroller, AStripWaitsSlidesOvershootsByOneAndComesBack)
{
    CTextScroller s;
    Render(s, "AA AA AA AA AA", 20, true);
    ASSERT_EQ(s.mTextSize.x, 51.0f);
    ASSERT_EQ(s.mWindowSize.x, 20.0f);
    EXPECT_TRUE(s.IsFinished()) << "waiting at the start";
    // One leg: `ticks` steps answering `moved`, ending in `state` at
    // `position`.
    struct TLeg {
        int ticks;
        bool moved;
        unsigned state;
        float position;
    };
    const TLeg legs[] = {
        {29, false, 3, 0},                    // the wait at the start
        {1, false, 4, 0},                     // its last tick turns to moving forward
        {31, true, 4, 31},                    // to the end: 31 + 20 = 51
        {1, true, 1, 32},                     // one step past it begins the wait at the end
        {30, false, 2, 32}, {32, true, 2, 0}, // back into range first, then to the start
        {1, true, 3, -1},                     // one step before the start
        {30, false, 4, -1}, {1, true, 4, 0},  // and forward again, from the start
    };
    int leg = 0;
    for (const TLeg& l : legs) {
        for (int i = 0; i < l.ticks; ++i) EXPECT_EQ(s.OnTick(), l.moved) << "leg " << leg << " tick " << i;
        EXPECT_EQ(s.mState, l.state) << "leg " << leg;
        EXPECT_EQ(s.mPosition, l.position) << "leg " << leg;
        ++leg;
    }
    EXPECT_FALSE(s.IsFinished());

    // A new rendering resets the machine; a static text never moves.
    Render(s, "AA", 20, true);
    EXPECT_EQ(s.mPosition, 0.0f);
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(s.OnTick());
    // A state outside the machine's stays still.
    s.mState = 9;
    EXPECT_FALSE(s.OnTick());
    EXPECT_EQ(s.mPosition, 0.0f);
}

TEST_F(TextScroller, UpperCasingTakesTextsOfAnyLength)
{
    CTextScroller lower, upper;
    Render(lower, "av va", 100, false, true);
    Render(upper, "AV VA", 100, false, false);
    EXPECT_GT(upper.mTextSize.x, 0.0f);
    EXPECT_EQ(lower.mTextSize, upper.mTextSize) << "the fixture font has capitals only";

    // 1400 bytes: past the fixed buffer, the whole text is still upper-cased
    // (cut at 1023 bytes it would need fewer lines).
    std::string small, capital;
    for (int i = 0; i < 700; ++i) {
        small += "a ";
        capital += "A ";
    }
    CTextScroller longLower, longUpper;
    for (CTextScroller* s : {&longLower, &longUpper}) {
        s->SetFontParameters(GVec2<float>(100, 2000), gui::eTextAlignLeft, gui::eTextEffectNone, 0);
        s->SetScroll(false);
    }
    longLower.Init(TextId(small.c_str()), &mContext, true);
    longUpper.Init(TextId(capital.c_str()), &mContext, false);
    EXPECT_GT(longUpper.mTextSize.y, 400.0f);
    EXPECT_EQ(longLower.mTextSize, longUpper.mTextSize);
}

} // namespace
} // namespace qor::guitest
