#pragma once
// The receiver of the game's virtual key events: a key ("sprint", "left",
// ...), an event ("Press" or "Release", the ids gid_Press and gid_Release)
// and a value (1 and 0 for buttons, graded for tilt).

#include "vyn/strings/HashString.h"

namespace qor {

class IInputListener {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    virtual ~IInputListener() = default;
    // True when the listener handled the event.
    virtual bool OnVirtualKeyEvent(HStrNS key, HStrNS event, float value) = 0;
};

} // namespace qor
