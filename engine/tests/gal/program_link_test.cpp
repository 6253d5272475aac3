// GLSL programs linked on a real (headless) OpenGL ES 2.0 context: stages,
// attributes, stream mask, constant lists, semantic locations and failures.
#include <gtest/gtest.h>

#include <string>

#include "GLRecorder.h"
#include "GLTestContext.h"
#include "program_fixture.h"
#include "gal/base/Color.h"
#include "gal/OpenGL_ES/2_0/Program.h"
#include "gal/OpenGL_ES/GLObjectNames.h"
#include "gal/PPProgramDesc.h"
#include "gal/ProgramCache.h"
#include "gal/base/TextureBase.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/CHStrMgr.h"

namespace {
namespace program_link_test {

using namespace qor::gal;
using HStrCS = CPPProgramDesc::HStrCS;
using HStrNS = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

namespace {

// Every uniform and attribute feeds an output, so the linker keeps them all and the tests can
// count on three attributes. g_mWorld2Cam and g_mSkinPal are left out on purpose, to have
// semantics without a location.
const char kVS[] = "uniform mat4 g_mWorld2View;\n"
                   "uniform mat4 g_mObj2World;\n"
                   "uniform float g_fScale;\n"
                   "attribute vec3 g_vPosData;\n"
                   "attribute vec3 g_vNormalData;\n"
                   "attribute vec2 g_vTexUV0Data;\n"
                   "varying vec2 vp_vT0;\n"
                   "void main() {\n"
                   "  vp_vT0 = g_vTexUV0Data * g_fScale + g_vNormalData.xy;\n"
                   "  gl_Position = g_mWorld2View * g_mObj2World * vec4(g_vPosData, 1.0);\n"
                   "}\n";

// g_vTint is bound from the globals and g_sTexture from the shader's table, so both scopes are
// covered. The varying must match the one in kVS.
const char kFS[] = "precision mediump float;\n"
                   "uniform vec4 g_vTint;\n"
                   "uniform sampler2D g_sTexture;\n"
                   "varying vec2 vp_vT0;\n"
                   "void main() { gl_FragColor = g_vTint * texture2D(g_sTexture, vp_vT0); }\n";

// Uses no attribute, uniform or varying, which lets a test look at a program's defaults.
const char kBareVS[] = "void main() { gl_Position = vec4(0.0); }\n";
// Reads no varying, so it links with any vertex stage.
const char kBareFS[] = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";

// Builds programs straight through CProgram::Build, with no render manager, from a description,
// two parameter tables and a stage cache. Desc and Add make the description, and ShaderTable and
// Globals supply the entries its local and global constants resolve against. The cache belongs to
// the fixture, so programs built in one test share their compiled stages. The runtime has to be
// started before any table is made.
class ProgramLink : public qortest::CGLTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mRuntime.Start());
        qortest::CGLTest::SetUp();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse. The tables are locals of the test bodies and are gone by now,
        // as Stop requires.
        qortest::CGLTest::TearDown();
        mRuntime.Stop();
    }

    // The fragment source comes first. Both parameters have the same type, so swapping them
    // compiles and only fails later, in the shader compiler.
    static CPPProgramDesc Desc(const char* fs, const char* vs)
    {
        CPPProgramDesc d;
        d.SetVariation(0)->mFS.append(fs);
        d.SetVariation(0)->mVS.append(vs);
        return d;
    }
    static void Add(CPPProgramDesc& d, const char* name, bool local, Data::Type type)
    {
        // ASSERT needs a function returning void. On failure it leaves this helper but not the
        // test that called it.
        ASSERT_TRUE(d.AddConstant(CPPProgramDesc::CConstant(HStrCS(name), local, type)));
    }
    // The shader's table: "Geometry" first, as shaders lay theirs out.
    static qor::CPropTable ShaderTable()
    {
        qor::CPropTable t;
        EXPECT_TRUE(t.MakeImp());
        // The order fixes the property indices the tests expect: "Geometry" 0, "Scale" 1,
        // "Texture" 2. Nothing is drawn here, so a plain zero is enough for the geometry.
        t.Add(HStrNS("Geometry"), 0u);
        t.Add(HStrNS("Scale"), 1.0f);
        t.Add(HStrNS("Texture"), qor::dtl::CRefPtrConst<CTextureBase>());
        return t;
    }
    static qor::CPropTable Globals()
    {
        qor::CPropTable t;
        EXPECT_TRUE(t.MakeImp());
        t.Add(HStrNS("FogStart"), 0.0f);
        // "Tint" is entry 1 here, the same index "Scale" has in the shader's table, so an index
        // means something only together with its scope.
        t.Add(HStrNS("Tint"), TColor(1, 1, 1, 1));
        return t;
    }
    // Gives the stage's GL shader name, or 0 when there is no stage or its handle holds no name.
    // The tests read 0 as not compiled.
    static unsigned StageName(const CProgramStage* s)
    {
        const unsigned* n = s ? s->mHandle.get<unsigned>() : nullptr;
        return n ? *n : 0u;
    }

