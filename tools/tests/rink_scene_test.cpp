// The game's first scene as the data build makes it: the package built from
// data/ holds the group "rink.grp", whose camera, lights, rink and goals the
// world builds; drawn headless through the engine's own frame (the GUI
// layer "SceneDraw" with the "Default" render service) from the document's
// camera, the ice, a side board and the home goal's frame each show where
// that camera projects them, and the frame is no single colour.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "gal/base/RenderTargetBase.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnLight.h"
#include "gfx/root/gfxAPI.h"
#include "gfx/api/gfxScene.h"
#include "gfx/gui/gfxGui.h"
#include "rendermanager_fixture.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/vyn.h"

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using TPixel = std::array<std::uint8_t, 4>;

namespace {

// The program's default screen: the goal frame's posts are under two
// pixels wide from where the camera stands.
constexpr int kWidth = 960, kHeight = 640;

// Colour classes of the scene's tints, lit or in shade: bright bluish
// white ice, yellow boards, red goal frames.
bool IsIce(const TPixel& p) { return p[0] > 150 && p[1] > 150 && p[2] > 150 && p[2] + 8 >= p[0]; }
bool IsBoard(const TPixel& p) { return p[0] > 60 && p[1] * 10 > p[0] * 6 && p[2] * 2 < p[1]; }
bool IsRed(const TPixel& p) { return p[0] > 60 && p[1] * 5 < p[0] * 2 && p[2] * 5 < p[0] * 2; }

class RinkScene : public qortest::CRenderFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vyn::Init(nullptr));
        mVyn = true;
        mOldWorkingFolder = vyn::io::CFileSystem::GetInstance()->GetWorkingFolder();
        qortest::CRenderFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The fixture's screen is small; this one has the program's size.
        qor::vyn::mem::Delete(mApi);
        qor::vyn::mem::Delete(mDisplay);
        mApi = nullptr;
        qor::sal::TScreenInfo screen;
        screen.mWidthPoints = kWidth;
        screen.mHeightPoints = kHeight;
        screen.mRenderFactor = 1.0f;
        qor::sal::SetScreenInfo(screen);
        mDisplay = qor::vyn::mem::New<qortest::CTestDisplay>();
        ASSERT_NE(mDisplay, nullptr);
        mApi = qor::vyn::mem::New<qor::gal::CRenderAPI>(mDisplay);
        ASSERT_TRUE(mApi && mApi->IsValid());
        mManager = mApi->GetRenderManager();
        EXPECT_TRUE(mResManager.Init());
        void* p = vyn::mem::Alloc(sizeof(res::CQDFFactory), vyn::mem::kDefaultCategory);
        ASSERT_NE(mResManager.AddFactory(dtl::TypeId<res::CQDFFactory>(),
                                         ::new (p) res::CQDFFactory(qor::vyn::io::CFileSystem::GetInstance())),
                  nullptr);
        // The game's own package, as the data build left it.
        const std::string header = QOR_DATA_DIR "/game.pakh";
        mPackage = vyn::io::CreatePackagerFilesystemForReading(*qor::vyn::io::CFileSystem::GetInstance(),
                                                               vyn::io::CFileId(header.c_str()), vyn::io::CPath());
        ASSERT_NE(mPackage, nullptr);
        vyn::io::CFileSystem* stack = vyn::io::CFileSystem::GetInstance();
        stack->AddFileSystem(mPackage);
        ASSERT_TRUE(stack->Init(mPackage->GetWorkingFolder()));
    }
    void TearDown() override
    {
        // The GUI's layer keeps the draw object: it lets go of scene and camera.
        mDraw.SetScene(gfxScene());
        mDraw.SetCamera(gfxScnCam());
        mDraw.Reset();
        mGfx.Reset();
        while (mResManager.IsInitialized() && mResManager.Garbage(-1) != 0) {}
        if (mResManager.IsInitialized()) mResManager.Done();
        vyn::io::DestroyPackagerFilesystem(mPackage);
        if (mVyn) EXPECT_TRUE(vyn::io::CFileSystem::GetInstance()->Init(mOldWorkingFolder));
        qortest::CRenderFixture::TearDown();
        if (mVyn) vyn::End();
    }

    // One frame of the engine's GUI into the screen: the "SceneDraw" layer
    // draws the scene through the "Default" render service from the draw
    // object's camera; the picture, bottom row first.
    std::vector<std::uint8_t> Frame(gfxScene& scene)
    {
        std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4, 0);
        gal::CRenderTargetBase* target = mApi->GetRenderTarget();
        EXPECT_NE(target, nullptr);
        if (!target) return {};
        scene.Get()->UpdateForRender(16);
        EXPECT_TRUE(target->BeginRender());
        // The program's clear colour.
        target->Clear(gal::TColor(0.2f, 0.4f, 0.8f, 1), 1.0f, 0, 7);
        EXPECT_TRUE(mGfx.GetGui().Render());
        target->EndRender(nullptr);
        mDisplay->SetDefaultFBO();
        sal::gles::GL().ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // The pixels within `radius` of where the camera sees the world point p.
    static std::vector<TPixel> Around(const std::vector<std::uint8_t>& image, const gfx::CScnCam& cam,
                                      const GVec3<float>& p, int radius)
    {
        const GVec3<float> ndc = cam.Project(p);
        const int cx = static_cast<int>((ndc.x + 1) / 2 * kWidth), cy = static_cast<int>((ndc.y + 1) / 2 * kHeight);
        EXPECT_TRUE(cx >= radius && cx < kWidth - radius && cy >= radius && cy < kHeight - radius)
            << "off the frame: " << p.x << " " << p.y << " " << p.z;
        std::vector<TPixel> out;
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x) {
                if (x < 0 || x >= kWidth || y < 0 || y >= kHeight || image.empty()) continue;
                const std::size_t i = 4 * (std::size_t(y) * kWidth + x);
                out.push_back({image[i], image[i + 1], image[i + 2], image[i + 3]});
            }
        return out;
    }
    static TPixel At(const std::vector<std::uint8_t>& image, const gfx::CScnCam& cam, const GVec3<float>& p)
    {
        const std::vector<TPixel> one = Around(image, cam, p, 0);
        return one.empty() ? TPixel{} : one[0];
    }
    static bool AnyRed(const std::vector<TPixel>& pixels)
    {
        for (const TPixel& p : pixels)
            if (IsRed(p)) return true;
        return false;
    }

    // With QOR_RINK_PNG set, the frame is kept there to look at.
    static void Keep(const std::vector<std::uint8_t>& image)
    {
        const char* path = std::getenv("QOR_RINK_PNG");
        if (!path || !*path || image.empty()) return;
        png_image out{};
        out.version = PNG_IMAGE_VERSION;
        out.width = kWidth;
        out.height = kHeight;
        out.format = PNG_FORMAT_RGBA;
        // Bottom row first: a negative stride writes it last.
        const png_int_32 stride = -static_cast<png_int_32>(kWidth * 4);
        EXPECT_TRUE(png_image_write_to_file(&out, path, 0, image.data(), stride, nullptr)) << path;
    }

    bool mVyn = false;
    res::CResManager mResManager;
    vyn::io::IFileSystem* mPackage = nullptr;
    vyn::io::CPath mOldWorkingFolder;
    gfxAPI mGfx;
    gfxGuiSceneDrawObj mDraw;
};

} // namespace

