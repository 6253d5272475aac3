// The statistics view: rows and actions from the layout, the provider
// registry and reloads, paging by drag and flick, the layout figures of its
// sprites, icon offsets, the hidden row, labels and arrows, and the views
// that are too small or have one page.
#include <cmath>
#include <string>

#include "gui/StatsView.h"
#include "sprite_source_fixture.h"
#include "widget_fixture.h"

namespace qor::guitest {
namespace {

using gui::CStatsView;
using StrId = gui::CControl::StrId;

// Each test gets a fresh fixture, but the provider registry belongs to CStatsView itself and
// outlasts it. The destructor therefore empties the registry, or an entry left by one test would
// show up in the next one's look-ups and counts.
class StatsView : public GameWidgetTest {
protected:
    // The services hold only a pointer, so the sprite source is a fixture member and outlives the
    // views that a test body keeps in local variables.
    StatsView() { mServices.mSprites = &mSprites; }
    ~StatsView() override { CStatsView::ReleaseProviders(); }

    // The 320 x 300 size is the base of the figures below: a drag of 320 is one page, and 300
    // bounds the rows of a page. Tests that need another height call Make directly.
    std::unique_ptr<CStatsView> MakeView(const std::string& body)
    {
        return Make<CStatsView>(("{ .type statsview .width 320 .height 300 " + body + " }").c_str());
    }
    // Renders twice, 10000 apart, so that a running page slide has a start time and then a time
    // far past its end. The clock is a fixture member and keeps growing, also over the several
    // views of one test.
    void Settle(gui::CControl& control)
    {
        for (int i = 0; i < 2; ++i) {
            mTime += 10000;
            control.OnRender(mTime);
        }
    }
    // Reads the position as shown at the moment, which lags behind during a slide.
    // GetPropertyTReal gives the target instead, and the drag test compares both.
    float Page(const CStatsView& view) const { return view.GetVisiblePropertyTReal(CStatsView::ePropSelectedPage); }

