// The list menus' selection, layout along the axis, hit test and keys.
#include "gui/widgets/CMenuBase.h"

#include "gui/base/CCanvas.h"
#include "gui/guiGID.h"
#include "res/CResLock.h"

namespace qor::gui {

// Keeps a list menu's selection in a float property and lets keys, clicks and redraws work on that
// one value. Releasing an arrow key moves the selection by one. A click finds its option by
// walking the layout, stores the index and leaves the action pending until the next redraw, which
// raises it before drawing. No option positions are stored: the hit test and the redraw both add
// up option sizes and the separation, so a change to one walk must be made in the other.
std::uint32_t RealToIndex(float value)
{
    if (!(value > 0.0f)) // negative, zero and NaN
        return 0;
    // A bound value may be anything; converting a float beyond the range is
    // undefined, and index + 1 must stay representable.
    if (value >= 2147483648.0f) return 0x7FFFFFFFu;
    // The fraction is dropped, so 2.9 still means option 2.
    return static_cast<std::uint32_t>(value);
}

void CMenuBase::RegisterProperties()
{
    CControl::RegisterProperties();
    RegisterProperty(ePropSelectedOption, gid_selectedoption, 0.0f, true, eCurveBezier, 100);
    RegisterProperty(ePropOnSelect, gid_onselect, StrId());
    RegisterProperty(ePropHorizontal, gid_horizontal, false);
    RegisterProperty(ePropSeparation, gid_separation, 0.0f);
    RegisterProperty(ePropOffsetX, gid_offset_x, 0.0f);
    RegisterProperty(ePropOffsetY, gid_offset_y, 0.0f);
}

void CMenuBase::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CControl::Init(resource, context, gameDataManager);
    SetPropertyBool(ePropFocusable, true);
    const res::CResLock options = resource.GetType() == res::eDict ? resource(gid_options) : res::CResLock();
    // Without an options array nothing is loaded and mOptionCount keeps its value.
    if (options.GetType() != res::eArray) return;
    mOptionCount = options.GetCount();
    for (std::uint32_t i = 0; i < mOptionCount; ++i) LoadOption(i, options.ArrayVal(i));
}

// The index is ignored here, so the options share one action unless a derived menu looks it up.
CControl::StrId CMenuBase::GetAction(std::uint32_t) { return GetPropertyStrId(ePropOnSelect); }

// Redraw highlights by the visible value, while keys and OnSelect use the plain one. Neither is
// bounded by the option count, so callers must do that themselves.
std::uint32_t CMenuBase::GetSelection(bool shown) const
{
    return RealToIndex(shown ? GetVisiblePropertyTReal(ePropSelectedOption) : GetPropertyTReal(ePropSelectedOption));
}

void CMenuBase::OnSelect()
{
    std::uint32_t index = GetSelection(false);
    // A bound selection may lie past the options; a derived menu looks the
    // index up, so it only ever sees an option that exists.
    const std::uint32_t count = GetOptionCount();
    // With 3 options, a selection of 7 becomes 2. An empty menu skips this, as count - 1 would
    // wrap around.
    if (count > 0 && index >= count) index = count - 1;
    RaiseLayoutAction(GetAction(index));
}

bool CMenuBase::IsPreviousKey(std::uint32_t key) const
{
    return key == (GetPropertyBool(ePropHorizontal) ? kKeyLeft : kKeyUp);
}

bool CMenuBase::IsNextKey(std::uint32_t key) const
{
    return key == (GetPropertyBool(ePropHorizontal) ? kKeyRight : kKeyDown);
}

// Only claims the key; the selection moves in OnKeyRelease under the same two conditions, so keep
// them alike. At either end of the list the key goes on to CControl.
bool CMenuBase::OnKeyPress(vyn::input::EKeyCode key)
{
    const std::uint32_t sel = GetSelection(false);
    const std::uint32_t count = GetOptionCount();
    if (IsPreviousKey(key) && sel > 0 && count > 0) return true;
    if (IsNextKey(key) && sel + 1 < count) return true;
    return CControl::OnKeyPress(key);
}

bool CMenuBase::OnKeyRelease(vyn::input::EKeyCode key)
{
    const std::uint32_t sel = GetSelection(false);
    const std::uint32_t count = GetOptionCount();
    if (IsPreviousKey(key) && sel > 0 && count > 0) {
        // From a value past the options (a binding's), back onto the last.
        const std::uint32_t from = sel < count ? sel : count;
        // With 4 options, a selection of 9 gives from = 4 and lands on 3, while a selection of 2
        // lands on 1.
        SetPropertyTReal(ePropSelectedOption, static_cast<float>(from - 1), false);
        return true;
    }
    if (IsNextKey(key) && sel + 1 < count) {
        SetPropertyTReal(ePropSelectedOption, static_cast<float>(sel + 1), false);
        return true;
    }
    if (key == kKeySelect || key == kKeySelectAlt) OnSelect();
    return CControl::OnKeyRelease(key);
}

bool CMenuBase::OnMouseClick(int x, int y)
{
    const bool horizontal = GetPropertyBool(ePropHorizontal);
    const float sep = GetVisiblePropertyTReal(ePropSeparation);
    const GVec2<float> step = horizontal ? GVec2<float>(sep, 0.0f) : GVec2<float>(0.0f, sep);
    GVec2<float> pos(0.0f, 0.0f);
    const float px = static_cast<float>(x);
    const float py = static_cast<float>(y);
    for (std::uint32_t i = 0; i < GetOptionCount(); ++i) {
        const GVec2<float> size = GetOptionSize(i);
        // Half the separation is added on both sides along the axis, so neighbouring options meet
        // without a gap. In a vertical menu with separation 10 and heights of 20, option 0 takes y
        // from -5 up to 25 and option 1 from 25 up to 55; the half-open test gives y = 25 to
        // option 1 alone.
        const float minX = pos.x - step.x * 0.5f;
        const float minY = pos.y - step.y * 0.5f;
        const float maxX = pos.x + size.x + step.x * 0.5f;
        const float maxY = pos.y + size.y + step.y * 0.5f;
        if (minX <= px && px < maxX && minY <= py && py < maxY) {
            SetPropertyTReal(ePropSelectedOption, static_cast<float>(i), true);
            mSelectPending = true;
        }
        if (horizontal)
            pos.x += size.x;
        else
            pos.y += size.y;
        pos.x += step.x;
        pos.y += step.y;
    }
    return mSelectPending;
}

void CMenuBase::Redraw(CCanvas* canvas)
{
    // Done before the canvas check, so a clicked option raises its action even when there is
    // nothing to draw on.
    if (mSelectPending) {
        OnSelect();
        mSelectPending = false;
    }
    if (!canvas) return;
    canvas->Clear();
    const bool horizontal = GetPropertyBool(ePropHorizontal);
    const float sep = GetVisiblePropertyTReal(ePropSeparation);
    // Not clamped: a value past the options matches no i, and then no option is drawn as selected.
    const std::uint32_t shown = GetSelection(true);
    GVec2<float> pos(0.0f, 0.0f);
    for (std::uint32_t i = 0; i < GetOptionCount(); ++i) {
        const GVec2<float> size = GetOptionSize(i);
        (void)canvas->EnterSubSection(pos, GVec2<float>(0.0f, 0.0f), size);
        // Drawing calls on the canvas act on its innermost open section.
        RenderOption(i, i == shown, canvas);
        if (horizontal)
            pos.x += sep + size.x;
        else
            pos.y += sep + size.y;
        (void)canvas->LeaveSection();
    }
}

} // namespace qor::gui
