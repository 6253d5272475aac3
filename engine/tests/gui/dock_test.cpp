// The icon dock: its properties, the slot table for a size (rings that
// shrink and fade, alignment), the render list interpolated at the shown
// selection, keys with and without wrap-around, drags and release snaps,
// and docks too small, too large or without icons that must neither loop
// nor divide by zero.
#include "gamedata_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gui/base/ControlFactory.h"
#include "gui/base/CCanvas.h"
#include "gui/widgets/CDock.h"
#include "gui/widgets/StockWidgets.h"

namespace qor::guitest {
namespace {

using gui::CDock;
using StrId = gui::CControl::StrId;
using Vec = GVec2<float>;
using Key = vyn::input::EKeyCode;

constexpr float kTolerance = 0.01f;

// A dock of the given description with `icons` icons of size `icon`
// (no textures: the table and list do not need them).
std::unique_ptr<CDock> MakeDock(const char* description, unsigned icons, Vec icon = Vec(64.0f, 64.0f))
{
    // The text document is local to this function, so each dock returned here goes on working
    // after the document it was initialised from is gone.
    auto dock = std::make_unique<CDock>();
    CTextDoc doc(description);
    dock->Init(doc.Root(), nullptr, nullptr);
    // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot be used in a
    // function that returns a value.
    for (unsigned i = 0; i < icons; ++i) EXPECT_TRUE(dock->AddIcon(gfxGuiSpriteDesc(galTexture(), icon.x, icon.y)));
    dock->OnRender(0);
    return dock;
}

// The property is the value the dock is heading for, the visible property the one it shows at the
// moment. They part during a glide or a drag: after a key step from 4 to 5 they read 5 and 4.
float Selected(const CDock& dock) { return dock.GetPropertyTReal(CDock::ePropSelectedOption); }
float Shown(const CDock& dock) { return dock.GetVisiblePropertyTReal(CDock::ePropSelectedOption); }

TEST(Dock, PropertiesAndFactoryName)
{
    auto dock = MakeDock("{ .width 320 .height 100 }", 0);
    const char* keys[] = {"selectedoption", "separation", "wraparround", "smallsize", "valign", "alpha_multiplier"};
    // The expected handles run from 13 to 18 in the order of this list, so adding or moving a
    // property ahead of one of these breaks the match.
    for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(dock->FindPropertyHandle(StrId(keys[i])), 13u + i) << keys[i];
    EXPECT_EQ(dock->GetPropertyTReal(CDock::ePropSeparation), 16.0f);
    EXPECT_TRUE(dock->GetPropertyBool(CDock::ePropWrapAround));
    EXPECT_EQ(dock->GetPropertyTReal(CDock::ePropSmallSize), 0.5f);
    EXPECT_STREQ(dock->GetPropertyStrId(CDock::ePropVAlign).c_str(), "middle");
    EXPECT_EQ(dock->GetPropertyTReal(CDock::ePropAlphaMultiplier), 1.0f);
    EXPECT_EQ(dock->GetAnimation(CDock::ePropSelectedOption)->GetDuration(), 250);
    EXPECT_TRUE(dock->IsFocusable());

    gui::CControlFactory factory;
    ASSERT_TRUE(gui::RegisterStockWidgets(factory));
    // The unique_ptr takes over the control the factory returns, so it is deleted even if a later
    // check fails.
    std::unique_ptr<gui::CControl> made(factory.CreateControl(StrId("DOCK")));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassName(), "CDock");
}

TEST(Dock, ItemsThatAreNotFileReferencesAddNoIcons)
{
    // In turn: a plain number, a list of a number, a string and an object, an empty list, and no
    // items at all.
    for (const char* items : {"{ .items 5 }", "{ .items [ 1 'a' { .x 1 } ] }", "{ .items [ ] }", "{ }"}) {
        auto dock = MakeDock(items, 0);
        EXPECT_EQ(dock->GetIcons().size(), 0u) << items;
    }
}

TEST(Dock, SlotTableForADockOf320By100)
{
    auto dock = MakeDock("{ .width 320 .height 100 }", 5);
    dock->UpdateTable();
    struct TSlot {
        int offset;
        float x, y, size, scale, alpha;
    };
    // Centres move outwards by the previous slot's width plus the separation. From 160, ring 1 is
    // centred 64 + 16 = 80 further out, at 240, so its left edge is 240 - 25.6 = 214.4. Ring 2
    // adds 51.2 + 16 and lands at 307.2, left edge 288. The left side mirrors this. Both outer
    // slots stick out of the dock and have alpha 0.
    const TSlot expected[] = {
        {-2, -6.4f, 30.8f, 38.4f, 0.6f, 0.0f}, {-1, 54.4f, 24.4f, 51.2f, 0.8f, 1.0f},
        {0, 128.0f, 18.0f, 64.0f, 1.0f, 1.0f}, {1, 214.4f, 24.4f, 51.2f, 0.8f, 1.0f},
        {2, 288.0f, 30.8f, 38.4f, 0.6f, 0.0f},
    };
    const auto& table = dock->GetTable();
    ASSERT_EQ(table.size(), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        const TSlot& e = expected[i];
        EXPECT_EQ(table[i].offset, e.offset) << i;
        EXPECT_NEAR(table[i].x, e.x, kTolerance) << i;
        EXPECT_NEAR(table[i].y, e.y, kTolerance) << i;
        EXPECT_NEAR(table[i].width, e.size, kTolerance) << i;
        EXPECT_NEAR(table[i].height, e.size, kTolerance) << i;
        EXPECT_NEAR(table[i].scale, e.scale, kTolerance) << i;
        EXPECT_EQ(table[i].alpha, e.alpha) << i;
    }
}

TEST(Dock, VerticalAlignmentOfTheSlots)
{
    struct TCase {
        const char* valign;
        float top;    // of the centre slot
        float bottom; // of every slot, when aligned to it
    };
    // A bottom of -1 turns the bottom check off. The "middle" case then checks the centre slot
    // alone, since smaller slots centred on the same line start lower. An unknown alignment is
    // expected to act like "top".
    const TCase cases[] = {
        {"top", 0.0f, -1.0f}, {"bottom", 36.0f, 100.0f}, {"middle", 18.0f, -1.0f}, {"elsewhere", 0.0f, -1.0f}};
    for (const TCase& c : cases) {
        // The joined string is a temporary that lives until the end of this statement, long enough
        // for MakeDock to parse it.
        auto dock = MakeDock((std::string("{ .width 320 .height 100 .valign '") + c.valign + "' }").c_str(), 1);
        dock->UpdateTable();
        for (const auto& slot : dock->GetTable()) {
            if (c.bottom >= 0.0f)
                EXPECT_NEAR(slot.y + slot.height, c.bottom, kTolerance) << c.valign;
            else if (c.top == 0.0f)
                EXPECT_EQ(slot.y, 0.0f) << c.valign;
            if (slot.offset == 0) EXPECT_NEAR(slot.y, c.top, kTolerance) << c.valign;
        }
    }
}

TEST(Dock, RingsFadeByTheAlphaMultiplier)
{
    auto dock = MakeDock("{ .width 1000 .height 20 .separation 10 .alpha_multiplier 0.25 }", 1, Vec(10.0f, 10.0f));
    dock->UpdateTable();
    const auto& table = dock->GetTable();
    // Eleven slots are the centre and five rings on each side. The test stops here if there are
    // fewer, as the checks below index the table.
    ASSERT_GE(table.size(), 11u);
    // Alpha drops by 0.25 per ring while the result stays above 0. Ring 4 would reach 1 - 4 * 0.25
    // = 0 and is expected fully opaque instead. The default multiplier of 1 does the same at ring
    // 1, which is why the neighbours in the 320 x 100 table have alpha 1.
    const float byRing[] = {1.0f, 0.75f, 0.5f, 0.25f, 1.0f, 1.0f};
    // The first and last slots are left out because their alpha is 0 whatever their ring.
    for (unsigned i = 1; i + 1 < table.size(); ++i) {
        const unsigned ring = static_cast<unsigned>(std::abs(table[i].offset));
        if (ring < 6) EXPECT_FLOAT_EQ(table[i].alpha, byRing[ring]) << "offset " << table[i].offset;
        if (i > 0) EXPECT_LE(table[i - 1].x, table[i].x) << "sorted by x";
    }
    EXPECT_EQ(table[0].alpha, 0.0f);
    EXPECT_EQ(table[table.size() - 1].alpha, 0.0f);
}

TEST(Dock, RenderListAtRestAndWhileGliding)
{
    auto dock = MakeDock("{ .width 320 .height 100 .selectedoption 2 }", 5);
    dock->UpdateRenderList();
    std::vector<int> order;
    for (const auto& item : dock->GetRenderList()) order.push_back(item.icon);
    // One item fewer than the table's five slots: icon 4, which belongs to the outer right slot,
    // is not listed.
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], 0);
    // Icons 1 and 3 have the same scale of 0.8, so either may be drawn first.
    EXPECT_TRUE((order[1] == 1 && order[2] == 3) || (order[1] == 3 && order[2] == 1));
    EXPECT_EQ(order[3], 2) << "the largest is drawn last";
    EXPECT_EQ(dock->GetRenderList()[0].alpha, 0.0f) << "icon 0 sits on the faded outer slot";
    EXPECT_NEAR(dock->GetRenderList()[3].x, 128.0f, kTolerance) << "the selected icon on the centre slot";

    // Halfway from 2 to 3: every icon halfway between two slots.
    dock->SetPropertyTReal(CDock::ePropSelectedOption, 3.0f, true);
    // Sets the shown value by hand, so the halfway point does not depend on the clock.
    dock->SetVisiblePropertyTReal(CDock::ePropSelectedOption, 2.5f);
    dock->UpdateRenderList();
    for (const auto& item : dock->GetRenderList()) {
        if (item.icon == 3) {
            // Icon 3 travels from the slot at offset 1 to the centre slot, so halfway its x is
            // 171.2 and its scale (0.8 + 1) / 2 = 0.9.
            EXPECT_NEAR(item.x, (128.0f + 214.4f) / 2, kTolerance);
            EXPECT_NEAR(item.scale, 0.9f, kTolerance);
        }
    }

    // With no icons, or a dock too narrow for a ring, nothing is drawn.
    auto narrow = MakeDock("{ .width 150 .height 100 }", 3);
    narrow->UpdateRenderList();
    ASSERT_EQ(narrow->GetTable().size(), 1u);
    // The only slot is both the first and the last of the table, so it has the outer slots' alpha
    // of 0.
    EXPECT_EQ(narrow->GetTable()[0].alpha, 0.0f);
    EXPECT_EQ(narrow->GetRenderList().size(), 0u);
}

