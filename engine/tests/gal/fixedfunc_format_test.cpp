// Fixed-function program descriptions: the resource form (reading, writing,
// round trip), the combiner bytes and the program key.
#include <gtest/gtest.h>

#include <string>

#include "gal/FPProgramDesc.h"
#include "program_fixture.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/streams/MemInputStream.h"

using namespace qor::gal;
using qor::res::CResLock;
using qor::res::CUnmanagedRes;
using HStrNS = CFPProgramDesc::HStrNS;
using CSampler = CFPProgramDesc::CSampler;
using TPart = TCombiner::TPartialCombiner;

namespace {

// Descriptions travel here from text to a parsed resource, through `Load` into samplers, and back
// through `Save` and `Binarize` into a resource that can be loaded again. The fixture's helpers
// each cover a stretch of that path, and most tests start from the two-stage text `kTwoStages`,
// then change one thing in the text or in the loaded samplers. Other tests check the packed
// combiner bytes and the key from `ComputeID`, which is taken with a null shader here. The runtime
// is started before a test body and stopped after it, and a failed start skips the body.
class FixedFuncFormat : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mRuntime.Start()); }
    void TearDown() override { mRuntime.Stop(); }

    // The input stream gets the exact length of the string, so `text` only has to stay alive
    // during the call. The result is the parser's verdict on syntax; what the description makes of
    // the content is decided later by its own `Load`.
    static bool Parse(const std::string& text, CUnmanagedRes& res)
    {
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        return qor::res::CTextParser::Load(&in, res);
    }
    // A syntax error is reported here as a separate test failure. That matters to tests expecting
    // false: without the check, a typo in their text could pass for a refused description.
    static bool Load(const std::string& text, CFPProgramDesc& desc)
    {
        // The resource lives only until this function returns, and tests read names and values
        // from `desc` after that.
        CUnmanagedRes res;
        EXPECT_TRUE(Parse(text, res)) << text;
        return desc.Load(CResLock(&res));
    }
    // Saves `desc`, binarizes and reads the result back into `back`.
    static void RoundTrip(const CFPProgramDesc& desc, CFPProgramDesc& back)
    {
        // ASSERT macros need a function returning void, so the result comes back through a
        // reference. A failure ends this helper but not the calling test.
        qor::res::EditRes er;
        qor::res::EditResRef root = er.GetRoot();
        ASSERT_TRUE(desc.Save(root));
        CUnmanagedRes res;
        ASSERT_TRUE(er.Binarize(res));
        ASSERT_TRUE(back.Load(CResLock(&res)));
    }
    static void ExpectSame(const CSampler& a, const CSampler& b)
    {
        // Flags are compared although they have no key in the text: `Load` rebuilds them from the
        // combiner's sources and the texture slot, so a difference points to one of those.
        EXPECT_EQ(a.mFlags, b.mFlags);
        EXPECT_TRUE(a.mCombiner == b.mCombiner);
        EXPECT_EQ(a.mTexture.mName, b.mTexture.mName);
        EXPECT_EQ(a.mTexture.mLocal, b.mTexture.mLocal);
        EXPECT_EQ(a.mTexCoordSlot, b.mTexCoordSlot);
        EXPECT_EQ(a.mTexGen.mName, b.mTexGen.mName);
        EXPECT_EQ(a.mTexGen.mValue, b.mTexGen.mValue);
        EXPECT_EQ(a.mConstant.mName, b.mConstant.mName);
        EXPECT_EQ(a.mConstant.mValue, b.mConstant.mValue);
        // These five fields share one type, so pointers to members let a single loop check name,
        // table flag and value. Values are compared exactly, which works because the texts use
        // numbers such as 0.25 and -1.5 that a float holds without rounding.
        const CSampler::CTypedConstant<float> CSampler::*floats[] = {&CSampler::mRGBScale, &CSampler::mAlphaScale,
                                                                     &CSampler::mUOffset, &CSampler::mVOffset,
                                                                     &CSampler::mLODBias};
        for (auto f : floats) {
            EXPECT_EQ((a.*f).mName, (b.*f).mName);
            EXPECT_EQ((a.*f).mLocal, (b.*f).mLocal);
            EXPECT_EQ((a.*f).mValue, (b.*f).mValue);
        }
    }

    // Stopped only in `TearDown`, by which time the descriptions and resources local to a test
    // body are already destroyed.
    programtest::CRuntime mRuntime;
};

