// Programmable descriptions: constants, variation lookup and the append rule,
// and the variations derived from the base by their switches.
#include <gtest/gtest.h>

#include <string>

#include "gal/PPProgramDesc.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor::gal;
using HStrCS = CPPProgramDesc::HStrCS;

namespace {

class ProgramDesc : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init()); }

    // The base is the variation with key 0. Its short texts make it easy to see what a derived
    // variation puts in front of them.
    static CPPProgramDesc WithBase(const char* fs = "FS\n", const char* vs = "VS\n")
    {
        CPPProgramDesc d;
        CPPProgramDesc::CVariation* base = d.SetVariation(0);
        base->mFS.append(fs);
        base->mVS.append(vs);
        return d;
    }
    // FS and VS read through the found pointer unchecked, so the key must exist; tests check that
    // first where it is in doubt.
    static std::string FS(const CPPProgramDesc& d, std::uint32_t key) { return d.FindVariation(key)->mFS.c_str(); }
    static std::string VS(const CPPProgramDesc& d, std::uint32_t key) { return d.FindVariation(key)->mVS.c_str(); }
    // Walks all pairs, because FindVariation gives a single result and would hide a duplicate key.
    static std::uint32_t CountKey(const CPPProgramDesc& d, std::uint32_t key)
    {
        std::uint32_t n = 0;
        for (const auto& p : d.GetVariations()) n += p.first == key ? 1u : 0u;
        return n;
    }
};

} // namespace

TEST_F(ProgramDesc, AddConstantKeepsNamesUnique)
{
    CPPProgramDesc d;
    EXPECT_TRUE(d.AddConstant(CPPProgramDesc::CConstant(HStrCS("Tint"), true, Data::Color)));
    // A known name with the same type counts as success even when the local flag differs, but
    // nothing is added. Only a different type is refused.
    EXPECT_TRUE(d.AddConstant(CPPProgramDesc::CConstant(HStrCS("Tint"), false, Data::Color)));
    EXPECT_FALSE(d.AddConstant(CPPProgramDesc::CConstant(HStrCS("Tint"), true, Data::Float)));
    ASSERT_EQ(d.GetConstants().size(), 1u);
    EXPECT_TRUE(d.GetConstants()[0].mLocal); // the first one stays as it was
    // Names are case-sensitive: "tint" is another constant.
    EXPECT_TRUE(d.AddConstant(CPPProgramDesc::CConstant(HStrCS("tint"), true, Data::Float)));
    EXPECT_EQ(d.GetConstants().size(), 2u);
}

TEST_F(ProgramDesc, GenerateVariationWritesTheSwitchesOfTheKey)
{
    // The key holds the alpha test in bit 0, skinning in bit 1, fog in bits 2 and 3 and the alpha
    // function in bits 4 to 6. So 0x51 is alpha test with function 5, GREATER, while 0x50 lacks
    // bit 0 and gives texts equal to the base's, though still as a variation of its own.
    const struct {
        std::uint32_t key;
        const char* fsHead;
        const char* vsHead;
    } cases[] = {
        {0x71, "#define ALPHA_FUNC ALWAYS\n#define ALPHA_TEST\n", ""},
        {0x01, "#define ALPHA_FUNC NEVER\n#define ALPHA_TEST\n", ""},
        {0x11, "#define ALPHA_FUNC LESS\n#define ALPHA_TEST\n", ""},
        {0x21, "#define ALPHA_FUNC EQUAL\n#define ALPHA_TEST\n", ""},
        {0x31, "#define ALPHA_FUNC NOTEQUAL\n#define ALPHA_TEST\n", ""},
        {0x41, "#define ALPHA_FUNC LEQUAL\n#define ALPHA_TEST\n", ""},
        {0x51, "#define ALPHA_FUNC GREATER\n#define ALPHA_TEST\n", ""},
        {0x61, "#define ALPHA_FUNC GEQUAL\n#define ALPHA_TEST\n", ""},
        {0x02, "", "#define SKINNING\n"},
        {0x04, "#define FOG;\n", "#define FOG_FUNC FOG_LINEAR\n"},
        {0x08, "#define FOG;\n", "#define FOG_FUNC FOG_EXP\n"},
        {0x0C, "#define FOG;\n", "#define FOG_FUNC FOG_EXP2\n"},
        {0x7F, "#define FOG;\n#define ALPHA_FUNC ALWAYS\n#define ALPHA_TEST\n",
         "#define FOG_FUNC FOG_EXP2\n#define SKINNING\n"},
        // The alpha function counts only with the alpha-test bit.
        {0x50, "", ""},
    };
    for (const auto& c : cases) {
        CPPProgramDesc d = WithBase();
        d.GenerateVariation(c.key);
        ASSERT_NE(d.FindVariation(c.key), nullptr) << c.key;
        // The switches go before the base text, where they can act on it. Their order is fixed
        // too: fog before the alpha lines, and the fog function before skinning.
        EXPECT_EQ(FS(d, c.key), std::string(c.fsHead) + "FS\n") << c.key;
        EXPECT_EQ(VS(d, c.key), std::string(c.vsHead) + "VS\n") << c.key;
        // Deriving must work on a copy and leave the base as it was, or later variations would
        // pile up switches.
        EXPECT_EQ(FS(d, 0), "FS\n");
    }
}

