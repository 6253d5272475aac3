// The text label and text button: made by the factory from a layout
// resource, their properties and defaults, the key words of alignment and
// effect, focus, and touch (press, release, click) raising their actions
// through the layout.
#include "font_fixture.h"

#include <memory>
#include <string>
#include <vector>

#include "gui/base/CContext.h"
#include "gui/base/CControl.h"
#include "gui/base/CTextProvider.h"
#include "gui/base/ControlFactory.h"
#include "RecordingLayout.h"
#include "gui/base/CCanvas.h"
#include "gui/widgets/CTextButton.h"
#include "gui/widgets/CTextLabel.h"
#include "gui/widgets/TextKeys.h"
#include "gui/widgets/StockWidgets.h"

namespace qor::guitest {
namespace {

using gui::CControl;
using gui::CTextButton;
using gui::CTextLabel;
using StrId = CControl::StrId;
using TextId = CControl::TextId;

// Each test gets its own stock factory, recording layout and 1000 by 1000 canvas. Widgets come
// from `Make` and are locals of the test body, so they are destroyed before the layout, factory
// and canvas they were made with.
class TextWidgets : public ::testing::Test {
protected:
    TextWidgets()
    {
        // A fatal ASSERT returns from its function and cannot stand in a constructor, so a failed
        // registration is only reported here and the test body still runs.
        EXPECT_TRUE(gui::RegisterStockWidgets(mFactory));
        mCanvas.Init(nullptr, gfxGuiLayer(), GVec2<float>(0, 0), GVec2<float>(0, 0), GVec2<float>(1000, 1000));
    }

    // Creates a control through the factory from a resource text and hands its ownership to the
    // caller. The result is null when nothing was made or when the control is not a `T`, so tests
    // check it before use. The parsed document ends with this call: whatever a test reads later
    // has to come from the widget itself.
    template <class T> std::unique_ptr<T> Make(const char* text)
    {
        CTextDoc doc(text);
        CControl* control = CControl::Create(doc.Root(), &mCanvas, nullptr, nullptr, &mLayout, &mFactory);
        T* typed = dynamic_cast<T*>(control);
        // After a failed cast `typed` is null and the returned pointer owns nothing, so the
        // control has to be deleted here or it would leak.
        if (!typed) delete control;
        return std::unique_ptr<T>(typed);
    }

    // The layout every widget is made on: only its own controls' actions reach it.
    qortest::CRecordingLayout mLayout;
    gui::CControlFactory mFactory;
    gui::CCanvas mCanvas;
};

TEST_F(TextWidgets, TheFactoryMakesLabelsAndButtonsByCaseInsensitiveName)
{
    struct TCase {
        const char* type;
        bool button;
    };
    for (const TCase& c : {TCase{"label", false}, TCase{"Label", false}, TCase{"BUTTON", true}}) {
        // `CreateControl` gives a raw pointer that the caller owns; the control is made here
        // without a resource or canvas.
        std::unique_ptr<CControl> control(mFactory.CreateControl(StrId(c.type)));
        ASSERT_NE(control, nullptr) << c.type;
        // The class name cannot tell a button from a label, which is why the next check uses a
        // cast.
        EXPECT_STREQ(control->GetClassName(), "CTextLabel") << "a button reports the label's name too";
        EXPECT_EQ(dynamic_cast<CTextButton*>(control.get()) != nullptr, c.button) << c.type;
    }
    // A second registration of a stock name changes nothing.
    EXPECT_TRUE(mFactory.RegisterControl(StrId("button"), []() -> CControl* { return nullptr; }));
    // The second creator returns null, so if it had replaced the first, this control would be null
    // and the cast below would fail. Getting a `CTextButton` shows that the first registration
    // stands, although the second call also returned true.
    std::unique_ptr<CControl> button(mFactory.CreateControl(StrId("button")));
    EXPECT_NE(dynamic_cast<CTextButton*>(button.get()), nullptr);
}

TEST_F(TextWidgets, PropertiesHaveTheirHandlesAndDefaults)
{
    auto label = Make<CTextLabel>("{ .type 'label' }");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetPropertyCount(), 23u);
    // The order matters: a key's place in this list plus 13 is its handle. The eleventh, "action",
    // belongs to the button and must be unknown to a label.
    const char* keys[] = {"text",   "align",     "effect",      "textcolor", "font",  "scroll",
                          "valign", "uppercase", "strokecolor", "onclick",   "action"};
    // "text" has handle 13 and "onclick" 13 + 9 = 22, the last of the label's 23 handles. The
    // button has one property more, hence 24 below. Inserting a property before these shifts the
    // numbers.
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(label->FindPropertyHandle(StrId(keys[i])), 13 + i) << keys[i];
    EXPECT_EQ(label->FindPropertyHandle(StrId("action")), CControl::kNoProperty);
    EXPECT_STREQ(label->GetPropertyTextId(CTextLabel::ePropText).c_str(), "");
    EXPECT_EQ(label->GetPropertyStrId(CTextLabel::ePropAlign), StrId("left"));
    EXPECT_EQ(label->GetPropertyStrId(CTextLabel::ePropEffect), StrId("stroke"));
    EXPECT_EQ(label->GetPropertyStrId(CTextLabel::ePropVAlign), StrId("top"));
    EXPECT_TRUE(label->GetPropertyStrId(CTextLabel::ePropOnClick).IsEmpty());
    EXPECT_EQ(label->GetPropertyTReal(CTextLabel::ePropFont), 0.0f);
    EXPECT_FALSE(label->GetPropertyBool(CTextLabel::ePropScroll));
    EXPECT_FALSE(label->GetPropertyBool(CTextLabel::ePropUpperCase));
    for (unsigned colour : {CTextLabel::ePropTextColor, CTextLabel::ePropStrokeColor}) {
        const gal::TColor c = label->GetPropertyTColor(colour);
        // Four channels adding up to 4 mean opaque white, as long as no channel exceeds 1.
        EXPECT_EQ(c.r + c.g + c.b + c.a, 4.0f) << colour;
    }
    EXPECT_FALSE(label->IsFocusable());
    EXPECT_FALSE(label->mScroller.mScroll) << "\"scroll\" false reaches the scroller";
    EXPECT_FALSE(label->IsAnimated(CTextLabel::ePropFont));

