// The base control: creation and loading from resource dictionaries, value
// sets, the per-frame step and its redraw rule, bindings driven by provider
// time stamps, geometry, touch, focus, drawing into canvas sections and
// pictures made for widgets. Layouts and pictures are recorded through the
// control seam; controls draw into real canvases without graphics, whose
// geometry shows where each section went.
#include "gamedata_fixture.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gui/base/CControl.h"
#include "gui/base/CLayout.h"
#include "gui/base/ControlFactory.h"
#include "gui/widgets/CPicture.h"
#include "gui/base/CCanvas.h"
#include "gui/base/SpringSolver.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Settings.h"

namespace qor::guitest {
namespace {

using gui::CControl;
using StrId = CControl::StrId;
using TextId = CControl::TextId;
using Vec = GVec2<float>;

// A widget: a text, a colour and a plain real after the base properties.
class CWidget : public CControl {
public:
    // These handles have to carry on from the base class's own: it takes 0 to 12, the widget adds
    // 13 to 15. A base property added or removed means renumbering them; the count check against
    // kLevel + 1 (16) and the pointer-entry test would notice.
    static constexpr unsigned kText = 13;
    static constexpr unsigned kTint = 14;
    static constexpr unsigned kLevel = 15;

    void Init(const res::CResLock& resource, gui::CContext* context, gui::CGameDataManager* data) override
    {
        CControl::Init(resource, context, data);
    }
    const char* GetClassName() const override { return "CWidget"; }
    void RegisterProperties() override
    {
        // The base properties go in first, because the three handles registered here start where
        // the base's end.
        CControl::RegisterProperties();
        RegisterProperty(kText, HStrNS("text"), TextId());
        // Fully transparent black as the default lets a test tell a colour that was never loaded
        // from an opaque black one.
        RegisterProperty(kTint, HStrNS("tint"), gal::TColor(0.0f, 0.0f, 0.0f, 0.0f));
        RegisterProperty(kLevel, HStrNS("level"), 0.0f);
    }
    // Paints nothing. It counts the call and keeps the canvas it was given, so a test can tell
    // both whether a redraw took place and which section it went to.
    void Redraw(gui::CCanvas* canvas) override
    {
        ++mRedraws;
        mDrawnInto = canvas;
    }
    bool OnMouseClick(int x, int y) override
    {
        // The click comes in as integers and is kept as floats so that it compares directly with
        // the expected Vec.
        mClicks.push_back({static_cast<float>(x), static_cast<float>(y)});
        // Reporting the click as handled lets OnMouseRelease's result show whether a click was
        // delivered.
        return true;
    }

    int mRedraws = 0;
    gui::CCanvas* mDrawnInto = nullptr;
    std::vector<Vec> mClicks;
};

// An empty layout the controls belong to; its solved size against its
// design size gives the extra offset of off-screen values.
gui::CLayout* gLayout = nullptr;
// Shared by all tests in the file; controls hold plain pointers into this array, and the fixture
// sets each canvas up afresh before a test starts.
gui::CCanvas gCanvases[3];

gui::CCanvas* Canvas(int i) { return &gCanvases[i]; }

// Origin and clip maximum of a canvas.
std::pair<Vec, Vec> Geometry(const gui::CCanvas* canvas) { return {canvas->GetOrigin(), canvas->GetClipMax()}; }

// The child canvases of a canvas, in order.
std::vector<gui::CCanvas*> Sections(const gui::CCanvas* canvas)
{
    std::vector<gui::CCanvas*> sections;
    // A canvas keeps its sections in the same list as its other components, so the flag has to be
    // checked before mCanvas is taken as a child canvas.
    for (const auto& component : canvas->GetComponents())
        if (component.mIsCanvas) sections.push_back(component.mCanvas);
    return sections;
}

// Two game-data managers, each with settings "Option" of its own holding x,
// y, w and h, so that controls made alike for each never see the other's
// writes.
struct TTwinGeometryData {
    // The three arrays run in parallel: index 2, for example, is settings key "w", property name
    // "width" and handle ePropWidth. Random tests draw one index and use it in all three.
    static constexpr const char* kKeys[4] = {"x", "y", "w", "h"};
    static constexpr const char* kNames[4] = {"x", "y", "width", "height"}; // the properties they bind
    static constexpr unsigned kHandles[4] = {CControl::ePropX, CControl::ePropY, CControl::ePropWidth,
                                             CControl::ePropHeight};
    // Each manager is handed a pointer to the settings of the same index, so the struct has to
    // stay alive as long as controls are bound through it.
    gui::CGameDataManager mData[2];
    gui::CSettings mSettings[2] = {gui::CSettings(HStrNS("Option")), gui::CSettings(HStrNS("Option"))};

    // Registers each provider and fills it with x = 100, y = 110, w = 120 and h = 130. It stops
    // with false at the first provider that is refused, so callers assert the result before making
    // controls.
    bool Init()
    {
        for (int k = 0; k < 2; ++k) {
            if (!mData[k].AddProvider(&mSettings[k])) return false;
            for (int i = 0; i < 4; ++i) mSettings[k].SetTReal(HStrNS(kKeys[i]), 100.0f + 10.0f * static_cast<float>(i));
        }
        return true;
    }
};

// NaN never equals itself, so a plain == would report two matching NaN values as different; a != a
// holds only for NaN.
bool SameOrBothNaN(float a, float b) { return a == b || (a != a && b != b); }

// Gives each test its own layout and factory, and root canvases reset to 1000 by 1000 pixels. Make
// reads the layout through the global pointer, which is set only while a fixture object exists.
class Control : public ::testing::Test {
protected:
    Control()
    {
        gLayout = &mLayout;
        // The root of a layer far larger than any control here.
        for (gui::CCanvas& canvas : gCanvases) {
            // The canvases are globals and outlive a test, so the previous test's sections have to
            // go before Init; tests that count sections rely on starting with none.
            canvas._Release();
            canvas.Init(nullptr, gfxGuiLayer(), Vec(0.0f, 0.0f), Vec(0.0f, 0.0f), Vec(1000.0f, 1000.0f));
        }
    }
    // mLayout dies with the fixture, so the global pointer to it is cleared rather than left
    // dangling.
    ~Control() override { gLayout = nullptr; }

    // A widget created from `text` on canvas 0 of a layout.
    std::unique_ptr<CControl> Make(const char* text, gui::CGameDataManager* data = nullptr)
    {
        // The document lives only for the duration of this call, so anything a test reads from the
        // control later must have been taken over during creation.
        CTextDoc doc(text);
        // Registered after the document is read, so that a name is interned
        // with the spelling the document gives it.
        (void)mFactory.RegisterControl(HStrNS("widget"), []() -> CControl* { return new CWidget; });
        // The caller becomes the owner. The pointer is null when Create fails, which some tests
        // expect, so the others assert it before use.
        return std::unique_ptr<CControl>(CControl::Create(doc.Root(), Canvas(0), nullptr, data, Layout(), mUseFactory));
    }
    static gui::CLayout* Layout() { return gLayout; }

