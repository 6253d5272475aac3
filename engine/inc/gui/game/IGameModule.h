#pragma once
// A module that the GUI state machine (StateManager.h) runs: each state
// names the modules that run while it is current. The state machine never
// owns its modules: it calls them, and calls Shutdown once when it goes.
//
// The input records are the application framework's (vyn/input), which the
// GUI library does not link: handlers receive them by reference and only
// the framework's side reads them.
#include <cstdint>

#include "vyn/strings/HashString.h"

namespace qor::vyn::input {
struct TKeyboardEvent;
struct TMouseEvent;
} // namespace qor::vyn::input

namespace qor::gui {

class IGameModule {
public:
    virtual ~IGameModule() = default;
    // Joins the running set in a state change.
    virtual void OnEnter() = 0;
    // Every frame's render, while running.
    virtual void Render() = 0;
    // Every frame's update, while running, with the time the frame gave.
    virtual void Update(std::uint32_t time) = 0;
    // A key event of this frame, while running; the result is not used.
    virtual bool OnKeyboardEvent(const vyn::input::TKeyboardEvent& event) = 0;
    // A pointer press or release of this frame, while running.
    virtual bool OnMouseEvent(const vyn::input::TMouseEvent& event) = 0;
    // Leaves the running set in a state change.
    virtual void OnLeave() = 0;
    // The state machine is going; called once whether running or not.
    virtual void Shutdown() = 0;
    // Names of the modules that must run whenever this one does.
    virtual std::uint32_t GetDependencyCount() = 0;
    virtual vyn::HashString<vyn::CHStrMgrNS> GetDependency(std::uint32_t index) = 0;
    // The module's name, as the state descriptions name it.
    virtual const vyn::HashString<vyn::CHStrMgrNS>& GetName() = 0;
};

} // namespace qor::gui
