#pragma once
// A debug window: a column of head bar (title and up to three buttons),
// content and foot bar, dragged by its title, rolled up to its bars,
// minimised to the desktop's list and closed.
#include "dtl/vector.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/dbg/dsk/Layout.h"
#include "vyn/dbg/dsk/TextCtrl.h"

namespace qor::vyn::dbg::dsk {

class CDesktopCtrl;
class CWidgetCtrl;

// The window's title: a press on it starts a drag of a movable window; the
// moves that follow shift the window, clamped so that the head bar stays on
// the desktop.
class CCaption : public CStaticTextCtrl {
public:
    explicit CCaption(CWidgetCtrl* widget);
    bool OnMouseButtonPressed(const Vec2& p, int buttons, const input::TMouseEvent& e) override;
    bool OnMouseButtonReleased(const Vec2& p, int buttons, const input::TMouseEvent& e) override;
    bool OnMouseMove(const Vec2& p, const input::TMouseEvent& e) override;
    bool IsDragging() const { return mDragState != 0; }

private:
    CWidgetCtrl* mWidget;
    std::int32_t mDragState = 0;
    Vec2 mLastPos{0.0f, 0.0f};
};

// The head bar: the roll button "-" (flag 2), the caption, the minimise
// button "_" (flag 4) and the close button "X" (flag 8), in this order.
class CHeadBar : public CHorizontalLayoutCtrl {
public:
    explicit CHeadBar(CWidgetCtrl* widget);
    ~CHeadBar() override;

    void ToggleRoll(void*);
    void Minimize(void*);
    void Close(void*);

    CCaption& GetCaption() { return mCaption; }
    CButtonCtrl& GetRollButton() { return mRollButton; }

private:
    CWidgetCtrl* mWidget;
    CCaption mCaption;
    CButtonCtrl mRollButton;
    CButtonCtrl mMinimizeButton;
    CButtonCtrl mCloseButton;
};

// The foot bar: buttons side by side, accepted only with flag 16.
class CFootBar : public CHorizontalLayoutCtrl {
public:
    explicit CFootBar(CWidgetCtrl* widget) : mWidget(widget) {}
    ~CFootBar() override;
    // False without flag 16 or when memory runs out.
    bool AddButton(const char* text, const CButtonCtrl::TOnClick& onClick, void* userData);
    bool RemoveButton(const char*) { return false; }

private:
    CWidgetCtrl* mWidget;
    dtl::svector<CButtonCtrl*> mButtons;
};

// The window. It owns its three parts (the content also while rolled up and
// out of the chain); content may be null (a window without content).
class CWidgetCtrl : public CVerticalLayoutCtrl {
public:
    // Check IsComplete after construction: false when memory ran out.
    CWidgetCtrl(const Vec4& color, int flags, ICtrl* content);
    ~CWidgetCtrl() override;

    bool IsComplete() const { return mHeadBar && mFootBar; }
    // The window's colour; the head bar at half brightness and alpha 0.5,
    // the content transparent, the foot bar opaque yellow.
    void SetColor(const Vec4& color) override;
    bool OnKeyReleased(input::EKeyCode key, const input::TKeyboardEvent& e) override;

    void SetFontSizes(const Vec2& sizes);
    void SetTitle(const char* title);
    const char* GetTitle() const;
    ICtrl* GetDesktop() const { return mParent; }
    void SetRolled(bool rolled);
    bool IsRolled() const { return mRolled; }
    // The close delegate (then emptied), out of the desktop or its list,
    // destroyed. Nothing of the window is used after it returns.
    void Close();

    int GetWidgetFlags() const { return mWidgetFlags; }
    CHeadBar* GetHeadBar() const { return mHeadBar; }
    CFootBar* GetFootBar() const { return mFootBar; }
    ICtrl* GetContent() const { return mContent; }
    void SetOnClose(const vynDebugWidget::TOnClose& onClose) { mOnClose = onClose; }

    // The desktop the window belongs to, on it or on its list of minimised
    // windows; set by the desktop that makes the window.
    void SetHome(CDesktopCtrl* desktop) { mHome = desktop; }
    CDesktopCtrl* GetHome() const { return mHome; }

private:
    std::int32_t mWidgetFlags;
    bool mRolled = false;
    CHeadBar* mHeadBar = nullptr;
    ICtrl* mContent;
    CFootBar* mFootBar = nullptr;
    vynDebugWidget::TOnClose mOnClose;
    CDesktopCtrl* mHome = nullptr;
};

} // namespace qor::vyn::dbg::dsk
