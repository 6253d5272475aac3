// The table view: cells from a provider (ragged rows, bounded counts and
// ranks), column widths and virtual height, the highlighted row, dragging
// with overscroll, fling and return, the automatic scroll to the player's
// row, selection by tap, and what makes it rebuild.
#include <string>

#include "gui/TableView.h"
#include "sprite_source_fixture.h"
#include "widget_fixture.h"

namespace qor::guitest {
namespace {

using gui::CTableView;
using StrId = gui::CControl::StrId;
using HStrNS = gui::ITableProvider::HStrNS;

class CTable final : public gui::ITableProvider {
public:
    // `rows` rows of `columns` cells "r<row>c<col>", the first the title.
    void Fill(unsigned rows, unsigned columns)
    {
        mTableRows.clear();
        for (unsigned r = 0; r < rows; ++r) {
            std::vector<HStrNS> row;
            for (unsigned c = 0; c < columns; ++c)
                row.emplace_back(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str());
            mTableRows.push_back(row);
        }
        mTableColumnCount = columns;
    }
};

class TableView : public GameWidgetTest {
protected:
    TableView()
    {
        mServices.mSprites = &mSprites;
        CTableView::RegisterProvider(StrId("CommunityProvider"), &mTable);
    }
    ~TableView() override { CTableView::ReleaseProviders(); }

    // Borders 2, margins 2, lines 1: a row of 20-high texts spans 24.
    std::unique_ptr<CTableView> MakeTable(const std::string& extra, float height = 203)
    {
        const std::string layout = "{ .type tableview .width 200 .height " + std::to_string(height) +
                                   " .tableprovider 'communityprovider' .onselect 'PICKED' " + extra + " }";
        return Make<CTableView>(layout.c_str());
    }
    float Offset(const CTableView& view) const { return view.GetVisiblePropertyTReal(CTableView::ePropOffset); }
    void RenderAt(gui::CControl& control, int time) { control.OnRender(time); }

