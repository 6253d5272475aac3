// The compiled-program document: variation names, reading a program entry
// into a description, and writing a description back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gal/base/Color.h"
#include "gal/PPProgramDesc.h"
#include "numeric/vector.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor::gal;
using qor::res::CResLock;
using qor::res::CUnmanagedRes;
using HStrCS = CPPProgramDesc::HStrCS;
using HStrNS = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

namespace {

// Follows shader program descriptions from text to CPPProgramDesc and back. Text is parsed into a
// binary resource, and LoadFromCompiledProgram reads the variations first and then the constants
// through a lock on it. A variation has no stored key: its name is scanned for tokens that make up
// the key, and saving turns the key into a name again, so whatever the name cannot express is lost
// on the way. The writing tests go through an editable tree that is packed into the same kind of
// resource before it is read.
class CompiledProgram : public ::testing::Test {
protected:
    // Runs before each test body, as the tests make hashed strings from the start. A fatal failure
    // here makes the framework skip the body.
    void SetUp() override { ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init()); }

    // Parses a text document into `res`.
    static bool Parse(const std::string& text, CUnmanagedRes& res)
    {
        // The stream gets a pointer and a length, so the text has to stay alive until the parser
        // is done, which the reference parameter ensures.
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        return qor::res::CTextParser::Load(&in, res);
    }
    static bool Load(const std::string& text, CPPProgramDesc& desc)
    {
        // The resource is destroyed on return while the tests go on reading the description, so a
        // loaded description must not point into it.
        CUnmanagedRes res;
        // A parse error is reported here and not through the return value. The result therefore
        // speaks only for LoadFromCompiledProgram, and a test that expects false cannot pass
        // quietly on bad syntax.
        EXPECT_TRUE(Parse(text, res)) << text;
        return desc.LoadFromCompiledProgram(CResLock(&res));
    }
    // A missing name records a failure and yields an empty constant, so the caller can still read
    // its fields. ASSERT_NE is not possible here because it needs a function returning void.
    static const CPPProgramDesc::CConstant& Const(const CPPProgramDesc& d, const char* name)
    {
        const CPPProgramDesc::CConstant* c = d.FindConstant(HStrCS(name));
        EXPECT_NE(c, nullptr) << name;
        static const CPPProgramDesc::CConstant sNone{};
        return c ? *c : sNone;
    }
};

// Each constant row is name, type, local flag and default, and later fields may be left out. The
// rows mix complete entries with missing defaults, an unknown default ("Bogus"), an unknown type
// ("integer") and a bare name, so each fallback has a row of its own.
const char kDocument[] = R"({
  .Programable {
    .Variations {
      .alphatest_none_fog_none { .FS "void main(){}" .VS "base vs" }
      .alphatest_lequal_skinning_fog_none { .FS "fs 43" .VS "vs 43" }
      .fog_exp2 { .FS "" .VS "vs C" }
    }
    .Constants [
      [ "Texture" Texture2D 1 None ]
      [ "Env" TEXTURECUBE 1 ]
      [ "Detail" Texture2D 1 Bogus ]
      [ "Scale" float 0 2.5 ]
      [ "Bias" float 1 ]
      [ "Offset" vec2 1 < 0.25 0.75 > ]
      [ "Dir" vec3 1 ]
      [ "Plane" vec4 1 < 1.0 2.0 3.0 4.0 > ]
      [ "Tint" color 0 < 1.0 0.5 0.25 0.125 > ]
      [ "Bones" mat4x4 1 ]
      [ "Baked" BakedTexture2D 1 Mirror ]
      [ "Odd" integer 1 ]
      [ "OnlyName" ]
    ]
  }
})";

} // namespace

