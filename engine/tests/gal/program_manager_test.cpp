// Programs made through a render manager for a shader: the built-in
// programs, programs from compiled-program documents, the constants a
// description gives the shader, and collection when a shader goes.
#include "rendermanager_fixture.h"

#include <cstring>
#include <string>

#include "gal/BakedTexture.h"
#include "gal/base/Color.h"
#include "gal/OpenGL_ES/2_0/Program.h"
#include "gal/OpenGL_ES/BuiltInPrograms.h"
#include "gal/PPProgramDesc.h"
#include "gal/ProgramCache.h"
#include "gal/Shader.h"
#include "numeric/matrix.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"

namespace {

using namespace qor::gal;
using qor::dtl::CRefPtr;
using qor::dtl::CRefPtrConst;
using qortest::Name;
using HStrCS = CPPProgramDesc::HStrCS;
using TTextureRef = CRefPtrConst<CTextureBase>;

// Each test works on one shader held in mShader: MakeShader creates it, a program is created for
// it, and Constants() with Value shows what that creation put in the shader's table. Replacing or
// clearing mShader is also how a test gives a shader up, which the collection test relies on.
class ProgramManager : public qortest::CRenderFixture {
protected:
    void TearDown() override
    {
        // mShader is a member, so without this line it would live on past the base teardown, until
        // the fixture object itself is destroyed.
        mShader = nullptr;
        qortest::CRenderFixture::TearDown();
    }
    CShader* MakeShader(const char* name)
    {
        // The assignment gives up the shader of the previous call. The returned pointer does not
        // own anything, so a pointer from an earlier MakeShader must not be used after a new call.
        mShader = mManager->CreateShader(Name(name), TResourceLoader(), qor::dtl::any(), false);
        return mShader.get();
    }
    // Needs a current shader. The reference belongs to that shader, so fetch it again after
    // MakeShader.
    const qor::CPropTable& Constants() const { return mShader->GetConstants(); }
    template <class T> const T* Value(const qor::CPropTableConst& table, const char* name) const
    {
        // The type goes into the lookup along with the name. A null result therefore means that no
        // entry answers to both, which lets a test check for absence as well as for a value.
        const std::uint32_t i = table.Find(Name(name), qor::PropTypeOf<T>());
        return i == qor::CPropTableConst::INVALID_PROPERTY ? nullptr : table.GetValueAs<T>(i);
    }
    static bool Parse(const char* text, qor::res::CUnmanagedRes& res)
    {
        // The length leaves out the terminating zero. The stream is a local, so Load has to finish
        // its reading before it returns.
        qor::vyn::CMemInputStream in(text, static_cast<unsigned int>(std::strlen(text)));
        return qor::res::CTextParser::Load(&in, res);
    }

    CRefPtr<CShader> mShader;
};

} // namespace

