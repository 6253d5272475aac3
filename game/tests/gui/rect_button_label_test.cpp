// The static rectangle's strips, the touch button's touch area, states and
// label, and the label with effects: its effect, glow rendering rules and
// upper-case overlay.
#include <strings.h>

#include <string>

#include "gui/StaticRect.h"
#include "gui/TextLabelFX.h"
#include "gui/TouchButton.h"
#include "widget_fixture.h"

namespace qor::guitest {
namespace {

using gui::CTextLabel;
using gui::CTextLabelFX;
using gui::CTouchButton;
using StrId = gui::CControl::StrId;

// Checks three controls made from layout texts by what they draw, which presses they take and what
// state they keep. The rectangle is compared strip by strip with expected draws. The button is
// pressed, released, dimmed and disabled, and its label colour, raised actions and sounds are read
// back. The label with effects is drawn again after property changes, since its effect and its
// stale mark are brought up to date by drawing, and two of its static helpers are called directly.
class StaticRect : public GameWidgetTest {};

TEST_F(StaticRect, DrawsBorderStripsAndAFillPlacedByTheBorder)
{
    // The layouts name no colours, so these are the control's defaults, as is the border of 1 in
    // the first case.
    const gal::TColor border(0, 0, 0, 0.75f);
    const gal::TColor fill(0, 0, 0, 0.25f);
    struct TCase {
        const char* layout;
        std::vector<TDraw> rects;
    };
    // The strips come in the order top, left, right, bottom, then the fill, and are compared by
    // index. Top and bottom span the full width; the sides fit between them, 40 - 2 = 38 high.
    // Without a positive border there are no strips, and a border of -2 grows the fill by 2 on
    // each side, to 104 by 44. With a border of 6 on a side of 10, the inside is 10 - 12 = -2.
    const TCase cases[] = {
        {"{ .type staticrect .width 100 .height 40 }",
         {{TDraw::eRect, 0, 0, 100, 1, border},
          {TDraw::eRect, 0, 1, 1, 38, border},
          {TDraw::eRect, 99, 1, 1, 38, border},
          {TDraw::eRect, 0, 39, 100, 1, border},
          {TDraw::eRect, 1, 1, 98, 38, fill}}},
        {"{ .type staticrect .width 100 .height 40 .border 0 }", {{TDraw::eRect, 0, 0, 100, 40, fill}}},
        {"{ .type staticrect .width 100 .height 40 .border -2 }", {{TDraw::eRect, -2, -2, 104, 44, fill}}},
        // Wider than half the control: the strips keep their sizes, the
        // inside goes negative.
        {"{ .type staticrect .width 10 .height 10 .border 6 }",
         {{TDraw::eRect, 0, 0, 10, 6, border},
          {TDraw::eRect, 0, 6, 6, -2, border},
          {TDraw::eRect, 4, 6, 6, -2, border},
          {TDraw::eRect, 0, 4, 10, 6, border},
          {TDraw::eRect, 6, 6, -2, -2, fill}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.layout);
        auto rect = Make<gui::CStaticRect>(c.layout);
        ASSERT_TRUE(rect);
        const CRecordingCanvas drawn = Draw(*rect);
        ASSERT_FALSE(drawn.mDraws.empty());
        EXPECT_EQ(drawn.mDraws.front().mKind, TDraw::eClear);
        const std::vector<TDraw> rects = drawn.Of(TDraw::eRect);
        ASSERT_EQ(rects.size(), c.rects.size());
        for (std::size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].mX, c.rects[i].mX) << i;
            EXPECT_EQ(rects[i].mY, c.rects[i].mY) << i;
            EXPECT_EQ(rects[i].mW, c.rects[i].mW) << i;
            EXPECT_EQ(rects[i].mH, c.rects[i].mH) << i;
            EXPECT_TRUE(SameColour(rects[i].mColour, c.rects[i].mColour)) << i;
        }
    }
}

class TouchButton : public GameWidgetTest {};

TEST_F(TouchButton, TheTouchAreaLimitsPressesByHeightFirstThenWidth)
{
    struct TCase {
        float width, height;
        int x, y;
        bool inside;
    };
    // A touch height, when set, is the sole test: with 80 by 30, x = 200 is taken and y = 31 is
    // not. The width counts when the height is 0, and with both 0 a press far outside the control
    // is taken. Limits are inclusive, as x = 80 and y = 30 show.
    const TCase cases[] = {
        {80, 0, 81, 10, false},  {80, 0, 80, 10, true},  {80, 30, 200, 10, true},
        {80, 30, 10, 31, false}, {0, 0, 500, 500, true}, {0, 30, 999, 30, true},
    };
    for (const TCase& c : cases) {
        const std::string layout = "{ .type touchbutton .width 100 .height 50 .touch_width " + std::to_string(c.width) +
                                   " .touch_height " + std::to_string(c.height) + " }";
        auto button = Make<CTouchButton>(layout.c_str());
        ASSERT_TRUE(button);
        EXPECT_EQ(button->OnMousePress(c.x, c.y), c.inside) << c.width << " " << c.height << " " << c.x << "," << c.y;
        EXPECT_EQ(button->IsTouchPressed(), c.inside);
    }
}

TEST_F(TouchButton, ATapRaisesTheActionThenPlaysTheSoundUnlessDisabled)
{
    auto button = Make<CTouchButton>(
        "{ .type touchbutton .width 100 .height 50 .action 'PLAY' .sound 'sfx/click.wav' .text 'Go' }");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->OnMousePress(10, 10));
    // The release is 2 away from the press and still counts as a tap.
    EXPECT_TRUE(button->OnMouseRelease(12, 10));
    // Names are interned ignoring case: the text is whichever spelling came first.
    ASSERT_EQ(mLayout.mActions.size(), 1u);
    EXPECT_EQ(::strcasecmp(mLayout.mActions[0].c_str(), "PLAY"), 0) << mLayout.mActions[0];
    EXPECT_EQ(mSound.GetInterfaceSoundCount(), 1u);
    EXPECT_EQ(mSound.GetLastInterfaceSound(), StrId("sfx/click.wav"));
    EXPECT_FALSE(button->IsTouchPressed());

