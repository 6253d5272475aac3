// The graphics debug module's tool windows in the whole program, headless:
// F12 enters the module and its "GFX Groups" tool bar shows at the top
// right; a scripted tap on its "Show Objects" button opens the "Select
// Object" bar listing the rink's objects, whose band then differs from the
// frame before; a tap on the first object's name selects it. The debug
// views the same way, one scripted tap at a time: "Show Gfx Groups" opens
// the groups' inspectors, ">" an object's own inspector and "+" its debug
// info, whose "Visible" switch hides the object in the next frame; "Show
// FileSystem" browses the package and "[Open]" on a group file loads it;
// "Show Cameras" lists the cameras; the start content's state machine shows
// its view, whose requests and states open on taps and whose request button
// changes the active state; the state machines' console commands, sent as
// a remote tool sends them, list the selected machine's requests, state and
// control parameters, send a request and take, play and stop snapshots.
// Two runs draw the same frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Startup/InputScript.h"
#include "gfx/api/CFrameDbg.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/gfxScene.h"
#include "gut/anm/CStateMachine.h"
#include "gut/anm/StateMachineDebug.h"
#include "gut/anm/gutStateMachine.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/modules/GfxDebugMode.h"
#include "gut/dbg/GfxDbgCommands.h"
#include "dbg_fixture.h"
#include "headless_fixture.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/IDisplay.h"
#include "sal/platform/DeviceQueries.h"
#include "vyn/app/IApplication.h"
#include "vyn/dbg/CommandService.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/dbg/dsk/Desktop.h"
#include "vyn/dbg/dsk/TextCtrl.h"
#include "vyn/dbg/dsk/TreeView.h"
#include "vyn/dbg/dsk/TweakPropTableCtrl.h"
#include "vyn/dbg/dsk/TweakVarCtrl.h"
#include "vyn/dbg/dsk/Widget.h"

namespace gfx_debug_tools_e2e_test {

namespace {

using qor::sal::app::sdl::CSdlShell;
namespace dsk = qor::vyn::dbg::dsk;

constexpr unsigned kW = 960, kH = 640;
// Entered (tool bar measured), objects listed, first object selected.
constexpr std::uint32_t kEntered = 6, kListed = 12, kSelected = 18;

struct TShot {
    std::vector<unsigned char> mPixels; // rows top first, RGBA
};

void ReadShot(CSdlShell& shell, TShot& shot)
{
    if (!qor::sal::IDisplay::GetMainDisplay()) return;
    std::vector<unsigned char> raw(std::size_t(kW) * kH * 4u);
    if (!shell.ReadFrame(raw.data(), kW, kH)) return;
    shot.mPixels.resize(raw.size());
    for (unsigned y = 0; y < kH; ++y) // the frame comes bottom row first
        std::copy_n(&raw[std::size_t(kH - 1 - y) * kW * 4u], kW * 4u, &shot.mPixels[std::size_t(y) * kW * 4u]);
}

// The first button captioned `caption` inside a control.
const dsk::CButtonCtrl* FindButton(const dsk::ICtrl* ctrl, const std::string& caption)
{
    for (const dsk::ICtrl* c = ctrl ? ctrl->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
        const auto* b = dynamic_cast<const dsk::CButtonCtrl*>(c);
        if (b && caption == b->GetText()) return b;
        if (const dsk::CButtonCtrl* inside = FindButton(c, caption)) return inside;
    }
    return nullptr;
}

struct TRun {
    std::unique_ptr<qorhockey::CInputScriptPlayer> mScript;
    std::unique_ptr<qorhockey::CInputScriptPlayer> mTaps;
    TShot mShots[3];
    std::string mMainTitle;
    std::string mObjectTitle;
    unsigned mObjects = 0;
    std::string mSelected;
    // The "Select Object" bar's rectangle in display pixels.
    unsigned mBar[4] = {};
};

qor::CGfxDebugMode* Module(CSdlShell& shell)
{
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    auto* commands = app ? app->GetService<qor::CGfxDbgCommands>() : nullptr;
    return commands ? commands->GetActiveModule() : nullptr;
}

// A tap, in the view points the script speaks, on the centre of a button,
// as the module maps pointer events onto the desktop (display pixels over
// the render factor); the view's points are half the display's pixels.
std::string TapOn(const dsk::CButtonCtrl* button, std::uint32_t frame)
{
    const float factor = qor::sal::app::iPhone::GetiOSRenderFactor();
    const float toPixels = factor > 0.0f ? factor : 1.0f;
    const qor::GVec2<float> at = button->GetPosAbs(), size = button->GetSizes();
    const int x = static_cast<int>((at.x + size.x * 0.5f) * toPixels / 2.0f);
    const int y = static_cast<int>((at.y + size.y * 0.5f) * toPixels / 2.0f);
    const std::string where = " 0 " + std::to_string(x) + " " + std::to_string(y) + "\n";
    return std::to_string(frame) + " touch began" + where + std::to_string(frame + 1) + " touch ended" + where;
}

std::unique_ptr<qorhockey::CInputScriptPlayer> Player(const std::string& script)
{
    std::vector<qorhockey::TScriptEvent> events;
    std::string error;
    EXPECT_TRUE(qorhockey::ReadInputScript(script.data(), script.size(), events, error, true)) << error;
    return std::make_unique<qorhockey::CInputScriptPlayer>(events);
}

void Taps(TRun& run, const std::string& script) { run.mTaps = Player(script); }

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    if (run.mScript) run.mScript->Feed(frame, shell);
    if (run.mTaps) run.mTaps->Feed(frame, shell);
    qor::CGfxDebugMode* module = Module(shell);
    if (frame == kEntered) {
        ReadShot(shell, run.mShots[0]);
        if (!module || !module->GetMainToolBar().IsOk()) return;
        run.mMainTitle = module->GetMainToolBar().Get()->GetTitle();
        if (const dsk::CButtonCtrl* b = FindButton(module->GetMainToolBar().Get(), "Show Objects"))
            Taps(run, TapOn(b, kEntered + 2));
    } else if (frame == kListed) {
        ReadShot(shell, run.mShots[1]);
        if (!module || !module->GetObjectToolBar().IsOk()) return;
        const dsk::CWidgetCtrl* bar = module->GetObjectToolBar().Get();
        run.mObjectTitle = bar->GetTitle();
        run.mObjects = module->GetObjectList().size();
        // The desktop draws in display pixels.
        const qor::GVec2<float> at = bar->GetPosAbs(), size = bar->GetSizes();
        run.mBar[0] = static_cast<unsigned>(std::max(0.0f, at.x));
        run.mBar[1] = static_cast<unsigned>(std::max(0.0f, at.y));
        run.mBar[2] = std::min(kW, static_cast<unsigned>(at.x + size.x));
        run.mBar[3] = std::min(kH, static_cast<unsigned>(at.y + size.y));
        if (run.mObjects > 0) {
            const std::string first = module->GetObjectList()[0].GetName().c_str();
            if (const dsk::CButtonCtrl* b = FindButton(bar, first)) Taps(run, TapOn(b, kListed + 2));
        }
    } else if (frame == kSelected) {
        ReadShot(shell, run.mShots[2]);
        if (module && module->GetSelection().IsOk()) run.mSelected = module->GetSelection().GetName().c_str();
    }
}

class GfxDebugToolsE2E : public headlesstest::CHeadlessGameTest {
protected:
    std::unique_ptr<TRun> Run()
    {
        auto run = std::make_unique<TRun>();
        run->mScript = Player("3 key up 31 debug\n");
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnFrame, run.get());
        std::vector<std::uint32_t> read = {kEntered, kListed, kSelected};
        shell.SetDrawQuery(&headlesstest::DrawsListedFrame, &read);
        EXPECT_EQ(
            headlesstest::RunHeadless(shell, kSelected + 1, kW, kH, {"--seed", "66", "--debug-tools"}, 50, {}, true),
            0);
        return run;
    }
};

