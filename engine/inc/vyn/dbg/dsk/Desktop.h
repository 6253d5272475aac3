#pragma once
// The debug desktop: the root of the on-screen debug windows, with the list
// of minimised windows as its first child.
#include "dtl/vector.h"
#include "vyn/dbg/dsk/Layout.h"
#include "vyn/dbg/dsk/TextCtrl.h"

namespace qor::vyn::dbg::dsk {

class CDesktopCtrl;
class CWidgetCtrl;

// The list of minimised windows: the title "Minimized", then one button per
// window in the order of minimising; a button's click restores its window.
// Buttons no longer in use are kept for reuse.
class CMinimizedWidgetContainerCtrl : public CVerticalLayoutCtrl {
public:
    explicit CMinimizedWidgetContainerCtrl(CDesktopCtrl* desktop);
    // Destroys the windows still listed, then every button.
    ~CMinimizedWidgetContainerCtrl() override;

    ICtrl* GetDesktop() const { return mParent; }
    // False when memory runs out (the window is then not listed).
    bool Add(CWidgetCtrl* w);
    // Nothing when w is not listed; the last entry fills the gap.
    void Remove(CWidgetCtrl* w);
    bool Contains(const CWidgetCtrl* w) const;
    // The click of every button.
    void Maximize(void* w);
    void MaximizeAll();
    // Destroys every listed window without its close delegate.
    void Clear();

    std::uint32_t GetCount() const { return mButtons.size(); }
    CButtonCtrl* GetButton(std::uint32_t i) const { return mButtons[i]; }

private:
    CDesktopCtrl* mDesktop;
    CStaticTextCtrl mTitle;
    dtl::svector<CButtonCtrl*> mButtons;
    dtl::svector<CButtonCtrl*> mFreeButtons;
};

// The desktop. It does not own the windows on it; its list of minimised
// windows owns those. Never a child, never mouse-opaque.
class CDesktopCtrl : public CComplexCtrl {
public:
    // Check IsComplete after construction: false when memory ran out.
    explicit CDesktopCtrl(IGuiDebugObj* d);
    // Destroys the list (and the minimised windows); the windows still on
    // the desktop are the caller's (see Clear).
    ~CDesktopCtrl() override;

    bool IsComplete() const { return mMinimized != nullptr; }
    // Presses and releases pass only when they change the first button's
    // held state; moves always pass.
    bool OnMouseEvent(const input::TMouseEvent& e) override;
    bool Update(double dt) override;
    // The windows, then a black outline around the desktop over them.
    bool Draw(IGuiDebugObj* d) override;
    bool SetParent(ICtrl*) override { return false; }
    bool SetNextSibling(ICtrl*) override { return false; }

    // w on the desktop to the list; null: every window.
    void Minimize(CWidgetCtrl* w);
    // w on the list back on top of the desktop; null: every window, the
    // last minimised first.
    void Maximize(CWidgetCtrl* w);
    // Destroys every window without its close delegate.
    void Clear();
    // Takes w off the list without restoring it (w is being destroyed).
    void Forget(CWidgetCtrl* w);
    // Puts a new window on top (last in the chain) and makes it the
    // desktop's: its position is the desktop's size scaled by `place`.
    void Adopt(CWidgetCtrl* w, const Vec2& place, const char* title);

    IGuiDebugObj* GetDebugObj() const { return mDebugObj; }
    CMinimizedWidgetContainerCtrl* GetMinimized() const { return mMinimized; }

private:
    IGuiDebugObj* mDebugObj;
    Vec2 mCharSizes{10.0f, 16.0f};
    std::uint32_t mLastButtons = 0;
    CMinimizedWidgetContainerCtrl* mMinimized = nullptr;
};

} // namespace qor::vyn::dbg::dsk