TEST_F(CompiledProgram, VariationKeysComeFromTokensInTheName)
{
    // The table fixes the layout of the key. Bit 0 is alpha test on, bit 1 skinning, bits 2 and 3
    // fog (linear 1, exp 2, exp2 3), and bits 4 to 6 the alpha function from never 0 to always 7.
    // So "alphatest_greater_skinning_fog_exp2" is 0x50 + 0x0C + 0x02 + 0x01 = 0x5F. Tokens count
    // inside longer words too, as "myfog_expvariant" shows, and "fog_exp2" must not be taken for
    // the "fog_exp" it contains.
    const struct {
        const char* name;
        std::uint32_t key;
    } cases[] = {
        {"alphatest_none_fog_none", 0x00},
        {"fog_exp2", 0x0C},
        {"myfog_expvariant", 0x08},
        {"fog_linear", 0x04},
        {"fog_linear_fog_exp2", 0x04},
        {"alphatest_lequal_skinning_fog_none", 0x43},
        {"skinning", 0x02},
        {"nothing known", 0x00},
        {"alphatest_none_alphatest_greater", 0x00},
        {"alphatest_never_", 0x01},
        {"alphatest_equal_", 0x21},
        {"alphatest_notequal_", 0x31},
        {"alphatest_greater_skinning_fog_exp2", 0x5F},
        {"alphatest_gequal_", 0x61},
        {"alphatest_always_fog_exp", 0x79},
        {"ALPHATEST_ALWAYS_Skinning", 0x73}, // ids come back in any letter case
        {"", 0x00},
    };
    for (const auto& c : cases) EXPECT_EQ(CPPProgramDesc::GetVariationKey(c.name), c.key) << c.name;
    // A null name reads like an empty one, as key 0.
    EXPECT_EQ(CPPProgramDesc::GetVariationKey(nullptr), 0u);
}

TEST_F(CompiledProgram, VariationNamesAreWrittenTokenByToken)
{
    // In 0x78 the function bits are set but bit 0 is clear, so the name says "alphatest_none" and
    // those bits are dropped. In 0x11 alpha test is on with function 1, which leaves no alpha
    // token in the name at all.
    const struct {
        std::uint32_t key;
        const char* name;
    } cases[] = {
        {0x00, "alphatest_none_fog_none"},
        {0x5F, "alphatest_greater_skinning_fog_exp2"},
        {0x11, "fog_none"}, // "less" has no token
        {0x07, "alphatest_never_skinning_fog_linear"},
        {0x78, "alphatest_none_fog_exp"},
    };
    for (const auto& c : cases) EXPECT_STREQ(CPPProgramDesc::GetVariationName(c.key).c_str(), c.name) << c.key;
    // Every key but those with alpha function "less" reads back as itself.
    for (std::uint32_t key = 0; key <= CPPProgramDesc::kKeyMask; ++key) {
        const std::uint32_t back = CPPProgramDesc::GetVariationKey(CPPProgramDesc::GetVariationName(key).c_str());
        const bool alpha = (key & 1) != 0;
        // With alpha test off only skinning and fog survive, which is the mask 0x0E: 0x78 comes
        // back as 0x08. Function 1, "less", loses its alpha bits in the same way, so 0x13 comes
        // back as 0x02. Any other key with bit 0 set returns whole.
        const std::uint32_t expected = !alpha ? (key & 0x0E) : ((key & 0x70) == 0x10 ? (key & 0x0E) : key);
        EXPECT_EQ(back, expected) << key;
    }
}