TEST_F(GfxDebugToolsE2E, TheToolBarListsTheObjectsAndATapSelectsOne)
{
    const std::unique_ptr<TRun> a = Run();
    if (a->mShots[0].mPixels.empty()) GTEST_SKIP() << "the engine made no display: no picture to read";
    EXPECT_EQ(a->mMainTitle, "GFX Groups");
    EXPECT_EQ(a->mObjectTitle, "Select Object") << "the tap on \"Show Objects\" opened the bar";
    ASSERT_GT(a->mObjects, 0u);
    EXPECT_FALSE(a->mSelected.empty()) << "the tap on the first name selected it";

    // The bar's band: drawn over what the frame before showed there.
    ASSERT_LT(a->mBar[0], a->mBar[2]);
    ASSERT_LT(a->mBar[1], a->mBar[3]);
    int changed = 0;
    for (unsigned y = a->mBar[1]; y < a->mBar[3]; ++y)
        for (unsigned x = a->mBar[0]; x < a->mBar[2]; ++x) {
            const std::size_t at = (std::size_t(y) * kW + x) * 4u;
            changed +=
                std::equal(&a->mShots[1].mPixels[at], &a->mShots[1].mPixels[at] + 3, &a->mShots[0].mPixels[at]) ? 0 : 1;
        }
    EXPECT_GT(changed, 100);

    const std::unique_ptr<TRun> b = Run();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(a->mShots[i].mPixels == b->mShots[i].mPixels) << "shot " << i;
}

// ---- The debug views, one scripted tap at a time ----------------------------

// A window's rectangle on the display, in pixels: left, top, right, bottom.
struct TRect {
    unsigned mL = 0, mT = 0, mR = 0, mB = 0;
    bool Holds(unsigned x, unsigned y) const { return x >= mL && x < mR && y >= mT && y < mB; }
};

TRect RectOf(const dsk::ICtrl* ctrl)
{
    const qor::GVec2<float> at = ctrl->GetPosAbs(), size = ctrl->GetSizes();
    TRect r;
    r.mL = static_cast<unsigned>(std::max(0.0f, at.x));
    r.mT = static_cast<unsigned>(std::max(0.0f, at.y));
    r.mR = std::min(kW, static_cast<unsigned>(std::max(0.0f, at.x + size.x)));
    r.mB = std::min(kH, static_cast<unsigned>(std::max(0.0f, at.y + size.y)));
    return r;
}

struct TViewRun;
// A step reads what the tap before it did into the run's facts and names the
// button to tap next (null: none). A step that first taps its way to its
// button (unrolling a tree branch) asks to run again on the next slot.
using TStep = std::function<const dsk::CButtonCtrl*(TViewRun&, qor::CGfxDebugMode&, qor::CGameApp&)>;

// A slot every kStepGap frames from kFirstStep, kSpareSlots more than steps.
constexpr std::uint32_t kFirstStep = 8, kStepGap = 6, kSpareSlots = 8;

