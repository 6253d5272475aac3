// The statistics monitor panel: rows, groups and separators from tagged
// tables, value texts, sampling on newer time stamps, group toggles, plots
// and name colours, read back through a recording debug-draw object.
#include <functional>
#include <string>
#include <vector>

#include "desk_fixture.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/dbg/dsk/StatsMonitorCtrl.h"
#include "vyn/dbg/dsk/Widget.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/TweakValues.h"

namespace qortest {
namespace {

using namespace qor::vyn::dbg::dsk;
using qor::CPropTable;
using qor::vyn::TSequenceTag;
using qor::vyn::dbg::CGuiPlot2D;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// The text colour a row's toggle button is expected to have while its function is on; kGreen below
// is the colour for off.
const Vec4 kRed{1.f, 0.f, 0.f, 1.f};
const Vec4 kGreen{0.f, 1.f, 0.f, 1.f};

// The name stays empty for eEnd tags, which the tables here close by position: an eEnd ends the
// innermost group still open.
TSequenceTag Tag(std::int32_t kind, const char* name = "")
{
    TSequenceTag t;
    t.mKind = kind;
    t.mName = Name(name);
    return t;
}

// The refresh delegate: hands out the time stamp the test sets, and may run
// a step on the table first.
struct TClock {
    // Starts later than the 0.5 that Build gives the panel, so the first Frame already counts as
    // newer.
    double mNow = 1.0;
    int mCalls = 0;
    std::function<void(CPropTable&)> mStep;
    double Refresh(CPropTable& t)
    {
        ++mCalls;
        // Runs before the stamp is returned, so a change to the table is in place by the time the
        // panel learns of the new time.
        if (mStep) mStep(t);
        return mNow;
    }
};

// Fixture for one panel over one table. A test fills mTable first, then calls Build, which makes
// the rows, and then Frame for each step of time it wants to see.
class StatsPanelTest : public DeskTest {
protected:
    // Tables need the property registry: started here unless a test before
    // this one left it running.
    StatsPanelTest() : mOwnsRegistry(qor::CPropHolder::StartGlobal()) {}
    ~StatsPanelTest() override
    {
        // Panel and table go before the registry is ended, because tables need it. After Build
        // mTable is null and the table belongs to the panel, so it is not deleted a second time
        // here.
        qor::vyn::mem::Delete(mPanel);
        qor::vyn::mem::Delete(mTable);
        if (mOwnsRegistry) qor::CPropHolder::EndGlobal();
    }

    // Add the entries before this call: the rows and groups are already there as children when it
    // returns, before any update.
    CStatsMonitorCtrl& Build()
    {
        mPanel =
            qor::vyn::mem::New<CStatsMonitorCtrl>(0.5, mTable, qor::dtl::bind_method<&TClock::Refresh>(&mClock), true);
        // The last argument above handed the table over to the panel; clearing the member keeps
        // the destructor from deleting it as well.
        mTable = nullptr;
        return *mPanel;
    }
    void Frame()
    {
        (void)mPanel->Update(0.016);
        // Emptied between Update and Draw, so a FindText after Frame sees this frame's output and
        // no text left from an earlier one.
        mDraw.Reset();
        (void)mPanel->Draw(&mDraw);
    }
    // Walks to child n, counted from 0, and casts it to T. One call therefore checks both the
    // place of a row among its siblings and its type.
    template <class T> T& Child(ICtrl* parent, int n)
    {
        ICtrl* c = parent->GetFirstChild();
        while (n-- > 0 && c) c = c->GetNextSibling();
        T* t = dynamic_cast<T*>(c);
        EXPECT_NE(t, nullptr);
        return *t;
    }

