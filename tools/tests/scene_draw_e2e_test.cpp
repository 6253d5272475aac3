// An authored scene drawn headless: a camera, a light, a ground plane, a
// cube and a skinned strip written as text documents (meshes by qmesh, a
// white texture by qtex) go through the data build into a package; the
// world builds the group from it, its objects are committed to the opaque
// pass with the camera's matrices, and the render target draws what was
// queued. Pixel probes find each object where the camera projects it, a
// ray from the camera through each pixel picks the object drawn there, and
// the strip follows its tip bone.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "SolidPng.h"
#include "ToolRunner.h"
#include "gal/GeometryBatcher.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gfx/root/gfxAPI.h"
#include "gfx/api/gfxScene.h"
#include "rendermanager_fixture.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/vyn.h"

using namespace qor;
using tooltest::CTemp;
using tooltest::RunTool;
using tooltest::SolidPng;
using tooltest::TRun;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using TPixel = std::array<std::uint8_t, 4>;

namespace {

constexpr int kSize = 64;

std::string Visual(const char* mesh, const char* tint)
{
    return std::string("{ .Mesh @\"") + mesh +
           "\" .Materials { .Paint { .ShaderType @\"e2e_unlit.shd\" .ShaderParams { .DiffuseMap @\"e2e_white.tex\" "
           ".Tint [ " +
           tint + " ] } } } }";
}

// The camera stands 2 m up and 10 m back, looking 10 degrees down.
const char* const kScene = R"({
  .Scene { .Childs {
    .cam { .Type 'Camera' .Properties { .Position [ 0 2 10 ] .Rotation [ -0.0871557 0 0 0.9961947 ]
                                        .fov 1.2 .near 0.5 .far 100 } }
    .sun { .Type 'Light' .Properties { .Direction [ 0 -1 0 ] .Color [ 1 1 1 ] } }
    .ground { .Type 'Object' .Visuals { .floor @"e2e_ground.vis" } }
    .cube { .Type 'Object' .Properties { .Position [ -2 0.5 0 ] } .Visuals { .body @"e2e_cube.vis" } }
    .strip { .Type 'Object' .Properties { .Position [ 2 0 0 ] } .Visuals { .body @"e2e_strip.vis" }
             .Childs { .root { .Childs { .tip { .Properties { .Position [ 0 1 0 ] } } } } } }
  } }
})";