TEST(Dock, KeysStepTheSelection)
{
    struct TCase {
        bool wrap;
        float selected;
        unsigned key;
        bool taken;
        float value;
    };
    // With wrap-around the value runs past the ends, 4 to 5 and 0 to -1, and is not folded back
    // into 0 to 4. Without it the value stays at the end, yet the key still counts as taken. Keys
    // 12 and 13 are left to others.
    const TCase cases[] = {
        {true, 4, 15, true, 5},  {false, 4, 15, true, 4}, {true, 0, 14, true, -1}, {false, 0, 14, true, 0},
        {false, 2, 14, true, 1}, {false, 2, 15, true, 3}, {true, 2, 12, false, 2}, {true, 2, 13, false, 2},
    };
    for (const TCase& c : cases) {
        auto dock =
            MakeDock(c.wrap ? "{ .width 320 .height 100 }" : "{ .width 320 .height 100 .wraparround false }", 5);
        // The shown value must follow at once here: nothing is rendered before the check below
        // that it still equals the starting selection.
        dock->SetPropertyTReal(CDock::ePropSelectedOption, c.selected, true);
        EXPECT_EQ(dock->OnKeyPress(static_cast<Key>(c.key)), c.taken) << c.key;
        EXPECT_EQ(Selected(*dock), c.value) << "wrap " << c.wrap << " from " << c.selected << " key " << c.key;
        EXPECT_EQ(Shown(*dock), c.selected) << "the strip glides";
        EXPECT_FALSE(dock->OnKeyRelease(static_cast<Key>(c.key)));
    }
    auto empty = MakeDock("{ }", 0);
    EXPECT_TRUE(empty->OnKeyPress(static_cast<Key>(15))) << "taken without icons";
}

