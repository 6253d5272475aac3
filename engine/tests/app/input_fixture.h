#pragma once
// Shared set-up of the input tests: the devices, the dispatcher and the
// touch-screen keys are process-wide statics, so every test starts them from
// scratch and takes them down again.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dtl/delegate.h"
#include "vyn/input/Input.h"
#include "vyn/input/InputDevices.h"
#include "vyn/input/InputDispatcher.h"
#include "vyn/input/TouchScreen.h"

namespace qortest {

// A handler that keeps a copy of everything it is given.
struct CEventLog {
    std::vector<qor::vyn::input::TInputEvent> mEvents;

    void OnEvent(const qor::vyn::input::TInputEvent& e) { mEvents.push_back(e); }
    qor::vyn::input::TInputEventHandler Handler() { return {this, &CEventLog::OnEvent}; }

    std::size_t CountOf(std::uint32_t type) const
    {
        std::size_t n = 0;
        for (const auto& e : mEvents) n += e.GetType() == type;
        return n;
    }
};

inline void ResetInput()
{
    using namespace qor::vyn::input;
    InputDispatcher::FreeEventHandlers();
    ResetDevices();
    gTouchScreen = CTouchScreen();
    VirtualKeyButton::mShakeEnabled = false;
    VirtualKeyButton::mShakeMode = false;
    VirtualKeyButton::mShakeThreshold = VirtualKeyButton::mShakeRecoveryThreshold = 0.0f;
    VirtualKeyButton::mShakeKeyCode = 0;
}

class CInputTest : public ::testing::Test {
protected:
    void SetUp() override { ResetInput(); }
    void TearDown() override
    {
        qor::vyn::input::End();
        ResetInput();
    }
};

inline qor::vyn::input::TMouseEvent Touch(std::uint32_t action, std::int32_t x, std::int32_t y, std::uintptr_t id = 1)
{
    qor::vyn::input::TMouseEvent e;
    e.mAction = action;
    e.mX = x;
    e.mY = y;
    e.mButton = action == qor::vyn::input::eMouseMove ? 0u : 1u;
    e.mButtons = 1;
    e.mTouchId = id;
    return e;
}

inline qor::vyn::input::TKeyboardEvent Key(qor::vyn::input::EKeyboardEventType kind, std::uint32_t code)
{
    qor::vyn::input::TKeyboardEvent e;
    e.mEvent = kind;
    e.mKey = static_cast<qor::vyn::input::EKeyCode>(code);
    return e;
}

} // namespace qortest
