// Texture baking: a material that samples a baked texture asks for it, the
// manager draws it at the next bake and its users hear once; after a
// context loss it is drawn again once, and a material that goes leaves no
// pointer behind.
#include <gtest/gtest.h>

#include <string>

#include "gal/BakedTexture.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "sal/gles/gl.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxWorld.h"
#include "ObjectFixture.h"

namespace {
namespace texture_bake_test {

using namespace qor;
using namespace qor::gfx;

namespace {

class TextureBake : public qortest::CObjectTest {
protected:
    void SetUp() override
    {
        qortest::CObjectTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string shader = qortest::ObjShaderDoc();
        shader.replace(shader.find(".Constants { "), 13, ".Constants { .Mirror [ BakedTexture2D 1 DiffuseOpaque ] ");
        mBakeShader = WriteDoc("bake.shd", shader);
        mMirror = WriteDoc("mirror.btx", "{ .SizeX 8 .SizeY 8 }");
        mBakedVis =
            WriteDoc("baked.vis", "{ .Mesh " + Ref(mQuadMesh) + " .Materials { .Skin { .ShaderType " +
                                      Ref(mBakeShader) + " .ShaderParams { .Mirror " + Ref(mMirror) + " } } } }");
    }
    void TearDown() override
    {
        mScene.Reset();
        qortest::CObjectTest::TearDown();
    }
    // A group of two objects carrying the baked visual, in a scene.
    gfxScnGrp Group()
    {
        gfxScnGrp group(
            mWorld->CreateGroup(THStr("g"),
                                Doc("{ .Scene { .Childs { .a { .Type 'Object' .Visuals { .v " + Ref(mBakedVis) +
                                    " } } .b { .Type 'Object' .Visuals { .v " + Ref(mBakedVis) + " } } } } }"),
                                nullptr, false));
        mScene = gfxWorld(mWorld).CreateScene(THStr("s"));
        if (group.IsOk() && mScene.IsOk()) mScene.AddGroup(group);
        return group;
    }
    gfxScene mScene;
    struct TListener {
        int calls = 0;
        bool bakedWhenCalled = false;
        void On(const gal::CBakedTexture* t)
        {
            ++calls;
            bakedWhenCalled = t->IsBaked();
        }
    };

    std::string mBakeShader, mMirror, mBakedVis;
};

} // namespace

TEST_F(TextureBake, BakedAfterOneFrameListenerOnceRebuiltOnceAfterContextLoss)
{
    gfxScnGrp group = Group();
    ASSERT_TRUE(group.IsOk());
    const dtl::CRefPtr<gal::CBakedTexture> texture = mManager->GetBakedTexture(resFileId(mMirror.c_str()));
    ASSERT_TRUE(texture);
    EXPECT_EQ(mManager->GetBakedTextureCount(), 1u);
    EXPECT_FALSE(texture->IsBaked());
    ASSERT_NE(texture->GetTarget(), nullptr);
    // Two materials asked; one record draws the texture once.
    EXPECT_EQ(mManager->GetBakeQueueSize(), 1u);
    TListener listener;
    ASSERT_TRUE(texture->AddCallback(gal::CBakedTexture::TCallback(&listener, &TListener::On)));

    const std::uint32_t drawn = mManager->GetBakesDrawn();
    mManager->RenderBakedTextures();
    EXPECT_TRUE(texture->IsBaked());
    EXPECT_EQ(mManager->GetBakesDrawn(), drawn + 1);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_TRUE(listener.bakedWhenCalled);
    EXPECT_EQ(mManager->GetBakeQueueSize(), 0u);
    // Drawn by the "Default" preset's renderer: the quad (the whole view
    // without a camera) covers the red the texture was cleared to.
    ASSERT_TRUE(mApi.Get()->FindPreset(THStr("Default")) && mApi.Get()->FindPreset(THStr("Default"))->second.Renderer);
    gal::CRenderTargetBase* target = mRender->GetRenderTarget();
    ASSERT_TRUE(target->PushViewport());
    target->SetColorTarget(texture->GetTarget());
    ASSERT_TRUE(target->Validate());
    GVec4<unsigned char> px{};
    sal::gles::GL().ReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
    EXPECT_NE(px, (GVec4<unsigned char>{255, 0, 0, 0}));
    target->SetColorTarget(nullptr);
    EXPECT_TRUE(target->PopViewport());

    // Nothing asked: the next frame draws nothing and tells nobody.
    mManager->RenderBakedTextures();
    EXPECT_EQ(mManager->GetBakesDrawn(), drawn + 1);
    EXPECT_EQ(listener.calls, 1);

    // A context loss rebuilds the texture (not baked again); the materials
    // ask once more and the next frame draws it exactly once.
    EXPECT_TRUE(mManager->UnloadResources());
    EXPECT_TRUE(mManager->ReloadResources());
    EXPECT_FALSE(texture->IsBaked());
    EXPECT_EQ(mManager->GetBakeQueueSize(), 1u);
    const int told = listener.calls;
    mManager->RenderBakedTextures();
    EXPECT_EQ(mManager->GetBakesDrawn(), drawn + 2);
    EXPECT_TRUE(texture->IsBaked());
    EXPECT_EQ(listener.calls, told + 1);
    mManager->RenderBakedTextures();
    EXPECT_EQ(mManager->GetBakesDrawn(), drawn + 2);
    (void)texture->RemoveCallback(gal::CBakedTexture::TCallback(&listener, &TListener::On));
}

TEST_F(TextureBake, MaterialsThatGoLeaveNoPointerBehind)
{
    gfxScnGrp group = Group();
    ASSERT_TRUE(group.IsOk());
    const dtl::CRefPtr<gal::CBakedTexture> texture = mManager->GetBakedTexture(resFileId(mMirror.c_str()));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->mCallbacks.size(), 2u); // one per material
    EXPECT_EQ(mManager->GetBakeQueueSize(), 1u);

    // The objects go before the bake: the texture stays queued, without
    // them, and no listener points at a material that is gone.
    EXPECT_TRUE(mScene.RemoveGroup(group));
    group = gfxScnGrp();
    mDocs.clear();
    EXPECT_EQ(texture->mCallbacks.size(), 0u);
    const std::uint32_t drawn = mManager->GetBakesDrawn();
    mManager->RenderBakedTextures();
    EXPECT_EQ(mManager->GetBakesDrawn(), drawn + 1);
    EXPECT_TRUE(texture->IsBaked());

    // A baked-texture document that cannot be read is remembered as null.
    EXPECT_FALSE(mManager->GetBakedTexture(resFileId((mFolder + "missing.btx").c_str())));
}

} // namespace texture_bake_test
} // namespace