    auto button = Make<CTextButton>("{ .type 'button' }");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetPropertyCount(), 24u);
    EXPECT_EQ(button->FindPropertyHandle(StrId("action")), CTextButton::ePropAction);
    EXPECT_TRUE(button->GetPropertyStrId(CTextButton::ePropAction).IsEmpty());
    EXPECT_TRUE(button->IsFocusable()) << "a button is always focusable";
    EXPECT_FALSE(button->mPressed);
}

TEST_F(TextWidgets, LoadedFromTheirResource)
{
    // Nearly every value here differs from the default checked in the test above, so a property
    // that was not read from the resource would show.
    auto label = Make<CTextLabel>("{ .type 'label' .width 100 .height 40 .text \"Score\" .align 'right' "
                                  ".effect 'shadow' .textcolor [ 255 0 0 ] .font 2.9 .scroll 'true' "
                                  ".valign 'bottom' .uppercase 'true' .strokecolor [ 0 0 255 ] "
                                  ".onclick 'Back' .focusable 'false' }");
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->GetPropertyTextId(CTextLabel::ePropText).c_str(), "Score");
    EXPECT_EQ(label->GetPropertyStrId(CTextLabel::ePropAlign), StrId("right"));
    EXPECT_EQ(label->GetPropertyStrId(CTextLabel::ePropEffect), StrId("shadow"));
    // The resource writes colour channels from 0 to 255 while the getter gives them from 0 to 1,
    // so 255 reads as 1.0. Red text and blue stroke also show that the two colours are not mixed
    // up.
    EXPECT_EQ(label->GetTextColor().r, 1.0f);
    EXPECT_EQ(label->GetTextColor().b, 0.0f);
    EXPECT_EQ(label->GetStrokeColor().b, 1.0f);
    EXPECT_EQ(label->GetStrokeColor().r, 0.0f);
    EXPECT_FLOAT_EQ(label->GetPropertyTReal(CTextLabel::ePropFont), 2.9f);
    EXPECT_TRUE(label->mScroller.mScroll);
    EXPECT_EQ(label->GetPropertyStrId(CTextLabel::ePropVAlign), StrId("bottom"));
    EXPECT_TRUE(label->GetPropertyBool(CTextLabel::ePropUpperCase));
    // The resource says 'Back' and the check 'back': these ids compare without regard to case.
    EXPECT_EQ(label->GetPropertyStrId(CTextLabel::ePropOnClick), StrId("back"));
    EXPECT_TRUE(label->IsFocusable()) << "\"onclick\" makes a label focusable whatever the resource says";

    auto button = Make<CTextButton>("{ .type 'button' .text \"Go\" .action 'Play' .focusable 'false' }");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetPropertyStrId(CTextButton::ePropAction), StrId("play"));
    EXPECT_TRUE(button->IsFocusable());
}

