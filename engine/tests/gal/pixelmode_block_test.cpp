// Pixel modes: the id over the record's image, reading pixel-mode blocks of
// shader resources and writing them back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "gal/PixelMode.h"
#include "gal/galGID.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/strings/crc32.h"

namespace {

using qor::gal::TPixelMode;
using qor::res::CResLock;
using qor::res::CUnmanagedRes;
using qor::res::EditRes;
using qor::res::EditResRef;
using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
using Stencil = TPixelMode::TStencilMode;

// The two helpers meet in CUnmanagedRes: Parse fills one from text and SaveTo fills one from a
// record, so the tests read both kinds through the same CResLock.
class PixelModeTest : public ::testing::Test {
protected:
    // Init runs before each test of the fixture and nothing here undoes it, so it has to return
    // true on repeated calls as well.
    void SetUp() override { ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init()); }

    // A resource parsed from text notation.
    static bool Parse(const std::string& text, CUnmanagedRes& res)
    {
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned>(text.size()));
        return qor::res::CTextParser::Load(&in, res);
    }

    // Writes `mode` as a block and binarizes it into `res`.
    static bool SaveTo(const TPixelMode& mode, CUnmanagedRes& res)
    {
        // SavePixelMode writes its keys into the root of an editable tree, and Binarize then turns
        // that tree into the form CResLock reads. A false from either step is returned, so callers
        // must assert on the result before locking `res`.
        EditRes edit;
        EditResRef root = edit.GetRoot();
        if (!SavePixelMode(mode, root)) return false;
        return edit.Binarize(res);
    }
};

// Puts the word together byte by byte, so the result doesn't depend on the host's byte order:
// bytes 0C 0D 0E 0F give 0x0F0E0D0C. The top byte is widened to unsigned before the shift, because
// shifting an int left by 24 would reach the sign bit for values from 0x80 up.
std::uint32_t Word(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }

TEST_F(PixelModeTest, DefaultsAndStencilDefaults)
{
    const TPixelMode m;
    EXPECT_TRUE(m.mDepthWrite);
    EXPECT_EQ(m.mDepthFunc, TPixelMode::Less);
    EXPECT_EQ(m.mBlendMode, TPixelMode::None);
    EXPECT_FALSE(m.mAlphaTest);
    EXPECT_EQ(m.mAlphaFunc, TPixelMode::Equal);
    EXPECT_EQ(m.mAlphaRef, 255u);
    EXPECT_EQ(m.mCullFace, TPixelMode::Back);
    EXPECT_EQ(m.mColorMask, 0xFFFFFFFFu);
    EXPECT_FALSE(m.mStencilEnabled);
    // The arguments are three operations, the compare function, the value and the mask. By default
    // both faces let everything through and keep the stencil buffer as it is.
    const Stencil expected(TPixelMode::Keep, TPixelMode::Keep, TPixelMode::Keep, TPixelMode::Always, 0, 0xFFFFFFFFu);
    EXPECT_EQ(m.mFrontStencil, expected);
    EXPECT_EQ(m.mBackStencil, expected);
    EXPECT_TRUE(m.mFog);
}

