// libFuzzer target: arbitrary bytes as mouse and key events (and updates,
// drawing, minimising, restoring and closing) over a debug desktop holding
// tool bars, a tree view and minimised windows whose buttons clear their own
// tool bar, close windows, add windows and remove or clear their own tree
// nodes, and statistics and tweak panels over tables of every shown type
// holding hostile values (NaN, infinities, extremes, ranges upside down,
// enumeration indices past the end, more bit names than bits), with stray
// and unknown tags; the tweak panel's owner may grow its table (moving the
// storage under the rows).
// Under AddressSanitizer no event reaches a destroyed control; no line is
// queued with a non-finite end; every window, node and button is bounded in
// number, and the desktop's destruction leaves nothing behind.
//
// Each step reads four bytes: an operation and three arguments.
//
// Coverage: engine/src/vyn/dbg/dsk/
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "NullGuiDebugObj.h"
#include "vyn/GuiDebug.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/dbg/dsk/StatsMonitorCtrl.h"
#include "vyn/dbg/dsk/TweakPropTableCtrl.h"
#include "vyn/dbg/dsk/Widget.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"
#include "vyn/ptable/TweakValues.h"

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
    void DrawLine(const Vec2& from, const Vec2& to, const Vec4&) override
    {
        Check(std::isfinite(from.x) && std::isfinite(from.y) && std::isfinite(to.x) && std::isfinite(to.y));
        ++mDraws;
    }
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
    // A statistics panel over hostile values; each refresh moves the time
    // stamp on, so monitored rows sample at every update.
    void AddStats(bool active = false)
    {
        if (mWindows.size() >= kMaxWindows) return;
        auto* table = qor::vyn::mem::New<qor::CPropTable>();
        if (!table) return;
        auto tag = [&](std::int32_t kind, const char* name) {
            qor::vyn::TSequenceTag t;
            t.mKind = kind;
            t.mName = HStr(name);
            (void)table->Add(HStr("tag"), t);
        };
        tag(qor::vyn::TSequenceTag::eEnd, "");
        (void)table->Add(HStr("i"), (mArg & 1) ? INT_MIN : INT_MAX);
        tag(qor::vyn::TSequenceTag::eBegin, "G");
        (void)table->Add(HStr("u"), 0xFFFFFFFFu);
        (void)table->Add(HStr("nan"), NAN);
        tag(qor::vyn::TSequenceTag::eSeparator, "S");
        tag(qor::vyn::TSequenceTag::eBegin, "H");
        (void)table->Add(HStr("inf"), (mArg & 2) ? INFINITY : -INFINITY);
        (void)table->Add(HStr("big"), (mArg & 4) ? DBL_MAX : -DBL_MAX);
        (void)table->Add(HStr("fmax"), FLT_MAX);
        tag(99, "odd");
        tag(qor::vyn::TSequenceTag::eEnd, "");
        (void)table->Add(HStr("dnan"), static_cast<double>(NAN));
        (void)table->Add(HStr("tiny"), DBL_MIN);
        vynDebugWidget::TParams p;
        p.mFlags = 15;
        qor::vynDebugWidgetStatsPanel panel = mDesk.CreateStatsPanel(
            HStr("Stats"), p, 0.0, table, qor::dtl::delegate<double(qor::CPropTable&)>(this, &TOwner::Refresh), true);
        Track(panel);
        if (active && panel.IsOk()) Activate(panel.Get()->GetContent()->GetFirstChild(), true);
    }
    // Every group expanded; at the top, every row and group monitoring and
    // plotting (a group's switches reach its nested groups).
    static void Activate(qor::vyn::dbg::dsk::ICtrl* c, bool top)
    {
        using namespace qor::vyn::dbg::dsk;
        for (; c; c = c->GetNextSibling()) {
            if (auto* g = dynamic_cast<CStatVarGroupCtrl*>(c)) {
                g->ToggleRoll(nullptr);
                if (top) {
                    g->ToggleMonitor(nullptr);
                    g->TogglePlot(nullptr);
                }
                Activate(g->GetBody().GetFirstChild(), false);
            } else if (auto* row = dynamic_cast<CStatVarCtrl_int32*>(c); row && top) {
                row->ToggleMonitor(nullptr);
                row->TogglePlot(nullptr);
            }
        }
    }
    double Refresh(qor::CPropTable&) { return mNow += 1.0; }
    double mNow = 0.0;

    // A tweak panel over hostile values of every type it shows.
    void AddTweak(bool active = false)
    {
        if (mWindows.size() >= kMaxWindows) return;
        auto* table = qor::vyn::mem::New<qor::CPropTable>();
        if (!table) return;
        auto tag = [&](std::int32_t kind, const char* name) {
            qor::vyn::TSequenceTag t;
            t.mKind = kind;
            t.mName = HStr(name);
            (void)table->Add(HStr("tag"), t);
        };
        const float fnan = NAN, finf = INFINITY;
        tag(qor::vyn::TSequenceTag::eEnd, "");
        (void)table->Add(HStr("i"), (mArg & 1) ? INT_MIN : INT_MAX);
        (void)table->Add(HStr("u"), 0xFFFFFFFFu);
        tag(qor::vyn::TSequenceTag::eBegin, "G");
        (void)table->Add(HStr("nan"), fnan);
        (void)table->Add(HStr("big"), (mArg & 4) ? DBL_MAX : -DBL_MAX);
        (void)table->Add(HStr("ri"), qor::vyn::GNumberInRange<int>{INT_MIN, 10, -10, INT_MAX});
        (void)table->Add(HStr("ru"), qor::vyn::GNumberInRange<unsigned>{0xFFFFFFFFu, 5, 1, 0xFFFFFFFFu});
        (void)table->Add(HStr("rf"), qor::vyn::GNumberInRange<float>{finf, fnan, -finf, fnan});
        (void)table->Add(HStr("rd"), qor::vyn::GNumberInRange<double>{DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX});
        tag(qor::vyn::TSequenceTag::eSeparator, "S");
        tag(qor::vyn::TSequenceTag::eBegin, "H");
        (void)table->Add(HStr("b"), true);
        qor::vyn::TEnumerated e;
        e.mIndex = (mArg & 2) ? qor::vyn::TEnumerated::kNone : 7u;
        (void)e.mList.push_back(qor::dtl::pair<std::uint32_t, HStr>(1u, HStr("one")));
        (void)e.mList.push_back(qor::dtl::pair<std::uint32_t, HStr>(2u, HStr("two")));
        (void)table->Add(HStr("e"), e);
        qor::vyn::TFlagMask m;
        m.mMask = 0xFFFFFFFFu;
        for (int k = 0; k < 40; ++k) (void)m.mNames.push_back(HStr("bit"));
        (void)table->Add(HStr("m"), m);
        tag(7, "odd");
        tag(qor::vyn::TSequenceTag::eEnd, "");
        (void)table->Add(HStr("v"), qor::GVec3<float>{fnan, finf, -FLT_MAX});
        (void)table->Add(HStr("q"), qor::numeric::TQuaternion<float>{0.f, 0.f, 0.f, (mArg & 8) ? 0.f : fnan});
        (void)table->Add(HStr("pq"), qor::GPosQuat<float>{{finf, 0.f, 0.f}, {FLT_MAX, FLT_MAX, 0.f, 0.f}});
        vynDebugWidget::TParams p;
        p.mFlags = 15;
        qor::vynDebugWidgetTweakPanel panel = mDesk.CreateTweakPanel(
            HStr("Tweak"), p, table, qor::dtl::delegate<bool(qor::CPropTable&)>(this, &TOwner::Apply), true);
        Track(panel);
        if (active && panel.IsOk()) Poke(panel.Get()->GetContent()->GetFirstChild());
    }
    // Every group unrolled, every list opened and every button of a row
    // pressed once.
    static void Poke(qor::vyn::dbg::dsk::ICtrl* c)
    {
        using namespace qor::vyn::dbg::dsk;
        for (; c; c = c->GetNextSibling()) {
            if (auto* g = dynamic_cast<CTweakVarGroupCtrl*>(c)) {
                g->ToggleRoll(nullptr);
                Poke(g->GetBody().GetFirstChild());
                continue;
            }
            if (auto* list = dynamic_cast<CTweakVarCtrl_Compound*>(c)) {
                list->Tweak(nullptr);
                Poke(list->GetList().GetFirstChild());
            }
            Press<int>(c);
            Press<unsigned>(c);
            Press<float>(c);
            Press<double>(c);
            if (auto* b = dynamic_cast<CTweakVarCtrl_bool*>(c)) b->Toggle(nullptr);
            if (auto* bit = dynamic_cast<CTweakVarCtrl_TFlagMask::CTweakVarCtrl_Bit*>(c)) bit->Toggle(nullptr);
            if (auto* e = dynamic_cast<CTweakVarCtrl_TEnumerated*>(c); e && e->GetChoiceCount() != 0)
                e->Select(e->GetChoice(e->GetChoiceCount() - 1).GetUserData());
        }
    }
    template <class T> static void Press(qor::vyn::dbg::dsk::ICtrl* c)
    {
        if (auto* n = dynamic_cast<qor::vyn::dbg::dsk::GTweakVarCtrl_NumberInRange<T>*>(c)) {
            n->Increase(nullptr);
            n->Twice(nullptr);
            n->Half(nullptr);
            n->Decrease(nullptr);
        }
    }
    // The owner may grow the table, moving its storage under the rows.
    bool Apply(qor::CPropTable& t)
    {
        if ((mArg & 16) && t.GetSize() < 64) (void)t.Add(HStr("grown"), static_cast<double>(mArg));
        return true;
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
    // The statistics panels' tables need the property registry, kept for the process.
    static const bool registry = qor::CPropHolder::StartGlobal();
    Check(registry);
    CCountingDraw draw;
    qor::vyn::dbg::AddGuiDebug(&draw);
    TOwner owner;
    owner.mDesk = qor::vynGetDebugDesktop();
    Check(owner.mDesk.IsOk());
    owner.mDesk.SetRectangle(qor::GVec2<float>(0, 0), qor::GVec2<float>(320, 240));
    owner.AddBar();
    owner.AddTree();
    for (int i = 0; i < 4; ++i) owner.AddNode();
    owner.AddStats(true);
    owner.AddTweak(true);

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
            } else if (a & 2) {
                owner.AddStats(true);
            } else if (a & 4) {
                owner.AddTweak(true);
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
