// The debug desktop and its list of minimised windows.
#include "vyn/dbg/dsk/Desktop.h"

#include "vyn/GuiDebug.h"
#include "vyn/dbg/dsk/Widget.h"
#include "vyn/mem/memory.h"

namespace qor::vyn::dbg::dsk {

// The desktop is held as a plain pointer for calling back and is not owned. The title is a member
// linked in as a child, so it must never be deleted through the child chain.
CMinimizedWidgetContainerCtrl::CMinimizedWidgetContainerCtrl(CDesktopCtrl* desktop)
    : mDesktop(desktop), mTitle("**Minimized**")
{
    (void)AddChild(&mTitle);
}

// A listed window has left the desktop's child chain, so this container is its owner and deletes
// it together with its button. Spare buttons carry no window: Remove and Clear reset the user data
// before they pool a button.
CMinimizedWidgetContainerCtrl::~CMinimizedWidgetContainerCtrl()
{
    for (CButtonCtrl* b : mButtons) {
        mem::Delete(static_cast<CWidgetCtrl*>(b->GetUserData()));
        mem::Delete(b);
    }
    for (CButtonCtrl* b : mFreeButtons) mem::Delete(b);
    mButtons.clear();
    mFreeButtons.clear();
}

// Takes a window already unlinked from the desktop and shows it as a button that holds its title
// and, as user data, its pointer. False leaves the window with the caller. Duplicates are not
// checked, so a window must not be added twice; the parent test in CDesktopCtrl::Minimize sees to
// that.
bool CMinimizedWidgetContainerCtrl::Add(CWidgetCtrl* w)
{
    if (!w) return false;
    CButtonCtrl* b = nullptr;
    if (mFreeButtons.size()) {
        b = mFreeButtons.back();
        mFreeButtons.pop_back();
    } else {
        b = mem::New<CButtonCtrl>("unnamed", nullptr);
        if (!b) return false;
    }
    // The slot is secured before the button is filled in, so a failure has nothing to undo but the
    // button itself.
    if (!mButtons.push_back(b)) {
        if (!mFreeButtons.push_back(b)) mem::Delete(b);
        return false;
    }
    b->SetText(w->GetTitle());
    b->SetUserData(w);
    b->SetOnClick(CButtonCtrl::TOnClick(this, &CMinimizedWidgetContainerCtrl::Maximize));
    (void)AddChild(b);
    return true;
}

void CMinimizedWidgetContainerCtrl::Remove(CWidgetCtrl* w)
{
    for (std::uint32_t i = 0; i < mButtons.size(); ++i) {
        CButtonCtrl* b = mButtons[i];
        if (b->GetUserData() != w) continue;
        // Order is not kept: the last button fills the hole. With A, B, C in the array, removing A
        // leaves C, B.
        mButtons[i] = mButtons.back();
        mButtons.pop_back();
        (void)RemoveChild(b);
        // A reused button starts without the look of its last click.
        b->OnFocusLost();
        // Remove also runs inside this button's own click, by way of Maximize, so the button is
        // kept for reuse with its user data cleared.
        b->SetUserData(nullptr);
        if (!mFreeButtons.push_back(b)) mem::Delete(b);
        return;
    }
}

bool CMinimizedWidgetContainerCtrl::Contains(const CWidgetCtrl* w) const
{
    for (const CButtonCtrl* b : mButtons)
        if (b->GetUserData() == w) return true;
    return false;
}

void CMinimizedWidgetContainerCtrl::Maximize(void* w)
{
    if (!mDesktop) return;
    if (w)
        mDesktop->Maximize(static_cast<CWidgetCtrl*>(w));
    else
        MaximizeAll();
}

void CMinimizedWidgetContainerCtrl::MaximizeAll()
{
    if (!mDesktop) return;
    while (mButtons.size()) {
        const std::uint32_t before = mButtons.size();
        // The desktop's Maximize calls back into Remove, which shrinks mButtons; the loop
        // therefore asks for the back element afresh each time and holds no index or iterator.
        mDesktop->Maximize(static_cast<CWidgetCtrl*>(mButtons.back()->GetUserData()));
        if (mButtons.size() == before) return; // nothing restored: no endless loop
    }
}

// Unlike Remove, this deletes the windows too; only the buttons survive, as spares.
void CMinimizedWidgetContainerCtrl::Clear()
{
    while (mButtons.size()) {
        CButtonCtrl* b = mButtons.back();
        mButtons.pop_back();
        (void)RemoveChild(b);
        b->OnFocusLost();
        mem::Delete(static_cast<CWidgetCtrl*>(b->GetUserData()));
        b->SetUserData(nullptr);
        if (!mFreeButtons.push_back(b)) mem::Delete(b);
    }
}

CDesktopCtrl::CDesktopCtrl(IGuiDebugObj* d) : mDebugObj(d)
{
    if (d) mCharSizes = Vec2(static_cast<float>(d->GetCharWidth()), static_cast<float>(d->GetCharHeight()));
    mMinimized = mem::New<CMinimizedWidgetContainerCtrl>(this);
    if (mMinimized) {
        (void)mMinimized->SetPosRel(Vec2(0.0f, 0.0f));
        mMinimized->SetColor(Vec4(1.0f, 1.0f, 1.0f, 0.5f));
        (void)AddChild(mMinimized);
    }
    (void)SetFlags(0);
}

CDesktopCtrl::~CDesktopCtrl()
{
    if (mMinimized) (void)RemoveChild(mMinimized);
    mem::Delete(mMinimized);
}

bool CDesktopCtrl::OnMouseEvent(const input::TMouseEvent& e)
{
    // The shell reports the held buttons with every event: a press or a
    // release that does not change the first button's state repeats one
    // already routed.
    const std::uint32_t held = e.mButtons & 1u;
    // A first press reports held 1 against a stored 0 and is routed; the same press reported again
    // finds 1 against 1 and is dropped. Moves always pass.
    const bool repeated = held == mLastButtons && e.mAction != input::eMouseMove;
    mLastButtons = held;
    if (repeated) return false;
    return CComplexCtrl::OnMouseEvent(e);
}

bool CDesktopCtrl::Update(double dt)
{
    (void)CComplexCtrl::Update(dt);
    return true;
}

bool CDesktopCtrl::Draw(IGuiDebugObj* d)
{
    if (!CComplexCtrl::Draw(d)) return false;
    const Vec2 a = GetPosAbs();
    const Vec2 s = GetSizes();
    d->DrawBox2D(a, Vec2(a.x + s.x, a.y + s.y), Vec4(0.0f, 0.0f, 0.0f, 1.0f), Vec4(0.0f, 0.0f, 0.0f, 0.0f));
    return true;
}

// Null stands for all windows. A window that is not a direct child, such as one already minimised,
// is left alone.
void CDesktopCtrl::Minimize(CWidgetCtrl* w)
{
    if (!mMinimized) return;
    if (w) {
        if (w->GetParent() != this) return;
        (void)RemoveChild(w);
        w->OnFocusLost();
        // Out of memory the window stays where it was.
        if (!mMinimized->Add(w)) (void)AddChild(w);
        return;
    }
    ICtrl* c = mFirstChild;
    while (c) {
        // The sibling is read first because Minimize unlinks c from the chain being walked.
        ICtrl* next = c->GetNextSibling();
        // The list of minimised windows is itself a child of the desktop and no CWidgetCtrl, so it
        // has to be skipped before the cast.
        if (c != mMinimized) Minimize(static_cast<CWidgetCtrl*>(c));
        c = next;
    }
}

void CDesktopCtrl::Maximize(CWidgetCtrl* w)
{
    if (!mMinimized) return;
    if (!w) {
        mMinimized->MaximizeAll();
        return;
    }
    // Without this test a window already on the desktop would be added as a child a second time.
    if (!mMinimized->Contains(w)) return;
    mMinimized->Remove(w);
    (void)AddChild(w);
}

void CDesktopCtrl::Clear()
{
    // Every window goes, none through its close delegate.
    ICtrl* c = mFirstChild;
    while (c) {
        ICtrl* next = c->GetNextSibling();
        if (c != mMinimized) {
            (void)RemoveChild(c);
            mem::Delete(static_cast<CWidgetCtrl*>(c));
        }
        c = next;
    }
    // Minimised windows are no longer children, so the loop above cannot reach them.
    if (mMinimized) mMinimized->Clear();
}

// Drops only the list entry; the window itself is not deleted here.
void CDesktopCtrl::Forget(CWidgetCtrl* w)
{
    if (mMinimized) mMinimized->Remove(w);
}

// The place is a fraction of the desktop's size: on an 800 by 600 desktop, (0.1, 0.5) gives (80,
// 300). The position is computed once, so a later resize of the desktop does not move the window
// through this path.
void CDesktopCtrl::Adopt(CWidgetCtrl* w, const Vec2& place, const char* title)
{
    w->SetHome(this);
    (void)w->SetPosRel(Vec2(mSizes.x * place.x, mSizes.y * place.y));
    w->SetFontSizes(mCharSizes);
    w->SetTitle(title);
    (void)AddChild(w);
}

} // namespace qor::vyn::dbg::dsk
