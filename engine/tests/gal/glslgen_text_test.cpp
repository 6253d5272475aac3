// GLSL generation from fixed-function descriptions: the define lines, the
// renamed placeholders and the program constants of the generated program.
#include <gtest/gtest.h>

#include <string>

#include "gal/FPProgramDesc.h"
#include "gal/PPProgramDesc.h"
#include "gal/shaders/FixedFunctionGLSL.h"
#include "fixedfunc_builders.h"
#include "program_fixture.h"

using namespace qor::gal;
using HStrNS = CFPProgramDesc::HStrNS;
using HStrCS = CPPProgramDesc::HStrCS;
using CSampler = CFPProgramDesc::CSampler;
using TPart = TCombiner::TPartialCombiner;

namespace {

using programtest::Sampler;
using programtest::SetTexture;

class GlslGenText : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mRuntime.Start()); }
    void TearDown() override { mRuntime.Stop(); }

    static std::string Defines(const std::string& text, const char* base)
    {
        const std::size_t at = text.find(base);
        return at == std::string::npos ? std::string("<no base text>") : text.substr(0, at);
    }
    static const CPPProgramDesc::CConstant* Find(const CPPProgramDesc& d, const char* name)
    {
        return d.FindConstant(HStrCS(name));
    }

    programtest::CRuntime mRuntime;
};

} // namespace

TEST_F(GlslGenText, NoSamplersGiveTheBareTexts)
{
    CPPProgramDesc d;
    ASSERT_TRUE(d.LoadFromFixedProgram(CFPProgramDesc()));
    ASSERT_EQ(d.GetVariations().size(), 1u);
    EXPECT_EQ(d.GetVariations()[0].first, 0u);
    EXPECT_STREQ(d.FindVariation(0)->mFS.c_str(), UBERSHADER_11_FS);
    EXPECT_STREQ(d.FindVariation(0)->mVS.c_str(), UBERSHADER_11_VS);
    EXPECT_TRUE(d.GetConstants().empty());
    EXPECT_EQ(std::string(UBERSHADER_11_VS).rfind("//VS\n", 0), 0u);
}

