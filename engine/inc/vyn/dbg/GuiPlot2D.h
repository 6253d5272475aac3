#pragma once
// A plot of (x, y) curves in a screen rectangle, drawn through the debug-draw
// interface, with optional range fitting, running averages, range labels and
// a legend.
//
// The plot owns no samples: each curve reads them on demand through two
// delegates, one that gives the valid index range and one that gives the
// sample at an index. Averages and fitting are incremental: while a curve's
// first index stays put, only the samples appended since the last update are
// read. A curve's delegates must stay valid while the curve exists.
//
// The window (the data values at the rectangle's edges) is never degenerate
// when scaled: an axis whose limits are equal is widened around its value,
// and an axis with a non-finite limit is reset to 0 .. 1, so the scale is
// always finite. Points that map to non-finite screen positions are not
// drawn. Plain object (no virtual operations); main thread only.
#include <cstdint>

#include "dtl/delegate.h"
#include "numeric/vector.h"

namespace qor::vyn::dbg {

class IGuiDebugObj;

// Option bits of CGuiPlot2D::SetFlags.
enum EGuiPlot2DFlags : unsigned int {
    ePlotFrame = 0x1,         // outline the rectangle in the frame colour
    ePlotAverageX = 0x20,     // keep averages; a vertical line at each average x
    ePlotAverageY = 0x40,     // keep averages; a horizontal line at each average y
    ePlotAverageText = 0x80,  // each average y written by the right edge (with 0x20 or 0x40)
    ePlotLimitLabels = 0x100, // the window's four limits written at the corners
    ePlotFitX = 0x200,        // fit the window's x range to the samples
    ePlotFitY = 0x400,        // fit the window's y range to the samples
    ePlotSymmetricX = 0x800,  // when fitting, x symmetric around 0
    ePlotSymmetricY = 0x1000, // when fitting, y symmetric around 0
};

class CGuiPlot2D {
public:
    using Vec2 = ::qor::GVec2<float>;
    using Vec4 = ::qor::GVec4<float>;
    using RangeDelegate = ::qor::dtl::delegate<unsigned int(unsigned int& first, unsigned int& last)>;
    using SampleDelegate = ::qor::dtl::delegate<Vec2(int index)>;

    struct TCurveDesc {
        TCurveDesc* mNext = nullptr;
        TCurveDesc* mPrev = nullptr;
        char mName[64] = "Unnamed";
        std::int32_t mNameLength = 7;
        Vec4 mColor{1.f, 1.f, 1.f, 1.f};
        const void* mBindPoint = nullptr;
        RangeDelegate mGetRange;
        SampleDelegate mGetSample;
        std::uint32_t mRangeResult = 0; // last answer of mGetRange; 0: nothing to draw
        std::uint32_t mFirst = 0xFFFFFFFFu;
        std::uint32_t mLast = 0xFFFFFFFFu;
        Vec2 mSum{0.f, 0.f};
        Vec2 mAverage{0.f, 0.f};

        // Copies the name when it fits in mName with its terminator; a longer
        // name keeps the old text while mNameLength takes the long length.
        void SetName(const char* name);
        void SetColor(const Vec4& color) { mColor = color; }
        // The word a binder points its delegates' object at: the delegates'
        // member functions read the bound value (set below) from it.
        const void** GetDelegateBindPoint() { return &mBindPoint; }
        void SetSampleDelegates(const void* value, const RangeDelegate& getRange, const SampleDelegate& getSample);
        // Forgets the processed range, the sum and the average.
        void Clear();
        // mSum = start plus the samples from+1 .. to; mAverage = mSum / count.
        void RecomputeAverage(unsigned int from, unsigned int to, const Vec2& start, unsigned int count);
    };

    CGuiPlot2D();
    ~CGuiPlot2D();
    CGuiPlot2D(const CGuiPlot2D&) = delete;
    CGuiPlot2D& operator=(const CGuiPlot2D&) = delete;

    void SetFlags(unsigned int flags) { mFlags = flags; }
    unsigned int GetFlags() const { return mFlags; }
    void SetColors(const Vec4& frame, const Vec4& labels);
    void SetViewport(const Vec2& min, const Vec2& max);
    void SetWindow(const Vec2& min, const Vec2& max);
    const Vec2& GetWindowMin() const { return mWindowMin; }
    const Vec2& GetWindowMax() const { return mWindowMax; }
    const Vec2& GetScale() const { return mScale; }
    // Widens a degenerate window (see the top of this file), then derives the scale.
    void RecomputeS2V();
    // Data to screen.
    Vec2 TransformS2V(const Vec2& p) const;

    // A new curve appended to the list, named `name` (see TCurveDesc::SetName);
    // null when out of memory. Its colour and delegates are set by the caller
    // before the next draw.
    [[nodiscard]] TCurveDesc* AddCurve(const char* name);
    // The first curve whose name equals `name` exactly, or null.
    TCurveDesc* FindCurve(const char* name) const;
    // Unlinks and frees the first curve named `name`; false when there is none.
    bool RemoveCurve(const char* name);
    // Unlinks and frees `curve` (one of this plot's); true.
    bool RemoveCurve(TCurveDesc* curve);
    void Clear();
    unsigned int GetCurveCount() const { return mCurveCount; }
    TCurveDesc* GetFirstCurve() const { return mCurves.mNext != &mCurves ? mCurves.mNext : nullptr; }

    // Reads new samples: averages and fitting.
    void Update();
    // Draws the frame, labels, curves, averages and legend through d (null: nothing).
    void Render(IGuiDebugObj* d) const;
    void Draw(IGuiDebugObj* d)
    {
        Update();
        Render(d);
    }

private:
    // Grows the window by the samples from+1 .. to of a curve, from (lo, hi).
    void FitWindow(const TCurveDesc& curve, unsigned int from, unsigned int to, Vec2 lo, Vec2 hi);

    unsigned int mFlags = ePlotFrame;
    Vec2 mViewportMin{0.f, 0.f};
    Vec2 mViewportMax{1.f, 1.f};
    Vec2 mWindowMin{0.f, 0.f};
    Vec2 mWindowMax{1.f, 1.f};
    Vec4 mFrameColor{1.f, 1.f, 1.f, 1.f};
    Vec4 mLabelColor{1.f, 1.f, 1.f, 1.f};
    Vec2 mScale{1.f, -1.f};
    TCurveDesc mCurves; // list head: the circle's sentinel, never a curve
    unsigned int mCurveCount = 0;
};

} // namespace qor::vyn::dbg
