// Texture resource documents read into a description and checked the way an
// upload relies on, without a graphics context.
#include "gal/OpenGL_ES/TextureRes.h"

#include <gtest/gtest.h>

#include <string>

#include "res/CRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"
#include "BinDoc.h"

using namespace qor::gal;
using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

namespace {

using CDoc = qortest::CBinDoc;

class TextureRes : public ::testing::Test {
protected:
    // The hash-string manager is set up before a test parses a document or builds an HStr from
    // text.
    void SetUp() override { ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init()); }

    // Parses `text` into mDoc and reads it; the result of ReadTextureRes.
    bool Read(const std::string& text)
    {
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        // A parse error is recorded without stopping, as ASSERT cannot be used in a function that
        // returns a value; the read below still runs then.
        EXPECT_TRUE(qor::res::CTextParser::Load(&in, mDoc)) << text;
        // mDesc is not cleared between calls, which lets a test see whether a refused document
        // left the earlier values in place.
        return ReadTextureRes(qor::res::CResLock(&mDoc), mDesc);
    }

    std::uint32_t Bytes(std::uint32_t entry) const
    {
        const auto& v = mDesc.mEntries[entry];
        return static_cast<std::uint32_t>(v.mEnd - v.mBegin);
    }

    CDoc mDoc;
    TTextureResDesc mDesc;
};

// `count` binary entries of `bytes` bytes each.
std::string Levels(int count, int bytes)
{
    // Each byte takes two hex digits: Levels(2, 2) gives "[ [!1 7f7f] [!1 7f7f] ]".
    std::string s = "[";
    for (int i = 0; i < count; ++i) {
        s += " [!1 ";
        for (int b = 0; b < bytes; ++b) s += "7f";
        s += "]";
    }
    return s + " ]";
}

} // namespace

TEST_F(TextureRes, MissingKeysTakeTheirDefaults)
{
    // The eight bytes are exactly 2 x 1 texels of four bytes, so the check at the end passes with
    // no extension granted.
    ASSERT_TRUE(Read("{ .Format R8G8B8A8 .SizeX 2 .SizeY 1 .Mips [ [!1 0102030405060708] ] }"));
    EXPECT_EQ(mDesc.mType, TTextureResDesc::eTexture2D);
    EXPECT_EQ(mDesc.mFormat, HStr("R8G8B8A8"));
    EXPECT_EQ(mDesc.mSizeX, 2u);
    EXPECT_EQ(mDesc.mSizeY, 1u);
    EXPECT_EQ(mDesc.mMinFilter, Linear);
    EXPECT_EQ(mDesc.mMagFilter, Linear);
    EXPECT_EQ(mDesc.mWrapS, Repeat);
    EXPECT_EQ(mDesc.mWrapT, Repeat);
    ASSERT_EQ(mDesc.mEntryCount, 1u);
    EXPECT_EQ(Bytes(0), 8u);
    EXPECT_EQ(mDesc.mEntries[0].mBegin[7], 8u);
    EXPECT_TRUE(mDesc.mEntries[0].is<unsigned char>());
    // Slots past mEntryCount can be read and are empty.
    EXPECT_TRUE(mDesc.mEntries[1].empty());
    EXPECT_TRUE(CheckTextureRes(mDesc, 0, 0));
}