TEST(Dock, DragsMoveTheStripAndReleasesSnap)
{
    auto dock = MakeDock("{ .width 320 .height 100 .selectedoption 2 }", 5);
    EXPECT_TRUE(dock->OnMousePress(100, 50));
    EXPECT_TRUE(dock->OnMouseMove(84, 50));
    // The 16 pixels move the strip by 0.5, so one whole option takes 32 pixels, half the icon's
    // width. Dragging left raises the selection, and the tie at 2.5 goes to 3.
    EXPECT_FLOAT_EQ(Shown(*dock), 2.5f) << "16 pixels left over 64-wide icons";
    EXPECT_EQ(Selected(*dock), 3.0f) << "the value holds the nearest icon";
    EXPECT_TRUE(dock->OnMouseRelease(84, 50));
    EXPECT_EQ(Selected(*dock), 3.0f);
    dock->OnRender(10);
    // The 390 ms between the two renders outlast the 250 ms animation.
    dock->OnRender(400);
    EXPECT_EQ(Shown(*dock), 3.0f) << "snapped";

    // A tap: the value is set again to its nearest icon.
    EXPECT_TRUE(dock->OnMousePress(100, 50));
    // Three pixels are 3 / 32, about 0.09 of an option, so the nearest icon is still 3.
    EXPECT_TRUE(dock->OnMouseMove(97, 50));
    EXPECT_GT(Shown(*dock), 3.0f);
    EXPECT_TRUE(dock->OnMouseRelease(97, 50));
    EXPECT_EQ(Selected(*dock), 3.0f);
    dock->OnRender(500);
    dock->OnRender(900);
    EXPECT_EQ(Shown(*dock), 3.0f);

    // Without wrap-around a drag past the ends changes nothing.
    auto ends = MakeDock("{ .width 320 .height 100 .wraparround false }", 5);
    EXPECT_TRUE(ends->OnMousePress(100, 50));
    // At 32 pixels an option, 40 pixels to the right would take the selection from 0 to -1.25.
    EXPECT_TRUE(ends->OnMouseMove(140, 50));
    EXPECT_EQ(Shown(*ends), 0.0f);
    EXPECT_EQ(Selected(*ends), 0.0f);
}