    // Must stay declared above mTable: members are initialised in this order, so the registry is
    // started before the table is allocated.
    bool mOwnsRegistry;
    CPropTable* mTable = qor::vyn::mem::New<CPropTable>();
    // The panel's delegate holds this object's address. That is sound because the destructor body
    // deletes the panel before the members are destroyed.
    TClock mClock;
    CStatsMonitorCtrl* mPanel = nullptr;
};

TEST_F(StatsPanelTest, RowsGroupsAndSeparatorsFollowTheTable)
{
    (void)mTable->Add(Name("stray"), Tag(TSequenceTag::eEnd)); // closes nothing
    (void)mTable->Add(Name("a"), 1);
    (void)mTable->Add(Name("open"), Tag(TSequenceTag::eBegin, "G"));
    (void)mTable->Add(Name("b"), 0.5f);
    (void)mTable->Add(Name("line"), Tag(TSequenceTag::eSeparator, "SepLine"));
    (void)mTable->Add(Name("inner"), Tag(TSequenceTag::eBegin, "H"));
    (void)mTable->Add(Name("d"), 4u);
    (void)mTable->Add(Name("close"), Tag(TSequenceTag::eEnd));
    (void)mTable->Add(Name("odd"), Tag(7, "X")); // an unknown kind
    (void)mTable->Add(Name("close"), Tag(TSequenceTag::eEnd));
    (void)mTable->Add(Name("skipped"), qor::vyn::TFlagMask{}); // a type the panel does not show
    (void)mTable->Add(Name("c"), 2.0);
    // The expected tree is a, G, c at the top, with b, SepLine and H inside G and d inside H. The
    // two later eEnd tags close H and then G, which puts c back at the top level.
    CStatsMonitorCtrl& panel = Build();

    EXPECT_STRCASEEQ(Child<CStatVarCtrl_int32>(&panel, 0).GetNameLabel().GetText(), "a");
    auto& g = Child<CStatVarGroupCtrl>(&panel, 1);
    EXPECT_STRCASEEQ(Child<CStatVarCtrl_double>(&panel, 2).GetNameLabel().GetText(), "c");
    // Three steps past the first child reach the end, so the stray end tag, the unknown kind and
    // the flag mask added no row at the top level.
    EXPECT_EQ(panel.GetFirstChild()->GetNextSibling()->GetNextSibling()->GetNextSibling(), nullptr);

    // Groups start rolled up, yet their bodies are already filled and can be walked.
    EXPECT_TRUE(g.IsRolled());
    EXPECT_STRCASEEQ(g.GetRollButton().GetText(), "G");
    EXPECT_STRCASEEQ(Child<CStatVarCtrl_float>(&g.GetBody(), 0).GetNameLabel().GetText(), "b");
    EXPECT_STRCASEEQ(Child<CStaticTextCtrl>(&g.GetBody(), 1).GetText(), "SepLine");
    auto& h = Child<CStatVarGroupCtrl>(&g.GetBody(), 2);
    EXPECT_STRCASEEQ(Child<CStatVarCtrl_uint32>(&h.GetBody(), 0).GetNameLabel().GetText(), "d");

    // Collapsed: the header only.
    Frame();
    EXPECT_NE(mDraw.FindText(g.GetRollButton().GetText()), nullptr);
    EXPECT_EQ(mDraw.FindText(Child<CStaticTextCtrl>(&g.GetBody(), 1).GetText()), nullptr);
    EXPECT_EQ(mDraw.FindText(h.GetRollButton().GetText()), nullptr);

    // Expanded, a nested body is indented a further 20.
    g.ToggleRoll(nullptr);
    h.ToggleRoll(nullptr);
    Frame();
    EXPECT_NE(mDraw.FindText(Child<CStaticTextCtrl>(&g.GetBody(), 1).GetText()), nullptr);
    // The top-level row is the base line: b lies one group deep at 20, and d two groups deep at 20
    // + 20 = 40.
    const float a = Child<CStatVarCtrl_int32>(&panel, 0).GetPosAbs().x;
    EXPECT_EQ(Child<CStatVarCtrl_float>(&g.GetBody(), 0).GetPosAbs().x - a, 20.f);
    EXPECT_EQ(Child<CStatVarCtrl_uint32>(&h.GetBody(), 0).GetPosAbs().x - a, 40.f);
}

TEST_F(StatsPanelTest, ValueTexts)
{
    // A local variable outside the table; the entry "p" refers to it by address, so it has to
    // outlive the frames below.
    int pointed = -12;
    int* pointer = &pointed;
    (void)mTable->Add(Name("i"), -3);
    (void)mTable->Add(Name("u"), 0xFFFFFFFFu);
    (void)mTable->Add(Name("v"), 7u);
    (void)mTable->Add(Name("f"), 0.5f);
    (void)mTable->Add(Name("d"), 2.25);
    (void)mTable->AddPointer(Name("p"), pointer);
    CStatsMonitorCtrl& panel = Build();
    // A row has no value text until its first update, even though the table already holds the
    // value.
    EXPECT_STREQ(Child<IStatVarCtrl_Simple>(&panel, 0).GetValueLabel().GetText(), "invalid");
    Frame();
    // Integers are padded on the left to five characters, so -3 gets three blanks, while ten
    // digits run past that width uncut. The unsigned maximum must not read as -1. Floating values
    // have six decimals.
    const char* expected[] = {"   -3", "4294967295", "    7", "0.500000", "2.250000", "  -12"};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(Child<IStatVarCtrl_Simple>(&panel, i).GetValueLabel().GetText(), expected[i]) << i;
    // The clock still says 1.0, so the new text also shows that value texts are refreshed without
    // a newer time stamp; that condition is for samples.
    pointed = 99;
    Frame();
    EXPECT_STREQ(Child<IStatVarCtrl_Simple>(&panel, 5).GetValueLabel().GetText(), "   99");
}

TEST_F(StatsPanelTest, SamplesOnlyOnNewerTimeStamps)
{
    (void)mTable->Add(Name("n"), 5);
    CStatsMonitorCtrl& panel = Build();
    auto& row = Child<CStatVarCtrl_int32>(&panel, 0);
    Frame();
    EXPECT_EQ(row.GetMonitor(), nullptr); // nothing until monitoring is first on
    row.ToggleMonitor(nullptr);
    EXPECT_EQ(row.GetMonitorButton().GetTextColor(), kRed);
    unsigned first = 0, last = 0;
    // Also refreshes first and last by reference, so these two are current only right after a call
    // of count().
    auto count = [&] { return row.GetMonitor()->mSeq.GetTimeStampRange(first, last); };

    // At 1.0 the first sample is taken, although the panel had already seen that stamp in the
    // frame before monitoring began. The repeated 1.0 and the older 0.5 add nothing; 2.0 adds the
    // second sample.
    struct {
        double now;
        unsigned count;
    } steps[] = {{1.0, 1}, {1.0, 1}, {0.5, 1}, {2.0, 2}};
    for (const auto& s : steps) {
        mClock.mNow = s.now;
        Frame();
        EXPECT_EQ(count(), s.count) << s.now;
    }
    EXPECT_STRCASEEQ(row.GetMonitor()->GetName().c_str(), "n");

    // Off keeps the samples and takes none; on again samples once newer.
    row.ToggleMonitor(nullptr);
    EXPECT_EQ(row.GetMonitorButton().GetTextColor(), kGreen);
    // A newer stamp while monitoring is off: the count has to stay at 2.
    mClock.mNow = 3.0;
    Frame();
    EXPECT_EQ(count(), 2u);
    // The clock still stands at 3.0, but the last sample is from 2.0, so the next frame takes the
    // third one.
    row.ToggleMonitor(nullptr);
    Frame();
    EXPECT_EQ(count(), 3u);
    // Adds 100 samples to the 3 present, 103 in all. With 100 kept, numbers 0 to 2 are gone and
    // the oldest left is number 3.
    for (int i = 0; i < 100; ++i) {
        mClock.mNow += 1.0;
        Frame();
    }
    EXPECT_EQ(count(), 100u);
    EXPECT_EQ(first, 3u); // the 101st and later samples dropped the oldest
}

TEST_F(StatsPanelTest, GroupTogglesReachNestedGroupsAndPlotPerGroup)
{
    (void)mTable->Add(Name("open"), Tag(TSequenceTag::eBegin, "G"));
    (void)mTable->Add(Name("speed"), 1.f);
    (void)mTable->Add(Name("count"), 2u);
    (void)mTable->Add(Name("inner"), Tag(TSequenceTag::eBegin, "H"));
    (void)mTable->Add(Name("depth"), 3);
    // Neither group has an end tag; the end of the table ends both, and the tree is G with speed,
    // count and H, and H with depth.
    CStatsMonitorCtrl& panel = Build();
    auto& g = Child<CStatVarGroupCtrl>(&panel, 0);
    auto& speed = Child<CStatVarCtrl_float>(&g.GetBody(), 0);
    auto& count = Child<CStatVarCtrl_uint32>(&g.GetBody(), 1);
    auto& h = Child<CStatVarGroupCtrl>(&g.GetBody(), 2);
    auto& depth = Child<CStatVarCtrl_int32>(&h.GetBody(), 0);

    // The row plotting in its own window gives its curve to the group's plot.
    speed.ToggleMonitor(nullptr);
    speed.TogglePlot(nullptr);
    ASSERT_NE(speed.GetOwnPlot(), nullptr);

    // speed is monitoring already and must still be on afterwards: the group gives its rows one
    // common state and does not flip each of them.
    g.ToggleMonitor(nullptr);
    for (bool monitoring : {speed.IsMonitoring(), count.IsMonitoring(), h.IsMonitoring(), depth.IsMonitoring()})
        EXPECT_TRUE(monitoring);
    EXPECT_EQ(depth.GetMonitorButton().GetTextColor(), kRed);

    g.TogglePlot(nullptr);
    CGuiPlot2D* plot = g.GetOwnPlot();
    ASSERT_NE(plot, nullptr);
    // The row's own window is gone, and GetPlot now leads to the group's plot, where its curve
    // continues.
    EXPECT_EQ(speed.GetOwnPlot(), nullptr);
    EXPECT_EQ(speed.GetPlot(), plot);
    // Two curves, speed and count; depth belongs to H and is plotted there.
    ASSERT_EQ(plot->GetCurveCount(), 2u); // the group's own rows
    const CGuiPlot2D::TCurveDesc* c = plot->FindCurve("count");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mColor, GetColorFromName("count", 0.2f, 1.f, 1.f));
    ASSERT_NE(h.GetOwnPlot(), nullptr); // the nested group opens its own window
    EXPECT_EQ(h.GetOwnPlot()->GetCurveCount(), 1u);
    EXPECT_EQ(count.GetPlotButton().GetTextColor(), kRed);

