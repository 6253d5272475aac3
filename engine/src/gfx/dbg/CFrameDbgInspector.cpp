#include "gfx/api/CFrameDbg.h"
#include "gfx/api/CScnFrame.h"

namespace qor::gfx {

CFrameDbgInspector::~CFrameDbgInspector() { End(); }

void CFrameDbgInspector::Init(CScnFrame* frame)
{
    mFrame = frame;
    Update();
}

void CFrameDbgInspector::CloseWindow()
{
    if (!DbgWindowAlive(mWindow)) return;
    mWindow.OnCloseDelegate(vynDebugWidget::TOnClose());
    vynDebugWidget window = mWindow;
    mWindow = vynDebugWidget();
    (void)window.Destroy();
}

void CFrameDbgInspector::ReleaseFrames()
{
    // Handles released one by one: a listed frame may be the last holder of
    // another's reference.
    while (mFrames.size()) mFrames.pop_back();
}

void CFrameDbgInspector::Update()
{
    CloseWindow();
    ReleaseFrames();
    if (!mFrame) return;
    vynDebugWidgetTreeView tree = vynGetDebugDesktop().CreateTreeView(mFrame->GetName(), DbgWindowParams(), 32);
    mWindow = tree;
    mWindow.OnCloseDelegate(dtl::bind_method<&CFrameDbgInspector::OnClose>(this));
    mRootNode = tree.Add(mFrame->GetName().c_str(), reinterpret_cast<void*>(kRoot), 0);
    (void)tree.AddButton(mRootNode, ">", dtl::bind_method<&CFrameDbgInspector::OnOpen>(this));
    (void)tree.AddButton(mRootNode, "+", dtl::bind_method<&CFrameDbgInspector::OnInfo>(this));
    FillTreeView(gfxScnFrame(mFrame->GetChild()), mRootNode);
}

void CFrameDbgInspector::FillTreeView(gfxScnFrame frame, unsigned parent)
{
    vynDebugWidgetTreeView tree(mWindow.Get());
    while (frame.IsOk()) {
        const std::uintptr_t index = mFrames.size();
        if (!mFrames.push_back(frame)) return;
        const unsigned node = tree.Add(frame.GetName().c_str(), reinterpret_cast<void*>(index), parent);
        (void)tree.AddButton(node, ">", dtl::bind_method<&CFrameDbgInspector::OnOpen>(this));
        (void)tree.AddButton(node, "+", dtl::bind_method<&CFrameDbgInspector::OnInfo>(this));
        FillTreeView(frame.GetFirstChild(), node);
        frame = frame.GetNextSibling();
    }
}

void CFrameDbgInspector::OnOpen(void* user)
{
    const auto index = reinterpret_cast<std::uintptr_t>(user);
    if (index == kRoot) {
        // The root's own button: closing the window would free the button
        // whose press is being handled, so the tree is rebuilt in place:
        // the root node (and its buttons) stays, what lies below is listed
        // afresh.
        if (mFrame && DbgWindowAlive(mWindow)) {
            ReleaseFrames();
            vynDebugWidgetTreeView(mWindow.Get()).Clear(mRootNode);
            FillTreeView(gfxScnFrame(mFrame->GetChild()), mRootNode);
        } else if (mFrame) {
            (void)mFrame->CreateDbgInspector();
        }
        return;
    }
    if (index < mFrames.size()) {
        // A copy: opening may rebuild this very inspector when the frame
        // lists itself, which empties the list.
        gfxScnFrame frame = mFrames[static_cast<unsigned>(index)];
        frame.CreateDbgInspector();
    }
}

void CFrameDbgInspector::OnInfo(void* user)
{
    const auto index = reinterpret_cast<std::uintptr_t>(user);
    if (index == kRoot) {
        if (mFrame) (void)mFrame->CreateDbgInfo();
        return;
    }
    if (index < mFrames.size()) {
        gfxScnFrame frame = mFrames[static_cast<unsigned>(index)];
        (void)frame.CreateDbgInfo();
    }
}

void CFrameDbgInspector::OnClose(vynDebugWidget widget)
{
    (void)widget;
    mWindow = vynDebugWidget();
    // The frame frees this object: nothing after.
    if (mFrame) mFrame->DestroyDbgInspector();
}

void CFrameDbgInspector::End()
{
    mFrame = nullptr;
    ReleaseFrames();
    mFrames.destroyall();
    CloseWindow();
}

} // namespace qor::gfx