TEST_F(ProgramDesc, FogVariationsAddGlobalFogConstantsOnce)
{
    CPPProgramDesc d = WithBase();
    d.GenerateVariation(0x04);
    ASSERT_EQ(d.GetConstants().size(), 3u);
    const char* names[] = {"FogColor", "FogStart", "FogEnd"};
    const Data::Type types[] = {Data::Color, Data::Float, Data::Float};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.GetConstants()[i].mName, HStrCS(names[i]));
        EXPECT_EQ(d.GetConstants()[i].mType, types[i]);
        // Fog constants are global and carry no default.
        EXPECT_FALSE(d.GetConstants()[i].mLocal);
        EXPECT_TRUE(d.GetConstants()[i].mDefault.empty());
    }
    // 0x07 is fog mode 1 with alpha test and skinning, so it needs the same three constants.
    d.GenerateVariation(0x07); // linear fog again: nothing new
    EXPECT_EQ(d.GetConstants().size(), 3u);
    d.GenerateVariation(0x08); // exp fog: only FogDensity is new
    ASSERT_EQ(d.GetConstants().size(), 4u);
    EXPECT_EQ(d.GetConstants()[3].mName, HStrCS("FogDensity"));

    // An existing constant of a fog name is left alone, whatever its type.
    CPPProgramDesc e = WithBase();
    ASSERT_TRUE(e.AddConstant(CPPProgramDesc::CConstant(HStrCS("FogColor"), true, Data::Vec3)));
    // Mode 3 needs FogColor and FogDensity. The first name is taken, so just the second is added,
    // and the Vec3 type stays.
    e.GenerateVariation(0x0C);
    ASSERT_EQ(e.GetConstants().size(), 2u);
    EXPECT_EQ(e.GetConstants()[0].mType, Data::Vec3);
    EXPECT_EQ(e.GetConstants()[1].mName, HStrCS("FogDensity"));
}

TEST_F(ProgramDesc, GenerateVariationNeedsABaseAndAddsEachKeyOnce)
{
    CPPProgramDesc empty;
    empty.GenerateVariation(0x02);
    EXPECT_TRUE(empty.GetVariations().empty());

    CPPProgramDesc noBase;
    // A variation with another key is no substitute for the base. Nothing is derived, and the fog
    // constants are not added either.
    noBase.SetVariation(0x02)->mVS.append("x");
    noBase.GenerateVariation(0x04);
    EXPECT_EQ(noBase.GetVariations().size(), 1u);
    EXPECT_TRUE(noBase.GetConstants().empty());

    CPPProgramDesc d = WithBase();
    // Key 0 is the base itself and already there, so this adds nothing.
    d.GenerateVariation(0);
    d.GenerateVariation(0x02);
    d.GenerateVariation(0x02);
    EXPECT_EQ(d.GetVariations().size(), 2u);
    EXPECT_EQ(CountKey(d, 0x02), 1u);
}

