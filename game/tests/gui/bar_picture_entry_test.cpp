// The slider bar's mapping, grab and glide and drawing; the multi-picture's
// slides, sizes and names; the entry box over a platform text field.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "gui/MultiPicture.h"
#include "gui/SliderBar.h"
#include "gui/VrelEntryBox.h"
#include "gui/input/TextInput.h"
#include "sal/textinput/TextQuery.h"
#include "widget_fixture.h"

namespace qor::guitest {
namespace {

using gui::CMultiPicture;
using gui::CSliderBar;
using gui::CVrelEntryBox;
using StrId = gui::CControl::StrId;

// Drives three widgets the way a screen would: each is built from layout text, fed touches, keys
// or ticks, and judged by its properties and by the draws a recording canvas collects. Stored and
// visible values are read separately, because a property can already hold its target while the
// picture is still gliding towards it. The entry box tests also replace the platform's text field
// with CField, which must be installed before a box is made, since a box asks for text as soon as
// it is built.
class SliderBar : public GameWidgetTest {};

// The thumb's centre can travel from 18 to 182 on a bar 200 wide: a border of 2 plus half the
// thumb's 32 is kept free at each end. The value is (x - 18) / 164, held between 0 and 1 and
// scaled by maxvalue, so x 100 gives 82 / 164 = 0.5, or 5 with a maxvalue of 10.
TEST_F(SliderBar, TouchesMapOntoTheTrackBetweenTheThumbsHalves)
{
    struct TCase {
        const char* extra;
        int x;
        float value;
    };
    // Touches beyond either end are held at that end. A maxvalue of zero or less counts as 1,
    // which the last two rows show.
    const TCase cases[] = {
        {"", 18, 0.0f},
        {"", 182, 1.0f},
        {"", 100, 0.5f},
        {"", -50, 0.0f},
        {"", 900, 1.0f},
        {".maxvalue 10", 182, 10.0f},
        {".maxvalue 10", 100, 5.0f},
        {".maxvalue 0", 182, 1.0f},
        {".maxvalue -3", 100, 0.5f},
    };
    for (const TCase& c : cases) {
        const std::string layout = std::string("{ .type sliderbar .width 200 .height 40 ") + c.extra + " }";
        auto bar = Make<CSliderBar>(layout.c_str());
        ASSERT_TRUE(bar);
        // No press comes first: a move alone already sets the value.
        EXPECT_TRUE(bar->OnMouseMove(c.x, 5));
        EXPECT_FLOAT_EQ(bar->GetPropertyTReal(CSliderBar::ePropValue), c.value) << c.extra << " x " << c.x;
    }
}

TEST_F(SliderBar, APressOnTheThumbGrabsItElsewhereTheThumbGlides)
{
    auto bar = Make<CSliderBar>("{ .type sliderbar .width 200 .height 40 }");
    ASSERT_TRUE(bar);
    // Position 20 maps to 2 / 164, about 0.012, close enough to the thumb at 0 to take hold of it.
    EXPECT_TRUE(bar->OnMousePress(20, 5)); // within a tenth of 0
    EXPECT_TRUE(bar->IsGrabbed());
    EXPECT_TRUE(bar->OnMouseMove(100, 5));
    // While grabbed, the thumb follows the finger at once, so the visible value needs no render to
    // catch up.
    EXPECT_FLOAT_EQ(bar->GetVisiblePropertyTReal(CSliderBar::ePropValue), 0.5f);
    EXPECT_FALSE(bar->OnMouseRelease(100, 5));
    EXPECT_FALSE(bar->IsGrabbed());

    // The touch maps to 1.0 with the thumb at 0.5, so there is no grab. The stored value jumps to
    // 1.0 and the visible one stays until rendering moves it.
    EXPECT_TRUE(bar->OnMousePress(182, 5)); // half the range away
    EXPECT_FALSE(bar->IsGrabbed());
    EXPECT_FLOAT_EQ(bar->GetPropertyTReal(CSliderBar::ePropValue), 1.0f);
    EXPECT_FLOAT_EQ(bar->GetVisiblePropertyTReal(CSliderBar::ePropValue), 0.5f);
    // A move without a grab does not pull the visible thumb along; it is still where the glide
    // began.
    EXPECT_TRUE(bar->OnMouseMove(18, 5));
    EXPECT_FLOAT_EQ(bar->GetVisiblePropertyTReal(CSliderBar::ePropValue), 0.5f);
}

// The travel is width - thumb - two borders: 30 - 32 - 4 = -6, 36 - 32 - 4 = 0, and 0 in the last
// layout. Mapping a touch would divide by that, so the value has to stay at 0.3 through press,
// move and drawing.
TEST_F(SliderBar, ATrackWithoutLengthKeepsItsValue)
{
    for (const char* layout :
         {"{ .type sliderbar .width 30 .height 40 .value 0.3 }", "{ .type sliderbar .width 36 .height 40 .value 0.3 }",
          "{ .type sliderbar .width 0 .height 40 .thumbwidth 0 .border 0 .value 0.3 }"}) {
        auto bar = Make<CSliderBar>(layout);
        ASSERT_TRUE(bar);
        EXPECT_TRUE(bar->OnMousePress(10, 5));
        EXPECT_TRUE(bar->OnMouseMove(25, 5));
        EXPECT_FLOAT_EQ(bar->GetPropertyTReal(CSliderBar::ePropValue), 0.3f) << layout;
        (void)Draw(*bar);
    }
}

TEST_F(SliderBar, PlainTrackAndThumbAreRectangles)
{
    auto bar = Make<CSliderBar>("{ .type sliderbar .width 200 .height 40 .value 0.5 .bordercolor [ 255 0 0 ] "
                                ".thumbcolor [ 0 0 255 ] }");
    ASSERT_TRUE(bar);
    std::vector<TDraw> rects = Draw(*bar).Of(TDraw::eRect);
    // Asserted because the checks below index up to rects[5].
    ASSERT_EQ(rects.size(), 6u);
    // The track line, then the frame at X = (200 - 32 - 4) * 0.5 + 2 = 84, then the fill.
    EXPECT_EQ(rects[0].mX, 1.0f);
    EXPECT_EQ(rects[0].mY, 20.0f);
    EXPECT_EQ(rects[0].mW, 200.0f);
    EXPECT_EQ(rects[1].mX, 84.0f);
    EXPECT_EQ(rects[1].mY, 2.0f);
    // The fill sits one pixel inside the frame: 84 + 1 = 85 across, 32 - 2 = 30 wide, and 40 - 4 -
    // 2 = 34 high.
    EXPECT_EQ(rects[5].mX, 85.0f);
    EXPECT_EQ(rects[5].mW, 30.0f);
    EXPECT_EQ(rects[5].mH, 34.0f);
    EXPECT_TRUE(SameColour(rects[5].mColour, gal::TColor(0, 0, 1, 1)));

    // Without a border the track line and the frame disappear and the thumb takes the full height.
    // Its x stays 84, now from (200 - 32) * 0.5.
    bar->SetPropertyTReal(CSliderBar::ePropBorder, 0.0f, true);
    rects = Draw(*bar).Of(TDraw::eRect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].mX, 84.0f);
    EXPECT_EQ(rects[0].mY, 0.0f);
    EXPECT_EQ(rects[0].mW, 32.0f);
    EXPECT_EQ(rects[0].mH, 40.0f);
}

class MultiPicture : public GameWidgetTest {};

// The setting's fraction is dropped, so 1.7 shows slide 1, and values outside the list go to the
// nearest end. The range check has to come before the conversion to an integer, as 1e30 does not
// fit one, and NaN needs its own way to 0 because it fails every ordered comparison.
TEST_F(MultiPicture, TheFirstSlideComesFromTheSettingWithinTheSlides)
{
    const struct {
        float setting;
        unsigned shown;
    } cases[] = {{1.7f, 1}, {0.0f, 0}, {-4.0f, 0}, {2.0f, 2}, {9.0f, 2}, {1e30f, 2}, {NAN, 0}};
    for (const auto& c : cases) {
        // Set before the control is made, since the shown slide is read straight after building.
        mSettings.SetTReal(StrId("trophy_slide"), c.setting);
        auto picture = Make<CMultiPicture>(
            "{ .type multipicture .width 80 .height 60 .pre_selection 'trophy_slide' .multi_pics [ 'a' 'b' 'c' ] }");
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->GetShownSlide(), c.shown) << c.setting;
    }
    // A setting that was never stored leaves the first slide.
    auto unset = Make<CMultiPicture>("{ .type multipicture .pre_selection 'nothing_here' .multi_pics [ 'a' 'b' ] }");
    ASSERT_TRUE(unset);
    EXPECT_EQ(unset->GetShownSlide(), 0u);
}