class SceneDraw : public qortest::CRenderFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mTemp.Ok());
        ASSERT_TRUE(vyn::Init(nullptr));
        mVyn = true;
        mOldWorkingFolder = vyn::io::CFileSystem::GetInstance()->GetWorkingFolder();
        qortest::CRenderFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        EXPECT_TRUE(mResManager.Init());
        void* p = vyn::mem::Alloc(sizeof(res::CQDFFactory), vyn::mem::kDefaultCategory);
        ASSERT_NE(mResManager.AddFactory(dtl::TypeId<res::CQDFFactory>(),
                                         ::new (p) res::CQDFFactory(qor::vyn::io::CFileSystem::GetInstance())),
                  nullptr);
    }
    void TearDown() override
    {
        mGfx.Reset();
        while (mResManager.IsInitialized() && mResManager.Garbage(-1) != 0) {}
        if (mResManager.IsInitialized()) mResManager.Done();
        vyn::io::DestroyPackagerFilesystem(mPackage);
        if (mVyn) EXPECT_TRUE(vyn::io::CFileSystem::GetInstance()->Init(mOldWorkingFolder));
        qortest::CRenderFixture::TearDown();
        if (mVyn) vyn::End();
    }

    // The package of the scene's sources, mounted.
    void BuildAndMount()
    {
        mTemp.Put("src/pak/e2e_unlit.shd", CTemp::Read(QOR_DATA_DIR "/pak/shaders/unlit.shd"));
        mTemp.Put("white.png", SolidPng(255, 255, 255));
        TRun run = RunTool(QOR_QTEX, {mTemp / "white.png", mTemp / "src/pak/e2e_white.tex"}, mTemp);
        ASSERT_EQ(run.mStatus, 0) << run.mErr;
        run = RunTool(QOR_QMESH, {"plane", "--size", "200,200", mTemp / "src/pak/e2e_ground.geo"}, mTemp);
        ASSERT_EQ(run.mStatus, 0) << run.mErr;
        run = RunTool(QOR_QMESH, {"box", "--size", "1,1,1", mTemp / "src/pak/e2e_cube.geo"}, mTemp);
        ASSERT_EQ(run.mStatus, 0) << run.mErr;
        run = RunTool(QOR_QMESH, {"strip", mTemp / "src/pak/e2e_strip.geo"}, mTemp);
        ASSERT_EQ(run.mStatus, 0) << run.mErr;
        mTemp.Put("src/pak/e2e_ground.vis.txt", Visual("e2e_ground.geo", "0.0 1.0 0.0 1.0"));
        mTemp.Put("src/pak/e2e_cube.vis.txt", Visual("e2e_cube.geo", "1.0 0.0 0.0 1.0"));
        mTemp.Put("src/pak/e2e_strip.vis.txt", Visual("e2e_strip.geo", "0.0 0.0 1.0 1.0"));
        mTemp.Put("src/pak/e2e_level.grp.txt", kScene);
        const TRun built =
            RunTool(QOR_CMAKE,
                    {"-DQRES=" QOR_QRES, "-DQPAK=" QOR_QPAK, "-DQSYNTH=" QOR_QSYNTH, "-DSOURCE=" + (mTemp / "src"),
                     "-DOUTPUT=" + (mTemp / "out"), "-P", QOR_BUILD_DATA_SCRIPT},
                    mTemp);
        ASSERT_EQ(built.mStatus, 0) << built.mOut << built.mErr;
        const std::string header = mTemp / "out/game.pakh";
        mPackage = vyn::io::CreatePackagerFilesystemForReading(*qor::vyn::io::CFileSystem::GetInstance(),
                                                               vyn::io::CFileId(header.c_str()), vyn::io::CPath());
        ASSERT_NE(mPackage, nullptr);
        vyn::io::CFileSystem* stack = vyn::io::CFileSystem::GetInstance();
        stack->AddFileSystem(mPackage);
        ASSERT_TRUE(stack->Init(mPackage->GetWorkingFolder()));
    }

    // Commits the objects to the opaque pass with the camera's matrices and
    // draws them, the ground first (no depth buffer here: the order decides
    // what shows); the picture, bottom row first.
    std::vector<std::uint8_t> Draw(const gfx::CScnCam& cam, const std::vector<const gfx::CScnObj*>& objects)
    {
        gal::CRenderTargetBase* target = mApi->GetRenderTarget();
        gal::CTextureBase* color = mManager->GetTarget(kSize, kSize, HStr("R8G8B8A8"), gal::EFilterType(0),
                                                       gal::EFilterType(0), gal::EWrapType(0), gal::EWrapType(0));
        EXPECT_TRUE(target && color);
        if (!target || !color) return {};
        EXPECT_TRUE(target->PushViewport());
        target->SetColorTarget(color);
        EXPECT_TRUE(target->Validate());
        GMat3x4<float> world2cam;
        cam.GetWorld2Cam(world2cam);
        target->SetWorld2Cam(world2cam);
        target->SetCam2View(cam.GetProj());
        target->Clear(gal::TColor(0, 0, 0, 1), 1.0f, 0, 3);
        const galPass pass = mManager->FindPass(HStr("DiffuseOpaque"));
        for (const gfx::CScnObj* object : objects) {
            EXPECT_TRUE(target->BeginBlock(pass));
            EXPECT_TRUE(gfx::CScnObj::Commit(&object, &object + 1, pass, target, gfx::CScnObj::TKeyDelegate()));
            EXPECT_GT(target->GetBatcher()->GetQueued(), 0u);
            target->EndBlock();
        }
        std::vector<std::uint8_t> pixels = ReadTexture(color, kSize, kSize);
        target->SetColorTarget(nullptr);
        EXPECT_TRUE(target->PopViewport());
        mManager->ReleaseTarget(color);
        return pixels;
    }

    // The pixel where the camera sees the world point p.
    static TPixel At(const std::vector<std::uint8_t>& image, const gfx::CScnCam& cam, const GVec3<float>& p)
    {
        const GVec3<float> ndc = cam.Project(p);
        const int x = static_cast<int>((ndc.x + 1) / 2 * kSize), y = static_cast<int>((ndc.y + 1) / 2 * kSize);
        EXPECT_TRUE(x >= 0 && x < kSize && y >= 0 && y < kSize) << p.x << " " << p.y << " " << p.z;
        if (x < 0 || x >= kSize || y < 0 || y >= kSize || image.empty()) return {};
        const std::size_t i = 4 * (std::size_t(y) * kSize + x);
        return {image[i], image[i + 1], image[i + 2], image[i + 3]};
    }

    CTemp mTemp;
    bool mVyn = false;
    res::CResManager mResManager;
    vyn::io::IFileSystem* mPackage = nullptr;
    vyn::io::CPath mOldWorkingFolder;
    gfxAPI mGfx;
};

} // namespace