    gui::CLayout mLayout{res::CResLock(), gfxGuiLayer(), nullptr};
    gui::CControlFactory mFactory;
    // Kept apart from mFactory so that a test can make Make pass no factory at all while the
    // widget type stays registered.
    gui::CControlFactory* mUseFactory = &mFactory;
};

TEST_F(Control, CreatedByTypeNameAndLoadedFromItsDictionary)
{
    // The type is written in capitals although "widget" is what gets registered, so creation also
    // shows that type names are matched without regard to case. The .unknown pair has to be passed
    // over.
    auto control = Make("{ .type 'WIDGET' .name 'Ok' .x 10 .y 20.5 .width 100 .height 40 .hspring 'soft' "
                        ".vspring 'hard' .focusable 'true' .omnifocus 1 .alpha 0.5 .text \"Hi\" "
                        ".tint [ 255 128 0 ] .unknown 7 }");
    ASSERT_NE(control, nullptr);
    EXPECT_STREQ(control->GetClassName(), "CWidget");
    EXPECT_STREQ(control->GetPropertyStrId(CControl::ePropType).c_str(), "WIDGET")
        << "the type read becomes the property";
    // Identifiers compare without regard to case, so the loaded 'Ok' equals "ok".
    EXPECT_EQ(control->GetName(), StrId("ok"));
    EXPECT_EQ(control->GetPosition(), Vec(10.0f, 20.5f));
    EXPECT_EQ(control->GetVisibleSize(), Vec(100.0f, 40.0f)) << "loaded values are not animated";
    EXPECT_EQ(control->GetHSpringType(), gui::eSpringSoft);
    EXPECT_EQ(control->GetVSpringType(), gui::eSpringHard);
    EXPECT_TRUE(control->IsFocusable());
    EXPECT_TRUE(control->HasOmniFocus());
    EXPECT_FALSE(control->IsFocused());
    EXPECT_STREQ(control->GetPropertyTextId(CWidget::kText).c_str(), "Hi");
    const gal::TColor tint = control->GetPropertyTColor(CWidget::kTint);
    // Colour components are written on a 0 to 255 scale and stored divided by 255, so 128 becomes
    // about 0.502.
    EXPECT_FLOAT_EQ(tint.g, 128.0f / 255.0f);
    // The document gives three components only; the missing alpha becomes fully opaque.
    EXPECT_EQ(tint.a, 1.0f);
    // The shown colour carries the control's alpha of 0.5, while the stored colour read above
    // keeps its own alpha of 1.
    EXPECT_FLOAT_EQ(control->GetVisiblePropertyTColor(CWidget::kTint).a, 0.5f);
    EXPECT_EQ(control->mCanvas, Canvas(0));
    EXPECT_EQ(control->mLayout, Layout());
    // Without .offscreen and .background entries both value sets stay empty, so switching state
    // has nothing to add.
    EXPECT_TRUE(control->mOffScreenValues.empty());
    EXPECT_TRUE(control->mBackgroundValues.empty());

    EXPECT_EQ(Make("{ .type 'sprocket' }"), nullptr) << "a type the factory does not know";
    EXPECT_EQ(Make("{ .x 1 }"), nullptr) << "no type at all";
    // Only the pointer handed to Create changes; "widget" itself is known to mFactory from the
    // earlier calls, so the null result comes from the absent factory.
    mUseFactory = nullptr;
    EXPECT_EQ(Make("{ .type 'widget' }"), nullptr) << "no factory";
}

// Each property takes the pair that names it, in any letter case, however
// many pairs the entry holds (few, enough to be indexed, more than are
// matched at once); pairs that name no property change nothing.
TEST_F(Control, EachPropertyTakesThePairThatNamesIt)
{
    // Puts the unknown pairs between .Y and .width, so the width has to be found behind all of
    // them. With the four real pairs the entry holds 4, 24 or 84 pairs for the three counts tried
    // below.
    const auto entry = [](int extra) {
        std::string text = "{ .type 'widget' .X 1 .Y 3";
        for (int i = 0; i < extra; ++i) text += " .unknown" + std::to_string(i) + " " + std::to_string(i);
        return text + " .width 5 }";
    };
    for (int extra : {0, 20, 80}) {
        auto control = Make(entry(extra).c_str());
        ASSERT_NE(control, nullptr) << extra;
        EXPECT_EQ(control->GetPropertyTReal(CControl::ePropX), 1.0f) << extra;
        EXPECT_EQ(control->GetPropertyTReal(CControl::ePropY), 3.0f) << extra;
        EXPECT_EQ(control->GetPropertyTReal(CControl::ePropWidth), 5.0f) << extra;
        // No pair names the height, so it keeps its default of 0 however many unknown pairs
        // surround it.
        EXPECT_EQ(control->GetPropertyTReal(CControl::ePropHeight), 0.0f) << extra;
    }
}

TEST_F(Control, ValuesOfEachKindByPropertyType)
{
    // Only one of the two expected values is looked at: color when the handle is kTint, real for
    // the other handles.
    struct TCase {
        const char* entries;
        unsigned handle;
        float real;        // reals and booleans (1 true)
        gal::TColor color; // colours
    };
    const gal::TColor none(0, 0, 0, 0);
    // Booleans take integers above zero as true; 0, -1, the real 1.0 and words such as 'yes' are
    // false. A quoted "7" is no number for a real, which stays 0. Colours need at least three
    // components: two, or a bare number, leave the default. Components are not clamped, so 510
    // gives 2.0; a non-number counts as 0, and 25.5 gives 0.1.
    const TCase cases[] = {
        {".focusable 2", CControl::ePropFocusable, 1, none},
        {".focusable 0", CControl::ePropFocusable, 0, none},
        {".focusable -1", CControl::ePropFocusable, 0, none},
        {".focusable 1.0", CControl::ePropFocusable, 0, none},
        {".focusable 'FALSE'", CControl::ePropFocusable, 0, none},
        {".focusable 'yes'", CControl::ePropFocusable, 0, none},
        {".hspring 'Soft'", CControl::ePropHSpring, 1, none},
        {".hspring 'springy'", CControl::ePropHSpring, 0, none},
        {".level \"7\"", CWidget::kLevel, 0, none},
        {".level -2.5", CWidget::kLevel, -2.5f, none},
        {".tint [ 255 0 ]", CWidget::kTint, 0, none},
        {".tint [ 255 51 0 102 ]", CWidget::kTint, 0, gal::TColor(1.0f, 0.2f, 0.0f, 0.4f)},
        {".tint [ 510 'x' 25.5 ]", CWidget::kTint, 0, gal::TColor(2.0f, 0.0f, 0.1f, 1.0f)},
        {".tint 255", CWidget::kTint, 0, none},
    };
    for (const TCase& c : cases) {
        const std::string text = std::string("{ .type 'widget' ") + c.entries + " }";
        auto control = Make(text.c_str());
        ASSERT_NE(control, nullptr) << c.entries;
        // Colours are compared approximately because their components come from a division by 255;
        // the other values must match exactly.
        if (c.handle == CWidget::kTint) {
            const gal::TColor got = control->GetPropertyTColor(c.handle);
            EXPECT_FLOAT_EQ(got.r, c.color.r) << c.entries;
            EXPECT_FLOAT_EQ(got.g, c.color.g) << c.entries;
            EXPECT_FLOAT_EQ(got.b, c.color.b) << c.entries;
            EXPECT_FLOAT_EQ(got.a, c.color.a) << c.entries;
        } else if (c.handle == CControl::ePropFocusable) {
            EXPECT_EQ(control->GetPropertyBool(c.handle), c.real != 0) << c.entries;
        } else {
            // Spring types are read here as plain reals, which is why the table gives 1 for 'Soft'
            // and 0 for a word that names no spring.
            EXPECT_EQ(control->GetPropertyTReal(c.handle), c.real) << c.entries;
        }
    }
    // A resource that is not a dictionary keeps the registered defaults.
    CWidget plain;
    // An empty lock stands for a resource without a dictionary; context and data are null as well,
    // and Init still has to register the properties.
    plain.Init(res::CResLock(), nullptr, nullptr);
    EXPECT_EQ(plain.GetPropertyTReal(CControl::ePropAlpha), 1.0f);
    // kLevel is the last handle, so the count is one more than it, 16.
    EXPECT_EQ(plain.GetPropertyCount(), CWidget::kLevel + 1);
}

TEST_F(Control, AnimationEntriesAddChangeAndRemove)
{
    // Entries that change something are level (added), x (removed by 'none') and y (new duration).
    // The rest must be ignored: width has no duration, height is not an array, text is not a real,
    // vspring has an array without a usable curve and duration, and .nothing names no property.
    auto control = Make("{ .type 'widget' .x 5 .level 3 .animation { .level [ 'linear' 100 ] .x [ 'none' 9 ] "
                        ".width [ 'bezier' ] .y [ 'LINEAR' 20 ] .height 'linear' .text [ 'linear' 5 ] "
                        ".vspring [ 'stop' ] .nothing [ 'linear' 5 ] } }");
    ASSERT_NE(control, nullptr);
    // Bit h is set when handle h has an animation. Position, size and alpha are animated from the
    // start, so this is that set without x and with the level added.
    const unsigned long long expected = (1ull << CControl::ePropY) | (1ull << CControl::ePropWidth) |
                                        (1ull << CControl::ePropHeight) | (1ull << CControl::ePropAlpha) |
                                        (1ull << CWidget::kLevel);
    EXPECT_EQ(control->mAnimatedMask, expected);
    gui::impl::CGuiPropAnimation* level = control->GetAnimation(CWidget::kLevel);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->Value(), 3.0f) << "starts at the loaded value";
    EXPECT_EQ(level->GetCurveType(), gui::eCurveLinear);
    EXPECT_EQ(level->GetDuration(), 100);
    EXPECT_EQ(control->GetAnimation(CControl::ePropY)->GetDuration(), 20);
    EXPECT_EQ(control->GetAnimation(CControl::ePropWidth)->GetDuration(), 500) << "no duration: entry skipped";
    // With its animation removed, x is shown straight from the table.
    EXPECT_EQ(control->GetVisiblePropertyTReal(CControl::ePropX), 5.0f);
}

TEST_F(Control, ValueSetsAddDeltasAndTakeThemBackOnce)
{
    // Solved 30 wider and 8 lower than designed.
    mLayout.ResizeTo(0, 0, gui::CLayout::kStartWidth + 30, gui::CLayout::kStartHeight - 8, false);
    // Only pairs that name a property are kept: .none drops out and leaves three off-screen
    // values. Both background pairs stay, even though 'half' is no number and .text is not a real.
    auto control = Make("{ .type 'widget' .x 10 .y 4 .level 2 .offscreen { .x 10 .y -6 .alpha 0 .none 3 } "
                        ".background { .level 'half' .text 4 } }");
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->mOffScreenValues.size(), 3u);
    ASSERT_EQ(control->mBackgroundValues.size(), 2u);

