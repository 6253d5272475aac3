// The debug desktop in the whole program, headless: the scripted touches of
// debug_desktop_e2e.txt open the layers' tree view, expand it, switch the
// rink layer on, drag and roll up the tool bar and close the tree view with
// Escape; pixel probes find the windows' parts, the layer drawn, and the
// picture outside the windows as it is without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Startup/DebugToolBar.h"
#include "Startup/GameStartup.h"
#include "Startup/InputScript.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/ProviderServices.h"
#include "sal/app/AppViews.h"
#include "headless_fixture.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/IDisplay.h"
#include "vyn/app/IApplication.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/TweakValues.h"
#include "vyn/stats.h"

namespace debug_desktop_e2e_test {

namespace {

using qor::sal::app::sdl::CSdlShell;

constexpr unsigned kW = 960, kH = 640;
constexpr std::uint32_t kOpenFrame = 70;   // tree view open, rink layer on, tool bar rolled up
constexpr std::uint32_t kClosedFrame = 78; // after Escape

std::string ScriptText()
{
    std::ifstream in(QOR_SOURCE_DIR "/game/tests/debug_desktop_e2e.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TShot {
    std::vector<unsigned char> mPixels; // rows top first, RGBA
    const unsigned char* At(int x, int y) const { return &mPixels[(std::size_t(y) * kW + unsigned(x)) * 4u]; }
    template <typename F> int Count(int x0, int y0, int x1, int y1, F&& test) const
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += test(At(x, y)) ? 1 : 0;
        return n;
    }
    bool SameAs(const TShot& o, int x0, int y0, int x1, int y1) const
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (int c = 0; c < 4; ++c)
                    if (At(x, y)[c] != o.At(x, y)[c]) return false;
        return true;
    }
};

struct TRun {
    qorhockey::CInputScriptPlayer* mScript = nullptr;
    TShot mOpen, mClosed;
};

void Read(CSdlShell& shell, TShot& shot)
{
    if (!qor::sal::IDisplay::GetMainDisplay()) return;
    std::vector<unsigned char> raw(std::size_t(kW) * kH * 4u);
    if (!shell.ReadFrame(raw.data(), kW, kH)) return;
    shot.mPixels.resize(raw.size());
    for (unsigned y = 0; y < kH; ++y) // the frame comes bottom row first
        std::copy_n(&raw[std::size_t(kH - 1 - y) * kW * 4u], kW * 4u, &shot.mPixels[std::size_t(y) * kW * 4u]);
}

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    if (run.mScript) run.mScript->Feed(frame, shell);
    if (frame == kOpenFrame) Read(shell, run.mOpen);
    if (frame == kClosedFrame) Read(shell, run.mClosed);
}

// The foot bar's yellow as the frame keeps it (about 173, 173, 0).
bool Yellow(const unsigned char* p) { return p[0] > 150 && p[1] > 150 && p[2] < 60; }
// The layers' magenta, also where a thin line covers a multisampled pixel
// only in part: red and blue well above green.
bool Magenta(const unsigned char* p) { return p[0] > 150 && p[2] > 150 && p[1] + 60 < std::min(p[0], p[2]); }
bool White(const unsigned char* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool Black(const unsigned char* p) { return p[0] < 40 && p[1] < 40 && p[2] < 40; }

class DebugDesktop : public headlesstest::CHeadlessGameTest {
protected:
    TRun Run(const std::string& script)
    {
        std::vector<qorhockey::TScriptEvent> events;
        std::string error;
        EXPECT_TRUE(qorhockey::ReadInputScript(script.data(), script.size(), events, error, true)) << error;
        qorhockey::CInputScriptPlayer player(events);
        TRun run;
        run.mScript = &player;
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnFrame, &run);
        std::vector<std::uint32_t> read = {kOpenFrame, kClosedFrame};
        shell.SetDrawQuery(&headlesstest::DrawsListedFrame, &read);
        EXPECT_EQ(headlesstest::RunHeadless(shell, kClosedFrame + 1, kW, kH,
                                            {"--seed", "66", "--wave", "goal.wave", "--debug-tools"}, 50, {}, true),
                  0);
        run.mScript = nullptr;
        return run;
    }
};