// A constant is an array of name, local flag and optional default, so `[ UOff 0 0.25 ]` is a
// non-local offset of 0.25; for the texture the third element is the coordinate slot. The first
// stage uses the texture and the primary colour, the second only the previous stage and a
// constant, so between them they reach the named fields of a sampler. Several tests depend on the
// exact entries, including which ones omit the default.
const char kTwoStages[] = R"({
  .Samplers [
    { .Combiner { .RGB { .Operation Modulate .Src0 Texture .Src1 PrimaryColor .Operand1 Inv }
                  .Alpha { .Operation Replace .Src0 Texture } }
      .Texture [ Diffuse 1 TexUV0 ]
      .UOffset [ UOff 0 0.25 ]
      .VOffset [ VOff 1 ]
      .LODBias [ Bias 1 -1.5 ]
      .TexGen [ Gen 1 Sphere ]
      .RGBScale [ Scale 1 2.0 ]
    }
    { .Combiner { .RGB { .Operation Add .Src0 Previous .Src1 Constant }
                  .Alpha { .Operation Modulate .Src0 Previous .Src1 Constant .Src2 NotUsed .Operand2 Std } }
      .Constant [ Tint 0 < 1.0 0.5 0.25 0.125 > ]
      .AlphaScale [ AScale 1 ]
    }
  ]
})";

} // namespace

TEST_F(FixedFuncFormat, CombinerBytesFollowTheNibbleLayout)
{
    // Interpolate is 7, and the nibbles follow from Texture 1, Constant 2, Previous 4, Std 1 and
    // Inv 2. Source 1 (4) above source 0 (1) gives 0x41, and operand 2 (2) above operand 1 (1)
    // gives 0x21.
    const TPart part(TCombiner::Interpolate, TCombiner::Texture, TCombiner::Previous, TCombiner::Constant,
                     TCombiner::Inv, TCombiner::Std, TCombiner::Inv);
    EXPECT_EQ(part.mBytes[0], 7u);
    EXPECT_EQ(part.mBytes[1], 0x41u); // source 1 high, source 0 low
    EXPECT_EQ(part.mBytes[2], 0x22u); // operand 0 high, source 2 low
    EXPECT_EQ(part.mBytes[3], 0x21u); // operand 2 high, operand 1 low
    TCombiner c;
    c.SetRGB(part);
    c.SetAlpha(TPart(TCombiner::Replace, TCombiner::PrimaryColor));
    std::uint8_t bytes[8];
    // The four RGB bytes come first, then the alpha bytes. Byte 4 is therefore the alpha
    // operation, Replace as 1, and byte 5 is 0x53: the omitted source 1 became NotUsed (5) above
    // PrimaryColor (3).
    c.GetBytes(bytes);
    EXPECT_EQ(bytes[0], 7u);
    EXPECT_EQ(bytes[3], 0x21u);
    EXPECT_EQ(bytes[4], 1u);
    EXPECT_EQ(bytes[5], 0x53u);
    EXPECT_EQ(c.RGB().GetSource(2), TCombiner::Constant);
    EXPECT_EQ(c.RGB().GetOperand(0), TCombiner::Inv);
    EXPECT_TRUE(c.UsesSource(TCombiner::PrimaryColor));
    // Sources left out of the constructor are stored as NotUsed, which is a different value from
    // SrcUnset.
    EXPECT_FALSE(c.UsesSource(TCombiner::SrcUnset));

    CSampler s;
    // Only the alpha half names PrimaryColor, so this also shows that either half is enough to set
    // bit 5.
    s.SetCombiner(c);
    EXPECT_EQ(s.mFlags, 1u << 5);
    s.SetCombiner(TCombiner()); // the colour bit is never cleared
    EXPECT_EQ(s.mFlags, 1u << 5);
}

