// The running game's scene reached through the inspection commands, headless,
// with time paused so that only what the commands change moves the rink:
// the rink's key light read and recoloured, the centre-ice logo hidden through
// "Visible", and the spatial index's object volumes switched on; each change
// is seen in the next frame's pixels and each undone gives the frame back.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dbg_fixture.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "headless_fixture.h"
#include "inspection_e2e_support.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/IDisplay.h"
#include "vyn/app/IApplication.h"
#include "vyn/bindings/Expose.h"

namespace scene_inspection_e2e_test {

namespace {

using inspectiontest::Command;
using inspectiontest::Has;
using inspectiontest::Lines;
using inspectiontest::TFrame;
using qor::sal::app::sdl::CSdlShell;
using qortest::CRecordingMgr;
using qortest::TSentMsg;

constexpr unsigned kW = 240, kH = 160;
// The rows where the rink shows: the title screen's title and menu, which
// move in above and below it while time stands still, are left out of
// every comparison.
constexpr unsigned kTop = 30, kBottom = 100;
const std::string kLight = "Scene Manager/Groups/rink/Hierarchy/key_light";
const std::string kLogo = "Scene Manager/Groups/rink/Hierarchy/plane02";

struct TRun {
    CRecordingMgr mMgr;
    int mClient = 0;
    bool mUp = false;
    qor::vynBindedObj mSpatial;
    // The frame each hook saw, by frame number.
    std::vector<TFrame> mFrames;
    std::vector<Lines> mOutputs;
    float mLogoX = -1.0f, mLogoY = -1.0f;
    std::string mScene; // the engine scene's name
};

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app) return;
    if (run.mFrames.size() <= frame) run.mFrames.resize(frame + 1);
    run.mFrames[frame] = inspectiontest::ReadFrame(shell, kW, kH);
    if (frame == 2) {
        qor::vyn::dbg::CDebugServices& services = app->GetDebugServices();
        services.SetMgrFactory([](void* mgr) -> qor::vyn::dbg::CDebugMgr* { return static_cast<CRecordingMgr*>(mgr); },
                               &run.mMgr);
        run.mUp = services.Init(app) == 1;
        run.mMgr.Connect(&run.mClient);
        EXPECT_TRUE(run.mMgr.SuscribeClient(qortest::HStrNS("Command"), &run.mClient));
        (void)Command(run, "inspect.do", {"gutAPI", "Show Scene Manager"});
        (void)Command(run, "inspect.do", {"gutAPI", "Pause"});
        // The engine scene's spatial index, attached as a root of its own.
        qor::gfx::CScene* scene = app->GetEngine() ? app->GetEngine()->GetScene().Get() : nullptr;
        if (scene) run.mScene = scene->GetName().c_str();
        if (qor::gfx::CSpatialMgr* spatial = scene ? scene->GetSpatialMgr() : nullptr) {
            run.mSpatial._init(qor::dtl::TypeId<qor::gfx::CSpatialMgr>(), nullptr, spatial, spatial);
            qor::vynExpose::AttachObject(run.mSpatial, qortest::HStrNS("Tree"), qortest::HStrNS("SpatialMgr"),
                                         qortest::HStrNS("Left"));
        }
        if (const qor::gfx::CScnCam* camera = app->GetEngine()->GetCamera().Get()) {
            const qor::gfx::TVec3f ndc = camera->Project(qor::gfx::TVec3f{22.0f, 57.23f, 0.02f});
            run.mLogoX = (ndc.x + 1.0f) * 0.5f * kW - 0.5f;
            run.mLogoY = (1.0f - ndc.y) * 0.5f * kH - 0.5f;
        }
    }
    // Frames 4 and 5 are the still picture.
    if (frame == 5) {
        (void)Command(run, "inspect.get", {kLight});
        (void)Command(run, "inspect.set", {kLight, "Diffuse", "1 0 0"});
    }
    if (frame == 6) (void)Command(run, "inspect.set", {kLight, "Diffuse", "0.8 0.8 0.8"});
    if (frame == 7) (void)Command(run, "inspect.set", {kLogo, "Visible", "false"});
    if (frame == 8) (void)Command(run, "inspect.set", {kLogo, "Visible", "true"});
    if (frame == 9) {
        (void)Command(run, "inspect.get", {"SpatialMgr"});
        (void)Command(run, "inspect.set", {"SpatialMgr", "Draw_ScnObjVol", "true"});
    }
    if (frame == 10) (void)Command(run, "inspect.set", {"SpatialMgr", "Draw_ScnObjVol", "false"});
    if (frame == 11 && run.mSpatial.IsValid()) qor::vynExpose::DettachObject(run.mSpatial);
    // The graphics root's own entry leads to the same scene.
    if (frame == 11) (void)Command(run, "inspect.get", {"gfxApi/World/" + run.mScene});
}

// How many pixels of b differ from a, and the centre of those that do.
struct TDiff {
    std::size_t mCount = 0;
    float mX = 0.0f, mY = 0.0f;
};

