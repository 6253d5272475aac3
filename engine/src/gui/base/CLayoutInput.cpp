// The layout's focus, keys, characters and touches: which control holds the
// focus, which one an event goes to, and arrow keys walking the springs.
#include <cmath>

#include "gui/base/CControl.h"
#include "gui/base/CLayout.h"
#include "gui/base/GuiSystem.h"
#include "gui/guiGID.h"

namespace qor::gui {

namespace {

// _Navigate takes the codes 12 to 15 as one range. Code 14 has no name here; it is handled as the
// step back along the horizontal springs.
constexpr std::uint32_t kKeyUp = 12;
constexpr std::uint32_t kKeyDown = 13;
constexpr std::uint32_t kKeyRight = 15;

} // namespace

// The left and top edges belong to the box, the right and bottom edges do not, so two boxes that
// touch never both contain a point. A box without width or height contains none.
bool PointInside(GVec2<float> point, GVec2<float> topLeft, GVec2<float> bottomRight)
{
    return topLeft.x <= point.x && point.x < bottomRight.x && topLeft.y <= point.y && point.y < bottomRight.y;
}

GVec2<float> CLayout::_Relative(const CControl& control, int x, int y) const
{
    const GVec2<float> visible = control.GetVisiblePosition();
    // The control's position is cut to a whole number first, so the result is whole too: x = 105
    // on a control at 100.7 gives 5.
    return GVec2<float>(static_cast<float>(x) - std::trunc(visible.x), static_cast<float>(y) - std::trunc(visible.y));
}

// The old control is blurred before the new one is focused, and setting the same index again calls
// neither. An index of -1 only removes the focus; any other must be below the control count, which
// is not checked here.
void CLayout::_SetFocused(std::int32_t index)
{
    if (mFocused >= 0 && mFocused != index) mControls[mFocused]->Blur();
    if (index >= 0 && index != mFocused) mControls[index]->Focus();
    mFocused = index;
}

bool CLayout::HasFocusableElements() const
{
    for (std::uint32_t i = 0; i < mControlCount; ++i)
        if (mControls[i]->IsFocusable()) return true;
    return false;
}

void CLayout::ReceiveElementFocus(bool fromEnd)
{
    std::int32_t candidate = -1;
    for (std::uint32_t n = 0; n < mControlCount; ++n) {
        const std::uint32_t i = fromEnd ? mControlCount - 1 - n : n;
        if (mControls[i]->IsFocusable()) {
            candidate = static_cast<std::int32_t>(i);
            break;
        }
    }
    // A layout without a focused control is left as it is. Unlike _SetFocused, the calls below
    // also run when the candidate already has the focus, so that control gets a Blur and then a
    // Focus.
    if (candidate < 0 || mFocused < 0) return;
    mControls[mFocused]->Blur();
    mControls[candidate]->Focus();
    mFocused = candidate;
}

// The first call does its work whatever mHasFocus says; after that, repeated calls change nothing.
// Blur leaves mFocused alone, so the focus comes back to the same control here.
void CLayout::Focus()
{
    if (!mHasFocus || mFirstFocusChange) {
        if (mFocused >= 0) mControls[mFocused]->Focus();
        for (std::uint32_t i = 0; i < mControlCount; ++i) mControls[i]->Foreground(false);
    }
    mFirstFocusChange = false;
    mHasFocus = true;
}

void CLayout::Blur()
{
    if (mHasFocus || mFirstFocusChange) {
        if (mFocused >= 0) mControls[mFocused]->Blur();
        // Controls are told whether this is the layout's first focus change, so the flag may only
        // be cleared after the loop.
        for (std::uint32_t i = 0; i < mControlCount; ++i) mControls[i]->Background(mFirstFocusChange);
    }
    mFirstFocusChange = false;
    mHasFocus = false;
}

// ---- Keys -------------------------------------------------------------------------

namespace {

// Omni-focus controls first, then focused ones; the first taker ends it.
template <class F> bool Deliver(CControl* const* controls, std::uint32_t count, F give)
{
    // A control that refuses an event does not stop it from going to the next one. One that has
    // both omni-focus and the focus is asked a second time after refusing.
    for (std::uint32_t i = 0; i < count; ++i)
        if (controls[i]->HasOmniFocus() && give(*controls[i])) return true;
    for (std::uint32_t i = 0; i < count; ++i)
        if (controls[i]->IsFocused() && give(*controls[i])) return true;
    return false;
}

} // namespace

bool CLayout::OnKeyPress(std::uint32_t code)
{
    const auto key = static_cast<vyn::input::EKeyCode>(code);
    if (mBackgroundMarks > 0) return false;
    if (Deliver(mControls, mControlCount, [key](CControl& c) { return c.OnKeyPress(key); })) return true;
    // Arrow keys move the focus only when no control took the key, so a control can use them for
    // itself.
    return _Navigate(code);
}

bool CLayout::OnKeyRelease(std::uint32_t code)
{
    const auto key = static_cast<vyn::input::EKeyCode>(code);
    if (mBackgroundMarks > 0) return false;
    return Deliver(mControls, mControlCount, [key](CControl& c) { return c.OnKeyRelease(key); });
}

// Background marks do not hold characters back as they do keys and touches.
bool CLayout::OnChar(std::uint32_t character)
{
    return Deliver(mControls, mControlCount, [character](CControl& c) { return c.OnChar(character); });
}

// Down and right follow a spring from mFrom to mTo, up and left the other way. With declared
// springs 0-1 and 1-2 and control 1 not focusable, down from 0 first moves the walk to 1, then
// finds 2 and focuses it. The result is true only when a control of this layout got the focus.
bool CLayout::_Navigate(std::uint32_t code)
{
    if (mFocused < 0 || code < kKeyUp || code > kKeyRight) return false;
    const dtl::vector<guiSpring>& springs = (code == kKeyUp || code == kKeyDown) ? mV.mSprings : mH.mSprings;
    const bool forward = code == kKeyDown || code == kKeyRight;
    const auto near = [forward](const guiSpring& s) { return forward ? s.mFrom : s.mTo; };
    const auto far = [forward](const guiSpring& s) { return forward ? s.mTo : s.mFrom; };
    // Each step either finds a control, leaves at the border, gets stuck or
    // moves to another control; bounding the steps by the spring count keeps
    // a walk through a loop of unfocusable controls from going on for ever.
    std::int32_t current = mFocused;
    for (std::uint32_t step = 0; step <= springs.size() + 1; ++step) {
        std::int32_t target = current;
        std::int32_t found = -1;
        const auto take = [&](std::int32_t other) {
            // An index that is no control of this layout is treated like the border, so it is
            // never used to read the array.
            if (other == kSpringBorder || other < 0 || static_cast<std::uint32_t>(other) >= mControlCount)
                target = kSpringBorder;
            else if (mControls[other]->IsFocusable())
                found = other;
            else
                target = other;
        };
        for (const guiSpring& s : springs) {
            if (s.mNavigation && near(s) == current) {
                take(far(s));
                break;
            }
        }
        for (const guiSpring& s : springs) {
            if (s.mDeclared && near(s) == target) {
                take(far(s));
                break;
            }
        }
        if (found >= 0) {
            _SetFocused(found);
            return true;
        }
        // At the border the host is asked to move the focus on; false still goes back, because
        // nothing in this layout took the focus.
        if (target == kSpringBorder) {
            if (mHost) {
                if (forward)
                    mHost->LayoutFocusNext();
                else
                    mHost->LayoutFocusBack();
            }
            return false;
        }
        // No spring led anywhere from this control, so another step would only repeat this one.
        if (target == current) {
            if (forward && mHost) mHost->LayoutFocusNext();
            return false;
        }
        current = target;
    }
    return false;
}

// ---- Touches ----------------------------------------------------------------------

bool CLayout::OnMousePress(std::int32_t x, std::int32_t y, std::uint32_t margin)
{
    if (mBackgroundMarks > 0 || mControlCount == 0) return false;
    const GVec2<float> point(static_cast<float>(x), static_cast<float>(y));
    // The margin counts eighths of the control's size, added on each side: with margin 1, a
    // control at 100 that is 80 wide is hit from 90 up to 190.
    const float grow = static_cast<float>(margin) / 8.0f;
    // Controls are rendered from first to last, so the search runs backwards to let the later one
    // win where they overlap.
    for (std::uint32_t n = mControlCount; n-- > 0;) {
        CControl& control = *mControls[n];
        const GVec2<float> pos = control.GetVisiblePosition();
        const GVec2<float> size = control.GetVisibleSize();
        const GVec2<float> topLeft(pos.x - size.x * grow, pos.y - size.y * grow);
        const GVec2<float> bottomRight(topLeft.x + size.x * (1.0f + 2.0f * grow),
                                       topLeft.y + size.y * (1.0f + 2.0f * grow));
        if (!PointInside(point, topLeft, bottomRight)) continue;
        const GVec2<float> rel = _Relative(control, x, y);
        const std::int32_t index = static_cast<std::int32_t>(n);
        if (control.IsFocusable()) {
            // A focusable control that refuses the press lets the ones before it in the array have
            // a try. Focus and capture change only once it accepts.
            if (!control.OnMousePress(static_cast<int>(rel.x), static_cast<int>(rel.y))) continue;
            if (_ControlMetrics) _ControlMetrics(control.GetName(), rel, true);
            _SetFocused(index);
            mCaptured = index;
            return true;
        }
        if (control.HasOmniFocus()) {
            mCaptured = index;
            if (control.OnMousePress(static_cast<int>(rel.x), static_cast<int>(rel.y))) {
                if (_ControlMetrics) _ControlMetrics(control.GetName(), rel, true);
                return true;
            }
        }
    }
    return false;
}

bool CLayout::OnMouseMove(std::int32_t x, std::int32_t y, std::uint32_t buttons)
{
    if (mBackgroundMarks > 0) return false;
    // The captured control gets each move, even outside its own area, and the move counts as
    // handled whatever the control answers.
    if (mCaptured >= 0 && static_cast<std::uint32_t>(mCaptured) < mControlCount) {
        const GVec2<float> rel = _Relative(*mControls[mCaptured], x, y);
        (void)mControls[mCaptured]->OnMouseMove(static_cast<int>(rel.x), static_cast<int>(rel.y));
        return true;
    }
    // With nothing captured, only a move with a button down can start a drag. The area is the one
    // OnMousePress uses for margin 1, and the first control that accepts the drag is captured.
    if (buttons == 0 || mControlCount == 0) return false;
    const GVec2<float> point(static_cast<float>(x), static_cast<float>(y));
    for (std::uint32_t n = mControlCount; n-- > 0;) {
        CControl& control = *mControls[n];
        const GVec2<float> pos = control.GetVisiblePosition();
        const GVec2<float> size = control.GetVisibleSize();
        const GVec2<float> topLeft(pos.x - size.x * 0.125f, pos.y - size.y * 0.125f);
        const GVec2<float> bottomRight(topLeft.x + size.x * 1.25f, topLeft.y + size.y * 1.25f);
        if (!PointInside(point, topLeft, bottomRight)) continue;
        const GVec2<float> rel = _Relative(control, x, y);
        if (control.OnMouseDrag(static_cast<int>(rel.x), static_cast<int>(rel.y))) {
            mCaptured = static_cast<std::int32_t>(n);
            return true;
        }
    }
    return false;
}

bool CLayout::OnMouseRelease(std::int32_t x, std::int32_t y)
{
    if (mBackgroundMarks > 0 || mCaptured < 0 || static_cast<std::uint32_t>(mCaptured) >= mControlCount) return false;
    const GVec2<float> rel = _Relative(*mControls[mCaptured], x, y);
    (void)mControls[mCaptured]->OnMouseRelease(static_cast<int>(rel.x), static_cast<int>(rel.y));
    // The capture ends only after the control has had its release; later moves then search for a
    // control again.
    mCaptured = -1;
    return true;
}

// ---- Lookup and actions -------------------------------------------------------------

CControl* CLayout::FindControl(const HStrNS& name) const
{
    // The border's name is reserved, so a control that carries it cannot be found by name. When
    // names repeat, the first control wins.
    if (name == gid_border) return nullptr;
    for (std::uint32_t i = 0; i < mControlCount; ++i)
        if (mControls[i]->GetName() == name) return mControls[i];
    return nullptr;
}

std::int32_t CLayout::FindControlIndex(const HStrNS& name) const
{
    if (name == gid_border) return kSpringBorder;
    for (std::uint32_t i = 0; i < mControlCount; ++i)
        if (mControls[i]->GetName() == name) return static_cast<std::int32_t>(i);
    // An unknown name gives the same answer as the border, so callers cannot tell the two apart.
    return kSpringBorder;
}

// The array still belongs to the layout and must not be freed or kept across a load. Either output
// pointer may be null.
void CLayout::GetControls(CControl*** controls, std::uint32_t* count)
{
    if (controls) *controls = mControls;
    if (count) *count = mControlCount;
}

void CLayout::RaiseAction(const HStrNS& action)
{
    if (mHost) mHost->RaiseAction(action);
}

} // namespace qor::gui