TEST_F(FixedFuncFormat, ReadsEverySamplerField)
{
    CFPProgramDesc d;
    ASSERT_TRUE(Load(kTwoStages, d));
    ASSERT_EQ(d.GetSamplers().size(), 2u);
    const CSampler& s0 = d.GetSamplers()[0];
    // Bit 5 comes from PrimaryColor as source 1, bit 6 from the texture's slot TexUV0. `Load`
    // derives both.
    EXPECT_EQ(s0.mFlags, (1u << 5) | (1u << 6));
    EXPECT_EQ(s0.mCombiner.RGB().GetOperation(), TCombiner::Modulate);
    EXPECT_EQ(s0.mCombiner.RGB().GetSource(1), TCombiner::PrimaryColor);
    // The text gives neither Src2 nor Operand2 for this half, so the source falls back to NotUsed
    // and the operand to Std.
    EXPECT_EQ(s0.mCombiner.RGB().GetSource(2), TCombiner::NotUsed);
    EXPECT_EQ(s0.mCombiner.RGB().GetOperand(1), TCombiner::Inv);
    EXPECT_EQ(s0.mCombiner.RGB().GetOperand(2), TCombiner::Std);
    EXPECT_EQ(s0.mTexture.mName, HStrNS("diffuse")); // ids compare in any case
    EXPECT_TRUE(s0.mTexture.mLocal);
    EXPECT_EQ(s0.mTexCoordSlot, 6u);
    EXPECT_FALSE(s0.mUOffset.mLocal);
    EXPECT_EQ(s0.mUOffset.mValue, 0.25f);
    EXPECT_EQ(s0.mVOffset.mValue, 0.0f); // no element 2: the default
    EXPECT_EQ(s0.mLODBias.mValue, -1.5f);
    EXPECT_EQ(s0.mTexGen.mValue, HStrNS("Sphere"));
    EXPECT_EQ(s0.mRGBScale.mValue, 2.0f);
    EXPECT_FALSE(s0.mConstant.IsSet());

    const CSampler& s1 = d.GetSamplers()[1];
    // This stage names neither PrimaryColor nor a texture, so there is nothing to set a bit.
    EXPECT_EQ(s1.mFlags, 0u);
    EXPECT_FALSE(s1.mTexture.IsSet());
    EXPECT_EQ(s1.mConstant.mName, HStrNS("Tint"));
    EXPECT_FALSE(s1.mConstant.mLocal);
    EXPECT_EQ(s1.mConstant.mValue, TColor(1.0f, 0.5f, 0.25f, 0.125f));
    EXPECT_EQ(s1.mAlphaScale.mValue, 1.0f); // no element 2: 1.0 for scales
}