struct TViewRun {
    std::unique_ptr<qorhockey::CInputScriptPlayer> mScript;
    std::unique_ptr<qorhockey::CInputScriptPlayer> mTaps;
    std::vector<TStep> mSteps;
    std::size_t mNext = 0; // the step of the next slot
    bool mAgain = false;   // set by a step to run once more
    std::size_t mSlot = 0; // the slot running
    std::map<std::string, std::size_t> mNamedSlots;
    // Per slot, before its tap: the frame and the desktop's windows.
    std::vector<TShot> mShots;
    std::vector<std::map<std::string, TRect>> mWindows;
    std::map<std::string, std::string> mFacts;
    // Kept from one step to the next, alive while the run lasts.
    qor::gfx::CScnFrame* mGroup = nullptr;
    qor::gfx::CScnFrame* mObject = nullptr;
    // The console commands' way in, as a remote tool's ("qdebug run").
    qortest::CRecordingMgr mMgr;
    int mClient = 0;
};

void ReadWindows(std::map<std::string, TRect>& out)
{
    const dsk::CDesktopCtrl* desktop = qor::vynGetDebugDesktop().Get();
    for (const dsk::ICtrl* c = desktop ? desktop->GetFirstChild() : nullptr; c; c = c->GetNextSibling())
        if (const auto* w = dynamic_cast<const dsk::CWidgetCtrl*>(c)) {
            // Windows of one title (a group's inspector and its object's)
            // after the first get a number.
            std::string key = w->GetTitle();
            for (int n = 2; out.count(key); ++n) key = std::string(w->GetTitle()) + " #" + std::to_string(n);
            out[key] = RectOf(w);
        }
}

void OnViewFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TViewRun*>(user);
    if (run.mScript) run.mScript->Feed(frame, shell);
    if (run.mTaps) run.mTaps->Feed(frame, shell);
    if (frame < kFirstStep || (frame - kFirstStep) % kStepGap != 0) return;
    const std::size_t slot = (frame - kFirstStep) / kStepGap;
    if (slot >= run.mShots.size()) return;
    ReadShot(shell, run.mShots[slot]);
    ReadWindows(run.mWindows[slot]);
    std::string titles;
    for (const auto& w : run.mWindows[slot]) titles += "[" + w.first + "]";
    run.mFacts["windows at slot " + std::to_string(slot)] = titles;
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    qor::CGfxDebugMode* module = Module(shell);
    if (!app || !module || run.mNext >= run.mSteps.size()) return;
    run.mAgain = false;
    run.mSlot = slot;
    const dsk::CButtonCtrl* b = run.mSteps[run.mNext](run, *module, *app);
    if (!run.mAgain) ++run.mNext;
    if (!b) return;
    run.mTaps = Player(TapOn(b, frame + 2));
    const qor::GVec2<float> at = b->GetPosAbs();
    run.mFacts["tap at slot " + std::to_string(slot)] =
        std::string(b->GetText()) + " " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y));
}

// The slots' frames, whose pictures are read: the only ones drawn.
bool DrawsSlotFrame(void*, std::uint32_t frame) { return frame >= kFirstStep && (frame - kFirstStep) % kStepGap == 0; }

// A node of a tree view by its name, rolled-up branches included.
const dsk::CTreeItemCtrl* FindItem(const dsk::CTreeItemCtrl* node, const std::string& name)
{
    for (const dsk::ICtrl* c = node ? const_cast<dsk::CTreeItemCtrl*>(node)->GetChildList().GetFirstChild() : nullptr;
         c; c = c->GetNextSibling()) {
        const auto* item = dynamic_cast<const dsk::CTreeItemCtrl*>(c);
        if (!item) continue;
        if (name == item->GetName()) return item;
        if (const dsk::CTreeItemCtrl* inside = FindItem(item, name)) return inside;
    }
    return nullptr;
}

// The names of a tree's nodes in pre-order, one space between.
void TreeNames(const dsk::CTreeItemCtrl* node, std::string& out)
{
    for (const dsk::ICtrl* c = node ? const_cast<dsk::CTreeItemCtrl*>(node)->GetChildList().GetFirstChild() : nullptr;
         c; c = c->GetNextSibling())
        if (const auto* item = dynamic_cast<const dsk::CTreeItemCtrl*>(c)) {
            out += (out.empty() ? "" : " ") + std::string(item->GetName());
            TreeNames(item, out);
        }
}

// A button of a tree node's header row (not of the nodes below it).
const dsk::CButtonCtrl* ItemButton(const dsk::CTreeItemCtrl* item, const std::string& caption)
{
    return item ? FindButton(&const_cast<dsk::CTreeItemCtrl*>(item)->GetHeader(), caption) : nullptr;
}

const dsk::CWidgetCtrl* WindowOf(const qor::vynDebugWidget& w)
{
    return qor::gfx::DbgWindowAlive(const_cast<qor::vynDebugWidget&>(w)) ? w.Get() : nullptr;
}

const dsk::ICtrl* ContentOf(const qor::vynDebugWidget& w)
{
    const dsk::CWidgetCtrl* window = WindowOf(w);
    return window ? window->GetContent() : nullptr;
}

const dsk::CTreeItemCtrl* TreeRoot(const qor::vynDebugWidget& w)
{
    const auto* tree = dynamic_cast<const dsk::CTreeViewCtrl*>(ContentOf(w));
    return tree ? tree->GetRoot() : nullptr;
}

