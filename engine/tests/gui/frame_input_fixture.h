#pragma once
// A frame's key and pointer events given by the test, behind the state
// machine's frame-input interface (or a host interface built on it). A key
// the machine takes is marked in the test's own table.
#include <cstdint>
#include <vector>

#include "gui/game/StateManagerHost.h"
#include "vyn/InputEvents.h"

namespace qor::guitest {

template <class Base = gui::IFrameInput> class TScriptedFrameInput : public Base {
public:
    std::uint32_t GetPointerEventCount() override { return static_cast<std::uint32_t>(mMouse.size()); }
    const vyn::input::TMouseEvent* GetPointerEvent(std::uint32_t i, std::uint32_t& action) override
    {
        if (i >= mMouse.size()) return nullptr;
        action = mMouse[i].mAction;
        return &mMouse[i];
    }
    std::uint32_t GetKeyEventCount() override { return static_cast<std::uint32_t>(mKeys.size()); }
    const vyn::input::TKeyboardEvent* GetKeyEvent(std::uint32_t i, gui::TStateKey& key) override
    {
        if (i >= mKeys.size()) return nullptr;
        key.mPressed = mKeys[i].mEvent == vyn::input::eKeyPressed;
        key.mHandled = mKeys[i].mHandled != 0;
        key.mKey = mKeys[i].mKey;
        return &mKeys[i];
    }
    void SetKeyHandled(std::uint32_t i) override
    {
        if (i < mKeys.size()) mKeys[i].mHandled = 1;
    }

    void Press(std::uint32_t key, bool handled = false)
    {
        vyn::input::TKeyboardEvent event;
        event.mEvent = vyn::input::eKeyPressed;
        event.mKey = static_cast<vyn::input::EKeyCode>(key);
        event.mHandled = handled ? 1 : 0;
        mKeys.push_back(event);
    }
    void Touch(std::uint32_t action)
    {
        vyn::input::TMouseEvent event;
        event.mAction = action;
        mMouse.push_back(event);
    }

    std::vector<vyn::input::TMouseEvent> mMouse;
    std::vector<vyn::input::TKeyboardEvent> mKeys;
};

} // namespace qor::guitest