TEST_F(ProgramManager, BuiltInProgramsLinkAndGiveTheShaderItsTexture)
{
    // The stream masks differ per program: Gui's 0x63 is the union of Simple's 0x43 and Flat's
    // 0x23. Flat is the case without a texture.
    const struct {
        const char* name;
        CRefPtrConst<CProgramBase> (*create)(CShader*);
        bool texture;
        std::uint32_t streams;
    } cases[] = {
        {"Simple", CreateShaderSimpleProgram, true, 0x43u},
        {"Gui", CreateShaderGuiProgram, true, 0x63u},
        {"Flat", CreateShaderFlatProgram, false, 0x23u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new shader for each case keeps the tables apart. With a shared one, the "Texture"
        // entry left by Simple and Gui would still be there when Flat is checked for having none.
        CShader* shader = MakeShader(c.name);
        ASSERT_NE(shader, nullptr);
        const CRefPtrConst<CProgramBase> program = c.create(shader);
        ASSERT_TRUE(program);
        EXPECT_EQ(program->GetStreams(), c.streams);
        EXPECT_EQ(program->GetRenderManager(), mManager);
        // Two levels to tell apart: the outer pointer says whether the constant exists, the
        // reference it points to says whether a texture is set. Here the entry exists and its
        // reference is null.
        const TTextureRef* texture = Value<TTextureRef>(Constants(), "Texture");
        EXPECT_EQ(texture != nullptr, c.texture);
        if (texture) {
            EXPECT_FALSE(*texture); // default "None": no texture
        }
        // The cast is unchecked and relies on the built-in programs being OpenGL ES programs; the
        // constant lists by kind and side are read through that class.
        const auto* glProgram = static_cast<const CProgram*>(program.get());
        EXPECT_EQ(glProgram->GetConstants(CProgram::kTextures, CProgram::kLocal).size(), c.texture ? 1u : 0u);
        // Built again (as after a context loss): the cached program.
        EXPECT_EQ(c.create(shader).get(), program.get());
    }
}

TEST_F(ProgramManager, ProgramsFromCompiledProgramDocuments)
{
    // The number after a constant's type picks its side. Tint has 1 and is looked up in the
    // shader's table below; FogStart has 0 and is found among the manager's globals, not in the
    // shader's table.
    const char* complete = R"({ .Programable {
        .Variations { .alphatest_none_fog_none {
            .FS "precision lowp float; uniform vec4 g_vTint; void main () { gl_FragColor = g_vTint; }"
            .VS "uniform mat4 g_mWorld2View; attribute vec3 g_vPosData;
                 void main () { gl_Position = g_mWorld2View * vec4(g_vPosData, 1.0); }" } }
        .Constants [ [ "Tint" color 1 < 1.0 0.0 0.0 1.0 > ] [ "FogStart" float 0 ] ] } })";
    // The second variation has both stages, so this document shows that a broken first variation
    // fails the whole creation instead of being passed over.
    const char* firstLacksVS = R"({ .Programable { .Variations {
        .alphatest_none_fog_none { .FS "void main () {}" }
        .skinning { .FS "void main () {}" .VS "void main () {}" } } } })";
    // Well-formed text without a .Programable block: it parses, so the null result has to come
    // from program creation.
    const char* noProgram = "{ .Fixed { } }";

    CShader* shader = MakeShader("FromRes");
    qor::res::CUnmanagedRes res;
    ASSERT_TRUE(Parse(complete, res));
    const CRefPtrConst<CProgramBase> program = CreateProgramFromRes(shader, qor::res::CResLock(&res));
    ASSERT_TRUE(program);
    const qor::gal::TColor* tint = Value<qor::gal::TColor>(Constants(), "Tint");
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(*tint, qor::gal::TColor(1, 0, 0, 1));
    EXPECT_NE(Value<float>(mManager->GetGlobals(), "FogStart"), nullptr); // a global constant
    EXPECT_EQ(Value<float>(Constants(), "FogStart"), nullptr);

    // Both failing documents go to the shader that has just received a program, and each parse is
    // asserted first. That leaves the content of the document as the reason for the null results.
    qor::res::CUnmanagedRes bad;
    ASSERT_TRUE(Parse(firstLacksVS, bad));
    EXPECT_FALSE(CreateProgramFromRes(shader, qor::res::CResLock(&bad)));
    qor::res::CUnmanagedRes empty;
    ASSERT_TRUE(Parse(noProgram, empty));
    EXPECT_FALSE(CreateProgramFromRes(shader, qor::res::CResLock(&empty)));
}