// A button of a tree node (empty caption: its name button); while the node
// lies in a rolled-up branch, the name button that unrolls the highest
// rolled-up level instead, and the step runs again.
const dsk::CButtonCtrl* TreeButton(TViewRun& run, const dsk::CTreeItemCtrl* item, const std::string& caption)
{
    if (!item) return nullptr;
    const dsk::CTreeItemCtrl* rolled = nullptr;
    for (const dsk::CTreeItemCtrl* p = item->GetParentItem(); p; p = p->GetParentItem())
        if (p->IsCollapsed()) rolled = p;
    if (rolled) {
        run.mAgain = true;
        return &rolled->GetNameButton();
    }
    return caption.empty() ? &item->GetNameButton() : ItemButton(item, caption);
}

std::string TitleOf(const qor::vynDebugWidget& w)
{
    const dsk::CWidgetCtrl* window = WindowOf(w);
    return window ? window->GetTitle() : "";
}

// The captions of a tool bar's buttons, one space between.
std::string Captions(const dsk::ICtrl* ctrl)
{
    std::string out;
    for (const dsk::ICtrl* c = ctrl ? ctrl->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
        if (const auto* b = dynamic_cast<const dsk::CButtonCtrl*>(c))
            out += (out.empty() ? "" : " ") + std::string(b->GetText());
        const std::string inside = Captions(c);
        if (!inside.empty()) out += (out.empty() ? "" : " ") + inside;
    }
    return out;
}

template <class F> void EachCtrl(const dsk::ICtrl* ctrl, const F& f)
{
    for (const dsk::ICtrl* c = ctrl ? ctrl->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
        f(c);
        EachCtrl(c, f);
    }
}

// The first control of type T inside `panel` whose text `text` gives.
template <class T, class F> T* FindCtrl(const dsk::ICtrl* panel, const std::string& wanted, const F& text)
{
    T* found = nullptr;
    EachCtrl(panel, [&](const dsk::ICtrl* c) {
        auto* t = dynamic_cast<T*>(const_cast<dsk::ICtrl*>(c));
        if (!found && t && wanted == text(*t)) found = t;
    });
    return found;
}
// A tweak panel's group of this title, or its bool row of this name.
dsk::CTweakVarGroupCtrl* FindGroup(const dsk::ICtrl* panel, const std::string& title)
{
    return FindCtrl<dsk::CTweakVarGroupCtrl>(panel, title,
                                             [](dsk::CTweakVarGroupCtrl& g) { return g.GetHeader().GetText(); });
}
dsk::CTweakVarCtrl_bool* FindBool(const dsk::ICtrl* panel, const std::string& name)
{
    return FindCtrl<dsk::CTweakVarCtrl_bool>(panel, name,
                                             [](dsk::CTweakVarCtrl_bool& b) { return b.GetNameLabel().GetText(); });
}

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Pixels of two frames that differ outside every window of either.
int ChangedOutsideWindows(const TViewRun& run, std::size_t a, std::size_t b)
{
    int changed = 0;
    for (unsigned y = 0; y < kH; ++y)
        for (unsigned x = 0; x < kW; ++x) {
            bool covered = false;
            for (std::size_t s : {a, b})
                for (const auto& w : run.mWindows[s]) covered = covered || w.second.Holds(x, y);
            if (covered) continue;
            const std::size_t at = (std::size_t(y) * kW + x) * 4u;
            changed +=
                std::equal(&run.mShots[a].mPixels[at], &run.mShots[a].mPixels[at] + 3, &run.mShots[b].mPixels[at]) ? 0
                                                                                                                   : 1;
        }
    return changed;
}

// Pixels inside the rectangle that differ between two frames.
int ChangedInside(const TViewRun& run, const TRect& r, std::size_t a, std::size_t b)
{
    int changed = 0;
    for (unsigned y = r.mT; y < r.mB; ++y)
        for (unsigned x = r.mL; x < r.mR; ++x) {
            const std::size_t at = (std::size_t(y) * kW + x) * 4u;
            changed +=
                std::equal(&run.mShots[a].mPixels[at], &run.mShots[a].mPixels[at] + 3, &run.mShots[b].mPixels[at]) ? 0
                                                                                                                   : 1;
        }
    return changed;
}

// The chosen object's node in its group's inspector (below the group's own
// node, which may bear the same name).
const dsk::CTreeItemCtrl* ObjectItem(const TViewRun& run)
{
    const qor::gfx::CFrameDbgInspector* inspector = run.mGroup ? run.mGroup->GetDbgInspector() : nullptr;
    if (!inspector || !run.mObject) return nullptr;
    const dsk::CTreeItemCtrl* group = FindItem(TreeRoot(inspector->GetWindow()), run.mGroup->GetName().c_str());
    return FindItem(group, run.mObject->GetName().c_str());
}

// The first tree-view window on the desktop, and its close button.
const dsk::CWidgetCtrl* FirstTreeView()
{
    const dsk::CDesktopCtrl* desktop = qor::vynGetDebugDesktop().Get();
    for (const dsk::ICtrl* c = desktop ? desktop->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
        const auto* w = dynamic_cast<const dsk::CWidgetCtrl*>(c);
        if (w && dynamic_cast<const dsk::CTreeViewCtrl*>(w->GetContent())) return w;
    }
    return nullptr;
}
const dsk::CButtonCtrl* CloseFirstTreeView()
{
    const dsk::CWidgetCtrl* w = FirstTreeView();
    return w ? FindButton(w->GetHeadBar(), "X") : nullptr;
}

const dsk::CButtonCtrl* MainButton(qor::CGfxDebugMode& module, const char* caption)
{
    return FindButton(module.GetMainToolBar().Get(), caption);
}

constexpr const char* kGroupFile = "vrel_masterpath_blue.grp";

