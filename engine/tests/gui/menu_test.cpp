// The menu base: properties and options read from the description, keys
// (the press claims, the release acts, no wrap-around), touches on cells
// grown by half the separation, the pending select raised at the next
// redraw, drawing along the axis, and selections bound past the options.
#include "gamedata_fixture.h"

#include <string>
#include <utility>
#include <vector>

#include "gui/base/CCanvas.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Settings.h"
#include "gui/guiGID.h"
#include "gui/widgets/CMenuBase.h"
#include "RecordingLayout.h"

namespace qor::guitest {
namespace {

using gui::CControl;
using gui::CMenuBase;
using StrId = CControl::StrId;
using Vec = GVec2<float>;
using Key = vyn::input::EKeyCode;

// A menu whose options are [ width height ] pairs; option i raises
// "pick<i>" unless told to use the base's action.
class CTestMenu : public CMenuBase {
public:
    // The layout is set before Init, and it is where the raised actions are recorded.
    explicit CTestMenu(gui::IControlLayout* layout) { mLayout = layout; }
    const char* GetClassName() const override { return "CTestMenu"; }
    Vec GetOptionSize(std::uint32_t index) override
    {
        // EXPECT_LT only records the failure and goes on, so the next line still has to guard the
        // vector; a zero size keeps the run going to its other checks.
        EXPECT_LT(index, mSizes.size()) << "a size asked past the options";
        return index < mSizes.size() ? mSizes[index] : Vec(0.0f, 0.0f);
    }
    void RenderOption(std::uint32_t index, bool selected, gui::CCanvas* canvas) override
    {
        // The menu opens a canvas section for each option before asking for it to be drawn. The
        // innermost section is therefore the option's own cell, and its origin and clip limit show
        // where the menu placed it.
        const gui::CCanvas* section = canvas->GetInnermost();
        mDrawn.push_back({index, selected, section->GetOrigin(), section->GetClipMax()});
    }
    void LoadOption(std::uint32_t index, const res::CResLock& option) override
    {
        // Options must arrive in order from 0, one call each, so that the index matches the place
        // in mSizes. The vector is not emptied anywhere, so a second Init on the same menu would
        // fail this check.
        EXPECT_EQ(index, mSizes.size());
        mSizes.push_back(Vec(option.ArrayVal(0).AsFloat(0.0f), option.ArrayVal(1).AsFloat(0.0f)));
    }
    StrId GetAction(std::uint32_t index) override
    {
        // With mBaseAction set the name comes from the base, which the tests see as the "onselect"
        // value. It also skips the range check below, which a menu without options could not pass.
        if (mBaseAction) return CMenuBase::GetAction(index);
        EXPECT_LT(index, mSizes.size()) << "an action asked past the options";
        return StrId(("pick" + std::to_string(index)).c_str());
    }

    struct TDrawn {
        std::uint32_t index;
        bool selected;
        Vec origin;
        Vec clipMax;
    };
    std::vector<Vec> mSizes;
    std::vector<TDrawn> mDrawn;
    bool mBaseAction = false;
};

class Menu : public ::testing::Test {
protected:
    // The canvas is larger than every menu drawn here, so a clip limit recorded for an option
    // comes from its cell and not from the canvas edge.
    Menu() { mCanvas.Init(nullptr, gfxGuiLayer(), Vec(0.0f, 0.0f), Vec(0.0f, 0.0f), Vec(1000.0f, 1000.0f)); }
    // Three options 100 x 20 in a column (or a row), selection `selected`.
    void Make(const char* extra = "", const char* options = "[ [ 100 20 ] [ 100 20 ] [ 100 20 ] ]")
    {
        const std::string text = std::string("{ .width 100 .height 100 .options ") + options + " " + extra + " }";
        CTextDoc doc(text.c_str());
        mMenu.Init(doc.Root(), nullptr, nullptr);
        // Gives the menu its starting time. Later OnRender calls count from here: a selection
        // moved now and rendered at 50 is halfway through its 100 units of animation.
        mMenu.OnRender(0);
    }
    static Key K(unsigned code) { return static_cast<Key>(code); }

