// The debug window, its head bar, caption and foot bar.
#include "vyn/dbg/dsk/Widget.h"

#include "vyn/dbg/dsk/Desktop.h"
#include "vyn/mem/memory.h"

namespace qor::vyn::dbg::dsk {

CCaption::CCaption(CWidgetCtrl* widget) : CStaticTextCtrl("Unnamed"), mWidget(widget)
{
    SetFontSizes(Vec2(8.0f, 13.0f));
}

// A press inside the caption of a movable window starts a drag. It only notes the point;
// OnMouseMove does the moving.
bool CCaption::OnMouseButtonPressed(const Vec2& p, int, const input::TMouseEvent&)
{
    if ((mWidget->GetWidgetFlags() & vynDebugWidget::eMovable) == 0 || !Contains(p)) return false;
    // A further press during a drag is taken but leaves mLastPos alone, so the drag goes on from
    // its own last point.
    if (mDragState == 0) {
        mDragState = 1;
        mLastPos = p;
    }
    return true;
}

bool CCaption::OnMouseButtonReleased(const Vec2&, int, const input::TMouseEvent&)
{
    if (!mHasFocus || mDragState == 0) return false;
    mDragState = 0;
    return true;
}

bool CCaption::OnMouseMove(const Vec2& p, const input::TMouseEvent&)
{
    if (mDragState == 0) return false;
    const Vec2 at = mWidget->GetPosRel();
    // The pointer's step is added to the window's position: a window at (100, 50) with mLastPos
    // (110, 60) and p (125, 58) goes to (115, 48).
    Vec2 n(at.x + (p.x - mLastPos.x), at.y + (p.y - mLastPos.y));
    // The head bar stays on the desktop; the content and the foot bar may
    // hang below it.
    if (const ICtrl* desktop = mWidget->GetParent()) {
        const Vec2 area = desktop->GetSizes();
        const Vec2 bar = mParent ? mParent->GetSizes() : GetSizes();
        // On a desktop 800 wide with a bar 200 wide, 650 becomes 600 and -20 becomes 0.
        n.x = n.x < 0.0f ? 0.0f : (n.x < area.x - bar.x ? n.x : area.x - bar.x);
        n.y = n.y < 0.0f ? 0.0f : (n.y < area.y - bar.y ? n.y : area.y - bar.y);
    }
    (void)mWidget->SetPosRel(n);
    // The position already holds this step; counting the next move from the old point would add it
    // twice.
    mLastPos = p;
    return true;
}

CHeadBar::CHeadBar(CWidgetCtrl* widget)
    : mWidget(widget), mCaption(widget), mRollButton("-", nullptr), mMinimizeButton("_", nullptr),
      mCloseButton("X", nullptr)
{
    const int flags = widget->GetWidgetFlags();
    mRollButton.SetOnClick(CButtonCtrl::TOnClick(this, &CHeadBar::ToggleRoll));
    mMinimizeButton.SetOnClick(CButtonCtrl::TOnClick(this, &CHeadBar::Minimize));
    mCloseButton.SetOnClick(CButtonCtrl::TOnClick(this, &CHeadBar::Close));
    // The flags are read once, here: a button without its flag has its handler set but is not made
    // a child.
    if (flags & vynDebugWidget::eRollButton) (void)AddChild(&mRollButton);
    (void)AddChild(&mCaption);
    if (flags & vynDebugWidget::eMinimize) (void)AddChild(&mMinimizeButton);
    if (flags & vynDebugWidget::eClose) (void)AddChild(&mCloseButton);
}

// The parts are members: nothing to free.
CHeadBar::~CHeadBar() = default;

void CHeadBar::ToggleRoll(void*)
{
    mWidget->SetRolled(!mWidget->IsRolled());
    mRollButton.SetText(mWidget->IsRolled() ? "+" : "-");
}

void CHeadBar::Minimize(void*)
{
    // Does nothing unless the window is a direct child of its home desktop, so one already taken
    // off it is not minimised again.
    if (CDesktopCtrl* desktop = mWidget->GetHome(); desktop && mWidget->GetParent() == desktop)
        desktop->Minimize(mWidget);
}

void CHeadBar::Close(void*) { mWidget->Close(); }

CFootBar::~CFootBar()
{
    for (CButtonCtrl* b : mButtons) mem::Delete(b);
    mButtons.clear();
}

bool CFootBar::AddButton(const char* text, const CButtonCtrl::TOnClick& onClick, void* userData)
{
    if ((mWidget->GetWidgetFlags() & vynDebugWidget::eFootButtons) == 0) return false;
    CButtonCtrl* b = mem::New<CButtonCtrl>(text, userData);
    if (!b) return false;
    // Recorded before it becomes a child, since the destructor frees only what mButtons holds; a
    // button that cannot be recorded is deleted at once.
    if (!mButtons.push_back(b)) {
        mem::Delete(b);
        return false;
    }
    b->SetOnClick(onClick);
    (void)AddChild(b);
    return true;
}

CWidgetCtrl::CWidgetCtrl(const Vec4& color, int flags, ICtrl* content) : mWidgetFlags(flags), mContent(content)
{
    // CHeadBar reads the window's flags in its constructor, which works because the initialiser
    // list has already set mWidgetFlags.
    mHeadBar = mem::New<CHeadBar>(this);
    mFootBar = mem::New<CFootBar>(this);
    // Without both bars nothing is attached, yet the window still owns the content and its
    // destructor frees it.
    if (!mHeadBar || !mFootBar) return;
    (void)AddChild(mHeadBar);
    if (mContent) (void)AddChild(mContent);
    (void)AddChild(mFootBar);
    (void)mFootBar->SetSizes(Vec2(0.0f, 10.0f));
    SetColor(color);
}

CWidgetCtrl::~CWidgetCtrl()
{
    mem::Delete(mFootBar);
    mem::Delete(mContent);
    mem::Delete(mHeadBar);
}

void CWidgetCtrl::SetColor(const Vec4& c)
{
    mColor = c;
    // The head bar takes half of each colour channel and a fixed alpha: (0.8, 0.4, 0.2) gives
    // (0.4, 0.2, 0.1, 0.5).
    if (mHeadBar) mHeadBar->SetColor(Vec4(0.5f * c.x, 0.5f * c.y, 0.5f * c.z, 0.5f));
    if (mContent) mContent->SetColor(Vec4(0.0f, 0.0f, 0.0f, 0.0f));
    if (mFootBar) mFootBar->SetColor(Vec4(1.0f, 1.0f, 0.0f, 1.0f));
}

bool CWidgetCtrl::OnKeyReleased(input::EKeyCode key, const input::TKeyboardEvent&)
{
    if (key != input::eKeyEsc || (mWidgetFlags & vynDebugWidget::eClose) == 0) return false;
    // Close deletes this window, so only the constant result may follow.
    Close();
    return true;
}

void CWidgetCtrl::SetFontSizes(const Vec2& sizes)
{
    if (mHeadBar) mHeadBar->GetCaption().SetFontSizes(sizes);
}

void CWidgetCtrl::SetTitle(const char* title)
{
    if (mHeadBar) mHeadBar->GetCaption().SetText(title);
}

const char* CWidgetCtrl::GetTitle() const { return mHeadBar ? mHeadBar->GetCaption().GetText() : ""; }

void CWidgetCtrl::SetRolled(bool rolled)
{
    // Without this test a repeated unroll would add the content as a child again.
    if (rolled == mRolled) return;
    mRolled = rolled;
    if (!mContent) return;
    mContent->SetActive(!rolled);
    if (rolled) {
        (void)RemoveChild(mContent);
    } else {
        // Back between the bars.
        (void)RemoveChild(mFootBar);
        (void)AddChild(mContent);
        (void)AddChild(mFootBar);
    }
}

// The callback runs first, while the window is still whole and attached. Then the window leaves
// its parent, or its home desktop if it has no parent, and is deleted together with its bars and
// content. Callers must not touch it afterwards.
void CWidgetCtrl::Close()
{
    if (mOnClose) {
        const vynDebugWidget::TOnClose onClose = mOnClose;
        mOnClose = vynDebugWidget::TOnClose();
        onClose(vynDebugWidget(this));
    }
    if (mParent) {
        (void)mParent->RemoveChild(this);
    } else if (mHome) {
        // Minimised: its button goes, so that no click restores a destroyed
        // window.
        mHome->Forget(this);
    }
    mem::Delete(this);
}

} // namespace qor::vyn::dbg::dsk