// The frame inspector, the debug info and its "Visible" switch, the package
// browser and the camera list.
std::vector<TStep> InspectorSteps()
{
    return {
        [](TViewRun&, qor::CGfxDebugMode& m, qor::CGameApp&) { return MainButton(m, "Show Gfx Groups"); },
        // One inspector per group. The first window on the desktop takes
        // the taps where windows overlap: the first inspector there whose
        // group holds a visible object is used (those before it closed),
        // ">" on that object, its branch unrolled first.
        [](TViewRun& run, qor::CGfxDebugMode&, qor::CGameApp& app) -> const dsk::CButtonCtrl* {
            const qor::gfxScene& scene = app.GetEngine()->GetScene();
            unsigned shown = 0;
            const dsk::CWidgetCtrl* first = FirstTreeView();
            run.mGroup = run.mObject = nullptr;
            for (unsigned i = 0; i < scene.GetGroupCount(); ++i) {
                qor::gfx::CScnFrame* group = scene.GetGroup(i).GetFrame().Get();
                const qor::gfx::CFrameDbgInspector* inspector = group ? group->GetDbgInspector() : nullptr;
                if (!inspector || !WindowOf(inspector->GetWindow())) continue;
                ++shown;
                if (WindowOf(inspector->GetWindow()) != first) continue;
                run.mGroup = group;
                for (unsigned f = 0; f < inspector->GetFrameCount() && !run.mObject; ++f) {
                    qor::gfx::CScnFrame* frame = inspector->GetListedFrame(f).Get();
                    if (frame->GetType() == qor::gfx::eFrameType_Object &&
                        (frame->GetFlags() & qor::gfx::kFrameVisible))
                        run.mObject = frame;
                }
            }
            if (!run.mFacts.count("inspectors"))
                run.mFacts["inspectors"] = std::to_string(shown) + " of " + std::to_string(scene.GetGroupCount());
            if (!run.mGroup) return nullptr;
            if (!run.mObject) {
                run.mAgain = true;
                return CloseFirstTreeView();
            }
            const qor::gfx::CFrameDbgInspector* inspector = run.mGroup->GetDbgInspector();
            run.mFacts["inspector title"] = Lower(TitleOf(inspector->GetWindow()));
            run.mFacts["group"] = Lower(run.mGroup->GetName().c_str());
            run.mFacts["object"] = Lower(run.mObject->GetName().c_str());
            return TreeButton(run, ObjectItem(run), ">");
        },
        // "+" on the object's node: its debug info.
        [](TViewRun& run, qor::CGfxDebugMode&, qor::CGameApp&) -> const dsk::CButtonCtrl* {
            qor::gfx::CFrameDbgInspector* child = run.mObject ? run.mObject->GetDbgInspector() : nullptr;
            if (!child) return nullptr;
            run.mFacts["child inspector"] = Lower(TitleOf(child->GetWindow()));
            return TreeButton(run, ObjectItem(run), "+");
        },
        // The info's sections; the object's unrolled.
        [](TViewRun& run, qor::CGfxDebugMode&, qor::CGameApp&) -> const dsk::CButtonCtrl* {
            qor::gfx::CFrameDbgInfo* info = run.mObject ? run.mObject->GetDbgInfo() : nullptr;
            if (!info) return nullptr;
            run.mFacts["info title"] = Lower(TitleOf(info->GetPanel()));
            std::string sections;
            EachCtrl(WindowOf(info->GetPanel()), [&](const dsk::ICtrl* c) {
                if (auto* g = dynamic_cast<const dsk::CTweakVarGroupCtrl*>(c))
                    sections += (sections.empty() ? "" : " ") +
                                std::string(const_cast<dsk::CTweakVarGroupCtrl*>(g)->GetHeader().GetText());
            });
            run.mFacts["info sections"] = sections;
            dsk::CTweakVarGroupCtrl* object = FindGroup(WindowOf(info->GetPanel()), "<Object>");
            return object ? &object->GetHeader() : nullptr;
        },
        // "Visible" unticked.
        [](TViewRun& run, qor::CGfxDebugMode&, qor::CGameApp&) -> const dsk::CButtonCtrl* {
            qor::gfx::CFrameDbgInfo* info = run.mObject ? run.mObject->GetDbgInfo() : nullptr;
            dsk::CTweakVarCtrl_bool* visible = info ? FindBool(WindowOf(info->GetPanel()), "Visible") : nullptr;
            run.mFacts["visible before"] =
                run.mObject && (run.mObject->GetFlags() & qor::gfx::kFrameVisible) ? "yes" : "no";
            run.mNamedSlots["visible"] = run.mSlot;
            return visible ? &visible->GetButton() : nullptr;
        },
        [](TViewRun& run, qor::CGfxDebugMode&, qor::CGameApp&) {
            run.mFacts["visible after"] =
                run.mObject && (run.mObject->GetFlags() & qor::gfx::kFrameVisible) ? "yes" : "no";
            return CloseFirstTreeView();
        },
        // The inspectors closed, the first made first (it takes the taps),
        // out of the browser's way.
        [](TViewRun&, qor::CGfxDebugMode&, qor::CGameApp&) { return CloseFirstTreeView(); },
        [](TViewRun&, qor::CGfxDebugMode&, qor::CGameApp&) { return CloseFirstTreeView(); },
        [](TViewRun&, qor::CGfxDebugMode&, qor::CGameApp&) { return CloseFirstTreeView(); },
        [](TViewRun& run, qor::CGfxDebugMode& m, qor::CGameApp&) {
            run.mFacts["tree views left"] = CloseFirstTreeView() ? "yes" : "no";
            return MainButton(m, "Show FileSystem");
        },
        // The browser's top level: folders first; "[Open]" on a group file.
        [](TViewRun& run, qor::CGfxDebugMode& m, qor::CGameApp& app) -> const dsk::CButtonCtrl* {
            const qor::CPakNavigator* browser = m.GetPakNavigator();
            if (!browser) return nullptr;
            run.mFacts["browser"] = TitleOf(browser->GetWindow());
            const auto* tree = dynamic_cast<const dsk::CTreeViewCtrl*>(ContentOf(browser->GetWindow()));
            std::string kinds; // per top-level node: 'd' a folder, 'f' a file
            for (dsk::ICtrl* c = tree ? tree->GetRoot()->GetChildList().GetFirstChild() : nullptr; c;
                 c = c->GetNextSibling())
                if (const auto* item = dynamic_cast<const dsk::CTreeItemCtrl*>(c))
                    kinds += item->GetChildCount() > 0 ? 'd' : 'f';
            run.mFacts["browser folders first"] =
                !kinds.empty() && kinds.find("fd") == std::string::npos && kinds.front() == 'd' ? "yes" : kinds;
            run.mFacts["groups before"] = std::to_string(app.GetEngine()->GetScene().GetGroupCount());
            // A group file one folder down, on the display once its folder
            // is unrolled.
            return TreeButton(run, FindItem(FindItem(TreeRoot(browser->GetWindow()), "graphics"), kGroupFile),
                              "[Open]");
        },
        [](TViewRun& run, qor::CGfxDebugMode& m, qor::CGameApp& app) {
            run.mFacts["groups after"] = std::to_string(app.GetEngine()->GetScene().GetGroupCount());
            run.mFacts["selected"] = m.GetSelection().IsOk() ? Lower(m.GetSelection().GetName().c_str()) : "";
            return MainButton(m, "Show Cameras");
        },
        [](TViewRun& run, qor::CGfxDebugMode& m, qor::CGameApp&) -> const dsk::CButtonCtrl* {
            run.mFacts["cameras"] =
                TitleOf(m.GetCameraToolBar()) + ": " + Lower(Captions(ContentOf(m.GetCameraToolBar())));
            return nullptr;
        },
    };
}

