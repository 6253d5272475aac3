// libFuzzer target: arbitrary bytes as mouse and key events (and updates,
// drawing, minimising, restoring and closing) over a debug desktop holding
// tool bars, a tree view and minimised windows whose buttons clear their own
// tool bar, close windows, add windows and remove or clear their own tree
// nodes. Under AddressSanitizer no event reaches a destroyed control; every
// window, node and button is bounded in number, and the desktop's
// destruction leaves nothing behind.
//
// Each step reads four bytes: an operation and three arguments.
//
// Coverage: engine/src/vyn/dbg/dsk/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "NullGuiDebugObj.h"
#include "vyn/GuiDebug.h"
#include "vyn/dbg/DebugDesktop.h"

namespace {

using qor::vynDebugWidget;
using qor::vynDebugWidgetToolBar;
using qor::vynDebugWidgetTreeView;
using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

void Check(bool condition)
{
    if (!condition) std::abort();
}

constexpr std::size_t kMaxWindows = 8;
constexpr std::size_t kMaxNodes = 64;
constexpr int kMaxButtons = 12;

// A debug-draw object that counts what the desktop queues.
class CCountingDraw : public qortest::CNullGuiDebugObj {
public:
    CCountingDraw() : CNullGuiDebugObj(8) {}
    void DrawBox2D(const Vec2&, const Vec2&, const Vec4&, const Vec4&) override { ++mDraws; }
    void DrawText(const Vec2&, const char* text, bool, const Vec4&, const float&) override
    {
        Check(text != nullptr);
        ++mDraws;
    }
    std::size_t mDraws = 0;
};

// The desktop's owner: it knows which windows live (through their close
// delegates) and acts on the desktop from inside the buttons' clicks.
struct TOwner {
    qor::vynDebugDesktop mDesk;
    std::vector<vynDebugWidget> mWindows; // living windows, any kind
    vynDebugWidgetToolBar mBar;           // the first tool bar, or empty
    vynDebugWidgetTreeView mTree;         // the tree view, or empty
    std::vector<unsigned> mNodes;
    int mBarButtons = 0;
    std::uint8_t mArg = 0;

    void Forget(vynDebugWidget w)
    {
        for (std::size_t i = 0; i < mWindows.size(); ++i)
            if (mWindows[i].Get() == w.Get()) {
                mWindows[i] = mWindows.back();
                mWindows.pop_back();
                break;
            }
        if (mBar.Get() == w.Get()) {
            mBar = vynDebugWidgetToolBar();
            mBarButtons = 0;
        }
        if (mTree.Get() == w.Get()) {
            mTree = vynDebugWidgetTreeView();
            mNodes.clear();
        }
    }
    void OnClose(vynDebugWidget w) { Forget(w); }
    void Track(vynDebugWidget w)
    {
        if (!w.IsOk()) return;
        w.OnCloseDelegate(vynDebugWidget::TOnClose(this, &TOwner::OnClose));
        mWindows.push_back(w);
    }
    // Everything goes without close delegates: forget it all.
    void Cleared()
    {
        mWindows.clear();
        mBar = vynDebugWidgetToolBar();
        mTree = vynDebugWidgetTreeView();
        mNodes.clear();
        mBarButtons = 0;
    }

    void AddBar()
    {
        if (mWindows.size() >= kMaxWindows) return;
        vynDebugWidget::TParams p;
        p.mFlags = mArg & 31;
        vynDebugWidgetToolBar bar = mDesk.CreateToolBar(HStr("Bar"), p);
        Track(bar);
        if (!mBar.IsOk() && bar.IsOk()) mBar = bar;
        (void)bar.AddToolButton("clear", vynDebugWidget::TOnClick(this, &TOwner::ClearOwn), nullptr);
        (void)bar.AddToolButton("close", vynDebugWidget::TOnClick(this, &TOwner::CloseOne), nullptr);
        (void)bar.AddToolButton("add", vynDebugWidget::TOnClick(this, &TOwner::AddOne), nullptr);
        (void)bar.AddFootButton("min", vynDebugWidget::TOnClick(this, &TOwner::MinimizeAll), nullptr);
        if (bar.Get() == mBar.Get()) mBarButtons = 3;
    }
    void AddTree()
    {
        if (mTree.IsOk() || mWindows.size() >= kMaxWindows) return;
        vynDebugWidget::TParams p;
        p.mFlags = 15;
        mTree = mDesk.CreateTreeView(HStr("Tree"), p, 0);
        Track(mTree);
    }
    void AddNode()
    {
        if (!mTree.IsOk() || mNodes.size() >= kMaxNodes) return;
        const unsigned parent = mNodes.empty() || (mArg & 1) ? 0u : mNodes[mArg % mNodes.size()];
        const unsigned id = mTree.Add("node", &mNodes, parent);
        if (id == vynDebugWidgetTreeView::kNotFound) return;
        mNodes.push_back(id);
        (void)mTree.AddButton(id, "rm", vynDebugWidget::TOnClick(this, &TOwner::RemoveNode));
        (void)mTree.AddButton(id, "clr", vynDebugWidget::TOnClick(this, &TOwner::ClearNode));
    }

