#pragma once
// What the GUI system needs of a layout: the operations it calls while it
// stacks, ticks, draws and routes input to the layouts of the UI files it
// loaded, and the creator that makes those layouts, which the GUI system is
// handed when it is made (CLayoutCreator makes CLayouts; tests pass their
// own).
//
// Main thread only.
#include <cstdint>

#include "dtl/vector.h"
#include "gfx/gui/gfxGui.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CResLock;
}

namespace qor::gui {

class CControl;
class CGuiSystem;

class ILayout {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    virtual ~ILayout() = default;

    // Releases what the layout holds; the GUI system deletes it afterwards.
    virtual void Done() = 0;
    // One fixed 33 ms logic step.
    virtual void OnTick() = 0;
    // Fits the layout to width x height; `force` lays it out even when the
    // size did not change.
    virtual void Resize(std::uint32_t width, std::uint32_t height, bool force) = 0;
    // Advances the controls' animations to `time` (the frame's clock,
    // milliseconds; -1: no time passes and the animations start at the next
    // render) and redraws what changed.
    virtual void OnRender(std::int32_t time) = 0;
    // True when no control is animating any more.
    virtual bool IsAnimationFinished() const = 0;
    virtual void Reconfigure(std::uint32_t width, std::uint32_t height, const dtl::vector<HStrNS>& names) = 0;
    // Controls go to their off-screen (or on-screen) values, at once when
    // `immediate` is set, animated otherwise.
    virtual void OffScreen(bool immediate) = 0;
    virtual void OnScreen(bool immediate) = 0;
    // Adds one background mark (true) or removes one, never below 0 (false).
    // A marked layout refuses touches and key presses and releases.
    virtual void AddBackgroundMark(bool add) = 0;
    virtual std::int32_t GetBackgroundMarks() const = 0;
    virtual void Focus() = 0;
    virtual void Blur() = 0;
    virtual void Update() = 0;

    // Input; true when the layout took it.
    virtual bool OnKeyPress(std::uint32_t key) = 0;
    virtual bool OnChar(std::uint32_t key) = 0;
    virtual bool OnKeyRelease(std::uint32_t key) = 0;
    virtual bool OnMousePress(std::int32_t x, std::int32_t y, std::uint32_t buttons) = 0;
    virtual bool OnMouseRelease(std::int32_t x, std::int32_t y) = 0;
    virtual bool OnMouseMove(std::int32_t x, std::int32_t y, std::uint32_t buttons) = 0;

    virtual bool HasFocusableElements() const = 0;
    // Focuses the layout's last focusable control (true) or its first.
    virtual void ReceiveElementFocus(bool last) = 0;
    // The layout's control of that name, or null.
    virtual CControl* FindControl(const HStrNS& name) const = 0;
};

class ILayoutCreator {
public:
    virtual ~ILayoutCreator() = default;

    // Makes the layout of a UI file's root node, drawn on `layer` of `gui`
    // (the handle may be empty); null when the description is refused. The
    // layout is made with vyn::mem::New; the GUI system destroys it with
    // Done and then vyn::mem::Delete.
    [[nodiscard]] virtual ILayout* CreateLayout(const res::CResLock& root, gfxGui* gui, gfxGuiLayer layer,
                                                CGuiSystem* system) = 0;
};

} // namespace qor::gui
