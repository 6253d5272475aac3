#pragma once
// A real-valued property on its own: a plain value with an optional
// animation (its shown value glides to each new value) and an optional
// binding to a float entry of a property table (writes go to the entry, and
// a change written there by someone else is picked up at Update).
//
// The property owns its animation and its binding. Main thread only.
#include "gui/base/GuiPropAnimation.h"
#include "gui/base/GuiPropDataBinding.h"

namespace qor::gui {

class CGuiProperty {
public:
    explicit CGuiProperty(float value = 0.0f) : mValue(value) {}
    ~CGuiProperty();
    CGuiProperty(const CGuiProperty&) = delete;
    CGuiProperty& operator=(const CGuiProperty&) = delete;

    // Gives the property an animation resting at its value (replacing any it
    // had). False when it cannot be allocated (the property then has none).
    [[nodiscard]] bool Animate(ECurveType curve, int duration);
    // Binds it to the first float entry of that name in `table` (replacing
    // any binding). False when it cannot be allocated or no such entry
    // exists (the property is then unbound).
    [[nodiscard]] bool Bind(CPropTable* table, const vyn::HashString<vyn::CHStrMgrNS>& name);

    float GetValue() const { return mValue; }
    // The animation's current value, else the plain value.
    float GetVisibleValue() const { return mAnimation ? mAnimation->Value() : mValue; }
    // Writes through the binding, retargets the animation, keeps the value.
    void SetValue(const float& v);
    // Takes a value written into the bound entry (read again at every
    // Update until the table clears the entry's modified flag), then
    // advances the animation to `now` (ms). True when the shown value moved
    // or jumped.
    bool Update(int now);

    impl::CGuiPropAnimation* GetAnimation() const { return mAnimation; }
    impl::CGuiPropDataBinding* GetBinding() const { return mBinding; }

private:
    float mValue;
    impl::CGuiPropAnimation* mAnimation = nullptr; // owned
    impl::CGuiPropDataBinding* mBinding = nullptr; // owned
};

} // namespace qor::gui