    programtest::CRuntime mRuntime;
    CProgramCache mCache;
};

} // namespace

TEST_F(ProgramLink, LinksWithAttributesConstantsAndSemantics)
{
    CPPProgramDesc d = Desc(kFS, kVS);
    Add(d, "Scale", true, Data::Float);
    Add(d, "Texture", true, Data::Texture2D);
    // The false flag sends the lookup to the globals, the only table that has "Tint".
    Add(d, "Tint", false, Data::Color);
    const qor::CPropTable table = ShaderTable();
    const qor::CPropTable globals = Globals();

    CProgram p;
    ASSERT_TRUE(p.Build(7, nullptr, mCache, globals, table, d, 0));
    EXPECT_NE(p.GetProgramName(), 0u);
    EXPECT_EQ(GLES::ProgramName(&p), p.GetProgramName()); // what a bind through the base finds
    EXPECT_TRUE(p.IsInitialised());
    EXPECT_EQ(p.GetProgramID(), 7u);
    // The index and position bits are there for any program and each attribute adds its own, which
    // makes 0x47 here.
    EXPECT_EQ(p.GetStreams(), 0x3u | 0x2u | 0x4u | 0x40u); // index, position, normal, uv0

    const auto& attributes = p.GetAttributes();
    ASSERT_EQ(attributes.size(), 3u);
    // Strictly ascending locations also rule out a location listed twice.
    for (std::uint32_t i = 1; i < attributes.size(); ++i) EXPECT_LT(attributes[i - 1].first, attributes[i].first);
    auto& gl = qor::sal::gles::GL();
    // Each entry pairs a location with a stream number. Asking GL for that stream's name must lead
    // back to the same location.
    for (const auto& a : attributes)
        EXPECT_EQ(gl.GetAttribLocation(p.GetProgramName(), Streams::GLSLNames[a.second]), GLint(a.first));

    ASSERT_EQ(p.GetConstants(CProgram::kFloats, CProgram::kLocal).size(), 1u);
    // Index 1 is the place of "Scale" in ShaderTable.
    EXPECT_EQ(p.GetConstants(CProgram::kFloats, CProgram::kLocal)[0].mPropertyIndex, 1u);
    EXPECT_EQ(p.GetConstants(CProgram::kFloats, CProgram::kLocal)[0].mLocation,
              gl.GetUniformLocation(p.GetProgramName(), "g_fScale"));
    ASSERT_EQ(p.GetConstants(CProgram::kTextures, CProgram::kLocal).size(), 1u);
    EXPECT_EQ(p.GetConstants(CProgram::kTextures, CProgram::kLocal)[0].mPropertyIndex, 2u);
    ASSERT_EQ(p.GetConstants(CProgram::kColors, CProgram::kGlobal).size(), 1u);
    EXPECT_EQ(p.GetConstants(CProgram::kColors, CProgram::kGlobal)[0].mPropertyIndex, 1u);
    // Lists are kept apart by type and by scope, so the global tint must not turn up among the
    // local colours.
    EXPECT_TRUE(p.GetConstants(CProgram::kColors, CProgram::kLocal).empty());

    EXPECT_EQ(p.GetSemanticLocation(Semantics::Obj2World), gl.GetUniformLocation(p.GetProgramName(), "g_mObj2World"));
    EXPECT_NE(p.GetSemanticLocation(Semantics::World2View), -1);
    // kVS does not declare this matrix, and -1 is how GL reports a uniform that does not exist.
    EXPECT_EQ(p.GetSemanticLocation(Semantics::World2Cam), -1);
    EXPECT_EQ(p.GetSemanticLocation(Semantics::SkinPal), -1);

    // The stages are the cache's, compiled once.
    EXPECT_EQ(p.mPixelProgram.get(), mCache.GetPixelProgram(reinterpret_cast<const unsigned char*>(kFS), sizeof(kFS)));
    EXPECT_NE(StageName(p.mVertexProgram.get()), 0u);
    EXPECT_EQ(CProgram::mMaxVertexUniformComponents, 1024);

    // End gives up the linked program and what was read from it, but not the stages, which other
    // programs of the cache may share.
    p.End();
    EXPECT_EQ(p.GetProgramName(), 0u);
    EXPECT_EQ(GLES::ProgramName(&p), 0u);
    EXPECT_TRUE(p.GetAttributes().empty());
    EXPECT_FALSE(p.IsInitialised());
    EXPECT_EQ(p.GetSemanticLocation(Semantics::Obj2World), -1);
    EXPECT_NE(StageName(p.mVertexProgram.get()), 0u); // stages stay compiled
}

