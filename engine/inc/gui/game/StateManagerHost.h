#pragma once
// What the GUI state machine (StateManager.h) needs of the GUI system and
// of the frame's input: the GUI system loads the UI files of the states and
// reads the virtual-UI table of a description; the application's input
// devices give the frame's pointer and key events. The GUI system
// (CGuiSystem) implements it; tests give recording hosts.
//
// Events stay the input devices' own records: the state machine addresses
// them by index, hands them to modules by reference, and reads and marks
// them through the host. Main thread only.
#include <cstdint>

#include "vyn/io/FileId.h"

namespace qor::res {
class CResLock;
}
namespace qor::vyn::input {
struct TKeyboardEvent;
struct TMouseEvent;
} // namespace qor::vyn::input

namespace qor::gui {

// What the state machine reads of a key event.
struct TStateKey {
    bool mPressed = false;  // a press (not a release or a character)
    bool mHandled = false;  // a receiver has taken it
    std::uint32_t mKey = 0; // the key code
};

// Pointer actions, as the input devices number them.
enum EStatePointerAction : std::uint32_t {
    eStatePointerPress = 1,
    eStatePointerRelease = 2,
    eStatePointerMove = 3,
};

// The frame's pointer and key events. The input devices live above the GUI:
// the application gives the GUI system a reader of them (CGuiSystem::
// SetFrameInput).
class IFrameInput {
public:
    virtual ~IFrameInput() = default;

    virtual std::uint32_t GetPointerEventCount() = 0;
    // Event `index` and its action (EStatePointerAction); null past the count.
    virtual const vyn::input::TMouseEvent* GetPointerEvent(std::uint32_t index, std::uint32_t& action) = 0;
    virtual std::uint32_t GetKeyEventCount() = 0;
    // Event `index`, and `key` read from it as it stands now; null past the
    // count (`key` then untouched).
    virtual const vyn::input::TKeyboardEvent* GetKeyEvent(std::uint32_t index, TStateKey& key) = 0;
    // Marks event `index` handled in the frame's table, for every later
    // reader; nothing past the count.
    virtual void SetKeyHandled(std::uint32_t index) = 0;
};

class IStateManagerHost : public IFrameInput {
public:
    // ---- GUI system ---------------------------------------------------------
    // Reads a description's "VirtualUIs" value. False when nothing was taken.
    [[nodiscard]] virtual bool ParseVirtualGUIs(const res::CResLock& value) = 0;
    // Shows the UI files of an entered state, as a screen or as a popup.
    // False when they were not loaded.
    [[nodiscard]] virtual bool LoadUI(const vyn::io::CFileId* files, std::uint32_t count, bool popup) = 0;
};

} // namespace qor::gui