    // Declared before mMenu, which is given its address, so it is built first and destroyed last.
    qortest::CRecordingLayout mLayout; // every test menu is on it
    gui::CCanvas mCanvas;
    CTestMenu mMenu{&mLayout};
};

TEST_F(Menu, PropertiesOptionsAndFocus)
{
    Make();
    const std::pair<unsigned, const char*> keys[] = {
        {13, "selectedoption"}, {14, "onselect"}, {15, "horizontal"},
        {16, "separation"},     {17, "offset_x"}, {18, "offset_y"},
    };
    for (const auto& [handle, key] : keys) EXPECT_EQ(mMenu.FindPropertyHandle(StrId(key)), handle) << key;
    // The six properties of the menu follow the 13 inherited ones, numbered 0 to 12, which makes
    // 19. A property added to the base shifts every handle in the table above.
    EXPECT_EQ(mMenu.GetPropertyCount(), 19u);
    EXPECT_TRUE(mMenu.IsAnimated(CMenuBase::ePropSelectedOption));
    EXPECT_EQ(mMenu.GetAnimation(CMenuBase::ePropSelectedOption)->GetDuration(), 100);
    EXPECT_EQ(mMenu.GetAnimation(CMenuBase::ePropSelectedOption)->GetCurveType(), gui::eCurveBezier);
    EXPECT_EQ(mMenu.GetPropertyTReal(CMenuBase::ePropSelectedOption), 0.0f);
    EXPECT_FALSE(mMenu.GetPropertyBool(CMenuBase::ePropHorizontal));
    EXPECT_TRUE(mMenu.IsFocusable()) << "a menu takes the focus whatever its description says";
    EXPECT_EQ(mMenu.GetOptionCount(), 3u);
    EXPECT_FALSE(mMenu.IsSelectPending());
}

TEST_F(Menu, OptionsThatAreNotAListGiveNoOptions)
{
    for (const char* options : {"7", "{ .a 1 }", "'text'"}) {
        CTestMenu menu(&mLayout);
        CTextDoc doc((std::string("{ .options ") + options + " .onselect 'go' }").c_str());
        menu.Init(doc.Root(), nullptr, nullptr);
        EXPECT_EQ(menu.GetOptionCount(), 0u) << options;
        EXPECT_FALSE(menu.OnKeyPress(K(13))) << options;
        EXPECT_FALSE(menu.OnKeyRelease(K(13))) << options;
        EXPECT_FALSE(menu.OnMouseClick(0, 0)) << options;
        // There are no options, so the test menu's own GetAction would fail its range check; the
        // base's version gives "go" instead. The select key still raises that action while
        // reporting the key as not taken.
        menu.mBaseAction = true;
        mLayout.mActions.clear();
        EXPECT_FALSE(menu.OnKeyRelease(K(16))) << "the select key is not reported as taken";
        EXPECT_EQ(mLayout.mActions, std::vector<std::string>{"go"}) << options;
    }
}

TEST_F(Menu, KeysMoveTheSelectionWithinTheOptions)
{
    struct TCase {
        const char* name;
        bool horizontal;
        float selected;
        unsigned key;
        bool pressTaken;
        bool releaseTaken;
        float target;
    };
    // Keys 12 and 13 are up and down, 14 and 15 left and right; a blank name continues the row
    // above it. For the fraction, 1.9 is read as option 1 and down gives 2. For the negative, -3
    // is read as option 0, up has nowhere to go, and the stored -3 is left as it was.
    const TCase cases[] = {
        {"up at the first option", false, 0, 12, false, false, 0},
        {"down at the first option", false, 0, 13, true, true, 1},
        {"up in the middle", false, 1, 12, true, true, 0},
        {"down at the last option", false, 2, 13, false, false, 2},
        {"left and right mean nothing in a column", false, 1, 14, false, false, 1},
        {"", false, 1, 15, false, false, 1},
        {"left in a row", true, 1, 14, true, true, 0},
        {"right in a row", true, 1, 15, true, true, 2},
        {"right at the end of a row", true, 2, 15, false, false, 2},
        {"up and down mean nothing in a row", true, 1, 12, false, false, 1},
        {"", true, 1, 13, false, false, 1},
        {"a fraction truncates", false, 1.9f, 13, true, true, 2},
        {"negative reads as 0", false, -3, 12, false, false, -3},
        {"other keys", false, 1, 40, false, false, 1},
    };
    for (const TCase& c : cases) {
        CTestMenu menu(&mLayout);
        CTextDoc doc(c.horizontal ? "{ .horizontal true .options [ [ 1 1 ] [ 1 1 ] [ 1 1 ] ] }"
                                  : "{ .options [ [ 1 1 ] [ 1 1 ] [ 1 1 ] ] }");
        menu.Init(doc.Root(), nullptr, nullptr);
        menu.SetPropertyTReal(CMenuBase::ePropSelectedOption, c.selected, true);
        EXPECT_EQ(menu.OnKeyPress(K(c.key)), c.pressTaken) << c.name;
        // The press answers only whether the release would move the selection. Changing the value
        // here as well would move it two options for one key stroke.
        EXPECT_EQ(menu.GetPropertyTReal(CMenuBase::ePropSelectedOption), c.selected) << "the press changes nothing";
        EXPECT_EQ(menu.OnKeyRelease(K(c.key)), c.releaseTaken) << c.name;
        EXPECT_EQ(menu.GetPropertyTReal(CMenuBase::ePropSelectedOption), c.target) << c.name;
    }
    // One recording layout serves all the cases and is not emptied between them, so this single
    // check proves that no key in the table raised an action.
    EXPECT_TRUE(mLayout.mActions.empty());
}

TEST_F(Menu, DrawingFollowsTheShownSelection)
{
    Make();
    ASSERT_TRUE(mMenu.OnKeyRelease(K(13)));
    // The value jumps to its target on the release, while the shown value travels there over the
    // following renders. Actions and keys go by the first, drawing by the second.
    EXPECT_EQ(mMenu.GetPropertyTReal(CMenuBase::ePropSelectedOption), 1.0f);
    mMenu.OnRender(50);
    const float midway = mMenu.GetVisiblePropertyTReal(CMenuBase::ePropSelectedOption);
    EXPECT_GT(midway, 0.0f);
    EXPECT_LT(midway, 1.0f);
    mMenu.Redraw(&mCanvas);
    ASSERT_EQ(mMenu.mDrawn.size(), 3u);
    EXPECT_TRUE(mMenu.mDrawn[0].selected) << "while the shown value is below 1 option 0 is drawn selected";
    mMenu.mDrawn.clear();
    // 200 is past the end of the 100 units of animation, so the shown value has arrived at 1.
    mMenu.OnRender(200);
    mMenu.Redraw(&mCanvas);
    EXPECT_TRUE(mMenu.mDrawn[1].selected);

    // Key 16 raises the action of the value while the shown value moves.
    ASSERT_TRUE(mMenu.OnKeyRelease(K(13)));
    mMenu.OnRender(220);
    // The value is already 2 while the shown value is still between 1 and 2, so "pick2" proves
    // that the action follows the value. The false return is the usual answer to the select key.
    EXPECT_FALSE(mMenu.OnKeyRelease(K(16)));
    EXPECT_EQ(mLayout.mActions, std::vector<std::string>{"pick2"});

    // Going down from 2 to 1, option 1 is drawn selected at once.
    mMenu.OnRender(400);
    // Drawing truncates the shown value. Going from 2 to 1 it drops below 2 at once and reads as
    // 1, whereas going up from 0 to 1 it reads as 0 until the animation ends.
    ASSERT_TRUE(mMenu.OnKeyRelease(K(12)));
    mMenu.OnRender(420);
    EXPECT_GT(mMenu.GetVisiblePropertyTReal(CMenuBase::ePropSelectedOption), 1.0f);
    mMenu.mDrawn.clear();
    mMenu.Redraw(&mCanvas);
    EXPECT_TRUE(mMenu.mDrawn[1].selected);
}

TEST_F(Menu, OptionsAreDrawnInCellsAlongTheAxis)
{
    struct TCase {
        const char* extra;
        std::vector<Vec> origins;
    };
    // Each cell starts where the one before it ends, plus the separation. Down: 0, then 0 + 20 +
    // 10 = 30, then 30 + 30 + 10 = 70. Across: 0, then 0 + 100 + 10 = 110, then 110 + 130 + 10 =
    // 250.
    const TCase cases[] = {
        {".separation 10", {{0, 0}, {0, 30}, {0, 70}}},
        {".separation 10 .horizontal true", {{0, 0}, {110, 0}, {250, 0}}},
    };
    for (const TCase& c : cases) {
        CTestMenu menu(&mLayout);
        CTextDoc doc((std::string("{ .options [ [ 100 20 ] [ 130 30 ] [ 10 10 ] ] ") + c.extra + " }").c_str());
        menu.Init(doc.Root(), nullptr, nullptr);
        mCanvas._Release();
        mCanvas.Init(nullptr, gfxGuiLayer(), Vec(0.0f, 0.0f), Vec(0.0f, 0.0f), Vec(1000.0f, 1000.0f));
        menu.Redraw(&mCanvas);
        ASSERT_EQ(menu.mDrawn.size(), 3u) << c.extra;
        for (unsigned i = 0; i < 3; ++i) {
            EXPECT_EQ(menu.mDrawn[i].index, i);
            EXPECT_EQ(menu.mDrawn[i].origin, c.origins[i]) << c.extra << " option " << i;
            // The clip limit equals the option's size and not origin plus size, so it is measured
            // from the section's own origin.
            EXPECT_EQ(menu.mDrawn[i].clipMax, menu.mSizes[i]) << "clipped to the cell";
        }
        EXPECT_EQ(mCanvas.GetCurrentSection(), nullptr) << "every section is left";
    }
}

TEST_F(Menu, TouchesSelectAtOnceAndTheNextRedrawRaisesTheAction)
{
    struct TCase {
        const char* name;
        bool horizontal;
        int x;
        int y;
        bool hit;
        float selected;
    };
    // Cells of 100 x 20 with a gap of 10: option 1 spans 30 to 50 in a
    // column, 110 to 210 in a row, each grown by 5 along the axis.
    const TCase cases[] = {
        {"inside the first cell", false, 50, 10, true, 0},
        {"the boundary between two cells goes to the later one", false, 50, 25, true, 1},
        {"just before the boundary", false, 50, 24, true, 0},
        {"in the grown part of the last cell", false, 50, 84, true, 2},
        {"past the last cell's growth", false, 50, 85, false, 0},
        {"beside the column", false, 100, 10, false, 0},
        {"above the first cell's growth", false, 50, -6, false, 0},
        {"a row: the gap's later half", true, 105, 10, true, 1},
        {"a row: below the cells", true, 105, 20, false, 0},
    };
    for (const TCase& c : cases) {
        CTestMenu menu(&mLayout);
        CTextDoc doc(c.horizontal ? "{ .horizontal true .separation 10 .options [ [ 100 20 ] [ 100 20 ] [ 100 20 ] ] }"
                                  : "{ .separation 10 .options [ [ 100 20 ] [ 100 20 ] [ 100 20 ] ] }");
        menu.Init(doc.Root(), nullptr, nullptr);
        menu.OnRender(0);
        // The layout is shared by all the cases, so the action raised by the case before must go
        // first.
        mLayout.mActions.clear();
        EXPECT_EQ(menu.OnMouseClick(c.x, c.y), c.hit) << c.name;
        EXPECT_EQ(menu.GetPropertyTReal(CMenuBase::ePropSelectedOption), c.selected) << c.name;
        EXPECT_EQ(menu.GetVisiblePropertyTReal(CMenuBase::ePropSelectedOption), c.selected)
            << "a touch does not animate: " << c.name;
        EXPECT_TRUE(mLayout.mActions.empty()) << "nothing is raised during the touch";
        menu.Redraw(&mCanvas);
        EXPECT_EQ(mLayout.mActions,
                  c.hit ? std::vector<std::string>{"pick" + std::to_string(static_cast<int>(c.selected))}
                        : std::vector<std::string>{})
            << c.name;
        EXPECT_FALSE(menu.IsSelectPending());
        // The first redraw used up the pending select, so a second one must raise nothing more.
        menu.Redraw(&mCanvas);
        EXPECT_EQ(mLayout.mActions.size(), c.hit ? 1u : 0u) << "raised once";
    }
}

TEST_F(Menu, ASelectionPastTheOptionsNeverReachesThem)
{
    // A binding may give any value; here it is written by hand.
    Make();
    mMenu.SetPropertyTReal(CMenuBase::ePropSelectedOption, 7.0f, true);
    EXPECT_FALSE(mMenu.OnKeyRelease(K(16)));
    EXPECT_EQ(mLayout.mActions, std::vector<std::string>{"pick2"}) << "the last option's action";
    // A selection of 7 counts as being at the end: down is refused, up is taken. One step up lands
    // on 2, the last option, and not on 6.
    EXPECT_FALSE(mMenu.OnKeyPress(K(13)));
    EXPECT_TRUE(mMenu.OnKeyPress(K(12)));
    EXPECT_TRUE(mMenu.OnKeyRelease(K(12)));
    EXPECT_EQ(mMenu.GetPropertyTReal(CMenuBase::ePropSelectedOption), 2.0f) << "back onto the last option";
    mMenu.mDrawn.clear();
    // The number is far beyond a 32-bit index, and converting it with a plain cast would be
    // undefined behaviour. Drawing does not pull it back to the last option as the action does, so
    // no option is drawn selected.
    mMenu.SetPropertyTReal(CMenuBase::ePropSelectedOption, 3.0e30f, true);
    mMenu.Redraw(&mCanvas);
    ASSERT_EQ(mMenu.mDrawn.size(), 3u);
    for (const auto& drawn : mMenu.mDrawn) EXPECT_FALSE(drawn.selected);
    EXPECT_FALSE(mMenu.OnKeyPress(K(13)));
    EXPECT_EQ(gui::RealToIndex(-1.0f), 0u);
    // 0.0f / 0.0f is NaN, for which every ordering comparison is false. Like a negative value, it
    // has to come out as index 0.
    EXPECT_EQ(gui::RealToIndex(0.0f / 0.0f), 0u);
    EXPECT_EQ(gui::RealToIndex(2.99f), 2u);
}

TEST_F(Menu, ASelectionBoundToASettingFollowsKeysAndTouches)
{
    CHandClock clock;
    gui::CGameDataManager data;
    gui::CSettings settings(HStrNS("Option"));
    ASSERT_TRUE(data.AddProvider(&settings));
    // Set before Init, so the bound menu starts on option 1 where an unbound one would start on 0.
    settings.SetTReal(HStrNS("difficulty"), 1.0f);
    // Time is moved by hand between the writes made by the setting and those made by the menu, so
    // that they do not fall on the same moment.
    clock.Advance(5);
    CTestMenu menu(&mLayout);
    CTextDoc doc("{ .separation 10 .options [ [ 100 20 ] [ 100 20 ] [ 100 20 ] ] "
                 ".datasources { .selectedoption [ 'Option' 'difficulty' ] } }");
    menu.Init(doc.Root(), nullptr, &data);
    ASSERT_TRUE(menu.IsBound(CMenuBase::ePropSelectedOption));
    EXPECT_EQ(menu.GetSelection(false), 1u);

    EXPECT_TRUE(menu.OnKeyRelease(K(13)));
    EXPECT_EQ(settings.GetTReal(HStrNS("difficulty")), 2.0f) << "a key writes the setting";
    EXPECT_FALSE(menu.OnKeyRelease(K(13))) << "the last option";
    clock.Advance(5);
    EXPECT_TRUE(menu.OnMouseClick(10, 5));
    EXPECT_EQ(settings.GetTReal(HStrNS("difficulty")), 0.0f) << "a touch writes the setting";
    menu.Redraw(&mCanvas);
    // Only the touch raised an action; the two key releases before it moved or kept the selection
    // without raising one.
    EXPECT_EQ(mLayout.mActions, std::vector<std::string>{"pick0"});

    // The setting changed elsewhere, past the options.
    clock.Advance(5);
    settings.SetTReal(HStrNS("difficulty"), 9.0f);
    // The menu is not rendered after the setting changes, yet the key already acts on 9 and raises
    // the last option's action. Key 19 selects just as 16 does. The check reads the last entry
    // because "pick0" is still in the list.
    EXPECT_FALSE(menu.OnKeyRelease(K(19)));
    EXPECT_EQ(mLayout.mActions.back(), "pick2");
}

} // namespace
} // namespace qor::guitest
