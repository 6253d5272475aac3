// The shadow and mirror shaders from data/ on a headless context. With the
// shadow projection's texture-space matrix, a square drawn into a depth map
// from a light overhead darkens the ground under it and nothing beside it
// (skipped where the driver has no depth textures). A mirror shows its
// reflection texture where its projective matrix sends each point.
#include "PostProcessFixture.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gfx/api/CManager.h"
#include "gfx/renderservices/phases/CShadowPhase.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/ptable/CPropTable.h"

namespace {
namespace shadow_shaders_test {

using namespace pptest;
using M34 = qor::GMat3x4<float>;
using M4 = qor::GMat4x4<float>;

class ShadowShaders : public CPostProcessTest {
protected:
    void SetUp() override
    {
        CPostProcessTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Stage("shaders/shadow_caster.shd", "data/pak/shaders/shadow_caster.shd.txt");
        Stage("shaders/shadow_receiver.shd", "data/pak/shaders/shadow_receiver.shd.txt");
        Stage("shaders/mirror.shd", "data/pak/shaders/mirror.shd.txt");
    }
    qor::dtl::CRefPtr<qor::gal::CShaderInstance> Instance(const char* file)
    {
        const auto shader = mApi->GetManager()->GetShader(qor::resFileId(file));
        EXPECT_TRUE(shader) << file;
        if (!shader) return {};
        const auto clone = shader->GetInstance(qor::CPropTable())->Clone();
        return qor::dtl::CRefPtr<qor::gal::CShaderInstance>(const_cast<qor::gal::CShaderInstance*>(clone.get()));
    }
    template <class T> void Set(qor::gal::CShaderInstance& instance, const char* name, const T& value)
    {
        const int slot = instance.Find(qor::CPropDef(HStr(name), qor::PropTypeOf<T>()));
        ASSERT_GE(slot, 0) << name;
        EXPECT_TRUE(instance.SetParam(static_cast<std::uint32_t>(slot), value)) << name;
    }
};

TEST_F(ShadowShaders, ASquareOverTheGroundDarkensWhatIsUnderIt)
{
    const HStr z32u("Z32U");
    TTextureRef depth(
        mRM->GetTarget(64, 64, z32u, qor::gal::Nearest, qor::gal::Nearest, qor::gal::Clamp, qor::gal::Clamp));
    if (!depth) GTEST_SKIP() << "no depth textures (GL_OES_depth_texture) on this driver";

    // The light shines straight down the z axis from above: its
    // orthographic view-projection keeps x and y and sends z = 0.5 (the
    // square) nearer than z = 0 (the ground).
    M34 lightVP{};
    lightVP(0, 0) = lightVP(1, 1) = 1.0f;
    lightVP(2, 2) = -1.0f;
    M34 square = lightVP; // the unit quad shrunk to a quarter and lifted to z = 0.5
    square(0, 0) = square(1, 1) = 0.25f;
    square(2, 3) = -0.5f;

    const qor::galPass shadowPass = mRM->AddPass(HStr("Shadow"));
    const qor::galPass opaque = mRM->AddPass(HStr("DiffuseOpaque"));
    auto caster = Instance("shaders/shadow_caster.shd");
    auto receiver = Instance("shaders/shadow_receiver.shd");
    ASSERT_TRUE(caster && receiver);

    ASSERT_TRUE(mTarget->PushViewport());
    mTarget->SetColorTarget(nullptr);
    mTarget->SetDepthTarget(depth.get());
    ASSERT_TRUE(mTarget->Validate());
    mTarget->SetViewport(0, 0, 64, 64, 0.0f, 1.0f);
    mTarget->Clear(qor::gal::TColor{1, 1, 0, 0}, 1.0f, 0, 0xFFFFFFFFu);
    EXPECT_TRUE(mTarget->Blit(*caster, shadowPass, nullptr, false, square));
    mTarget->SetDepthTarget(nullptr);
    EXPECT_TRUE(mTarget->PopViewport());

    M4 light{};
    for (unsigned i = 0; i < 12; ++i) light.m[i] = lightVP.m[i];
    light(3, 3) = 1.0f;
    M4 textureProj{};
    qor::gfx::CShadowPhase::CResult().GetShadowProj(textureProj, 1.0f / 256.0f, light);
    Set(*receiver, "ShadowMap", depth);
    Set(*receiver, "ShadowMapProj", textureProj);

    // The ground seen from above: the unit quad at z = 0 fills the view.
    M34 camera{};
    camera(0, 0) = camera(1, 1) = camera(2, 2) = 1.0f;
    const auto pixels =
        DrawInto(64, 64, [&] { EXPECT_TRUE(mTarget->Blit(*receiver, opaque, nullptr, false, camera)); });
    ASSERT_EQ(64u * 64u, pixels.size());
    auto at = [&](unsigned x, unsigned y) { return pixels[y * 64 + x][0]; };
    EXPECT_NEAR(128, at(32, 32), 2) << "under the square: in shadow";
    EXPECT_NEAR(128, at(26, 37), 2);
    EXPECT_NEAR(255, at(4, 4), 1) << "beside it: lit";
    EXPECT_NEAR(255, at(50, 32), 1);
    EXPECT_NEAR(255, at(32, 60), 1);
    mRM->ReleaseTarget(depth.get());
}

TEST_F(ShadowShaders, AMirrorShowsItsReflectionWhereItProjects)
{
    // Left half red, right half green.
    const TTextureRef reflection = Texture(2, 1, {200, 0, 0, 255, 0, 200, 0, 255}, qor::gal::Nearest);
    auto mirror = Instance("shaders/mirror.shd");
    ASSERT_TRUE(mirror);
    // Clip space to texture space, as the reflectors phase's matrix does for
    // the reflected camera (here the camera itself).
    M4 texProj{};
    texProj(0, 0) = texProj(0, 3) = texProj(1, 1) = texProj(1, 3) = 0.5f;
    texProj(3, 3) = 1.0f;
    Set(*mirror, "Reflection", reflection);
    Set(*mirror, "ReflectionProj", texProj);
    M34 camera{};
    camera(0, 0) = camera(1, 1) = camera(2, 2) = 1.0f;
    const qor::galPass opaque = mRM->AddPass(HStr("DiffuseOpaque"));
    const auto pixels = DrawInto(32, 16, [&] { EXPECT_TRUE(mTarget->Blit(*mirror, opaque, nullptr, false, camera)); });
    ASSERT_EQ(32u * 16u, pixels.size());
    EXPECT_EQ((Pixel{200, 0, 0, 255}), pixels[8 * 32 + 4]) << "left";
    EXPECT_EQ((Pixel{0, 200, 0, 255}), pixels[8 * 32 + 27]) << "right";
}

} // namespace shadow_shaders_test
} // namespace
