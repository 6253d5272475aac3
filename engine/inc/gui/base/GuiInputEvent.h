#pragma once
// What the GUI system reads of an input event. The input devices and their
// records belong to the application framework, above the GUI: the framework
// copies the fields of each event it hands over into this record and reads
// the handled flag back.
#include <cstdint>

namespace qor::gui {

struct TGuiInputEvent {
    enum EType : std::uint32_t { eNone = 0, eKey = 1, ePointer = 2 };
    enum EAction : std::uint32_t { ePress = 1, eRelease = 2, eMoveOrChar = 3 };

    std::uint32_t mType = eNone; // other values are taken by no layout
    // Keys: 1 press, 3 character, anything else a release. Pointers: 1
    // press, 2 release, 3 move.
    std::uint32_t mAction = 0;
    std::uint32_t mKey = 0;     // key code, or the character for a character event
    std::uint32_t mHandled = 0; // keys: set to 1 by whoever takes the event
    std::int32_t mX = 0;        // pointers: layout coordinates
    std::int32_t mY = 0;
    std::uint32_t mButtons = 0; // 1 one touch held, 3 two or more
};

} // namespace qor::gui
