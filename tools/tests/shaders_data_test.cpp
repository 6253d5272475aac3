// The game's shader documents, as the data build wrote them into the
// package: each loads through the engine's shader loader on a headless
// context, and every program and program variant it asks for compiles and
// links.
#include <gtest/gtest.h>

#include <string>

#include "ShaderDocLoad.h"
#include "ToolRes.h"
#include "ToolRunner.h"
#include "gal/Shader.h"
#include "gal/Variation.h"
#include "gal/base/ProgramBase.h"
#include "rendermanager_fixture.h"
#include "res/util_io.h"
#include "vyn/streams/MemInputStream.h"

using qor::dtl::CRefPtr;
using qor::gal::CShader;
using qortest::Name;
using tooltest::CTemp;
using tooltest::LoadShaderDoc;

namespace {

// The fixture supplies mManager, the render manager through which the shaders are created. The
// package test below needs no rendering, so it is a plain TEST.
class GameShaders : public qortest::CRenderFixture {};

} // namespace

TEST_F(GameShaders, EachDocumentLoadsAndEveryVariantLinks)
{
    // The stream numbers are bit masks. 0x046 asks for bits 1, 2 and 6; 0x300 stands for bits 8
    // and 9, which are checked apart from the rest.
    const struct {
        const char* file;
        std::uint32_t streams;        // vertex streams the programs read, at least
        std::uint32_t skinnedStreams; // streams only the skinned variants read
    } cases[] = {
        {"lit_textured.shd", 0x046, 0}, {"scene_lit.shd", 0x046, 0}, {"unlit.shd", 0x042, 0},
        {"skinned.shd", 0x046, 0x300},  {"sprite.shd", 0x062, 0},    {"glass.shd", 0x042, 0},
        {"blob_shadow.shd", 0x002, 0},  {"crowd.shd", 0x042, 0},
    };
    // An ASSERT that fails in the loop ends the whole test, so the documents after it go
    // unchecked. An EXPECT lets the loop go on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = CTemp::Read(std::string(QOR_DATA_DIR "/pak/shaders/") + c.file);
        ASSERT_FALSE(bytes.empty());
        qor::vyn::CMemInputStream in(bytes.data(), static_cast<unsigned int>(bytes.size()));
        qor::tools::CToolRes doc;
        ASSERT_TRUE(qor::res::LoadRes(&in, doc));
        // The loader receives the document's address wrapped in an any, not a copy, so doc has to
        // stay alive while the shader is created.
        qor::tools::CToolRes* docPtr = &doc;
        CRefPtr<CShader> shader(mManager->CreateShader(
            Name(c.file), qor::dtl::static_delegate<bool(qor::gal::CResource*, const qor::dtl::any&), &LoadShaderDoc>(),
            qor::dtl::any(docPtr), true));
        ASSERT_TRUE(shader);
        ASSERT_TRUE(shader->IsLoaded());
        ASSERT_EQ(shader->GetVariationCount(), 1u);
        const qor::gal::CVariation& v = shader->GetVariationAt(0);
        ASSERT_NE(v.GetMainProgram(), nullptr);
        // Without fog: the plain variant, then the skinning one.
        ASSERT_EQ(v.GetSubProgramCount(), 2u);
        // The stream masks are gathered by position: index 0 goes into plain, index 1 into
        // skinned. The count asserted above keeps the two apart.
        std::uint32_t plain = 0, skinned = 0;
        for (std::uint32_t i = 0; i < v.GetSubProgramCount(); ++i) {
            const qor::gal::CProgramBase* p = v.GetSubProgram(i);
            ASSERT_NE(p, nullptr) << "variant " << i << " did not compile or link";
            (i == 0 ? plain : skinned) |= p->GetStreams();
        }
        // Masking first makes this a lower bound: with 0x046 expected, a program that reads 0x246
        // passes and one that reads 0x006 fails.
        EXPECT_EQ(v.GetMainProgram()->GetStreams() & c.streams, c.streams);
        EXPECT_EQ(plain & 0x300u, 0u);
        // This match is exact within 0x300. For skinned.shd both bits must be set; for the other
        // documents neither may be.
        EXPECT_EQ(skinned & 0x300u, c.skinnedStreams);
        EXPECT_EQ(qor::sal::gles::GL().GetError(), static_cast<GLenum>(GL_NO_ERROR));
        shader = CRefPtr<CShader>();
    }
}

// Runs the package tool's list command and searches its printed text, so no shader is loaded here.
TEST(GameShaderPackage, TheShadersAreInThePackage)
{
    CTemp dir;
    ASSERT_TRUE(dir.Ok());
    const tooltest::TRun run = tooltest::RunTool(QOR_QPAK, {"list", QOR_DATA_DIR "/game"}, dir);
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    for (const char* name : {"shaders/lit_textured.shd", "shaders/scene_lit.shd", "shaders/unlit.shd",
                             "shaders/skinned.shd", "shaders/sprite.shd"})
        EXPECT_NE(run.mOut.find(name), std::string::npos) << name << "\n" << run.mOut;
}
