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
// changes the active state. Two runs draw the same frames.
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
#include "headless_fixture.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/IDisplay.h"
#include "sal/platform/DeviceQueries.h"
#include "vyn/app/IApplication.h"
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
        EXPECT_EQ(headlesstest::RunHeadless(shell, kSelected + 1, kW, kH, {"--seed", "66", "--debug-tools"}, 50), 0);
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
// button to tap next (null: none).
using TStep = std::function<const dsk::CButtonCtrl*(TViewRun&, qor::CGfxDebugMode&, qor::CGameApp&)>;

constexpr std::uint32_t kFirstStep = 8, kStepGap = 6;

struct TViewRun {
    std::unique_ptr<qorhockey::CInputScriptPlayer> mScript;
    std::unique_ptr<qorhockey::CInputScriptPlayer> mTaps;
    std::vector<TStep> mSteps;
    // Per step, before its tap: the frame and the desktop's windows.
    std::vector<TShot> mShots;
    std::vector<std::map<std::string, TRect>> mWindows;
    std::map<std::string, std::string> mFacts;
    // Kept from one step to the next, alive while the run lasts.
    qor::gfx::CScnFrame* mGroup = nullptr;
    qor::gfx::CScnFrame* mObject = nullptr;
};

void ReadWindows(std::map<std::string, TRect>& out)
{
    const dsk::CDesktopCtrl* desktop = qor::vynGetDebugDesktop().Get();
    for (const dsk::ICtrl* c = desktop ? desktop->GetFirstChild() : nullptr; c; c = c->GetNextSibling())
        if (const auto* w = dynamic_cast<const dsk::CWidgetCtrl*>(c)) out[w->GetTitle()] = RectOf(w);
}

void OnViewFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TViewRun*>(user);
    if (run.mScript) run.mScript->Feed(frame, shell);
    if (run.mTaps) run.mTaps->Feed(frame, shell);
    if (frame < kFirstStep || (frame - kFirstStep) % kStepGap != 0) return;
    const std::size_t step = (frame - kFirstStep) / kStepGap;
    if (step >= run.mSteps.size()) return;
    ReadShot(shell, run.mShots[step]);
    ReadWindows(run.mWindows[step]);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    qor::CGfxDebugMode* module = Module(shell);
    if (!app || !module) return;
    if (const dsk::CButtonCtrl* b = run.mSteps[step](run, *module, *app)) run.mTaps = Player(TapOn(b, frame + 2));
}

