// The input devices' current lists as the frame input of a GUI state machine.
#include "gut/app/GameStatesInput.h"

#include "vyn/input/InputDevices.h"

namespace qor {

CGameStatesInput& CGameStatesInput::Devices()
{
    static CGameStatesInput sDevices;
    return sDevices;
}

std::uint32_t CGameStatesInput::GetPointerEventCount()
{
    const vyn::input::TMouseEvent* events = nullptr;
    return vyn::input::Mouse::GetEvents(events);
}

const vyn::input::TMouseEvent* CGameStatesInput::GetPointerEvent(std::uint32_t index, std::uint32_t& action)
{
    const vyn::input::TMouseEvent* events = nullptr;
    if (index >= vyn::input::Mouse::GetEvents(events) || !events) return nullptr;
    action = events[index].mAction;
    return &events[index];
}

std::uint32_t CGameStatesInput::GetKeyEventCount()
{
    const vyn::input::TKeyboardEvent* events = nullptr;
    return vyn::input::Keyboard::GetEvents(events);
}

const vyn::input::TKeyboardEvent* CGameStatesInput::GetKeyEvent(std::uint32_t index, gui::TStateKey& key)
{
    const vyn::input::TKeyboardEvent* events = nullptr;
    if (index >= vyn::input::Keyboard::GetEvents(events) || !events) return nullptr;
    const vyn::input::TKeyboardEvent& event = events[index];
    key.mPressed = event.mEvent == vyn::input::eKeyPressed;
    key.mHandled = event.mHandled != 0;
    key.mKey = static_cast<std::uint32_t>(event.mKey);
    return &event;
}

void CGameStatesInput::SetKeyHandled(std::uint32_t index)
{
    const vyn::input::TKeyboardEvent* events = nullptr;
    if (index >= vyn::input::Keyboard::GetEvents(events) || !events) return;
    // The list is the keyboard's own static table, handed out read-only to
    // its many readers; the mark belongs on the record itself, as every
    // receiver of a key writes it.
    const_cast<vyn::input::TKeyboardEvent&>(events[index]).mHandled = 1;
}

} // namespace qor