TEST(Dock, DegenerateDocksNeitherLoopNorDivideByZero)
{
    // No icons: a drag has no width to scale by.
    auto empty = MakeDock("{ .width 320 .height 100 }", 0);
    EXPECT_TRUE(empty->OnMousePress(100, 50));
    EXPECT_TRUE(empty->OnMouseMove(10, 50));
    EXPECT_EQ(Shown(*empty), 0.0f);
    EXPECT_TRUE(empty->OnMouseRelease(10, 50));
    EXPECT_EQ(Selected(*empty), 0.0f);
    // With no icons there is no count to wrap by, so any index has to give 0.
    EXPECT_EQ(empty->WrapToIconSize(-3), 0);
    EXPECT_EQ(empty->GetOptionSize(4), Vec(0.0f, 0.0f));
    empty->UpdateRenderList();
    EXPECT_EQ(empty->GetRenderList().size(), 0u);

    // Icons of width 0 (files not found): no ring would move outwards.
    for (const char* description :
         {"{ .width 320 .height 100 .separation 0 }", "{ .width 320 .height 100 .separation -5 }"}) {
        auto flat = MakeDock(description, 3, Vec(0.0f, 0.0f));
        flat->UpdateTable();
        // The step outwards would be 0 + 0 or 0 - 5, so a loop waiting to pass the dock's edge
        // would never end. At most one ring is accepted.
        EXPECT_LE(flat->GetTable().size(), 3u) << description;
        EXPECT_TRUE(flat->OnMousePress(100, 50));
        EXPECT_TRUE(flat->OnMouseMove(50, 50));
        EXPECT_EQ(Shown(*flat), 0.0f) << "a drag over an icon of width 0 does not move the strip";
    }

    // A dock of width 0, and one wider than any screen.
    auto none = MakeDock("{ .width 0 .height 0 }", 2);
    none->UpdateTable();
    EXPECT_EQ(none->GetTable().size(), 1u);
    // Icons 1 wide and 1 apart move a ring outwards by at most 2, so reaching the edge 500,000,000
    // away would take at least 250 million rings. The cap ends the table first, and its length
    // does not depend on there being just 2 icons.
    auto huge = MakeDock("{ .width 1000000000 .height 10 .separation 1 }", 2, Vec(1.0f, 1.0f));
    huge->UpdateTable();
    EXPECT_EQ(huge->GetTable().size(), 1u + 2u * CDock::kMaxRings);

    // Free helpers.
    int option = 4;
    // Unlike the dock's own value after a key, the helpers fold the option into the count: 4 goes
    // to 0 and back to 4.
    gui::_IncrementOption(option, 5, true);
    EXPECT_EQ(option, 0);
    gui::_DecrementOption(option, 5, true);
    EXPECT_EQ(option, 4);
    option = 0;
    gui::_DecrementOption(option, 0, true);
    EXPECT_EQ(option, -1) << "a count of 0 is not divided by";
}

} // namespace
} // namespace qor::guitest
