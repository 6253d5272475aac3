/*
 * Plots curves through the debug drawing interface. Each curve hands out its samples through two
 * delegates, one for the index range and one for a single sample, and the points themselves are
 * not stored here. Update compares each range with the one it saw last, reads the new samples and
 * keeps averages and the fitted window current. Render draws from those cached ranges and reads
 * the samples again, so it shows the range the latest Update found. The curves share one window,
 * and RecomputeS2V has to follow a change of window or viewport because the cached scale depends
 * on both.
 */
#include "vyn/dbg/GuiPlot2D.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "vyn/GuiDebug.h"
#include "vyn/mem/memory.h"

namespace qor::vyn::dbg {

namespace {

using Vec2 = CGuiPlot2D::Vec2;
using Vec4 = CGuiPlot2D::Vec4;

// Keeps one axis of the window scalable: a non-finite limit resets the axis
// to 0 .. 1, limits are held within half the float range so that their
// difference stays finite, and equal limits (what fitting a constant value
// gives) are widened around the value by half its size, at least 0.5, so
// that the line stands in the middle of the plot.
void SoundAxis(float& lo, float& hi)
{
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        lo = 0.f;
        hi = 1.f;
        return;
    }
    // Clamping comes before the equality test because it can make two huge limits equal. The half
    // width grows with the value, since a fixed 0.5 would vanish in float rounding at large sizes:
    // 10 .. 10 becomes 5 .. 15, and 0 .. 0 becomes -0.5 .. 0.5.
    constexpr float kLimit = FLT_MAX * 0.5f;
    lo = std::fmin(std::fmax(lo, -kLimit), kLimit);
    hi = std::fmin(std::fmax(hi, -kLimit), kLimit);
    if (lo == hi) {
        const float half = std::fmax(0.5f, std::fabs(lo) * 0.5f);
        lo -= half;
        hi += half;
    }
}

bool Finite(const Vec2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

} // namespace

void CGuiPlot2D::TCurveDesc::SetName(const char* name)
{
    if (!name) name = "";
    const std::size_t length = std::strlen(name);
    if (length < sizeof(mName)) std::memcpy(mName, name, length + 1);
    mNameLength = static_cast<std::int32_t>(length);
}

void CGuiPlot2D::TCurveDesc::SetSampleDelegates(const void* value, const RangeDelegate& getRange,
                                                const SampleDelegate& getSample)
{
    mBindPoint = value;
    mGetRange = getRange;
    mGetSample = getSample;
}

// Update calls this when a curve reports no samples. With both indices at 0xFFFFFFFF, a later
// range that starts and ends elsewhere counts as new and is read from its first sample.
void CGuiPlot2D::TCurveDesc::Clear()
{
    mRangeResult = 0;
    mFirst = 0xFFFFFFFFu;
    mLast = 0xFFFFFFFFu;
    mSum = Vec2{0.f, 0.f};
    mAverage = Vec2{0.f, 0.f};
}

// Adds the samples after `from` up to and including `to`; `start` already holds the sum up to
// `from`. With samples 2, 4, 6, 8 at 0 .. 3, start is 2, the sum 20 and the average 5. When 10 and
// 12 are appended, the call goes from 3 to 5 with start 20 and gives 42 / 6 = 7. The loop ends on
// equality, so `to` must be reachable by counting up.
void CGuiPlot2D::TCurveDesc::RecomputeAverage(unsigned int from, unsigned int to, const Vec2& start, unsigned int count)
{
    Vec2 sum = start;
    for (unsigned int i = from; i != to;) {
        ++i;
        const Vec2 s = mGetSample(static_cast<int>(i));
        sum.x += s.x;
        sum.y += s.y;
    }
    mSum = sum;
    const float n = static_cast<float>(count);
    mAverage = Vec2{sum.x / n, sum.y / n};
}

CGuiPlot2D::CGuiPlot2D()
{
    // The list is a ring with mCurves as its fixed end: linked to itself it is empty, and linking
    // or unlinking a curve needs no null checks.
    mCurves.mNext = &mCurves;
    mCurves.mPrev = &mCurves;
}

CGuiPlot2D::~CGuiPlot2D() { Clear(); }

void CGuiPlot2D::SetColors(const Vec4& frame, const Vec4& labels)
{
    mFrameColor = frame;
    mLabelColor = labels;
}

void CGuiPlot2D::SetViewport(const Vec2& min, const Vec2& max)
{
    mViewportMin = min;
    mViewportMax = max;
    RecomputeS2V();
}

void CGuiPlot2D::SetWindow(const Vec2& min, const Vec2& max)
{
    mWindowMin = min;
    mWindowMax = max;
    RecomputeS2V();
}

void CGuiPlot2D::RecomputeS2V()
{
    SoundAxis(mWindowMin.x, mWindowMax.x);
    SoundAxis(mWindowMin.y, mWindowMax.y);
    mScale.x = (mViewportMax.x - mViewportMin.x) / (mWindowMax.x - mWindowMin.x);
    // The y scale is negative because screen y grows downwards. With a viewport of 100 .. 200 and
    // a window of 0 .. 10 it is -10, so TransformS2V puts 0 at 200 and 10 at 100. SoundAxis has
    // run before the division, so the window has no zero width.
    mScale.y = -(mViewportMax.y - mViewportMin.y) / (mWindowMax.y - mWindowMin.y);
}

Vec2 CGuiPlot2D::TransformS2V(const Vec2& p) const
{
    return Vec2{mViewportMin.x + (p.x - mWindowMin.x) * mScale.x, mViewportMax.y + (p.y - mWindowMin.y) * mScale.y};
}

// Links the new curve in before the ring's end, so curves keep the order they were added in, which
// is also the order of their name rows. The plot owns the curve. A name used twice is accepted,
// and FindCurve then returns the earlier one.
CGuiPlot2D::TCurveDesc* CGuiPlot2D::AddCurve(const char* name)
{
    TCurveDesc* curve = mem::New<TCurveDesc>();
    if (!curve) return nullptr;
    curve->SetName(name);
    curve->mPrev = mCurves.mPrev;
    curve->mNext = &mCurves;
    mCurves.mPrev->mNext = curve;
    mCurves.mPrev = curve;
    ++mCurveCount;
    return curve;
}

CGuiPlot2D::TCurveDesc* CGuiPlot2D::FindCurve(const char* name) const
{
    if (!name) return nullptr;
    for (TCurveDesc* c = mCurves.mNext; c != &mCurves; c = c->mNext)
        if (std::strcmp(c->mName, name) == 0) return c;
    return nullptr;
}

bool CGuiPlot2D::RemoveCurve(const char* name)
{
    TCurveDesc* curve = FindCurve(name);
    return curve ? RemoveCurve(curve) : false;
}

// Deletes the curve, so pointers to it from AddCurve or FindCurve are dead afterwards. It must be
// a curve linked into this plot, since the count drops without a check.
bool CGuiPlot2D::RemoveCurve(TCurveDesc* curve)
{
    curve->mPrev->mNext = curve->mNext;
    curve->mNext->mPrev = curve->mPrev;
    --mCurveCount;
    mem::Delete(curve);
    return true;
}

void CGuiPlot2D::Clear()
{
    while (mCurves.mNext != &mCurves) (void)RemoveCurve(mCurves.mNext);
}

// Widens lo .. hi by the samples after `from` up to `to`, then stores it for the fitted axes only.
// A NaN sample fails each comparison and changes nothing.
void CGuiPlot2D::FitWindow(const TCurveDesc& curve, unsigned int from, unsigned int to, Vec2 lo, Vec2 hi)
{
    for (unsigned int i = from; i != to;) {
        ++i;
        const Vec2 s = curve.mGetSample(static_cast<int>(i));
        if (s.x < lo.x)
            lo.x = s.x;
        else if (s.x > hi.x)
            hi.x = s.x;
        if (s.y < lo.y)
            lo.y = s.y;
        else if (s.y > hi.y)
            hi.y = s.y;
    }
    if (mFlags & ePlotFitX) {
        mWindowMin.x = lo.x;
        mWindowMax.x = hi.x;
    }
    if (mFlags & ePlotFitY) {
        mWindowMin.y = lo.y;
        mWindowMax.y = hi.y;
    }
    // Runs after the fit and also on an axis that is not fitted: -3 .. 5 becomes -5 .. 5.
    if (mFlags & ePlotSymmetricX) {
        const float m = std::fmax(std::fabs(mWindowMin.x), std::fabs(mWindowMax.x));
        mWindowMin.x = -m;
        mWindowMax.x = m;
    }
    if (mFlags & ePlotSymmetricY) {
        const float m = std::fmax(std::fabs(mWindowMin.y), std::fabs(mWindowMax.y));
        mWindowMin.y = -m;
        mWindowMax.y = m;
    }
    RecomputeS2V();
}

void CGuiPlot2D::Update()
{
    const bool averaging = (mFlags & (ePlotAverageX | ePlotAverageY)) != 0;
    const bool fitting = (mFlags & (ePlotFitX | ePlotFitY)) != 0;
    unsigned int k = 0;
    for (TCurveDesc* c = mCurves.mNext; c != &mCurves; c = c->mNext, ++k) {
        unsigned int first = 0, last = 0;
        const unsigned int r = c->mGetRange(first, last);
        if (r == 0) {
            c->Clear();
            continue;
        }
        if (first == c->mFirst) {
            if (last == c->mLast) continue;
            // Samples were appended: only they are read.
            if (averaging) c->RecomputeAverage(c->mLast, last, c->mSum, last + 1 - first);
            if (fitting) FitWindow(*c, c->mLast, last, mWindowMin, mWindowMax);
            c->mRangeResult = r;
            c->mLast = last;
            continue;
        }
        if (last == c->mLast) continue;
        if (averaging) {
            const Vec2 s = c->mGetSample(static_cast<int>(first));
            c->RecomputeAverage(first, last, s, last + 1 - first);
        }
        if (fitting) {
            // The first curve restarts the fit from its own first sample, so the window can shrink
            // again; the later ones only widen what stands there.
            if (k == 0) {
                const Vec2 s = c->mGetSample(static_cast<int>(first));
                FitWindow(*c, first, last, s, s);
            } else {
                FitWindow(*c, first, last, mWindowMin, mWindowMax);
            }
        }
        c->mRangeResult = r;
        c->mFirst = first;
        c->mLast = last;
    }
}

void CGuiPlot2D::Render(IGuiDebugObj* d) const
{
    if (!d) return;
    if (mFlags & ePlotFrame) d->DrawBox2D(mViewportMin, mViewportMax, mFrameColor, Vec4{0.f, 0.f, 0.f, 0.f});

    const Vec2 cell{static_cast<float>(d->GetCharWidth()), static_cast<float>(d->GetCharHeight())};
    const Vec2 o{-0.5f * cell.x, -0.5f * cell.y};
    const float scale = 1.0f;
    char text[32];
    auto write = [&](float x, float y, const char* t, const Vec4& color) {
        d->DrawText(Vec2{x + o.x, y + o.y}, t, false, color, scale);
    };

    if (mFlags & ePlotLimitLabels) {
        std::snprintf(text, sizeof(text), "%.4g", static_cast<double>(mWindowMin.x));
        write(mViewportMin.x, mViewportMax.y, text, mLabelColor);
        // The character count moves the label left so that it ends near the right edge.
        const int n = std::snprintf(text, sizeof(text), "%.4g", static_cast<double>(mWindowMax.x));
        write(mViewportMax.x - static_cast<float>(n) * cell.x, mViewportMax.y, text, mLabelColor);
        std::snprintf(text, sizeof(text), "%.4g", static_cast<double>(mWindowMax.y));
        write(mViewportMax.x, mViewportMin.y, text, mLabelColor);
        std::snprintf(text, sizeof(text), "%.4g", static_cast<double>(mWindowMin.y));
        write(mViewportMax.x, mViewportMax.y - cell.y, text, mLabelColor);
    }

    unsigned int k = 0;
    for (const TCurveDesc* c = mCurves.mNext; c != &mCurves; c = c->mNext, ++k) {
        if (c->mRangeResult != 0) {
            // Uses the range stored by Update, so the delegates must still be able to deliver
            // those samples here.
            Vec2 prev = TransformS2V(c->mGetSample(static_cast<int>(c->mFirst)));
            for (unsigned int i = c->mFirst; i != c->mLast;) {
                ++i;
                const Vec2 next = TransformS2V(c->mGetSample(static_cast<int>(i)));
                // A sample of no finite position (NaN, infinity) breaks the line.
                if (Finite(prev) && Finite(next)) d->DrawLine(prev, next, c->mColor);
                prev = next;
            }
        }
        if (mFlags & (ePlotAverageX | ePlotAverageY)) {
            const Vec4 half{0.5f * c->mColor.x, 0.5f * c->mColor.y, 0.5f * c->mColor.z, 0.5f * c->mColor.w};
            if (mFlags & ePlotAverageX) {
                const Vec2 a = TransformS2V(Vec2{c->mAverage.x, mWindowMin.y});
                const Vec2 b = TransformS2V(Vec2{c->mAverage.x, mWindowMax.y});
                if (Finite(a) && Finite(b)) d->DrawLine(a, b, half);
            }
            if (mFlags & ePlotAverageY) {
                const Vec2 a = TransformS2V(Vec2{mWindowMin.x, c->mAverage.y});
                const Vec2 b = TransformS2V(Vec2{mWindowMax.x, c->mAverage.y});
                if (Finite(a) && Finite(b)) d->DrawLine(a, b, half);
            }
            if (mFlags & ePlotAverageText) {
                std::snprintf(text, sizeof(text), "%.4g", static_cast<double>(c->mAverage.y));
                const float y = TransformS2V(Vec2{mWindowMin.x, c->mAverage.y}).y;
                if (std::isfinite(y)) write(mViewportMax.x, y - cell.y, text, half);
            }
        }
        // Names are stacked at the top right, one row per curve, each moved left by its own
        // length.
        write(mViewportMax.x - (static_cast<float>(c->mNameLength) + 0.5f) * cell.x,
              mViewportMin.y + static_cast<float>(k) * cell.y, c->mName, c->mColor);
    }
}

} // namespace qor::vyn::dbg
