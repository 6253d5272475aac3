// The slider chooser: options read from the layout, the press, move and
// release rules (snap, flick, tap step, cycling, clamps, sounds against
// "OptionClicked"), its drawing order and fades.
#include <cmath>
#include <string>

#include "gui/SliderChooser.h"
#include "widget_fixture.h"

namespace qor::guitest {
namespace {

using gui::CSliderChooser;
using StrId = gui::CControl::StrId;

// Exercises the slider chooser through its touch handlers and layouts. Its position is a number in
// slots where option i is centred at i + 0.5, so a resting chooser shows a value ending in .5. A
// press and its moves drag the strip directly, and the release picks a target that later renders
// glide to, which is why stored and visible values are checked apart. Tests that compare positions
// first call Settle, so that no opening animation is still running when the touch begins.
class SliderChooser : public GameWidgetTest {
protected:
    // Gives a window of 300 with five options in slots of 100, so three slots fit and a drag of
    // 100 moves by exactly one option. The extra text is placed last in the layout.
    std::unique_ptr<CSliderChooser> MakeChooser(const std::string& extra)
    {
        const std::string layout = "{ .type sliderchooser .width 300 .height 300 .optionwidth 100 .optionheight 100 "
                                   ".options [ 'a' 'b' 'c' 'd' 'e' ] .sound 'slide.wav' .clicksound 'click.wav' " +
                                   extra + " }";
        return Make<CSliderChooser>(layout.c_str());
    }
    // Lets every animation reach its end.
    void Settle(gui::CControl& control)
    {
        // The first render starts the animations' clock.
        for (int i = 0; i < 2; ++i) {
            // The step is far longer than the glides, so the second render finds them finished.
            // The time is kept in the fixture and only grows, so settling another control never
            // turns the clock back.
            mTime += 10000;
            control.OnRender(mTime);
        }
    }
    int mTime = 0;
};

// Starting at option 2, the position is 2.5. A drag from 150 to 175 brings it to 2.25, which would
// snap back to 2.5, but 25 pixels count as a flick and step to 1.5; 24 do not. A travel of up to 5
// still steps like a tap. Cycling strips may leave the range, to 5.5 or -0.5, where others stop at
// the end options.
TEST_F(SliderChooser, PressMoveAndReleaseSnapFlickAndStep)
{
    struct TCase {
        const char* name;
        const char* extra;
        float start;
        // Two entries mean a press and a release with no move between. Those are the rows that
        // expect "OptionClicked"; a row with a move expects the slide sound, even when its travel
        // is short enough to step like a tap.
        std::vector<int> moves; // touch coordinates: press, moves..., release
        float expected;
        bool clicked; // "OptionClicked" raised, the click sound played
    };
    const TCase cases[] = {
        {"tap in the middle", "", 2, {150, 150}, 2.5f, true},
        {"tap on the left third steps back", "", 2, {50, 50}, 1.5f, true},
        {"tap on the right third steps forward", "", 2, {250, 250}, 3.5f, true},
        {"tap left at the first option", "", 0, {50, 50}, 0.5f, true},
        {"tap right at the last option", "", 4, {250, 250}, 4.5f, true},
        {"a cycling strip steps past the end", ".cycling true", 4, {250, 250}, 5.5f, true},
        {"a cycling strip steps before the start", ".cycling true", 0, {50, 50}, -0.5f, true},
        {"no tap step without singleclick", ".singleclick false", 2, {250, 250}, 2.5f, true},
        {"a flick of 25 steps back", "", 2, {150, 175, 175}, 1.5f, false},
        {"a flick of 24 does not", "", 2, {150, 174, 174}, 2.5f, false},
        {"a flick the other way steps forward", "", 2, {150, 125, 125}, 3.5f, false},
        {"a drag of one slot", "", 2, {150, 50, 50}, 3.5f, false},
        {"a drag past the end snaps back", "", 4, {150, 0, 0}, 4.5f, false},
        {"a travel of 5 still taps", "", 2, {250, 255, 255}, 3.5f, false},
        {"a travel of 6 does not", "", 2, {250, 256, 256}, 2.5f, false},
        {"vertical strips follow y", ".is_vertical true", 2, {50, 50}, 1.5f, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto chooser = MakeChooser(std::string(".selectedoption ") + std::to_string(c.start) + " " + c.extra);
        ASSERT_TRUE(chooser);
        Settle(*chooser);
        // Cleared after the chooser is built and settled, and the sound count is read for the same
        // reason: the fixture is shared by all rows, so each must be measured from its own start.
        mLayout.mActions.clear();
        const unsigned sounds = mSound.GetInterfaceSoundCount();
        const bool vertical = std::string(c.extra).find("vertical") != std::string::npos;
        // Sends the row's coordinate along the strip's axis and a constant 7 across it. If the
        // chooser looked at the wrong axis, 7 would fall in the first third and the steps would
        // come out wrong.
        const auto at = [&](int a, auto handler) { return vertical ? handler(7, a) : handler(a, 7); };
        EXPECT_TRUE(at(c.moves.front(), [&](int x, int y) { return chooser->OnMousePress(x, y); }));
        EXPECT_FALSE(chooser->IsIdle());
        // Handles the entries between press and release; the condition is written as i + 1 so that
        // nothing is subtracted from an unsigned size.
        for (std::size_t i = 1; i + 1 < c.moves.size(); ++i)
            EXPECT_TRUE(at(c.moves[i], [&](int x, int y) { return chooser->OnMouseMove(x, y); }));
        EXPECT_TRUE(at(c.moves.back(), [&](int x, int y) { return chooser->OnMouseRelease(x, y); }));
        EXPECT_TRUE(chooser->IsIdle());
        EXPECT_FLOAT_EQ(chooser->GetPropertyTReal(CSliderChooser::ePropSelectedOption), c.expected);
        EXPECT_EQ(mLayout.mActions.size(), c.clicked ? 1u : 0u);
        // One sound for the whole gesture, whichever of the two it is.
        EXPECT_EQ(mSound.GetInterfaceSoundCount(), sounds + 1);
        EXPECT_EQ(mSound.GetLastInterfaceSound(), StrId(c.clicked ? "click.wav" : "slide.wav"));
    }
}

TEST_F(SliderChooser, AMoveSetsTheShownValueAtOnceWithinTheEnds)
{
    auto chooser = MakeChooser(".selectedoption 2");
    ASSERT_TRUE(chooser);
    Settle(*chooser);
    ASSERT_TRUE(chooser->OnMousePress(150, 0));
    ASSERT_TRUE(chooser->OnMouseMove(120, 0));
    // The finger moved 30 to the left, and 30 / 100 of a slot added to 2.5 gives 2.8.
    EXPECT_FLOAT_EQ(chooser->GetVisiblePropertyTReal(CSliderChooser::ePropSelectedOption), 2.8f);
    EXPECT_FLOAT_EQ(chooser->GetPropertyTReal(CSliderChooser::ePropSelectedOption), 2.8f);
    ASSERT_TRUE(chooser->OnMouseMove(-900, 0));
    // A drag may pull a quarter of a slot past the last centre, 4.5 + 0.25, and below likewise 0.5
    // - 0.25 at the first.
    EXPECT_FLOAT_EQ(chooser->GetVisiblePropertyTReal(CSliderChooser::ePropSelectedOption), 4.75f);
    ASSERT_TRUE(chooser->OnMouseMove(900, 0));
    EXPECT_FLOAT_EQ(chooser->GetVisiblePropertyTReal(CSliderChooser::ePropSelectedOption), 0.25f);
    // A release glides: the stored value is the target, the shown one follows.
    ASSERT_TRUE(chooser->OnMouseRelease(900, 0));
    EXPECT_FLOAT_EQ(chooser->GetPropertyTReal(CSliderChooser::ePropSelectedOption), 0.5f);
    EXPECT_FLOAT_EQ(chooser->GetVisiblePropertyTReal(CSliderChooser::ePropSelectedOption), 0.25f);
}

TEST_F(SliderChooser, OptionsAndTextsAreReadOnlyWhereTheyExist)
{
    struct TCase {
        const char* layout;
        unsigned options;
        bool upper;
    };
    // max_option is the index of the last option to keep, so 2 leaves three, and an index past the
    // list changes nothing. Upper texts are taken only when there is one for each option: one text
    // for two options gives none. A value that is not a list yields no options.
    const TCase cases[] = {
        {"{ .type sliderchooser .options [ 'a' 'b' 'c' 'd' 'e' ] }", 5, false},
        {"{ .type sliderchooser .options [ 'a' 'b' 'c' 'd' 'e' ] .max_option 2 }", 3, false},
        {"{ .type sliderchooser .options [ 'a' 'b' 'c' ] .max_option 3 }", 3, false},
        {"{ .type sliderchooser .options [ 'a' 'b' 'c' ] .max_option 99 }", 3, false},
        {"{ .type sliderchooser .options [ 'a' 'b' ] .upper_texts [ 'x' 'y' ] }", 2, true},
        {"{ .type sliderchooser .options [ 'a' 'b' ] .upper_texts [ 'x' ] }", 2, false},
        {"{ .type sliderchooser .options [ ] .upper_texts [ ] }", 0, false},
        {"{ .type sliderchooser .single_image true }", 0, false},
        {"{ .type sliderchooser .options 'a' }", 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.layout);
        auto chooser = Make<CSliderChooser>(c.layout);
        ASSERT_TRUE(chooser);
        // Asserted, since the next line dereferences option 0 whenever options are expected.
        ASSERT_EQ(chooser->GetOptionCount(), c.options);
        if (c.options) EXPECT_EQ(!chooser->GetOption(0)->mUpperText.IsEmpty(), c.upper);
        // The count itself is the first invalid index, so this probes the exact edge.
        EXPECT_EQ(chooser->GetOption(c.options), nullptr);
        chooser->SetLocked(c.options, true); // no such option: nothing happens
        // Drawing and touching an empty chooser reads nothing.
        const CRecordingCanvas drawn = Draw(*chooser);
        if (c.options == 0) EXPECT_EQ(drawn.mDraws.size(), 1u);
        EXPECT_TRUE(chooser->OnMousePress(10, 10));
        EXPECT_TRUE(chooser->OnMouseMove(40, 10));
        EXPECT_TRUE(chooser->OnMouseRelease(40, 10));
        // With no options a division by the count or a wrap around it could give NaN, which would
        // then stay in the property.
        EXPECT_FALSE(std::isnan(chooser->GetPropertyTReal(CSliderChooser::ePropSelectedOption)));
    }
}

// The value is cut to a whole option and moved to its centre, so 2.9 becomes 2.5. Without cycling
// it is held between the ends. With cycling it wraps: 7 is 5 + 2 and gives 2.5, and -1 becomes
// option 4 at 4.5, which needs care because the remainder of a negative number is negative in C++.
TEST_F(SliderChooser, AStoredValueIsBroughtIntoTheOptionsRange)
{
    const struct {
        const char* extra;
        float expected;
    } cases[] = {
        {".selectedoption 2", 2.5f},
        {".selectedoption 2.9", 2.5f},
        {".selectedoption 7", 4.5f},
        {".selectedoption -3", 0.5f},
        {".selectedoption 100000000", 4.5f},
        {".selectedoption 7 .cycling true", 2.5f},
        {".selectedoption -1 .cycling true", 4.5f},
    };
    for (const auto& c : cases) {
        auto chooser = MakeChooser(c.extra);
        ASSERT_TRUE(chooser);
        EXPECT_FLOAT_EQ(chooser->GetPropertyTReal(CSliderChooser::ePropSelectedOption), c.expected) << c.extra;
    }
}

TEST_F(SliderChooser, DrawsTheStripAfterTheCentredOptionFirstAndFadesByDistance)
{
    auto chooser = Make<CSliderChooser>("{ .type sliderchooser .width 300 .height 100 .optionwidth 100 "
                                        ".options [ 'a' 'b' 'c' ] .alpha_factor 0.2 }");
    ASSERT_TRUE(chooser);
    Settle(*chooser);
    const CRecordingCanvas drawn = Draw(*chooser);
    EXPECT_EQ(chooser->GetCurrentOption(), 0);
    const std::vector<TDraw> rects = drawn.Of(TDraw::eRect);
    // The background, then the two empty slots before the first option.
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].mW, 300.0f);
    // Rectangles are recorded by their left edge. The strip is centred at 150, so the slots one
    // and two before option 0 begin at 0 and -100.
    EXPECT_EQ(rects[1].mX, -100.0f);
    // The fade is the distance from the centre over the width: 200 / 300 leaves a third here, and
    // 100 / 300 leaves two thirds for the nearer slot.
    EXPECT_NEAR(rects[1].mColour.a, 1.0f / 3.0f, 1e-5f);
    EXPECT_EQ(rects[2].mX, 0.0f);
    EXPECT_NEAR(rects[2].mColour.a, 2.0f / 3.0f, 1e-5f);
    // Option 1 (after the centred one) is drawn first, option 0 last.
    const std::vector<TDraw> sprites = drawn.Of(TDraw::eSprite);
    // Option 2 would be centred at 350, outside the 300 wide control, and is not drawn.
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].mX, 250.0f);
    // An option one slot from the centre loses alpha_factor on top of the fade by distance, here
    // 0.2.
    EXPECT_NEAR(sprites[0].mColour.a, 2.0f / 3.0f - 0.2f, 1e-5f);
    EXPECT_EQ(sprites[1].mX, 150.0f);
    EXPECT_EQ(sprites[1].mY, 2.0f);
    EXPECT_NEAR(sprites[1].mColour.a, 1.0f, 1e-5f);
}

TEST_F(SliderChooser, ACyclingStripShowsTheOptionModuloTheCount)
{
    // The background is fully transparent so that it adds no rectangle; the check for none below
    // then speaks for the empty slots alone.
    auto chooser = Make<CSliderChooser>("{ .type sliderchooser .width 300 .height 100 .optionwidth 100 .cycling true "
                                        ".options [ 'a' 'b' 'c' ] .bgcolor [ 0 0 0 0 ] }");
    ASSERT_TRUE(chooser);
    chooser->SetPropertyTReal(CSliderChooser::ePropSelectedOption, 7.5f, true);
    const CRecordingCanvas drawn = Draw(*chooser);
    // Position 7.5 lies in slot 7, and 7 modulo 3 options is 1.
    EXPECT_EQ(chooser->GetCurrentOption(), 1);
    EXPECT_TRUE(drawn.Of(TDraw::eRect).empty()); // no empty slots on a cycling strip
    // Four sprites from three options, so at least one option is shown in two slots at once.
    EXPECT_EQ(drawn.Of(TDraw::eSprite).size(), 4u);
}

} // namespace
} // namespace qor::guitest