// The image the id is computed over (and that variations hash) has a fixed
// little-endian layout with zero filler; the id is the complement of a
// register started at 0.
TEST_F(PixelModeTest, ImageLayoutAndId)
{
    // Every field gets a value other than its default, and the two stencils differ in all six of
    // their words, so a field left out or written at another field's offset shows up below.
    TPixelMode m(false, TPixelMode::GEqual, TPixelMode::Burn, true, TPixelMode::Greater, 0.5f, TPixelMode::FrontAndBack,
                 0x0F0E0D0Cu, true,
                 Stencil(TPixelMode::Zero, TPixelMode::Incr, TPixelMode::Invert, TPixelMode::NotEqual, 7, 0xABu),
                 Stencil(TPixelMode::Replace, TPixelMode::Decr, TPixelMode::Decr_Wrap, TPixelMode::Never, 9, 0xCDu),
                 false);
    unsigned char image[TPixelMode::kImageSize];
    // The id is set to 0 while the image is taken and put back afterwards. The first word is thus
    // checked with a zero id, and the id made by the constructor is still there for the last
    // comparison.
    const std::uint32_t id = m.mID;
    m.mID = 0;
    m.ComputeImage(image);
    m.mID = id;

    EXPECT_EQ(Word(image + 0), 0u);
    EXPECT_EQ(Word(image + 4), 0u); // depth write false, filler zero
    EXPECT_EQ(Word(image + 8), 6u);
    EXPECT_EQ(Word(image + 12), 2u);
    EXPECT_EQ(Word(image + 16), 1u); // alpha test, filler zero
    EXPECT_EQ(Word(image + 20), 5u);
    // The reference is stored already scaled: 0.5 x 255 = 127.5, cut to 127.
    EXPECT_EQ(Word(image + 24), 127u);
    EXPECT_EQ(Word(image + 28), 2u);
    // Four different bytes, so a swapped byte order could not pass unnoticed.
    EXPECT_EQ(Word(image + 32), 0x0F0E0D0Cu);
    EXPECT_EQ(Word(image + 36), 1u);
    // Same order as the Stencil constructor's arguments. The numbers are the enumerators' values,
    // for instance Zero 1, Incr 3, Invert 7 and NotEqual 3 for the front, so renumbering an
    // enumeration changes the image and with it the ids.
    const std::uint32_t front[] = {1, 3, 7, 3, 7, 0xAB};
    const std::uint32_t back[] = {2, 5, 6, 0, 9, 0xCD};
    for (int i = 0; i < 6; ++i) {
        // The front words lie at offsets 40 to 60 and the back words at 64 to 84, which leaves 88
        // for the fog flag.
        EXPECT_EQ(Word(image + 40 + 4 * i), front[i]) << i;
        EXPECT_EQ(Word(image + 64 + 4 * i), back[i]) << i;
    }
    EXPECT_EQ(Word(image + 88), 0u);

    // The constructor must have computed the id itself, since ComputeID is not called in this
    // test.
    EXPECT_EQ(m.mID, ~qor::vyn::UpdateCRC32(0u, image, TPixelMode::kImageSize));
}