    // x: delta 0 still moves right by the extra width; y: delta -10 moves
    // by the extra height in its own direction.
    control->OffScreen(true);
    // The y delta is -6 - 4 = -10, and the layout is 8 lower than designed, so y goes from 4 to 2.
    // The x delta is 10 - 10 = 0 plus the extra 30, so x goes from 10 to 40.
    EXPECT_EQ(control->GetPosition(), Vec(40.0f, 4.0f - 10.0f + 8.0f));
    EXPECT_EQ(control->GetVisiblePropertyTReal(CControl::ePropAlpha), 0.0f);
    control->OffScreen(true);
    EXPECT_EQ(control->GetPropertyTReal(CControl::ePropX), 70.0f) << "applied twice, added twice";
    const int redraws = static_cast<CWidget*>(control.get())->mRedraws;
    control->OnScreen(true);
    // One delta comes off each value: x goes from 70 back to 40 and y from 0 back to 2, the state
    // after the first OffScreen rather than the loaded position.
    EXPECT_EQ(control->GetPosition(), Vec(40.0f, 2.0f)) << "taken back once";
    // Alpha ran 1, 0, -1 over the two OffScreen calls, so taking one delta back leaves 0, not the
    // loaded 1.
    EXPECT_EQ(control->GetPropertyTReal(CControl::ePropAlpha), 0.0f);
    // Restoring refreshes the control itself, without waiting for OnRender; hence exactly one more
    // redraw.
    EXPECT_EQ(static_cast<CWidget*>(control.get())->mRedraws, redraws + 1);
    control->OnScreen(true);
    EXPECT_EQ(control->GetPropertyTReal(CControl::ePropX), 40.0f) << "nothing applied: nothing restored";

    // A zero delta comes back to where it started, not a second extra
    // width further.
    control->SetPosition(Vec(10.0f, 4.0f), true);
    control->OffScreen(false);
    EXPECT_EQ(control->GetVisiblePropertyTReal(CControl::ePropX), 10.0f) << "glides, not jumps";
    control->OnScreen(true);
    // x went from 10 to 40 and has to return by the same 30. Correcting a negated zero delta anew
    // would add another 30 and end at 70.
    EXPECT_EQ(control->GetPosition(), Vec(10.0f, 4.0f));

    // Background: a non-number counts as 0 (level goes to 0); a text
    // property takes no real.
    control->Background(true);
    // The set holds a delta of 0 - 2 = -2 for the level, and Foreground adds the 2 back.
    EXPECT_EQ(control->GetPropertyTReal(CWidget::kLevel), 0.0f);
    control->Foreground(true);
    EXPECT_EQ(control->GetPropertyTReal(CWidget::kLevel), 2.0f);

    // Without a layout no correction applies.
    control->mLayout = nullptr;
    control->OffScreen(true);
    EXPECT_EQ(control->GetPropertyTReal(CControl::ePropX), 10.0f);
    EXPECT_EQ(control->_FixDelta(CWidget::kLevel, -3.0f), -3.0f);
}

TEST_F(Control, RendersOnlyWhenSomethingChanged)
{
    auto owned = Make("{ .type 'widget' .x 10 .y 20 .width 100 .height 40 }");
    // The cast is sound because the factory function registered in Make creates nothing but
    // CWidget objects.
    auto* control = static_cast<CWidget*>(owned.get());
    control->OnRender(0);
    ASSERT_EQ(control->mRedraws, 1) << "the loaded values count as a change";
    EXPECT_EQ(Geometry(Canvas(0)), std::make_pair(Vec(10.0f, 20.0f), Vec(100.0f, 40.0f)));
    EXPECT_EQ(control->mDrawnInto, Canvas(0));

    // time is the frame's absolute time, which must not run backwards between steps, and redraws
    // is a running total, so inserting a step means adjusting the counts after it.
    struct TStep {
        const char* what;
        void (*act)(CWidget&);
        int time;
        int redraws; // after this step, counted from the start
    };
    // A quiet frame keeps the total; a table write or a glide adds one for each frame it changes.
    // The glide must be over by 500, since the frame at 600 draws nothing. The request flag is not
    // cleared by OnRender, so the last two steps both redraw.
    const TStep steps[] = {
        {"nothing changed", [](CWidget&) {}, 10, 1},
        {"an equal value, not immediate", [](CWidget& c) { c.SetPropertyTReal(CControl::ePropX, 10.0f, false); }, 20,
         1},
        {"a table change", [](CWidget& c) { c.SetPropertyBool(CControl::ePropFocusable, true); }, 30, 2},
        {"quiet again", [](CWidget&) {}, 40, 2},
        {"a move starts", [](CWidget& c) { c.SetPropertyTReal(CControl::ePropX, 110.0f, false); }, 50, 3},
        {"moving", [](CWidget&) {}, 200, 4},
        {"arrived", [](CWidget&) {}, 500, 5},
        {"at rest", [](CWidget&) {}, 600, 5},
        {"redraw requested", [](CWidget& c) { c.mRedrawRequested = true; }, 610, 6},
        {"still requested", [](CWidget&) {}, 620, 7},
    };
    for (const TStep& s : steps) {
        // The change is made before the frame is run, so the frame at the step's own time is the
        // one expected to show it.
        s.act(*control);
        control->OnRender(s.time);
        EXPECT_EQ(control->mRedraws, s.redraws) << s.what;
    }
    EXPECT_EQ(Canvas(0)->GetOrigin(), Vec(110.0f, 20.0f));
    EXPECT_TRUE(control->IsAnimationFinished());
    // No frame runs after this write, so the glide cannot have ended yet and the control reports
    // itself unfinished.
    control->SetPropertyTReal(CControl::ePropAlpha, 0.0f, false);
    EXPECT_FALSE(control->IsAnimationFinished());

    // Without a section of its own nothing is resized or redrawn.
    control->mCanvas = nullptr;
    // Gives the canvas a geometry the control would never produce, so a stray resize would show.
    // The redraw request and the alpha glide are both still pending, yet neither may cause a
    // redraw without a canvas.
    Canvas(0)->ResizeSection(Vec(1.0f, 2.0f), Vec(0.0f, 0.0f), Vec(3.0f, 4.0f));
    control->OnRender(700);
    EXPECT_EQ(Geometry(Canvas(0)), std::make_pair(Vec(1.0f, 2.0f), Vec(3.0f, 4.0f)));
    EXPECT_EQ(control->mRedraws, 7);
}