TEST_F(ProgramLink, AProgramWithoutAttributesReadsIndexAndPosition)
{
    // With no constants to resolve, one empty table can serve as both the globals and the shader's
    // table.
    const qor::CPropTable none;
    CProgram p;
    ASSERT_TRUE(p.Build(0, nullptr, mCache, none, none, Desc(kBareFS, kBareVS), 0));
    // Index and position are in the mask even though the program has no attribute to read them.
    EXPECT_EQ(p.GetStreams(), 0x3u);
    EXPECT_TRUE(p.GetAttributes().empty());
}

TEST_F(ProgramLink, ACompileFailureLeavesNoProgramAndTriesAgainLater)
{
    const qor::CPropTable none;
    const CPPProgramDesc bad = Desc(kBareFS, "void main() { this is not glsl }\n");
    CProgram p;
    {
        qortest::CGLRecorder rec(true);
        EXPECT_FALSE(p.Build(3, nullptr, mCache, none, none, bad, 0));
        // One log means that one stage failed. The build then stops before it creates a program
        // object.
        EXPECT_EQ(rec.Count("GetShaderInfoLog"), 1u);
        EXPECT_EQ(rec.Count("CreateProgram"), 0u);
    }
    EXPECT_EQ(p.GetProgramName(), 0u);
    EXPECT_FALSE(p.IsInitialised());
    EXPECT_EQ(StageName(p.mVertexProgram.get()), 0u);
    // The pixel stage is compiled even though the vertex stage failed, so a later attempt need not
    // do it again.
    EXPECT_NE(StageName(p.mPixelProgram.get()), 0u);

    qortest::CGLRecorder rec(true);
    EXPECT_FALSE(p.Build(3, nullptr, mCache, none, none, bad, 0));
    // The cache returns the same two stages. The one that compiled is reused, and the one that
    // failed gets another try.
    EXPECT_EQ(rec.Count("CompileShader"), 1u); // only the failed stage, again
}

TEST_F(ProgramLink, ALinkFailureDeletesTheProgramButKeepsTheStages)
{
    const qor::CPropTable none;
    // The fragment stage reads a varying the vertex stage never writes.
    const CPPProgramDesc d = Desc("precision mediump float;\nvarying vec4 vp_vMissing;\n"
                                  "void main() { gl_FragColor = vp_vMissing; }\n",
                                  kBareVS);
    CProgram p;
    qortest::CGLRecorder rec(true);
    EXPECT_FALSE(p.Build(1, nullptr, mCache, none, none, d, 0));
    // Both stages compile, so a program object exists by the time linking fails and has to be
    // deleted again.
    EXPECT_EQ(rec.Count("DeleteProgram"), 1u);
    EXPECT_EQ(p.GetProgramName(), 0u);
    EXPECT_TRUE(p.GetAttributes().empty());
    EXPECT_NE(StageName(p.mVertexProgram.get()), 0u);
    EXPECT_NE(StageName(p.mPixelProgram.get()), 0u);
}