    CFixedSprites mSprites;
    CTable mTable;
};

TEST_F(TableView, ColumnWidthsAndVirtualHeight)
{
    const struct {
        const char* name;
        const char* extra;
        std::vector<unsigned> widths;
    } cases[] = {
        // A = 200 - 4 - 12 - 2 = 182, shared as 10 : 30 : 60.
        {"stretched to the width", "", {18, 55, 109}},
        // A border without alpha takes no room; the lines between keep theirs.
        {"an invisible border", ".bordercolor [ 0 0 0 0 ]", {19, 56, 111}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mTable.mTableRows = {{HStrNS("a"), HStrNS("abc"), HStrNS("abcdef")}};
        mTable.mTableColumnCount = 3;
        auto view = MakeTable(c.extra);
        ASSERT_TRUE(view);
        Draw(*view);
        EXPECT_EQ(view->GetColumnWidths(), c.widths);
    }
    auto one = MakeTable("");
    ASSERT_TRUE(one);
    Draw(*one);
    EXPECT_EQ(one->GetPropertyTReal(CTableView::ePropVirtualHeight), 28.0f); // 4 + 4 + 20
    mTable.Fill(2, 3);
    auto two = MakeTable("");
    ASSERT_TRUE(two);
    Draw(*two);
    EXPECT_EQ(two->GetPropertyTReal(CTableView::ePropVirtualHeight), 53.0f);
    // The last column is right-aligned.
    EXPECT_EQ(mSprites.mAlignments.back(), gui::eTextAlignRight);
    EXPECT_EQ(mSprites.mAlignments[mSprites.mAlignments.size() - 2], gui::eTextAlignLeft);
}

TEST_F(TableView, CellsAreBoundedByWhatTheProviderHolds)
{
    const struct {
        const char* name;
        std::uint32_t rowCount;
        std::int32_t rank;
        unsigned rows;
        int highlighted;
    } cases[] = {
        {"every row held", 0, 2, 3, 1},
        {"fewer rows shown", 2, 1, 2, 0},
        {"a count above the rows held", 10, 3, 3, 2},
        {"a rank beyond the rows", 0, 4, 3, -1},
        {"no rank", 0, -1, 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mTable.Fill(3, 2);
        mTable.mTableRows[1].pop_back(); // a ragged row
        mTable.mTableRowCount = c.rowCount;
        mTable.mPlayerRank = c.rank;
        mSprites.mEffects.clear();
        auto view = MakeTable("");
        ASSERT_TRUE(view);
        Draw(*view);
        EXPECT_EQ(view->GetRows(), c.rows);
        ASSERT_EQ(view->GetCells().size(), c.rows * 2u);
        EXPECT_TRUE(view->GetCells()[3].mText.IsEmpty());
        EXPECT_FALSE(gui::gamewidgets::HasImage(view->GetCells()[3].mSprite));
        EXPECT_EQ(view->HighlightedRow(), c.highlighted);
        std::size_t glows = 0;
        for (gui::ETextEffect effect : mSprites.mEffects) glows += effect != gui::eTextEffectNone;
        const std::size_t expected = c.highlighted == 1 ? 1u : (c.highlighted >= 0 ? 2u : 0u);
        EXPECT_EQ(glows, expected);
    }
    // Rank 150 of a long table is the row appended at index 100.
    mTable.Fill(102, 1);
    mTable.mTableRowCount = 0;
    mTable.mPlayerRank = 150;
    auto tall = MakeTable("");
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->HighlightedRow(), 100);
}

TEST_F(TableView, UppercaseTouchesOnlyAsciiLetters)
{
    mTable.mTableRows = {{HStrNS("Player-1 \xc3\xa9")}};
    mTable.mTableColumnCount = 1;
    auto view = MakeTable(".uppercase true");
    ASSERT_TRUE(view);
    Draw(*view);
    EXPECT_EQ(mSprites.mTexts.back(), "PLAYER-1 \xc3\xa9");
}

TEST_F(TableView, DragOverscrollsFlingsAndReturns)
{
    // Ten rows of 24 and nine lines: V = 4 + 240 + 9 = 253, V - H = 50.
    const struct {
        const char* name;
        std::vector<int> ys; // press, moves...
        float dragged;
        float target;
        int ms; // how long the return takes
    } cases[] = {
        {"up past the end", {300, 100}, 114, 50, 250},
        {"down past the start", {0, 100}, -64, 0, 250},
        {"a slow drag inside rests where it is", {100, 99, 98}, 2, 2, 1500},
        {"a velocity of 10 flings 300 further", {100, 95, 90}, 10, 50, 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mTable.Fill(10, 2);
        auto view = MakeTable("");
        ASSERT_TRUE(view);
        Draw(*view);
        ASSERT_EQ(view->GetPropertyTReal(CTableView::ePropVirtualHeight), 253.0f);
        int time = 1000;
        RenderAt(*view, time);
        EXPECT_TRUE(view->OnMousePress(5, c.ys.front()));
        for (std::size_t i = 1; i < c.ys.size(); ++i) EXPECT_TRUE(view->OnMouseMove(5, c.ys[i]));
        EXPECT_FLOAT_EQ(Offset(*view), c.dragged);
        EXPECT_TRUE(view->OnMouseRelease(5, c.ys.back()));
        EXPECT_FALSE(view->IsDragging());
        EXPECT_FLOAT_EQ(view->GetPropertyTReal(CTableView::ePropOffset), c.target);
        RenderAt(*view, time += 260);
        if (c.ms == 250)
            EXPECT_FLOAT_EQ(Offset(*view), c.target);
        else if (c.dragged != c.target)
            EXPECT_NE(Offset(*view), c.target);
        RenderAt(*view, time += 1500);
        EXPECT_FLOAT_EQ(Offset(*view), c.target);
    }
    // A velocity of exactly 2 does not fling.
    mTable.Fill(10, 2);
    auto view = MakeTable("");
    ASSERT_TRUE(view);
    Draw(*view);
    view->OnMousePress(5, 100);
    view->OnMouseMove(5, 98);
    EXPECT_EQ(view->GetVelocity(), 2.0f);
    view->OnMouseRelease(5, 98);
    EXPECT_FLOAT_EQ(view->GetPropertyTReal(CTableView::ePropOffset), 2.0f);
    // Each tick lets the drag's speed die down.
    view->OnMousePress(5, 100);
    view->OnMouseMove(5, 90);
    view->OnTick();
    EXPECT_FLOAT_EQ(view->GetVelocity(), 1.5f);
}

TEST_F(TableView, TappedRowSelectsAndDragsNever)
{
    mTable.Fill(4, 2);
    const struct {
        const char* name;
        std::vector<int> ys; // press, moves..., release
        bool raised;
        float selected;
    } cases[] = {
        {"the third row is the second data row", {2 + 24 * 2 + 2 + 5, 2 + 24 * 2 + 2 + 5}, true, 1},
        {"the title row raises nothing", {10, 10}, false, 0},
        {"a press then a move raises nothing", {60, 61, 61}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Tall enough for the rows to stay where they are.
        auto view = MakeTable("", 90);
        ASSERT_TRUE(view);
        Draw(*view);
        mLayout.mActions.clear();
        view->OnMousePress(5, c.ys.front());
        for (std::size_t i = 1; i + 1 < c.ys.size(); ++i) view->OnMouseMove(5, c.ys[i]);
        view->OnMouseRelease(5, c.ys.back());
        EXPECT_EQ(!mLayout.mActions.empty(), c.raised);
        if (c.raised) EXPECT_EQ(mLayout.mActions[0], "PICKED");
        EXPECT_EQ(view->GetPropertyTReal(CTableView::ePropSelectedOption), c.selected);
    }
    // While pressed, a data row's cells are drawn in inverted colours.
    auto view = MakeTable(".bgcolor [ 255 0 0 ]", 90);
    ASSERT_TRUE(view);
    Draw(*view);
    view->OnMousePress(5, 30);
    EXPECT_EQ(view->GetPressedRow(), 0);
    bool inverted = false;
    for (const TDraw& d : Draw(*view).Of(TDraw::eRect)) inverted = inverted || SameColour(d.mColour, {0, 1, 1, 1});
    EXPECT_TRUE(inverted);
}

TEST_F(TableView, AutomaticScrollToThePlayersRow)
{
    const struct {
        std::int32_t rank;
        float offset;
    } cases[] = {{20, 560}, {250, 3800}, {4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rank);
        mTable.Fill(5, 1);
        mTable.mPlayerRank = c.rank;
        auto view = MakeTable(".max_rows 6 .row_offset 40 .offset 7");
        ASSERT_TRUE(view);
        Draw(*view);
        EXPECT_EQ(Offset(*view), c.offset);
        // Applied once: a later scroll stays.
        view->SetPropertyTReal(CTableView::ePropOffset, 9, true);
        Draw(*view);
        EXPECT_EQ(Offset(*view), 9.0f);
    }
}

TEST_F(TableView, RebuildsOnChangesAndNeverTouchesAnUnregisteredProvider)
{
    mTable.Fill(3, 2);
    auto view = MakeTable("");
    ASSERT_TRUE(view);
    Draw(*view);
    EXPECT_FALSE(view->NeedsRebuild());
    view->OnTick();
    EXPECT_FALSE(view->NeedsRebuild()); // a row count of 0 shows every row: no change

    mTable.mTableChanged = 1;
    view->OnTick();
    EXPECT_EQ(mTable.mTableChanged, 0);
    EXPECT_FALSE(view->NeedsRebuild()); // the tick redrew at once
    mTable.Fill(5, 2);
    view->OnTick();
    Draw(*view);
    EXPECT_EQ(view->GetRows(), 5u);

    // Gone from the registry (and from memory): the view keeps its cells
    // and reads nothing of it.
    {
        CTable gone;
        gone.Fill(2, 2);
        CTableView::RegisterProvider(StrId("CommunityProvider"), &gone);
        auto other = MakeTable("");
        ASSERT_TRUE(other);
        EXPECT_EQ(CTableView::UnregisterProvider(StrId("communityPROVIDER")), &gone);
        gone.mTableRows.clear();
    }
    EXPECT_EQ(CTableView::FindProvider(StrId("CommunityProvider")), nullptr);
    EXPECT_EQ(CTableView::GetProviderCount(), 0u); // the look-up left no entry
    view->OnTick();
    view->SetSize(GVec2<float>(300, 203), true);
    Draw(*view);
    EXPECT_EQ(view->GetRows(), 5u);
    EXPECT_FALSE(Draw(*view).Of(TDraw::eSprite).empty());
}

} // namespace
} // namespace qor::guitest
