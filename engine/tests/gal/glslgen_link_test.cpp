// Programs generated from fixed-function descriptions, compiled and linked on
// a headless OpenGL ES 2.0 context, and a few of them drawn.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "GLTestContext.h"
#include "gal/FPProgramDesc.h"
#include "gal/OpenGL_ES/2_0/Program.h"
#include "gal/PPProgramDesc.h"
#include "gal/ProgramCache.h"
#include "gal/base/TextureBase.h"
#include "fixedfunc_builders.h"
#include "program_fixture.h"
#include "vyn/ptable/CPropTable.h"

using namespace qor::gal;
using HStrNS = CFPProgramDesc::HStrNS;
using CSampler = CFPProgramDesc::CSampler;
using TPart = TCombiner::TPartialCombiner;
using TPixel = std::array<std::uint8_t, 4>;

namespace {

using programtest::Desc;
using programtest::Sampler;
using programtest::SetTexture;

// Fixture that takes a fixed-function description through generation, linking and drawing. Build
// turns the description into a program and gives it tables of constants, Texture fills a texture
// unit, Draw renders with the linked program, and Expect compares the pixel read back. GoogleTest
// constructs the fixture anew for each test, so the cache, tables and textures are shared within
// one test but not between tests. A test must call Build successfully before Draw, which uses the
// program's GL name.
class GlslGenLink : public qortest::CGLTest {
protected:
    void SetUp() override
    {
        // The runtime starts before the base class sets up the GL context, and TearDown undoes the
        // two in reverse. If it fails to start, ASSERT_TRUE returns here and the base SetUp is not
        // run.
        ASSERT_TRUE(mRuntime.Start());
        qortest::CGLTest::SetUp();
    }
    void TearDown() override
    {
        // The tables are emptied while the runtime is still up. As members they would otherwise be
        // destroyed after TearDown returns, when the runtime their interned names came from has
        // already stopped.
        mTables[0] = qor::CPropTable();
        mTables[1] = qor::CPropTable();
        auto& gl = qor::sal::gles::GL();
        // GoogleTest runs TearDown even after SetUp failed, so the context may not be valid here.
        // The names stay 0 until the first call of Texture, and deleting them needs the context
        // that the base TearDown is about to drop.
        if (mTexture[0] && mContext.IsValid()) gl.DeleteTextures(2, mTexture);
        qortest::CGLTest::TearDown();
        mRuntime.Stop();
    }

    // Generates the program (and the variation for `key`), puts every
    // constant into the local or global table and builds it.
    bool Build(const CFPProgramDesc& fixed, CProgram& program, std::uint32_t key = 0)
    {
        CPPProgramDesc d;
        // A description that the generator refuses ends here, before the tables are touched or GL
        // is called, so the caller's program keeps its initial name.
        if (!d.LoadFromFixedProgram(fixed)) return false;
        // Key 0 stands for the plain program. Any other key alters the generated description, and
        // the same key is passed on to the program's Build below.
        if (key != 0) d.GenerateVariation(key);
        for (qor::CPropTable& t : mTables) {
            // Both tables start afresh for each program, so constants with the same name from an
            // earlier Build in this test are gone. The check is an EXPECT because ASSERT macros
            // need a function that returns void.
            t = qor::CPropTable();
            EXPECT_TRUE(t.MakeImp());
        }
        for (const CPPProgramDesc::CConstant& c : d.GetConstants()) {
            qor::CPropTable& t = mTables[c.mLocal ? 0 : 1];
            const HStrNS name(c.mName.c_str());
            // The texture entry is a null reference: the tests bind real textures straight through
            // GL, and the table only has to offer the name.
            if (c.mType == Data::Texture2D) t.AddUnique(name, qor::dtl::CRefPtrConst<CTextureBase>(), false);
            if (c.mType == Data::Float) {
                const float* def = c.mDefault.get<float>(); // fog constants come without one
                t.AddUnique(name, def ? *def : 0.0f, false);
            }
            if (c.mType == Data::Color) {
                const TColor* def = c.mDefault.get<TColor>();
                t.AddUnique(name, def ? *def : TColor(), false);
            }
        }
        // The global table goes first and the local one second, the reverse of their order in
        // mTables.
        return program.Build(1, nullptr, mCache, mTables[1], mTables[0], d, key);
    }