TDiff Diff(const TFrame& a, const TFrame& b)
{
    TDiff d;
    for (unsigned y = kTop; y < kBottom; ++y)
        for (unsigned x = 0; x < kW; ++x) {
            const std::size_t i = (std::size_t(y) * kW + x) * 4u;
            if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2]) continue;
            ++d.mCount;
            d.mX += float(x);
            d.mY += float(y);
        }
    if (d.mCount) d.mX /= float(d.mCount), d.mY /= float(d.mCount);
    return d;
}

// Summed red over green and blue, and the number of cyan pixels, of the
// rink's rows.
long long Redness(const TFrame& f)
{
    long long sum = 0;
    for (std::size_t i = kTop * kW * 4u; i < kBottom * kW * 4u; i += 4)
        sum += 2 * int(f[i]) - int(f[i + 1]) - int(f[i + 2]);
    return sum;
}

std::size_t Cyan(const TFrame& f)
{
    std::size_t n = 0;
    for (std::size_t i = kTop * kW * 4u; i < kBottom * kW * 4u; i += 4)
        n += f[i] < 90 && f[i + 1] > 180 && f[i + 2] > 180;
    return n;
}

class SceneInspectionE2E : public headlesstest::CHeadlessGameTest {};

TEST_F(SceneInspectionE2E, KeyLightLogoAndVolumesChangeTheNextFrameAndComeBack)
{
    TRun run;
    {
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnFrame, &run);
        ASSERT_EQ(headlesstest::RunHeadless(shell, 12, kW, kH, {"--seed", "7"}, 16), 0);
    }
    ASSERT_TRUE(run.mUp);
    ASSERT_EQ(run.mOutputs.size(), 11u);
    EXPECT_EQ(run.mOutputs[0], Lines{"done Show Scene Manager"});
    EXPECT_EQ(run.mOutputs[1], Lines{"done Pause"});

    // The key light as the rink's document gives it.
    const Lines& light = run.mOutputs[2];
    EXPECT_TRUE(Has(light, "Light_Type : name = Directional")) << ::testing::PrintToString(light);
    EXPECT_TRUE(Has(light, "Diffuse : rgba = 0.8 0.8 0.8")) << ::testing::PrintToString(light);
    EXPECT_TRUE(Has(light, "Enabled : bool = true")) << ::testing::PrintToString(light);
    for (std::size_t i = 3; i < 10; ++i)
        if (i != 7) EXPECT_EQ(run.mOutputs[i].size(), 1u) << ::testing::PrintToString(run.mOutputs[i]);
    EXPECT_EQ(run.mOutputs[3], Lines{"Diffuse = 1 0 0"});
    EXPECT_EQ(run.mOutputs[5], Lines{"Visible = false"});
    EXPECT_EQ(run.mOutputs[7].size(), 5u) << ::testing::PrintToString(run.mOutputs[7]);
    EXPECT_TRUE(Has(run.mOutputs[7], "Draw_ScnObjVol : bool = false"));
    EXPECT_EQ(run.mOutputs[8], Lines{"Draw_ScnObjVol = true"});
    // From "gfxApi": the scene's spatial index, then its groups, the rink's
    // among them.
    EXPECT_TRUE(Has(run.mOutputs[10], "SpatialMgr")) << ::testing::PrintToString(run.mOutputs[10]);
    EXPECT_TRUE(Has(run.mOutputs[10], "rink")) << ::testing::PrintToString(run.mOutputs[10]);

    const std::vector<TFrame>& f = run.mFrames;
    ASSERT_EQ(f.size(), 13u);
    if (f[4].empty()) GTEST_SKIP() << "the engine made no display: no picture to read";
    ASSERT_EQ(Diff(f[4], f[5]).mCount, 0u) << "time paused, the picture stands still";

    // Frame 6 under a red key light; frame 7 with its colour back.
    EXPECT_GT(Diff(f[5], f[6]).mCount, std::size_t(kW) * (kBottom - kTop) / 4);
    EXPECT_GT(Redness(f[6]), Redness(f[5]) + 100000);
    EXPECT_EQ(Diff(f[5], f[7]).mCount, 0u);

    // Frame 8 without the centre-ice logo, where the logo lies; frame 9 with it.
    const TDiff logo = Diff(f[7], f[8]);
    EXPECT_GT(logo.mCount, 10u);
    EXPECT_NEAR(logo.mX, run.mLogoX, 10.0f);
    EXPECT_NEAR(logo.mY, run.mLogoY, 10.0f);
    EXPECT_EQ(Diff(f[5], f[9]).mCount, 0u);

    // Frame 10 with the objects' volumes drawn in cyan; frame 11 without.
    EXPECT_GT(Cyan(f[10]), Cyan(f[9]) + 50);
    EXPECT_EQ(Diff(f[5], f[11]).mCount, 0u);
}

} // namespace

} // namespace scene_inspection_e2e_test