TEST_F(FixedFuncFormat, FixedLevelAndTopLevelReadAlike)
{
    CFPProgramDesc top, nested;
    ASSERT_TRUE(Load(kTwoStages, top));
    // The same text is wrapped as the value of "Fixed", so any difference can only come from the
    // extra level.
    ASSERT_TRUE(Load(std::string("{ .Fixed ") + kTwoStages + " }", nested));
    ASSERT_EQ(nested.GetSamplers().size(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) ExpectSame(top.GetSamplers()[i], nested.GetSamplers()[i]);

    // An empty "Fixed" falls back to the node itself.
    CFPProgramDesc fallback;
    // "Fixed" is present but has no samplers, so the one beside it must be found.
    ASSERT_TRUE(
        Load(R"({ .Fixed { } .Samplers [ { .Combiner { .RGB { .Operation Add } .Alpha { .Operation Add } } } ] })",
             fallback));
    EXPECT_EQ(fallback.GetSamplers().size(), 1u);
}

TEST_F(FixedFuncFormat, EmptyOrMissingSamplersLoadAsNone)
{
    for (const char* doc : {"{ }", "{ .Samplers [ ] }", "{ .Fixed { .Samplers [ ] } }", "[ 1 2 ]", "{ .Samplers 5 }"}) {
        CFPProgramDesc d;
        // The description is filled first, so an empty result proves that `Load` discards the two
        // old samplers instead of leaving them. This also holds for a root that is an array and
        // for a "Samplers" that is a number.
        ASSERT_TRUE(Load(kTwoStages, d));
        EXPECT_TRUE(Load(doc, d)) << doc;
        EXPECT_TRUE(d.GetSamplers().empty()) << doc;
    }
}

TEST_F(FixedFuncFormat, AnOperationAloneTakesUnusedSourcesAndStandardOperands)
{
    CFPProgramDesc d;
    // The lower-case "dot3" is deliberate: operation ids match in any case, like names.
    ASSERT_TRUE(Load("{ .Samplers [ { .Combiner { .RGB { .Operation dot3 } .Alpha { .Operation Replace } } } ] }", d));
    const TPart rgb = d.GetSamplers()[0].mCombiner.RGB();
    EXPECT_EQ(rgb.GetOperation(), TCombiner::Dot3);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(rgb.GetSource(i), TCombiner::NotUsed);
        EXPECT_EQ(rgb.GetOperand(i), TCombiner::Std);
    }
}

TEST_F(FixedFuncFormat, MalformedSamplersFailAndLaterOnesStayFresh)
{
    // The valid sampler uses PrimaryColor so that having been read leaves a visible mark, bit 5 in
    // its flags.
    const std::string ok =
        "{ .Combiner { .RGB { .Operation Replace .Src0 PrimaryColor } .Alpha { .Operation Replace } } }";
    // The two bad texture entries need a combiner with Texture as a source. Without it the entry
    // would be skipped unread and the load would succeed.
    const struct {
        const char* what;
        std::string sampler;
    } cases[] = {
        {"no combiner", "{ }"},
        {"no alpha", "{ .Combiner { .RGB { .Operation Replace .Src0 PrimaryColor } } }"},
        {"no operation", "{ .Combiner { .RGB { .Src0 Texture } .Alpha { .Operation Add } } }"},
        {"unknown operation", "{ .Combiner { .RGB { .Operation Mix } .Alpha { .Operation Add } } }"},
        {"unknown source", "{ .Combiner { .RGB { .Operation Add .Src1 Lamp } .Alpha { .Operation Add } } }"},
        {"unknown operand", "{ .Combiner { .RGB { .Operation Add .Operand2 Neg } .Alpha { .Operation Add } } }"},
        {"combiner not a dictionary", "{ .Combiner [ 1 2 ] }"},
        {"unknown slot", "{ .Combiner { .RGB { .Operation Replace .Src0 Texture } .Alpha { .Operation Add } } "
                         ".Texture [ Diffuse 1 Color0 ] }"},
        {"texture without slot", "{ .Combiner { .RGB { .Operation Replace .Src0 Texture } .Alpha { .Operation Add } } "
                                 ".Texture [ Diffuse 1 ] }"},
        {"texgen without mode", "{ .Combiner { .RGB { .Operation Add } .Alpha { .Operation Add } } .TexGen [ G 1 ] }"},
        {"empty float constant", "{ .Combiner { .RGB { .Operation Add } .Alpha { .Operation Add } } .RGBScale [ ] }"},
        {"float constant not an array",
         "{ .Combiner { .RGB { .Operation Add } .Alpha { .Operation Add } } .UOffset 3 }"},
    };
    for (const auto& c : cases) {
        CFPProgramDesc d;
        // The bad sampler sits between two identical good ones. The first must be loaded, while
        // the third exists in the array but keeps its initial state: flags 0 and operation 0. So
        // reading stops at the first failure, after the array has its full size.
        EXPECT_FALSE(Load("{ .Samplers [ " + ok + " " + c.sampler + " " + ok + " ] }", d)) << c.what;
        ASSERT_EQ(d.GetSamplers().size(), 3u) << c.what;
        EXPECT_EQ(d.GetSamplers()[0].mFlags, 1u << 5) << c.what;
        const CSampler& fresh = d.GetSamplers()[2];
        EXPECT_EQ(fresh.mFlags, 0u) << c.what;
        EXPECT_EQ(fresh.mCombiner.RGB().GetOperation(), 0u) << c.what;
    }
}

