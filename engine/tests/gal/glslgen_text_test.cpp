// GLSL generation from fixed-function descriptions: the define lines, the
// renamed placeholders and the program constants of the generated program.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// Checks the GLSL that LoadFromFixedProgram writes from a list of samplers with colour and alpha
// combiners. The tests fill samplers, push them into a fixed description, load it, then read the
// texts through FindVariation and the resulting constants by name or index. A generated text is a
// block of define lines followed by a base text, and Defines cuts at a marker so that the block
// can be compared exactly. Failed loads are tested beside good ones, since some leave nothing and
// others a partial result. The last test hands the texts to glslangValidator when it is installed.
class GlslGenText : public ::testing::Test {
protected:
    // A failed Start is a fatal failure, so gtest skips the test body but still calls TearDown:
    // Stop also runs after a Start that returned false.
    void SetUp() override { ASSERT_TRUE(mRuntime.Start()); }
    void TearDown() override { mRuntime.Stop(); }

    // Returns what stands before the first occurrence of base. A missing marker gives a visible
    // string instead of an empty one, because some tests expect an empty block and would otherwise
    // pass on a text that lost its base.
    static std::string Defines(const std::string& text, const char* base)
    {
        const std::size_t at = text.find(base);
        return at == std::string::npos ? std::string("<no base text>") : text.substr(0, at);
    }
    // Gives null for a name that is not among the constants; the tests rely on this to show that a
    // name was dropped.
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
    // An empty description is valid input: it loads and gives one variation under key 0, with no
    // define line before either base text.
    ASSERT_TRUE(d.LoadFromFixedProgram(CFPProgramDesc()));
    ASSERT_EQ(d.GetVariations().size(), 1u);
    EXPECT_EQ(d.GetVariations()[0].first, 0u);
    EXPECT_STREQ(d.FindVariation(0)->mFS.c_str(), UBERSHADER_11_FS);
    EXPECT_STREQ(d.FindVariation(0)->mVS.c_str(), UBERSHADER_11_VS);
    EXPECT_TRUE(d.GetConstants().empty());
    // rfind with position 0 tests for a prefix. The vertex base text must begin with this marker,
    // because the other tests cut there and take everything before it as generated.
    EXPECT_EQ(std::string(UBERSHADER_11_VS).rfind("//VS\n", 0), 0u);
}