TEST_F(ProgramLink, ConstantBindingRules)
{
    const qor::CPropTable table = ShaderTable();
    const qor::CPropTable globals = Globals();
    const std::string longName(300, 'n');
    // A constant fails when its own table lacks the name or holds it under another type, or when
    // the name is too long. Being absent from the GLSL is no failure, as "FogStart" shows, and a
    // vec2 passes without an entry in either table.
    const struct {
        const char* what;
        const char* name;
        bool local;
        Data::Type type;
        bool ok;
    } cases[] = {
        {"used and present", "Scale", true, Data::Float, true},
        {"present but optimised away", "FogStart", false, Data::Float, true},
        {"missing from its table", "Missing", true, Data::Float, false},
        {"present in the other table only", "Tint", true, Data::Color, false},
        {"present under another type", "Scale", true, Data::Vec3, false},
        {"a vec2 that no table holds", "Offset", true, Data::Vec2, true},
        {"a global vec2 that no table holds", "Offset", false, Data::Vec2, true},
        {"a name too long for a uniform", longName.c_str(), true, Data::Float, false},
    };
    for (const auto& c : cases) {
        CPPProgramDesc d = Desc(kFS, kVS);
        const std::string name = c.name;
        Add(d, name.c_str(), c.local, c.type);
        CProgram p;
        EXPECT_EQ(p.Build(2, nullptr, mCache, globals, table, d, 0), c.ok) << c.what;
        // A constant that fails to bind makes Build return false but, unlike a link failure,
        // leaves the linked program and its attributes in place.
        EXPECT_NE(p.GetProgramName(), 0u) << c.what;
        EXPECT_EQ(p.GetAttributes().size(), 3u) << c.what;
        if (!c.ok) {
            // Semantics are looked up after the constants, so a failure there leaves them all at
            // -1, even for g_mWorld2View, which this program does use.
            EXPECT_EQ(p.GetSemanticLocation(Semantics::World2View), -1) << c.what;
        }
        EXPECT_EQ(p.GetProgramID(), 2u) << c.what;
    }
}

TEST_F(ProgramLink, LocationsAtTheLimitAreRefused)
{
    const qor::CPropTable table = ShaderTable();
    CPPProgramDesc d = Desc(kFS, kVS);
    Add(d, "Scale", true, Data::Float);
    CProgram p;
    // The limit is static and shared by all programs, so it has to be put back for the tests that
    // follow.
    const std::int32_t saved = CProgram::mMaxVertexUniformComponents;
    CProgram::mMaxVertexUniformComponents = 1; // any location above 0 is out of range
    const bool ok = p.Build(0, nullptr, mCache, table, table, d, 0);
    const GLint location = qor::sal::gles::GL().GetUniformLocation(p.GetProgramName(), "g_fScale");
    // Restored before the checks, since a failed ASSERT below would leave the test early.
    CProgram::mMaxVertexUniformComponents = saved;
    // The GL implementation picks the location, so the expected result is worked out from it:
    // location 0 is accepted and 1 or more is refused.
    EXPECT_EQ(ok, location < 1);
    ASSERT_EQ(p.GetConstants(CProgram::kFloats, CProgram::kLocal).size(), 1u); // appended before the check
}

TEST_F(ProgramLink, ProgramsBuiltAlikeCompareEqual)
{
    CPPProgramDesc d = Desc(kFS, kVS);
    Add(d, "Scale", true, Data::Float);
    const qor::CPropTable table = ShaderTable();
    const qor::CPropTable globals = Globals();
    CProgram a, b, c;
    ASSERT_TRUE(a.Build(4, nullptr, mCache, globals, table, d, 0));
    ASSERT_TRUE(b.Build(4, nullptr, mCache, globals, table, d, 0));
    ASSERT_TRUE(c.Build(5, nullptr, mCache, globals, table, d, 0));
    // Each build links its own GL program, so equality cannot rest on the program name.
    EXPECT_NE(a.GetProgramName(), b.GetProgramName());
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c); // another id
    b.End();
    // Once ended, b has neither a program nor attributes and no longer equals a.
    EXPECT_FALSE(a == b);
}