TEST_F(MultiPicture, ASlidePastTheSlidesDrawsNothingAndTheOthersFillTheControl)
{
    auto picture = Make<CMultiPicture>(
        "{ .type multipicture .width 80 .height 60 .alpha 0.5 .alphablend true .multi_pics [ 'a' 'b' ] }");
    ASSERT_TRUE(picture);
    CRecordingCanvas drawn = Draw(*picture);
    std::vector<TDraw> sprites = drawn.Of(TDraw::eSprite);
    ASSERT_EQ(sprites.size(), 1u);
    // Sprites are recorded by their centre, so a picture filling 80 by 60 is found at 40, 30.
    EXPECT_EQ(sprites[0].mX, 40.0f);
    EXPECT_EQ(sprites[0].mY, 30.0f);
    EXPECT_EQ(sprites[0].mW, 80.0f);
    EXPECT_EQ(sprites[0].mH, 60.0f);
    EXPECT_TRUE(SameColour(sprites[0].mColour, gal::TColor(1, 1, 1, 0.5f)));
    EXPECT_EQ(drawn.Of(TDraw::eBlend).front().mMode, gui::eBlendAlpha);
    // Unlike the setting, this call is not brought into range: the control draws no sprite until a
    // valid slide is set again.
    picture->SetShownSlide(7);
    drawn = Draw(*picture);
    EXPECT_TRUE(drawn.Of(TDraw::eSprite).empty());
    picture->SetShownSlide(1);
    EXPECT_EQ(Draw(*picture).Of(TDraw::eSprite).size(), 1u);

    auto empty = Make<CMultiPicture>("{ .type multipicture .width 80 .height 60 }");
    ASSERT_TRUE(empty);
    // Counts draws of every kind, so a control without slides records just one.
    EXPECT_EQ(Draw(*empty).mDraws.size(), 1u);
}