TEST_F(SceneDraw, EachObjectShowsWhereTheCameraProjectsIt)
{
    BuildAndMount();
    if (HasFatalFailure()) return;
    const res::CResRef doc(res::CResIdQDF<res::CBinRes>(&mResManager, resFileId("e2e_level.grp")).Load());
    ASSERT_FALSE(doc.IsEmpty());
    ASSERT_TRUE(mGfx.Create(mApi, &mResManager, vyn::io::CFileSystem::GetInstance()));
    {
        gfxScene scene = mGfx.GetWorld().CreateScene(HStr("Default"));
        gfxScnGrp group = scene.CreateGroup(HStr("scene"), doc, true);
        ASSERT_TRUE(group.IsOk());
        gfx::CScnGrp* g = group.Get();
        auto* cam = static_cast<gfx::CScnCam*>(g->FindFirst(gfx::eFrameType_Camera));
        ASSERT_NE(cam, nullptr);
        EXPECT_NE(g->FindFirst(gfx::eFrameType_Light), nullptr);
        auto object = [g](const char* name) {
            gfx::CScnFrame* f = g->FindChild(HStr(name), true);
            return f && f->GetType() == gfx::eFrameType_Object ? static_cast<gfx::CScnObj*>(f) : nullptr;
        };
        gfx::CScnObj* ground = object("ground");
        gfx::CScnObj* cube = object("cube");
        gfx::CScnObj* strip = object("strip");
        ASSERT_TRUE(ground && cube && strip);
        EXPECT_EQ(ground->GetNumVisuals(), 1);
        EXPECT_TRUE(strip->IsSkinned());
        scene.Get()->UpdateForRender(16);

        const TPixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
        std::vector<std::uint8_t> image = Draw(*cam, {ground, cube, strip});
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(At(image, *cam, {-2, 0.5f, 0}), red);
        EXPECT_EQ(At(image, *cam, {2, 1.8f, 0}), blue);
        EXPECT_EQ(At(image, *cam, {2, 0.2f, 0}), blue);
        EXPECT_EQ(At(image, *cam, {0, 0, 2}), green);

        // Picking: a ray from the camera through the centre of each pixel
        // hits the object drawn there, and nothing where the background
        // shows. Background pixels next to the cube lie inside its bounding
        // sphere, so only the triangle test gets them right. On an outline
        // (a neighbour of another colour) the rasteriser and the ray may
        // each round either way: a few misses are let pass there, none
        // inside.
        ASSERT_TRUE(scene.Get()->GetSpatialMgr()->Update());
        auto colourAt = [&image](int x, int y) {
            const std::size_t i = 4 * (std::size_t(y) * kSize + x);
            return TPixel{image[i], image[i + 1], image[i + 2], image[i + 3]};
        };
        const TPixel black{0, 0, 0, 255};
        const struct {
            TPixel colour;
            const gfx::CScnObj* object;
        } shown[] = {{red, cube}, {green, ground}, {blue, strip}, {black, nullptr}};
        int checked[4] = {}, outlineMisses = 0, insideMisses = 0;
        for (int y = 1; y + 1 < kSize; ++y)
            for (int x = 1; x + 1 < kSize; ++x) {
                const TPixel c = colourAt(x, y);
                int k = 0;
                while (k < 4 && shown[k].colour != c) ++k;
                if (k == 4) continue;
                gfx::TVec3f origin, dir;
                cam->CreateRayParams(GVec2<float>((2.f * x + 1.f) / kSize - 1.f, (2.f * y + 1.f) / kSize - 1.f), origin,
                                     dir);
                float dist = 3.4028235e38f;
                const gfx::CScnObj* picked = nullptr;
                for (gfx::CScnObj* o : {ground, cube, strip})
                    if (o->TestNearestRayCollision(origin, dir, dist)) picked = o;
                ++checked[k];
                if (picked == shown[k].object) continue;
                const bool outline = colourAt(x - 1, y) != c || colourAt(x + 1, y) != c || colourAt(x, y - 1) != c ||
                                     colourAt(x, y + 1) != c;
                ++(outline ? outlineMisses : insideMisses);
                if (!outline)
                    ADD_FAILURE() << "pixel " << x << " " << y << " shows colour " << k << " but the ray picks "
                                  << (picked ? picked->GetName().c_str() : "nothing");
                if (insideMisses > 5) return;
            }
        EXPECT_EQ(insideMisses, 0);
        EXPECT_LE(outlineMisses, 16);
        for (int k = 0; k < 4; ++k) EXPECT_GT(checked[k], 8) << "pixels checked of colour " << k;

        // The tip bone moves the strip's top 1 m to the right.
        strip->GetNode()->FindChild(HStr("tip"))->SetLocal(GVec3<float>{1, 1, 0}, gfx::kIdentityQuat);
        image = Draw(*cam, {ground, cube, strip});
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(At(image, *cam, {2, 0.2f, 0}), blue);  // the root stays
        EXPECT_EQ(At(image, *cam, {2, 1.8f, 0}), green); // the top left its place
        EXPECT_EQ(At(image, *cam, {3, 1.8f, 0}), blue);  // for 1 m to the right
        EXPECT_EQ(At(image, *cam, {-2, 0.5f, 0}), red);
    }
    EXPECT_EQ(mGfx.Get()->GetWorld()->GetLiveFrameCount(), 0u);
}