TEST_F(PixelModeTest, EveryFieldChangesTheId)
{
    const TPixelMode base;
    // Two records with equal fields must agree on the id, otherwise the inequalities below would
    // prove nothing.
    EXPECT_EQ(TPixelMode().mID, base.mID);
    // Each entry moves one field away from its default. A change to the value a field already has
    // would leave the id equal and fail the test, so keep these in step with the constructor's
    // defaults.
    const std::function<void(TPixelMode&)> changes[] = {
        [](TPixelMode& m) { m.mDepthWrite = false; },
        [](TPixelMode& m) { m.mDepthFunc = TPixelMode::Always; },
        [](TPixelMode& m) { m.mBlendMode = TPixelMode::Additive; },
        [](TPixelMode& m) { m.mAlphaTest = true; },
        [](TPixelMode& m) { m.mAlphaFunc = TPixelMode::Less; },
        [](TPixelMode& m) { m.mAlphaRef = 254; },
        [](TPixelMode& m) { m.mCullFace = TPixelMode::CullNone; },
        [](TPixelMode& m) { m.mColorMask = 0x00FFFFFFu; },
        [](TPixelMode& m) { m.mStencilEnabled = true; },
        [](TPixelMode& m) { m.mFrontStencil.mValue = 1; },
        [](TPixelMode& m) { m.mBackStencil.mMask = 0xFFu; },
        [](TPixelMode& m) { m.mFog = false; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        TPixelMode m;
        changes[i](m);
        // The lambdas write the members directly, which doesn't touch mID, so the id has to be
        // recomputed by hand.
        m.ComputeID();
        EXPECT_NE(m.mID, base.mID) << "change " << i;
    }
}

TEST_F(PixelModeTest, AlphaReferenceScale)
{
    EXPECT_EQ(TPixelMode(true, TPixelMode::Less, TPixelMode::None, false, TPixelMode::Equal, 0.5f).mAlphaRef, 127u);
    EXPECT_EQ(qor::gal::AlphaRefFromFloat(1.0f), 255u);
    EXPECT_EQ(qor::gal::AlphaRefFromFloat(0.0f), 0u);
    // Negative numbers and NaN have to be caught before the conversion, since turning them
    // straight into an unsigned integer is undefined in C++.
    EXPECT_EQ(qor::gal::AlphaRefFromFloat(-0.5f), 0u);
    EXPECT_EQ(qor::gal::AlphaRefFromFloat(std::nanf("")), 0u);
    // Large values stop at 4294967040, the greatest float below 2^32. A limit of 0xFFFFFFFF would
    // round up to 2^32 as a float and no longer fit the integer.
    EXPECT_EQ(qor::gal::AlphaRefFromFloat(1e30f), 0xFFFFFF00u);
}

// Blocks that load, each with what it must give compared with a default record.
TEST_F(PixelModeTest, LoadBlocks)
{
    // Keys missing from a block leave the field as it was, so `expect` names just the differences
    // from a default record. In the last case `+5` and `2.0` are not unsigned numbers: the value
    // stays 0 and the mask all ones, yet the block loads and StencilFail is still taken.
    const struct {
        const char* name;
        const char* text;
        std::function<void(TPixelMode&)> expect; // applied to a default record
    } cases[] = {
        {"empty block keeps everything", "{ }", [](TPixelMode&) {}},
        {"enumerations", "{ .DepthFunc GEqual .BlendMode Additive .AlphaFunc NotEqual .CullFace None }",
         [](TPixelMode& m) {
             m.mDepthFunc = TPixelMode::GEqual;
             m.mBlendMode = TPixelMode::Additive;
             m.mAlphaFunc = TPixelMode::NotEqual;
             m.mCullFace = TPixelMode::CullNone;
         }},
        {"ids in any letter case", "{ .blendmode MODULATE .cullface frontandback }",
         [](TPixelMode& m) {
             m.mBlendMode = TPixelMode::Modulate;
             m.mCullFace = TPixelMode::FrontAndBack;
         }},
        {"flags, reference and mask",
         "{ .AlphaEnabled 1 .Fog 0 .AlphaRef 0.5 .DepthWrite 0 .StencilEnabled 1 .ColorMask 0xFF00 }",
         [](TPixelMode& m) {
             m.mAlphaTest = true;
             m.mFog = false;
             m.mAlphaRef = 127;
             m.mDepthWrite = false;
             m.mStencilEnabled = true;
             m.mColorMask = 0xFF00;
         }},
        {"negative reference gives 0", "{ .AlphaRef -2.0 }", [](TPixelMode& m) { m.mAlphaRef = 0; }},
        {"one stencil for both faces, StencilBack ignored",
         "{ .StencilMode { .Func Never } .StencilBack { .Func Less } }",
         [](TPixelMode& m) {
             // StencilMode sets both faces, and once it is present the Less in StencilBack has no
             // effect.
             m.mFrontStencil.mFunc = TPixelMode::Never;
             m.mBackStencil.mFunc = TPixelMode::Never;
         }},
        {"only the back stencil", "{ .StencilBack { .DepthPass Incr_Wrap .Value 3 .Mask 0x0F } }",
         [](TPixelMode& m) {
             // The front face has no key of its own here and must keep its defaults.
             m.mBackStencil.mDepthPass = TPixelMode::Incr_Wrap;
             m.mBackStencil.mValue = 3;
             m.mBackStencil.mMask = 0x0F;
         }},
        {"stencil numbers only as unsigned", "{ .StencilFront { .Value +5 .Mask 2.0 .StencilFail Zero } }",
         [](TPixelMode& m) { m.mFrontStencil.mStencilFail = TPixelMode::Zero; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CUnmanagedRes res;
        // A failed ASSERT ends the whole test, not just this case; the trace above tells which
        // case it was.
        ASSERT_TRUE(Parse(c.text, res));
        TPixelMode loaded;
        loaded.mID = 0; // must be recomputed
        ASSERT_TRUE(LoadPixelMode(loaded, CResLock(&res)));
        TPixelMode expected;
        c.expect(expected);
        // The id takes part in the comparison, so the expected record needs a fresh one after its
        // fields were changed.
        expected.ComputeID();
        EXPECT_EQ(loaded, expected);
    }
}

// Absent stencil keys take the stencil defaults, not what the record held.
TEST_F(PixelModeTest, StencilDictionaryStartsFromDefaults)
{
    CUnmanagedRes res;
    ASSERT_TRUE(Parse("{ .StencilMode { .Func Never } }", res));
    TPixelMode m;
    // None of these values is a default, so any that survived the load would be seen.
    m.mFrontStencil = Stencil(TPixelMode::Zero, TPixelMode::Zero, TPixelMode::Zero, TPixelMode::Less, 9, 1);
    ASSERT_TRUE(LoadPixelMode(m, CResLock(&res)));
    const Stencil expected(TPixelMode::Keep, TPixelMode::Keep, TPixelMode::Keep, TPixelMode::Never, 0, 0xFFFFFFFFu);
    EXPECT_EQ(m.mFrontStencil, expected);
    EXPECT_EQ(m.mBackStencil, expected);
}

TEST_F(PixelModeTest, InvalidBlocksAreRefused)
{
    // Each text is valid notation and must parse. The refusal has to come from LoadPixelMode,
    // which rejects a wrong type as well as an unknown name.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"unknown function", "{ .DepthFunc Sometimes }"},
        {"a text is not an id", "{ .DepthFunc \"Less\" }"},
        {"a number is not an id", "{ .BlendMode 1 }"},
        {"cull value of another enumeration", "{ .CullFace Additive }"},
        {"bad stencil operation", "{ .StencilMode { .DepthFail Explode } }"},
        {"stencil block that is no dictionary", "{ .StencilFront 5 }"},
        {"bad back stencil", "{ .StencilBack { .Func 7 } }"},
        {"block that is no dictionary", "[ 1 2 ]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CUnmanagedRes res;
        ASSERT_TRUE(Parse(c.text, res));
        TPixelMode m;
        EXPECT_FALSE(LoadPixelMode(m, CResLock(&res)));
    }
    TPixelMode m;
    EXPECT_FALSE(LoadPixelMode(m, CResLock())); // nothing locked
    // With nothing to read, no field may change, unlike a block refused halfway.
    EXPECT_EQ(m, TPixelMode());
}

// A refused block leaves what was read before it changed and the id stale.
TEST_F(PixelModeTest, RefusedBlockKeepsEarlierFieldsAndOldId)
{
    CUnmanagedRes res;
    // The enumerations are read before the flags: Greater is taken, Nonsense stops the load, and
    // `.Fog 0` is never reached, so fog stays on.
    ASSERT_TRUE(Parse("{ .DepthFunc Greater .BlendMode Nonsense .Fog 0 }", res));
    TPixelMode m;
    const std::uint32_t id = m.mID;
    EXPECT_FALSE(LoadPixelMode(m, CResLock(&res)));
    EXPECT_EQ(m.mDepthFunc, TPixelMode::Greater);
    EXPECT_EQ(m.mBlendMode, TPixelMode::None);
    EXPECT_TRUE(m.mFog);
    // The id still belongs to the fields as they were before the load and no longer matches
    // mDepthFunc, so it can't be used to identify the record after a refusal.
    EXPECT_EQ(m.mID, id);
}

TEST_F(PixelModeTest, SaveWritesKeysInOrder)
{
    TPixelMode m;
    // One differing word is enough to make the saver write StencilFront and StencilBack instead of
    // a single StencilMode.
    m.mBackStencil.mMask = 0x7F; // faces differ only in the mask
    m.ComputeID();
    CUnmanagedRes res;
    ASSERT_TRUE(SaveTo(m, res));
    const CResLock root(&res);
    const char* keys[] = {"DepthFunc",    "BlendMode", "AlphaFunc", "CullFace",   "StencilFront",   "StencilBack",
                          "AlphaEnabled", "Fog",       "AlphaRef",  "DepthWrite", "StencilEnabled", "ColorMask"};
    // The count is checked first, so an extra key fails here and the loop stays within the
    // dictionary.
    ASSERT_EQ(root.GetCount(), std::size(keys));
    for (std::uint32_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(root.DictKey(i).AsStrId(HStr()), HStr(keys[i])) << i;
    // Enumerations must be written as ids, because the loader refuses the same word as text.
    EXPECT_EQ(root(HStr("DepthFunc")).GetType(), qor::res::eId);
    EXPECT_STREQ(root(HStr("DepthFunc")).AsChar(""), "Less");
    EXPECT_STREQ(root(HStr("CullFace")).AsChar(""), "Back");
    const CResLock back = root(HStr("StencilBack"));
    const char* stencilKeys[] = {"Func", "StencilFail", "DepthFail", "DepthPass", "Value", "Mask"};
    ASSERT_EQ(back.GetCount(), std::size(stencilKeys));
    for (std::uint32_t i = 0; i < std::size(stencilKeys); ++i)
        EXPECT_EQ(back.DictKey(i).AsStrId(HStr()), HStr(stencilKeys[i])) << i;
    // The type matters as much as the number: the loader ignores stencil numbers that are not
    // unsigned, and the mask would come back as all ones.
    EXPECT_EQ(back(HStr("Mask")).GetType(), qor::res::eUnsigned);
    EXPECT_EQ(back(HStr("Mask")).AsUnsigned(0), 0x7Fu);

    // Equal faces: one "StencilMode".
    CUnmanagedRes same;
    ASSERT_TRUE(SaveTo(TPixelMode(), same));
    EXPECT_FALSE(CResLock(&same)(HStr("StencilMode")).IsEmpty());
    EXPECT_TRUE(CResLock(&same)(HStr("StencilFront")).IsEmpty());
}

TEST_F(PixelModeTest, SaveWritesOutOfRangeEnumerationAsNull)
{
    TPixelMode m;
    m.mBlendMode = static_cast<TPixelMode::EBlendMode>(9);
    CUnmanagedRes res;
    ASSERT_TRUE(SaveTo(m, res));
    const CResLock value = CResLock(&res)(HStr("BlendMode"));
    // The key is present and holds null. Were it left out, the block would load and silently give
    // the default blend mode.
    EXPECT_FALSE(value.IsEmpty());
    EXPECT_EQ(value.GetType(), qor::res::eNull);
    // Such a block does not load back.
    TPixelMode back;
    EXPECT_FALSE(LoadPixelMode(back, CResLock(&res)));
}

// Every alpha reference survives / 255 on saving and x 255 on loading, and
// the whole record comes back equal, id included.
TEST_F(PixelModeTest, SaveLoadRoundTripForEveryAlphaReference)
{
    for (std::uint32_t ref = 0; ref <= 255; ++ref) {
        // The stencils differ only in their masks, so this also takes the two-key form through
        // saving and loading. The reference given here is a placeholder, set just below as an
        // integer.
        TPixelMode m(false, TPixelMode::LEqual, TPixelMode::Modulate, true, TPixelMode::GEqual, 0.0f, TPixelMode::Front,
                     0x00FF00FFu, true,
                     Stencil(TPixelMode::Replace, TPixelMode::Incr, TPixelMode::Decr, TPixelMode::Equal, 4, 0xF0),
                     Stencil(TPixelMode::Replace, TPixelMode::Incr, TPixelMode::Decr, TPixelMode::Equal, 4, 0x0F),
                     false);
        // Set directly to avoid the float scaling of the constructor. Since loading cuts off the
        // fraction, a quotient that came back as 126.99 would give 126 instead of 127, which is
        // why each value is tried.
        m.mAlphaRef = ref;
        m.ComputeID();
        CUnmanagedRes res;
        ASSERT_TRUE(SaveTo(m, res)) << ref;
        TPixelMode back;
        ASSERT_TRUE(LoadPixelMode(back, CResLock(&res))) << ref;
        ASSERT_EQ(back, m) << "alpha reference " << ref;
    }
}

} // namespace