TEST_F(GlslGenText, DefinesAndConstantsOfTwoStagesInOrder)
{
    CFPProgramDesc fixed;
    CSampler s0 = Sampler(TPart(TCombiner::Modulate, TCombiner::Texture, TCombiner::PrimaryColor),
                          TPart(TCombiner::Replace, TCombiner::Texture));
    SetTexture(s0, "Diffuse", 6);
    s0.mLODBias.mName = HStrNS("Bias0");
    s0.mLODBias.mValue = -1.0f;
    s0.mUOffset.mName = HStrNS("ScrollU");
    s0.mUOffset.mValue = 0.5f;
    s0.mVOffset.mName = HStrNS("ScrollV");
    s0.mTexGen.mName = HStrNS("Gen");
    s0.mTexGen.mValue = HStrNS("sphere");
    s0.mRGBScale.mName = HStrNS("Bright");
    s0.mRGBScale.mValue = 2.0f;
    CSampler s1 = Sampler(TPart(TCombiner::AddSigned, TCombiner::Previous, TCombiner::Constant, TCombiner::SrcUnset),
                          TPart(TCombiner::Interpolate, TCombiner::Previous, TCombiner::Texture, TCombiner::Constant));
    SetTexture(s1, "Detail", 7);
    s1.mTexture.mLocal = false;
    s1.mConstant.mName = HStrNS("Tint");
    s1.mConstant.mValue = TColor(0.25f, 0.5f, 0.75f, 1.0f);
    s1.mAlphaScale.mName = HStrNS("Fade");
    s1.mAlphaScale.mLocal = false;
    s1.mAlphaScale.mValue = 0.5f;
    ASSERT_NE(fixed.GetSamplers().push_back(s0), nullptr);
    ASSERT_NE(fixed.GetSamplers().push_back(s1), nullptr);

    CPPProgramDesc d;
    ASSERT_TRUE(d.LoadFromFixedProgram(fixed));
    const CPPProgramDesc::CVariation* v = d.FindVariation(0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Defines(v->mFS.c_str(), "#define REPLACE("),
              "#define RGB0_OPERAND MODULATE\n"
              "#define RGB0_SRC0    SRC_TEXTURE\n"
              "#define RGB0_SRC1    SRC_VTXCOLOR\n"
              "#define RGB0_SRC2    SRC_NONE\n"
              "#define A0_OPERAND REPLACE\n"
              "#define A0_SRC0    SRC_TEXTURE\n"
              "#define A0_SRC1    SRC_NONE\n"
              "#define A0_SRC2    SRC_NONE\n"
              "#define LODBIAS0\n"
              "#define RGBSCALE0\n"
              "#define RGB1_OPERAND ADDSIGNED\n"
              "#define RGB1_SRC0    SRC_PREVIOUS\n"
              "#define RGB1_SRC1    SRC_CONSTANT\n"
              "#define RGB1_SRC2    SRC_NONE\n"
              "#define A1_OPERAND INTERPOLATE\n"
              "#define A1_SRC0    SRC_PREVIOUS\n"
              "#define A1_SRC1    SRC_TEXTURE\n"
              "#define A1_SRC2    SRC_CONSTANT\n"
              "#define ALPHASCALE1\n");
    EXPECT_EQ(Defines(v->mVS.c_str(), "//VS"),
              "#define T0_STREAM T0Data\n"
              "#define UOFFSET0\n"
              "#define VOFFSET0\n"
              "#define T0_TEXGEN TEXGEN_SPHERE\n"
              "#define T1_STREAM T1Data\n"
              "#define VTXCOLOR\n");

    const std::string fs = v->mFS.c_str(), vs = v->mVS.c_str();
    for (const char* gone : {"g_sTexture0", "g_sTexture1", "g_fLODBias0", "g_fRGBScale0", "g_vConstant1", "g_fAlphaScale1"})
        EXPECT_EQ(fs.find(gone), std::string::npos) << gone;
    for (const char* kept : {"uniform sampler2D g_sDiffuse;", "uniform sampler2D g_sDetail;", "uniform float g_fBias0;",
                             "g_fBright", "uniform vec4 g_vTint;", "g_fFade", "g_vConstant0", "g_fRGBScale1"})
        EXPECT_NE(fs.find(kept), std::string::npos) << kept;
    EXPECT_NE(vs.find("vp_vT0.x += g_fScrollU;"), std::string::npos);
    EXPECT_NE(vs.find("vp_vT0.y += g_fScrollV;"), std::string::npos);
    EXPECT_EQ(vs.find("g_fUOffset0"), std::string::npos);
    EXPECT_NE(vs.find("g_fUOffset1"), std::string::npos);

    // Texture constants first through the unique rule, the others appended.
    const char* order[] = {"Diffuse", "Bias0", "ScrollU", "ScrollV", "Bright", "Detail", "Tint", "Fade"};
    ASSERT_EQ(d.GetConstants().size(), 8u);
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_STREQ(d.GetConstants()[i].mName.c_str(), order[i]);
    EXPECT_EQ(Find(d, "Diffuse")->mType, Data::Texture2D);
    EXPECT_EQ(*Find(d, "Diffuse")->mDefault.get<EDefaultTexture>(), eDefaultTexture_None);
    EXPECT_FALSE(Find(d, "Detail")->mLocal);
    EXPECT_EQ(*Find(d, "Bias0")->mDefault.get<float>(), -1.0f);
    EXPECT_EQ(*Find(d, "ScrollU")->mDefault.get<float>(), 0.5f);
    EXPECT_EQ(*Find(d, "ScrollV")->mDefault.get<float>(), 0.0f);
    EXPECT_EQ(Find(d, "Tint")->mType, Data::Color);
    EXPECT_EQ(*Find(d, "Tint")->mDefault.get<TColor>(), TColor(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_FALSE(Find(d, "Fade")->mLocal);
    EXPECT_EQ(*Find(d, "Fade")->mDefault.get<float>(), 0.5f);
}

TEST_F(GlslGenText, NameTablesForOperationsAndSources)
{
    const struct {
        std::uint8_t op;
        const char* name;
    } ops[] = {{0, "REPLACE"},   {1, "REPLACE"},     {2, "MODULATE"},    {3, "DECAL"},  {4, "BLEND"},   {5, "ADD"},
               {6, "ADDSIGNED"}, {7, "INTERPOLATE"}, {8, "SUBSTRACT"}, {9, "DOT3"}, {15, "REPLACE"}};
    const struct {
        std::uint8_t src;
        const char* name;
    } srcs[] = {{0, "NONE"}, {1, "TEXTURE"}, {2, "CONSTANT"}, {3, "VTXCOLOR"}, {4, "PREVIOUS"}, {5, "NONE"}, {9, "NONE"}};
    for (const auto& o : ops) {
        for (const auto& s : srcs) {
            CFPProgramDesc fixed;
            TPart part(static_cast<TCombiner::EOperations>(o.op));
            part.SetSource(2, s.src);
            ASSERT_NE(fixed.GetSamplers().push_back(Sampler(part, part)), nullptr);
            CPPProgramDesc d;
            ASSERT_TRUE(d.LoadFromFixedProgram(fixed));
            const std::string fs = d.FindVariation(0)->mFS.c_str();
            EXPECT_EQ(fs.rfind(std::string("#define RGB0_OPERAND ") + o.name + "\n", 0), 0u) << int(o.op);
            EXPECT_NE(fs.find(std::string("#define A0_OPERAND ") + o.name + "\n"), std::string::npos) << int(o.op);
            EXPECT_NE(fs.find(std::string("#define RGB0_SRC2    SRC_") + s.name + "\n"), std::string::npos) << int(s.src);
            EXPECT_NE(fs.find(std::string("#define A0_SRC2    SRC_") + s.name + "\n"), std::string::npos) << int(s.src);
        }
    }
}

TEST_F(GlslGenText, StreamsOfEachSlotAndTheSlotsThatFail)
{
    const struct {
        std::uint32_t slot;
        const char* stream;
    } cases[] = {{1, "PosData"}, {2, "NormalData"}, {3, "TangentData"}, {4, "BiTangentData"}, {6, "T0Data"},
                 {7, "T1Data"},  {0, nullptr},      {5, nullptr},       {8, nullptr},         {31, nullptr}};
    for (const auto& c : cases) {
        CFPProgramDesc fixed;
        CSampler s = Sampler(TPart(TCombiner::Replace, TCombiner::Texture), TPart(TCombiner::Replace, TCombiner::Texture));
        SetTexture(s, "Diffuse", c.slot);
        s.mFlags = 0; // only the colour bit counts here, and slot 5 would set it
        s.mUOffset.mName = HStrNS("U");
        s.mTexGen.mName = HStrNS("G");
        s.mTexGen.mValue = HStrNS("Sphere");
        s.mRGBScale.mName = HStrNS("S");
        ASSERT_NE(fixed.GetSamplers().push_back(s), nullptr);
        CPPProgramDesc d;
        EXPECT_EQ(d.LoadFromFixedProgram(fixed), c.stream != nullptr) << c.slot;
        // The variation and the texture and scale constants come anyway.
        ASSERT_NE(d.FindVariation(0), nullptr);
        EXPECT_NE(Find(d, "Diffuse"), nullptr);
        EXPECT_NE(Find(d, "S"), nullptr);
        const std::string vs = d.FindVariation(0)->mVS.c_str();
        if (c.stream) {
            EXPECT_EQ(Defines(vs, "//VS"), std::string("#define T0_STREAM ") + c.stream +
                                               "\n#define UOFFSET0\n#define T0_TEXGEN TEXGEN_SPHERE\n");
            EXPECT_NE(Find(d, "U"), nullptr);
        } else {
            EXPECT_EQ(Defines(vs, "//VS"), "") << c.slot;
            EXPECT_EQ(Find(d, "U"), nullptr);
        }
    }
}

TEST_F(GlslGenText, SamplersWithoutTextureIgnoreTheCoordinateConstants)
{
    CFPProgramDesc fixed;
    CSampler s = Sampler(TPart(TCombiner::Replace, TCombiner::Constant), TPart(TCombiner::Replace, TCombiner::Constant));
    s.mTexCoordSlot = 6;
    s.mUOffset.mName = HStrNS("U");
    s.mLODBias.mName = HStrNS("B");
    s.mTexGen.mName = HStrNS("G");
    s.mTexGen.mValue = HStrNS("Sphere");
    s.mConstant.mName = HStrNS("Tint");
    ASSERT_NE(fixed.GetSamplers().push_back(s), nullptr);
    CPPProgramDesc d;
    ASSERT_TRUE(d.LoadFromFixedProgram(fixed));
    EXPECT_EQ(Defines(d.FindVariation(0)->mVS.c_str(), "//VS"), "");
    ASSERT_EQ(d.GetConstants().size(), 1u);
    EXPECT_STREQ(d.GetConstants()[0].mName.c_str(), "Tint");
}

TEST_F(GlslGenText, OtherTexGenIdsAddNothing)
{
    CFPProgramDesc fixed;
    CSampler s = Sampler(TPart(TCombiner::Replace, TCombiner::Texture), TPart(TCombiner::Replace, TCombiner::Texture));
    SetTexture(s, "Diffuse", 6);
    s.mTexGen.mName = HStrNS("G");
    s.mTexGen.mValue = HStrNS("Cube");
    ASSERT_NE(fixed.GetSamplers().push_back(s), nullptr);
    CPPProgramDesc d;
    ASSERT_TRUE(d.LoadFromFixedProgram(fixed));
    EXPECT_EQ(Defines(d.FindVariation(0)->mVS.c_str(), "//VS"), "#define T0_STREAM T0Data\n");
    EXPECT_EQ(d.GetConstants().size(), 1u);
}

TEST_F(GlslGenText, MoreThanTwoSamplersAddNothing)
{
    CFPProgramDesc fixed;
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(fixed.GetSamplers().push_back(Sampler(TPart(TCombiner::Add), TPart(TCombiner::Add))), nullptr);
    CPPProgramDesc d;
    EXPECT_FALSE(d.LoadFromFixedProgram(fixed));
    EXPECT_TRUE(d.GetVariations().empty());
    EXPECT_TRUE(d.GetConstants().empty());
}

TEST_F(GlslGenText, PlaceholdersAreRenamedSamplerBySampler)
{
    // Sampler 0's texture is named like sampler 1's placeholder: the rename
    // for sampler 1 takes both.
    CFPProgramDesc fixed;
    CSampler s0 = Sampler(TPart(TCombiner::Replace, TCombiner::Texture), TPart(TCombiner::Replace, TCombiner::Texture));
    SetTexture(s0, "Texture1", 6);
    CSampler s1 = Sampler(TPart(TCombiner::Modulate, TCombiner::Previous, TCombiner::Texture),
                          TPart(TCombiner::Replace, TCombiner::Previous));
    SetTexture(s1, "Detail", 7);
    ASSERT_NE(fixed.GetSamplers().push_back(s0), nullptr);
    ASSERT_NE(fixed.GetSamplers().push_back(s1), nullptr);
    CPPProgramDesc d;
    ASSERT_TRUE(d.LoadFromFixedProgram(fixed));
    const std::string fs = d.FindVariation(0)->mFS.c_str();
    EXPECT_EQ(fs.find("g_sTexture1"), std::string::npos);
    std::size_t count = 0;
    for (std::size_t at = fs.find("uniform sampler2D g_sDetail;"); at != std::string::npos;
         at = fs.find("uniform sampler2D g_sDetail;", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);

    // The same texture name twice gives one constant.
    CFPProgramDesc same;
    SetTexture(s1, "Texture1", 7);
    ASSERT_NE(same.GetSamplers().push_back(s0), nullptr);
    ASSERT_NE(same.GetSamplers().push_back(s1), nullptr);
    CPPProgramDesc d2;
    ASSERT_TRUE(d2.LoadFromFixedProgram(same));
    EXPECT_EQ(d2.GetConstants().size(), 1u);
}

TEST_F(GlslGenText, AnOverlongNameFailsTheGeneration)
{
    CFPProgramDesc fixed;
    CSampler s = Sampler(TPart(TCombiner::Replace, TCombiner::Constant), TPart(TCombiner::Replace, TCombiner::Constant));
    const std::string longName(300, 'c');
    s.mConstant.mName = HStrNS(longName.c_str());
    ASSERT_NE(fixed.GetSamplers().push_back(s), nullptr);
    CPPProgramDesc d;
    EXPECT_FALSE(d.LoadFromFixedProgram(fixed));
    EXPECT_NE(std::string(d.FindVariation(0)->mFS.c_str()).find("g_vConstant0"), std::string::npos);
}
