// The base control at run time: value sets, the per-frame step, drawing
// into canvas sections, geometry, touch and animation state.
#include <cmath>
#include <limits>

#include "gui/base/CControl.h"
#include "gui/base/IControlLayout.h"
#include "gui/base/CCanvas.h"
#include "gui/game/IGameDataProvider.h"

namespace qor::gui {

namespace {

// A real truncated to an int; values beyond the ints (and NaN) read as 0,
// since properties may come from damaged data.
int Truncate(float value)
{
    if (!(value > static_cast<float>(std::numeric_limits<int>::min()) &&
          value < static_cast<float>(std::numeric_limits<int>::max())))
        return 0;
    return static_cast<int>(value);
}

} // namespace

// ---- Value sets -------------------------------------------------------------------------

void CControl::RaiseLayoutAction(const StrId& action) const
{
    if (mLayout) mLayout->RaiseAction(action);
}

void CControl::OffsetLayout(int x, int y) const
{
    if (mLayout) mLayout->SetOffset(x, y);
}

float CControl::_FixDelta(unsigned property, float delta) const
{
    if (property != ePropX && property != ePropY) return delta;
    int width = 0;
    int height = 0;
    if (!mLayout) return delta;
    mLayout->GetExtraSize(width, height);
    const float extra = static_cast<float>(property == ePropX ? width : height);
    return delta + (delta < 0.0f ? -extra : extra);
}

void CControl::SetValues(dtl::vector<TPropertyValues>& values, bool immediate)
{
    for (TPropertyValues& entry : values) {
        SetPropertyTReal(entry.mProperty, GetPropertyTReal(entry.mProperty) + _FixDelta(entry.mProperty, entry.mDelta),
                         immediate);
        entry.mApplied = true;
    }
}

void CControl::RestoreValues(dtl::vector<TPropertyValues>& values, bool immediate)
{
    bool restored = false;
    for (TPropertyValues& entry : values) {
        if (!entry.mApplied) continue;
        // Exactly what SetValues added is taken off: with a zero delta the
        // correction of the negated delta would add the extra size again.
        SetPropertyTReal(entry.mProperty, GetPropertyTReal(entry.mProperty) - _FixDelta(entry.mProperty, entry.mDelta),
                         immediate);
        entry.mApplied = false;
        restored = true;
    }
    if (restored) Update();
}

// ---- Frame ------------------------------------------------------------------------------

bool CControl::UpdateDynamicProperties()
{
    bool changed = false;
    std::int32_t newest = mLastDataTimeStamp;
    for (std::uint32_t k = 0; k < mDataSources.size(); ++k) {
        CGameDataQuery& query = mDataSources[k];
        const std::int32_t stamp = query.GetTimeStamp();
        if (stamp <= mLastDataTimeStamp) continue;
        if (stamp > newest) newest = stamp;
        const unsigned handle = GetPropertyHandleFromMask(k, mBoundMask);
        if (impl::CGuiPropAnimation* animation = GetAnimation(handle)) animation->Value(query.QueryTReal(), false);
        changed = true;
    }
    mLastDataTimeStamp = newest;
    return changed;
}

void CControl::OnRender(int time)
{
    // Most controls read no game data: their frame does not call out for it.
    bool changed = (!mDataSources.empty() && UpdateDynamicProperties()) || mRedrawRequested;
    for (impl::CGuiPropAnimation& animation : mAnimations)
        changed |= animation.Update(time); // every animation advances
    const TPropTableImp* imp = mProperties.GetImp();
    if (!changed && (!imp || imp->mValueCounter <= mLastTableVersion)) return;
    Update();
    mLastTableVersion = GetValueCounter();
}

void CControl::Update()
{
    if (!mCanvas) return;
    GVec2<float> position, size;
    _GetShownFrame(position, size);
    mCanvas->ResizeSection(position, GVec2<float>(0.0f, 0.0f), size);
    Redraw(mCanvas);
    // The section now shows the table as it is: a refresh from outside the
    // frame (a layout resize, values restored) leaves nothing for the next
    // OnRender to draw again.
    mLastTableVersion = GetValueCounter();
}

void CControl::Draw(CCanvas* canvas, GVec2<float> offset)
{
    if (!canvas) return;
    GVec2<float> position, size;
    _GetShownFrame(position, size);
    CCanvas* section = canvas->EnterSubSection(GVec2<float>(offset.x + position.x, offset.y + position.y),
                                               GVec2<float>(0.0f, 0.0f), size);
    Redraw(section);
    (void)canvas->LeaveSection();
}

bool CControl::IsAnimationFinished() const
{
    for (const impl::CGuiPropAnimation& animation : mAnimations)
        if (!animation.IsFinished()) return false;
    return true;
}

// ---- Geometry -------------------------------------------------------------------------------

GVec2<float> CControl::GetPosition() const { return {GetPropertyTReal(ePropX), GetPropertyTReal(ePropY)}; }

GVec2<float> CControl::GetSize() const { return {GetPropertyTReal(ePropWidth), GetPropertyTReal(ePropHeight)}; }

static_assert(CControl::ePropHeight < 6, "the shown geometry's animations are counted over five bits");

GVec2<float> CControl::GetVisibleSize() const { return {_ShownGeometry(ePropWidth), _ShownGeometry(ePropHeight)}; }

void CControl::_GetShownFrame(GVec2<float>& position, GVec2<float>& size) const
{
    // Unbound, the five entries are read from the one table, fetched once.
    const TPropTableImp* imp = mProperties.GetImp();
    if (imp && !_IsGeometryBound() && !IsBound(ePropCenterHotspot)) {
        const ptable_raw& raw = imp->mTable.mRaw;
        const CPropTypeBuilderBase* real = &CPropTypeBuilder<float>::Get();
        const auto shown = [&](unsigned handle) {
            if ((mAnimatedMask >> handle) & 1u) return mAnimations[_GeometryAnimationIndex(handle)].Value();
            const float* value = static_cast<const float*>(_ValueIn(raw, handle, real));
            return value ? *value : 0.0f;
        };
        size = GVec2<float>(shown(ePropWidth), shown(ePropHeight));
        position = GVec2<float>(shown(ePropX), shown(ePropY));
        const bool* centred =
            static_cast<const bool*>(_ValueIn(raw, ePropCenterHotspot, &CPropTypeBuilder<bool>::Get()));
        if (centred && *centred) {
            position.x -= size.x * 0.5f;
            position.y -= size.y * 0.5f;
        }
        return;
    }
    size = GetVisibleSize();
    position = GVec2<float>(_ShownGeometry(ePropX), _ShownGeometry(ePropY));
    if (GetPropertyBool(ePropCenterHotspot)) {
        position.x -= size.x * 0.5f;
        position.y -= size.y * 0.5f;
    }
}

GVec2<float> CControl::GetVisiblePosition() const
{
    GVec2<float> position(_ShownGeometry(ePropX), _ShownGeometry(ePropY));
    if (GetPropertyBool(ePropCenterHotspot)) {
        const GVec2<float> size = GetVisibleSize();
        position.x -= size.x * 0.5f;
        position.y -= size.y * 0.5f;
    }
    return position;
}

void CControl::SetPosition(const GVec2<float>& position, bool immediate)
{
    SetPropertyTReal(ePropX, position.x, immediate);
    SetPropertyTReal(ePropY, position.y, immediate);
}

void CControl::SetSize(const GVec2<float>& size, bool immediate)
{
    SetPropertyTReal(ePropWidth, size.x, immediate);
    SetPropertyTReal(ePropHeight, size.y, immediate);
}

void CControl::_SetAgain(unsigned handle, bool immediate)
{
    // An unbound value set to itself: not at once, nothing happens unless its
    // animation heads elsewhere; at once, it is written and counted, and its
    // animation matters only when not already resting there. Anything else
    // (a binding, a glide, NaN) takes the full path.
    if (!IsBound(handle)) {
        const float* stored = ValueOf<float>(handle);
        if (!stored) return;
        const impl::CGuiPropAnimation* animation = IsAnimated(handle) ? GetAnimation(handle) : nullptr;
        const float value = *stored;
        if (value == value) {
            if (!immediate && (!animation || animation->GetTarget() == value)) return;
            if (immediate && (!animation || animation->RestsAt(value))) {
                *Writable(handle, stored) = value;
                CountChange();
                return;
            }
        }
    }
    SetPropertyTReal(handle, GetPropertyTReal(handle), immediate);
}

void CControl::_SetAlongUnbound(unsigned along, unsigned other, float value, bool immediate)
{
    // What _SetAgain(other) and SetPropertyTReal(along) do to an unbound
    // pair: with no binding to tell, the two writes touch nothing in common
    // but the change count, so their order does not matter and the count is
    // raised once by their sum.
    // The table and the real type are fetched once for both entries.
    TPropTableImp* imp = mProperties.GetImp();
    if (!imp) return;
    ptable_raw& raw = imp->mTable.mRaw;
    const CPropTypeBuilderBase* real = &CPropTypeBuilder<float>::Get();
    float* kept = static_cast<float*>(_ValueIn(raw, other, real));
    float* stored = static_cast<float*>(_ValueIn(raw, along, real));
    std::uint32_t changes = 0;
    if (kept) {
        const float again = *kept;
        // Set to itself, a real is written only at once, or when NaN (which
        // never equals what it is set to).
        if (immediate || again != again) {
            raw.entry(other)->mFlags = 1;
            *kept = again;
            ++changes;
        }
        if (impl::CGuiPropAnimation* animation = _GeometryAnimation(other)) {
            if (immediate) {
                if (!animation->RestsAt(again)) animation->Init(again);
            } else if (!(animation->GetTarget() == again)) {
                animation->Value(again, false);
            }
        }
    }
    if (stored) {
        if (immediate || !(*stored == value)) {
            raw.entry(along)->mFlags = 1;
            *stored = value;
            ++changes;
        }
        if (impl::CGuiPropAnimation* animation = _GeometryAnimation(along)) {
            if (immediate)
                animation->Init(value);
            else
                animation->Value(value, false);
        }
    }
    if (changes != 0) imp->mValueCounter += changes;
}

void CControl::_SetFrameAtOnce(const float value[4], const std::uint32_t moves[4])
{
    // An immediate move of an unbound pair writes both entries and counts
    // each, and leaves each of their animations resting at its entry's
    // value. So after any sequence of them an entry holds the last value set
    // along it (or its own), every entry of a moved pair is marked and
    // counted once a move, and an animation not already resting at its
    // entry's value is set to rest there.
    TPropTableImp* imp = mProperties.GetImp();
    if (!imp) return;
    ptable_raw& raw = imp->mTable.mRaw;
    const CPropTypeBuilderBase* real = &CPropTypeBuilder<float>::Get();
    std::uint32_t changes = 0;
    for (unsigned pair = 0; pair < 4; pair += 2) {
        const std::uint32_t count = moves[pair] + moves[pair + 1];
        if (count == 0) continue;
        for (unsigned k = pair; k < pair + 2; ++k) {
            const unsigned handle = ePropX + k;
            auto* entry = static_cast<float*>(_ValueIn(raw, handle, real));
            if (!entry) continue;
            raw.entry(handle)->mFlags = 1;
            changes += count;
            if (moves[k] != 0) *entry = value[k];
            if (impl::CGuiPropAnimation* animation = _GeometryAnimation(handle)) {
                if (!animation->RestsAt(*entry)) animation->Init(*entry);
            }
        }
    }
    if (changes != 0) imp->mValueCounter += changes;
}

void CControl::_SetAlong(unsigned along, unsigned other, float value, bool immediate)
{
    if (!IsBound(along) && !IsBound(other)) {
        _SetAlongUnbound(along, other, value, immediate);
        return;
    }
    // In SetPosition's order: x first, then y.
    if (other < along) _SetAgain(other, immediate);
    SetPropertyTReal(along, value, immediate);
    if (other > along) _SetAgain(other, immediate);
}

void CControl::SetPositionAlong(bool vertical, float value, bool immediate)
{
    _SetAlong(vertical ? ePropY : ePropX, vertical ? ePropX : ePropY, value, immediate);
}

void CControl::SetSizeAlong(bool vertical, float value, bool immediate)
{
    _SetAlong(vertical ? ePropHeight : ePropWidth, vertical ? ePropWidth : ePropHeight, value, immediate);
}

ESpringType CControl::GetHSpringType() const
{
    return static_cast<ESpringType>(Truncate(GetPropertyTReal(ePropHSpring)));
}

ESpringType CControl::GetVSpringType() const
{
    return static_cast<ESpringType>(Truncate(GetPropertyTReal(ePropVSpring)));
}

void CControl::SetHSpringType(ESpringType type) { SetPropertyTReal(ePropHSpring, static_cast<float>(type), false); }

void CControl::SetVSpringType(ESpringType type) { SetPropertyTReal(ePropVSpring, static_cast<float>(type), false); }

// ---- Touch ------------------------------------------------------------------------------------

bool CControl::OnMousePress(int x, int y)
{
    mMousePosition = GVec2<float>(static_cast<float>(x), static_cast<float>(y));
    mPressPosition = mMousePosition;
    return true;
}

bool CControl::OnMouseMove(int x, int y)
{
    mMousePosition = GVec2<float>(static_cast<float>(x), static_cast<float>(y));
    return true;
}

bool CControl::OnMouseRelease(int x, int y)
{
    // A click counts when the finger is lifted within one control size (the
    // smaller side) around the control, however far it slid in between; it
    // reports where the finger went down.
    const GVec2<float> size = GetVisibleSize();
    const float w = size.x;
    const float h = size.y;
    const float e = w < h ? w : h;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    if (!(-e < fx && fx < w + e && -e < fy && fy < h + e)) return false;
    if (!(mPressPosition.x < w)) mPressPosition.x = w;
    if (mPressPosition.x < 0.0f) mPressPosition.x = 0.0f;
    if (!(mPressPosition.y < h)) mPressPosition.y = h;
    if (mPressPosition.y < 0.0f) mPressPosition.y = 0.0f;
    return OnMouseClick(Truncate(mPressPosition.x), Truncate(mPressPosition.y));
}

} // namespace qor::gui