const dsk::CTreeItemCtrl* FindItem(const dsk::ICtrl* ctrl, const std::string& name)
{
    for (const dsk::ICtrl* c = ctrl ? ctrl->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
        const auto* item = dynamic_cast<const dsk::CTreeItemCtrl*>(c);
        if (item && name == item->GetName()) return item;
        if (const dsk::CTreeItemCtrl* inside = FindItem(c, name)) return inside;
    }
    return nullptr;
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

// A tweak panel's group of this title, or its bool row of this name.
dsk::CTweakVarGroupCtrl* FindGroup(const dsk::ICtrl* panel, const std::string& title)
{
    dsk::CTweakVarGroupCtrl* found = nullptr;
    EachCtrl(panel, [&](const dsk::ICtrl* c) {
        auto* g = dynamic_cast<dsk::CTweakVarGroupCtrl*>(const_cast<dsk::ICtrl*>(c));
        if (!found && g && title == g->GetHeader().GetText()) found = g;
    });
    return found;
}
dsk::CTweakVarCtrl_bool* FindBool(const dsk::ICtrl* panel, const std::string& name)
{
    dsk::CTweakVarCtrl_bool* found = nullptr;
    EachCtrl(panel, [&](const dsk::ICtrl* c) {
        auto* b = dynamic_cast<dsk::CTweakVarCtrl_bool*>(const_cast<dsk::ICtrl*>(c));
        if (!found && b && name == b->GetNameLabel().GetText()) found = b;
    });
    return found;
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

const dsk::CButtonCtrl* MainButton(qor::CGfxDebugMode& module, const char* caption)
{
    return FindButton(module.GetMainToolBar().Get(), caption);
}

// The frame inspector, the debug info and its "Visible" switch, the package
// browser and the camera list.
std::vector<TStep> InspectorSteps()
{
    return {
        [](TViewRun&, qor::CGfxDebugMode& m, qor::CGameApp&) { return MainButton(m, "Show Gfx Groups"); },
        // One inspector per group; the last one made lies on top: its group
        // node is unrolled, and its first visible object chosen.
        [](TViewRun& run, qor::CGfxDebugMode&, qor::CGameApp& app) -> const dsk::CButtonCtrl* {
            const qor::gfxScene& scene = app.GetEngine()->GetScene();
            unsigned shown = 0;
            for (unsigned i = 0; i < scene.GetGroupCount(); ++i) {
                qor::gfx::CScnFrame* group = scene.GetGroup(i).GetFrame().Get();
                qor::gfx::CFrameDbgInspector* inspector = group ? group->GetDbgInspector() : nullptr;
                if (!inspector || !WindowOf(inspector->GetWindow())) continue;
                ++shown;
                run.mGroup = group;
            }
            run.mFacts["inspectors"] = std::to_string(shown) + " of " + std::to_string(scene.GetGroupCount());
            if (!run.mGroup) return nullptr;
            const qor::gfx::CFrameDbgInspector* inspector = run.mGroup->GetDbgInspector();
            run.mFacts["inspector title"] = Lower(TitleOf(inspector->GetWindow()));
            run.mFacts["group"] = Lower(run.mGroup->GetName().c_str());
            for (unsigned i = 0; i < inspector->GetFrameCount() && !run.mObject; ++i) {
                qor::gfx::CScnFrame* f = inspector->GetListedFrame(i).Get();
                if (f->GetType() == qor::gfx::eFrameType_Object && (f->GetFlags() & qor::gfx::kFrameVisible))
                    run.mObject = f;
            }
            const dsk::CTreeItemCtrl* root = FindItem(WindowOf(inspector->GetWindow()), run.mGroup->GetName().c_str());
            return root ? &root->GetNameButton() : nullptr;
        },
        // ">" on the object: its own inspector.
        [](TViewRun& run, qor::CGfxDebugMode&, qor::CGameApp&) -> const dsk::CButtonCtrl* {
            if (!run.mGroup || !run.mObject) return nullptr;
            run.mFacts["object"] = Lower(run.mObject->GetName().c_str());
            return ItemButton(
                FindItem(WindowOf(run.mGroup->GetDbgInspector()->GetWindow()), run.mObject->GetName().c_str()), ">");
        },
        // "+" on the object's node of its own inspector: its debug info.
        [](TViewRun& run, qor::CGfxDebugMode&, qor::CGameApp&) -> const dsk::CButtonCtrl* {
            qor::gfx::CFrameDbgInspector* child = run.mObject ? run.mObject->GetDbgInspector() : nullptr;
            if (!child) return nullptr;
            run.mFacts["child inspector"] = Lower(TitleOf(child->GetWindow()));
            return ItemButton(FindItem(WindowOf(child->GetWindow()), run.mObject->GetName().c_str()), "+");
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
            return visible ? &visible->GetButton() : nullptr;
        },
        [](TViewRun& run, qor::CGfxDebugMode& m, qor::CGameApp&) {
            run.mFacts["visible after"] =
                run.mObject && (run.mObject->GetFlags() & qor::gfx::kFrameVisible) ? "yes" : "no";
            return MainButton(m, "Show FileSystem");
        },
        // The browser's top level: folders first; "[Open]" on the rink's group.
        [](TViewRun& run, qor::CGfxDebugMode& m, qor::CGameApp& app) -> const dsk::CButtonCtrl* {
            const qor::CPakNavigator* browser = m.GetPakNavigator();
            if (!browser) return nullptr;
            run.mFacts["browser"] = TitleOf(browser->GetWindow());
            const auto* tree = dynamic_cast<const dsk::CTreeViewCtrl*>(WindowOf(browser->GetWindow())->GetContent());
            std::string kinds; // per top-level node: 'd' a folder, 'f' a file
            for (dsk::ICtrl* c = tree ? tree->GetRoot()->GetChildList().GetFirstChild() : nullptr; c;
                 c = c->GetNextSibling())
                if (const auto* item = dynamic_cast<const dsk::CTreeItemCtrl*>(c))
                    kinds += item->GetChildCount() > 0 ? 'd' : 'f';
            run.mFacts["browser folders first"] =
                !kinds.empty() && kinds.find("fd") == std::string::npos && kinds.front() == 'd' ? "yes" : kinds;
            run.mFacts["groups before"] = std::to_string(app.GetEngine()->GetScene().GetGroupCount());
            return tree ? ItemButton(FindItem(tree, "rink.grp"), "[Open]") : nullptr;
        },
        [](TViewRun& run, qor::CGfxDebugMode& m, qor::CGameApp& app) {
            run.mFacts["groups after"] = std::to_string(app.GetEngine()->GetScene().GetGroupCount());
            run.mFacts["selected"] = m.GetSelection().IsOk() ? Lower(m.GetSelection().GetName().c_str()) : "";
            return MainButton(m, "Show Cameras");
        },
        [](TViewRun& run, qor::CGfxDebugMode& m, qor::CGameApp&) -> const dsk::CButtonCtrl* {
            run.mFacts["cameras"] =
                TitleOf(m.GetCameraToolBar()) + ": " + Lower(Captions(WindowOf(m.GetCameraToolBar())->GetContent()));
            return nullptr;
        },
    };
}

// The start content's state machine: its view, requests, states, and a
// request sent from the view.
std::string ActiveState(const qor::CStateMachine* machine)
{
    const unsigned depth = machine ? machine->GetActiveStateDepth() : 0u;
    return depth ? Lower(machine->GetActiveStateList()[depth - 1].GetName()) : "";
}

qor::CStateMachine* SelectedMachine(qor::CGfxDebugMode& m)
{
    qor::gfx::CScnFrame* f = m.GetSelection().Get();
    if (!f || f->GetType() != qor::gfx::eFrameType_Object) return nullptr;
    return qor::gutStateMachine(static_cast<qor::gfx::CScnObj*>(f)->GetAnimController()).Get();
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
            qor::CStateMachineDbg* view = SelectedMachine(m)->GetDbgInfo();
            run.mFacts["requests"] = Lower(TitleOf(view->GetRequestsBar())) + ": " +
                                     Lower(Captions(WindowOf(view->GetRequestsBar())->GetContent()));
            return FindButton(WindowOf(view->GetMainBar()), "Show States");
        },
        // A request naming another state than the active one.
        [](TViewRun& run, qor::CGfxDebugMode& m, qor::CGameApp&) -> const dsk::CButtonCtrl* {
            qor::CStateMachine* machine = SelectedMachine(m);
            qor::CStateMachineDbg* view = machine->GetDbgInfo();
            const auto* tree = dynamic_cast<const dsk::CTreeViewCtrl*>(WindowOf(view->GetStatesView())->GetContent());
            std::string states;
            EachCtrl(tree, [&](const dsk::ICtrl* c) {
                if (const auto* item = dynamic_cast<const dsk::CTreeItemCtrl*>(c); item && item != tree->GetRoot())
                    states += (states.empty() ? "" : " ") + Lower(item->GetName());
            });
            run.mFacts["states"] = Lower(TitleOf(view->GetStatesView())) + ": " + states;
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

class GfxDebugViewsE2E : public headlesstest::CHeadlessGameTest {
protected:
    std::unique_ptr<TViewRun> Run(std::vector<TStep> steps, const std::string& keys, std::vector<std::string> args)
    {
        auto run = std::make_unique<TViewRun>();
        run->mScript = Player(keys);
        run->mSteps = std::move(steps);
        run->mShots.resize(run->mSteps.size());
        run->mWindows.resize(run->mSteps.size());
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnViewFrame, run.get());
        args.insert(args.begin(), {"--seed", "66", "--debug-tools"});
        const auto frames = static_cast<std::uint32_t>(kFirstStep + kStepGap * run->mSteps.size());
        EXPECT_EQ(headlesstest::RunHeadless(shell, frames, kW, kH, args, 50), 0);
        run->mGroup = run->mObject = nullptr; // gone with the program
        return run;
    }
    // Each window of the last step drawn over what the first showed there.
    static void ExpectWindowsDrawn(const TViewRun& run)
    {
        const std::size_t last = run.mSteps.size() - 1;
        for (const auto& w : run.mWindows[last]) {
            if (w.second.mL >= w.second.mR || w.second.mT >= w.second.mB) continue; // minimised or off the display
            EXPECT_GT(ChangedInside(run, w.second, 0, last), 50) << w.first;
        }
    }
};

TEST_F(GfxDebugViewsE2E, TheInspectorItsInfoTheBrowserAndTheCameraListAnswerTaps)
{
    const std::unique_ptr<TViewRun> a = Run(InspectorSteps(), "3 key up 31 debug\n", {});
    if (a->mShots[0].mPixels.empty()) GTEST_SKIP() << "the engine made no display: no picture to read";
    std::map<std::string, std::string>& f = a->mFacts;
    EXPECT_EQ(f["inspector title"], f["group"]);
    EXPECT_FALSE(f["object"].empty());
    EXPECT_EQ(f["child inspector"], f["object"]) << "\">\" opened the object's own inspector";
    EXPECT_EQ(f["info title"], f["object"]) << "\"+\" opened its debug info";
    EXPECT_EQ(f["info sections"], "<Hierarchy Animation> <Property Animation> <Frame> <Object>");
    EXPECT_EQ(f["visible before"], "yes");
    EXPECT_EQ(f["visible after"], "no") << "the tap on \"Visible\" reached the object";
    // The object is gone from the next frame where it stood: the ice (or
    // whatever it was) no longer drawn outside the windows.
    EXPECT_GT(ChangedOutsideWindows(*a, 5, 6), 1000);
    EXPECT_EQ(f["browser"], "Pak Navigator");
    EXPECT_EQ(f["browser folders first"], "yes");
    EXPECT_EQ(std::stoi(f["groups after"]), std::stoi(f["groups before"]) + 1) << "\"[Open]\" made the group";
    EXPECT_FALSE(f["selected"].empty()) << "and selected it";
    EXPECT_EQ(f["cameras"].rfind("Select Camera: arcball camera camera", 0), 0u) << f["cameras"];
    ExpectWindowsDrawn(*a);

    const std::unique_ptr<TViewRun> b = Run(InspectorSteps(), "3 key up 31 debug\n", {});
    for (std::size_t i = 0; i < a->mShots.size(); ++i)
        EXPECT_TRUE(a->mShots[i].mPixels == b->mShots[i].mPixels) << "step " << i;
}

TEST_F(GfxDebugViewsE2E, TheStartContentsStateMachineViewSendsARequest)
{
    const std::vector<std::string> content = {"--debug-mesh", "rink.grp", "--debug-state-machine",
                                              "skater/skater.bundle"};
    const std::string keys = "3 key up 31 debug\n5 key up 61 debug\n";
    const std::unique_ptr<TViewRun> a = Run(MachineSteps(), keys, content);
    if (a->mShots[0].mPixels.empty()) GTEST_SKIP() << "the engine made no display: no picture to read";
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
        EXPECT_TRUE(a->mShots[i].mPixels == b->mShots[i].mPixels) << "step " << i;
}

} // namespace
} // namespace gfx_debug_tools_e2e_test