// A refresh from outside the frame (a layout resize, restored values)
// draws the table as it is: the next frame has nothing left to draw, and a
// change after it is drawn again.
TEST_F(Control, ARefreshOutsideTheFrameIsNotDrawnAgain)
{
    auto owned = Make("{ .type 'widget' .x 10 .y 20 .width 100 .height 40 }");
    auto* control = static_cast<CWidget*>(owned.get());
    control->OnRender(0);
    ASSERT_EQ(control->mRedraws, 1);

    control->SetPosition(Vec(30.0f, 20.0f), true);
    control->SetSize(Vec(80.0f, 40.0f), true);
    // Update resizes the section and redraws at once. Both setters wrote immediately and the total
    // rises by just one, so the drawing comes from Update and not from the setters.
    control->Update();
    EXPECT_EQ(control->mRedraws, 2);
    EXPECT_EQ(Geometry(Canvas(0)), std::make_pair(Vec(30.0f, 20.0f), Vec(80.0f, 40.0f)));
    control->OnRender(10);
    EXPECT_EQ(control->mRedraws, 2) << "already shown";

    control->SetPropertyTReal(CWidget::kLevel, 4.0f, true);
    control->OnRender(20);
    EXPECT_EQ(control->mRedraws, 3) << "a later change is drawn";

    // A glide under way when refreshed keeps being drawn as it moves.
    control->SetPropertyTReal(CControl::ePropX, 50.0f, false);
    control->Update();
    // Taken after Update, which has already drawn once itself, so the check below counts only the
    // frame's own redraw.
    const int redraws = control->mRedraws;
    control->OnRender(30);
    EXPECT_EQ(control->mRedraws, redraws + 1) << "the glide advanced";
}

// The spring solver's one-axis moves against SetPosition / SetSize with the
// other axis read back, over random histories of glides, jumps, shown values
// and NaN, on controls with any of the four values bound, any of their
// animations removed and animations added before them: the same values,
// shown values, change count, modified entries and redraws, then and while
// the glides run on.
TEST_F(Control, OneAxisMovesMatchTwoAxisSetsOverRandomHistories)
{
    CHandClock clock;
    TTwinGeometryData twins;
    ASSERT_TRUE(twins.Init());
    gui::CGameDataManager* data = twins.mData;
    const auto& keys = TTwinGeometryData::kKeys;
    // The fixed seed makes a run repeat the same histories, so a failing round can be reached
    // again by the number in its trace.
    std::mt19937 random(40);
    // Returns 0 to n - 1; n must be above zero because it is the divisor.
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One value in eight is NaN and the others are 0, 10, 20, 30 or 40. So few choices make writes
    // of an already equal value common, which is where the two ways of moving could differ in
    // change count.
    const auto value = [&] { return pick(8) == 0 ? nan : static_cast<float>(pick(5) * 10); };
    const auto same = SameOrBothNaN;
    const auto& handles = TTwinGeometryData::kHandles;
    const auto& names = TTwinGeometryData::kNames;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string sources;
        // Each of the four values is bound with a chance of one in four, so most rounds mix bound
        // and unbound ones.
        for (int i = 0; i < 4; ++i)
            if (pick(4) == 0) sources += std::string(" .") + names[i] + " [ 'Option' '" + keys[i] + "' ]";
        const std::string text = "{ .type 'widget' .x 10 .y 20 .width 100 .height 40" +
                                 (sources.empty() ? std::string() : " .datasources {" + sources + " }") + " }";
        // Both controls come from the same text but each has its own data manager, so a write
        // through a binding of one cannot reach the other.
        std::unique_ptr<CControl> made[2] = {Make(text.c_str(), &data[0]), Make(text.c_str(), &data[1])};
        CControl* a = made[0].get();
        CControl* b = made[1].get();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // The random draw stands outside the loop over the two controls, here and below. Drawing
        // per control would give them different histories and make the comparison meaningless.
        for (unsigned h : handles)
            if (pick(3) == 0)
                for (CControl* c : {a, b}) c->SetAnimatedPropertyParameters(h, gui::eCurveNone, 0);
        // Animations on the first handles shift where the geometry's are kept.
        for (unsigned h : {CControl::ePropName, CControl::ePropType})
            if (pick(3) == 0)
                for (CControl* c : {a, b}) c->SetAnimatedPropertyParameters(h, gui::eCurveLinear, 100);
        int time = 0;
        for (int step = pick(6); step > 0; --step) {
            const unsigned h = handles[pick(4)];
            const float v = value();
            // Kind 2 writes nothing, so such a step just runs a frame and lets earlier glides move
            // on.
            const int kind = pick(3);
            const bool now = pick(2) == 0;
            for (CControl* c : {a, b}) {
                if (kind == 0)
                    c->SetPropertyTReal(h, v, now);
                else if (kind == 1)
                    c->SetVisiblePropertyTReal(h, v);
                c->OnRender(time);
            }
            // Gaps of 0 to 399 leave some glides half done and others finished when the compared
            // move arrives.
            time += pick(400);
        }
        const bool vertical = pick(2) == 0, size = pick(2) == 0, immediate = pick(2) == 0;
        const float moved = value();
        // The entries a move writes are marked modified alike.
        a->mProperties.ClearAllModified();
        b->mProperties.ClearAllModified();
        if (size) {
            // a writes both axes, one of them with the value just read back, while b writes only
            // the one that moves. The write to the other axis must therefore have no effect that b
            // lacks, even when that value is NaN.
            Vec s = a->GetSize();
            (vertical ? s.y : s.x) = moved;
            a->SetSize(s, immediate);
            b->SetSizeAlong(vertical, moved, immediate);
        } else {
            Vec p = a->GetPosition();
            (vertical ? p.y : p.x) = moved;
            a->SetPosition(p, immediate);
            b->SetPositionAlong(vertical, moved, immediate);
        }
        EXPECT_EQ(a->GetValueCounter(), b->GetValueCounter());
        // Only whether an entry is marked counts here, not which flag bits are set.
        for (unsigned h : handles) EXPECT_EQ(a->mProperties.GetFlags(h) != 0, b->mProperties.GetFlags(h) != 0) << h;
        // The values are compared before each frame is run, so the first pass sees the state
        // straight after the move and the later ones see the glides 200 apart.
        for (int frame = 0; frame < 3; ++frame, time += 200) {
            for (unsigned h : handles) {
                EXPECT_PRED2(same, a->GetPropertyTReal(h), b->GetPropertyTReal(h)) << h;
                EXPECT_PRED2(same, a->GetVisiblePropertyTReal(h), b->GetVisiblePropertyTReal(h)) << h;
                // Stops the test on a mismatch, since the target check below reads the animation
                // of both controls and would otherwise do so where one has none.
                ASSERT_EQ(a->IsAnimated(h), b->IsAnimated(h)) << h;
                if (a->IsAnimated(h))
                    EXPECT_PRED2(same, a->GetAnimation(h)->GetTarget(), b->GetAnimation(h)->GetTarget()) << h;
            }
            a->OnRender(time);
            b->OnRender(time);
            EXPECT_EQ(static_cast<CWidget*>(a)->mRedraws, static_cast<CWidget*>(b)->mRedraws);
        }
    }
}