    // A 1x1 texture of one colour on unit `unit`.
    void Texture(unsigned unit, TPixel rgba)
    {
        auto& gl = qor::sal::gles::GL();
        // Both names are generated on first use, so unit must be 0 or 1. The texture is a single
        // texel, so it gives the same colour wherever it is sampled.
        if (!mTexture[0]) gl.GenTextures(2, mTexture);
        gl.ActiveTexture(GL_TEXTURE0 + unit);
        gl.BindTexture(GL_TEXTURE_2D, mTexture[unit]);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Unit 0 is made active again so that later texture calls do not land on the unit just
        // filled.
        gl.ActiveTexture(GL_TEXTURE0);
    }

    // Draws a quad over the whole target with the program (identity
    // matrices, the given vertex colour) and reads the centre pixel.
    template <class SetUniforms>
    TPixel Draw(const CProgram& program, SetUniforms setUniforms, const float color[4] = nullptr)
    {
        auto& gl = qor::sal::gles::GL();
        const GLuint name = program.GetProgramName();
        // The target is cleared to opaque blue, so a pixel whose fragment was discarded reads {0,
        // 0, 255, 255}. The alpha test cases rely on this.
        gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.UseProgram(name);
        static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (const char* m : {"g_mWorld2View", "g_mObj2World", "g_mWorld2Cam"})
            gl.UniformMatrix4fv(gl.GetUniformLocation(name, m), 1, GL_FALSE, kIdentity);
        // The callback runs after UseProgram because glUniform calls act on the current program,
        // not on the name passed to it.
        setUniforms(name);
        static const float kPositions[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        static const float kUVs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        // With no buffer bound, the attribute pointers below are read as addresses in client
        // memory instead of offsets into a buffer.
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        const GLint pos = gl.GetAttribLocation(name, "g_vPosData");
        const GLint uv0 = gl.GetAttribLocation(name, "g_vTexUV0Data");
        const GLint uv1 = gl.GetAttribLocation(name, "g_vTexUV1Data");
        const GLint col = gl.GetAttribLocation(name, "g_vColor0Data");
        gl.EnableVertexAttribArray(pos);
        gl.VertexAttribPointer(pos, 3, GL_FLOAT, GL_FALSE, 0, kPositions);
        for (GLint uv : {uv0, uv1}) {
            // An attribute that the linked program does not use has location -1 and must be
            // skipped, as it is no valid index.
            if (uv < 0) continue;
            gl.EnableVertexAttribArray(uv);
            gl.VertexAttribPointer(uv, 2, GL_FLOAT, GL_FALSE, 0, kUVs);
        }
        // No array is enabled for the colour, so this one constant value applies to all four
        // vertices.
        if (col >= 0 && color) gl.VertexAttrib4f(col, color[0], color[1], color[2], color[3]);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // Enabled arrays are context state, not program state. Left on, one could feed a later
        // program that has its vertex colour at the same location, in place of the constant set
        // above.
        for (GLint a : {pos, uv0, uv1})
            if (a >= 0) gl.DisableVertexAttribArray(a);
        gl.UseProgram(0);
        // GL keeps an error until it is read, so this also catches errors raised by the callback
        // or by texture calls made before Draw.
        EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return ReadPixel(kSize / 2, kSize / 2);
    }
    static void Expect(const TPixel& got, const TPixel& want, const char* what)
    {
        // A difference of 2 per channel is allowed for rounding: 0.5 scales to 127.5, which may be
        // stored as 127 or 128.
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(std::abs(int(got[i]) - int(want[i])), 2)
                << what << ": channel " << i << " is " << int(got[i]) << ", not " << int(want[i]);
    }

    programtest::CRuntime mRuntime;
    CProgramCache mCache;
    qor::CPropTable mTables[2]; // local, global
    GLuint mTexture[2] = {0, 0};
};

// The one-stage and two-stage tests both loop over this list, so an operation missing here is not
// linked by either.
const TCombiner::EOperations kOps[] = {TCombiner::Replace,     TCombiner::Modulate,  TCombiner::Decal,
                                       TCombiner::Blend,       TCombiner::Add,       TCombiner::AddSigned,
                                       TCombiner::Interpolate, TCombiner::Substract, TCombiner::Dot3};

// A stage that reads every kind of source: texture, constant and vertex
// colour for RGB, previous, unused and texture for alpha.
CSampler FullStage(TCombiner::EOperations rgbOp, TCombiner::EOperations alphaOp, const char* suffix)
{
    CSampler s;
    TCombiner c;
    c.SetRGB(TPart(rgbOp, TCombiner::Texture, TCombiner::Constant, TCombiner::PrimaryColor));
    c.SetAlpha(TPart(alphaOp, TCombiner::Previous, TCombiner::NotUsed, TCombiner::Texture));
    s.SetCombiner(c);
    // The suffix goes into all the names of the stage, so two stages with different suffixes can
    // share a program without their constants clashing in the tables.
    const std::string n(suffix);
    s.mTexture.mName = HStrNS(("Tex" + n).c_str());
    s.mTexture.mLocal = true;
    // A suffix starting with '0' selects slot 6 and any other slot 7. The matching flag bit is set
    // next, 0x40 for slot 6 and 0x80 for slot 7, and flags already present are kept.
    s.mTexCoordSlot = suffix[0] == '0' ? 6 : 7;
    s.mFlags |= 1u << s.mTexCoordSlot;
    s.mConstant.mName = HStrNS(("Tint" + n).c_str());
    s.mConstant.mValue = TColor(1, 1, 1, 1);
    s.mRGBScale.mName = HStrNS(("Scale" + n).c_str());
    s.mRGBScale.mValue = 1.0f;
    s.mAlphaScale.mName = HStrNS(("AScale" + n).c_str());
    // The alpha scale is marked global while the texture is marked local, so one stage carries
    // constants of both kinds.
    s.mAlphaScale.mLocal = false;
    s.mAlphaScale.mValue = 1.0f;
    s.mUOffset.mName = HStrNS(("U" + n).c_str());
    s.mVOffset.mName = HStrNS(("V" + n).c_str());
    s.mLODBias.mName = HStrNS(("Bias" + n).c_str());
    return s;
}

} // namespace

TEST_F(GlslGenLink, EveryOperationOfOneStageLinks)
{
    CProgram empty;
    EXPECT_TRUE(Build(CFPProgramDesc(), empty)) << "no samplers";
    for (TCombiner::EOperations op : kOps) {
        // Dot3 gives a vector, which an alpha combiner cannot hold.
        const TCombiner::EOperations alphaOp = op == TCombiner::Dot3 ? TCombiner::Modulate : op;
        CProgram p;
        EXPECT_TRUE(Build(Desc({FullStage(op, alphaOp, "0")}), p)) << int(op);
        EXPECT_NE(p.GetProgramName(), 0u) << int(op);
    }
    // The opposite case: with Dot3 left in the alpha combiner, Build has to fail.
    CProgram dot3Alpha;
    EXPECT_FALSE(Build(Desc({FullStage(TCombiner::Replace, TCombiner::Dot3, "0")}), dot3Alpha));
}

TEST_F(GlslGenLink, EverySourceKindAndSlotLinks)
{
    const TCombiner::ESources sources[] = {TCombiner::SrcUnset,     TCombiner::Texture,  TCombiner::Constant,
                                           TCombiner::PrimaryColor, TCombiner::Previous, TCombiner::NotUsed};
    for (TCombiner::ESources src : sources) {
        // The source feeds both RGB and alpha. The texture is set whatever the source, so that the
        // Texture case has something to sample.
        CSampler s = Sampler(TPart(TCombiner::Replace, src), TPart(TCombiner::Replace, src));
        SetTexture(s, "Diffuse", 6);
        CProgram p;
        EXPECT_TRUE(Build(Desc({s}), p)) << int(src);
    }
    for (std::uint32_t slot : {1u, 2u, 3u, 4u, 6u, 7u}) {
        CSampler s =
            Sampler(TPart(TCombiner::Replace, TCombiner::Texture), TPart(TCombiner::Replace, TCombiner::Texture));
        SetTexture(s, "Diffuse", slot);
        s.mTexGen.mName = HStrNS("Gen");
        s.mTexGen.mValue = HStrNS("Sphere");
        CProgram p;
        EXPECT_TRUE(Build(Desc({s}), p)) << slot;
    }
}

TEST_F(GlslGenLink, TwoStagesOfEveryOperationLink)
{
    for (TCombiner::EOperations op : kOps) {
        // Stage 0 stays at Modulate while stage 1 runs through the operations. Dot3 again needs
        // another operation for alpha, here Add.
        const TCombiner::EOperations alphaOp = op == TCombiner::Dot3 ? TCombiner::Add : op;
        CProgram p;
        EXPECT_TRUE(
            Build(Desc({FullStage(TCombiner::Modulate, TCombiner::Modulate, "0"), FullStage(op, alphaOp, "1")}), p))
            << int(op);
    }
}

TEST_F(GlslGenLink, DerivedVariationsLink)
{
    const CFPProgramDesc fixed = Desc(
        {FullStage(TCombiner::Modulate, TCombiner::Modulate, "0"), FullStage(TCombiner::Add, TCombiner::Replace, "1")});
    // Skinning, each fog mode, each alpha function, and everything at once.
    for (std::uint32_t key :
         {0x02u, 0x04u, 0x08u, 0x0Cu, 0x01u, 0x11u, 0x21u, 0x31u, 0x41u, 0x51u, 0x61u, 0x71u, 0x5Fu}) {
        // Bit 0 turns the alpha test on and bits 4 to 6 choose its function, bits 2 and 3 the fog
        // mode, and bit 1 skinning. So 0x5F is 0x51 | 0x0C | 0x02. Build loads the description
        // anew each time, so variations do not pile up.
        CProgram p;
        EXPECT_TRUE(Build(fixed, p, key)) << key;
    }
}

// The whole combiner table: what the generation accepts links on Mesa,
// with and without the derived switches; what it refuses never reaches GL.
TEST_F(GlslGenLink, TheCombinerTableLinksOrIsRefused)
{
    for (const programtest::TTableEntry& e : programtest::CombinerTable()) {
        CProgram p;
        EXPECT_EQ(Build(e.mDesc, p), e.mGenerates) << e.mLabel;
        // The name shows whether linking took place: it must still be 0 for a refused entry, which
        // is why each entry gets a fresh program.
        EXPECT_EQ(p.GetProgramName() != 0u, e.mGenerates) << e.mLabel;
        if (!e.mGenerates || e.mDesc.GetSamplers().size() != 1) continue;
        CProgram derived;
        // 0x55 is 0x51 | 0x04, the "greater" alpha test together with linear fog. Only accepted
        // entries with a single sampler get this far.
        EXPECT_TRUE(Build(e.mDesc, derived, 0x55)) << e.mLabel;
    }
}

TEST_F(GlslGenLink, NoSamplersDrawHalfGrey)
{
    CProgram p;
    ASSERT_TRUE(Build(CFPProgramDesc(), p));
    Expect(Draw(p, [](GLuint) {}), {128, 128, 128, 128}, "no samplers");
}

TEST_F(GlslGenLink, OneStageDrawsItsCombination)
{
    auto& gl = qor::sal::gles::GL();
    {
        // Texture times constant colour, alpha from the texture.
        CSampler s = Sampler(TPart(TCombiner::Modulate, TCombiner::Texture, TCombiner::Constant),
                             TPart(TCombiner::Replace, TCombiner::Texture));
        SetTexture(s, "Diffuse", 6);
        s.mConstant.mName = HStrNS("Tint");
        CProgram p;
        ASSERT_TRUE(Build(Desc({s}), p));
        Texture(0, {255, 128, 0, 255});
        const TPixel px = Draw(p, [&](GLuint name) {
            // Uniform names are the constant's name behind a prefix for its type: g_s for
            // samplers, g_v for colours and g_f for floats. A sampler takes the number of the
            // texture unit, not the texture's name.
            gl.Uniform1i(gl.GetUniformLocation(name, "g_sDiffuse"), 0);
            gl.Uniform4f(gl.GetUniformLocation(name, "g_vTint"), 0.5f, 1.0f, 1.0f, 0.0f);
        });
        // Red is 255 * 0.5 = 127.5 and green 128 * 1. The tint's alpha is 0, so an alpha of 255
        // shows that it came from the texture.
        Expect(px, {128, 128, 0, 255}, "modulate");
    }
    {
        // The vertex colour, scaled by two.
        CSampler s = Sampler(TPart(TCombiner::Replace, TCombiner::PrimaryColor),
                             TPart(TCombiner::Replace, TCombiner::PrimaryColor));
        s.mRGBScale.mName = HStrNS("Twice");
        CProgram p;
        ASSERT_TRUE(Build(Desc({s}), p));
        const float color[4] = {0.25f, 0.5f, 0.0f, 1.0f};
        const TPixel px = Draw(
            p, [&](GLuint name) { gl.Uniform1f(gl.GetUniformLocation(name, "g_fTwice"), 2.0f); }, color);
        // Red is 0.25 * 2 = 0.5, stored as about 128, and green 0.5 * 2 = 1, stored as 255.
        Expect(px, {128, 255, 0, 255}, "vertex colour");
    }
    {
        // Stage 0's previous is the primary colour, opaque white when no
        // stage reads the vertex colour.
        CSampler s =
            Sampler(TPart(TCombiner::Replace, TCombiner::Previous), TPart(TCombiner::Replace, TCombiner::Previous));
        CProgram p;
        ASSERT_TRUE(Build(Desc({s}), p));
        Expect(Draw(p, [](GLuint) {}), {255, 255, 255, 255}, "previous of stage 0");
    }
}

TEST_F(GlslGenLink, TwoStagesChainThroughPrevious)
{
    auto& gl = qor::sal::gles::GL();
    CSampler s0 = Sampler(TPart(TCombiner::Replace, TCombiner::Texture), TPart(TCombiner::Replace, TCombiner::Texture));
    SetTexture(s0, "Base", 6);
    CSampler s1 = Sampler(TPart(TCombiner::Add, TCombiner::Previous, TCombiner::Texture),
                          TPart(TCombiner::Modulate, TCombiner::Previous, TCombiner::Constant));
    SetTexture(s1, "Detail", 7);
    s1.mConstant.mName = HStrNS("Tint");
    s1.mRGBScale.mName = HStrNS("Scale");
    CProgram p;
    ASSERT_TRUE(Build(Desc({s0, s1}), p));
    Texture(0, {64, 0, 0, 255});
    // The detail texture has alpha 0, yet the expected alpha is 128: stage 1 takes alpha from the
    // previous stage and the constant, so 255 * 0.5 remains.
    Texture(1, {0, 64, 0, 0});
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, mTexture[1]);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, mTexture[0]);
    const TPixel px = Draw(p, [&](GLuint name) {
        gl.Uniform1i(gl.GetUniformLocation(name, "g_sBase"), 0);
        gl.Uniform1i(gl.GetUniformLocation(name, "g_sDetail"), 1);
        // The tint's RGB is zero because stage 1 reads the constant for alpha alone. If it reached
        // the RGB sum or product, the colour would come out wrong.
        gl.Uniform4f(gl.GetUniformLocation(name, "g_vTint"), 0.0f, 0.0f, 0.0f, 0.5f);
        gl.Uniform1f(gl.GetUniformLocation(name, "g_fScale"), 2.0f);
    });
    // Red is (64 + 0) * 2 and green (0 + 64) * 2, both 128, so the scale applies after the
    // addition.
    Expect(px, {128, 128, 0, 128}, "(base + detail) * 2, alpha base * 0.5");
}

