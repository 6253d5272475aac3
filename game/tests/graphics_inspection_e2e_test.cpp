// The running game's graphics module reached through the inspection commands
// from its "gfxApi" root, headless, with time paused so that only what the
// commands change moves the picture: the world, the manager's caches and the
// render API's lists listed; the sprites switched off and on; a texture shown
// at its own size and hidden; the rink's ice tinted through its shader
// instance and given back; and a group of the game's data loaded into the
// scene and taken out again. Each change is seen in the next frame's pixels.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dbg_fixture.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/TextureBase.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CVisual.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "headless_fixture.h"
#include "inspection_e2e_support.h"
#include "logo_outline.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/IDisplay.h"
#include "vyn/app/IApplication.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropTable.h"

namespace graphics_inspection_e2e_test {

namespace {

using inspectiontest::Command;
using inspectiontest::Has;
using inspectiontest::Lines;
using inspectiontest::TFrame;
using qor::sal::app::sdl::CSdlShell;
using qortest::CRecordingMgr;
using qortest::TSentMsg;

constexpr unsigned kW = 240, kH = 160;
// The rink's rows (the title screen's title and menu move in above and
// below them while time stands still).
constexpr unsigned kTop = 30, kBottom = 100;

struct TRun {
    CRecordingMgr mMgr;
    int mClient = 0;
    bool mUp = false;
    std::vector<TFrame> mFrames;
    std::vector<Lines> mOutputs;
    std::string mScene;   // "gfxApi/World/<the engine scene>"
    std::string mTexture; // a listed texture of the render manager
    unsigned mTextureW = 0, mTextureH = 0;
    std::string mShader; // the ice's shader instance, from the scene manager's root
};

// The key of the first reference of `table` bound under T's id.
template <class T> std::string FirstRef(const qor::vynBindedObj& obj, qor::vynBindedObj& next)
{
    qor::CPropTable table;
    if (!obj.GetProperties(table)) return {};
    for (std::uint32_t i = 0; i < table.GetSize(); ++i) {
        const qor::vynBindedObj* ref = table.GetValueAs<qor::vynBindedObj>(i);
        if (ref && ref->GetBindedType() == qor::dtl::TypeId<T>()) {
            next = *ref;
            return table.GetName(i).c_str();
        }
    }
    return {};
}

// A texture of the manager whose name makes a path, about a quarter of the
// picture across or smaller, so that its picture fits the corner.
void PickTexture(TRun& run, const qor::gal::CRenderManager& manager)
{
    struct TPick {
        bool Visit(const qor::gal::CTextureBase* t)
        {
            const std::string name = t->GetName().c_str();
            const unsigned w = t->mWidth, h = t->mHeight;
            if (name.empty() || name.find('/') != std::string::npos || w < 16 || h < 16 || w > 64 || h > 64 ||
                w * h <= mW * mH)
                return true;
            mName = name, mW = w, mH = h;
            return true;
        }
        std::string mName;
        unsigned mW = 0, mH = 0;
    } pick;
    (void)manager.ForEachTexture(qor::dtl::delegate<bool(const qor::gal::CTextureBase*)>(&pick, &TPick::Visit));
    run.mTexture = pick.mName.empty() ? "" : "gfxApi/RenderAPI/RenderManager/Textures/" + pick.mName;
    run.mTextureW = pick.mW;
    run.mTextureH = pick.mH;
}

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app || !app->GetEngine()) return;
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
        qor::gfx::CScene* scene = app->GetEngine()->GetScene().Get();
        if (scene) run.mScene = std::string("gfxApi/World/") + scene->GetName().c_str();
        if (const qor::gal::CRenderAPI* render = app->GetEngine()->GetRenderAPI())
            if (render->GetRenderManager()) PickTexture(run, *render->GetRenderManager());
        // The ice's shader instance: rink frame, its visual, its "ice"
        // material, the material's shader.
        qor::gfx::CScnGrp* rink = scene ? scene->FindGroup(qortest::HStrNS("rink")).get() : nullptr;
        if (qor::gfx::CScnFrame* floor = rink ? rink->FindChild(qortest::HStrNS("rink"), true) : nullptr) {
            qor::vynBindedObj at, visual;
            at._init(qor::dtl::TypeId<qor::gfx::CScnFrame>(), floor, floor, floor);
            const std::string visualKey = FirstRef<qor::gfx::CVisual>(at, visual);
            qor::vynBindedObj material;
            const std::string materialKey = visual.IsValid() ? FirstRef<qor::gfx::CMaterial>(visual, material) : "";
            if (!visualKey.empty() && !materialKey.empty())
                run.mShader = "Scene Manager/Groups/rink/Hierarchy/rink/" + visualKey + "/" + materialKey + "/Shader";
        }
        (void)Command(run, "inspect.get", {"gfxApi"});
        (void)Command(run, "inspect.get", {"gfxApi/World"});
        (void)Command(run, "inspect.get", {"gfxApi/Manager"});
        (void)Command(run, "inspect.get", {"gfxApi/RenderAPI/RenderManager"});
        (void)Command(run, "inspect.get", {"gfxApi/RenderAPI/RenderManager/Textures"});
        (void)Command(run, "inspect.get", {run.mScene});
    }
    // Frames 4 and 5 are the still picture; the title and menu move in from
    // frame 7, above and below the rink.
    if (frame == 5) (void)Command(run, "inspect.do", {run.mTexture, "Show"});
    if (frame == 6) (void)Command(run, "inspect.do", {run.mTexture, "Hide"});
    if (frame == 7) {
        (void)Command(run, "inspect.get", {run.mShader});
        (void)Command(run, "inspect.set", {run.mShader, "Tint", "1 0 0 1"});
    }
    if (frame == 8) (void)Command(run, "inspect.set", {run.mShader, "Tint", "0.95 0.97 1 1"});
    if (frame == 9) (void)Command(run, "inspect.do", {run.mScene, "Load_Group", "File", "rink_2.grp"});
    if (frame == 10) {
        (void)Command(run, "inspect.get", {run.mScene});
        (void)Command(run, "inspect.do", {run.mScene + "/rink_2.grp", "Remove_from_Scene"});
        (void)Command(run, "inspect.get", {run.mScene});
    }
    if (frame == 11) (void)Command(run, "inspect.set", {"gfxApi", "RenderSprites", "false"});
    if (frame == 12) (void)Command(run, "inspect.set", {"gfxApi", "RenderSprites", "true"});
}