TEST_F(Control, BoundValuesFollowTheirProviderStamps)
{
    CHandClock clock;
    gui::CGameDataManager data;
    gui::CSettings settings(HStrNS("Option"));
    ASSERT_TRUE(data.AddProvider(&settings));
    settings.SetTReal(HStrNS("w"), 120.0f);
    settings.SetString(HStrNS("caption"), "Hello");
    // Time moves by hand, so the writes above and the later ones get different stamps; a control
    // notices provider changes only by a newer stamp.
    clock.Advance(5);
    {
        // Width, text and level are bound. .bogus names no property and .height is not a pair of
        // provider and key, so both are skipped. The bound values replace the loaded 50 and 1.
        auto owned = Make("{ .type 'widget' .width 50 .level 1 .datasources { .width [ 'Option' 'w' ] "
                          ".text [ 'Option' 'caption' ] .level [ 'Option' 'lvl' ] .bogus [ 'Option' 'x' ] "
                          ".height 'Option' } }",
                          &data);
        auto* control = static_cast<CWidget*>(owned.get());
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->mBoundMask,
                  (1ull << CControl::ePropWidth) | (1ull << CWidget::kText) | (1ull << CWidget::kLevel));
        // The width is animated, so the animation has to be placed on the bound value at loading;
        // otherwise the first frames would glide from 50 to 120.
        EXPECT_EQ(control->GetVisiblePropertyTReal(CControl::ePropWidth), 120.0f)
            << "the animation rests at the bound value";
        EXPECT_STREQ(control->GetVisiblePropertyTextId(CWidget::kText).c_str(), "Hello");
        EXPECT_EQ(control->GetPropertyTReal(CWidget::kLevel), 0.0f) << "a key the settings lack";
        EXPECT_EQ(control->mLastDataTimeStamp, settings.GetTimeStamp(nullptr));
        control->OnRender(0);
        const int redraws = control->mRedraws;
        control->OnRender(10);
        EXPECT_EQ(control->mRedraws, redraws) << "no newer stamp";

        // The provider changes: the bound width glides to it.
        clock.Advance(5);
        // The provider is changed behind the control's back: the logical value is 220 at once, but
        // the animation gets its new target only when the next OnRender sees the newer stamp.
        settings.SetTReal(HStrNS("w"), 220.0f);
        EXPECT_EQ(control->GetPropertyTReal(CControl::ePropWidth), 220.0f) << "the logical value reads the query";
        control->OnRender(100);
        EXPECT_EQ(control->mRedraws, redraws + 1);
        EXPECT_EQ(control->GetAnimation(CControl::ePropWidth)->GetTarget(), 220.0f);
        control->OnRender(350);
        const float midway = control->GetVisiblePropertyTReal(CControl::ePropWidth);
        EXPECT_GT(midway, 120.0f);
        EXPECT_LT(midway, 220.0f);
        control->OnRender(700);
        EXPECT_EQ(control->GetVisiblePropertyTReal(CControl::ePropWidth), 220.0f);
        // One redraw each for the frames at 100, 350 and 700: the start, the middle and the
        // arrival of the glide.
        EXPECT_EQ(control->mRedraws, redraws + 3);

        // A text change of the provider redraws at once.
        clock.Advance(5);
        settings.SetString(HStrNS("caption"), "Bye");
        control->OnRender(710);
        EXPECT_EQ(control->mRedraws, redraws + 4);
        // Text has no animation, so the new string is shown in the very frame that notices the
        // stamp.
        EXPECT_STREQ(control->GetVisiblePropertyTextId(CWidget::kText).c_str(), "Bye");

        // Writing a bound property goes to the provider.
        control->SetSize(Vec(64.0f, 8.0f), true);
        EXPECT_EQ(settings.GetTReal(HStrNS("w")), 64.0f);
    }
}