TEST_F(FixedFuncFormat, TheColourBitSurvivesAFailedAlphaCombiner)
{
    CFPProgramDesc d;
    EXPECT_FALSE(Load("{ .Samplers [ { .Combiner { .RGB { .Operation Modulate .Src0 Texture .Src1 PrimaryColor } "
                      ".Alpha { .Operation Bogus } } } ] }",
                      d));
    // The RGB half is read before the alpha half fails, and the bit it caused is not taken back.
    EXPECT_EQ(d.GetSamplers()[0].mFlags, 1u << 5);
}

TEST_F(FixedFuncFormat, EntriesThatNoSourceUsesAreIgnoredOrDropped)
{
    // No source names Texture or Constant: those entries are not read, and
    // Save drops the texture-side constants that Load still read.
    CFPProgramDesc d;
    ASSERT_TRUE(Load(
        R"({ .Samplers [ { .Combiner { .RGB { .Operation Replace .Src0 PrimaryColor } .Alpha { .Operation Replace } }
        .Texture [ Diffuse 1 TexUV1 ] .Constant [ Tint 1 < 1. 1. 1. 1. > ] .UOffset [ U 1 0.5 ] .TexGen [ G 1 Sphere ]
        .RGBScale [ S 1 3. ] } ] })",
        d));
    const CSampler& s = d.GetSamplers()[0];
    EXPECT_FALSE(s.mTexture.IsSet());
    EXPECT_FALSE(s.mConstant.IsSet());
    // The skipped texture entry adds no slot bit; only the PrimaryColor source counts.
    EXPECT_EQ(s.mFlags, 1u << 5);
    EXPECT_EQ(s.mUOffset.mValue, 0.5f);
    EXPECT_TRUE(s.mTexGen.IsSet());

    CFPProgramDesc back;
    // The offset and texture generation are lost on the way because the sampler has no texture.
    // The RGB scale does not depend on one and comes back as 3.
    RoundTrip(d, back);
    const CSampler& b = back.GetSamplers()[0];
    EXPECT_FALSE(b.mUOffset.IsSet());
    EXPECT_FALSE(b.mTexGen.IsSet());
    EXPECT_EQ(b.mRGBScale.mValue, 3.0f);
}

TEST_F(FixedFuncFormat, IntegerFloatValuesAreConverted)
{
    CFPProgramDesc d;
    // Numbers without a decimal point are parsed as integers, and a negative one must keep its
    // sign.
    ASSERT_TRUE(Load("{ .Samplers [ { .Combiner { .RGB { .Operation Add } .Alpha { .Operation Add } } "
                     ".RGBScale [ S 1 2 ] .AlphaScale [ A 0 -3 ] } ] }",
                     d));
    EXPECT_EQ(d.GetSamplers()[0].mRGBScale.mValue, 2.0f);
    EXPECT_EQ(d.GetSamplers()[0].mAlphaScale.mValue, -3.0f);
}

