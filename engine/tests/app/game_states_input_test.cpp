// The input devices' current lists as the frame input a GUI state machine
// reads through the GUI system: counts, events by index, and a taken key
// marked in the keyboard's own table.
#include <gtest/gtest.h>

#include "gui/game/StateManagerHost.h"
#include "gut/app/GameStatesInput.h"
#include "vyn/input/InputDevices.h"

namespace {

using namespace qor::vyn::input;
using qor::CGameStatesInput;

// Feeds key and touch events into the static device queues and checks what the CGameStatesInput
// adapter gives back for them. Events go from pending to current when each device is updated, and
// the adapter reads the current lists by index. Those lists are shared by the whole process, so
// the fixture resets them before and after the test.
class GameStatesInput : public ::testing::Test {
protected:
    void SetUp() override { ResetDevices(); }
    void TearDown() override { ResetDevices(); }
};

TEST_F(GameStatesInput, ReadsAndMarksTheDevicesCurrentLists)
{
    CGameStatesInput& input = CGameStatesInput::Devices();
    EXPECT_EQ(input.GetKeyEventCount(), 0u);
    EXPECT_EQ(input.GetPointerEventCount(), 0u);

    TKeyboardEvent key;
    key.mEvent = eKeyPressed;
    key.mKey = static_cast<EKeyCode>(16);
    Keyboard::AddPendingEvent(key);
    key.mEvent = eKeyReleased;
    Keyboard::AddPendingEvent(key);
    TMouseEvent touch;
    touch.mAction = eMousePress;
    Mouse::AddPendingEvent(touch);
    // Stamping and updating with the same time 5 makes the pending events due, so both devices
    // move them into the current lists read below.
    Keyboard::SetPendingEventsTime(5);
    Mouse::SetPendingEventsTime(5);
    Keyboard::Update(5);
    Mouse::Update(5);

    ASSERT_EQ(input.GetKeyEventCount(), 2u);
    qor::gui::TStateKey read;
    ASSERT_NE(input.GetKeyEvent(0, read), nullptr);
    EXPECT_TRUE(read.mPressed);
    EXPECT_FALSE(read.mHandled);
    EXPECT_EQ(read.mKey, 16u);
    ASSERT_NE(input.GetKeyEvent(1, read), nullptr);
    EXPECT_FALSE(read.mPressed);
    // 99 is a marker no event here carries, so a read past the two events would show if it wrote
    // to the struct.
    read.mKey = 99;
    EXPECT_EQ(input.GetKeyEvent(2, read), nullptr);
    EXPECT_EQ(read.mKey, 99u) << "untouched past the count";

    input.SetKeyHandled(0);
    input.SetKeyHandled(7); // past the count: nothing
    const TKeyboardEvent* keys = nullptr;
    ASSERT_EQ(Keyboard::GetEvents(keys), 2u);
    EXPECT_EQ(keys[0].mHandled, 1u) << "every later reader sees it";
    EXPECT_EQ(keys[1].mHandled, 0u);

    ASSERT_EQ(input.GetPointerEventCount(), 1u);
    std::uint32_t action = 0;
    EXPECT_NE(input.GetPointerEvent(0, action), nullptr);
    EXPECT_EQ(action, static_cast<std::uint32_t>(eMousePress));
    EXPECT_EQ(input.GetPointerEvent(1, action), nullptr);
}

} // namespace