// Both axes solved at once against the two one-axis solves, over random
// layouts whose controls went through random histories (animations added
// and removed, glides under way, NaN, now and then a bound value, which
// takes the one-axis moves): the same spring amounts and flags, and on every
// control the same values, shown values, animation targets, modified marks,
// change counts and redraws.
TEST_F(Control, BothAxesAtOnceMatchOneAxisSolvesOverRandomLayouts)
{
    CHandClock clock;
    TTwinGeometryData twins;
    ASSERT_TRUE(twins.Init());
    std::mt19937 random(41);
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto& handles = TTwinGeometryData::kHandles;
    dtl::vector<gui::TFrameMoves> scratch; // kept across rounds, as a layout keeps it
    // Counts the rounds in which no control had a binding, for the check at the end that enough of
    // them ran.
    int fused = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int n = 1 + pick(5);
        std::vector<std::unique_ptr<CControl>> made[2];
        std::vector<CControl*> controls[2];
        bool bound = false;
        for (int i = 0; i < n; ++i) {
            std::string sources;
            if (pick(12) == 0) {
                const int k = pick(4);
                sources = std::string(" .datasources { .") + TTwinGeometryData::kNames[k] + " [ 'Option' '" +
                          TTwinGeometryData::kKeys[k] + "' ] }";
                bound = true;
            }
            const std::string text =
                "{ .type 'widget' .x " + std::to_string(pick(400)) + " .y " + std::to_string(pick(250)) + " .width " +
                std::to_string(1 + pick(80)) + " .height " + std::to_string(1 + pick(60)) + " .hspring " +
                (pick(2) ? "'soft'" : "'hard'") + " .vspring " + (pick(2) ? "'soft'" : "'hard'") + sources + " }";
            // The text is built once and read for both sets, so the two start from identical
            // controls that differ only in their data manager.
            for (int k = 0; k < 2; ++k) {
                made[k].push_back(Make(text.c_str(), &twins.mData[k]));
                ASSERT_NE(made[k].back(), nullptr);
                controls[k].push_back(made[k].back().get());
            }
            for (unsigned h : handles) {
                // The draws come before the loop over the two sets, so a skipped or changed
                // animation is the same in both.
                if (pick(3) != 0) continue;
                const gui::ECurveType curve = pick(2) ? gui::eCurveNone : gui::eCurveLinear;
                // Either 0 or 100, so animations without any length are covered too.
                const int duration = pick(2) * 100;
                for (int k = 0; k < 2; ++k) controls[k][i]->SetAnimatedPropertyParameters(h, curve, duration);
            }
            if (pick(3) == 0)
                for (int k = 0; k < 2; ++k)
                    controls[k][i]->SetAnimatedPropertyParameters(CControl::ePropType, gui::eCurveLinear, 100);
            int time = 0;
            for (int step = pick(4); step > 0; --step) {
                const unsigned h = handles[pick(4)];
                // A tenth of the values are NaN, which tests how the combined move treats values
                // that never compare equal.
                const float v = pick(10) == 0 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(pick(300));
                const int kind = pick(3);
                const bool now = pick(2) == 0;
                for (int k = 0; k < 2; ++k) {
                    if (kind == 0)
                        controls[k][i]->SetPropertyTReal(h, v, now);
                    else if (kind == 1)
                        controls[k][i]->SetVisiblePropertyTReal(h, v);
                    controls[k][i]->OnRender(time);
                }
                time += pick(150);
            }
        }
        // Random springs along each axis, read alike for both sets.
        gui::TSpringAxis axes[2][2]; // [set][vertical]
        // Collects the outcome of all four fills, two axes for each of the two sets; one failure
        // drops the whole round.
        bool built = true;
        for (int vertical = 0; vertical < 2; ++vertical) {
            // A spring ends at the border in one case out of four, otherwise at one of the n
            // controls. Both ends may come out the same.
            const auto end = [&]() { return pick(4) == 0 ? gui::kSpringBorder : pick(n); };
            std::vector<gui::TSpringDef> defs(static_cast<size_t>(pick(8)));
            for (gui::TSpringDef& def : defs) {
                def.mType = pick(6) == 0   ? gui::eSpringDefNavigation
                            : pick(3) == 0 ? gui::eSpringDefHard
                                           : gui::eSpringDefSoft;
                def.mFirst = end();
                def.mSecond = end();
            }
            const bool planned = pick(5) != 0; // without a plan the chains are walked
            const bool autoSprings = pick(4) != 0;
            for (int k = 0; k < 2; ++k) {
                gui::TSpringAxis& axis = axes[k][vertical];
                // The earlier result stands last in the condition, so the fills still run after a
                // failure on the other axis, and that failure is not overwritten by a later
                // success.
                built = gui::FillSpringList(defs.data(), static_cast<std::uint32_t>(defs.size()), controls[k].data(),
                                            static_cast<std::uint32_t>(n), vertical ? 320.0f : 480.0f, autoSprings,
                                            axis.mSprings, axis.mControlSprings, vertical != 0) &&
                        gui::FillChains(axis.mSprings, axis.mChains) && built;
                if (built && planned)
                    ASSERT_TRUE(gui::FillSpringPlan(axis.mSprings, axis.mControlSprings, axis.mChains, axis.mPlan));
            }
        }
        // Random springs need not form a solvable set. Such rounds are left out and do not count
        // towards fused.
        if (!built) continue;
        // From here on a modified mark can come only from the solver, not from the history above.
        for (int k = 0; k < 2; ++k)
            for (CControl* c : controls[k]) c->mProperties.ClearAllModified();
        const int dx = pick(401) - 200, dy = pick(401) - 200;
        // One round in four solves for just the first 0 to n controls, so an empty set and a
        // cut-off tail are covered; the controls left out are compared below as well.
        const std::uint32_t count = static_cast<std::uint32_t>(pick(4) == 0 ? pick(n + 1) : n);
        // Set 0 is solved horizontally and then vertically, set 1 in one call with the same
        // amounts. The order matters for the comparison, because both axes write to the same
        // controls and change counts.
        gui::ResizeAxis(dx, axes[0][0], controls[0].data(), count, false, false);
        gui::ResizeAxis(dy, axes[0][1], controls[0].data(), count, true, false);
        gui::ResizeBothAxesAtOnce(dx, dy, axes[1][0], axes[1][1], controls[1].data(), count, scratch);
        // Adds one only when no control is bound, because a binding sends the layout through the
        // one-axis moves.
        fused += !bound;

        for (int vertical = 0; vertical < 2; ++vertical) {
            // Goes through the two spring lists by pointer to member, so the same field checks
            // serve the defined springs and the ones made per control.
            for (const auto list : {&gui::TSpringAxis::mSprings, &gui::TSpringAxis::mControlSprings}) {
                const dtl::vector<gui::guiSpring>& a = axes[0][vertical].*list;
                const dtl::vector<gui::guiSpring>& b = axes[1][vertical].*list;
                ASSERT_EQ(a.size(), b.size());
                for (std::uint32_t i = 0; i < a.size(); ++i) {
                    EXPECT_EQ(a[i].mResize, b[i].mResize) << i;
                    EXPECT_EQ(a[i].mResized, b[i].mResized) << i;
                    EXPECT_EQ(a[i].mConflict, b[i].mConflict) << i;
                    EXPECT_EQ(a[i].mResolved, b[i].mResolved) << i;
                    EXPECT_EQ(a[i].mApplied, b[i].mApplied) << i;
                }
            }
        }
        // Later than any time of the histories, which end below 450, so the frames carry on
        // forwards. It keeps growing from one control to the next, but both twins get the same
        // times.
        int time = 1000;
        for (int i = 0; i < n; ++i) {
            CControl* a = controls[0][i];
            CControl* b = controls[1][i];
            EXPECT_EQ(a->GetValueCounter(), b->GetValueCounter()) << i;
            for (unsigned h : handles)
                EXPECT_EQ(a->mProperties.GetFlags(h) != 0, b->mProperties.GetFlags(h) != 0) << i << " " << h;
            for (int frame = 0; frame < 3; ++frame, time += 60) {
                for (unsigned h : handles) {
                    EXPECT_PRED2(SameOrBothNaN, a->GetPropertyTReal(h), b->GetPropertyTReal(h)) << i << " " << h;
                    EXPECT_PRED2(SameOrBothNaN, a->GetVisiblePropertyTReal(h), b->GetVisiblePropertyTReal(h))
                        << i << " " << h;
                    ASSERT_EQ(a->IsAnimated(h), b->IsAnimated(h));
                    if (a->IsAnimated(h))
                        EXPECT_PRED2(SameOrBothNaN, a->GetAnimation(h)->GetTarget(), b->GetAnimation(h)->GetTarget())
                            << i << " " << h;
                }
                a->OnRender(time);
                b->OnRender(time);
                EXPECT_EQ(static_cast<CWidget*>(a)->mRedraws, static_cast<CWidget*>(b)->mRedraws) << i;
            }
        }
    }
    EXPECT_GT(fused, 100) << "most layouts should be moved at once";
}

// The shown position and size, and the section a refresh gives the control,
// against the shown values read one by one, whichever of the first handles
// have animations (added to the name and type too, removed from some of the
// geometry) while glides run, with and without the centre hotspot.
TEST_F(Control, ShownGeometryFollowsEveryAnimationMask)
{
    CHandClock clock;
    const unsigned geometry[4] = {CControl::ePropX, CControl::ePropY, CControl::ePropWidth, CControl::ePropHeight};
    // Bit h of the mask decides handle h, so 0 to 63 covers each combination for the first six
    // handles: name, type and the four geometry values.
    for (unsigned mask = 0; mask < 64; ++mask) {
        for (const bool centred : {false, true}) {
            SCOPED_TRACE("mask " + std::to_string(mask) + (centred ? " centred" : ""));
            const std::string text = std::string("{ .type 'widget' .x 10 .y 20 .width 100 .height 40") +
                                     (centred ? " .center_hotspot 1" : "") + " }";
            auto control = Make(text.c_str());
            ASSERT_NE(control, nullptr);
            // A clear bit passes the curve type that removes an animation, so the default ones on
            // the geometry vanish too. A set bit gives the handle a linear glide of 100.
            for (unsigned h = 0; h < 6; ++h)
                control->SetAnimatedPropertyParameters(h, (mask >> h) & 1u ? gui::eCurveLinear : gui::eCurveNone, 100);
            control->SetAnimatedPropertyParameters(CControl::ePropAlpha, gui::eCurveLinear, 100);
            control->SetPosition(Vec(30.0f, 60.0f), false);
            control->SetSize(Vec(50.0f, 20.0f), false);
            // The frame at 0 starts the glides and the one at 50 shows them half done: an animated
            // x stands at 20 between 10 and 30, while one without animation is already at 30.
            control->OnRender(0);
            control->OnRender(50); // halfway where animated
            float shown[4];
            for (int i = 0; i < 4; ++i) shown[i] = control->GetVisiblePropertyTReal(geometry[i]);
            const float shift = centred ? 0.5f : 0.0f;
            // The centre shift uses the shown size, not the one aimed at. With everything animated
            // the width is 75 and x is 20, so the centred left edge is 20 - 37.5 = -17.5.
            const Vec position(shown[0] - shift * shown[2], shown[1] - shift * shown[3]);
            const Vec size(shown[2], shown[3]);
            EXPECT_EQ(control->GetVisiblePosition(), position);
            EXPECT_EQ(control->GetVisibleSize(), size);
            EXPECT_EQ(Geometry(Canvas(0)), std::make_pair(position, size));
        }
    }
}

