// The graphics debug module in the whole program, headless, over the front
// end's rink: F12 enters it, a tap on the rink selects it and draws the
// yellow box, W walks the camera; the grid and the axes are drawn all along,
// and two runs draw the same frames. (The front end's rink answers a ray
// anywhere in the view, so there is no bare spot to tap here: clearing by a
// tap is the module's own test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Startup/InputScript.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/gfxScene.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/modules/GfxDebugMode.h"
#include "gut/dbg/GfxDbgCommands.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "vyn/dbg/CommandService.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/time/CScheduler.h"
#include "vyn/writer/CTextWriter.h"
#include "headless_fixture.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/IDisplay.h"
#include "vyn/app/IApplication.h"

namespace gfx_debug_module_e2e_test {

namespace {

using qor::sal::app::sdl::CSdlShell;

constexpr unsigned kW = 960, kH = 640;
// Frames read: entered, rink selected, still selected, camera walked.
constexpr std::uint32_t kFrames[] = {6, 12, 18, 30};

// Taps in view points (half the display's pixels).
const char* const kScript = "3 key up 31 debug\n"
                            "8 touch began 0 240 160\n"
                            "9 touch ended 0 240 160\n"
                            "20 key down 44\n"
                            "28 key up 44\n";

struct TShot {
    std::vector<unsigned char> mPixels; // rows top first, RGBA
    const unsigned char* At(unsigned x, unsigned y) const { return &mPixels[(std::size_t(y) * kW + x) * 4u]; }
    // Over the rink's band of the picture, above the menu's buttons.
    template <typename F> int Count(F&& test) const
    {
        int n = 0;
        for (unsigned y = 120; y < 440; ++y)
            for (unsigned x = 0; x < kW; ++x) n += test(At(x, y)) ? 1 : 0;
        return n;
    }
};

// The displayed frame, top row first; nothing without a display.
void ReadShot(CSdlShell& shell, TShot& shot)
{
    if (!qor::sal::IDisplay::GetMainDisplay()) return;
    std::vector<unsigned char> raw(std::size_t(kW) * kH * 4u);
    if (!shell.ReadFrame(raw.data(), kW, kH)) return;
    shot.mPixels.resize(raw.size());
    for (unsigned y = 0; y < kH; ++y) // the frame comes bottom row first
        std::copy_n(&raw[std::size_t(kH - 1 - y) * kW * 4u], kW * 4u, &shot.mPixels[std::size_t(y) * kW * 4u]);
}

struct TRun {
    qorhockey::CInputScriptPlayer* mScript = nullptr;
    TShot mShots[4];
};

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    if (run.mScript) run.mScript->Feed(frame, shell);
    for (int i = 0; i < 4; ++i)
        if (frame == kFrames[i]) ReadShot(shell, run.mShots[i]);
}

// Under the desktop's faint veil: the selection box's yellow (230, 230, 0),
// also where its thin line covers a multisampled pixel only in part (red
// and green alike and well above blue; the arena's golds have more red
// than green), the grid's white (230, 230, 230, greyer than any ice), the
// x axis's red.
bool Yellow(const unsigned char* p)
{
    return p[0] > 140 && p[1] > 140 && std::abs(p[0] - p[1]) <= 20 && p[2] + 90 < std::min(p[0], p[1]);
}
bool White(const unsigned char* p)
{
    return p[0] > 220 && p[1] > 220 && p[2] > 220 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 4;
}
bool Red(const unsigned char* p) { return p[0] > 200 && p[1] < 40 && p[2] < 40; }

// Plays `script` (taps in view points, debug keys) into a headless run of
// `frames` frames at 50 ms with `args`, calling `hook` with `run` after each
// frame; run.mScript is the player while the run lasts.
template <class TRunData>
void RunScripted(const std::string& script, TRunData& run, qor::sal::app::sdl::TFrameHook hook, std::uint32_t frames,
                 const std::vector<std::string>& args)
{
    std::vector<qorhockey::TScriptEvent> events;
    std::string error;
    EXPECT_TRUE(qorhockey::ReadInputScript(script.data(), script.size(), events, error, true)) << error;
    qorhockey::CInputScriptPlayer player(events);
    run.mScript = &player;
    CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
    shell.SetFrameHook(hook, &run);
    EXPECT_EQ(headlesstest::RunHeadless(shell, frames, kW, kH, args, 50), 0);
    run.mScript = nullptr;
}

class GfxDebugModuleE2E : public headlesstest::CHeadlessGameTest {
protected:
    TRun Run()
    {
        TRun run;
        RunScripted(kScript, run, &OnFrame, kFrames[3] + 1, {"--seed", "66", "--debug-tools"});
        return run;
    }
};

TEST_F(GfxDebugModuleE2E, ATapSelectsTheRinkAndTheCameraWalks)
{
    const TRun a = Run();
    if (a.mShots[0].mPixels.empty()) GTEST_SKIP() << "the engine made no display: no picture to read";
    for (const TShot& s : a.mShots) ASSERT_FALSE(s.mPixels.empty());
    const TShot &entered = a.mShots[0], &selected = a.mShots[1], &kept = a.mShots[2], &walked = a.mShots[3];

    // Entered: the grid and the world axes, no box yet.
    EXPECT_GT(entered.Count(&White), 100);
    EXPECT_GT(entered.Count(&Red), 100);
    const int before = entered.Count(&Yellow);
    // The rink tapped: its box's yellow lines.
    EXPECT_GT(selected.Count(&Yellow), before + 200);
    EXPECT_EQ(kept.Count(&Yellow), selected.Count(&Yellow)) << "the box stays while nothing moves";
    // W held: the camera moved, so the picture did.
    int changed = 0;
    for (unsigned y = 0; y < kH; y += 4)
        for (unsigned x = 0; x < kW; x += 4)
            changed += std::equal(walked.At(x, y), walked.At(x, y) + 3, kept.At(x, y)) ? 0 : 1;
    EXPECT_GT(changed, 1000);

    const TRun b = Run();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(a.mShots[i].mPixels == b.mShots[i].mPixels) << "frame " << kFrames[i];
}

// F8 loads the start content the options name: a group, whose first object
// is selected and framed, and the skater's bundle, whose state machine is
// attached to it. The command line's names reach the module only as data
// files.
class GfxDebugStartContentE2E : public headlesstest::CHeadlessGameTest {
protected:
    static constexpr std::uint32_t kShots[] = {6, 14};
    struct TStartRun {
        qorhockey::CInputScriptPlayer* mScript = nullptr;
        TShot mShots[2];
        int mGroups = -1;
        std::string mSelected;
    };
    static void OnStartFrame(void* user, std::uint32_t frame, CSdlShell& shell)
    {
        auto& run = *static_cast<TStartRun*>(user);
        if (run.mScript) run.mScript->Feed(frame, shell);
        for (int i = 0; i < 2; ++i)
            if (frame == kShots[i]) ReadShot(shell, run.mShots[i]);
        auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
        if (frame != kShots[1] || !app || !app->GetEngine()) return;
        const qor::gfxScene& scene = app->GetEngine()->GetScene();
        run.mGroups = static_cast<int>(scene.GetGroupCount());
        if (auto* commands = app->GetService<qor::CGfxDbgCommands>())
            if (qor::CGfxDebugMode* module = commands->GetActiveModule(); module && module->GetSelection().IsOk())
                run.mSelected = module->GetSelection().Get()->GetName().c_str();
    }
    TStartRun Run(std::vector<std::string> args)
    {
        const std::string script = "3 key up 31 debug\n"
                                   "8 key up 61 debug\n";
        TStartRun run;
        args.insert(args.begin(), {"--seed", "66", "--debug-tools"});
        RunScripted(script, run, &OnStartFrame, kShots[1] + 1, args);
        return run;
    }
};

TEST_F(GfxDebugStartContentE2E, F8LoadsTheNamedGroupAndSelectsIt)
{
    const TStartRun none = Run({});
    if (none.mShots[0].mPixels.empty()) GTEST_SKIP() << "the engine made no display: no picture to read";
    const TStartRun a = Run({"--debug-mesh", "rink.grp", "--debug-state-machine", "skater/skater.bundle"});
    ASSERT_FALSE(a.mShots[1].mPixels.empty());
    // Without start content F8 loads nothing.
    EXPECT_EQ(a.mGroups, none.mGroups + 1);
    EXPECT_EQ(none.mSelected, "");
    // A second rink: its first object is selected, framed (once the scene
    // placed it) and boxed in yellow.
    EXPECT_STRCASEEQ(a.mSelected.c_str(), "rink");
    EXPECT_GT(a.mShots[1].Count(&Yellow), a.mShots[0].Count(&Yellow) + 200);
    const TStartRun b = Run({"--debug-mesh", "rink.grp", "--debug-state-machine", "skater/skater.bundle"});
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(a.mShots[i].mPixels == b.mShots[i].mPixels) << "frame " << kShots[i];
}

// The console commands in the running game, as the debug command service
// runs them for a remote tool: the module switched on, an animation played
// on a new dummy object, an object found and selected, and the clock paused,
// stepped and resumed.
class GfxDebugCommandsE2E : public headlesstest::CHeadlessGameTest {
public:
    struct TCommandRun {
        std::vector<std::string> mLines;
        std::string mSelected;
        bool mDummyGroup = false;
        unsigned mStepped = 0;
    };
    // Run in process, on the application's set: no command service is made
    // unless remote debugging is asked for.
    static std::vector<std::string> Command(qor::CGameApp* app, const char* name, const char* params)
    {
        qor::res::CUnmanagedRes doc;
        const std::string text = params;
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        const bool parsed = qor::res::CTextParser::Load(&in, doc);
        std::vector<std::string> lines;
        const qor::CGfxDbgCommands::HStrNS command(name);
        qor::vyn::dbg::IDbgCommand* found = app->GetService<qor::CGfxDbgCommands>();
        if (!found || !parsed) return {std::string("no command ") + name};
        qor::vyn::CTextWriter out;
        (void)out.Init();
        found->CommandExecute(command, qor::res::CResLock(static_cast<const qor::res::CRes*>(&doc)), &out);
        for (int i = 0; i < out.GetLineCount(); ++i) lines.push_back(out.GetLine(i).mText ? out.GetLine(i).mText : "");
        return lines;
    }
    static void OnCommandFrame(void* user, std::uint32_t frame, CSdlShell& shell)
    {
        auto& run = *static_cast<TCommandRun*>(user);
        auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
        if (!app || !app->GetEngine()) return;
        const auto add = [&run](const std::vector<std::string>& lines) {
            run.mLines.insert(run.mLines.end(), lines.begin(), lines.end());
        };
        switch (frame) {
        case 3: add(Command(app, "EnableGfxDebug", "[ ]")); break;
        case 5: add(Command(app, "CreateAnim", "[ 'anims/flyin' ]")); break;
        case 7: {
            qor::CGfxDebugMode* module = app->GetService<qor::CGfxDbgCommands>()->GetActiveModule();
            if (module && module->GetSelection().IsOk())
                run.mSelected = module->GetSelection().Get()->GetName().c_str();
            run.mDummyGroup = app->GetEngine()->GetScene().FindGroup(qor::CGameApp::HStrNS("DummyGroup")).IsOk();
            add(Command(app, "SelectObject", "[ 'rink' ]"));
            break;
        }
        case 9: {
            add(Command(app, "Pause", "[ ]"));
            const unsigned before = app->GetScheduler().GetLastUpdateTime();
            add(Command(app, "Step", "[ 20 ]"));
            add(Command(app, "Step", "[ 5000 ]"));
            run.mStepped = app->GetScheduler().GetLastUpdateTime() - before;
            add(Command(app, "Resume", "[ ]"));
            add(Command(app, "DisableGfxDebug", "[ ]"));
            break;
        }
        default: break;
        }
    }
};

TEST_F(GfxDebugCommandsE2E, CommandsDriveTheRunningGame)
{
    TCommandRun run;
    CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
    shell.SetFrameHook(&OnCommandFrame, &run);
    ASSERT_EQ(headlesstest::RunHeadless(shell, 11, kW, kH, {"--seed", "66"}, 50), 0);
    if (run.mLines.empty()) GTEST_SKIP() << "the engine made no display";
    EXPECT_EQ(run.mLines, (std::vector<std::string>{"GfxDebug Module Enabled", "Animation anims/flyin created.",
                                                    "Object rink selected", "Application Paused",
                                                    "Application Updated 20", "Step: at most 1000 milliseconds",
                                                    "Application Resumed", "GfxDebug Module Disabled"}));
    EXPECT_STRCASEEQ(run.mSelected.c_str(), "DummyObj0");
    EXPECT_TRUE(run.mDummyGroup);
    EXPECT_EQ(run.mStepped, 20u) << "the game moves only by the step";
}

// The skater scene: a tap on the skater boxes it (its figure answers the ray
// where its bones draw it) and a tap on the roof moves the selection to the
// arena; the skater chosen with "SelectObject" is boxed and framed; F6 gives
// it its skeleton's boxes, then lines, then none; a tap on the ice moves the
// box to the rink. (The arena closes every view of the game's scenes, so no
// tap here finds bare space: clearing by a tap is the module's own test. The
// skeleton runs inside the skinned figure, whose faces hide it: it is
// followed through the module, not found in the picture.)
class GfxDebugSkaterE2E : public headlesstest::CHeadlessGameTest {
protected:
    // Skater tapped, roof tapped, skater selected by name, ice tapped.
    static constexpr std::uint32_t kShots[] = {8, 12, 16, 29};
    // Frames whose skeleton is read: before F6, after each of three presses.
    static constexpr std::uint32_t kSkeletonFrames[] = {16, 19, 22, 25};
    struct TSkaterRun {
        qorhockey::CInputScriptPlayer* mScript = nullptr;
        TShot mShots[4];
        std::string mSelected[4];
        int mSkeleton[4] = {-2, -2, -2, -2}; // show type, -1 for none
        std::vector<std::string> mLines;
    };
    static void OnSkaterFrame(void* user, std::uint32_t frame, CSdlShell& shell)
    {
        auto& run = *static_cast<TSkaterRun*>(user);
        if (run.mScript) run.mScript->Feed(frame, shell);
        auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
        if (!app || !app->GetEngine()) return;
        if (frame == 13) {
            const std::vector<std::string> lines =
                GfxDebugCommandsE2E::Command(app, "SelectObject", "[ 'skater_fig' ]");
            run.mLines.insert(run.mLines.end(), lines.begin(), lines.end());
        }
        auto* commands = app->GetService<qor::CGfxDbgCommands>();
        qor::CGfxDebugMode* module = commands ? commands->GetActiveModule() : nullptr;
        const qor::gfxScnFrame selection = module ? module->GetSelection() : qor::gfxScnFrame();
        for (int i = 0; i < 4; ++i) {
            if (frame == kShots[i]) {
                ReadShot(shell, run.mShots[i]);
                run.mSelected[i] = selection.IsOk() ? selection.Get()->GetName().c_str() : "";
            }
            if (frame == kSkeletonFrames[i] && module && selection.IsOk() &&
                selection.Get()->GetType() == qor::gfx::eFrameType_Object) {
                const unsigned at = module->FindSkeleton(static_cast<const qor::gfx::CScnObj*>(selection.Get()));
                run.mSkeleton[i] = at < module->GetSkeletons().size() ? module->GetSkeletons()[at].GetShowType() : -1;
            }
        }
    }
    TSkaterRun Run()
    {
        // Taps in view points: the skater, the roof at the top, then the
        // ice at the bottom of the framed view.
        const std::string script = "3 key up 31 debug\n"
                                   "5 touch began 0 240 150\n"
                                   "6 touch ended 0 240 150\n"
                                   "9 touch began 0 240 4\n"
                                   "10 touch ended 0 240 4\n"
                                   "17 key up 54 debug\n"
                                   "20 key up 54 debug\n"
                                   "23 key up 54 debug\n"
                                   "26 touch began 0 240 300\n"
                                   "27 touch ended 0 240 300\n";
        TSkaterRun run;
        RunScripted(script, run, &OnSkaterFrame, kShots[3] + 1, {"--seed", "66", "--debug-tools", "--scene", "skater"});
        return run;
    }
};

// The columns of the picture's yellow: where the box stands.
std::pair<unsigned, unsigned> YellowColumns(const TShot& shot)
{
    unsigned lo = kW, hi = 0;
    for (unsigned y = 120; y < 440; ++y)
        for (unsigned x = 0; x < kW; ++x)
            if (Yellow(shot.At(x, y))) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    return {lo, hi};
}

TEST_F(GfxDebugSkaterE2E, TapsMoveTheBoxFromTheSkaterAndF6CyclesItsSkeleton)
{
    const TSkaterRun a = Run();
    if (a.mShots[0].mPixels.empty()) GTEST_SKIP() << "the engine made no display: no picture to read";
    for (const TShot& s : a.mShots) ASSERT_FALSE(s.mPixels.empty());
    const TShot &tapped = a.mShots[0], &roof = a.mShots[1], &skater = a.mShots[2], &ice = a.mShots[3];
    // A box about one figure in the middle of the view.
    const auto boxedAboutTheMiddle = [](const TShot& shot) {
        const auto [left, right] = YellowColumns(shot);
        return left < kW / 2 && right > kW / 2 && right - left < kW / 2;
    };
    EXPECT_EQ(a.mSelected[0], "skater_figure");
    EXPECT_TRUE(boxedAboutTheMiddle(tapped));
    EXPECT_EQ(a.mSelected[1], "arena");
    // The arena's box lies around the camera, out of the picture.
    EXPECT_GT(tapped.Count(&Yellow), roof.Count(&Yellow) + 200) << "the skater's box went with the selection";
    EXPECT_EQ(a.mLines, std::vector<std::string>{"Object skater_figure selected"});
    EXPECT_EQ(a.mSelected[2], "skater_figure");
    // Framed: the view turns to the box, whose middle comes to the view's
    // (a count of the box's pixels says little once its thin lines cover
    // multisampled pixels in part).
    EXPECT_TRUE(boxedAboutTheMiddle(skater));
    const auto offMiddle = [](const TShot& shot) {
        const auto [left, right] = YellowColumns(shot);
        return std::abs(static_cast<int>(left + right) / 2 - static_cast<int>(kW) / 2);
    };
    EXPECT_LE(offMiddle(skater), 10);
    EXPECT_LT(offMiddle(skater), offMiddle(tapped));
    EXPECT_EQ(a.mSkeleton[0], -1);
    EXPECT_EQ(a.mSkeleton[1], qor::CDebugSkeleton::eShowBones);
    EXPECT_EQ(a.mSkeleton[2], qor::CDebugSkeleton::eShowLines);
    EXPECT_EQ(a.mSkeleton[3], -1);
    EXPECT_EQ(a.mSelected[3], "rink") << "a tap on the ice moves the box to the rink";
    EXPECT_NE(YellowColumns(ice), YellowColumns(skater));

    const TSkaterRun b = Run();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(a.mShots[i].mPixels == b.mShots[i].mPixels) << "frame " << kShots[i];
}

} // namespace

} // namespace gfx_debug_module_e2e_test