std::size_t Diff(const TFrame& a, const TFrame& b, unsigned x0, unsigned y0, unsigned x1, unsigned y1)
{
    std::size_t n = 0;
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x) {
            const std::size_t i = (std::size_t(y) * kW + x) * 4u;
            n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        }
    return n;
}

std::size_t Rink(const TFrame& a, const TFrame& b) { return Diff(a, b, 0, kTop, kW, kBottom); }

long long Redness(const TFrame& f)
{
    long long sum = 0;
    for (std::size_t i = kTop * kW * 4u; i < kBottom * kW * 4u; i += 4)
        sum += 2 * int(f[i]) - int(f[i + 1]) - int(f[i + 2]);
    return sum;
}

// The title logo's outline and the menu's yellow letters: sprites of the
// GUI. (Pure yellow: the lit boards are darker in green.)
std::size_t Text(const TFrame& f)
{
    std::size_t n = 0;
    const auto at = [&](unsigned x, unsigned y) { return &f[(std::size_t(y) * kW + x) * 4u]; };
    headlesstest::ForEachLogoOutlinePixel(kW, kH, at, [&](unsigned, unsigned) { ++n; });
    for (std::size_t i = 0; i < f.size(); i += 4) n += f[i] > 230 && f[i + 1] > 230 && f[i + 2] < 40;
    return n;
}

class GraphicsInspectionE2E : public headlesstest::CHeadlessGameTest {};