TEST(TextKeys, KeyWordsToNumbers)
{
    // One word goes through all three conversions, so each row also shows what a conversion gives
    // for a word that is not its own.
    struct TCase {
        const char* id;
        int alignment;
        unsigned vertical;
        int effect;
    };
    // An unknown word gives alignment 1, vertical 0 and effect 0. "bottom" is only a vertical word
    // and so gives 1, 2, 0; "glow" and "blur" are known to none of the three. An empty alignment
    // therefore centres, while a label without the property has "left".
    const TCase cases[] = {
        {"left", 0, 0, 0}, {"LEFT", 0, 0, 0},   {"right", 2, 0, 0},  {"center", 1, 0, 0},    {"centre", 1, 0, 0},
        {"", 1, 0, 0},     {"top", 1, 0, 0},    {"middle", 1, 1, 0}, {"bottom", 1, 2, 0},    {"Bottom", 1, 2, 0},
        {"none", 1, 0, 0}, {"stroke", 1, 0, 1}, {"strong", 1, 0, 2}, {"bigstroke", 1, 0, 5}, {"shadow", 1, 0, 6},
        {"glow", 1, 0, 0}, {"blur", 1, 0, 0},
    };
    for (const TCase& c : cases) {
        const StrId id(c.id);
        EXPECT_EQ(gui::StrIdToTextAlignment(id), c.alignment) << c.id;
        EXPECT_EQ(gui::StrIdToVerticalAlignment(id), c.vertical) << c.id;
        EXPECT_EQ(gui::StrIdToTextEffect(id), c.effect) << c.id;
    }
}

TEST_F(TextWidgets, TouchRaisesOnclickOnPressAndActionOnClick)
{
    // Label: a press raises "onclick" and is handled only then; release and
    // click stay the base control's.
    auto plain = Make<CTextLabel>("{ .type 'label' .width 50 .height 20 }");
    auto clickable = Make<CTextLabel>("{ .type 'label' .width 50 .height 20 .onclick 'Back' }");
    ASSERT_TRUE(plain && clickable);
    EXPECT_FALSE(plain->OnMousePress(5, 5));
    EXPECT_FALSE(plain->OnMouseRelease(5, 5)) << "the base's click does nothing";
    EXPECT_TRUE(mLayout.mActions.empty());
    EXPECT_TRUE(clickable->OnMousePress(5, 5));
    EXPECT_FALSE(clickable->OnMouseRelease(5, 5));
    // Only the press has raised an action, and it arrives in the resource's spelling. The list is
    // shared by all widgets of the test, so it is cleared before the next part.
    EXPECT_EQ(mLayout.mActions, std::vector<std::string>{"Back"});
    mLayout.mActions.clear();

    // Button: pressed state, "onclick" on press, "action" on a click, which
    // is a release strictly inside the control grown by its smaller side (20).
    auto button = Make<CTextButton>("{ .type 'button' .width 50 .height 20 .onclick 'Tap' .action 'Play' }");
    ASSERT_NE(button, nullptr);
    struct TCase {
        int x, y;
        bool click;
    };
    // For a control of 50 by 20 the margin is 20, so a click needs x between -20 and 70 and y
    // between -20 and 40, limits excluded. (-19, -19) and (69, 39) are just inside; x = -20, x =
    // 70 and y = 40 lie on the limits and do not click.
    const TCase cases[] = {
        {10, 10, true}, {-19, -19, true}, {69, 39, true}, {-20, 5, false}, {70, 5, false}, {5, 40, false},
    };
    for (const TCase& c : cases) {
        // The press is at the same place in each case, so "Tap" is raised every time and only the
        // release point decides whether "Play" follows it.
        EXPECT_TRUE(button->OnMousePress(10, 10));
        EXPECT_TRUE(button->mPressed);
        EXPECT_TRUE(button->OnMouseRelease(c.x, c.y)) << "a release is always handled";
        EXPECT_FALSE(button->mPressed);
        std::vector<std::string> expected{"Tap"};
        if (c.click) expected.push_back("Play");
        EXPECT_EQ(mLayout.mActions, expected) << c.x << "," << c.y;
        mLayout.mActions.clear();
    }

    // Without ids: the press is still the button's, a click is not.
    auto bare = Make<CTextButton>("{ .type 'button' .width 50 .height 20 }");
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->OnMousePress(1, 1));
    EXPECT_TRUE(bare->mPressed);
    EXPECT_TRUE(bare->OnMouseRelease(1, 1));
    // Calling the click directly shows its own answer, which the release above hides by returning
    // true in any case.
    EXPECT_FALSE(bare->OnMouseClick(1, 1));
    EXPECT_TRUE(mLayout.mActions.empty());
}

} // namespace
} // namespace qor::guitest