TEST_F(FixedFuncFormat, SaveThenLoadGivesTheSameDescription)
{
    CFPProgramDesc d;
    ASSERT_TRUE(Load(kTwoStages, d));
    // The slot of every id, and a texture and colour without names.
    for (std::uint32_t slot : {1u, 2u, 3u, 4u, 7u}) {
        CSampler s = d.GetSamplers()[0];
        s.mTexCoordSlot = slot;
        // The flags are rebuilt by hand to match the new slot. With the old bit 6 left in, the
        // comparison would fail, since `Load` sets only the bit of the slot it reads.
        s.mFlags = (1u << 5) | (1u << slot);
        ASSERT_NE(d.GetSamplers().push_back(s), nullptr);
    }
    CSampler unnamed = d.GetSamplers()[1];
    unnamed.mConstant.mName = HStrNS();
    unnamed.mConstant.mValue = TColor(1.0f, 1.0f, 1.0f, 1.0f);
    ASSERT_NE(d.GetSamplers().push_back(unnamed), nullptr);

    CFPProgramDesc back;
    RoundTrip(d, back);
    // Two loaded stages, five slot variants and the unnamed colour make eight samplers.
    ASSERT_EQ(back.GetSamplers().size(), d.GetSamplers().size());
    for (std::uint32_t i = 0; i < d.GetSamplers().size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSame(d.GetSamplers()[i], back.GetSamplers()[i]);
    }
}

TEST_F(FixedFuncFormat, SaveWritesKeysInOrderAndStopsAtInvalidValues)
{
    CFPProgramDesc d;
    ASSERT_TRUE(Load(kTwoStages, d));
    {
        qor::res::EditRes er;
        qor::res::EditResRef root = er.GetRoot();
        ASSERT_TRUE(d.Save(root));
        // The binarized resource is inspected directly, because reading it through `Load` would
        // hide key order and value types.
        CUnmanagedRes res;
        ASSERT_TRUE(er.Binarize(res));
        const CResLock s0 = CResLock(&res).DictFind(HStrNS("Samplers")).ArrayVal(0);
        const char* order[] = {"Combiner", "Texture", "UOffset", "VOffset", "LODBias", "TexGen", "RGBScale"};
        ASSERT_EQ(s0.GetCount(), 7u);
        for (std::uint32_t i = 0; i < 7; ++i) EXPECT_STREQ(s0.DictKey(i).AsChar(""), order[i]);
        const CResLock rgb = s0.DictFind(HStrNS("Combiner")).DictFind(HStrNS("RGB"));
        const char* keys[] = {"Operation", "Src0", "Src1", "Src2", "Operand0", "Operand1", "Operand2"};
        // The text gave four of these keys; `Save` writes the defaults for the other three as
        // well.
        ASSERT_EQ(rgb.GetCount(), 7u);
        for (std::uint32_t i = 0; i < 7; ++i) EXPECT_STREQ(rgb.DictKey(i).AsChar(""), keys[i]);
        EXPECT_EQ(s0.DictFind(HStrNS("Texture")).ArrayVal(1).GetType(), qor::res::eUnsigned);
        EXPECT_EQ(s0.DictFind(HStrNS("UOffset")).ArrayVal(2).GetType(), qor::res::eFloat);
    }

    // Each entry breaks one field of a sampler that was just saved successfully, so the refusal
    // has a single cause. Source 6 and operand 3 lie one above the highest valid values, NotUsed
    // (5) and Inv (2). A combiner half is copied out, changed and set again.
    const struct {
        const char* what;
        void (*spoil)(CSampler&);
    } cases[] = {
        {"operation 0",
         [](CSampler& s) {
             TPart p = s.mCombiner.RGB();
             p.SetOperation(0);
             s.mCombiner.SetRGB(p);
         }},
        {"operation 10",
         [](CSampler& s) {
             TPart p = s.mCombiner.Alpha();
             p.SetOperation(10);
             s.mCombiner.SetAlpha(p);
         }},
        {"source 6",
         [](CSampler& s) {
             TPart p = s.mCombiner.RGB();
             p.SetSource(2, 6);
             s.mCombiner.SetRGB(p);
         }},
        {"operand 3",
         [](CSampler& s) {
             TPart p = s.mCombiner.Alpha();
             p.SetOperand(1, 3);
             s.mCombiner.SetAlpha(p);
         }},
        {"colour slot", [](CSampler& s) { s.mTexCoordSlot = 5; }},
        {"bone slot", [](CSampler& s) { s.mTexCoordSlot = 8; }},
    };
    for (const auto& c : cases) {
        // A new copy for each case keeps one broken value from carrying over to the next.
        CFPProgramDesc spoilt = d;
        c.spoil(spoilt.GetSamplers()[0]);
        qor::res::EditRes er;
        qor::res::EditResRef root = er.GetRoot();
        EXPECT_FALSE(spoilt.Save(root)) << c.what;
    }
}

