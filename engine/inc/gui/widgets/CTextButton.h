#pragma once
// A text label that is always focusable, keeps a pressed state and raises
// its "action" when clicked (a release near enough to the control, by the
// base control's click rule). It draws like a label whether pressed or
// not; derived widgets read mPressed. Main thread only.
#include "gui/widgets/CTextLabel.h"

namespace qor::gui {

class CTextButton : public CTextLabel {
public:
    static constexpr unsigned ePropAction = eLabelPropertyCount; // 23

    CTextButton() = default;
    ~CTextButton() override = default;

    // The label's Init, then focusable.
    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override { CTextLabel::Redraw(canvas); }
    // Pressed; "onclick" raised when set; always handled.
    bool OnMousePress(int x, int y) override;
    // Released; the base's click rule; always handled.
    bool OnMouseRelease(int x, int y) override;
    // Raises "action" when set; handled only then.
    bool OnMouseClick(int x, int y) override;

    bool mPressed = false;
};

// The factory's creator of "button": a new, uninitialised button.
CControl* CreateTextButton();

} // namespace qor::gui
