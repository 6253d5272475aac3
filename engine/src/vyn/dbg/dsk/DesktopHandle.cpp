// The public handles of the debug desktop and its windows.
#include "vyn/GuiDebug.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/dbg/dsk/Desktop.h"
#include "vyn/dbg/dsk/StatsMonitorCtrl.h"
#include "vyn/dbg/dsk/TreeView.h"
#include "vyn/dbg/dsk/Widget.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"

namespace qor {

using vyn::dbg::dsk::CDesktopCtrl;
using vyn::dbg::dsk::CStatsMonitorCtrl;
using vyn::dbg::dsk::CTreeViewCtrl;
using vyn::dbg::dsk::CVerticalLayoutCtrl;
using vyn::dbg::dsk::CWidgetCtrl;
using vyn::dbg::dsk::ICtrl;
using vyn::dbg::dsk::Vec2;

namespace {

// The process-wide desktop.
vynDebugDesktop gs_vynDD;

// Window creation: the window around `content` (owned by it from here on,
// destroyed when the window cannot be made), placed at `place` times the
// desktop's size, titled, and put on top.
CWidgetCtrl* MakeWindow(CDesktopCtrl* desktop, const char* title, const vynDebugWidget::TParams& params, ICtrl* content,
                        const Vec2& place)
{
    CWidgetCtrl* w = vyn::mem::New<CWidgetCtrl>(params.mColor, params.mFlags, content);
    if (!w) {
        vyn::mem::Delete(content);
        return nullptr;
    }
    // An incomplete window already owns the content, so only the window is deleted here; deleting
    // the content as well would free it twice.
    if (!w->IsComplete()) {
        vyn::mem::Delete(w);
        return nullptr;
    }
    desktop->Adopt(w, place, title);
    return w;
}

// The cast gives null for a window whose content is something else, so callers need a single test
// for both an empty handle and the wrong kind of window.
CVerticalLayoutCtrl* ButtonColumn(CWidgetCtrl* w)
{
    return w ? dynamic_cast<CVerticalLayoutCtrl*>(w->GetContent()) : nullptr;
}

CTreeViewCtrl* Tree(CWidgetCtrl* w) { return w ? dynamic_cast<CTreeViewCtrl*>(w->GetContent()) : nullptr; }

} // namespace

// Creates the shared desktop on the first call that finds a debug drawing object, then hands out
// copies of the same handle. The handles are thin: copying one does not copy the desktop.
vynDebugDesktop vynGetDebugDesktop()
{
    if (gs_vynDD.IsOk()) return gs_vynDD;
    vyn::dbg::IGuiDebugObj* d = vyn::dbg::GetFirstGuiDebugObj();
    // Nothing is stored in this case, so a later call tries again once a drawing object exists.
    if (!d) return vynDebugDesktop();
    CDesktopCtrl* desktop = vyn::mem::New<CDesktopCtrl>(d);
    // A half-built desktop is given up at once; the handle stored below then wraps null, and the
    // methods of the handle do nothing on null.
    if (desktop && !desktop->IsComplete()) {
        vyn::mem::Delete(desktop);
        desktop = nullptr;
    }
    gs_vynDD = vynDebugDesktop(desktop);
    return gs_vynDD;
}

void vynDebugDesktop::SetFlags(int flags)
{
    // The mouse-opaque flag is masked out whatever the caller passes, so it cannot be set on the
    // desktop through this handle. The other bits go through unchanged.
    if (mDesktop) (void)mDesktop->SetFlags(flags & ~vyn::dbg::dsk::eCtrlMouseOpaque);
}

void vynDebugDesktop::SetRectangle(const GVec2<float>& pos, const GVec2<float>& size)
{
    if (!mDesktop) return;
    (void)mDesktop->SetPosRel(pos);
    (void)mDesktop->SetSizes(size);
}

void vynDebugDesktop::SetBackgroundColor(const GVec4<float>& color)
{
    if (mDesktop) mDesktop->SetColor(color);
}

void vynDebugDesktop::Render()
{
    if (mDesktop) (void)mDesktop->Draw(mDesktop->GetDebugObj());
}

void vynDebugDesktop::Update(double dt)
{
    if (mDesktop) (void)mDesktop->Update(dt);
}

// Without a desktop the event is reported as not handled.
bool vynDebugDesktop::OnMouseEvent(const vyn::input::TMouseEvent& e) { return mDesktop && mDesktop->OnMouseEvent(e); }

bool vynDebugDesktop::OnKeyboardEvent(const vyn::input::TKeyboardEvent& e)
{
    return mDesktop && mDesktop->OnKeyboardEvent(e);
}

vynDebugWidgetToolBar vynDebugDesktop::CreateToolBar(HashString title, const vynDebugWidget::TParams& params)
{
    if (!mDesktop) return vynDebugWidgetToolBar();
    CVerticalLayoutCtrl* column = vyn::mem::New<CVerticalLayoutCtrl>();
    if (!column) return vynDebugWidgetToolBar();
    // The buttons added later go with the column.
    column->SetOwnsChildren(true);
    // From here MakeWindow answers for the column, on failure too. A window that could not be made
    // yields a handle around null.
    return vynDebugWidgetToolBar(MakeWindow(mDesktop, title.c_str(), params, column, Vec2(0.5f, 0.5f)));
}

vynDebugWidget vynDebugDesktop::CreateWidget(HashString title, const vynDebugWidget::TParams& params)
{
    if (!mDesktop) return vynDebugWidget();
    return vynDebugWidget(MakeWindow(mDesktop, title.c_str(), params, nullptr, Vec2(0.5f, 0.5f)));
}

vynDebugWidgetTreeView vynDebugDesktop::CreateTreeView(HashString title, const vynDebugWidget::TParams& params,
                                                       unsigned int arg)
{
    if (!mDesktop) return vynDebugWidgetTreeView();
    CTreeViewCtrl* tree = vyn::mem::New<CTreeViewCtrl>(arg);
    if (!tree) return vynDebugWidgetTreeView();
    // The tree has no owner yet, so it is deleted here; once passed to MakeWindow it must not be
    // touched on failure.
    if (!tree->IsComplete()) {
        vyn::mem::Delete(tree);
        return vynDebugWidgetTreeView();
    }
    return vynDebugWidgetTreeView(MakeWindow(mDesktop, title.c_str(), params, tree, Vec2(0.1f, 0.5f)));
}

// With ownsTable set, the table is taken over by the call itself, not by its success: each failure
// path ends in its deletion, so the caller must not use or free it after an empty handle comes
// back. Without the flag the table stays the caller's and has to outlive the panel, which deletes
// its rows before it lets go of the table.
vynDebugWidgetStatsPanel vynDebugDesktop::CreateStatsPanel(HashString title, const vynDebugWidget::TParams& params,
                                                           double timeStamp, CPropTable* table,
                                                           const dtl::delegate<double(CPropTable&)>& refresh,
                                                           bool ownsTable)
{
    if (!mDesktop) {
        if (ownsTable) vyn::mem::Delete(table);
        return vynDebugWidgetStatsPanel();
    }
    CStatsMonitorCtrl* panel = vyn::mem::New<CStatsMonitorCtrl>(timeStamp, table, refresh, ownsTable);
    if (!panel) {
        if (ownsTable) vyn::mem::Delete(table);
        return vynDebugWidgetStatsPanel();
    }
    // The panel holds the table from now on. If the window cannot be made, deleting the panel also
    // deletes an owned table, so there is no separate deletion here.
    return vynDebugWidgetStatsPanel(MakeWindow(mDesktop, title.c_str(), params, panel, Vec2(0.1f, 0.2f)));
}

void vynDebugDesktop::MinimizeAll()
{
    // Null is the desktop's sign for all windows, here as in MaximizeAll.
    if (mDesktop) mDesktop->Minimize(nullptr);
}

void vynDebugDesktop::MaximizeAll()
{
    if (mDesktop) mDesktop->Maximize(nullptr);
}

void vynDebugDesktop::Clear()
{
    if (mDesktop) mDesktop->Clear();
}

bool vynDebugDesktop::Destroy()
{
    if (!mDesktop) return false;
    // The shared handle is emptied before the desktop goes, so the next vynGetDebugDesktop builds
    // a new one instead of returning a deleted pointer. A handle to some other desktop leaves it
    // alone.
    if (gs_vynDD.Get() == mDesktop) gs_vynDD = vynDebugDesktop();
    // Windows never outlive their desktop; as with Clear, their owners are
    // not called back.
    mDesktop->Clear();
    vyn::mem::Delete(mDesktop);
    mDesktop = nullptr;
    return true;
}

bool vynDebugWidget::Destroy()
{
    if (!mWidget) return false;
    CWidgetCtrl* w = mWidget;
    // The handle is emptied before closing, so whatever Close sets off already finds it without a
    // window, and a second Destroy returns false.
    mWidget = nullptr;
    w->Close();
    return true;
}

void vynDebugWidget::OnCloseDelegate(const TOnClose& onClose)
{
    if (mWidget) mWidget->SetOnClose(onClose);
}

void vynDebugWidget::SetPos(const GVec2<float>& pos)
{
    if (mWidget) (void)mWidget->SetPosRel(pos);
}

void vynDebugWidget::SetBackgroundColor(const GVec4<float>& color)
{
    if (mWidget) mWidget->SetColor(color);
}

bool vynDebugWidget::AddFootButton(const char* text, const TOnClick& onClick, void* userData)
{
    return mWidget && mWidget->GetFootBar()->AddButton(text, onClick, userData);
}

void vynDebugWidget::Minimize()
{
    CDesktopCtrl* home = mWidget ? mWidget->GetHome() : nullptr;
    // The parent test makes minimising twice harmless. A null window never gets this far, which
    // matters because the desktop would take null as a request to minimise them all.
    if (home && mWidget->GetParent() == home) home->Minimize(mWidget);
}

void vynDebugWidget::Maximize()
{
    // Home is null whenever the window is, so the desktop never receives the null that would
    // restore every window. A window that is not minimised is ignored by the desktop.
    if (CDesktopCtrl* home = mWidget ? mWidget->GetHome() : nullptr) home->Maximize(mWidget);
}

bool vynDebugWidgetToolBar::AddToolButton(const char* text, const TOnClick& onClick, void* userData)
{
    CVerticalLayoutCtrl* column = ButtonColumn(mWidget);
    if (!column) return false;
    auto* b = vyn::mem::New<vyn::dbg::dsk::CButtonCtrl>(text, userData);
    if (!b) return false;
    b->SetOnClick(onClick);
    // The column was made to own its children, so the button is deleted with it or by
    // ClearButtons.
    return column->AddChild(b);
}

void vynDebugWidgetToolBar::ClearButtons()
{
    if (CVerticalLayoutCtrl* column = ButtonColumn(mWidget)) column->RemoveAndDeleteChildren();
}

unsigned int vynDebugWidgetTreeView::Add(const char* name, void* userData, unsigned int parent)
{
    CTreeViewCtrl* tree = Tree(mWidget);
    // kNotFound serves as the failure result both here and in FindByUserData, so a missing tree
    // looks the same to the caller as an unknown item.
    return tree ? tree->Add(name, userData, parent) : kNotFound;
}

bool vynDebugWidgetTreeView::AddButton(unsigned int item, const char* text, const TOnClick& onClick)
{
    CTreeViewCtrl* tree = Tree(mWidget);
    return tree && tree->AddButton(item, text, onClick);
}

unsigned int vynDebugWidgetTreeView::FindByUserData(void* data, unsigned int item) const
{
    const CTreeViewCtrl* tree = Tree(mWidget);
    return tree ? tree->FindByUserData(data, item) : kNotFound;
}

void vynDebugWidgetTreeView::Clear(unsigned int item)
{
    if (CTreeViewCtrl* tree = Tree(mWidget)) tree->Clear(item);
}

void vynDebugWidgetTreeView::Remove(unsigned int item)
{
    if (CTreeViewCtrl* tree = Tree(mWidget)) tree->Remove(item);
}

// Returns the panel's own pointer, with no change of ownership: an owned table is gone once the
// panel is destroyed.
CPropTable* vynDebugWidgetStatsPanel::GetPropTable() const
{
    const auto* panel = mWidget ? dynamic_cast<const CStatsMonitorCtrl*>(mWidget->GetContent()) : nullptr;
    return panel ? panel->GetPropTable() : nullptr;
}

} // namespace qor
