// Sample sequences and push monitors: numbering after a clear, while filling
// and after wrapping; monitors bound to a plot for every value type.
#include <cstdint>

#include "desk_fixture.h"
#include "vyn/dbg/Monitor.h"

namespace qortest {
namespace {

using namespace qor::vyn::dbg;
using TSample = qor::dtl::pair<double, int>;

TEST(SampleSeqTest, NumbersWhileFillingAndAfterWrapping)
{
    struct {
        unsigned capacity, adds;
        unsigned first, last, count, head;
    } cases[] = {
        {4, 0, 0, 0xFFFFFFFFu, 0, 0}, // just cleared
        {100, 3, 0, 2, 3, 0},         // filling
        {100, 100, 0, 99, 100, 0},    // full
        {100, 101, 1, 100, 100, 1},   // the oldest dropped
        {3, 10, 7, 9, 3, 1},          // wrapped several times
        {0, 2, 1, 1, 1, 0},           // a capacity of 0 holds one sample
    };
    for (const auto& c : cases) {
        GScrollingSampleSeq<TSample> seq(c.capacity);
        for (unsigned i = 0; i < c.adds; ++i) seq.Add(TSample(i * 0.5, static_cast<int>(i)));
        unsigned first = 7, last = 7;
        EXPECT_EQ(seq.GetTimeStampRange(first, last), c.count) << c.capacity << "/" << c.adds;
        EXPECT_EQ(first, c.first) << c.capacity << "/" << c.adds;
        EXPECT_EQ(last, c.last) << c.capacity << "/" << c.adds;
        EXPECT_EQ(seq.GetHead(), c.head) << c.capacity << "/" << c.adds;
        // Each number held reads the sample added as that number.
        for (unsigned n = first; c.count && n != last + 1; ++n) {
            EXPECT_EQ(seq.GetSample(n).second, static_cast<int>(n));
            EXPECT_EQ(seq.GetSample(n).first, n * 0.5);
        }
    }
}

TEST(SampleSeqTest, ClearRestartsNumberingAtSlotZero)
{
    GScrollingSampleSeq<TSample> seq(100);
    for (int i = 0; i < 101; ++i) seq.Add(TSample(0.0, i));
    EXPECT_EQ(seq.GetSample(100).second, 100); // in slot 0, read through the head
    seq.Clear();
    unsigned first = 0, last = 0;
    EXPECT_EQ(seq.GetTimeStampRange(first, last), 0u);
    EXPECT_EQ(last, 0xFFFFFFFFu);
    seq.Add(TSample(1.0, -5));
    EXPECT_EQ(seq.GetTimeStampRange(first, last), 1u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(seq.GetSample(0).second, -5);
    EXPECT_EQ(seq.GetHead(), 0u);
}

TEST(PushMonitorTest, PullAndPurgeTakeNothingAndNamesAreShared)
{
    GStatMonitor<int> m(IMonitor::Name("Unnamed"), 100);
    m.mSeq.Add(TSample(1.0, 2));
    EXPECT_FALSE(m.Pull());
    m.mSeq.Purge(50);
    unsigned first = 0, last = 0;
    EXPECT_EQ(m.mSeq.GetTimeStampRange(first, last), 1u);

    const IMonitor::Name name("Frame.Time");
    m.SetName(name);
    m.SetName(name);
    EXPECT_EQ(m.GetName(), name);
    EXPECT_STRCASEEQ(m.GetName().c_str(), "frame.time");
    m.Clear();
    EXPECT_EQ(m.mSeq.GetTimeStampRange(first, last), 0u);
}

// One monitor of value type T bound to a plot: its curve reads the samples
// as (time stamp, value) with the value converted by its own signedness.
template <class T> void ExpectPlottedAs(T value, float expected)
{
    GStatMonitor<T> m(IMonitor::Name("Value"), 4);
    m.mSeq.Add(qor::dtl::pair<double, T>(0.25, value));
    m.mSeq.Add(qor::dtl::pair<double, T>(0.5, T()));
    CGuiPlot2D plot;
    const Vec4 blue{0.f, 0.f, 1.f, 1.f};
    CGuiPlot2D::TCurveDesc* c = BindMonitorToPlot2D(m, plot, blue);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->mName, "Value");
    EXPECT_EQ(c->mColor, blue);
    EXPECT_EQ(c->mBindPoint, &m);
    unsigned first = 9, last = 9;
    EXPECT_EQ(c->mGetRange(first, last), 2u);
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(c->mGetSample(0), (Vec2{0.25f, expected}));

    // Fitted to the samples, the value bounds the window on its own side of 0.
    plot.SetFlags(ePlotFitY);
    plot.Update();
    EXPECT_EQ(expected < 0.f ? plot.GetWindowMin().y : plot.GetWindowMax().y, expected);
}

TEST(PushMonitorTest, PlotsEveryValueTypeBySignedness)
{
    ExpectPlottedAs<int>(-7, -7.f);
    ExpectPlottedAs<int>(INT32_MIN, -2147483648.f);
    ExpectPlottedAs<unsigned>(3000000000u, 3.0e9f);
    ExpectPlottedAs<unsigned>(0xFFFFFFFFu, 4294967296.f);
    ExpectPlottedAs<float>(1.5f, 1.5f);
    ExpectPlottedAs<double>(1e10, 1e10f);
}

class MonitorPlotTest : public DeskTest {};

TEST_F(MonitorPlotTest, CurvesFollowTheirMonitorsAsTheyScroll)
{
    GStatMonitor<unsigned> a(IMonitor::Name("A"), 3);
    GStatMonitor<float> b(IMonitor::Name("B"), 3);
    CGuiPlot2D plot;
    plot.SetViewport(Vec2{0.f, 0.f}, Vec2{100.f, 100.f});
    plot.SetWindow(Vec2{0.f, 0.f}, Vec2{10.f, 10.f});
    (void)BindMonitorToPlot2D(a, plot, Vec4{1.f, 0.f, 0.f, 1.f});
    (void)BindMonitorToPlot2D(b, plot, Vec4{0.f, 1.f, 0.f, 1.f});
    for (int i = 0; i < 5; ++i) {
        a.mSeq.Add(qor::dtl::pair<double, unsigned>(i, 1u));
        b.mSeq.Add(qor::dtl::pair<double, float>(i, 2.f));
    }
    plot.Draw(&mDraw);
    // Three samples held by each: two segments each, the newest at x = 4.
    ASSERT_EQ(mDraw.mLines.size(), 4u);
    EXPECT_EQ(mDraw.mLines[0].mFrom, (Vec2{20.f, 90.f}));
    EXPECT_EQ(mDraw.mLines[1].mTo, (Vec2{40.f, 90.f}));
    EXPECT_EQ(mDraw.mLines[3].mTo, (Vec2{40.f, 80.f}));
    EXPECT_NE(mDraw.FindText("A"), nullptr);
    EXPECT_NE(mDraw.FindText("B"), nullptr);
}

} // namespace
} // namespace qortest