    // Expanded, the group's window draws a curve per row in its colour.
    g.ToggleRoll(nullptr);
    // No frame has run before this loop, so each row gets exactly three samples. Three points are
    // joined by two line segments, the number expected below.
    for (int i = 0; i < 3; ++i) {
        mClock.mNow += 1.0;
        Frame();
    }
    int inColour = 0;
    // Counts by colour, since the lines of all curves and windows land in the same list; count's
    // colour picks out its own curve.
    for (const auto& l : mDraw.mLines) inColour += l.mColor == c->mColor;
    EXPECT_EQ(inColour, 2);

    // Monitoring off leaves the plotting rows plotting.
    g.ToggleMonitor(nullptr);
    EXPECT_FALSE(depth.IsMonitoring());
    EXPECT_EQ(depth.GetMonitorButton().GetTextColor(), kGreen);
    EXPECT_TRUE(count.IsPlotting());
    // Closing the group's plot also ends plotting in H and its rows, and both windows go away.
    g.TogglePlot(nullptr);
    EXPECT_FALSE(count.IsPlotting());
    EXPECT_FALSE(depth.IsPlotting());
    EXPECT_EQ(g.GetOwnPlot(), nullptr);
    EXPECT_EQ(h.GetOwnPlot(), nullptr);
}

TEST_F(StatsPanelTest, CollapsedGroupsAreFrozen)
{
    (void)mTable->Add(Name("open"), Tag(TSequenceTag::eBegin, "G"));
    (void)mTable->Add(Name("n"), 5);
    CStatsMonitorCtrl& panel = Build();
    auto& g = Child<CStatVarGroupCtrl>(&panel, 0);
    auto& n = Child<CStatVarCtrl_int32>(&g.GetBody(), 0);
    // Switched on while the group is rolled up: the monitor exists from here, as the count of 0
    // read below needs it to.
    g.ToggleMonitor(nullptr);
    Frame();
    unsigned first = 0, last = 0;
    EXPECT_STREQ(n.GetValueLabel().GetText(), "invalid");
    EXPECT_EQ(n.GetMonitor()->mSeq.GetTimeStampRange(first, last), 0u);
    g.ToggleRoll(nullptr);
    // The same stamp as in the frame before, but for this row it is the first update, so it gets
    // its text and its first sample now.
    Frame();
    EXPECT_STREQ(n.GetValueLabel().GetText(), "    5");
    EXPECT_EQ(n.GetMonitor()->mSeq.GetTimeStampRange(first, last), 1u);
    EXPECT_EQ(g.GetRollButton().GetColor(), (Vec4{0.f, 0.f, 0.f, 1.f}));
}

TEST_F(StatsPanelTest, RowsFollowTheTableWhenItsStorageMoves)
{
    (void)mTable->Add(Name("first"), 10);
    CStatsMonitorCtrl& panel = Build();
    // The address of the first value before growth, kept for comparison and never read through.
    const void* before = panel.GetPropTable()->GetValuePtr(0u);
    // The refresh grows the table (as a statistics group does when a
    // statistic is first used) and then writes the row's value.
    mClock.mStep = [](CPropTable& t) {
        // Enough new entries, each under its own name, to force the table to reallocate its
        // values.
        for (int i = 0; i < 64; ++i) (void)t.Add(Name(("grown" + std::to_string(i)).c_str()), i);
        (void)t.AddUnique(Name("first"), 77, true);
    };
    Frame();
    // Without a real move the next check would prove nothing, as a row holding the old address
    // would also read 77.
    EXPECT_NE(panel.GetPropTable()->GetValuePtr(0u), before);
    EXPECT_STREQ(Child<CStatVarCtrl_int32>(&panel, 0).GetValueLabel().GetText(), "   77");
}

TEST_F(StatsPanelTest, NullTableNeverRefreshes)
{
    // Drops the table the fixture made, so that Build passes null for it.
    qor::vyn::mem::Delete(mTable);
    mTable = nullptr;
    CStatsMonitorCtrl& panel = Build();
    Frame();
    EXPECT_EQ(mClock.mCalls, 0);
    // The stamp stays at the 0.5 given to the constructor, since no refresh replaced it.
    EXPECT_EQ(panel.GetTimeStamp(), 0.5);
    EXPECT_EQ(panel.GetFirstChild(), nullptr);
}

TEST_F(StatsPanelTest, ClickingTheRowToggle)
{
    (void)mTable->Add(Name("n"), 5);
    CStatsMonitorCtrl& panel = Build();
    // The click needs this frame first, because the button's position is read from the laid-out
    // panel.
    Frame();
    auto& row = Child<CStatVarCtrl_int32>(&panel, 0);
    const Vec2 at = row.GetMonitorButton().GetPosAbs();
    // Two units in from the button's corner, to land inside it and not on the edge.
    Click(panel, static_cast<int>(at.x) + 2, static_cast<int>(at.y) + 2);
    EXPECT_TRUE(row.IsMonitoring());
    Frame();
    EXPECT_NE(mDraw.FindText("<P>"), nullptr);
    EXPECT_EQ(mDraw.FindText("<S>"), nullptr); // nothing to save: not shown
}

TEST(StatsColorTest, ColoursFromNames)
{
    for (const char* name : {"", "a", "Frame.Time", "RenderService_Hints", "count"}) {
        const Vec4 c = GetColorFromName(name, 0.2f, 1.f, 0.75f);
        // 123 in place of 1 for the third argument has to give the same colour.
        EXPECT_EQ(c, GetColorFromName(name, 0.2f, 123.f, 0.75f)) << name;
        // The second argument is the lower bound for red, green and blue; the fourth is passed
        // through as alpha.
        for (float v : {c.x, c.y, c.z}) {
            EXPECT_GE(v, 0.2f) << name;
            EXPECT_LE(v, 1.f) << name;
        }
        EXPECT_EQ(c.w, 0.75f);
    }
    EXPECT_NE(GetColorFromName("speed", 0.f, 1.f, 1.f), GetColorFromName("count", 0.f, 1.f, 1.f));
    // With no minimum the weakest component is 0.
    const Vec4 c = GetColorFromName("speed", 0.f, 1.f, 1.f);
    EXPECT_TRUE(c.x == 0.f || c.y == 0.f || c.z == 0.f);
}

} // namespace
} // namespace qortest