TEST_F(FixedFuncFormat, TheKeyFollowsNamesFlagsAndTablesButNotDefaults)
{
    CFPProgramDesc d;
    ASSERT_TRUE(Load(kTwoStages, d));
    const auto base = d.ComputeID(nullptr);
    EXPECT_EQ(CFPProgramDesc(d).ComputeID(nullptr), base);

    // Only default values change here, not names or flags, so two descriptions that differ just in
    // defaults share a key.
    CFPProgramDesc values = d;
    values.GetSamplers()[0].mUOffset.mValue = 9.0f;
    values.GetSamplers()[1].mConstant.mValue = TColor();
    values.GetSamplers()[0].mTexGen.mValue = HStrNS("None");
    EXPECT_EQ(values.ComputeID(nullptr), base);

    // Each change touches one part of the key. The slot case leaves the flags alone, so the slot
    // must count by itself, and the combiner case flips a single bit, which is certain to differ
    // from the old word.
    const struct {
        const char* what;
        void (*change)(CFPProgramDesc&);
    } cases[] = {
        {"texture name", [](CFPProgramDesc& x) { x.GetSamplers()[0].mTexture.mName = HStrNS("Other"); }},
        {"texture flag", [](CFPProgramDesc& x) { x.GetSamplers()[0].mTexture.mLocal = false; }},
        {"slot", [](CFPProgramDesc& x) { x.GetSamplers()[0].mTexCoordSlot = 7; }},
        {"offset flag", [](CFPProgramDesc& x) { x.GetSamplers()[0].mUOffset.mLocal = true; }},
        {"scale name", [](CFPProgramDesc& x) { x.GetSamplers()[1].mAlphaScale.mName = HStrNS("Other"); }},
        {"colour unnamed", [](CFPProgramDesc& x) { x.GetSamplers()[1].mConstant.mName = HStrNS(); }},
        {"flags", [](CFPProgramDesc& x) { x.GetSamplers()[1].mFlags = 1; }},
        {"combiner", [](CFPProgramDesc& x) { x.GetSamplers()[1].mCombiner.mWords[1] ^= 0x100; }},
        {"one sampler less", [](CFPProgramDesc& x) { x.GetSamplers().pop_back(); }},
    };
    for (const auto& c : cases) {
        CFPProgramDesc changed = d;
        c.change(changed);
        EXPECT_FALSE(changed.ComputeID(nullptr) == base) << c.what;
    }

    // Without a texture, the texture-side constants are not part of the key.
    CFPProgramDesc a = d, b = d;
    // Both copies lose the texture name, so the bias name is the only difference left between
    // them.
    a.GetSamplers()[0].mTexture.mName = HStrNS();
    b.GetSamplers()[0].mTexture.mName = HStrNS();
    b.GetSamplers()[0].mLODBias.mName = HStrNS("Elsewhere");
    EXPECT_EQ(a.ComputeID(nullptr), b.ComputeID(nullptr));
}