TEST_F(RinkScene, IceBoardsAndGoalShowWhereTheDocumentsCameraProjectsThem)
{
    if (IsSkipped() || HasFatalFailure()) return;
    const res::CResRef doc(res::CResIdQDF<res::CBinRes>(&mResManager, resFileId("rink.grp")).Load());
    ASSERT_FALSE(doc.IsEmpty()) << "rink.grp is not in the built package";
    ASSERT_TRUE(mGfx.Create(mApi, &mResManager, vyn::io::CFileSystem::GetInstance()));
    {
        gfxScene scene = mGfx.GetWorld().CreateScene(HStr("Default"));
        gfxScnGrp group = scene.CreateGroup(HStr("rink"), doc, true);
        ASSERT_TRUE(group.IsOk());
        gfx::CScnGrp* g = group.Get();
        auto* cam = static_cast<gfx::CScnCam*>(g->FindFirst(gfx::eFrameType_Camera));
        ASSERT_NE(cam, nullptr);
        EXPECT_NE(g->FindFirst(gfx::eFrameType_Light), nullptr);
        auto object = [g](const char* name) {
            gfx::CScnFrame* f = g->FindChild(HStr(name), true);
            return f && f->GetType() == gfx::eFrameType_Object ? static_cast<gfx::CScnObj*>(f) : nullptr;
        };
        gfx::CScnObj* rink = object("rink");
        gfx::CScnObj* home = object("goal_home");
        gfx::CScnObj* away = object("goal_away");
        ASSERT_TRUE(rink && home && away);
        // The lights are the arena's, switched on as the game does.
        for (gfx::CScnFrame* f = g->FirstFrame(); f; f = g->NextFrame(f))
            if (f->GetType() == gfx::eFrameType_Light) static_cast<gfx::CScnLight*>(f)->SetEnabled(true);
        cam->SetAspect(float(kWidth) / float(kHeight));
        gfxGui gui = mGfx.GetGui();
        gfxGuiLayer layer = gui.CreateLayer(HStr("SceneDraw"), false);
        mDraw = gui.CreateSceneDrawObj(HStr("Render"), HStr("Default"));
        ASSERT_TRUE(mDraw.IsOk() && layer.AddObj(mDraw));
        mDraw.SetScene(scene);
        mDraw.SetCamera(gfxScnCam(cam));

        const std::vector<std::uint8_t> image = Frame(scene);
        ASSERT_EQ(image.size(), std::size_t(kWidth) * kHeight * 4);
        Keep(image);

        // The game's rink coordinates (x across, 0 to 44; y along, 0 to
        // 114.46; z up). Open ice between the home blue line and the
        // end-zone circles, and the far half of the rink.
        for (const GVec3<float>& p : {GVec3<float>{28, 30, 0}, GVec3<float>{18, 70, 0}}) {
            const TPixel seen = At(image, *cam, p);
            EXPECT_TRUE(IsIce(seen)) << p.x << " " << p.y << ": " << int(seen[0]) << " " << int(seen[1]) << " "
                                     << int(seen[2]);
        }
        // The inner face of a side board, half-way up: the boards stand
        // where the game's walls are, at x = 0 and x = 44.
        for (const GVec3<float>& p : {GVec3<float>{44, 52, 0.5f}, GVec3<float>{0, 62, 0.5f}}) {
            const TPixel seen = At(image, *cam, p);
            EXPECT_TRUE(IsBoard(seen)) << p.x << " " << p.y << ": " << int(seen[0]) << " " << int(seen[1]) << " "
                                       << int(seen[2]);
        }
        // The home goal's posts and crossbar are a pixel or two wide here:
        // red shows near where each projects, and only with the goals drawn
        // (the ice behind them is plain).
        for (gfx::CScnObj* goal : {home, away}) goal->SetFlags(goal->GetFlags() & ~gfx::kFrameVisible);
        const std::vector<std::uint8_t> bare = Frame(scene);
        for (gfx::CScnObj* goal : {home, away}) goal->SetFlags(goal->GetFlags() | gfx::kFrameVisible);
        for (const GVec3<float>& p :
             {GVec3<float>{22.915f, 3.32f, 0.6f}, GVec3<float>{21.085f, 3.32f, 0.6f}, GVec3<float>{22, 3.32f, 1.22f}}) {
            EXPECT_TRUE(AnyRed(Around(image, *cam, p, 2))) << "goal frame at " << p.x << " " << p.z;
            EXPECT_FALSE(AnyRed(Around(bare, *cam, p, 2))) << "behind the goal frame at " << p.x << " " << p.z;
        }

        // A frame of many colours, not one.
        std::set<std::uint32_t> colours;
        for (std::size_t i = 0; i + 3 < image.size(); i += 4)
            colours.insert(std::uint32_t(image[i]) << 16 | std::uint32_t(image[i + 1]) << 8 | image[i + 2]);
        EXPECT_GT(colours.size(), 4u);
        mDraw.SetScene(gfxScene());
        mDraw.SetCamera(gfxScnCam());
    }
    EXPECT_EQ(mGfx.Get()->GetWorld()->GetLiveFrameCount(), 0u);
}