TEST_F(TextureRes, FilterAndWrapNamesMapWithFallbacks)
{
    // Lower-case nearest and clamp match as well. An unknown name falls back to Linear for a
    // filter and Repeat for a wrap, the same values as an absent key.
    struct {
        const char* text;
        EFilterType min, mag;
        EWrapType s, t;
    } const cases[] = {
        {".MinFilter Nearest .MagFilter nearest .WrapS Clamp .WrapT Mirror", Nearest, Nearest, Clamp, Mirror},
        {".MinFilter Bogus .MagFilter Linear .WrapS Bogus .WrapT clamp", Linear, Linear, Repeat, Clamp},
        // Values of another node type count as absent.
        {".MinFilter \"Nearest\" .MagFilter 0 .WrapS 1 .WrapT [ Clamp ]", Linear, Linear, Repeat, Repeat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The document has no sizes and no levels, yet reading succeeds: judging whether it can be
        // uploaded is left to CheckTextureRes.
        ASSERT_TRUE(Read(std::string("{ .Format R8G8B8A8 ") + c.text + " }"));
        EXPECT_EQ(mDesc.mMinFilter, c.min);
        EXPECT_EQ(mDesc.mMagFilter, c.mag);
        EXPECT_EQ(mDesc.mWrapS, c.s);
        EXPECT_EQ(mDesc.mWrapT, c.t);
    }
}

TEST_F(TextureRes, SizesAndFormatOfAnotherNodeTypeCountAsAbsent)
{
    // A quoted string is not an id, and neither a float nor a negative number is taken as a size,
    // so the results are an empty name and zeros.
    ASSERT_TRUE(Read("{ .Format \"R8G8B8A8\" .SizeX 4.0 .SizeY -3 .Mips [ [!1 00000000] ] }"));
    EXPECT_TRUE(mDesc.mFormat.IsEmpty());
    EXPECT_EQ(mDesc.mSizeX, 0u);
    EXPECT_EQ(mDesc.mSizeY, 0u);
    // With eTexExtAll passed, the refusal comes from the description and not from an extension.
    EXPECT_FALSE(CheckTextureRes(mDesc, eTexExtAll, 0));
}

TEST_F(TextureRes, UnknownTypesAndTooManyEntriesAreRefusedWithoutTouchingTheDescription)
{
    // Plants values that the refused documents do not contain, so a partial write would show.
    ASSERT_TRUE(Read("{ .Format R8G8B8 .SizeX 9 }"));
    for (const std::string& text :
         {std::string("{ .Type TextureVolume .Format R8G8B8A8 }"), std::string("{ .Type Texture3D .Format R8G8B8A8 }"),
          "{ .Format R8G8B8A8 .SizeX 1 .SizeY 1 .Mips " + Levels(65, 4) + " }"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Read(text));
        EXPECT_EQ(mDesc.mFormat, HStr("R8G8B8"));
        EXPECT_EQ(mDesc.mSizeX, 9u);
    }
    // 64 entries are still read.
    EXPECT_TRUE(Read("{ .Format R8G8B8A8 .SizeX 1 .SizeY 1 .Mips " + Levels(64, 4) + " }"));
    // The limit of 64 concerns reading alone; a chain this long for a 1 x 1 texture would not pass
    // CheckTextureRes.
    EXPECT_EQ(mDesc.mEntryCount, 64u);
}

TEST_F(TextureRes, CubeMapsReadWholeLevelsPerFace)
{
    // 13 entries: 2 levels per face, the 13th is not used.
    ASSERT_TRUE(Read("{ .Type TextureCube .Format R8G8B8A8 .SizeX 2 .SizeY 77 .Mips " + Levels(13, 16) + " }"));
    EXPECT_EQ(mDesc.mType, TTextureResDesc::eTextureCube);
    EXPECT_EQ(mDesc.mEntryCount, 13u);
    EXPECT_EQ(mDesc.GetMipCount(), 2u);
    // A 2 x 2 face needs 2 * 2 * 4 = 16 bytes, just what each entry holds. With .SizeY 77 as the
    // height it would need 616, so passing shows that the height is ignored.
    EXPECT_TRUE(CheckTextureRes(mDesc, 0, 0));

    // Five entries make no level per face.
    ASSERT_TRUE(Read("{ .Type TextureCube .Format R8G8B8A8 .SizeX 1 .Mips " + Levels(5, 4) + " }"));
    // Entries are divided by the six faces in whole numbers: 5 / 6 is 0 levels, and a cube without
    // levels is refused.
    EXPECT_EQ(mDesc.GetMipCount(), 0u);
    EXPECT_FALSE(CheckTextureRes(mDesc, 0, 0));
}

TEST_F(TextureRes, LevelDataIsCheckedAgainstSizeAndBitsPerTexel)
{
    // A level needs width * height * bits / 8 bytes: 2 x 2 at 32 bits is 16 bytes, or 32 hex
    // digits, so the row with 30 digits is one byte short.
    struct {
        const char* name;
        std::string doc;
        // The level at which the check starts. With 1, a short level 0 does not matter and the 1 x
        // 1 level needs its 4 bytes.
        std::uint32_t first;
        bool ok;
    } const cases[] = {
        {"exact levels",
         "{ .Format R8G8B8A8 .SizeX 2 .SizeY 2 .Mips [ [!1 " + std::string(32, 'a') + "] [!4 01020304] ] }", 0, true},
        {"level 0 short by one byte",
         "{ .Format R8G8B8A8 .SizeX 2 .SizeY 2 .Mips [ [!1 " + std::string(30, 'a') + "] [!1 01020304] ] }", 0, false},
        {"short level 0 is skipped", "{ .Format R8G8B8A8 .SizeX 2 .SizeY 2 .Mips [ [!1 00] [!1 01020304] ] }", 1, true},
        {"longer data is enough", "{ .Format R8G8B8 .SizeX 1 .SizeY 1 .Mips [ [!1 0102030405] ] }", 0, true},
        {"an entry that is not binary", "{ .Format R8G8B8A8 .SizeX 1 .SizeY 1 .Mips [ 7 ] }", 0, false},
        {"a chain past 1 x 1", "{ .Format R8G8B8A8 .SizeX 1 .SizeY 1 .Mips " + Levels(2, 4) + " }", 0, false},
        {"no Mips", "{ .Format R8G8B8A8 .SizeX 1 .SizeY 1 }", 0, false},
        {"Mips is one binary value", "{ .Format R8G8B8A8 .SizeX 1 .SizeY 1 .Mips [!1 01020304] }", 0, false},
        {"unknown format", "{ .Format DXT1 .SizeX 1 .SizeY 1 .Mips " + Levels(1, 64) + " }", 0, false},
        {"huge size, tiny data", "{ .Format RGBA32F .SizeX 4294967295 .SizeY 4294967295 .Mips " + Levels(1, 16) + " }",
         0, false},
        {"compressed blocks", "{ .Format PVRTC_RGBA4 .SizeX 8 .SizeY 8 .Mips " + Levels(1, 32) + " }", 0, true},
        {"compressed short", "{ .Format ATC_RGBA_Explicit .SizeX 8 .SizeY 8 .Mips " + Levels(1, 63) + " }", 0, false},
    };
    // In the huge row, 4294967295 squared times 16 bytes would wrap to 16 in 32 bits, exactly the
    // data given, so the size must not be computed that way. The compressed 8 x 8 rows need 32
    // bytes at 4 bits per texel and 64 at 8 bits, which leaves 63 short.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row reads successfully, even with unusable levels; only the check below tells them
        // apart.
        ASSERT_TRUE(Read(c.doc));
        EXPECT_EQ(CheckTextureRes(mDesc, eTexExtAll, c.first), c.ok);
    }
}