    button->SetEnabled(false);
    EXPECT_FALSE(button->GetPropertyBool(CTouchButton::ePropEnabled));
    // A disabled button still takes the press, but its release is refused and adds neither action
    // nor sound, so both counts stay at 1.
    EXPECT_TRUE(button->OnMousePress(10, 10));
    EXPECT_FALSE(button->OnMouseRelease(10, 10));
    EXPECT_EQ(mLayout.mActions.size(), 1u);
    EXPECT_EQ(mSound.GetInterfaceSoundCount(), 1u);

    auto disabled = Make<CTouchButton>("{ .type touchbutton .enabled false .action 'PLAY' }");
    ASSERT_TRUE(disabled);
    EXPECT_FALSE(disabled->IsEnabled());
}

TEST_F(TouchButton, TheLabelColourFollowsPressedAndDimmed)
{
    auto button = Make<CTouchButton>("{ .type touchbutton .width 100 .height 50 .text 'Go' .textcolor [ 255 0 0 ] "
                                     ".selectedtextcolor [ 0 255 0 ] .linerect true }");
    ASSERT_TRUE(button);
    // Draws anew at each call, so it sees the current state; the label is the last sprite drawn.
    const auto label = [&] { return Draw(*button).Of(TDraw::eSprite).back().mColour; };
    EXPECT_TRUE(SameColour(label(), gal::TColor(1, 0, 0, 1)));
    ASSERT_TRUE(button->OnMousePress(5, 5));
    EXPECT_TRUE(SameColour(label(), gal::TColor(0, 1, 0, 1)));
    button->SetDimmed(true);
    // Dimming halves the alpha and leaves the choice of colour to the pressed state.
    EXPECT_TRUE(SameColour(label(), gal::TColor(0, 1, 0, 0.5f)));
    (void)button->OnMouseRelease(5, 5);
    EXPECT_TRUE(SameColour(label(), gal::TColor(1, 0, 0, 0.5f)));
    // The outline in the text colour along the edges.
    const std::vector<TDraw> rects = Draw(*button).Of(TDraw::eRect);
    // Here the third strip is the bottom one, at 50 - 1, and the fourth the right one, at 100 - 1.
    // The button is still dimmed, yet the outline keeps full alpha.
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[2].mY, 49.0f);
    EXPECT_EQ(rects[3].mX, 99.0f);
    EXPECT_TRUE(SameColour(rects[0].mColour, gal::TColor(1, 0, 0, 1)));
    // Ending the button also takes the dimming off.
    button->End();
    EXPECT_FALSE(button->IsDimmed());
}