TEST_F(GlslGenLink, AlphaTestKeepsFragmentsThatPass)
{
    auto& gl = qor::sal::gles::GL();
    CSampler s =
        Sampler(TPart(TCombiner::Replace, TCombiner::Constant), TPart(TCombiner::Replace, TCombiner::Constant));
    s.mConstant.mName = HStrNS("Tint");
    const struct {
        // The key's low bit enables the test and its upper digit picks the function. The two
        // alphas give these results for any reference value strictly between 0.25 and 0.75.
        std::uint32_t key;
        float alpha;
        bool kept;
    } cases[] = {
        {0x01, 0.75f, false},                       // never
        {0x71, 0.25f, true},                        // always
        {0x51, 0.75f, true},  {0x51, 0.25f, false}, // greater
        {0x11, 0.25f, true},  {0x11, 0.75f, false}, // less
        {0x31, 0.75f, true},  {0x21, 0.75f, false}, // not equal, equal
    };
    for (const auto& c : cases) {
        CProgram p;
        ASSERT_TRUE(Build(Desc({s}), p, c.key)) << c.key;
        const TPixel px = Draw(
            p, [&](GLuint name) { gl.Uniform4f(gl.GetUniformLocation(name, "g_vTint"), 1.0f, 0.0f, 0.0f, c.alpha); });
        // The kept alpha is rounded to the nearest byte: 0.75 gives 191 and 0.25 gives 64. A
        // rejected fragment leaves Draw's blue clear colour instead.
        const std::uint8_t a = static_cast<std::uint8_t>(c.alpha * 255.0f + 0.5f);
        Expect(px, c.kept ? TPixel{255, 0, 0, a} : TPixel{0, 0, 255, 255}, std::to_string(c.key).c_str());
    }
}