TEST_F(Control, GeometryAndSprings)
{
    struct TCase {
        const char* entries;
        Vec position;
        Vec shown;
    };
    // The hotspot moves only the shown position, by half the size: 50 - 100 / 2 = 0 and 30 - 40 /
    // 2 = 10. GetPosition keeps the value as written, and negative or half-pixel results are
    // allowed.
    const TCase cases[] = {
        {".x 50 .y 30 .width 100 .height 40", {50, 30}, {50, 30}},
        {".x 50 .y 30 .width 100 .height 40 .center_hotspot 'true'", {50, 30}, {0, 10}},
        {".x -5 .width 10 .height 11 .center_hotspot 1", {-5, 0}, {-10, -5.5f}},
    };
    for (const TCase& c : cases) {
        const std::string text = std::string("{ .type 'widget' ") + c.entries + " }";
        auto control = Make(text.c_str());
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetPosition(), c.position) << c.entries;
        EXPECT_EQ(control->GetVisiblePosition(), c.shown) << c.entries;
    }
    auto control = Make("{ .type 'widget' .width 100 }");
    control->SetPosition(Vec(8.0f, 9.0f), false);
    EXPECT_EQ(control->GetPosition(), Vec(8.0f, 9.0f));
    EXPECT_EQ(control->GetVisiblePosition(), Vec(0.0f, 0.0f)) << "waits for the clock";
    control->SetHSpringType(gui::eSpringSoft);
    EXPECT_EQ(control->GetPropertyTReal(CControl::ePropHSpring), 1.0f);
    // The type is the real cut down to an integer, so 1.9 counts as 1. Numbers too large for an
    // integer and NaN have to fall back to the hard spring, since converting them directly is
    // undefined in C++.
    const float springs[] = {1.9f, 1e30f, -1e30f, NAN};
    const gui::ESpringType types[] = {gui::eSpringSoft, gui::eSpringHard, gui::eSpringHard, gui::eSpringHard};
    for (int i = 0; i < 4; ++i) {
        control->SetPropertyTReal(CControl::ePropVSpring, springs[i], true);
        EXPECT_EQ(control->GetVSpringType(), types[i]) << springs[i];
    }
}

TEST_F(Control, ReleaseWithinOneSizeAroundClicksWhereThePressWas)
{
    auto owned = Make("{ .type 'widget' .width 100 .height 40 }");
    auto* control = static_cast<CWidget*>(owned.get());
    struct TCase {
        Vec press;
        int releaseX;
        int releaseY;
        bool taken;
        Vec click;
    };
    // For this 100 by 40 control a release counts while x lies strictly between -40 and 140 and y
    // stays above -40; 79 is still taken below it. The click is reported at the press, not the
    // release, and pulled onto the control: a press at (150, 20) clicks at (100, 20), one at (-5,
    // 50) at (0, 40).
    const TCase cases[] = {
        {{10, 10}, -39, 20, true, {10, 10}},  {{10, 10}, -40, 20, false, {}},     {{10, 10}, 139, 20, true, {10, 10}},
        {{10, 10}, 140, 20, false, {}},       {{10, 10}, 50, 79, true, {10, 10}}, {{10, 10}, 50, -40, false, {}},
        {{150, 20}, 99, 20, true, {100, 20}}, {{-5, 50}, 0, 0, true, {0, 40}},
    };
    for (const TCase& c : cases) {
        // The control is reused for all cases, so the clicks of the previous one have to be
        // dropped before counting.
        control->mClicks.clear();
        EXPECT_TRUE(control->OnMousePress(static_cast<int>(c.press.x), static_cast<int>(c.press.y)));
        EXPECT_TRUE(control->OnMouseMove(c.releaseX, c.releaseY));
        // The move overwrites the stored mouse position, yet the click must still come from the
        // press, so the press has to be remembered separately.
        EXPECT_EQ(control->mMousePosition, Vec(c.releaseX, c.releaseY));
        EXPECT_EQ(control->OnMouseRelease(c.releaseX, c.releaseY), c.taken) << c.releaseX << "," << c.releaseY;
        ASSERT_EQ(control->mClicks.size(), c.taken ? 1u : 0u);
        if (c.taken) EXPECT_EQ(control->mClicks[0], c.click);
    }
    // Events the widget has no use for are reported as not taken.
    EXPECT_FALSE(control->OnMouseDrag(1, 1));
    EXPECT_FALSE(control->OnKeyPress(static_cast<vyn::input::EKeyCode>(16)));
    EXPECT_FALSE(control->OnChar('a'));
}

TEST_F(Control, FocusIsWrittenInTheTableAndReadThroughBindings)
{
    auto control = Make("{ .type 'widget' }");
    const std::uint32_t before = control->GetValueCounter();
    control->Focus();
    EXPECT_TRUE(control->IsFocused());
    // One change in the counter, so the next frame would see the focus as a reason to redraw.
    EXPECT_EQ(control->GetValueCounter(), before + 1);
    control->Blur();
    EXPECT_FALSE(control->IsFocused());

    gui::CGameDataManager data;
    gui::CSettings settings(HStrNS("Option"));
    ASSERT_TRUE(data.AddProvider(&settings));
    settings.SetTReal(HStrNS("on"), 1.0f);
    // Make passed no data manager, so it has to be set before the sources are loaded, as they are
    // looked up through it.
    control->mGameDataManager = &data;
    CTextDoc doc("{ .focused [ 'Option' 'on' ] }");
    control->LoadDataSourcesFromResource(doc.Root());
    EXPECT_TRUE(control->IsFocused());
    // Writes false into the control's table, but reading goes through the binding, where "on" is
    // still 1.
    control->Blur();
    EXPECT_TRUE(control->IsFocused()) << "the binding wins over the table";
    // The control was declared before the data manager and the settings and so outlives them. Its
    // bindings have to go first, and the mask with them, since a set bit sends reads to a binding.
    control->mDataSources.clear();
    control->mBoundMask = 0;
}

TEST_F(Control, DrawsIntoASubSectionOfAnotherCanvas)
{
    auto owned = Make("{ .type 'widget' .x 5 .y 6 .width 30 .height 20 }");
    auto* control = static_cast<CWidget*>(owned.get());
    control->Draw(Canvas(2), Vec(100.0f, 200.0f));
    const std::vector<gui::CCanvas*> sections = Sections(Canvas(2));
    ASSERT_EQ(sections.size(), 1u);
    // The section starts at the offset plus the control's position: 100 + 5 and 200 + 6.
    EXPECT_EQ(Geometry(sections[0]), std::make_pair(Vec(105.0f, 206.0f), Vec(30.0f, 20.0f)));
    EXPECT_EQ(control->mDrawnInto, sections[0]);
    EXPECT_EQ(Canvas(2)->GetCurrentSection(), nullptr) << "the section is left after the draw";

    const int redraws = control->mRedraws;
    control->Draw(nullptr, Vec(0.0f, 0.0f));
    control->Update();
    // Only the Update call counts: the increase is one although two calls were made.
    EXPECT_EQ(control->mRedraws, redraws + 1) << "Update redraws its own section; Draw without a canvas does nothing";
}