// The start content's state machine: its view, requests, states, and a
// request sent from the view.
std::string ActiveState(const qor::CStateMachine* machine)
{
    if (!machine || machine->GetActiveStates().size() == 0) return "";
    const auto& states = machine->GetActiveStates();
    return Lower(states[states.size() - 1].GetName());
}

qor::CStateMachine* SelectedMachine(qor::CGfxDebugMode& m)
{
    qor::gfx::CScnFrame* f = m.GetSelection().Get();
    if (!f || f->GetType() != qor::gfx::eFrameType_Object) return nullptr;
    return qor::gutStateMachine(static_cast<qor::gfx::CScnObj*>(f)->GetAnimController()).Get();
}

qor::CStateMachineDbg* SelectedView(qor::CGfxDebugMode& m)
{
    qor::CStateMachine* machine = SelectedMachine(m);
    return machine ? machine->GetDbgInfo() : nullptr;
}

std::vector<TStep> MachineSteps()
{
    return {
        [](TViewRun& run, qor::CGfxDebugMode& m, qor::CGameApp&) -> const dsk::CButtonCtrl* {
            qor::CStateMachine* machine = SelectedMachine(m);
            qor::CStateMachineDbg* view = machine ? machine->GetDbgInfo() : nullptr;
            if (!view) return nullptr;
            run.mFacts["machine bar"] = Lower(TitleOf(view->GetMainBar()));
            run.mFacts["active before"] = ActiveState(machine);
            return FindButton(WindowOf(view->GetMainBar()), "Show Requests");
        },
        [](TViewRun& run, qor::CGfxDebugMode& m, qor::CGameApp&) -> const dsk::CButtonCtrl* {
            qor::CStateMachineDbg* view = SelectedView(m);
            if (!view) return nullptr;
            run.mFacts["requests"] =
                Lower(TitleOf(view->GetRequestsBar())) + ": " + Lower(Captions(ContentOf(view->GetRequestsBar())));
            return FindButton(WindowOf(view->GetMainBar()), "Show States");
        },
        // A request naming another state than the active one.
        [](TViewRun& run, qor::CGfxDebugMode& m, qor::CGameApp&) -> const dsk::CButtonCtrl* {
            qor::CStateMachine* machine = SelectedMachine(m);
            qor::CStateMachineDbg* view = SelectedView(m);
            if (!view) return nullptr;
            std::string states;
            TreeNames(TreeRoot(view->GetStatesView()), states);
            run.mFacts["states"] = Lower(TitleOf(view->GetStatesView()) + ": " + states);
            run.mFacts["active before"] = ActiveState(machine);
            return FindButton(WindowOf(view->GetRequestsBar()),
                              run.mFacts["active before"] == "move" ? "Idle" : "Move");
        },
        [](TViewRun& run, qor::CGfxDebugMode& m, qor::CGameApp&) -> const dsk::CButtonCtrl* {
            run.mFacts["active after"] = ActiveState(SelectedMachine(m));
            return nullptr;
        },
    };
}