TEST_F(GlslGenLink, FogMixesTowardsTheFogColour)
{
    auto& gl = qor::sal::gles::GL();
    CSampler s =
        Sampler(TPart(TCombiner::Replace, TCombiner::Constant), TPart(TCombiner::Replace, TCombiner::Constant));
    s.mConstant.mName = HStrNS("Tint");
    CProgram p;
    ASSERT_TRUE(Build(Desc({s}), p, 0x04)); // linear fog
    const TPixel px = Draw(p, [&](GLuint name) {
        gl.Uniform4f(gl.GetUniformLocation(name, "g_vTint"), 1.0f, 0.0f, 0.0f, 1.0f);
        gl.Uniform4f(gl.GetUniformLocation(name, "g_vFogColor"), 0.0f, 1.0f, 0.0f, 1.0f);
        // Every corner lies sqrt(2) from the camera: halfway to an end of 2 sqrt(2).
        gl.Uniform1f(gl.GetUniformLocation(name, "g_fFogStart"), 0.0f);
        gl.Uniform1f(gl.GetUniformLocation(name, "g_fFogEnd"), 2.8284271f);
    });
    // The factor is (2.828 - 1.414) / 2.828 = 0.5, so red and green meet at half. The centre
    // itself lies at distance 0; it is half fogged because the equal values at the corners are
    // interpolated across the quad.
    Expect(px, {128, 128, 0, 255}, "half fog");
}