namespace qortest {
namespace {

TEST_F(StatsPanelTest, DesktopMakesAStatsPanelWindow)
{
    using qor::vynDebugWidget;
    qor::vynDebugDesktop desk = qor::vynGetDebugDesktop();
    ASSERT_TRUE(desk.IsOk());
    // A size that makes the expected position easy to work out: 400 / 10 = 40 and 300 / 5 = 60.
    desk.SetRectangle(Vec2(0, 0), Vec2(400, 300));
    vynDebugWidget::TParams params;
    params.mFlags = vynDebugWidget::eMovable;
    (void)mTable->Add(Name("n"), 5);
    // The raw pointer is kept for the comparison below, while the member is cleared because the
    // window takes over the table.
    CPropTable* table = mTable;
    mTable = nullptr;
    qor::vynDebugWidgetStatsPanel panel = desk.CreateStatsPanel(Name("Stats"), params, 0.0, table,
                                                                qor::dtl::bind_method<&TClock::Refresh>(&mClock), true);
    ASSERT_TRUE(panel.IsOk());
    EXPECT_EQ(panel.GetPropTable(), table);
    EXPECT_EQ(panel.Get()->GetPosAbs(), (Vec2{40.f, 60.f})); // a tenth across, a fifth down
    desk.Update(0.016);
    EXPECT_EQ(mClock.mCalls, 1);
    desk.Render();
    EXPECT_NE(mDraw.FindText("    5"), nullptr);
    // A handle that refers to no panel answers null.
    EXPECT_EQ(qor::vynDebugWidgetStatsPanel().GetPropTable(), nullptr);

    // No desktop: an empty handle, and the owned table is not leaked.
    qor::vynDebugDesktop none;
    CPropTable* lost = qor::vyn::mem::New<CPropTable>();
    EXPECT_FALSE(none.CreateStatsPanel(Name("Stats"), params, 0.0, lost, {}, true).IsOk());
    (void)desk.Destroy();
}

} // namespace
} // namespace qortest
