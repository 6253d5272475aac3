// The leaf control and the control with children.
#include "vyn/dbg/dsk/Ctrl.h"

#include "vyn/GuiDebug.h"
#include "vyn/mem/memory.h"

namespace qor::vyn::dbg::dsk {

// Keeps a tree of screen controls and passes time, drawing and input through it. CSimpleCtrl holds
// a place relative to its parent, a size and state bits; CComplexCtrl adds children, chained
// through their sibling links. Updates and drawing handle the parent first and skip the children
// of an inactive or hidden one. Input goes to the focused child first, then for the mouse to
// children under the pointer, and last to the control's own handlers. Borders count as inside
// here, so where two children touch, the earlier one is asked first.
bool Contains(const Vec2& pos, const Vec2& sizes, const Vec2& p)
{
    return pos.x <= p.x && p.x <= pos.x + sizes.x && pos.y <= p.y && p.y <= pos.y + sizes.y;
}

bool CSimpleCtrl::SetFlags(int flags)
{
    mFlags = flags;
    return true;
}

bool CSimpleCtrl::SetPosRel(const Vec2& pos)
{
    mPosRel = pos;
    if (mParent) (void)mParent->NotifyChildChange(this, eChangePosition);
    return true;
}

bool CSimpleCtrl::SetSizes(const Vec2& sizes)
{
    mSizes = sizes;
    if (mParent) (void)mParent->NotifyChildChange(this, eChangeSize);
    return true;
}

Vec2 CSimpleCtrl::GetPosAbs() const
{
    // The places up the chain, summed from the top down as the parents would
    // sum them (the same float roundings); a chain deeper than the list asks
    // the parent above it.
    if (!mParent) return mPosRel;
    constexpr int kDepth = 32;
    Vec2 rel[kDepth];
    int n = 0;
    const ICtrl* top = nullptr;
    for (const ICtrl* c = mParent; c; c = c->GetParent()) {
        // Beyond 32 parents the next one up is asked for its absolute place, which already
        // includes its own.
        if (n == kDepth) {
            top = c;
            break;
        }
        rel[n++] = c->GetPosRel();
    }
    // mParent is set, so rel holds at least one entry. A root at x 100, a parent at 10 and an own
    // place of 5 give 100, 110, then 115.
    Vec2 sum = top ? top->GetPosAbs() : rel[--n];
    while (n > 0) {
        const Vec2& r = rel[--n];
        sum = Vec2(sum.x + r.x, sum.y + r.y);
    }
    return Vec2(sum.x + mPosRel.x, sum.y + mPosRel.y);
}

bool CSimpleCtrl::SetParent(ICtrl* parent)
{
    mParent = parent;
    return true;
}

bool CSimpleCtrl::SetNextSibling(ICtrl* next)
{
    mNextSibling = next;
    return true;
}

// Drops only this control's own links. A list that still points at it must be relinked first, as
// RemoveChild does.
bool CSimpleCtrl::UnlinkParentAndSibling()
{
    (void)SetParent(nullptr);
    (void)SetNextSibling(nullptr);
    return true;
}

// The true result accepts the focus; CComplexCtrl does not keep a child as focused without it.
bool CSimpleCtrl::OnFocusGained()
{
    mHasFocus = true;
    return true;
}

void CSimpleCtrl::SetVisible(bool visible) { mState = visible ? (mState | kVisible) : (mState & ~kVisible); }

void CSimpleCtrl::SetActive(bool active) { mState = active ? (mState | kActive) : (mState & ~kActive); }

bool CSimpleCtrl::OnKeyboardEvent(const input::TKeyboardEvent& e)
{
    if (!IsActive()) return false;
    if (e.mEvent == input::eKeyPressed) return OnKeyPressed(e.mKey, e);
    if (e.mEvent == input::eKeyReleased) return OnKeyReleased(e.mKey, e);
    return false;
}

bool CSimpleCtrl::OnMouseEvent(const input::TMouseEvent& e)
{
    const Vec2 p(static_cast<float>(e.mX), static_cast<float>(e.mY));
    // An opaque control takes events inside its box even when it is inactive or its handler
    // declines.
    const bool taken = (GetFlags() & eCtrlMouseOpaque) != 0 && Contains(p);
    if (!IsActive()) return taken;
    const int buttons = static_cast<int>(e.mButtons);
    bool result = false;
    switch (e.mAction) {
    case input::eMousePress: result = OnMouseButtonPressed(p, buttons, e); break;
    case input::eMouseRelease: result = OnMouseButtonReleased(p, buttons, e); break;
    case input::eMouseMove: result = OnMouseMove(p, e); break;
    default: break;
    }
    // A click may have destroyed the control: only locals from here on.
    return taken || result;
}

bool CSimpleCtrl::Update(double dt)
{
    if (!IsActive()) return false;
    mTime += dt;
    return true;
}

bool CSimpleCtrl::Draw(IGuiDebugObj* d)
{
    // False also keeps CComplexCtrl from drawing the children; a control without a background
    // still returns true.
    if (!IsVisible() || !d) return false;
    // Most controls (layouts, buttons, texts) draw no background: their
    // place is not summed up the parent chain for nothing.
    if (mColor.w > 0.0f || (mHasFocus && (GetFlags() & eCtrlFocusFrame) != 0)) DrawBackground(d, GetPosAbs());
    return true;
}

void CSimpleCtrl::DrawBackground(IGuiDebugObj* d, const Vec2& a)
{
    const Vec2 s = GetSizes();
    const Vec4 none(0.0f, 0.0f, 0.0f, 0.0f);
    // The frame lies 2 units outside the box: place (10, 10) and size (50, 20) give corners (8, 8)
    // and (62, 32).
    if (mHasFocus && (GetFlags() & eCtrlFocusFrame) != 0)
        d->DrawBox2D(Vec2(a.x - 2.0f, a.y - 2.0f), Vec2(a.x + s.x + 2.0f, a.y + s.y + 2.0f), none,
                     Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    // Most controls (layouts, buttons, texts) are transparent: the box
    // would draw nothing, so it is not queued at all.
    if (mColor.w > 0.0f) d->DrawBox2D(a, Vec2(a.x + s.x, a.y + s.y), none, mColor);
}

CComplexCtrl::~CComplexCtrl()
{
    if (mOwnsChildren) RemoveAndDeleteChildren();
}

bool CComplexCtrl::AddChild(ICtrl* child)
{
    // The child must arrive unlinked and not yet in the list: its own sibling link is not reset,
    // so old siblings would come along.
    if (!child) return false;
    if (!mFirstChild) {
        mFirstChild = child;
    } else {
        ICtrl* last = mFirstChild;
        while (ICtrl* next = last->GetNextSibling()) last = next;
        (void)last->SetNextSibling(child);
    }
    (void)child->SetParent(this);
    return true;
}

bool CComplexCtrl::RemoveChild(ICtrl* child)
{
    if (!child || !mFirstChild) return false;
    if (mFirstChild == child) {
        mFirstChild = child->GetNextSibling();
    } else {
        ICtrl* previous = mFirstChild;
        while (previous && previous->GetNextSibling() != child) previous = previous->GetNextSibling();
        if (!previous) return false;
        (void)previous->SetNextSibling(child->GetNextSibling());
    }
    // The child is not deleted but left to the caller, and it loses the focus without an
    // OnFocusLost call.
    if (mFocusedChild == child) mFocusedChild = nullptr;
    (void)child->UnlinkParentAndSibling();
    return true;
}

bool CComplexCtrl::OnFocusGained()
{
    mHasFocus = true;
    return true;
}

void CComplexCtrl::OnFocusLost()
{
    // Passes the loss down the whole chain of focused children.
    if (mFocusedChild) mFocusedChild->OnFocusLost();
    mFocusedChild = nullptr;
    mHasFocus = false;
}

bool CComplexCtrl::OnKeyboardEvent(const input::TKeyboardEvent& e)
{
    if (!IsActive()) return false;
    if (mFocusedChild && mFocusedChild->OnKeyboardEvent(e)) return true;
    return CSimpleCtrl::OnKeyboardEvent(e);
}

bool CComplexCtrl::OnMouseEvent(const input::TMouseEvent& e)
{
    if (!IsActive()) return false;
    const Vec2 p(static_cast<float>(e.mX), static_cast<float>(e.mY));
    // A taken event returns at once: its handler may have destroyed this
    // control (a window closed by its own button).
    if (mFocusedChild && mFocusedChild->OnMouseEvent(e)) return true;
    // A handler that declines must leave its control alive, as the loop reads its sibling link
    // next.
    for (ICtrl* c = mFirstChild; c; c = c->GetNextSibling()) {
        if (!dsk::Contains(c->GetPosAbs(), c->GetSizes(), p)) continue;
        // The old focus goes first; if c refuses it, no child has it. A press over no child leaves
        // the focus as it was.
        if (e.mAction == input::eMousePress && c != mFocusedChild) {
            if (mFocusedChild) mFocusedChild->OnFocusLost();
            mFocusedChild = nullptr;
            if (c->OnFocusGained()) mFocusedChild = c;
        }
        if (c->OnMouseEvent(e)) return true;
    }
    return CSimpleCtrl::OnMouseEvent(e);
}

bool CComplexCtrl::Update(double dt)
{
    if (!CSimpleCtrl::Update(dt)) return false;
    (void)Rec_Update(dt);
    return true;
}

bool CComplexCtrl::Draw(IGuiDebugObj* d)
{
    if (!CSimpleCtrl::Draw(d)) return false;
    (void)Rec_Draw(d);
    return true;
}

void CComplexCtrl::RemoveAndDeleteChildren()
{
    mFocusedChild = nullptr;
    ICtrl* c = mFirstChild;
    mFirstChild = nullptr;
    while (c) {
        // Read before unlinking, which clears the link.
        ICtrl* next = c->GetNextSibling();
        (void)c->UnlinkParentAndSibling();
        mem::Delete(c);
        c = next;
    }
}

bool CComplexCtrl::Rec_Update(double dt)
{
    // Results are ignored, so an inactive child does not hold up its siblings.
    for (ICtrl* c = mFirstChild; c; c = c->GetNextSibling()) (void)c->Update(dt);
    return true;
}

bool CComplexCtrl::Rec_Draw(IGuiDebugObj* d)
{
    // Later children are drawn after earlier ones, while mouse events ask the earlier ones first.
    for (ICtrl* c = mFirstChild; c; c = c->GetNextSibling()) (void)c->Draw(d);
    return true;
}

} // namespace qor::vyn::dbg::dsk
