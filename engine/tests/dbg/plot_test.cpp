// The two-dimensional plot: mapping, range fitting, averages read
// incrementally, labels, legend, and the degenerate window, read back through
// a recording debug-draw object.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "desk_fixture.h"
#include "vyn/dbg/GuiPlot2D.h"

namespace qortest {
namespace {

using qor::vyn::dbg::CGuiPlot2D;
namespace plot = qor::vyn::dbg;

// Samples numbered from mFirst, with every index the plot reads logged.
struct TSource {
    // Takes the samples by value and moves them in, so a test can change mSamples later without
    // touching the list it passed.
    explicit TSource(std::vector<Vec2> samples) : mSamples(std::move(samples)) {}

    std::vector<Vec2> mSamples;
    // Index of mSamples[0]. A test that erases old samples has to raise it by the number erased,
    // or the remaining ones change their index.
    unsigned mFirst = 0;
    mutable std::vector<int> mRead;
    mutable int mRangeCalls = 0;

    // The range is inclusive: two samples from index 12 give first 12, last 13 and a count of 2.
    // The tests keep at least one sample in each source, since with none last would fall one below
    // mFirst.
    unsigned GetRange(unsigned& first, unsigned& last)
    {
        ++mRangeCalls;
        first = mFirst;
        last = mFirst + static_cast<unsigned>(mSamples.size()) - 1u;
        return static_cast<unsigned>(mSamples.size());
    }
    // The index is the running number, not a position in the vector: with mFirst at 12, index 13
    // reads mSamples[1]. The log keeps the order and any repeats, so a test can tell how many
    // passes read a sample.
    Vec2 GetSample(int i)
    {
        mRead.push_back(i);
        return mSamples[static_cast<unsigned>(i) - mFirst];
    }
    // Both delegates are bound to this object, so the source has to stay alive and at the same
    // address while the plot reads the curve.
    void Bind(CGuiPlot2D::TCurveDesc* c)
    {
        c->SetSampleDelegates(this, qor::dtl::bind_method<&TSource::GetRange>(this),
                              qor::dtl::bind_method<&TSource::GetSample>(this));
    }
};

// Gives each value its position as x, so four values span x from 0 to 3 and their average x is
// 1.5.
std::vector<Vec2> Ys(std::initializer_list<float> ys)
{
    std::vector<Vec2> out;
    float x = 0.f;
    for (float y : ys) out.push_back(Vec2{x++, y});
    return out;
}

class PlotTest : public DeskTest {
protected:
    // With 600 by 400 pixels the expected positions below come out as exact floats, which lets
    // them be compared with EXPECT_EQ.
    PlotTest() { mPlot.SetViewport(Vec2{0.f, 0.f}, Vec2{600.f, 400.f}); }
    // The curve keeps reading src after this returns, so pass a source that lives until the last
    // Update or Draw of the test.
    CGuiPlot2D::TCurveDesc* Curve(const char* name, TSource& src, Vec4 color = Vec4{1.f, 0.f, 0.f, 1.f})
    {
        CGuiPlot2D::TCurveDesc* c = mPlot.AddCurve(name);
        c->SetColor(color);
        src.Bind(c);
        return c;
    }
    // Catches infinities as well as NaN, in either end of a recorded line.
    bool AnyNaNLine() const
    {
        for (const auto& l : mDraw.mLines)
            if (!std::isfinite(l.mFrom.x) || !std::isfinite(l.mFrom.y) || !std::isfinite(l.mTo.x) ||
                !std::isfinite(l.mTo.y))
                return true;
        return false;
    }
    CGuiPlot2D mPlot;
};

TEST_F(PlotTest, MapsWindowOntoViewportWithYUp)
{
    // In a unit window, x is multiplied by 600 and y is taken from the bottom: 0.25 lies 100
    // pixels above 400, at 300.
    mPlot.SetWindow(Vec2{0.f, 0.f}, Vec2{1.f, 1.f});
    struct {
        Vec2 in, out;
    } cases[] = {
        {{0.5f, 0.25f}, {300.f, 300.f}},
        {{0.f, 0.f}, {0.f, 400.f}},
        {{1.f, 1.f}, {600.f, 0.f}},
    };
    for (const auto& c : cases) EXPECT_EQ(mPlot.TransformS2V(c.in), c.out) << c.in.x << "," << c.in.y;
    // The y scale is negative because window y grows upwards while viewport y grows downwards.
    EXPECT_EQ(mPlot.GetScale(), (Vec2{600.f, -400.f}));
}

TEST_F(PlotTest, FitsWindowToSamples)
{
    // The samples run over x 0 to 3 and y -2 to 5. An axis without a fit flag keeps the new plot's
    // 0 to 1, and a symmetric axis takes the larger magnitude on both sides, so y becomes -5 to 5.
    struct {
        unsigned flags;
        Vec2 wmin, wmax;
    } cases[] = {
        {plot::ePlotFitY, {0.f, -2.f}, {1.f, 5.f}},
        {plot::ePlotFitY | plot::ePlotSymmetricY, {0.f, -5.f}, {1.f, 5.f}},
        {plot::ePlotFitX | plot::ePlotFitY, {0.f, -2.f}, {3.f, 5.f}},
        {plot::ePlotFitX | plot::ePlotSymmetricX, {-3.f, 0.f}, {3.f, 1.f}},
    };
    for (const auto& c : cases) {
        // A new plot for each case, so that no window fitted by an earlier case carries over.
        CGuiPlot2D p;
        p.SetFlags(c.flags);
        TSource src{Ys({1.f, -2.f, 5.f, 0.f})};
        src.Bind(p.AddCurve("a"));
        p.Update();
        EXPECT_EQ(p.GetWindowMin(), c.wmin) << std::hex << c.flags;
        EXPECT_EQ(p.GetWindowMax(), c.wmax) << std::hex << c.flags;
    }
}

TEST_F(PlotTest, AppendedSamplesAreTheOnlyOnesRead)
{
    mPlot.SetFlags(plot::ePlotAverageY | plot::ePlotFitY);
    TSource src{Ys({1, 1, 1, 1, 1, 1, 1, 1, 1, 1})};
    CGuiPlot2D::TCurveDesc* c = Curve("a", src);
    mPlot.Update();
    // Their x is left at 0, since only y is averaged and fitted here. The sources's range now ends
    // at 12 instead of 9.
    for (float y : {4.f, 7.f, -5.f}) src.mSamples.push_back(Vec2{0.f, y});
    // Drops the reads of the first Update, which had to go through all ten samples.
    src.mRead.clear();
    mPlot.Update();
    // Averaging and fitting each read 10, 11 and 12 once.
    EXPECT_EQ(src.mRead, (std::vector<int>{10, 11, 12, 10, 11, 12}));
    // Ten ones plus 4, 7 and -5 make 16 over 13 samples. The right result from three new reads
    // shows that the earlier sum is carried forward.
    EXPECT_FLOAT_EQ(c->mAverage.y, 16.f / 13.f);
    EXPECT_EQ(mPlot.GetWindowMin().y, -5.f);
    EXPECT_EQ(mPlot.GetWindowMax().y, 7.f);

    // Nothing new: nothing read.
    src.mRead.clear();
    mPlot.Update();
    EXPECT_TRUE(src.mRead.empty());
    // One range call for each of the three updates: the plot has to ask for the range to learn
    // that nothing changed.
    EXPECT_EQ(src.mRangeCalls, 3);

    // The first index moved (old samples were dropped) and one was appended:
    // everything is read again and the window starts again from the first
    // curve's samples, so it can shrink.
    src.mSamples.erase(src.mSamples.begin(), src.mSamples.begin() + 12);
    src.mSamples.push_back(Vec2{0.f, 2.f});
    // Twelve of thirteen samples were erased, so -5 keeps its index 12 and the appended 2 gets 13.
    src.mFirst = 12;
    mPlot.Update();
    EXPECT_EQ(mPlot.GetWindowMin().y, -5.f);
    // Down from 7, whose sample is gone. An incremental fit could only have grown the window.
    EXPECT_EQ(mPlot.GetWindowMax().y, 2.f);
    // The sum starts again too: (-5 + 2) / 2.
    EXPECT_FLOAT_EQ(c->mAverage.y, -1.5f);
    EXPECT_EQ(c->mFirst, 12u);
    EXPECT_EQ(c->mLast, 13u);
}

TEST_F(PlotTest, AverageLinesAndText)
{
    // One unit is 60 pixels across and 40 up, so the average (1, 4) lands at x 60 and y 400 - 160
    // = 240.
    mPlot.SetWindow(Vec2{0.f, 0.f}, Vec2{10.f, 10.f});
    mPlot.SetFlags(plot::ePlotAverageX | plot::ePlotAverageY | plot::ePlotAverageText);
    TSource src{Ys({2.f, 4.f, 6.f})};
    CGuiPlot2D::TCurveDesc* c = Curve("a", src, Vec4{1.f, 0.5f, 0.f, 1.f});
    mPlot.Draw(&mDraw);
    EXPECT_EQ(c->mAverage, (Vec2{1.f, 4.f}));
    // The average lines and their text use the curve's colour with all four components halved,
    // alpha included.
    const Vec4 half{0.5f, 0.25f, 0.f, 0.5f};
    ASSERT_EQ(mDraw.mLines.size(), 4u); // two segments, two average lines
    EXPECT_EQ(mDraw.mLines[2].mFrom, (Vec2{60.f, 400.f}));
    EXPECT_EQ(mDraw.mLines[2].mTo, (Vec2{60.f, 0.f}));
    EXPECT_EQ(mDraw.mLines[3].mFrom, (Vec2{0.f, 240.f}));
    EXPECT_EQ(mDraw.mLines[3].mTo, (Vec2{600.f, 240.f}));
    EXPECT_EQ(mDraw.mLines[3].mColor, half);
    const auto* t = mDraw.FindText("4");
    ASSERT_NE(t, nullptr);
    // The text sits at the right edge, one 13-pixel row above its line, and is then shifted by
    // half an 8 by 13 cell.
    EXPECT_EQ(t->mPos, (Vec2{600.f - 4.f, 240.f - 13.f - 6.5f}));
    EXPECT_EQ(t->mColor, half);
}

TEST_F(PlotTest, PolylineFrameLabelsAndLegend)
{
    // The scale is 48 pixels across and 100 up, so sample (1, 4) lands at (48, 0). The width of
    // 12.5 also gives a label of several characters.
    mPlot.SetWindow(Vec2{0.f, 0.f}, Vec2{12.5f, 4.f});
    mPlot.SetFlags(plot::ePlotFrame | plot::ePlotLimitLabels);
    const Vec4 red{1.f, 0.f, 0.f, 1.f}, green{0.f, 1.f, 0.f, 1.f};
    TSource a{Ys({0.f, 4.f, 2.f})}, b{Ys({1.f})};
    (void)Curve("A", a, red);
    (void)Curve("B", b, green);
    mPlot.Draw(&mDraw);

    ASSERT_EQ(mDraw.mBoxes.size(), 1u);
    EXPECT_EQ(mDraw.mBoxes[0].mMax, (Vec2{600.f, 400.f}));
    // Curve A: two segments; curve B's single sample draws nothing.
    ASSERT_EQ(mDraw.mLines.size(), 2u);
    EXPECT_EQ(mDraw.mLines[0].mFrom, (Vec2{0.f, 400.f}));
    EXPECT_EQ(mDraw.mLines[0].mTo, (Vec2{48.f, 0.f}));
    EXPECT_EQ(mDraw.mLines[1].mColor, red);

    // Texts are placed by their top-left corner: half a cell up and left of the point.
    struct {
        const char* text;
        Vec2 pos;
    } texts[] = {
        {"0", {0.f - 4.f, 400.f - 6.5f}},         {"12.5", {600.f - 32.f - 4.f, 400.f - 6.5f}},
        {"4", {600.f - 4.f, 0.f - 6.5f}},         {"A", {600.f - 12.f - 4.f, 0.f - 6.5f}},
        {"B", {600.f - 12.f - 4.f, 13.f - 6.5f}},
    };
    for (const auto& t : texts) {
        const auto* found = mDraw.FindText(t.text);
        ASSERT_NE(found, nullptr) << t.text;
        EXPECT_EQ(found->mPos, t.pos) << t.text;
    }
    // A legend entry is drawn in the colour of its own curve.
    EXPECT_EQ(mDraw.FindText("B")->mColor, green);
}

TEST_F(PlotTest, DegenerateWindowIsWidenedBeforeScaling)
{
    // A constant statistic under fitting, and windows set degenerate or non-finite.
    mPlot.SetFlags(plot::ePlotFitX | plot::ePlotFitY | plot::ePlotAverageY | plot::ePlotLimitLabels);
    // A single sample makes minimum and maximum equal on both axes, so the unwidened extent would
    // be zero and the scale a division by it.
    TSource src{{Vec2{3.f, 1000.f}}};
    (void)Curve("a", src);
    mPlot.Draw(&mDraw);
    EXPECT_LT(mPlot.GetWindowMin().y, 1000.f);
    EXPECT_GT(mPlot.GetWindowMax().y, 1000.f);
    EXPECT_LT(mPlot.GetWindowMin().x, 3.f);
    EXPECT_GT(mPlot.GetWindowMax().x, 3.f);
    EXPECT_TRUE(std::isfinite(mPlot.GetScale().x) && std::isfinite(mPlot.GetScale().y));
    // The constant stands in the middle of the plot.
    EXPECT_EQ(mPlot.TransformS2V(Vec2{3.f, 1000.f}), (Vec2{300.f, 200.f}));
    EXPECT_FALSE(AnyNaNLine());

    // In the last window below both ends are finite but their distance, 6e38, is beyond the float
    // range and becomes infinite.
    const float inf = INFINITY, nan = NAN;
    struct {
        Vec2 wmin, wmax;
    } windows[] = {
        {{0.f, 0.f}, {0.f, 0.f}},
        {{-inf, 0.f}, {1.f, inf}},
        {{nan, nan}, {nan, nan}},
        {{-3e38f, -3e38f}, {3e38f, 3e38f}},
    };
    for (const auto& w : windows) {
        CGuiPlot2D p;
        p.SetViewport(Vec2{0.f, 0.f}, Vec2{600.f, 400.f});
        p.SetWindow(w.wmin, w.wmax);
        // Zero is ruled out as well as infinity, because a viewport width divided by an infinite
        // extent gives a finite scale of 0 that would collapse the curve.
        EXPECT_TRUE(std::isfinite(p.GetScale().x) && p.GetScale().x != 0.f) << w.wmin.x;
        EXPECT_TRUE(std::isfinite(p.GetScale().y) && p.GetScale().y != 0.f) << w.wmin.y;
    }
}

TEST_F(PlotTest, NonFiniteSamplesBreakTheLine)
{
    mPlot.SetWindow(Vec2{0.f, 0.f}, Vec2{4.f, 4.f});
    mPlot.SetFlags(plot::ePlotFitY | plot::ePlotAverageX | plot::ePlotAverageY);
    // A segment needs two finite neighbours. The 2 stands alone between NaN and infinity, so only
    // the pair 3 and 1 qualifies.
    TSource src{Ys({1.f, NAN, 2.f, INFINITY, 3.f, 1.f})};
    (void)Curve("a", src);
    // Fitting and averaging run over the same samples, so one NaN let into the window or the
    // average would show up in the line coordinates.
    mPlot.Draw(&mDraw);
    EXPECT_FALSE(AnyNaNLine());
    EXPECT_GE(mDraw.mLines.size(), 1u); // the last segment, 3 to 1
}

TEST_F(PlotTest, CurvesByName)
{
    TSource src{Ys({1.f})};
    CGuiPlot2D::TCurveDesc* a = mPlot.AddCurve("Speed");
    CGuiPlot2D::TCurveDesc* b = mPlot.AddCurve(std::string(64, 'x').c_str());
    EXPECT_STREQ(b->mName, "Unnamed"); // too long to copy
    // The length is that of the name passed in, not of the stored "Unnamed", so it can't serve as
    // the length of mName.
    EXPECT_EQ(b->mNameLength, 64);
    EXPECT_EQ(mPlot.FindCurve("Speed"), a);
    // Curve names are matched with their case.
    EXPECT_EQ(mPlot.FindCurve("speed"), nullptr);
    EXPECT_TRUE(mPlot.RemoveCurve("Speed"));
    EXPECT_FALSE(mPlot.RemoveCurve("Speed"));
    EXPECT_EQ(mPlot.GetCurveCount(), 1u);
    // Removing the first curve moves the head of the list to the next one, and the pointer
    // returned for that curve earlier stays valid.
    EXPECT_EQ(mPlot.GetFirstCurve(), b);
    mPlot.Clear();
    EXPECT_EQ(mPlot.GetCurveCount(), 0u);
    EXPECT_EQ(mPlot.GetFirstCurve(), nullptr);
}

} // namespace
} // namespace qortest
