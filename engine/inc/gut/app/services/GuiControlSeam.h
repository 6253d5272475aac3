#pragma once
// What the application services use of the GUI core's controls, which are
// not built yet: finding a control of the GUI system by name and setting
// one of its real properties.
//
// The GUI core will make FindControl a lookup of its own; until then the
// lookup goes through a replaceable function that finds nothing by default.
// A control keeps the reals set on it. Main thread only. The class has a
// name of its own so that it never meets the GUI core's CControl, which the
// application links beside it.
#include "vyn/strings/HashString.h"

namespace qor::gui {

class CGuiSystem;

class CFoundControl {
public:
    static constexpr unsigned int kPropertyCount = 16;

    virtual ~CFoundControl() = default;
    // Sets real property `index` (8 is "alpha"); `animate` false sets it at
    // once. An index past kPropertyCount is ignored.
    virtual void SetPropertyTReal(unsigned int index, const float& value, bool animate);
    // The value last set, 0 for a property never set or out of range.
    float GetPropertyTReal(unsigned int index) const;

private:
    float mReals[kPropertyCount] = {};
};

using TFindControl = CFoundControl* (*)(CGuiSystem* system, const vyn::HashString<vyn::CHStrMgrNS>& name);

// The control of that name in `system`, or null (always null for a null
// system, and without a lookup installed).
CFoundControl* FindControl(CGuiSystem* system, const vyn::HashString<vyn::CHStrMgrNS>& name);
// Installs the lookup (null: none) and returns the previous one.
TFindControl SetFindControl(TFindControl lookup);

} // namespace qor::gui