TEST_F(CompiledProgram, ReadsVariationsAndConstantsWithTheirDefaults)
{
    CPPProgramDesc d;
    ASSERT_TRUE(Load(kDocument, d));

    // Entries are indexed below, so a wrong count has to end the test. The variations keep the
    // order of the document and are not sorted by key.
    ASSERT_EQ(d.GetVariations().size(), 3u);
    EXPECT_EQ(d.GetVariations()[0].first, 0x00u);
    EXPECT_EQ(d.GetVariations()[1].first, 0x43u);
    EXPECT_EQ(d.GetVariations()[2].first, 0x0Cu);
    EXPECT_STREQ(d.FindVariation(0)->mFS.c_str(), "void main(){}");
    EXPECT_STREQ(d.FindVariation(0)->mVS.c_str(), "base vs");
    EXPECT_STREQ(d.FindVariation(0x43)->mVS.c_str(), "vs 43");
    // An empty text is a valid value: the variation counts as complete because the entry is
    // present.
    EXPECT_STREQ(d.FindVariation(0x0C)->mFS.c_str(), "");

    // All 13 rows arrive, including the unknown type and the bare name, so a faulty row is kept
    // and not skipped.
    ASSERT_EQ(d.GetConstants().size(), 13u);
    const auto texture = [&](const char* n) { return *Const(d, n).mDefault.get<EDefaultTexture>(); };
    EXPECT_EQ(texture("Texture"), eDefaultTexture_None);
    EXPECT_EQ(texture("Env"), eDefaultTexture_Error); // missing default: Error, not None
    // An unknown texture name falls back to the same value as a missing one.
    EXPECT_EQ(texture("Detail"), eDefaultTexture_Error);
    EXPECT_EQ(Const(d, "Env").mType, Data::TextureCUBE);

    EXPECT_FALSE(Const(d, "Scale").mLocal);
    EXPECT_EQ(*Const(d, "Scale").mDefault.get<float>(), 2.5f);
    // Numbers and vectors without a default read as zero, and the value is still stored with its
    // type, so get finds it.
    EXPECT_EQ(*Const(d, "Bias").mDefault.get<float>(), 0.0f);
    EXPECT_EQ(*Const(d, "Offset").mDefault.get<qor::GVec2<float>>(), qor::GVec2<float>(0.25f, 0.75f));
    EXPECT_EQ(*Const(d, "Dir").mDefault.get<qor::GVec3<float>>(), qor::GVec3<float>(0, 0, 0));
    EXPECT_EQ(*Const(d, "Plane").mDefault.get<qor::GVec4<float>>(), qor::GVec4<float>(1, 2, 3, 4));
    EXPECT_EQ(*Const(d, "Tint").mDefault.get<TColor>(), TColor(1.0f, 0.5f, 0.25f, 0.125f));
    // A matrix type gets no stored default, not even an identity or zero one.
    EXPECT_TRUE(Const(d, "Bones").mDefault.empty());
    // A baked texture keeps its default as a hashed name, where the other texture types store an
    // EDefaultTexture value.
    EXPECT_EQ(*Const(d, "Baked").mDefault.get<HStrNS>(), HStrNS("Mirror"));

    EXPECT_EQ(Const(d, "Odd").mType, Data::None); // unknown type names are kept as None
    EXPECT_TRUE(Const(d, "Odd").mDefault.empty());
    const auto& only = Const(d, "OnlyName");
    EXPECT_EQ(only.mType, Data::None);
    // A missing flag means not local, the same as an explicit 0.
    EXPECT_FALSE(only.mLocal);
    EXPECT_TRUE(only.mDefault.empty());
}

TEST_F(CompiledProgram, EntriesWithoutProgramReadAsEmpty)
{
    // Absent or empty sections, a number in place of the program and an array as the root are all
    // read as "no program". Load returns true for them, unlike for a broken variation inside a
    // program.
    const char* docs[] = {
        "{ .Fixed { } }",
        "{ .Programable { } }",
        "{ .Programable { .Variations { } .Constants [ ] } }",
        "{ .Programable 12 }",
        "[ 1 2 3 ]",
    };
    for (const char* doc : docs) {
        CPPProgramDesc d;
        EXPECT_TRUE(Load(doc, d)) << doc;
        EXPECT_TRUE(d.GetVariations().empty());
        EXPECT_TRUE(d.GetConstants().empty());
    }
}

TEST_F(CompiledProgram, AnIncompleteVariationStopsTheLoad)
{
    // Entry .b is broken in three ways: no .VS, a number, and an array in place of a dictionary.
    // Reading stops there, so the good .c after it is not taken either.
    const char* docs[] = {
        R"({ .Programable { .Variations { .a { .FS "f" .VS "v" } .b { .FS "f" } .c { .FS "f" .VS "v" } }
             .Constants [ [ "X" float 1 ] ] } })",
        R"({ .Programable { .Variations { .a { .FS "f" .VS "v" } .b 7 .c { .FS "f" .VS "v" } }
             .Constants [ [ "X" float 1 ] ] } })",
        R"({ .Programable { .Variations { .a { .FS "f" .VS "v" } .b [ "f" "v" ] } } })",
    };
    for (const char* doc : docs) {
        // A fresh description for each document, because a failed load leaves behind what it had
        // already read.
        CPPProgramDesc d;
        EXPECT_FALSE(Load(doc, d)) << doc;
        EXPECT_EQ(d.GetVariations().size(), 1u); // the one before stays
        EXPECT_TRUE(d.GetConstants().empty());   // no constant is read
    }
}