TEST_F(TouchButton, AButtonTextSettingIsShownAndNeverEmpty)
{
    // The value of .button_text names a setting. Each redraw copies that setting over the text, so
    // 'fixed' is replaced and a later change shows without telling the button. An empty setting
    // becomes a single blank.
    auto button = Make<CTouchButton>("{ .type touchbutton .text 'fixed' .button_text 'player_nick' }");
    ASSERT_TRUE(button);
    mSettings.SetString(StrId("player_nick"), "");
    (void)Draw(*button);
    EXPECT_STREQ(button->GetPropertyTextId(CTextLabel::ePropText).c_str(), " ");
    mSettings.SetString(StrId("player_nick"), "Ann");
    (void)Draw(*button);
    EXPECT_STREQ(button->GetPropertyTextId(CTextLabel::ePropText).c_str(), "Ann");
}

TEST_F(TouchButton, ASubRectangleSetsTheSizeOnlyWithBothSides)
{
    // With one side missing the subrectangle is ignored and the size stays at the layout's 50.
    auto one = Make<CTouchButton>("{ .type touchbutton .width 50 .height 20 .subrect_width 120 }");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->GetSize().x, 50.0f);
    auto both = Make<CTouchButton>("{ .type touchbutton .width 50 .height 20 .subrect_width 120 .subrect_height 40 }");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->GetSize().x, 120.0f);
    EXPECT_EQ(both->GetSize().y, 40.0f);
}

class LabelFX : public GameWidgetTest {};

TEST_F(LabelFX, TheEffectFollowsShowGlowAndTheGlowIsRenderedOnlyWhenStale)
{
    auto label = Make<CTextLabelFX>("{ .type labelfx .text 'Score' .effect 'shadow' .width 200 .height 40 }");
    ASSERT_TRUE(label);
    // Stale from the start, so the first draw renders the glow. That draw also replaces the
    // layout's 'shadow', because the effect is derived from the show-glow property.
    EXPECT_TRUE(label->IsGlowStale());
    (void)Draw(*label);
    EXPECT_EQ(label->GetPropertyStrId(CTextLabel::ePropEffect), StrId("glow"));
    EXPECT_FALSE(label->IsGlowStale());
    // The glow colour alone does not make the glow stale.
    label->SetPropertyTColor(CTextLabelFX::ePropGlowTextColor, gal::TColor(1, 0, 0, 1));
    (void)Draw(*label);
    EXPECT_FALSE(label->IsGlowStale());
    // Every draw without glow marks it stale.
    label->SetPropertyBool(CTextLabelFX::ePropShowGlow, false);
    (void)Draw(*label);
    EXPECT_EQ(label->GetPropertyStrId(CTextLabel::ePropEffect), StrId("none"));
    EXPECT_TRUE(label->IsGlowStale());
}

TEST_F(LabelFX, EffectNamesMapWithGlowBesideTheOthers)
{
    // An unknown name falls back to 0, the same as "none", and letter case does not matter.
    const struct {
        const char* name;
        int effect;
    } cases[] = {{"none", 0},   {"strong", 2}, {"stroke", 1}, {"bigstroke", 5},
                 {"shadow", 6}, {"glow", 3},   {"GLOW", 3},   {"sparkle", 0}};
    for (const auto& c : cases) EXPECT_EQ(static_cast<int>(CTextLabelFX::EffectOf(StrId(c.name))), c.effect) << c.name;
}

TEST_F(LabelFX, TheUpperCaseOverlayTextIsCutAtACharacterBoundary)
{
    char out[CTextLabelFX::kOverlayBufferSize];
    CTextLabelFX::UpperCopy("Score", out);
    EXPECT_STREQ(out, "SCORE");
    // 700 two-byte letters: 1400 bytes do not fit; the copy keeps whole
    // letters only, within the buffer.
    std::string long_text;
    // Both cases of the letter take two bytes, so upper-casing keeps the length and a cut inside a
    // letter would leave an odd count.
    for (int i = 0; i < 700; ++i) long_text += "\xC3\xA9"; // é
    CTextLabelFX::UpperCopy(long_text.c_str(), out);
    const std::string copy(out);
    EXPECT_LT(copy.size(), sizeof out);
    ASSERT_EQ(copy.size() % 2, 0u);
    // One byte goes to the terminator and at most one more to a letter that does not fit, so a
    // copy this long shows that the buffer was filled.
    EXPECT_GE(copy.size(), sizeof out - 3);
    for (std::size_t i = 0; i < copy.size(); i += 2) ASSERT_EQ(copy.substr(i, 2), "\xC3\x89") << i; // É
}

} // namespace
} // namespace qor::guitest
