// The shaders of shadows, mirrors and post-processing, as the data build
// wrote them into the package: each loads through the engine's shader
// loader on a headless context, every program variant compiles and links,
// and each declares the parameters its binder or filter sets. The bloom
// graph is in the package too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShaderDocLoad.h"
#include "ToolRes.h"
#include "ToolRunner.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gal/Variation.h"
#include "gal/base/ProgramBase.h"
#include "gal/base/TextureBase.h"
#include "numeric/matrix.h"
#include "rendermanager_fixture.h"
#include "res/util_io.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/streams/MemInputStream.h"

using qor::dtl::CRefPtr;
using qor::gal::CShader;
using qortest::Name;
using tooltest::CTemp;
using tooltest::LoadShaderDoc;

namespace {

class EffectShaders : public qortest::CRenderFixture {};

// Names the kinds of parameter the table below can ask for. A new kind needs a case in TypeOf as
// well.
enum EParam { eTexture, eVec4, eMat4, eFloat };

// One parameter a shader must declare. Name and type together form the lookup key.
struct TParam {
    const char* name;
    EParam type;
};

// Maps a table kind to the engine's property type. Textures are looked up as a const reference
// pointer to the base texture class, not as a concrete texture type.
const qor::CPropType* TypeOf(EParam p)
{
    switch (p) {
    case eTexture: return qor::PropTypeOf<qor::dtl::CRefPtrConst<qor::gal::CTextureBase>>();
    case eVec4: return qor::PropTypeOf<qor::GVec4<float>>();
    case eMat4: return qor::PropTypeOf<qor::GMat4x4<float>>();
    case eFloat: return qor::PropTypeOf<float>();
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return nullptr;
}

} // namespace

TEST_F(EffectShaders, EachDocumentLoadsLinksAndHasItsParameters)
{
    // The variation count must match exactly, while params lists only what has to be present;
    // further parameters in a shader do not fail the test. The add2.shd row, for example, leads to
    // three lookups: Texture0 and Texture1 as textures, and Weights as a four-float vector.
    const struct {
        const char* file;
        std::uint32_t variations;
        std::vector<TParam> params;
    } cases[] = {
        {"shaders/common/postprocess/copy.shd", 1, {{"Texture0", eTexture}}},
        {"shaders/common/postprocess/brightpass.shd", 1, {{"Texture0", eTexture}, {"Threshold", eFloat}}},
        {"shaders/common/postprocess/blur.shd", 1, {{"Texture0", eTexture}, {"Offset", eVec4}}},
        {"shaders/common/postprocess/add2.shd",
         1,
         {{"Texture0", eTexture}, {"Texture1", eTexture}, {"Weights", eVec4}}},
        {"shaders/shadow_caster.shd", 1, {{"ShadowId", eFloat}}},
        {"shaders/shadow_receiver.shd", 2, {{"ShadowMap", eTexture}, {"ShadowMapProj", eMat4}}},
        // Opaque, and laid faintly over a floor.
        {"shaders/mirror.shd", 2, {{"Reflection", eTexture}, {"ReflectionProj", eMat4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = CTemp::Read(std::string(QOR_DATA_DIR "/pak/") + c.file);
        ASSERT_FALSE(bytes.empty());
        qor::vyn::CMemInputStream in(bytes.data(), static_cast<unsigned int>(bytes.size()));
        qor::tools::CToolRes doc;
        ASSERT_TRUE(qor::res::LoadRes(&in, doc));
        // The loader gets this pointer through the any, so doc must outlive the CreateShader call.
        qor::tools::CToolRes* docPtr = &doc;
        CRefPtr<CShader> shader(mManager->CreateShader(
            Name(c.file), qor::dtl::static_delegate<bool(qor::gal::CResource*, const qor::dtl::any&), &LoadShaderDoc>(),
            qor::dtl::any(docPtr), true));
        ASSERT_TRUE(shader);
        ASSERT_TRUE(shader->IsLoaded());
        // Checked before the loop because the loop runs to the shader's own count: a missing
        // variation would otherwise pass unnoticed.
        ASSERT_EQ(c.variations, shader->GetVariationCount());
        for (std::uint32_t v = 0; v < shader->GetVariationCount(); ++v) {
            const qor::gal::CVariation& variation = shader->GetVariationAt(v);
            ASSERT_NE(nullptr, variation.GetMainProgram()) << "variation " << v << " did not compile or link";
            // The number of variants is not fixed here, but each one present must have a program.
            // EXPECT reports every missing variant of a variation, whereas a missing main program
            // stops the test at once.
            for (std::uint32_t i = 0; i < variation.GetSubProgramCount(); ++i)
                EXPECT_NE(nullptr, variation.GetSubProgram(i)) << "variation " << v << " variant " << i;
        }
        // The instance is requested with an empty property table, so the parameters found below do
        // not come from values passed in by the test.
        const auto instance = shader->GetInstance(qor::CPropTable());
        ASSERT_TRUE(instance);
        // Find is given a definition built from name and type, and a negative result counts as
        // missing. For blur.shd, Offset is sought as a GVec4<float>.
        for (const TParam& p : c.params)
            EXPECT_GE(instance->Find(qor::CPropDef(Name(p.name), TypeOf(p.type))), 0) << p.name;
        // Reading the GL error also clears it, so checking once per document ties a failure to the
        // file named in the trace.
        EXPECT_EQ(qor::sal::gles::GL().GetError(), static_cast<GLenum>(GL_NO_ERROR));
        shader = CRefPtr<CShader>();
    }
}

TEST(EffectShaderPackage, TheEffectsAreInThePackage)
{
    CTemp dir;
    ASSERT_TRUE(dir.Ok());
    const tooltest::TRun run = tooltest::RunTool(QOR_QPAK, {"list", QOR_DATA_DIR "/game"}, dir);
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    // Each path is sought as a substring of the listing, and a miss prints the whole listing. The
    // last entry is the bloom graph, which the test above does not load.
    for (const char* name : {"shaders/common/postprocess/add2.shd", "shaders/common/postprocess/blur.shd",
                             "shaders/common/postprocess/brightpass.shd", "shaders/common/postprocess/copy.shd",
                             "shaders/shadow_caster.shd", "shaders/shadow_receiver.shd", "shaders/mirror.shd",
                             "postprocess/common/bloom.ppf"})
        EXPECT_NE(run.mOut.find(name), std::string::npos) << name << "\n" << run.mOut;
}
