// The graphics debug module's tool windows in the whole program, headless:
// F12 enters the module and its "GFX Groups" tool bar shows at the top
// right; a scripted tap on its "Show Objects" button opens the "Select
// Object" bar listing the rink's objects, whose band then differs from the
// frame before; a tap on the first object's name selects it. Two runs draw
// the same frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Startup/InputScript.h"
#include "gut/app/GameApp.h"
#include "gut/app/modules/GfxDebugMode.h"
#include "gut/dbg/GfxDbgCommands.h"
#include "headless_fixture.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/IDisplay.h"
#include "sal/platform/DeviceQueries.h"
#include "vyn/app/IApplication.h"
#include "vyn/dbg/dsk/TextCtrl.h"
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

void Taps(TRun& run, const std::string& script)
{
    std::vector<qorhockey::TScriptEvent> events;
    std::string error;
    EXPECT_TRUE(qorhockey::ReadInputScript(script.data(), script.size(), events, error, true)) << error;
    run.mTaps = std::make_unique<qorhockey::CInputScriptPlayer>(events);
}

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
        const std::string script = "3 key up 31 debug\n";
        std::vector<qorhockey::TScriptEvent> events;
        std::string error;
        EXPECT_TRUE(qorhockey::ReadInputScript(script.data(), script.size(), events, error, true)) << error;
        auto run = std::make_unique<TRun>();
        run->mScript = std::make_unique<qorhockey::CInputScriptPlayer>(events);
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

} // namespace
} // namespace gfx_debug_tools_e2e_test
