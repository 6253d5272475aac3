// A whole frame of the "Default" preset on a headless context: a
// directional light over a ground and a block, drawn with the shadow caster
// and receiver shaders from data/, darkens the ground where the block's
// shadow falls and not beside it. Skipped where the driver has no depth
// textures.
#include <memory>
#include <string>
#include <vector>

#include "../gal/geometry_res_fixture.h"
#include "BinDoc.h"
#include "PostProcessFixture.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gfx/spatial/CSpatialNode.h"
#include "vyn/mem/memory.h"

namespace {

using namespace pptest;
using namespace qor;
using namespace qor::gfx;
using V3 = GVec3<float>;

// Builds a tiny scene from text documents, renders it into a 64x64 image through a preset's
// renderer and reads single pixels from the middle row. The mesh and visual files are written
// first, because the scene text names them by path. The loaded scene supplies the objects and the
// spatial index, while the light and the camera are made by hand and handed over in TRenderData as
// plain pointers. The fixture therefore owns everything the frame refers to and takes it apart
// before the base fixture's own teardown.
class ShadowFrame : public CPostProcessTest {
protected:
    void TearDown() override
    {
        // A light holds a plain pointer to a node that mLightNodes owns, so the link is cut before
        // either list is emptied.
        for (auto& l : mLights) l->SetSpatialNode(nullptr);
        mLights.clear();
        mLightNodes.clear();
        mCamera.reset();
        mGroup.Reset();
        mScene.Reset();
        // The group was created from this document, so the document goes after the group and the
        // scene.
        mDoc.reset();
        CPostProcessTest::TearDown();
    }
    std::unique_ptr<qortest::CBinDoc> mDoc;
    gfxScene mScene;
    gfxScnGrp mGroup;
    dtl::CRefPtr<CScnCam> mCamera;
    std::vector<dtl::CRefPtr<CScnFrame>> mLights;
    std::vector<std::unique_ptr<CSpatialNode>> mLightNodes;
};

TEST_F(ShadowFrame, TheBlockShadowsTheGroundBesideIt)
{
    const TTextureRef probe(mRM->GetTarget(8, 8, HStr("Z32U"), gal::Nearest, gal::Nearest, gal::Clamp, gal::Clamp));
    if (!probe) GTEST_SKIP() << "no depth textures (GL_OES_depth_texture) on this driver";
    // Handed back at once, or the count of targets in use at the end of the test could not reach
    // zero.
    mRM->ReleaseTarget(probe.get());

    Stage("shaders/shadow_caster.shd", "data/pak/shaders/shadow_caster.shd.txt");
    Stage("shaders/shadow_receiver.shd", "data/pak/shaders/shadow_receiver.shd.txt");
    geotest::TGeoDoc d;
    d.mFormat = "0x042";
    d.mSubSets = "[ " + geotest::SubSet("Body", 0, 6, 0, 4) + " ]";
    d.mIndices = geotest::U16s({0, 1, 2, 2, 1, 3});
    geotest::TBytes v;
    // Five floats a vertex make the 20-byte stride given to Bin. Bit 0 of i picks the x side and
    // bit 1 the y side, so i = 2 gives position (-1, 1, 0) followed by 0, 1.
    for (int i = 0; i < 4; ++i) v.F({(i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, 0, (i & 1) ? 1.f : 0.f, (i & 2) ? 1.f : 0.f});
    d.mVertices = v.Bin(20);
    d.mMin = geotest::Floats({-1, -1, 0});
    d.mMax = geotest::Floats({1, 1, 0});
    // The radius of 1.5 encloses the corners, which lie about 1.414 from the centre.
    d.mSphere = geotest::Floats({0, 0, 0, 1.5f});
    const std::string mesh = WriteDoc("quad.geo", d.Text());
    auto visual = [&](const char* name, const char* shader) {
        return WriteDoc(name, "{ .Mesh @\"" + mesh + "\" .Materials { .M { .ShaderType @\"" + mFolder + shader +
                                  "\" } } }");
    };
    const std::string caster = visual("cast.vis", "shaders/shadow_caster.shd");
    const std::string receiver = visual("recv.vis", "shaders/shadow_receiver.shd");
    // The scale makes the ground span -10 to 10. The block keeps the mesh's -1 to 1 at height 2,
    // and carries both visuals so that it can cast and also be drawn.
    const std::string text =
        "{ .Scene { .Childs { .ground { .Type 'Object' .Properties { .Position [ 0 0 0 ] .Scale [ 10 10 1 ] } "
        ".Visuals { .r @\"" + receiver + "\" } } .block { .Type 'Object' .Properties { .Position [ 0 0 2 ] } "
        ".Visuals { .c @\"" + caster + "\" .r @\"" + receiver + "\" } } } } }";
    mDoc = std::make_unique<qortest::CBinDoc>();
    vyn::CMemInputStream in(text.data(), static_cast<unsigned>(text.size()));
    ASSERT_TRUE(res::CTextParser::Load(&in, *mDoc));
    mScene = gfxWorld(mApi->GetWorld()).CreateScene(HStr("shadow"));
    mGroup = gfxScnGrp(mApi->GetWorld()->CreateGroup(HStr("g"), res::CResLock(static_cast<const res::CRes*>(mDoc.get())),
                                                     nullptr, false));
    ASSERT_TRUE(mScene.IsOk() && mGroup.IsOk());
    mScene.AddGroup(mGroup);
    CScnFrame* ground = mGroup.Get()->FindChild(HStr("ground"), true);
    CScnFrame* block = mGroup.Get()->FindChild(HStr("block"), true);
    ASSERT_TRUE(ground && block);
    // The shadow bits are added to the loaded flags, which stay as they were.
    ground->SetFlags(ground->GetFlags() | kFrameShadowReceiver);
    block->SetFlags(block->GetFlags() | kFrameShadowCaster);
    mScene.Get()->UpdateForRender(16);
    (void)mScene.Get()->GetSpatialMgr()->Update();

    // The light travels down and towards +x: the block's shadow falls on
    // x in [1, 3].
    auto* light = vyn::mem::New<CScnLight>();
    light->SetLightType(eLightType_Directional);
    // A ray moves one unit towards +x for each unit it drops, so from height 2 the block's -1 to 1
    // lands on 1 to 3.
    light->SetDirection(V3{1, 0, -1});
    light->SetEnabled(true);
    mLights.emplace_back(light);
    mLightNodes.push_back(std::make_unique<CSpatialNode>(light));
    light->SetSpatialNode(mLightNodes.back().get());

    mCamera = dtl::CRefPtr<CScnCam>(mApi->GetWorld()->CreateCamera(HStr("cam"), res::CResLock(), nullptr, false));
    ASSERT_TRUE(mCamera);
    // From height 20 the view reaches 20 tan 0.45, about 9.7, to each side, so the ground fills
    // the image.
    mCamera->SetView(V3{0, 0, 20}, V3{0, 0, 0}, V3{0, 1, 0});
    mCamera->SetProjectionFOV(0.9f, 1.0f, 1.0f, 100.0f, true);

    const CAPI::TPresetEntry* preset = mApi->FindPreset(HStr("Default"));
    ASSERT_NE(nullptr, preset);
    TRenderData data;
    data.Params = preset->second.Params;
    // Changes this frame's copy of the parameters, not the preset.
    data.Params.Reflection.Enabled = false;
    // The iterators below point into these vectors, which must stay alive and unresized until
    // Render returns.
    std::vector<const CScnFrame*> objects{ground, block}, lights{light};
    data.Objects = dtl::TStrideConstIterator<const CScnFrame*>(objects.data(), objects.size());
    data.Lights = dtl::TStrideConstIterator<const CScnFrame*>(lights.data(), lights.size());
    data.Camera = mCamera.get();
    data.SpatialMgr = mScene.Get()->GetSpatialMgr();

    const auto pixels = DrawInto(64, 64, [&] { EXPECT_TRUE(preset->second.Renderer->Render(data)); });
    ASSERT_EQ(64u * 64u, pixels.size());
    // Ground x maps to pixel 32 + x * 32 / (20 tan 0.45), about 3.3 a unit.
    auto ground_px = [&](float x) { return pixels[32 * 64 + static_cast<unsigned>(32.0f + x * 3.3f)][0]; };
    // x = 2.2 reads pixel 39, inside the shadow's 35 to 41 and clear of the block itself, which
    // covers about 28 to 35.
    EXPECT_NEAR(128, ground_px(2.2f), 3) << "in the block's shadow";
    EXPECT_NEAR(255, ground_px(-3.0f), 2) << "on the other side: lit";
    EXPECT_NEAR(255, ground_px(5.5f), 2) << "past the shadow: lit";
    EXPECT_EQ(0u, mRM->mTargetsInUse.size()) << "the shadow map went back";
}

} // namespace
