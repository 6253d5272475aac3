// The column, row and stack layouts.
#include "vyn/dbg/dsk/Layout.h"

namespace qor::vyn::dbg::dsk {

ILayoutCtrl::ILayoutCtrl() { mColor = Vec4(0.0f, 0.0f, 0.0f, 0.0f); }

bool ILayoutCtrl::SetSizes(const Vec2& sizes)
{
    // An unchanged size notifies no one: layouts set their size on every
    // update.
    if (sizes == mSizes) return true;
    mSizes = sizes;
    if (mParent) (void)mParent->NotifyChildChange(this, eChangeSize);
    NotifyChangeSizes();
    return true;
}

// Tells whether the change affects the layout, but moves nothing itself; the new arrangement comes
// with the next Update.
bool ILayoutCtrl::NotifyChildChange(ICtrl*, int kind) { return (kind & (eChangePosition | eChangeSize)) != 0; }

bool ILayoutCtrl::Update(double dt)
{
    const bool result = CComplexCtrl::Update(dt);
    // Children are updated first, so nested layouts have settled their sizes before this one
    // measures them.
    RecomputeLayout();
    return result;
}

namespace {

float Max(float a, float b) { return a > b ? a : b; }

// A column (axis 1) or a row (axis 0): children one after another along the
// axis, each given the common extent across it.
void LineLayout(ILayoutCtrl& self, ICtrl* first, const Vec2& mb, const Vec2& me, float gap, bool column)
{
    Vec2 cursor = mb;
    Vec2 extent(0.0f, 0.0f);
    // First pass: place the children and measure. With no margins, a gap of 3 and children of 40
    // by 10 and 60 by 20, a column puts them at y 0 and 13 and reaches an extent of 60 by 33. The
    // gap is left out after the last child.
    for (ICtrl* c = first; c; c = c->GetNextSibling()) {
        (void)c->SetPosRel(cursor);
        const Vec2 n = c->GetNaturalSizes();
        const Vec2 r = c->GetPosRel();
        const bool more = c->GetNextSibling() != nullptr;
        if (column) {
            const float h = more ? n.y + gap : n.y;
            extent = Vec2(Max(extent.x, r.x + n.x), Max(extent.y, r.y + h));
            cursor.y += h;
        } else {
            const float w = more ? n.x + gap : n.x;
            extent = Vec2(Max(extent.x, r.x + w), Max(extent.y, r.y + n.y));
            cursor.x += w;
        }
    }
    // The common extent is known only after the first pass, hence the second loop. In the example
    // both children become 60 wide and keep their heights.
    for (ICtrl* c = first; c; c = c->GetNextSibling()) {
        const Vec2 n = c->GetNaturalSizes();
        (void)c->SetSizes(column ? Vec2(extent.x, n.y) : Vec2(n.x, extent.y));
    }
    (void)self.SetSizes(Vec2(extent.x + mb.x + me.x, extent.y + mb.y + me.y));
}

} // namespace

void CVerticalLayoutCtrl::RecomputeLayout()
{
    LineLayout(*this, mFirstChild, mMarginBegin, mMarginEnd, mSpacing, true);
}

void CHorizontalLayoutCtrl::RecomputeLayout()
{
    LineLayout(*this, mFirstChild, mMarginBegin, mMarginEnd, mSpacing, false);
}

void CFrameLayoutCtrl::RecomputeLayout()
{
    Vec2 extent(0.0f, 0.0f);
    // All children share one position and keep their sizes; the largest width and height count
    // separately. Children of 40 by 10 and 30 by 50 need 40 by 50 plus margins. With no children
    // only the margins remain.
    for (ICtrl* c = mFirstChild; c; c = c->GetNextSibling()) {
        (void)c->SetPosRel(mMarginBegin);
        const Vec2 n = c->GetNaturalSizes();
        extent = Vec2(Max(extent.x, n.x), Max(extent.y, n.y));
    }
    (void)SetSizes(Vec2(extent.x + mMarginBegin.x + mMarginEnd.x, extent.y + mMarginBegin.y + mMarginEnd.y));
}

} // namespace qor::vyn::dbg::dsk
