// The built-in programs: their descriptions, and that each compiles and
// links on a real OpenGL ES 2.0 context with the inputs its shader feeds.
#include <gtest/gtest.h>

#include <string>

#include "GLTestContext.h"
#include "program_fixture.h"
#include "gal/OpenGL_ES/2_0/Program.h"
#include "gal/OpenGL_ES/BuiltInPrograms.h"
#include "gal/PPProgramDesc.h"
#include "gal/ProgramCache.h"
#include "gal/base/TextureBase.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor::gal;
using HStrCS = CPPProgramDesc::HStrCS;
using HStrNS = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

namespace {

using TBuild = bool (*)(CPPProgramDesc&);

// One row per program: the builder and what its result must have, shared by the description test
// and the one that links on a context.
struct TBuiltIn {
    const char* name;
    TBuild build;
    bool texture;
    std::uint32_t streams;
};

// The two textured rows carry 0x40 in their streams and Flat doesn't, so `texture` and `streams`
// have to be changed together.
const TBuiltIn kBuiltIns[] = {
    {"Simple", BuildSimpleProgramDesc, true, 0x3u | 0x40u},
    {"Gui", BuildGuiProgramDesc, true, 0x3u | 0x40u | 0x20u},
    {"Flat", BuildFlatProgramDesc, false, 0x3u | 0x20u},
};

class BuiltInPrograms : public qortest::CGLTest {
protected:
    void SetUp() override
    {
        // The runtime starts before the context is set up, and TearDown goes the other way round.
        // If Start fails, the ASSERT returns and the base SetUp is not run.
        ASSERT_TRUE(mRuntime.Start());
        qortest::CGLTest::SetUp();
    }
    void TearDown() override
    {
        qortest::CGLTest::TearDown();
        mRuntime.Stop();
    }
    programtest::CRuntime mRuntime;
};

} // namespace

TEST(BuiltInProgramDescs, OneBaseVariationAndTheTextureConstant)
{
    // These tests have no fixture, so the string manager is set up here, before the first hashed
    // name is made.
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    for (const TBuiltIn& b : kBuiltIns) {
        CPPProgramDesc d;
        ASSERT_TRUE(b.build(d)) << b.name;
        ASSERT_EQ(d.GetVariations().size(), 1u) << b.name;
        EXPECT_EQ(d.GetVariations()[0].first, 0u);
        const std::string fs = d.FindVariation(0)->mFS.c_str();
        const std::string vs = d.FindVariation(0)->mVS.c_str();
        // Searching backwards from position 0 can match only at the very start, so this checks a
        // prefix: the precision line must come first.
        EXPECT_EQ(fs.rfind("precision lowp float;", 0), 0u) << b.name;
        // The base variation must not mention the switches at all, not even in a conditional.
        for (const char* token : {"ALPHA_TEST", "SKINNING", "FOG"}) {
            EXPECT_EQ(fs.find(token), std::string::npos);
            EXPECT_EQ(vs.find(token), std::string::npos);
        }
        if (!b.texture) {
            EXPECT_TRUE(d.GetConstants().empty()) << b.name;
            continue;
        }
        ASSERT_EQ(d.GetConstants().size(), 1u) << b.name;
        const CPPProgramDesc::CConstant& c = d.GetConstants()[0];
        EXPECT_EQ(c.mName, HStrCS("Texture"));
        EXPECT_TRUE(c.mLocal);
        EXPECT_EQ(c.mType, Data::Texture2D);
        // `get` gives null when the stored type is another one, so this has to hold before the
        // value is read.
        ASSERT_NE(c.mDefault.get<EDefaultTexture>(), nullptr);
        EXPECT_EQ(*c.mDefault.get<EDefaultTexture>(), eDefaultTexture_None);
    }
}

TEST_F(BuiltInPrograms, EachCompilesAndLinksWithItsStreamsAndSemantics)
{
    // One cache and one table serve all the programs, so each must also build after the ones
    // before it.
    CProgramCache cache;
    qor::CPropTable table;
    EXPECT_TRUE(table.MakeImp());
    // The texture entry is an empty reference: linking needs no real texture.
    table.Add(HStrNS("Texture"), qor::dtl::CRefPtrConst<CTextureBase>());
    const qor::CPropTable globals;
    for (const TBuiltIn& b : kBuiltIns) {
        CPPProgramDesc d;
        ASSERT_TRUE(b.build(d));
        CProgram p;
        ASSERT_TRUE(p.Build(0, nullptr, cache, globals, table, d, 0)) << b.name;
        EXPECT_EQ(p.GetStreams(), b.streams) << b.name;
        // A location of -1 means the linked program doesn't use that semantic. Both matrices must
        // be in use, and the skinning palette must not be.
        EXPECT_NE(p.GetSemanticLocation(Semantics::World2View), -1) << b.name;
        EXPECT_NE(p.GetSemanticLocation(Semantics::Obj2World), -1) << b.name;
        EXPECT_EQ(p.GetSemanticLocation(Semantics::SkinPal), -1) << b.name;
        EXPECT_EQ(p.GetConstants(CProgram::kTextures, CProgram::kLocal).size(), b.texture ? 1u : 0u) << b.name;
    }
}

TEST_F(BuiltInPrograms, NothingIsMadeWithoutAShaderOrManager)
{
    // A null shader must make each function return false instead of reading through it.
    EXPECT_FALSE(CreateShaderSimpleProgram(nullptr));
    EXPECT_FALSE(CreateShaderGuiProgram(nullptr));
    EXPECT_FALSE(CreateShaderFlatProgram(nullptr));
}