TEST_F(ProgramManager, DescriptionConstantsEnterTheShaderTable)
{
    CShader* shader = MakeShader("Constants");
    CPPProgramDesc d;
    // A description that already makes a program on its own; the constants under test are added on
    // top of it.
    ASSERT_TRUE(BuildFlatProgramDesc(d));
    // ASSERT_TRUE returns from the lambda only. A refused constant marks the test as failed, but
    // the lines after the call still run.
    auto add = [&d](const char* name, bool local, Data::Type type, const qor::dtl::any& def = qor::dtl::any()) {
        ASSERT_TRUE(d.AddConstant(CPPProgramDesc::CConstant(HStrCS(name), local, type, def)));
    };
    add("Err", true, Data::Texture2D, qor::dtl::any(eDefaultTexture_Error));
    // A cube map default is read back through the same base texture reference as the 2D ones, and
    // it too resolves to the manager's white texture.
    add("Wht", true, Data::TextureCUBE, qor::dtl::any(eDefaultTexture_White));
    add("Blk", true, Data::Texture2D, qor::dtl::any(eDefaultTexture_Black));
    add("Off", true, Data::Vec2, qor::dtl::any(qor::GVec2<float>(1, 2)));
    // World and Ptr are given no default. The checks below expect an identity matrix for the first
    // and a mere entry for the second.
    add("World", true, Data::Mat4x4);
    add("Gain", true, Data::Float, qor::dtl::any(3.0f));
    add("Ptr", true, Data::OpenGLMtx);
    ASSERT_TRUE(mManager->GetProgram(shader, d, 0));

    EXPECT_EQ(Value<TTextureRef>(Constants(), "Err")->get(), mManager->GetErrorTexture());
    EXPECT_EQ(Value<TTextureRef>(Constants(), "Wht")->get(), mManager->GetWhiteTexture());
    EXPECT_EQ(Value<TTextureRef>(Constants(), "Blk")->get(), mManager->GetBlackTexture());
    EXPECT_EQ(Value<qor::GVec2<float>>(Constants(), "Off"), nullptr); // shaders keep no vec2
    const qor::GMat4x4<float>* world = Value<qor::GMat4x4<float>>(Constants(), "World");
    ASSERT_NE(world, nullptr);
    // Indexes 0, 5, 10 and 15 are the multiples of 5, which is the diagonal. An identity matrix
    // reads the same by rows and by columns, so the check does not depend on the storage order.
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(world->m[i], i % 5 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(*Value<float>(Constants(), "Gain"), 3.0f);
    // Value returns the address of the entry, not the pointer stored in it, so this proves that
    // Ptr exists and says nothing about what it holds.
    EXPECT_NE(Value<const void*>(Constants(), "Ptr"), nullptr);

    // An existing entry keeps its value.
    CPPProgramDesc again;
    ASSERT_TRUE(BuildFlatProgramDesc(again));
    // The new default is 9 while the table holds 3 from the first description. Reading 3
    // afterwards shows that a default fills in a missing entry and does not overwrite one.
    ASSERT_TRUE(again.AddConstant(CPPProgramDesc::CConstant(HStrCS("Gain"), true, Data::Float, qor::dtl::any(9.0f))));
    ASSERT_TRUE(mManager->GetProgram(shader, again, 0));
    EXPECT_EQ(*Value<float>(Constants(), "Gain"), 3.0f);
}

TEST_F(ProgramManager, ABakedTextureTheShaderDoesNotDeclareGivesNoProgram)
{
    CShader* shader = MakeShader("Baked");
    CPPProgramDesc d;
    ASSERT_TRUE(BuildFlatProgramDesc(d));
    // Unlike the ordinary constants of the test above, a baked texture is not entered into the
    // shader's table by the description. The shader must already have an entry of that name.
    ASSERT_TRUE(d.AddConstant(CPPProgramDesc::CConstant(HStrCS("Reflection"), true, Data::BakedTexture2D)));
    // The render API's own shaders may have programs cached already.
    const std::uint32_t before = mManager->GetProgramCache().GetProgramCount();
    EXPECT_FALSE(mManager->GetProgram(shader, d, 0));
    EXPECT_EQ(mManager->GetProgramCache().GetProgramCount(), before); // nothing cached: a later call tries again

    EXPECT_TRUE(mShader->mConstants.MakeImp());
    // The entry holds a null reference. Declaring the name is enough for the program to be made;
    // no baked texture has to exist yet.
    mShader->mConstants.Add(Name("Reflection"), CRefPtr<qor::gal::CBakedTexture>());
    // Same shader and same description as the refused call, so the new table entry is what makes
    // the difference, and the cache grows by exactly one.
    EXPECT_TRUE(mManager->GetProgram(shader, d, 0));
    EXPECT_EQ(mManager->GetProgramCache().GetProgramCount(), before + 1);
}

TEST_F(ProgramManager, DeletingAShaderCollectsWhatOnlyTheCacheHolds)
{
    CProgramCache& cache = mManager->GetProgramCache();
    // The render API's own shaders and their programs stay throughout.
    const std::uint32_t programs = cache.GetProgramCount();
    const std::uint32_t vertexStages = cache.GetVertexProgramCount();
    const std::uint32_t pixelStages = cache.GetPixelProgramCount();

    const char* vs = "attribute vec3 g_vPosData; void main () { gl_Position = vec4(g_vPosData, 1.0); }";
    const char* fs = "precision lowp float; void main () { gl_FragColor = vec4(0.5); }";
    CPPProgramDesc d;
    // Both stages go into variation 0, the index later passed to GetProgram.
    d.SetVariation(0)->mVS.append(vs);
    d.SetVariation(0)->mFS.append(fs);
    CShader* shader = MakeShader("Collected");
    CRefPtrConst<CProgramBase> program = mManager->GetProgram(shader, d, 0);
    ASSERT_TRUE(program);
    // Kept as a plain number because the program is gone by the time the id is compared at the
    // end.
    const std::uint32_t id = program->GetProgramID();
    EXPECT_EQ(cache.GetProgramCount(), programs + 1);
    EXPECT_EQ(cache.GetVertexProgramCount(), vertexStages + 1);

    mShader = nullptr; // the manager deletes the shader: the program is still held here
    EXPECT_EQ(cache.GetProgramCount(), programs + 1);
    // Leaves the cache as the last holder. Another shader is then made and dropped just to set off
    // a collection, since that happens when a shader is deleted.
    program.reset();
    MakeShader("Other");
    mShader = nullptr; // the next deletion collects it, then its stages
    EXPECT_EQ(cache.GetProgramCount(), programs);
    EXPECT_EQ(cache.GetVertexProgramCount(), vertexStages);
    EXPECT_EQ(cache.GetPixelProgramCount(), pixelStages);

    // The freed id is handed out again.
    CPPProgramDesc other;
    other.SetVariation(0)->mVS.append(vs);
    // The vertex text is the old one but the pixel text differs, 0.25 in place of 0.5. This is a
    // new program, so an equal id means the number was reused, not that the old program was found.
    other.SetVariation(0)->mFS.append("precision lowp float; void main () { gl_FragColor = vec4(0.25); }");
    const CRefPtrConst<CProgramBase> next = mManager->GetProgram(MakeShader("Next"), other, 0);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->GetProgramID(), id);
}