TEST_F(MultiPicture, FindNamesSlidesWithoutRegardToCaseAndOnlyThoseNamed)
{
    auto picture =
        Make<CMultiPicture>("{ .type multipicture .multi_pics [ 'a' 'b' 'c' ] .item_names [ 'Falcons' 'BEARS' ] }");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Find(StrId("FALCONS")), 0);
    EXPECT_EQ(picture->Find(StrId("bears")), 1);
    EXPECT_EQ(picture->Find(StrId("wolves")), -1);
    // The third slide has an empty name, and still an empty search must not find it. Unnamed
    // slides have to be skipped, not compared.
    EXPECT_EQ(picture->Find(StrId("")), -1);
    EXPECT_EQ(picture->GetSlide(1)->mName, StrId("bears"));
    EXPECT_TRUE(picture->GetSlide(2)->mName.IsEmpty());
    // The pictures decide the number of slides; names beyond them are dropped and cannot be found.
    auto more = Make<CMultiPicture>("{ .type multipicture .multi_pics [ 'a' ] .item_names [ 'x' 'y' 'z' ] }");
    ASSERT_TRUE(more);
    EXPECT_EQ(more->GetSlideCount(), 1u);
    EXPECT_EQ(more->Find(StrId("y")), -1);
}

// A platform text field that types what a test tells it.
class CField : public sal::input::ITextQueryPlatform {
public:
    // Null prompt or text counts as empty. The strings are copied, but mOutput points into the
    // caller's buffer and is used until FinishQuery drops it.
    void RequestString(const sal::input::TQueryParams& p) override
    {
        ++mRequests;
        mPrompt = p.mQueryText ? p.mQueryText : "";
        mText = p.mText ? p.mText : "";
        mOutput = p.mOutput;
        mOutputSize = p.mOutputSize;
        mFinished = false;
    }
    void UpdateQuery(const sal::input::TQueryParams&) override {}
    bool IsQueryFinished() const override { return mFinished; }
    const char* QueryString() override
    {
        // The size is checked before the cast below; a size of 0 would otherwise turn into a huge
        // unsigned length.
        if (!mOutput || mOutputSize <= 0) return "";
        // One byte is kept for the terminator, so a buffer of 12 takes at most 11 bytes and longer
        // text is cut.
        const std::size_t n = std::min(mText.size(), static_cast<std::size_t>(mOutputSize - 1));
        std::memcpy(mOutput, mText.data(), n);
        mOutput[n] = 0;
        return mOutput;
    }
    void FinishQuery() override
    {
        mFinished = true;
        // Forgetting the buffer keeps a later QueryString from writing into memory whose owner has
        // ended the query.
        mOutput = nullptr;
    }
    void RemoveTextInputView() override {}
    // Ends the query from the platform's side. Unlike FinishQuery it keeps the buffer, so the box
    // can still fetch the text on its next tick.
    void Return()
    {
        (void)QueryString();
        mFinished = true;
    }
    int mRequests = 0;
    std::string mPrompt;
    std::string mText;
    char* mOutput = nullptr;
    int mOutputSize = 0;
    bool mFinished = true;
};