    // Button handlers.
    void ClearOwn(void*)
    {
        if (!mBar.IsOk()) return;
        mBar.ClearButtons();
        mBarButtons = 0;
    }
    void CloseOne(void*)
    {
        if (mWindows.empty()) return;
        vynDebugWidget w = mWindows[mArg % mWindows.size()];
        Check(w.Destroy());
    }
    void AddOne(void*)
    {
        if (mBar.IsOk() && mBarButtons < kMaxButtons) {
            (void)mBar.AddToolButton("add", vynDebugWidget::TOnClick(this, &TOwner::AddOne), nullptr);
            ++mBarButtons;
        }
        if (mArg & 2) AddTree();
        AddNode();
    }
    void MinimizeAll(void*) { mDesk.MinimizeAll(); }
    void RemoveNode(void*)
    {
        if (mTree.IsOk() && !mNodes.empty()) mTree.Remove(mNodes[mArg % mNodes.size()]);
    }
    void ClearNode(void*)
    {
        if (mTree.IsOk() && !mNodes.empty()) mTree.Clear(mNodes[mArg % mNodes.size()]);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CCountingDraw draw;
    qor::vyn::dbg::AddGuiDebug(&draw);
    TOwner owner;
    owner.mDesk = qor::vynGetDebugDesktop();
    Check(owner.mDesk.IsOk());
    owner.mDesk.SetRectangle(qor::GVec2<float>(0, 0), qor::GVec2<float>(320, 240));
    owner.AddBar();
    owner.AddTree();
    for (int i = 0; i < 4; ++i) owner.AddNode();

    for (std::size_t at = 0; at + 4 <= size && at < 4 * 4096; at += 4) {
        const std::uint8_t op = data[at], a = data[at + 1], b = data[at + 2], c = data[at + 3];
        owner.mArg = c;
        switch (op % 12) {
        case 0:
        case 1:
        case 2: {
            // A pointer event over the desktop and a little beyond it.
            qor::vyn::input::TMouseEvent e;
            e.mAction = 1u + op % 3u;
            e.mX = static_cast<int>(a) * 330 / 255 - 5;
            e.mY = static_cast<int>(b) * 250 / 255 - 5;
            e.mButtons = c & 3u;
            (void)owner.mDesk.OnMouseEvent(e);
            break;
        }
        case 3: {
            qor::vyn::input::TKeyboardEvent e;
            e.mEvent = (a & 1) ? qor::vyn::input::eKeyReleased : qor::vyn::input::eKeyPressed;
            e.mKey = static_cast<qor::vyn::input::EKeyCode>((b & 1) ? 24u : b % 70u);
            (void)owner.mDesk.OnKeyboardEvent(e);
            break;
        }
        case 4: owner.mDesk.Update(static_cast<double>(a) / 100.0); break;
        case 5: owner.mDesk.Render(); break;
        case 6: owner.mDesk.MinimizeAll(); break;
        case 7: owner.mDesk.MaximizeAll(); break;
        case 8:
            if (!owner.mWindows.empty()) {
                vynDebugWidget w = owner.mWindows[a % owner.mWindows.size()];
                if (b & 1)
                    w.Minimize();
                else if (b & 2)
                    w.Maximize();
                else
                    w.SetPos(qor::GVec2<float>(a, b));
            }
            break;
        case 9: owner.AddOne(nullptr); break;
        case 10: owner.CloseOne(nullptr); break;
        case 11:
            if (a == 0xA5) {
                owner.mDesk.Clear();
                owner.Cleared();
            } else if (owner.mWindows.size() < kMaxWindows && (a & 1)) {
                owner.AddBar();
            }
            break;
        }
        Check(owner.mWindows.size() <= kMaxWindows);
        Check(owner.mNodes.size() <= kMaxNodes);
    }
    owner.mDesk.Update(0.0);
    owner.mDesk.Render();
    Check(owner.mDesk.Destroy());
    qor::vyn::dbg::RemoveGuiDebug(&draw);
    return 0;
}