// A widget that draws child controls inside its own section.
class CPanel : public CWidget {
public:
    // Each child's Draw opens a section of its own inside the panel's canvas, at a fixed offset of
    // (2, 3) plus the child's shown position.
    void Redraw(gui::CCanvas* canvas) override
    {
        CWidget::Redraw(canvas);
        for (CControl* child : mChildren) child->Draw(canvas, GVec2<float>(2.0f, 3.0f));
    }
    // Not owned: the test keeps the children alive and lists them here in drawing order, which is
    // also the order of the sections.
    std::vector<CControl*> mChildren;
};

TEST_F(Control, PanelsDrawTheirChildrenAtTheirShownPositions)
{
    CTextDoc panelDoc("{ .x 100 .y 50 .width 200 .height 100 }");
    CPanel panel;
    panel.Init(panelDoc.Root(), nullptr, nullptr);
    // Init takes no canvas, so it is set by hand; without one OnRender would not redraw the panel,
    // and the children would not be drawn.
    panel.mCanvas = Canvas(0);
    auto a = Make("{ .type 'widget' .x 10 .y 20 .width 30 .height 40 }");
    auto b = Make("{ .type 'widget' .x 60 .y 20 .width 30 .height 40 .center_hotspot 'true' }");
    panel.mChildren = {a.get(), b.get()};
    panel.OnRender(0);
    EXPECT_EQ(Geometry(Canvas(0)), std::make_pair(Vec(100.0f, 50.0f), Vec(200.0f, 100.0f)));
    // Children are placed in layer pixels: the panel's origin plus the
    // offset plus their shown position, and cut to the panel.
    const std::vector<gui::CCanvas*> sections = Sections(Canvas(0));
    ASSERT_EQ(sections.size(), 2u);
    // 100 + 2 + 10 = 112 across and 50 + 3 + 20 = 73 down.
    EXPECT_EQ(Geometry(sections[0]), std::make_pair(Vec(112.0f, 73.0f), Vec(30.0f, 40.0f)));
    // The centre hotspot first shifts the child to (60 - 15, 20 - 20) = (45, 0), which gives 100 +
    // 2 + 45 = 147 and 50 + 3 + 0 = 53.
    EXPECT_EQ(Geometry(sections[1]), std::make_pair(Vec(147.0f, 53.0f), Vec(30.0f, 40.0f)));
    EXPECT_EQ(Canvas(0)->GetCurrentSection(), nullptr);
    EXPECT_EQ(static_cast<CWidget*>(a.get())->mDrawnInto, sections[0]);

    // A child that moves shows up where it is shown, not where it goes; the
    // next pass reuses the same sections.
    a->SetPosition(Vec(110.0f, 20.0f), false);
    Canvas(0)->OnRender();
    // Moving a child changes nothing in the panel's own values, so the panel would skip its redraw
    // without this request.
    panel.mRedrawRequested = true;
    panel.OnRender(10);
    EXPECT_EQ(Sections(Canvas(0)), sections);
    // The child's table already says 110, but no frame has advanced its glide; it is still shown
    // at 10 and so drawn at 112.
    EXPECT_EQ(sections[0]->GetOrigin(), Vec(112.0f, 73.0f));
}

TEST_F(Control, PicturesForWidgets)
{
    auto owner = Make("{ .type 'widget' }");
    // image separates two outcomes that look alike: null means no picture is made, an empty string
    // means a picture without a file.
    struct TCase {
        const char* resource; // the value of .r, or null for an empty lock
        const char* defaultFile;
        bool withRect;
        const char* image; // null: no picture
        bool rect;
    };
    // A file reference gives its own file and is the only form that takes the sub-rectangle. A
    // dictionary makes a picture even without any file, and uses the default file when it names
    // none. Other values use the default file, or make nothing if there is none.
    const TCase cases[] = {
        {"@\"gui/Ball.png\"", "gui/def.png", false, "gui/Ball.png", false},
        {"@\"gui/ball.png\"", "", true, "gui/ball.png", true},
        {"{ .file \"own.png\" }", "gui/def.png", true, "own.png", false},
        {"{ .x 3 }", "gui/def.png", true, "gui/def.png", false},
        {"{ .x 3 }", "", false, "", false},
        {"7", "gui/def.png", false, "gui/def.png", false},
        {"7", "", false, nullptr, false},
        {nullptr, "", true, nullptr, false},
    };
    for (const TCase& c : cases) {
        const std::string text = std::string("{ .r ") + (c.resource ? c.resource : "0") + " }";
        // The document has to outlive the call below, because node refers to an entry inside it.
        CTextDoc doc(text.c_str());
        const res::CResLock node = c.resource ? doc.Root()(HStrNS("r")) : res::CResLock();
        // An empty name becomes a default-constructed id, the form in which "no default file" is
        // passed.
        const resFileId file = *c.defaultFile ? resFileId(c.defaultFile) : resFileId();
        CControl* made = c.withRect ? gui::CreateOwnedPicture(*owner, node, 1, 2, 3, 4, file, true)
                                    : gui::CreateOwnedPicture(*owner, node, file, false);
        const std::string label = c.resource ? c.resource : "(none)";
        if (!c.image) {
            EXPECT_EQ(made, nullptr) << label;
            continue;
        }
        ASSERT_NE(made, nullptr) << label;
        // The caller owns the new picture; it is wrapped at once so that a failing assertion below
        // does not leak it.
        std::unique_ptr<CControl> picture(made);
        auto* shown = dynamic_cast<gui::CPicture*>(made);
        ASSERT_NE(shown, nullptr) << label;
        EXPECT_STREQ(shown->GetFile().c_str(), c.image) << label;
        std::vector<unsigned> rect;
        // Counts through the handles from X to Height, which works only while the four
        // sub-rectangle properties stay next to each other in this order.
        for (unsigned h = gui::CPicture::ePropSubRectX; h <= gui::CPicture::ePropSubRectHeight; ++h)
            rect.push_back(static_cast<unsigned>(made->GetPropertyTReal(h)));
        EXPECT_EQ(rect, c.rect ? std::vector<unsigned>({1, 2, 3, 4}) : std::vector<unsigned>(4, 0u)) << label;
        // The layout is taken over from the owner, while the canvas stays null, so the picture has
        // no section of its own.
        EXPECT_EQ(made->mLayout, Layout());
        EXPECT_EQ(made->mCanvas, nullptr);
        EXPECT_TRUE(made->GetPropertyBool(gui::CPicture::ePropAlphaBlend));
        EXPECT_TRUE(made->GetPropertyBool(gui::CPicture::ePropScale));
    }
}

TEST_F(Control, PointerEntriesReadTheirVariable)
{
    CWidget control;
    control.Init(res::CResLock(), nullptr, nullptr);
    float outside = 4.5f;
    // Adds an entry whose value lives in the variable instead of the table. It goes behind the
    // last registered property, so its handle is 16 here.
    const std::uint32_t at = control.mProperties.AddPointer(HStrNS("outside"), &outside);
    ASSERT_EQ(at, CWidget::kLevel + 1);
    EXPECT_EQ(control.GetPropertyTReal(at), 4.5f);
    control.SetPropertyTReal(at, 6.0f, true);
    // The setter writes through to the variable, so a pointer entry works in both directions.
    EXPECT_EQ(outside, 6.0f);
}

} // namespace
} // namespace qor::guitest
