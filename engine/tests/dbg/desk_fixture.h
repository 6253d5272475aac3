#pragma once
// The debug desktop's tests: a recording debug-draw object registered for
// each test, and synthetic mouse and key events as the shell sends them
// (a press reports the first button held, a release reports it free).
#include <gtest/gtest.h>

#include "RecordingGuiDebugObj.h"
#include "vyn/GuiDebug.h"
#include "vyn/InputEvents.h"
#include "vyn/dbg/dsk/Ctrl.h"

namespace qortest {

using qor::vyn::dbg::dsk::Vec2;
using qor::vyn::dbg::dsk::Vec4;

inline qor::vyn::input::TMouseEvent Mouse(std::uint32_t action, int x, int y, std::uint32_t buttons)
{
    qor::vyn::input::TMouseEvent e;
    e.mAction = action;
    e.mX = x;
    e.mY = y;
    e.mButtons = buttons;
    return e;
}
inline qor::vyn::input::TMouseEvent Press(int x, int y) { return Mouse(qor::vyn::input::eMousePress, x, y, 1); }
inline qor::vyn::input::TMouseEvent Release(int x, int y) { return Mouse(qor::vyn::input::eMouseRelease, x, y, 0); }
inline qor::vyn::input::TMouseEvent Move(int x, int y, std::uint32_t held = 1)
{
    return Mouse(qor::vyn::input::eMouseMove, x, y, held);
}
inline qor::vyn::input::TKeyboardEvent Key(std::uint32_t action, std::uint32_t key)
{
    qor::vyn::input::TKeyboardEvent e;
    e.mEvent = static_cast<qor::vyn::input::EKeyboardEventType>(action);
    e.mKey = static_cast<qor::vyn::input::EKeyCode>(key);
    return e;
}

// A press then a release at one point.
template <class Target> void Click(Target& target, int x, int y)
{
    (void)target.OnMouseEvent(Press(x, y));
    (void)target.OnMouseEvent(Release(x, y));
}

inline bool Near(const Vec2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; }

// Registered from construction, so that the members of a derived fixture
// are made over it.
class DeskTest : public ::testing::Test {
protected:
    DeskTest() { qor::vyn::dbg::AddGuiDebug(&mDraw); }
    ~DeskTest() override { qor::vyn::dbg::RemoveGuiDebug(&mDraw); }

    CRecordingGuiDebugObj mDraw;
};

} // namespace qortest

// Readable failures for the kit's vectors.
namespace qor {
inline void PrintTo(const GVec2<float>& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
inline void PrintTo(const GVec4<float>& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
} // namespace qor