TEST_F(CompiledProgram, SameKeyTwiceGivesTwoVariations)
{
    // Both names hold the skinning token and "fog_none" adds no bits, so each gives key 2. Loading
    // appends without merging, which means a key need not be unique in the list.
    CPPProgramDesc d;
    ASSERT_TRUE(Load(R"({ .Programable { .Variations {
        .skinning { .FS "a" .VS "a" } .fog_none_skinning { .FS "b" .VS "b" } } } })",
                     d));
    ASSERT_EQ(d.GetVariations().size(), 2u);
    EXPECT_EQ(d.GetVariations()[0].first, 2u);
    EXPECT_EQ(d.GetVariations()[1].first, 2u);
}

TEST_F(CompiledProgram, AConflictingConstantFailsButEveryConstantIsOffered)
{
    CPPProgramDesc d;
    EXPECT_FALSE(Load(R"({ .Programable { .Constants [
        [ "A" float 1 ] [ "A" vec3 1 ] [ "A" float 0 ] [ "B" color 1 ] ] } })",
                      d));
    // The vec3 row clashes with the float "A" and makes the load return false, yet "B" after it is
    // still added. The third row agrees in type and is absorbed: "A" stays local although that row
    // says 0.
    ASSERT_EQ(d.GetConstants().size(), 2u);
    EXPECT_EQ(Const(d, "A").mType, Data::Float);
    EXPECT_TRUE(Const(d, "A").mLocal);
    EXPECT_EQ(Const(d, "B").mType, Data::Color);
}