TEST_F(GraphicsInspectionE2E, SpritesTexturesShaderParametersAndGroupsThroughTheGraphicsRoot)
{
    TRun run;
    {
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnFrame, &run);
        ASSERT_EQ(headlesstest::RunHeadless(shell, 14, kW, kH, {"--seed", "7"}, 16), 0);
    }
    ASSERT_TRUE(run.mUp);
    ASSERT_FALSE(run.mTexture.empty()) << "a texture of the render manager to show";
    ASSERT_FALSE(run.mShader.empty()) << "the ice's shader instance";
    ASSERT_EQ(run.mOutputs.size(), 19u);
    const auto& out = run.mOutputs;
    EXPECT_EQ(out[1], Lines{"done Pause"});
    // The root, its world, the manager's four caches, the render manager's
    // counts and five lists, a list's textures, the scene's groups.
    for (const char* key :
         {"World : object", "Manager : object", "Gui : object", "RenderAPI : object", "RenderSprites : bool = true"})
        EXPECT_TRUE(Has(out[2], key)) << key << ::testing::PrintToString(out[2]);
    EXPECT_EQ(out[3].size(), 2u) << "one scene: " << ::testing::PrintToString(out[3]);
    for (const char* key : {"Meshes : object", "Textures : object", "BakedTextures : object", "Shaders : object"})
        EXPECT_TRUE(Has(out[4], key)) << key << ::testing::PrintToString(out[4]);
    for (const char* key : {"ShaderCount : unsigned", "TextureCount : unsigned", "BakedTextureCount : unsigned",
                            "GeometryCount : unsigned", "TargetsCount : unsigned", "Textures : object",
                            "Shaders : object", "Geometries : object", "BakedTextures : object", "Targets : object"})
        EXPECT_TRUE(Has(out[5], key)) << key << ::testing::PrintToString(out[5]);
    const std::string shown = run.mTexture.substr(run.mTexture.rfind('/') + 1);
    EXPECT_TRUE(Has(out[6], shown + " : object")) << ::testing::PrintToString(out[6]);
    EXPECT_TRUE(Has(out[7], "rink : object")) << ::testing::PrintToString(out[7]);
    EXPECT_EQ(out[8], Lines{"done Show"});
    EXPECT_EQ(out[9], Lines{"done Hide"});
    EXPECT_TRUE(Has(out[10], "tint : rgba = 0.95 0.97 1 1")) << ::testing::PrintToString(out[10]);
    EXPECT_EQ(out[11], Lines{"Tint = 1 0 0 1"});
    EXPECT_EQ(out[13], Lines{"done Load_Group"});
    EXPECT_TRUE(Has(out[14], "rink_2.grp : object")) << ::testing::PrintToString(out[14]);
    EXPECT_EQ(out[15], Lines{"done Remove_from_Scene"});
    EXPECT_FALSE(Has(out[16], "rink_2.grp")) << ::testing::PrintToString(out[16]);
    EXPECT_EQ(out[17], Lines{"RenderSprites = false"});

    const std::vector<TFrame>& f = run.mFrames;
    ASSERT_EQ(f.size(), 15u);
    if (f[4].empty()) GTEST_SKIP() << "the engine made no display: no picture to read";
    ASSERT_EQ(Rink(f[4], f[5]), 0u) << "time paused, the rink stands still";

    // Frame 6 with the texture in the corner at its own size; frame 7
    // without it (the title's letters begin right of it).
    const unsigned w = run.mTextureW, h = run.mTextureH;
    EXPECT_GT(Diff(f[5], f[6], 0, 0, w - 4, h), std::size_t(w - 4) * h / 2);
    EXPECT_EQ(Diff(f[5], f[6], w + 8, kTop, kW, kBottom), 0u) << "nothing but the corner";
    EXPECT_EQ(Diff(f[5], f[7], 0, 0, w - 4, h), 0u);

    // Frame 8 with red ice; frame 9 with its tint back.
    EXPECT_GT(Rink(f[7], f[8]), std::size_t(kW) * (kBottom - kTop) / 4);
    EXPECT_GT(Redness(f[8]), Redness(f[7]) + 100000);
    EXPECT_EQ(Rink(f[7], f[9]), 0u);

    // Frame 10 with the team flags of the loaded group; frame 11 without.
    EXPECT_GT(Rink(f[9], f[10]), 20u);
    EXPECT_EQ(Rink(f[9], f[11]), 0u);

    // Frame 12 without the sprites (the title and the menu); frame 13 with.
    EXPECT_LT(Text(f[12]) * 4, Text(f[11]));
    EXPECT_GT(Text(f[13]) * 2, Text(f[11]));
}

} // namespace

} // namespace graphics_inspection_e2e_test