class EntryBox : public GameWidgetTest {
protected:
    EntryBox() { mPrevious = sal::input::SetTextQueryPlatform(&mField); }
    // The destructor's body runs before mField is destroyed, so the platform never points at a
    // dead field.
    ~EntryBox() override { (void)sal::input::SetTextQueryPlatform(mPrevious); }
    void Tick(gui::CControl& box, int times)
    {
        for (int i = 0; i < times; ++i) {
            box.OnTick();
            (void)Draw(box);
        }
    }
    CField mField;
    sal::input::ITextQueryPlatform* mPrevious = nullptr;
};

TEST_F(EntryBox, TheEntryStartsWithTheLayoutAndTypedTextReachesTextButNeverEmpty)
{
    auto box = Make<CVrelEntryBox>("{ .type vrelentrybox .width 200 .height 40 .text 'Ann' .s60_query 'Your name' "
                                   ".maxchars 12 }");
    ASSERT_TRUE(box);
    // One request without any tap: the box starts its entry while it is being built.
    EXPECT_EQ(mField.mRequests, 1);
    EXPECT_EQ(mField.mText, "Ann");
    EXPECT_EQ(mField.mPrompt, "Your name");
    EXPECT_EQ(box->GetTextInput()->GetMaxLength(), 12);
    EXPECT_TRUE(box->IsQueryRunning());
    mField.mText = "abc";
    Tick(*box, 2);
    EXPECT_STREQ(box->GetPropertyTextId(gui::CTextEntryBox::ePropText).c_str(), "abc");
    // Clearing the field is not passed on, so the property keeps the last text that was not empty.
    mField.mText = "";
    Tick(*box, 2);
    EXPECT_STREQ(box->GetPropertyTextId(gui::CTextEntryBox::ePropText).c_str(), "abc");
}