TEST_F(CompiledProgram, WritingAndReadingBackKeepsTheDescription)
{
    CPPProgramDesc d;
    d.SetVariation(0)->mFS.append("precision lowp float;\nvoid main(){ gl_FragColor = vec4(1.0); }\n");
    d.SetVariation(0)->mVS.append("void main(){ gl_Position = vec4(0.0); }\n");
    // Key 0x5F sets every kind of option at once: alpha test, skinning and fog.
    d.GenerateVariation(0x5F);
    d.GenerateVariation(0x11);                // alpha "less": comes back as key 0's twin
    ASSERT_NE(d.SetVariation(0x02), nullptr); // empty texts are written as empty strings
    // The type held in the any must match the constant's type, because the default is read back
    // below with that same type.
    ASSERT_TRUE(d.AddConstant(
        CPPProgramDesc::CConstant(HStrCS("Texture"), true, Data::Texture2D, qor::dtl::any(eDefaultTexture_Black))));
    ASSERT_TRUE(d.AddConstant(CPPProgramDesc::CConstant(HStrCS("Scale"), true, Data::Float, qor::dtl::any(0.5f))));
    ASSERT_TRUE(d.AddConstant(
        CPPProgramDesc::CConstant(HStrCS("Dir"), true, Data::Vec3, qor::dtl::any(qor::GVec3<float>(1, 2, 3)))));
    ASSERT_TRUE(d.AddConstant(
        CPPProgramDesc::CConstant(HStrCS("Plane"), false, Data::Vec4, qor::dtl::any(qor::GVec4<float>(4, 3, 2, 1)))));
    ASSERT_TRUE(d.AddConstant(
        CPPProgramDesc::CConstant(HStrCS("UV"), true, Data::Vec2, qor::dtl::any(qor::GVec2<float>(7, 8)))));
    ASSERT_TRUE(d.AddConstant(CPPProgramDesc::CConstant(HStrCS("World"), true, Data::Mat4x4)));
    // An untyped constant must also survive, since the loader keeps unknown types as None.
    ASSERT_TRUE(d.AddConstant(CPPProgramDesc::CConstant(HStrCS("Untyped"), true, Data::None)));

    qor::res::EditRes er;
    qor::res::EditResRef root = er.GetRoot();
    ASSERT_TRUE(root.SetVal(qor::res::Dict()));
    // Save writes the two sections straight into the node it is given, while the loader looks for
    // them below "Programable". The caller has to add that level, or the document would read as
    // having no program.
    auto programable = root.AddPair(HStrNS("Programable"), qor::res::Dict());
    ASSERT_TRUE(programable.mSuccess);
    ASSERT_TRUE(d.Save(programable.mVal));
    CUnmanagedRes res;
    // The loader works on the packed resource and not on the editable tree, so this step has to
    // come after the last edit.
    ASSERT_TRUE(er.Binarize(res));

    CPPProgramDesc back;
    ASSERT_TRUE(back.LoadFromCompiledProgram(CResLock(&res)));
    ASSERT_EQ(back.GetVariations().size(), d.GetVariations().size());
    for (std::uint32_t i = 0; i < d.GetVariations().size(); ++i) {
        const auto& a = d.GetVariations()[i];
        const auto& b = back.GetVariations()[i];
        // Key 0x11 is written as "fog_none" and so reads back as 0, a second entry beside the real
        // key 0. Comparing by index keeps the two apart, where a lookup by key could not.
        const std::uint32_t expected = a.first == 0x11 ? 0x00 : a.first;
        EXPECT_EQ(b.first, expected);
        EXPECT_STREQ(b.second.mFS.c_str(), a.second.mFS.c_str());
        EXPECT_STREQ(b.second.mVS.c_str(), a.second.mVS.c_str());
    }
    ASSERT_EQ(back.GetConstants().size(), d.GetConstants().size());
    for (std::uint32_t i = 0; i < d.GetConstants().size(); ++i) {
        EXPECT_EQ(back.GetConstants()[i].mName, d.GetConstants()[i].mName);
        EXPECT_EQ(back.GetConstants()[i].mType, d.GetConstants()[i].mType);
        EXPECT_EQ(back.GetConstants()[i].mLocal, d.GetConstants()[i].mLocal);
    }
    EXPECT_EQ(*Const(back, "Texture").mDefault.get<EDefaultTexture>(), eDefaultTexture_Black);
    EXPECT_EQ(*Const(back, "Scale").mDefault.get<float>(), 0.5f);
    EXPECT_EQ(*Const(back, "Dir").mDefault.get<qor::GVec3<float>>(), qor::GVec3<float>(1, 2, 3));
    EXPECT_EQ(*Const(back, "Plane").mDefault.get<qor::GVec4<float>>(), qor::GVec4<float>(4, 3, 2, 1));
    EXPECT_EQ(*Const(back, "UV").mDefault.get<qor::GVec2<float>>(), qor::GVec2<float>(7, 8));
    // This test never adds FogColor itself; it comes with the variations made by
    // GenerateVariation.
    EXPECT_EQ(*Const(back, "FogColor").mDefault.get<TColor>(), TColor());
    EXPECT_TRUE(Const(back, "World").mDefault.empty());
}

TEST_F(CompiledProgram, AnEmptyDescriptionWritesEmptySections)
{
    qor::res::EditRes er;
    qor::res::EditResRef root = er.GetRoot();
    // The root is not made a dictionary beforehand, so Save has to do that itself, as the type
    // check below confirms.
    ASSERT_TRUE(CPPProgramDesc().Save(root));
    CUnmanagedRes res;
    ASSERT_TRUE(er.Binarize(res));
    const CResLock lock(&res);
    EXPECT_EQ(lock.GetType(), qor::res::eDict);
    EXPECT_EQ(lock.DictFind(HStrNS("Variations")).GetType(), qor::res::eDict);
    // Both sections are written even when there is nothing in them, and they differ in kind:
    // variations are a dictionary by name, constants an array.
    EXPECT_EQ(lock.DictFind(HStrNS("Variations")).GetCount(), 0u);
    EXPECT_EQ(lock.DictFind(HStrNS("Constants")).GetType(), qor::res::eArray);
    EXPECT_EQ(lock.DictFind(HStrNS("Constants")).GetCount(), 0u);
    // Variations must also come first in the written document.
    EXPECT_EQ(lock.DictKey(0).AsStrId(HStrNS()), HStrNS("Variations"));
}