// The answer's lines to one "RemoteCommand" document, each "kind text" (1
// normal, 2 title, 3 error), one "|" between.
std::string Command(TViewRun& run, const std::string& request)
{
    run.mMgr.mSent.clear();
    if (!run.mMgr.Deliver("RemoteCommand", &run.mClient, request)) return "not delivered";
    std::string out;
    for (const qortest::TSentMsg& msg : run.mMgr.Sent("CommandOutput"))
        for (const auto& line : msg.mLines)
            out += (out.empty() ? "" : "|") + std::to_string(line.first) + " " + line.second;
    return out;
}

std::string SnapshotMode(const qor::CStateMachine* machine)
{
    if (!machine) return "";
    switch (machine->GetSnapshotMode()) {
    case qor::CStateMachine::eRecording: return "recording";
    case qor::CStateMachine::ePlaying: return "playing";
    default: return "idle";
    }
}

// The state machines' console commands on the start content, sent as a
// remote tool sends them.
std::vector<TStep> CommandSteps()
{
    return {
        [](TViewRun& run, qor::CGfxDebugMode&, qor::CGameApp& app) -> const dsk::CButtonCtrl* {
            // The services again on a recording manager: the commands join
            // its command service as they join the one of the start-up.
            qor::vyn::dbg::CDebugServices& services = app.GetDebugServices();
            services.SetMgrFactory(
                [](void* mgr) -> qor::vyn::dbg::CDebugMgr* { return static_cast<qortest::CRecordingMgr*>(mgr); },
                &run.mMgr);
            bool up = services.Init(&app) == 1;
            run.mMgr.Connect(&run.mClient);
            up = up && run.mMgr.SuscribeClient(qortest::HStrNS("Command"), &run.mClient);
            qor::CStateMachineMgr* machines = app.GetStateMachines().Get();
            qor::CStateMachineCommands* commands = machines ? machines->GetCommands() : nullptr;
            for (const char* name : qor::CStateMachineCommands::kCommands)
                up = up && commands && qor::vynDebugCommand_Add(qortest::HStrNS(name), commands) == commands;
            run.mFacts["commands up"] = up ? "yes" : "no";
            run.mFacts["requests"] = Command(run, "{ .Command LogStateMachineRequests }");
            run.mFacts["state"] = Command(run, "{ .Command logstatemachinestate }");
            run.mFacts["params"] = Command(run, "{ .Command LogStateMachineControlParams }");
            run.mFacts["send"] = Command(run, "{ .Command SendRequest .Params [ \"Move\" ] }");
            run.mFacts["take"] = Command(run, "{ .Command TakeSnapshots }");
            return nullptr;
        },
        [](TViewRun& run, qor::CGfxDebugMode& m, qor::CGameApp&) -> const dsk::CButtonCtrl* {
            run.mFacts["state after"] = Command(run, "{ .Command LogStateMachineState }");
            run.mFacts["taking"] = SnapshotMode(SelectedMachine(m));
            run.mFacts["play"] = Command(run, "{ .Command PlaySnapshots }");
            run.mFacts["playing"] = SnapshotMode(SelectedMachine(m));
            run.mFacts["stop"] = Command(run, "{ .Command StopSnapshots }");
            run.mFacts["stopped"] = SnapshotMode(SelectedMachine(m));
            return nullptr;
        },
    };
}

// Every fact of a run, one a line, for the messages of failed checks.
std::string FactsOf(const TViewRun& run)
{
    std::string out;
    for (const auto& f : run.mFacts) out += f.first + ": " + f.second + "\n";
    return out;
}

class GfxDebugViewsE2E : public headlesstest::CHeadlessGameTest {
protected:
    std::unique_ptr<TViewRun> Run(std::vector<TStep> steps, const std::string& keys, std::vector<std::string> args)
    {
        auto run = std::make_unique<TViewRun>();
        run->mScript = Player(keys);
        run->mSteps = std::move(steps);
        run->mShots.resize(run->mSteps.size() + kSpareSlots);
        run->mWindows.resize(run->mSteps.size() + kSpareSlots);
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnViewFrame, run.get());
        shell.SetDrawQuery(&DrawsSlotFrame, nullptr);
        args.insert(args.begin(), {"--seed", "66", "--debug-tools"});
        const auto frames = static_cast<std::uint32_t>(kFirstStep + kStepGap * run->mShots.size());
        EXPECT_EQ(headlesstest::RunHeadless(shell, frames, kW, kH, args, 50, {}, true), 0);
        run->mGroup = run->mObject = nullptr; // gone with the program
        return run;
    }
    // Each window the taps opened drawn, at the last slot, over what the
    // first showed there.
    static void ExpectWindowsDrawn(const TViewRun& run)
    {
        const std::size_t last = run.mShots.size() - 1;
        for (const auto& w : run.mWindows[last]) {
            if (w.second.mL >= w.second.mR || w.second.mT >= w.second.mB) continue; // minimised or off the display
            if (run.mWindows[0].count(w.first)) continue;                           // there from the start
            EXPECT_GT(ChangedInside(run, w.second, 0, last), 50) << w.first;
        }
    }
};