    CFixedSprites mSprites;
    int mTime = 0;
};

// Two icon rows (three icons, then two), a value row and a section title.
constexpr const char* kRows = R"(.stats [ [ 'Wins' "12" ] [ 'Totals' title ] )"
                              R"([ 'Cups' "" @"a.tex" @"b.tex" @"c.tex" ] [ 'Medals' "" @"d.tex" @"e.tex" ] ] )"
                              R"(.button_texts [ [ ] [ ] [ "one" "two" "three" ] [ "four" "five" ] ])";

// Action numbers run on over the whole view and not per row: the rows without icons use up none,
// the three icons of row 2 take 0 to 2, and row 3 goes on with 3 and 4.
TEST_F(StatsView, RowsLabelsAndActionNumbersComeFromTheLayout)
{
    auto view = MakeView(kRows);
    ASSERT_TRUE(view);
    const auto& rows = view->GetStats();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_STREQ(rows[0].mTitle.c_str(), "Wins");
    EXPECT_STREQ(rows[0].mValue.c_str(), "12");
    EXPECT_FALSE(rows[0].mIsTitle);
    EXPECT_TRUE(rows[1].mIsTitle);
    EXPECT_TRUE(rows[1].mValue.IsEmpty());
    const std::vector<std::vector<std::string>> actions = {
        {}, {}, {"Action0", "Action1", "Action2"}, {"Action3", "Action4"}};
    const std::vector<std::vector<std::string>> labels = {{}, {}, {"one", "two", "three"}, {"four", "five"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].mActions.size(), actions[i].size());
        for (std::size_t k = 0; k < actions[i].size(); ++k)
            EXPECT_STREQ(rows[i].mActions[k].c_str(), actions[i][k].c_str());
        ASSERT_EQ(rows[i].mButtonTexts.size(), labels[i].size());
        for (std::size_t k = 0; k < labels[i].size(); ++k)
            EXPECT_STREQ(rows[i].mButtonTexts[k].c_str(), labels[i][k].c_str());
    }
    // "button_texts" of another length than "stats" gives no row labels.
    auto unlabelled = MakeView(R"(.stats [ [ 'Cups' "" @"a.tex" ] [ 'B' ] ] .button_texts [ [ "one" ] ])");
    ASSERT_TRUE(unlabelled);
    EXPECT_TRUE(unlabelled->GetStats()[0].mButtonTexts.empty());
}

// The icon positions are read after Draw, because drawing is what places the icons. Icon 1 of row
// 3 has number 3 + 1 = 4, which shows both in the action's name and in the selected icon.
TEST_F(StatsView, TappedIconRaisesItsNumberedAction)
{
    auto view = MakeView(kRows + std::string(" .click_sound 'click.wav'"));
    ASSERT_TRUE(view);
    Draw(*view);
    const auto& medals = view->GetStats()[3];
    const GVec2<float> second = medals.mIconPositions[1];
    // The count is taken before the press, so the later check covers press and release together:
    // one tap makes exactly one click sound.
    const unsigned sounds = mSound.GetInterfaceSoundCount();
    EXPECT_TRUE(view->OnMousePress(static_cast<int>(second.x) + 2, static_cast<int>(second.y) + 2));
    EXPECT_FALSE(view->OnMouseRelease(static_cast<int>(second.x) + 2, static_cast<int>(second.y) + 2));
    ASSERT_EQ(mLayout.mActions.size(), 1u);
    EXPECT_EQ(mLayout.mActions[0], "Action4");
    EXPECT_EQ(view->GetPropertyTReal(CStatsView::ePropSelectedIcon), 4.0f);
    EXPECT_EQ(mSound.GetInterfaceSoundCount(), sounds + 1);

    mLayout.mActions.clear();
    // This point in the lower right corner lies on no icon. The tap must also reset the selection
    // to -1, or the 4 of the earlier tap would remain.
    EXPECT_TRUE(view->OnMousePress(310, 290));
    EXPECT_FALSE(view->OnMouseRelease(310, 290));
    EXPECT_TRUE(mLayout.mActions.empty());
    EXPECT_EQ(view->GetPropertyTReal(CStatsView::ePropSelectedIcon), -1.0f);
}

// A page's resting position is its number plus 0.5, and the views start at 1.5. A drag adds the
// distance to the left divided by 320: from 200 to 40 gives 1.5 + 160 / 320 = 2.0. A release 30
// away (0.09375 of a page) already turns the page, while one 24 away (0.075) falls back to 1.5.
TEST_F(StatsView, DragsFlicksAndSnapsBetweenWrappingPages)
{
    struct TCase {
        const char* name;
        std::vector<int> xs; // press, moves..., release
        float shownAfterMove;
        float settled;
        float visible;
    };
    // The position itself is not wrapped, only the visible page is. The long drag moves 950 to the
    // left, 1.5 + 950 / 320 = 4.46875, and rests at 4.5; with three pages, page 4 is shown as 1,
    // and page 0 as 3.
    const TCase cases[] = {
        {"half a view forward", {200, 40, 40}, 2.0f, 2.5f, 2},
        {"a flick of 30 to the left turns forward", {200, 170, 170}, 1.59375f, 2.5f, 2},
        {"a release 24 away stays", {200, 176, 176}, 1.575f, 1.5f, 1},
        {"a flick to the right turns back", {100, 130, 130}, 1.40625f, 0.5f, 3},
        {"a drag over three pages wraps the visible page",
         {300, 300 - 3 * 320 + 10, 300 - 3 * 320 + 10},
         4.46875f,
         4.5f,
         1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = MakeView(std::string(kRows) + " .pagecount 3 .slide_sound 'slide.wav'");
        ASSERT_TRUE(view);
        Settle(*view);
        const unsigned sounds = mSound.GetInterfaceSoundCount();
        EXPECT_TRUE(view->OnMousePress(c.xs.front(), 5));
        EXPECT_TRUE(view->IsDragging());
        // Only the middle entries are moves; the last one is the release. It repeats the last
        // move's position, so the release itself adds no distance to the value checked here.
        for (std::size_t i = 1; i + 1 < c.xs.size(); ++i) EXPECT_TRUE(view->OnMouseMove(c.xs[i], 5));
        EXPECT_NEAR(Page(*view), c.shownAfterMove, 1e-4f);
        EXPECT_TRUE(view->OnMouseRelease(c.xs.back(), 5));
        EXPECT_FALSE(view->IsDragging());
        // One slide sound is expected in every case, also in the one that returns to the page it
        // came from.
        EXPECT_EQ(mSound.GetInterfaceSoundCount(), sounds + 1);
        // The target is set as soon as the button is released, whereas the shown position reaches
        // it only after the renders in Settle.
        EXPECT_FLOAT_EQ(view->GetPropertyTReal(CStatsView::ePropSelectedPage), c.settled);
        Settle(*view);
        // The visible page is derived from the position by this call, so it comes after the slide
        // has ended.
        view->UpdateVisiblePage();
        EXPECT_FLOAT_EQ(Page(*view), c.settled);
        EXPECT_EQ(view->GetVisiblePropertyTReal(CStatsView::ePropVisiblePage), c.visible);
    }
}

TEST_F(StatsView, PagePositionsAtInitAndVisiblePages)
{
    // The stored value is rounded down and 0.5 added: 2 and 2.9 both give 2.5, and -0.5 stays
    // -0.5. Counting back from page 1 over three pages, 0 is shown as 3 and -1 as 2.
    const struct {
        const char* stored;
        float page;
        float visible;
    } cases[] = {{"2", 2.5f, 2}, {"2.9", 2.5f, 2}, {"0.5", 0.5f, 3}, {"4.5", 4.5f, 1}, {"-0.5", -0.5f, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        auto view = MakeView(std::string(kRows) + " .pagecount 3 .selectedpage " + c.stored);
        ASSERT_TRUE(view);
        EXPECT_FLOAT_EQ(Page(*view), c.page);
        view->UpdateVisiblePage();
        EXPECT_EQ(view->GetVisiblePropertyTReal(CStatsView::ePropVisiblePage), c.visible);
    }
}

// With a single page the press is still taken, but it starts no drag, so the following move is
// refused.
TEST_F(StatsView, OnePageViewNeverDragsAndTakesTouchesOnTheCopyInView)
{
    auto view = MakeView(std::string(kRows) + " .pagecount 1");
    ASSERT_TRUE(view);
    Draw(*view);
    EXPECT_TRUE(view->OnMousePress(100, 5));
    EXPECT_FALSE(view->IsDragging());
    EXPECT_FALSE(view->OnMouseMove(10, 5));
    view->OnMouseRelease(100, 5);
    // Block 0 is drawn twice, the second copy one view width to the right:
    // the icons answer where they are seen.
    const GVec2<float> first = view->GetStats()[2].mIconPositions[0];
    // The position kept must be that of the copy inside the view. If the second copy's overwrote
    // it, x would be 320 or more and the tap below could not hit the icon.
    EXPECT_LT(first.x, 320.0f);
    mLayout.mActions.clear();
    view->OnMousePress(static_cast<int>(first.x) + 1, static_cast<int>(first.y) + 1);
    view->OnMouseRelease(static_cast<int>(first.x) + 1, static_cast<int>(first.y) + 1);
    ASSERT_EQ(mLayout.mActions.size(), 1u);
    EXPECT_EQ(mLayout.mActions[0], "Action0");
}

// 12 rows of a 20-high title and one 40 x 40 icon each.
std::string TwelveRows(const std::string& extra)
{
    // The value is an empty string, for which the sprite source returns no image, so each row
    // yields one 20-high sprite, its title, and one 40-high sprite, its icon.
    std::string stats = ".stats [";
    for (int i = 0; i < 12; ++i) stats += " [ 'row" + std::to_string(i) + R"(' "" @"i.tex" ])";
    return stats + " ] " + extra;
}

// A page holds the whole rows that fit, 300 / 54 = 5, and twelve rows then need three pages, the
// last with two rows. Generating the sprites also clears the dirty mark.
TEST_F(StatsView, SpriteFiguresAndPagesOfRows)
{
    auto view = MakeView(TwelveRows(".border 2 .iconpadding 8 .show_arrows false"));
    ASSERT_TRUE(view);
    view->GenerateSprites();
    EXPECT_FLOAT_EQ(view->GetRowHeight(), 54.0f); // max(20 + 8, 40 + 14)
    EXPECT_FLOAT_EQ(view->GetCellWidth(), 48.0f);
    EXPECT_FLOAT_EQ(view->GetCellHeight(), 40.0f);
    EXPECT_EQ(view->GetStatsPerPage(), 5u);
    EXPECT_EQ(view->GetPropertyTReal(CStatsView::ePropPageCount), 3.0f);
    EXPECT_FALSE(view->IsDirty());

    // Which rows each page shows: title sprites are drawn at x = pageX + 4 + 48.
    const auto rowsDrawn = [&](CStatsView& v, float page) {
        // The page is set directly, so the next Draw shows it without a slide to wait for.
        v.SetPropertyTReal(CStatsView::ePropSelectedPage, page, true);
        const CRecordingCanvas drawn = Draw(v);
        std::vector<int> rows;
        // Height 20 picks the titles and the range of x drops the neighbouring block. The slot is
        // the y divided by the row height, so a title at 69 is in slot 1. Arrows are 20 high too
        // and, at y 140, would count as slot 2, which is why the layout turns them off.
        for (const TDraw& d : drawn.Of(TDraw::eSprite))
            if (d.mH == 20.0f && d.mX >= 0.0f && d.mX < 320.0f) rows.push_back(static_cast<int>(d.mY / 54.0f));
        return rows;
    };
    EXPECT_EQ(rowsDrawn(*view, 2.5f), (std::vector<int>{0, 1})); // block 2: rows 10 and 11
    EXPECT_EQ(rowsDrawn(*view, 0.5f), (std::vector<int>{0, 1, 2, 3, 4}));

    // Blocks after the first show "statsperpage_extra" rows from
    // rows-per-page times the block, so consecutive blocks share a row.
    auto extra = MakeView(TwelveRows(".border 2 .statsperpage_extra 6 .show_arrows false"));
    ASSERT_TRUE(extra);
    extra->GenerateSprites();
    extra->SetPropertyTReal(CStatsView::ePropSelectedPage, 1.5f, true);
    Draw(*extra);
    // Block 1 starts at row 5, so row 10 is in slot 5, from 270 down. Were it only in block 2, it
    // would be in the top slot.
    EXPECT_GT(extra->GetStats()[10].mIconPositions[0].y, 5 * 54.0f - 1); // row 10 is the sixth of block 1
}

// With row 3 hidden, the rows above it are lowered in steps of 15, and the hidden row and those
// below it stay in place. The 16 in the expected x is the left edge of the page, and the 4 is
// twice the border.
TEST_F(StatsView, IconOffsetsHiddenRowAndPressedLook)
{
    auto view = MakeView(TwelveRows(".border 2 .hide_option 3 .show_arrows false .swap_text_color [ 255 0 0 ]"));
    ASSERT_TRUE(view);
    view->SetPropertyTReal(CStatsView::ePropSelectedPage, 0.5f, true);
    CRecordingCanvas drawn = Draw(*view);
    // Icons sit at 4 from the page and 7 below the row's top, lowered on the
    // rows above the hidden one.
    const float lowered[] = {5, 20, 35, 0, 0};
    const auto& rows = view->GetStats();
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE(s);
        EXPECT_FLOAT_EQ(rows[s].mIconPositions[0].x, 16 + 4);
        EXPECT_FLOAT_EQ(rows[s].mIconPositions[0].y, s * 54.0f + 7 + lowered[s]);
    }
    // The icons are collected in drawing order, so the index is the row. The limit on x leaves out
    // the icons of the next block.
    std::vector<float> iconAlphas;
    for (const TDraw& d : drawn.Of(TDraw::eSprite))
        if (d.mH == 40.0f && d.mX < 320.0f) iconAlphas.push_back(d.mColour.a);
    ASSERT_EQ(iconAlphas.size(), 5u);
    EXPECT_EQ(iconAlphas[3], 0.0f); // hidden, yet it answers taps
    EXPECT_EQ(iconAlphas[2], 1.0f);

    // The lowered icon of row 2 covers y from 150 to 190 and the hidden one from 169 to 209.
    // Pressing 30 below the hidden icon's top, at 199, can therefore only hit the hidden one.
    const GVec2<float> hidden = rows[3].mIconPositions[0];
    // Below the lowered icon of row 2, which overlaps the hidden one's top.
    view->OnMousePress(static_cast<int>(hidden.x) + 1, static_cast<int>(hidden.y) + 30);
    drawn = Draw(*view);
    // The pressed icon's row draws its title in "swap_text_color".
    bool red = false;
    // The title is found by its place, 15 below the top of row 3. The layout gives colours from 0
    // to 255 and the canvas records them from 0 to 1, hence 255 0 0 is compared with 1, 0, 0.
    for (const TDraw& d : drawn.Of(TDraw::eSprite))
        if (d.mH == 20.0f && d.mX < 320.0f && std::abs(d.mY - (3 * 54.0f + 15)) < 0.5f)
            red = SameColour(d.mColour, {1, 0, 0, 1});
    EXPECT_TRUE(red);
}

TEST_F(StatsView, ArrowsLabelsAndTitlesBesideCells)
{
    auto view = MakeView(kRows + std::string(" .pagecount 2 .bgcolor [ 0 0 255 ] .titletextcolor [ 0 255 0 ]"));
    ASSERT_TRUE(view);
    // No text in kRows is a single character, so a sprite 10 wide and 20 high can only be an
    // arrow. Each call draws the view anew and shows its state at that time.
    const auto arrows = [&] {
        std::vector<TDraw> out;
        for (const TDraw& d : Draw(*view).Of(TDraw::eSprite))
            if (d.mW == CFixedSprites::kCharWidth && d.mH == 20.0f) out.push_back(d);
        return out;
    };
    std::vector<TDraw> drawn = arrows();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_FLOAT_EQ(drawn[0].mX, 4);
    EXPECT_FLOAT_EQ(drawn[1].mX, 320 - 4 - CFixedSprites::kCharWidth);
    // The arrows are centred in the height: (300 - 20) / 2 = 140.
    EXPECT_FLOAT_EQ(drawn[0].mY, 140);
    EXPECT_TRUE(SameColour(drawn[0].mColour, {0, 0, 1, 1}));
    // With two pages a press beside the icons starts a drag. It is not released, so the next
    // drawing shows the arrows in their dragging colour.
    view->OnMousePress(200, 290);
    drawn = arrows();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_TRUE(SameColour(drawn[1].mColour, {0, 1, 0, 1})); // during a drag

    // A label hangs 13 below its icon's top.
    const GVec2<float> icon = view->GetStats()[2].mIconPositions[0];
    bool label = false;
    // The width of 30 is that of the three letters of "one"; together with the position it tells
    // this label from the others.
    for (const TDraw& d : Draw(*view).Of(TDraw::eSprite))
        label = label || (d.mX == icon.x + 1 && d.mY == icon.y + 13 && d.mW == 3 * CFixedSprites::kCharWidth);
    EXPECT_TRUE(label);

    // Without icons the titles start at pageX + 2 * border + "iconpadding".
    auto plain = MakeView(".stats [ [ 'abc' ] ] .border 3 .iconpadding 10");
    ASSERT_TRUE(plain);
    const std::vector<TDraw> titles = Draw(*plain).Of(TDraw::eSprite);
    ASSERT_FALSE(titles.empty());
    EXPECT_FLOAT_EQ(titles[0].mX, 16 + 6 + 10);
    EXPECT_FLOAT_EQ(plain->GetCellWidth(), 0.0f);
}

// Labels are paired with icons by index. Four labels for two icons leave two label sprites, and
// the surplus texts are not even requested from the sprite source, which records every text it is
// asked for.
TEST_F(StatsView, MoreLabelsThanIconsAndTooShortViewsDrawSafely)
{
    auto labels = MakeView(R"(.stats [ [ 'Cups' "" @"a.tex" @"missing.tex" ] ] )"
                           R"(.button_texts [ [ "one" "two" "three" "four" ] ])");
    ASSERT_TRUE(labels);
    Draw(*labels);
    const auto& row = labels->GetStats()[0];
    ASSERT_EQ(row.mLabelSprites.size(), 2u);
    EXPECT_TRUE(gui::gamewidgets::HasImage(row.mLabelSprites[0]));
    EXPECT_FALSE(gui::gamewidgets::HasImage(row.mLabelSprites[1])); // its icon has no picture
    for (const std::string& text : mSprites.mTexts) EXPECT_NE(text, "three");

    // A view less tall than one row has no page and draws nothing but the
    // cleared canvas.
    auto low = Make<CStatsView>(R"({ .type statsview .width 320 .height 20 .stats [ [ 'a' "" @"i.tex" ] ] })");
    ASSERT_TRUE(low);
    const CRecordingCanvas drawn = Draw(*low);
    // The icon alone is 40 high, so no whole row fits into 20. Rows per page and page count must
    // both come out as 0, although there is one row to show.
    EXPECT_EQ(low->GetStatsPerPage(), 0u);
    EXPECT_EQ(low->PageCount(), 0);
    EXPECT_TRUE(drawn.Of(TDraw::eSprite).empty());
    EXPECT_TRUE(drawn.Of(TDraw::eRect).empty());
}

// A provider whose row count and time stamp the test changes between drawings. Row 0 is red and
// has a value, row 1 is a section title.
class CProvider final : public gui::IStatsProvider {
public:
    std::int32_t GetNumStats() override { return mCount; }
    const char* GetStatTitle(std::int32_t) override { return "title"; }
    std::int32_t GetTimeStamp() override { return mStamp; }
    gal::TColor GetStatColor(std::int32_t row) override { return row == 0 ? gal::TColor(1, 0, 0, 1) : gal::TColor(); }
    bool IsStatTitle(std::int32_t row) override { return row == 1; }
    // Rows other than the first return null, so loading them also covers a provider that has no
    // value to give.
    const char* GetStatValue(std::int32_t row) override { return row == 0 ? "7" : nullptr; }
    std::int32_t mCount = 2;
    std::int32_t mStamp = 5;
};

// The providers are declared before the views and so are destroyed after them. Both are out of the
// registry by the end, so it holds no pointer to a local that is gone.
TEST_F(StatsView, ProviderRegistryAndReloadsByTimeStamp)
{
    CProvider provider;
    CProvider other;
    EXPECT_EQ(CStatsView::FindProvider(StrId("Ladder")), nullptr);
    EXPECT_EQ(CStatsView::GetProviderCount(), 0u); // a look-up adds no entry
    CStatsView::RegisterProvider(StrId("Ladder"), &other);
    CStatsView::RegisterProvider(StrId("LADDER"), &provider); // replaces, whatever the case
    EXPECT_EQ(CStatsView::GetProviderCount(), 1u);

    // The provider's two rows take the place of the four in the layout, and they carry no icon
    // actions.
    auto view = MakeView(std::string(kRows) + " .statsprovider 'ladder'");
    ASSERT_TRUE(view);
    ASSERT_EQ(view->GetStats().size(), 2u);
    EXPECT_STREQ(view->GetStats()[0].mValue.c_str(), "7");
    EXPECT_TRUE(view->GetStats()[1].mIsTitle);
    EXPECT_TRUE(view->GetStats()[0].mActions.empty());

    // Only a stamp newer than the last one loaded makes the view reload. It starts at 5: 6 loads
    // three rows, 4 is older and keeps them although the provider now has one, and 7 loads that
    // one.
    const struct {
        std::int32_t stamp;
        std::int32_t count;
        std::size_t rows;
    } steps[] = {{6, 3, 3}, {4, 1, 3}, {7, 1, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.stamp);
        provider.mStamp = step.stamp;
        provider.mCount = step.count;
        Draw(*view);
        EXPECT_EQ(view->GetStats().size(), step.rows);
    }
    // Unregistering hands back the pointer that was registered, and null once the entry is gone.
    EXPECT_EQ(CStatsView::UnregisterProvider(StrId("Ladder")), &provider);
    EXPECT_EQ(CStatsView::UnregisterProvider(StrId("Ladder")), nullptr);
    // Without its provider a view shows its own rows.
    auto own = MakeView(std::string(kRows) + " .statsprovider 'ladder'");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->GetStats().size(), 4u);
}

// The tick is what notices a change: without one it leaves the view clean, and after the width
// goes from 320 to 400 it marks the view dirty.
TEST_F(StatsView, LanguageOrSizeChangesRegenerate)
{
    auto view = MakeView(kRows);
    ASSERT_TRUE(view);
    Draw(*view);
    EXPECT_FALSE(view->IsDirty());
    view->OnTick();
    EXPECT_FALSE(view->IsDirty());
    view->SetSize(GVec2<float>(400, 300), true);
    view->OnTick();
    EXPECT_TRUE(view->IsDirty());
}

} // namespace
} // namespace qor::guitest
