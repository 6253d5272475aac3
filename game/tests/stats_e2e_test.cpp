// The statistics and tweak panels in the whole program, headless: the
// scripted touches of stats.txt open "Stats", unfold a group, switch its
// monitoring and plotting on, open "Tunables" and step a render hint; pixel
// probes find the rows, the red and green toggles, the group's plot with
// one curve per row in its name's colour and the legend, and the hint's new
// value text; the render phases read the changed hint, and two runs draw
// the same frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Startup/DebugToolBar.h"
#include "Startup/InputScript.h"
#include "gfx/renderservices/phases/RenderStats.h"
#include "gut/app/GameApp.h"
#include "headless_fixture.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/IDisplay.h"
#include "vyn/app/IApplication.h"
#include "vyn/dbg/dsk/StatsMonitorCtrl.h"
#include "vyn/dbg/dsk/TweakPropTableCtrl.h"
#include "vyn/dbg/dsk/Widget.h"

namespace stats_e2e_test {

namespace {

using qor::sal::app::sdl::CSdlShell;
using namespace qor::vyn::dbg::dsk;

constexpr unsigned kW = 960, kH = 640;
constexpr std::uint32_t kShotFrame = 40; // after the script's last touch

std::string ScriptText()
{
    std::ifstream in(QOR_SOURCE_DIR "/game/tests/stats.txt");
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
};

// What the run saw of the panels at the shot's frame.
struct TRun {
    qorhockey::CInputScriptPlayer* mScript = nullptr;
    TShot mShot;
    bool mStats = false, mTunables = false;
    std::string mGroup;                   // the unfolded group's name
    std::vector<std::string> mCurveNames; // the group's plotted rows
    std::vector<Vec4> mCurveColors;
    int mMonitoring = 0, mPlotting = 0, mRows = 0;
    std::string mHint, mHintText; // the stepped hint's name and value text
    float mHintValue = 0.f, mHintRead = -1.f;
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

void Inspect(TRun& run, qorhockey::CDebugToolBar& bar)
{
    run.mStats = bar.GetStats().IsOk();
    run.mTunables = bar.GetTunables().IsOk();
    if (run.mStats) {
        for (ICtrl* c = bar.GetStats().Get()->GetContent()->GetFirstChild(); c; c = c->GetNextSibling()) {
            auto* g = dynamic_cast<CStatVarGroupCtrl*>(c);
            if (!g || g->IsRolled()) continue;
            run.mGroup = g->GetRollButton().GetText();
            for (ICtrl* r = g->GetBody().GetFirstChild(); r; r = r->GetNextSibling()) {
                auto* row = dynamic_cast<IStatVarCtrl_Simple*>(r);
                if (!row) continue;
                ++run.mRows;
                const auto* f = dynamic_cast<CStatVarCtrl_float*>(row);
                const auto* i = dynamic_cast<CStatVarCtrl_int32*>(row);
                run.mMonitoring += (f && f->IsMonitoring()) || (i && i->IsMonitoring());
                run.mPlotting += (f && f->IsPlotting()) || (i && i->IsPlotting());
            }
            if (const qor::vyn::dbg::CGuiPlot2D* plot = g->GetOwnPlot()) {
                const qor::vyn::dbg::CGuiPlot2D::TCurveDesc* k = plot->GetFirstCurve();
                for (unsigned n = 0; n < plot->GetCurveCount(); ++n, k = k->mNext) {
                    run.mCurveNames.push_back(k->mName);
                    run.mCurveColors.push_back(k->mColor);
                }
            }
        }
    }
    if (run.mTunables) {
        auto* panel = dynamic_cast<CTweakPropTableCtrl*>(bar.GetTunables().Get()->GetContent());
        // The stepped hint: the first float row.
        for (ICtrl* c = panel ? panel->GetFirstChild() : nullptr; c; c = c->GetNextSibling())
            if (auto* row = dynamic_cast<CTweakVarCtrl_float*>(c)) {
                run.mHint = row->GetNameLabel().GetText();
                run.mHintText = row->GetValueLabel().GetText();
                run.mHintValue = row->GetValuePtr() ? *row->GetValuePtr() : -1.f;
                run.mHintRead = qor::gfx::rstat::Get<float>(qor::gfx::rstat::kHints, run.mHint.c_str(), -1.f);
                break;
            }
    }
}

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    if (run.mScript) run.mScript->Feed(frame, shell);
    if (frame != kShotFrame) return;
    Read(shell, run.mShot);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (auto* bar = app ? app->GetService<qorhockey::CDebugToolBar>() : nullptr) Inspect(run, *bar);
}

TRun RunScript(const std::string& script)
{
    std::vector<qorhockey::TScriptEvent> events;
    std::string error;
    EXPECT_TRUE(qorhockey::ReadInputScript(script.data(), script.size(), events, error, true)) << error;
    qorhockey::CInputScriptPlayer player(events);
    TRun run;
    run.mScript = &player;
    CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
    shell.SetFrameHook(&OnFrame, &run);
    std::vector<std::uint32_t> read = {kShotFrame};
    shell.SetDrawQuery(&headlesstest::DrawsListedFrame, &read);
    EXPECT_EQ(headlesstest::RunHeadless(shell, kShotFrame + 1, kW, kH, {"--debug-tools"}, 50, {}, true), 0);
    run.mScript = nullptr;
    return run;
}

bool Red(const unsigned char* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }
bool Green(const unsigned char* p) { return p[1] > 200 && p[0] < 60 && p[2] < 60; }
bool White(const unsigned char* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

// A pixel within a few steps of the colour (0..1 components).
auto Near(const Vec4& c)
{
    return [c](const unsigned char* p) {
        const float want[3] = {c.x * 255.f, c.y * 255.f, c.z * 255.f};
        for (int k = 0; k < 3; ++k)
            if (p[k] < want[k] - 12.f || p[k] > want[k] + 12.f) return false;
        return true;
    };
}

// A pixel of the colour's hue, dimmed to no less than a quarter (a curve
// under its half-transparent average line, or a line that falls between
// two rows of the multisampled picture and covers each in part).
auto Tinted(const Vec4& c)
{
    return [c](const unsigned char* p) {
        const float want[3] = {c.x * 255.f, c.y * 255.f, c.z * 255.f};
        const float k = (p[0] * want[0] + p[1] * want[1] + p[2] * want[2]) /
                        (want[0] * want[0] + want[1] * want[1] + want[2] * want[2]);
        if (k < 0.25f || k > 1.05f) return false;
        for (int i = 0; i < 3; ++i)
            if (p[i] < k * want[i] - 12.f || p[i] > k * want[i] + 12.f) return false;
        return true;
    };
}

class StatsE2E : public headlesstest::CHeadlessGameTest {};

TEST_F(StatsE2E, ScriptedTouchesMonitorPlotAndTune)
{
    const std::string script = ScriptText();
    ASSERT_FALSE(script.empty());
    const TRun a = RunScript(script);
    ASSERT_TRUE(a.mStats) << "\"Stats\" opened its panel";
    ASSERT_TRUE(a.mTunables) << "\"Tunables\" opened its panel";
    ASSERT_FALSE(a.mGroup.empty()) << "a group unfolded";
    EXPECT_GT(a.mRows, 1);
    EXPECT_EQ(a.mMonitoring, a.mRows);
    EXPECT_EQ(a.mPlotting, a.mRows);
    ASSERT_EQ(a.mCurveNames.size(), std::size_t(a.mRows)) << "one curve per row of the group";
    for (std::size_t k = 0; k < a.mCurveNames.size(); ++k) {
        const Vec4 expected = GetColorFromName(a.mCurveNames[k].c_str(), 0.2f, 1.0f, 1.0f);
        EXPECT_EQ(a.mCurveColors[k], expected) << a.mCurveNames[k];
    }
    // The render phases read the stepped hint: one step of 0.1 up.
    EXPECT_FALSE(a.mHint.empty());
    EXPECT_FLOAT_EQ(a.mHintRead, a.mHintValue);
    EXPECT_EQ(a.mHintText, "1.100");
    if (a.mShot.mPixels.empty()) GTEST_SKIP() << "the engine made no display: no picture to read";
    const TShot& shot = a.mShot;

    // The rows of "gfx_Draw" below its header, their values white, their
    // toggles red like the group's own; the other groups' "<O>" green.
    EXPECT_GT(shot.Count(250, 270, 330, 322, &White), 30) << "the rows' values";
    EXPECT_GT(shot.Count(186, 251, 256, 265, &Red), 40) << "the group's <O> and <P>";
    EXPECT_GT(shot.Count(316, 270, 456, 322, &Red), 120) << "the rows' <O> and <P>";
    EXPECT_GT(shot.Count(130, 156, 330, 246, &Green), 100) << "the other groups' <O>";
    EXPECT_EQ(shot.Count(130, 156, 330, 246, &Red), 0);

    // The plot window, 400 by 200 at (0, 400): its black outline, a legend
    // line per row in the row's colour, and the curves in theirs (two rows
    // of equal values draw one line).
    EXPECT_GT(
        shot.Count(398, 405, 401, 595, [](const unsigned char* p) { return p[0] < 40 && p[1] < 40 && p[2] < 40; }),
        150);
    int lines = 0;
    for (std::size_t k = 0; k < a.mCurveColors.size(); ++k) {
        EXPECT_GT(shot.Count(200, 400, 399, 400 + 13 * int(a.mCurveColors.size()), Near(a.mCurveColors[k])), 15)
            << "the legend of " << a.mCurveNames[k];
        lines += shot.Count(5, 400, 180, 600, Tinted(a.mCurveColors[k]));
    }
    // Two constant lines across (the values 3, twice, and 6), each under
    // its own average line.
    EXPECT_GT(lines, 300) << "the curves across the plot";

    // The hint's value text: a run without the step differs there and only
    // there among the tweak panel's rows; a second run draws the same frame.
    std::string unstepped;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);)
        if (std::atoi(line.c_str()) < 20) unstepped += line + "\n";
    const TRun plain = RunScript(unstepped);
    ASSERT_FALSE(plain.mShot.mPixels.empty());
    EXPECT_EQ(plain.mHintText, "1.000");
    auto same = [&](const TShot& x, const TShot& y, int x0, int y0, int x1, int y1) {
        return x.Count(x0, y0, x1, y1, [](const unsigned char*) { return true; }) ==
               x.Count(x0, y0, x1, y1, [&](const unsigned char* p) {
                   const std::size_t at = std::size_t(p - x.mPixels.data());
                   return std::equal(p, p + 3, y.mPixels.data() + at);
               });
    };
    EXPECT_FALSE(same(shot, plain.mShot, 630, 155, 680, 171)) << "\"1.100\" where \"1.000\" was";
    EXPECT_TRUE(same(shot, plain.mShot, 480, 174, 860, 305)) << "the other hints' rows";

    const TRun b = RunScript(script);
    EXPECT_TRUE(b.mShot.mPixels == a.mShot.mPixels) << "two runs draw the same frames";
}

} // namespace

} // namespace stats_e2e_test