// Where the script's windows end up (display pixels, the desktop at
// (0, 10), a character cell of 10 by 16): the tree view at (96, 325), 170
// wide, its head bar 16 high, its tree from y 344 with the children
// indented to x 106 from y 363, its foot bar at y 496 to 512; the tool bar
// rolled up at (570, 192), 110 by 16 and its empty foot bar.
TEST_F(DebugDesktop, ScriptedTouchesWorkTheWindowsAndTheLayer)
{
    const std::string script = ScriptText();
    ASSERT_FALSE(script.empty());
    const TRun a = Run(script);
    if (a.mOpen.mPixels.empty() || a.mClosed.mPixels.empty())
        GTEST_SKIP() << "the engine made no display: no picture to read";
    const TShot& open = a.mOpen;

    // The foot bar: opaque yellow beside its black "all off".
    EXPECT_GT(open.Count(180, 498, 260, 510, &Yellow), 500);
    EXPECT_GT(open.Count(96, 498, 166, 510, &Black), 20);
    // Button texts: the expanded root white on black, the layers' names
    // white, their "on" and "off" black.
    EXPECT_GT(open.Count(96, 345, 175, 359, &Black), 300);
    EXPECT_GT(open.Count(96, 345, 175, 359, &White), 30);
    EXPECT_GT(open.Count(156, 364, 176, 378, &Black), 10) << "\"on\" of volumes";
    // The tree's indentation: the names start 10 units in.
    EXPECT_GT(open.Count(106, 364, 176, 492, &White), 200);
    EXPECT_EQ(open.Count(96, 364, 104, 492, &White), 0);
    // The rink layer drawn: its magenta lines along the far and the right
    // boards (checked against the run without it below).
    const int rinkLines = open.Count(0, 130, 959, 460, &Magenta);

    // Escape closed the tree view; the tool bar stays rolled up.
    const TShot& closed = a.mClosed;
    EXPECT_EQ(closed.Count(180, 498, 260, 510, &Yellow), 0);
    // No black text left where the tree stood (the ice behind it is white).
    EXPECT_EQ(closed.Count(96, 345, 266, 512, &Black), 0);

    // Without any touch the game runs the same (every touch fell on a
    // window): outside the windows and the layer's lines the picture is
    // the same.
    std::string untouched;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        // The touches from the desktop's showing on (frame 50) go.
        const bool desk = line.find("touch") != std::string::npos && std::atoi(line.c_str()) >= 50;
        if (!desk) untouched += line + "\n";
    }
    const TRun plain = Run(untouched);
    ASSERT_FALSE(plain.mOpen.mPixels.empty());
    EXPECT_GT(rinkLines, plain.mOpen.Count(0, 130, 959, 460, &Magenta) + 200) << "the rink layer's lines";
    // The head bar's band: the window's fill and the band over it darken
    // the very picture the run without the window shows there (under the
    // desktop's faint veil alone), without hiding it.
    const unsigned char* band = open.At(110, 333);
    const unsigned char* under = plain.mOpen.At(110, 333);
    for (int c = 0; c < 3; ++c) {
        EXPECT_LT(band[c], under[c] * 0.8) << "channel " << c;
        EXPECT_GT(band[c], under[c] * 0.25) << "channel " << c;
    }
    // (Both above the rink layer's lines along the boards.)
    EXPECT_TRUE(open.SameAs(plain.mOpen, 880, 160, 959, 360)) << "right of the tool bar's first place";
    EXPECT_TRUE(open.SameAs(plain.mOpen, 300, 20, 550, 130)) << "above the rolled-up tool bar";

    const TRun b = Run(script);
    EXPECT_TRUE(b.mOpen.mPixels == a.mOpen.mPixels && b.mClosed.mPixels == a.mClosed.mPixels)
        << "two runs draw the same frames";
}

// "Stats" on the tool bar, pressed from the frame hook: one panel over the
// engine's statistics groups, refreshed from them by the desktop's update.
struct TStatsRun {
    bool mOpened = false, mOnce = false;
    std::vector<std::string> mGroups, mTitles; // the engine's groups, the panel's group tags
    int mCopies = 0, mWrong = 0;               // int statistics compared after an update
};

void OnStatsFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TStatsRun*>(user);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    auto* bar = app ? app->GetService<qorhockey::CDebugToolBar>() : nullptr;
    if (!bar || frame != 10) return;
    bar->OnStats(nullptr);
    const qor::vynDebugWidgetStatsPanel panel = bar->GetStats();
    run.mOpened = panel.IsOk() && panel.GetPropTable() != nullptr;
    bar->OnStats(nullptr);
    run.mOnce = bar->GetStats().Get() == panel.Get();
    if (!run.mOpened || !qor::vyn::sStatManager) return;
    const qor::vyn::CStatManager& stats = *qor::vyn::sStatManager;
    for (std::uint32_t g = 0; g < stats.size(); ++g) run.mGroups.push_back(stats[g].mName.c_str());
    const qor::CPropTable& table = *panel.GetPropTable();
    for (std::uint32_t i = 0; i < table.GetSize(); ++i)
        if (const auto* tag = table.GetValueAs<qor::vyn::TSequenceTag>(i))
            if (tag->mKind == qor::vyn::TSequenceTag::eBegin) run.mTitles.push_back(tag->mName.c_str());

    // The desktop's update copies every statistic into the panel's table.
    qor::vynDebugDesktop desktop = app->GetEngine()->GetDebugDesktop();
    desktop.Update(0.0);
    std::uint32_t g = 0, next = 0;
    for (std::uint32_t i = 0; i < table.GetSize(); ++i) {
        if (const auto* tag = table.GetValueAs<qor::vyn::TSequenceTag>(i)) {
            if (tag->mKind == qor::vyn::TSequenceTag::eBegin) g = next++;
            continue;
        }
        const int* shown = table.GetValueAs<int>(i);
        if (!shown) continue;
        const qor::CPropTable& values = stats[g].mValues;
        const int* value = nullptr;
        for (std::uint32_t k = 0; k < values.GetSize() && !value; ++k)
            if (values.GetName(k) == table.GetName(i)) value = values.GetValueAs<int>(k);
        ++run.mCopies;
        run.mWrong += !value || *value != *shown;
    }
}

TEST_F(DebugDesktop, StatsOpensOnePanelOverTheEngineStatistics)
{
    TStatsRun run;
    CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
    shell.SetFrameHook(&OnStatsFrame, &run);
    EXPECT_EQ(headlesstest::RunHeadless(shell, 12, 320, 240, {"--debug-tools"}, 50), 0);
    ASSERT_TRUE(run.mOpened);
    EXPECT_TRUE(run.mOnce);
    EXPECT_FALSE(run.mGroups.empty());
    EXPECT_EQ(run.mTitles, run.mGroups);
    EXPECT_GT(run.mCopies, 0);
    EXPECT_EQ(run.mWrong, 0);
}

TEST(DebugDesktopOptions, ADebugKeyIsRefusedWithoutTheDebugTools)
{
    const std::string script = QOR_SOURCE_DIR "/game/tests/debug_desktop_e2e.txt";
    const std::string cmd = std::string("'") + QOR_TEST_PROGRAM + "' --headless --frames 2 --input '" + script +
                            "' --data '" QOR_TEST_DATA_DIR "' >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << "the script is refused before the game starts";
}

// What one run without --debug-tools finds of the debug tools, and the
// setting "debug_tools" it saves for the next start.
struct TSettingRun {
    float mWrite = 0.0f; // written at frame 1 when not 0
    bool mDebugKeys = false;
    bool mToolBar = false;
};

void OnSettingFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TSettingRun*>(user);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (frame != 1 || !app) return;
    run.mDebugKeys = qor::sal::app::DebugKeysOn();
    const auto* bar = app->GetService<qorhockey::CDebugToolBar>();
    run.mToolBar = bar && bar->GetToolBar().IsOk();
    if (auto* settings = app->GetService<qor::CSettings>(); settings && run.mWrite != 0.0f)
        settings->SetTReal(qor::CGameApp::HStrNS(qorhockey::kDebugToolsSetting), run.mWrite);
}

int RunProgram(const std::string& save)
{
    const std::string cmd = std::string("'") + QOR_TEST_PROGRAM +
                            "' --headless --frames 2 --input '" QOR_SOURCE_DIR
                            "/game/tests/debug_desktop_e2e.txt' --data '" QOR_TEST_DATA_DIR "' --save '" +
                            save + "' >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The saved setting "debug_tools" serves as --debug-tools: the shell marks
// F12, the tool bar is made and a script's debug keys are taken; set back
// to 0 it refuses them again.
TEST_F(DebugDesktop, TheSettingTurnsTheDebugToolsOnAsTheOptionDoes)
{
    for (const auto& [write, on] : {std::pair{1.0f, false}, std::pair{0.5f, true}, std::pair{0.0f, false}}) {
        TSettingRun run;
        run.mWrite = write;
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnSettingFrame, &run);
        ASSERT_EQ(headlesstest::RunHeadless(shell, 2, 64, 48), 0);
        // What this start read from the last one's save.
        EXPECT_EQ(run.mDebugKeys, on) << "written before: " << write;
        EXPECT_EQ(run.mToolBar, on) << "written before: " << write;
        EXPECT_EQ(RunProgram(mSave), write >= 1.0f ? 0 : 2) << "a scripted debug key after writing " << write;
    }
}

} // namespace

} // namespace debug_desktop_e2e_test