TEST_F(GlslGenText, DefinesAndConstantsOfTwoStagesInOrder)
{
    CFPProgramDesc fixed;
    // Modulate reads two sources and Replace one; the slots left over must still appear in the
    // text, as SRC_NONE.
    CSampler s0 = Sampler(TPart(TCombiner::Modulate, TCombiner::Texture, TCombiner::PrimaryColor),
                          TPart(TCombiner::Replace, TCombiner::Texture));
    SetTexture(s0, "Diffuse", 6);
    s0.mLODBias.mName = HStrNS("Bias0");
    s0.mLODBias.mValue = -1.0f;
    s0.mUOffset.mName = HStrNS("ScrollU");
    s0.mUOffset.mValue = 0.5f;
    // The offset gets a name but no value here, so its constant must come out with the default 0.0
    // checked below.
    s0.mVOffset.mName = HStrNS("ScrollV");
    s0.mTexGen.mName = HStrNS("Gen");
    // Lower case here and "Sphere" in the stream test lead to the same TEXGEN_SPHERE line, so the
    // spelling of the id may differ in case.
    s0.mTexGen.mValue = HStrNS("sphere");
    s0.mRGBScale.mName = HStrNS("Bright");
    s0.mRGBScale.mValue = 2.0f;
    // SrcUnset in the third place must read the same in the text as a source that was not given at
    // all: SRC_NONE.
    CSampler s1 = Sampler(TPart(TCombiner::AddSigned, TCombiner::Previous, TCombiner::Constant, TCombiner::SrcUnset),
                          TPart(TCombiner::Interpolate, TCombiner::Previous, TCombiner::Texture, TCombiner::Constant));
    SetTexture(s1, "Detail", 7);
    // Cleared on the texture and on the alpha scale of this sampler, so that the checks at the end
    // can see the flag carried over to the constants Detail and Fade.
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
    // The order is part of the expectation: for a stage first the RGB operation with its three
    // sources, then the alpha ones, then the switches for bias and scale, and only then the next
    // stage. The cut is made at the first macro of the fragment base text.
    EXPECT_EQ(Defines(v->mFS.c_str(), "#define REPLACE("), "#define RGB0_OPERAND MODULATE\n"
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
    // Offsets, generated coordinates and streams belong to the vertex text, bias and scales to the
    // fragment text. Stage 1 names no offset and so adds its stream line alone. VTXCOLOR has no
    // stage number and comes once, after the lines of both stages.
    EXPECT_EQ(Defines(v->mVS.c_str(), "//VS"), "#define T0_STREAM T0Data\n"
                                               "#define UOFFSET0\n"
                                               "#define VOFFSET0\n"
                                               "#define T0_TEXGEN TEXGEN_SPHERE\n"
                                               "#define T1_STREAM T1Data\n"
                                               "#define VTXCOLOR\n");

    const std::string fs = v->mFS.c_str(), vs = v->mVS.c_str();
    // A placeholder is the base text's name for a value of one stage, such as g_fLODBias0. Once
    // the sampler names that value, the placeholder must be gone from the whole text, uses as well
    // as declaration.
    for (const char* gone :
         {"g_sTexture0", "g_sTexture1", "g_fLODBias0", "g_fRGBScale0", "g_vConstant1", "g_fAlphaScale1"})
        EXPECT_EQ(fs.find(gone), std::string::npos) << gone;
    // The new name keeps the type prefix of the placeholder: g_s for a texture, g_f for a float,
    // g_v for a colour. g_vConstant0 and g_fRGBScale1 stay because sampler 0 names no constant and
    // sampler 1 no RGB scale.
    for (const char* kept : {"uniform sampler2D g_sDiffuse;", "uniform sampler2D g_sDetail;", "uniform float g_fBias0;",
                             "g_fBright", "uniform vec4 g_vTint;", "g_fFade", "g_vConstant0", "g_fRGBScale1"})
        EXPECT_NE(fs.find(kept), std::string::npos) << kept;
    // The renaming has to reach the statement that uses the offset; a renamed declaration alone
    // would leave an undeclared name in the code.
    EXPECT_NE(vs.find("vp_vT0.x += g_fScrollU;"), std::string::npos);
    EXPECT_NE(vs.find("vp_vT0.y += g_fScrollV;"), std::string::npos);
    EXPECT_EQ(vs.find("g_fUOffset0"), std::string::npos);
    // Sampler 1 names no offset, so its placeholder remains in the base text.
    EXPECT_NE(vs.find("g_fUOffset1"), std::string::npos);

    // Texture constants first through the unique rule, the others appended.
    const char* order[] = {"Diffuse", "Bias0", "ScrollU", "ScrollV", "Bright", "Detail", "Tint", "Fade"};
    // The two samplers carry nine names, but "Gen" selects a define and is no uniform, which
    // leaves eight constants. The fatal check also keeps the loop below from reading past the end.
    ASSERT_EQ(d.GetConstants().size(), 8u);
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_STREQ(d.GetConstants()[i].mName.c_str(), order[i]);
    EXPECT_EQ(Find(d, "Diffuse")->mType, Data::Texture2D);
    // The stored default of a texture constant is an EDefaultTexture value, so it is read back
    // under that type and not as a texture.
    EXPECT_EQ(*Find(d, "Diffuse")->mDefault.get<EDefaultTexture>(), eDefaultTexture_None);
    EXPECT_FALSE(Find(d, "Detail")->mLocal);
    EXPECT_EQ(*Find(d, "Bias0")->mDefault.get<float>(), -1.0f);
    EXPECT_EQ(*Find(d, "ScrollU")->mDefault.get<float>(), 0.5f);
    // ScrollV was named without a value, and zero leaves the coordinate where it is.
    EXPECT_EQ(*Find(d, "ScrollV")->mDefault.get<float>(), 0.0f);
    EXPECT_EQ(Find(d, "Tint")->mType, Data::Color);
    EXPECT_EQ(*Find(d, "Tint")->mDefault.get<TColor>(), TColor(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_FALSE(Find(d, "Fade")->mLocal);
    EXPECT_EQ(*Find(d, "Fade")->mDefault.get<float>(), 0.5f);
}

TEST_F(GlslGenText, NameTablesForOperationsAndSources)
{
    // Operation 0 and the out-of-table 15 both fall back to REPLACE, the name of operation 1.
    const struct {
        std::uint8_t op;
        const char* name;
    } ops[] = {{0, "REPLACE"},   {1, "REPLACE"},     {2, "MODULATE"},  {3, "DECAL"}, {4, "BLEND"},   {5, "ADD"},
               {6, "ADDSIGNED"}, {7, "INTERPOLATE"}, {8, "SUBSTRACT"}, {9, "DOT3"},  {15, "REPLACE"}};
    // Sources 5 and 9 lie outside the named range and must give NONE, like 0. With eleven
    // operations and seven sources the loops below cover 77 pairs.
    const struct {
        std::uint8_t src;
        const char* name;
    } srcs[] = {{0, "NONE"},     {1, "TEXTURE"}, {2, "CONSTANT"}, {3, "VTXCOLOR"},
                {4, "PREVIOUS"}, {5, "NONE"},    {9, "NONE"}};
    for (const auto& o : ops) {
        for (const auto& s : srcs) {
            CFPProgramDesc fixed;
            TPart part(static_cast<TCombiner::EOperations>(o.op));
            // Index 2 is the third source, which is why the checks look at the SRC2 lines.
            part.SetSource(2, s.src);
            // An alpha combiner cannot take Dot3 (it gives a vector): that
            // generation fails, and Dot3 is named for the RGB part alone.
            const bool dot3 = o.op == TCombiner::Dot3;
            TPart alpha = part;
            if (dot3) {
                CFPProgramDesc refused;
                ASSERT_NE(refused.GetSamplers().push_back(Sampler(part, part)), nullptr);
                CPPProgramDesc none;
                // This refusal leaves no variation behind, unlike a bad coordinate slot, where the
                // load returns false but the variation exists.
                EXPECT_FALSE(none.LoadFromFixedProgram(refused));
                EXPECT_TRUE(none.GetVariations().empty());
                alpha = TPart(TCombiner::Replace);
                // The replacement alpha part takes the same source, so the A0_SRC2 check below
                // holds for Dot3 without a special case.
                alpha.SetSource(2, s.src);
            }
            ASSERT_NE(fixed.GetSamplers().push_back(Sampler(part, alpha)), nullptr);
            CPPProgramDesc d;
            ASSERT_TRUE(d.LoadFromFixedProgram(fixed));
            const std::string fs = d.FindVariation(0)->mFS.c_str();
            // The RGB operation must be the very first line of the text. The closing newline keeps
            // ADD from matching ADDSIGNED, and the int cast prints the operation as a number,
            // since a uint8_t would be streamed as a character.
            EXPECT_EQ(fs.rfind(std::string("#define RGB0_OPERAND ") + o.name + "\n", 0), 0u) << int(o.op);
            EXPECT_NE(fs.find(std::string("#define A0_OPERAND ") + (dot3 ? "REPLACE" : o.name) + "\n"),
                      std::string::npos)
                << int(o.op);
            EXPECT_NE(fs.find(std::string("#define RGB0_SRC2    SRC_") + s.name + "\n"), std::string::npos)
                << int(s.src);
            EXPECT_NE(fs.find(std::string("#define A0_SRC2    SRC_") + s.name + "\n"), std::string::npos) << int(s.src);
        }
    }
}

TEST_F(GlslGenText, StreamsOfEachSlotAndTheSlotsThatFail)
{
    // A null stream marks a slot that must make the load fail. The stage number and the slot are
    // independent: slot 7 on the only sampler gives "#define T0_STREAM T1Data".
    const struct {
        std::uint32_t slot;
        const char* stream;
    } cases[] = {{1, "PosData"}, {2, "NormalData"}, {3, "TangentData"}, {4, "BiTangentData"}, {6, "T0Data"},
                 {7, "T1Data"},  {0, nullptr},      {5, nullptr},       {8, nullptr},         {31, nullptr}};
    for (const auto& c : cases) {
        CFPProgramDesc fixed;
        CSampler s =
            Sampler(TPart(TCombiner::Replace, TCombiner::Texture), TPart(TCombiner::Replace, TCombiner::Texture));
        SetTexture(s, "Diffuse", c.slot);
        s.mFlags = 0; // only the colour bit counts here, and slot 5 would set it
        s.mUOffset.mName = HStrNS("U");
        s.mTexGen.mName = HStrNS("G");
        s.mTexGen.mValue = HStrNS("Sphere");
        s.mRGBScale.mName = HStrNS("S");
        ASSERT_NE(fixed.GetSamplers().push_back(s), nullptr);
        CPPProgramDesc d;
        // The return value alone tells a bad slot from a good one, because a variation is present
        // in both cases. A caller that tests only FindVariation would miss the failure.
        EXPECT_EQ(d.LoadFromFixedProgram(fixed), c.stream != nullptr) << c.slot;
        // The variation and the texture and scale constants come anyway.
        ASSERT_NE(d.FindVariation(0), nullptr);
        EXPECT_NE(Find(d, "Diffuse"), nullptr);
        EXPECT_NE(Find(d, "S"), nullptr);
        const std::string vs = d.FindVariation(0)->mVS.c_str();
        if (c.stream) {
            // No V offset was named, so VOFFSET0 must be absent; the comparison covers the whole
            // block and would show an extra line.
            EXPECT_EQ(Defines(vs, "//VS"), std::string("#define T0_STREAM ") + c.stream +
                                               "\n#define UOFFSET0\n#define T0_TEXGEN TEXGEN_SPHERE\n");
            EXPECT_NE(Find(d, "U"), nullptr);
        } else {
            // Without a stream there are no coordinates to shift or generate, so the offset and
            // texgen lines disappear together with the stream line, and "U" does not become a
            // constant.
            EXPECT_EQ(Defines(vs, "//VS"), "") << c.slot;
            EXPECT_EQ(Find(d, "U"), nullptr);
        }
    }
}

TEST_F(GlslGenText, SamplersWithoutTextureIgnoreTheCoordinateConstants)
{
    CFPProgramDesc fixed;
    CSampler s =
        Sampler(TPart(TCombiner::Replace, TCombiner::Constant), TPart(TCombiner::Replace, TCombiner::Constant));
    // Slot 6 is a valid one, as the stream test shows, so the empty vertex block below is due to
    // the missing texture and not to the slot.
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
    // Of the four names given, U, B, G and Tint, only the colour survives: offset, bias and
    // generated coordinates have a meaning only for a texture lookup.
    ASSERT_EQ(d.GetConstants().size(), 1u);
    EXPECT_STREQ(d.GetConstants()[0].mName.c_str(), "Tint");
}

TEST_F(GlslGenText, OtherTexGenIdsAddNothing)
{
    CFPProgramDesc fixed;
    CSampler s = Sampler(TPart(TCombiner::Replace, TCombiner::Texture), TPart(TCombiner::Replace, TCombiner::Texture));
    SetTexture(s, "Diffuse", 6);
    s.mTexGen.mName = HStrNS("G");
    // An id without a matching define is no error: the load succeeds, the stream line stays and no
    // TEXGEN line is written.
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
    // The list itself accepts three samplers, so the limit of two is enforced by the load. It
    // refuses the description as a whole and does not generate the first two.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(fixed.GetSamplers().push_back(Sampler(TPart(TCombiner::Add), TPart(TCombiner::Add))), nullptr);
    CPPProgramDesc d;
    EXPECT_FALSE(d.LoadFromFixedProgram(fixed));
    EXPECT_TRUE(d.GetVariations().empty());
    EXPECT_TRUE(d.GetConstants().empty());
}

TEST_F(GlslGenText, PlaceholdersAreRenamedSamplerBySampler)
{
    // Counts occurrences, stepping one character at a time. The patterns end in a semicolon, so a
    // longer name with the same beginning is not counted.
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // Sampler 0's texture is named like sampler 1's placeholder: each stage
    // still samples its own texture.
    CFPProgramDesc fixed;
    CSampler s0 = Sampler(TPart(TCombiner::Replace, TCombiner::Texture), TPart(TCombiner::Replace, TCombiner::Texture));
    // This name becomes g_sTexture1, which is also the placeholder of stage 1. Renaming one after
    // the other over the whole text would turn g_sTexture0 into g_sTexture1 and then both into
    // g_sDetail, and stage 0 would sample the wrong texture.
    SetTexture(s0, "Texture1", 6);
    CSampler s1 = Sampler(TPart(TCombiner::Modulate, TCombiner::Previous, TCombiner::Texture),
                          TPart(TCombiner::Replace, TCombiner::Previous));
    SetTexture(s1, "Detail", 7);
    ASSERT_NE(fixed.GetSamplers().push_back(s0), nullptr);
    ASSERT_NE(fixed.GetSamplers().push_back(s1), nullptr);
    CPPProgramDesc d;
    ASSERT_TRUE(d.LoadFromFixedProgram(fixed));
    const std::string fs = d.FindVariation(0)->mFS.c_str();
    EXPECT_EQ(count(fs, "uniform sampler2D g_sTexture1;"), 1u) << fs;
    EXPECT_EQ(count(fs, "uniform sampler2D g_sDetail;"), 1u) << fs;
    // Coordinates tell the stages apart: vp_vT0 must go with the texture of sampler 0 and vp_vT1
    // with that of sampler 1.
    EXPECT_NE(fs.find("texture2D( g_sTexture1, vp_vT0 )"), std::string::npos);
    EXPECT_NE(fs.find("texture2D( g_sDetail, vp_vT1 )"), std::string::npos);

    // The same texture, colour and scroll names on both stages give one
    // constant and one declaration each.
    CFPProgramDesc same;
    for (CSampler* s : {&s0, &s1}) {
        // The slots remain different, so the stages share the texture but not the coordinates.
        SetTexture(*s, "Shared", s == &s0 ? 6 : 7);
        s->mConstant.mName = HStrNS("Tint");
        s->mUOffset.mName = HStrNS("Scroll");
        s->mRGBScale.mName = HStrNS("Bright");
    }
    ASSERT_NE(same.GetSamplers().push_back(s0), nullptr);
    ASSERT_NE(same.GetSamplers().push_back(s1), nullptr);
    CPPProgramDesc d2;
    ASSERT_TRUE(d2.LoadFromFixedProgram(same));
    // Two samplers with four names each give four constants, not eight. A second uniform
    // declaration of the same name is what the counts below rule out.
    EXPECT_EQ(d2.GetConstants().size(), 4u);
    const std::string fs2 = d2.FindVariation(0)->mFS.c_str();
    const std::string vs2 = d2.FindVariation(0)->mVS.c_str();
    EXPECT_EQ(count(fs2, "uniform sampler2D g_sShared;"), 1u) << fs2;
    EXPECT_EQ(count(fs2, "uniform vec4 g_vTint;"), 1u) << fs2;
    EXPECT_EQ(count(fs2, "uniform float g_fBright;"), 1u) << fs2;
    EXPECT_EQ(count(vs2, "uniform float g_fScroll;"), 1u) << vs2;

    // One name for two types, or for a vertex and a fragment float, has no
    // program that links: refused before any GL call.
    CSampler clash0 = s0, clash1 = s1;
    // Sampler 1 now uses "Shared" both for its texture and for its colour, two types under one
    // name.
    clash1.mConstant.mName = HStrNS("Shared");
    CSampler stages0 = s0, stages1 = s1;
    // "Scroll" is already the U offset in the vertex text; as an RGB scale it would also be a
    // float of the fragment text.
    stages1.mRGBScale.mName = HStrNS("Scroll");
    CSampler bad = s0;
    // A space cannot be part of a GLSL identifier, so this name could not be declared.
    bad.mConstant.mName = HStrNS("my tint");
    for (const auto& samplers :
         {std::vector<CSampler>{clash0, clash1}, std::vector<CSampler>{stages0, stages1}, std::vector<CSampler>{bad}}) {
        CFPProgramDesc refused;
        for (const CSampler& s : samplers) ASSERT_NE(refused.GetSamplers().push_back(s), nullptr);
        CPPProgramDesc none;
        EXPECT_FALSE(none.LoadFromFixedProgram(refused));
        EXPECT_TRUE(none.GetVariations().empty());
    }
}

TEST_F(GlslGenText, AnOverlongNameFailsTheGeneration)
{
    CFPProgramDesc fixed;
    CSampler s =
        Sampler(TPart(TCombiner::Replace, TCombiner::Constant), TPart(TCombiner::Replace, TCombiner::Constant));
    // The characters are plain letters, so nothing but the length can be the reason for the
    // refusal.
    const std::string longName(300, 'c');
    s.mConstant.mName = HStrNS(longName.c_str());
    ASSERT_NE(fixed.GetSamplers().push_back(s), nullptr);
    CPPProgramDesc d;
    EXPECT_FALSE(d.LoadFromFixedProgram(fixed));
    EXPECT_TRUE(d.GetVariations().empty()) << "nothing is left to compile";
}

namespace {

// The reference GLSL compiler, when it is installed.
std::string FindGlslang()
{
    // Without a PATH the search falls back to /usr/bin; a result of an empty string means not
    // found, and the caller skips the test on it.
    const char* path = getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry in PATH stands for the current directory, so "/usr/bin::/bin" also looks
        // for ./glslangValidator.
        const std::string tool = (dir.empty() ? "." : dir) + "/glslangValidator";
        if (access(tool.c_str(), X_OK) == 0) return tool;
    }
    return std::string();
}

} // namespace

// Every description of the combiner table either generates texts that the
// reference compiler takes as GLSL ES 1.00 and links, with and without the
// derived switches, or is refused by the generation itself.
TEST_F(GlslGenText, TheCombinerTableIsValidGlslEs100)
{
    const std::string tool = FindGlslang();
    if (tool.empty()) GTEST_SKIP() << "glslangValidator is not installed (Debian glslang-tools): not checked here";
    // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer to a
    // literal. Its size is used again when the log is read.
    char folder[] = "/tmp/qorglsl.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Every text goes to a file of its own, and the compiler takes them all
    // in one run: one process instead of hundreds.
    std::vector<std::string> files;
    std::vector<std::string> labels;
    for (const programtest::TTableEntry& e : programtest::CombinerTable()) {
        CPPProgramDesc d;
        ASSERT_EQ(d.LoadFromFixedProgram(e.mDesc), e.mGenerates) << e.mLabel;
        if (!e.mGenerates) {
            EXPECT_TRUE(d.GetVariations().empty()) << e.mLabel;
            continue;
        }
        // Skinning, linear fog and an alpha test on top of the base texts,
        // for every operation of the one-stage descriptions.
        const bool derived = e.mDesc.GetSamplers().size() == 1;
        // Key 0 exists after the load; the other key has to be generated before FindVariation can
        // return it.
        for (std::uint32_t key : {0u, 0x55u}) {
            if (key && !derived) continue;
            if (key) d.GenerateVariation(key);
            const CPPProgramDesc::CVariation* v = d.FindVariation(key);
            ASSERT_NE(v, nullptr) << e.mLabel << " key " << key;
            // The number is taken before the label is pushed, so files N.vert and N.frag belong to
            // labels[N].
            const std::string base = std::string(folder) + "/" + std::to_string(labels.size());
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the compiler starts. The version directive has to come before the generated
            // defines, and the file extension tells the compiler the shader stage.
            std::ofstream(base + ".vert") << "#version 100\n" << v->mVS.c_str();
            std::ofstream(base + ".frag") << "#version 100\n" << v->mFS.c_str();
            files.push_back(base + ".vert");
            files.push_back(base + ".frag");
            labels.push_back(e.mLabel + " key " + std::to_string(key));
        }
    }
    // Guards against a table that shrank or was refused throughout, which would let the test pass
    // with little or nothing compiled.
    EXPECT_GT(labels.size(), 300u);
    const std::string log = std::string(folder) + "/log.txt";
    std::string cmd = "'" + tool + "'";
    for (const std::string& f : files) cmd += " '" + f + "'";
    // Standard output is redirected first and standard error then joined to it; the other way
    // round, errors would miss the log.
    cmd += " >'" + log + "' 2>&1";
    const int status = std::system(cmd.c_str());
    std::ifstream in(log);
    std::string said, line, current;
    while (std::getline(in, line)) {
        // The compiler names each file on a line of its own before what it
        // says about it.
        if (line.rfind(folder, 0) == 0) {
            // sizeof counts the terminating zero, which here makes up for the slash after the
            // folder. The folder has 19 characters, so reading starts at offset 20: in
            // "<folder>/12.frag" that is the 1, and strtoul stops at the dot with 12.
            const std::size_t number = std::strtoul(line.c_str() + sizeof folder, nullptr, 10);
            // A number beyond the labels gives an empty label instead of an index past the end.
            current = number < labels.size() ? labels[number] : std::string();
        } else if (line.find("ERROR") != std::string::npos) {
            said += "[" + current + "] " + line + "\n";
        }
    }
    // The exit status decides; the collected errors only explain it. The check is not fatal, so
    // the cleanup below still runs after a failure.
    EXPECT_EQ(status, 0) << said;
    // rmdir removes nothing but an empty directory, so the sources and the log have to go first.
    for (const std::string& f : files) unlink(f.c_str());
    unlink(log.c_str());
    rmdir(folder);
}