TEST_F(ProgramDesc, SortsBeforeAnAppendOnlyWhenTheTailIsLong)
{
    // The pairs form a sorted front part and an unsorted tail. An append first sorts everything if
    // there are more than 16 pairs and the tail is longer than a quarter of them, in whole
    // numbers; the new pair then always starts in the tail.
    CPPProgramDesc d;
    // 16 pairs: appends never sort.
    for (std::uint32_t k = 16; k > 0; --k) ASSERT_NE(d.AddVariation(k * 2, CPPProgramDesc::CVariation()), nullptr);
    EXPECT_EQ(d.GetSortedCount(), 0u);
    // The 17th append sees 16 pairs: no sort either.
    ASSERT_NE(d.AddVariation(100, CPPProgramDesc::CVariation()), nullptr);
    EXPECT_EQ(d.GetSortedCount(), 0u);
    // 17 pairs, all in the tail: sorted first, then the new pair is appended.
    ASSERT_NE(d.AddVariation(1, CPPProgramDesc::CVariation()), nullptr);
    EXPECT_EQ(d.GetSortedCount(), 17u);
    EXPECT_EQ(d.GetVariations()[0].first, 2u);
    EXPECT_EQ(d.GetVariations()[16].first, 100u);
    EXPECT_EQ(d.GetVariations()[17].first, 1u);
    // The even keys are now found in the sorted part and key 1 in the tail; key 3 is in neither.
    for (std::uint32_t k = 1; k <= 16; ++k) EXPECT_NE(d.FindVariation(k * 2), nullptr);
    EXPECT_NE(d.FindVariation(1), nullptr);
    EXPECT_EQ(d.FindVariation(3), nullptr);

    // 17 sorted + tail of 5 (22 pairs, 22/4 = 5): not more than a quarter.
    for (std::uint32_t k = 200; k < 204; ++k) ASSERT_NE(d.AddVariation(k, CPPProgramDesc::CVariation()), nullptr);
    EXPECT_EQ(d.GetVariations().size(), 22u);
    // The tail of 5 is counted before this append, which makes it 6.
    ASSERT_NE(d.AddVariation(300, CPPProgramDesc::CVariation()), nullptr);
    EXPECT_EQ(d.GetSortedCount(), 17u);
    // 23 pairs with a tail of 6 > 5: the next append sorts.
    ASSERT_NE(d.AddVariation(0, CPPProgramDesc::CVariation()), nullptr);
    EXPECT_EQ(d.GetSortedCount(), 23u);
    // Key 0 is not first: it was appended after the sort and waits in the tail.
    EXPECT_EQ(d.GetVariations()[0].first, 1u);
}

TEST_F(ProgramDesc, ACopyFindsEveryVariationThroughItsTail)
{
    CPPProgramDesc d;
    // The append of key 17 finds 17 unsorted pairs and sorts them, so the source ends with 17
    // sorted pairs and a tail of 3.
    for (std::uint32_t k = 0; k < 20; ++k) ASSERT_NE(d.AddVariation(k, CPPProgramDesc::CVariation()), nullptr);
    ASSERT_GT(d.GetSortedCount(), 0u);
    ASSERT_TRUE(d.AddConstant(CPPProgramDesc::CConstant(HStrCS("Scale"), true, Data::Float, qor::dtl::any(2.5f))));

    const CPPProgramDesc copy(d);
    // A copy starts with no sorted part, so lookups in it must go through the tail alone until an
    // append sorts it.
    EXPECT_EQ(copy.GetSortedCount(), 0u);
    for (std::uint32_t k = 0; k < 20; ++k) EXPECT_NE(copy.FindVariation(k), nullptr) << k;
    ASSERT_EQ(copy.GetConstants().size(), 1u);
    ASSERT_NE(copy.GetConstants()[0].mDefault.get<float>(), nullptr);
    EXPECT_EQ(*copy.GetConstants()[0].mDefault.get<float>(), 2.5f);
}

// SelectVariation ignores the key when there is just one variation. With two or more it needs an
// exact match and doesn't fall back to the base; with none it gives null.
TEST_F(ProgramDesc, ASingleVariationServesEveryKey)
{
    CPPProgramDesc one;
    ASSERT_NE(one.SetVariation(0x04), nullptr);
    EXPECT_EQ(one.SelectVariation(0), one.FindVariation(0x04));
    EXPECT_EQ(one.SelectVariation(0x7F), one.FindVariation(0x04));

    CPPProgramDesc two = WithBase();
    two.GenerateVariation(0x02);
    EXPECT_EQ(two.SelectVariation(0x02), two.FindVariation(0x02));
    EXPECT_EQ(two.SelectVariation(0x04), nullptr);
    EXPECT_EQ(CPPProgramDesc().SelectVariation(0), nullptr);
}

TEST_F(ProgramDesc, VariationDataSplitsTheKey)
{
    // 0x5F is 101 11 1 1 in binary: function 5, fog 3, skinning and alpha test.
    const CPPProgramDesc::TVariationData d = CPPProgramDesc::TVariationData::FromKey(0x5F);
    EXPECT_TRUE(d.mAlphaTest);
    EXPECT_TRUE(d.mSkinning);
    EXPECT_EQ(d.mFog, 3u);
    EXPECT_EQ(d.mAlphaFunc, 5u);
    // Going through every key shows that no bit is lost or shared between the fields.
    for (std::uint32_t key = 0; key <= CPPProgramDesc::kKeyMask; ++key)
        EXPECT_EQ(CPPProgramDesc::TVariationData::FromKey(key).ToKey(), key);
}