TEST_F(GfxDebugViewsE2E, TheInspectorItsInfoTheBrowserAndTheCameraListAnswerTaps)
{
    const std::unique_ptr<TViewRun> a = Run(InspectorSteps(), "3 key up 31 debug\n", {});
    if (a->mShots[0].mPixels.empty()) GTEST_SKIP() << "the engine made no display: no picture to read";
    SCOPED_TRACE(FactsOf(*a));
    std::map<std::string, std::string>& f = a->mFacts;
    // The module's tool bar lies beside the application's, not over it.
    const TRect& groupsBar = a->mWindows[0]["GFX Groups"];
    const TRect& debugBar = a->mWindows[0]["Debug"];
    EXPECT_TRUE(groupsBar.mR <= debugBar.mL || debugBar.mR <= groupsBar.mL || groupsBar.mB <= debugBar.mT ||
                debugBar.mB <= groupsBar.mT);
    EXPECT_LT(groupsBar.mL, groupsBar.mR);
    EXPECT_EQ(f["inspector title"], f["group"]);
    EXPECT_FALSE(f["object"].empty());
    EXPECT_EQ(f["child inspector"], f["object"]) << "\">\" opened the object's own inspector";
    EXPECT_EQ(f["info title"], f["object"]) << "\"+\" opened its debug info";
    EXPECT_EQ(f["info sections"], "<Hierarchy Animation> <Property Animation> <Frame> <Object>");
    EXPECT_EQ(f["visible before"], "yes");
    EXPECT_EQ(f["visible after"], "no") << "the tap on \"Visible\" reached the object";
    // The object is gone from the next frame where it stood: the ice (or
    // whatever it was) no longer drawn outside the windows.
    ASSERT_EQ(a->mNamedSlots.count("visible"), 1u);
    const std::size_t tapped = a->mNamedSlots["visible"];
    EXPECT_GT(ChangedOutsideWindows(*a, tapped, tapped + 1), 1000);
    EXPECT_EQ(f["tree views left"], "no") << "the windows' close buttons closed them";
    EXPECT_EQ(f["browser"], "Pak Navigator");
    EXPECT_EQ(f["browser folders first"], "yes");
    EXPECT_EQ(std::stoi(f["groups after"]), std::stoi(f["groups before"]) + 1) << "\"[Open]\" made the group";
    EXPECT_FALSE(f["selected"].empty()) << "and selected it";
    EXPECT_EQ(f["cameras"].rfind("Select Camera: arcball camera camera", 0), 0u) << f["cameras"];
    ExpectWindowsDrawn(*a);

    const std::unique_ptr<TViewRun> b = Run(InspectorSteps(), "3 key up 31 debug\n", {});
    for (std::size_t i = 0; i < a->mShots.size(); ++i)
        EXPECT_TRUE(a->mShots[i].mPixels == b->mShots[i].mPixels) << "slot " << i;
}

TEST_F(GfxDebugViewsE2E, TheStartContentsStateMachineViewSendsARequest)
{
    const std::vector<std::string> content = {"--debug-mesh", "rink.grp", "--debug-state-machine",
                                              "skater/skater.bundle"};
    const std::string keys = "3 key up 31 debug\n5 key up 61 debug\n";
    const std::unique_ptr<TViewRun> a = Run(MachineSteps(), keys, content);
    if (a->mShots[0].mPixels.empty()) GTEST_SKIP() << "the engine made no display: no picture to read";
    SCOPED_TRACE(FactsOf(*a));
    std::map<std::string, std::string>& f = a->mFacts;
    EXPECT_EQ(f["machine bar"], "rink state machine");
    EXPECT_EQ(f["requests"], "rink requests: idle move");
    EXPECT_EQ(f["states"].rfind("rink states: ", 0), 0u) << f["states"];
    EXPECT_NE(f["states"].find("idle"), std::string::npos) << f["states"];
    EXPECT_FALSE(f["active before"].empty());
    EXPECT_NE(f["active after"], f["active before"]) << "the request sent from the view changed the state";
    ExpectWindowsDrawn(*a);

    const std::unique_ptr<TViewRun> b = Run(MachineSteps(), keys, content);
    for (std::size_t i = 0; i < a->mShots.size(); ++i)
        EXPECT_TRUE(a->mShots[i].mPixels == b->mShots[i].mPixels) << "slot " << i;
}

TEST_F(GfxDebugViewsE2E, TheStateMachineCommandsListSendAndRecordTheSelectedMachine)
{
    const std::vector<std::string> content = {"--debug-mesh", "rink.grp", "--debug-state-machine",
                                              "skater/skater.bundle"};
    const std::unique_ptr<TViewRun> a = Run(CommandSteps(), "3 key up 31 debug\n5 key up 61 debug\n", content);
    SCOPED_TRACE(FactsOf(*a));
    std::map<std::string, std::string>& f = a->mFacts;
    ASSERT_EQ(f["commands up"], "yes");
    const struct {
        const char* fact;
        const char* expected;
    } answers[] = {
        {"requests", "2 Requests for state machine skater/skater.bundle|1 Idle|1 Move"},
        {"state", "2 State for state machine skater/skater.bundle|1 Idle"},
        {"send", "1 Request Move sent successfully"},
        {"take", ""},
        {"taking", "recording"},
        {"play", ""},
        {"playing", "playing"},
        {"stop", ""},
        {"stopped", "idle"},
    };
    for (const auto& c : answers) EXPECT_EQ(Lower(f[c.fact]), Lower(c.expected)) << c.fact;
    // The request took the machine out of "Idle" (into "Move", through its
    // transition).
    EXPECT_EQ(Lower(f["state after"]).rfind("2 state for state machine skater/skater.bundle|1 ", 0), 0u);
    EXPECT_EQ(Lower(f["state after"]).find("idle|"), std::string::npos);
    EXPECT_NE(Lower(f["state after"]), Lower(f["state"]));
    EXPECT_NE(Lower(f["state after"]).find("move"), std::string::npos);
    EXPECT_EQ(Lower(f["params"]).rfind("2 control params for state machine", 0), 0u);
    EXPECT_NE(Lower(f["params"]).find("speed"), std::string::npos);
}

} // namespace
} // namespace gfx_debug_tools_e2e_test
