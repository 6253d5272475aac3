#pragma once
// GUI input events as tests send them: a key or pointer event, and a key or
// tap pressed and released through a GUI system, answering whether the
// press was taken.
#include <cstdint>

#include "gui/base/GuiInputEvent.h"
#include "gui/base/GuiSystem.h"

namespace qor::guitest {

inline gui::TGuiInputEvent KeyEvent(std::uint32_t action, std::uint32_t key, std::uint32_t handled = 0)
{
    gui::TGuiInputEvent e;
    e.mType = gui::TGuiInputEvent::eKey;
    e.mAction = action;
    e.mKey = key;
    e.mHandled = handled;
    return e;
}

// One touch held, none after a release.
inline gui::TGuiInputEvent PointerEvent(std::uint32_t action, int x, int y)
{
    gui::TGuiInputEvent e;
    e.mType = gui::TGuiInputEvent::ePointer;
    e.mAction = action;
    e.mX = x;
    e.mY = y;
    e.mButtons = action == gui::TGuiInputEvent::eRelease ? 0u : 1u;
    return e;
}

inline bool PressKey(gui::CGuiSystem& system, std::uint32_t key)
{
    gui::TGuiInputEvent e = KeyEvent(gui::TGuiInputEvent::ePress, key);
    const bool taken = system.OnInputEvent(e);
    e = KeyEvent(gui::TGuiInputEvent::eRelease, key);
    (void)system.OnInputEvent(e);
    return taken;
}

inline bool Tap(gui::CGuiSystem& system, int x, int y)
{
    gui::TGuiInputEvent e = PointerEvent(gui::TGuiInputEvent::ePress, x, y);
    const bool taken = system.OnInputEvent(e);
    e = PointerEvent(gui::TGuiInputEvent::eRelease, x, y);
    (void)system.OnInputEvent(e);
    return taken;
}

} // namespace qor::guitest