TEST_F(EntryBox, PasswordsReachTextWhileTheBoxShowsStars)
{
    auto box = Make<CVrelEntryBox>("{ .type vrelentrybox .width 200 .height 40 .mode 'password' }");
    ASSERT_TRUE(box);
    // The literal is split because "c" is a hex digit and would be read as part of the escape
    // before it.
    mField.mText = "s\xC3\xA9"
                   "cr";
    Tick(*box, 1);
    EXPECT_STREQ(box->GetPropertyTextId(gui::CTextEntryBox::ePropText).c_str(), "s\xC3\xA9"
                                                                                "cr");
    // Five bytes but four characters, so the stars are counted in characters.
    EXPECT_EQ(box->GetShownText(), "****");
    EXPECT_EQ(box->GetTextInput()->GetMode(), sal::input::eTextInputPassword);
    // Nothing the box draws is visible.
    for (const TDraw& d : Draw(*box).mDraws)
        if (d.mKind == TDraw::eRect || d.mKind == TDraw::eSprite) EXPECT_EQ(d.mColour.a, 0.0f);
}

TEST_F(EntryBox, OneEntryRaisesDoneOnceWhateverEndsIt)
{
    auto box =
        Make<CVrelEntryBox>("{ .type vrelentrybox .width 200 .height 40 .offset_on_active 80 .sound 'tap.wav' }");
    ASSERT_TRUE(box);
    // The platform ends it.
    mField.mText = "Bo";
    mField.Return();
    // The first entry's end is noticed by polling; the further ticks show that "Done" is not
    // raised again.
    Tick(*box, 3);
    EXPECT_EQ(mLayout.mActions, std::vector<std::string>{"Done"});
    EXPECT_STREQ(box->GetPropertyTextId(gui::CTextEntryBox::ePropText).c_str(), "Bo");

    // A tap starts a new entry over a shifted layout; Return ends it, and
    // the platform's end that follows raises nothing more.
    mLayout.mOffsets.clear();
    EXPECT_TRUE(box->OnMouseClick(5, 5));
    EXPECT_EQ(mSound.GetLastInterfaceSound(), StrId("tap.wav"));
    ASSERT_FALSE(mLayout.mOffsets.empty());
    EXPECT_EQ(mLayout.mOffsets.back(), std::make_pair(0, 80));
    EXPECT_TRUE(box->OnKeyPress(static_cast<vyn::input::EKeyCode>(16)));
    // The second "Done" comes from the key handler itself, as no tick has run since the tap.
    EXPECT_EQ(mLayout.mActions.size(), 2u);
    EXPECT_EQ(mLayout.mOffsets.back(), std::make_pair(0, 0));
    Tick(*box, 3);
    EXPECT_EQ(mLayout.mActions.size(), 2u);
    EXPECT_FALSE(box->OnKeyPress(static_cast<vyn::input::EKeyCode>(5)));
}

TEST_F(EntryBox, TheCaretSitsOnACharacterOfTheShownText)
{
    // The cursor is a byte offset, and the answer is the character just before it, or 0 at the
    // start. In the two-character text of four bytes, offset 2 gives 0, while 3, inside the second
    // character, gives 1. Offsets outside the text are held at its ends.
    const struct {
        const char* text;
        int cursor;
        unsigned character;
    } cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"abc", 1, 0},
        {"abc", 3, 2},
        {"abc", 99, 2},
        {"abc", -4, 0},
        {"\xC3\xA9\xC3\xA9", 2, 0},
        {"\xC3\xA9\xC3\xA9", 4, 1},
        {"\xC3\xA9\xC3\xA9", 3, 1},
        {"**", 9, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVrelEntryBox::CaretCharacter(c.text, c.cursor), c.character) << c.text << " " << c.cursor;
}

} // namespace
} // namespace qor::guitest