TEST_F(ProgramLink, AVariationIsChosenByKeyUnlessThereIsOnlyOne)
{
    const qor::CPropTable none;
    CPPProgramDesc d = Desc(kBareFS, kBareVS);
    // Adds a second variation beside the one Desc stored under key 0. From here on the key
    // decides.
    d.SetVariation(0x02)->mVS.append(
        "attribute vec3 g_vPosData;\nvoid main() { gl_Position = vec4(g_vPosData, 1.0); }\n");
    d.FindVariation(0x02)->mFS.append(kBareFS);
    CProgram p;
    EXPECT_TRUE(p.Build(0, nullptr, mCache, none, none, d, 0x02));
    // Variation 0 has no attributes, so finding one proves that key 0x02 was used.
    EXPECT_EQ(p.GetAttributes().size(), 1u);
    EXPECT_FALSE(p.Build(0, nullptr, mCache, none, none, d, 0x04)); // none for that key
    // The failed build must not leave the program from the successful one before it.
    EXPECT_EQ(p.GetProgramName(), 0u);

    CPPProgramDesc single = Desc(kBareFS, kBareVS);
    // With a single variation the key is not compared, so 0x7F finds the one stored under 0.
    EXPECT_TRUE(p.Build(0, nullptr, mCache, none, none, single, 0x7F));
}

TEST_F(ProgramLink, RebindingFindsTheUniformWhoseLocationItIs)
{
    // The palette takes many locations, so locations and active-uniform
    // indices part ways in the source program.
    const char vsA[] =
        "uniform mat4 g_mSkinPal[32];\n"
        "uniform float g_fA;\n"
        "uniform float g_fB;\n"
        "attribute vec3 g_vPosData;\n"
        "void main() { gl_Position = g_mSkinPal[int(g_vPosData.x)] * vec4(g_vPosData * g_fA * g_fB, 1.0); }\n";
    // Has neither the palette nor g_fA, so g_fB can end up at another location than in the first
    // program.
    const char vsB[] = "uniform float g_fB;\n"
                       "attribute vec3 g_vPosData;\n"
                       "void main() { gl_Position = vec4(g_vPosData * g_fB, 1.0); }\n";
    const qor::CPropTable none;
    CProgram a, b;
    ASSERT_TRUE(a.Build(0, nullptr, mCache, none, none, Desc(kBareFS, vsA), 0));
    ASSERT_TRUE(b.Build(1, nullptr, mCache, none, none, Desc(kBareFS, vsB), 0));
    auto& gl = qor::sal::gles::GL();
    const GLint inA = gl.GetUniformLocation(a.GetProgramName(), "g_fB");
    const GLint inB = gl.GetUniformLocation(b.GetProgramName(), "g_fB");
    ASSERT_NE(inA, -1);

    CProgram::TConstantList list;
    // The location is traced to a uniform's name in the first program, and that name is looked up
    // in the second. The property index, here 9, is carried over unchanged.
    EXPECT_TRUE(a._AddConstant(a.GetProgramName(), b.GetProgramName(), CProgram::TConstant{9, inA}, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].mPropertyIndex, 9u);
    EXPECT_EQ(list[0].mLocation, inB);

    // "g_fA" is not in the target: nothing added, success.
    const GLint aInA = gl.GetUniformLocation(a.GetProgramName(), "g_fA");
    EXPECT_TRUE(a._AddConstant(a.GetProgramName(), b.GetProgramName(), CProgram::TConstant{1, aInA}, list));
    EXPECT_EQ(list.size(), 1u);
    // A location that no active uniform has.
    EXPECT_FALSE(a._AddConstant(a.GetProgramName(), b.GetProgramName(), CProgram::TConstant{1, 5000}, list));
    EXPECT_EQ(list.size(), 1u);
}

} // namespace program_link_test
} // namespace
