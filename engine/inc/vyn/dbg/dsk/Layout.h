#pragma once
// Layouts: controls that place their children and size themselves after
// them on every update (after the children were updated, so one update
// settles a whole tree).
#include "vyn/dbg/dsk/Ctrl.h"

namespace qor::vyn::dbg::dsk {

// Margins (left and top, right and bottom) and the gap between consecutive
// children. Defaults: transparent, margins 0, spacing 10.
class ILayoutCtrl : public CComplexCtrl {
public:
    ILayoutCtrl();

    // Stores and notifies only when the size changes; true either way.
    bool SetSizes(const Vec2& sizes) override;
    // True for a position or size change.
    bool NotifyChildChange(ICtrl* child, int kind) override;
    // The children's update, then RecomputeLayout, whatever changed.
    bool Update(double dt) override;

    virtual void RecomputeLayout() = 0;
    virtual void NotifyChangeSizes() = 0;

    void SetMargins(const Vec2& begin, const Vec2& end)
    {
        mMarginBegin = begin;
        mMarginEnd = end;
    }
    void SetSpacing(float spacing) { mSpacing = spacing; }
    float GetSpacing() const { return mSpacing; }

protected:
    Vec2 mMarginBegin{0.0f, 0.0f};
    Vec2 mMarginEnd{0.0f, 0.0f};
    float mSpacing = 10.0f;
};

// A column: children top to bottom, all as wide as the widest. Spacing 3.
class CVerticalLayoutCtrl : public ILayoutCtrl {
public:
    CVerticalLayoutCtrl() { mSpacing = 3.0f; }
    void RecomputeLayout() override;
    void NotifyChangeSizes() override {}
};

// A row: children left to right, all as high as the highest.
class CHorizontalLayoutCtrl : public ILayoutCtrl {
public:
    void RecomputeLayout() override;
    void NotifyChangeSizes() override {}
};

// A stack: every child at the leading margin, their sizes left alone.
class CFrameLayoutCtrl : public ILayoutCtrl {
public:
    void RecomputeLayout() override;
    void NotifyChangeSizes() override {}
};

} // namespace qor::vyn::dbg::dsk
