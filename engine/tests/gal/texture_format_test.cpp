// The texture format table and the arithmetic that guards every upload:
// rows and their extension families, level sizes, full chains, memory sizes
// and the bytes a level must hold.
#include "gal/OpenGL_ES/TextureFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vyn/strings/CHStrMgr.h"

using namespace qor::gal;
using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

namespace {

// The tests hash names into HStr values, so the string manager is started before each test body.
// Init runs once per test and has to succeed on repeated calls within one process.
class TextureFormat : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init()); }
};

struct TRowCase {
    // Kept as plain text because the table is static and exists before SetUp has started the
    // string manager; the tests hash it when they need it.
    const char* name;
    std::uint32_t family; // extension bit the row needs, 0 for none
    GLenum format;
    GLenum type;
    bool compressed;
    // The size used for memory accounting, which need not match what an upload reads. Z16U counts
    // 16 bits here, but its GL_UNSIGNED_INT type makes a 2 x 2 level 16 bytes, or 32 bits per
    // texel.
    std::uint32_t bits;
    bool alpha;
};

const TRowCase kRows[] = {
    {"R8G8B8A8", 0, GL_RGBA, GL_UNSIGNED_BYTE, false, 32, true},
    {"R8G8B8", 0, GL_RGB, GL_UNSIGNED_BYTE, false, 24, false},
    {"R4G4B4A4", 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false, 16, true},
    {"R6G6B6A6B6I2", 0, GL_RGBA, GL_UNSIGNED_BYTE, false, 32, true},
    {"RLE565", 0, GL_RGBA, GL_UNSIGNED_BYTE, false, 16, true},
    {"PVRTC_RGB2", eTexExtPVRTC, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_UNSIGNED_BYTE, true, 2, true},
    {"PVRTC_RGBA2", eTexExtPVRTC, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, GL_UNSIGNED_BYTE, true, 2, true},
    {"PVRTC_RGB4", eTexExtPVRTC, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_UNSIGNED_BYTE, true, 4, true},
    {"PVRTC_RGBA4", eTexExtPVRTC, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, GL_UNSIGNED_BYTE, true, 4, true},
    {"ATC_RGB", eTexExtATC, GL_ATC_RGB_AMD, GL_UNSIGNED_BYTE, true, 4, false},
    {"ATC_RGBA_Explicit", eTexExtATC, GL_ATC_RGBA_EXPLICIT_ALPHA_AMD, GL_UNSIGNED_BYTE, true, 8, true},
    {"ATC_RGBA_Interpolated", eTexExtATC, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, GL_UNSIGNED_BYTE, true, 8, true},
    {"A16F", eTexExtHalfFloat, GL_ALPHA, GL_HALF_FLOAT_OES, false, 16, true},
    {"L16F", eTexExtHalfFloat, GL_LUMINANCE, GL_HALF_FLOAT_OES, false, 16, false},
    {"LA16F", eTexExtHalfFloat, GL_LUMINANCE_ALPHA, GL_HALF_FLOAT_OES, false, 32, true},
    {"RGB16F", eTexExtHalfFloat, GL_RGB, GL_HALF_FLOAT_OES, false, 48, false},
    {"RGBA16F", eTexExtHalfFloat, GL_RGBA, GL_HALF_FLOAT_OES, false, 64, true},
    {"A32F", eTexExtFloat, GL_ALPHA, GL_FLOAT, false, 32, true},
    {"L32F", eTexExtFloat, GL_LUMINANCE, GL_FLOAT, false, 32, false},
    {"LA32F", eTexExtFloat, GL_LUMINANCE_ALPHA, GL_FLOAT, false, 64, true},
    {"RGB32F", eTexExtFloat, GL_RGB, GL_FLOAT, false, 96, false},
    {"RGBA32F", eTexExtFloat, GL_RGBA, GL_FLOAT, false, 128, true},
    {"Z16F", eTexExtDepth, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, 16, false},
    {"Z32F", eTexExtDepth, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, 16, false},
    {"Z16U", eTexExtDepth, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, 16, false},
    {"Z32U", eTexExtDepth, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, 16, false},
};

// Looks a row up with all families available. A helper that returns a value cannot use
// ASSERT_TRUE, so an unknown name is reported and the test goes on with a default TFormat.
TFormat Row(const char* name)
{
    TFormat f;
    EXPECT_TRUE(FindTextureFormat(HStr(name), eTexExtAll, f)) << name;
    return f;
}

} // namespace

TEST_F(TextureFormat, EveryRowExistsExactlyWhenItsFamilyIsAvailable)
{
    for (const TRowCase& c : kRows) {
        SCOPED_TRACE(c.name);
        TFormat f;
        ASSERT_TRUE(FindTextureFormat(HStr(c.name), eTexExtAll, f));
        EXPECT_EQ(f.mFormat, c.format);
        EXPECT_EQ(f.mType, c.type);
        EXPECT_EQ(f.mCompressed, c.compressed);
        EXPECT_EQ(f.mBitsPerTexel, c.bits);
        EXPECT_EQ(f.mHasAlpha, c.alpha);

        // Without its family the name fails like an unknown one, and `out`
        // keeps what it held.
        TFormat untouched;
        // None of the rows has 77 bits, so any write to the output would show.
        untouched.mBitsPerTexel = 77;
        // Clears just the bit of this row's family. For family 0 the mask stays eTexExtAll, so
        // those rows must still be found.
        const bool present = FindTextureFormat(HStr(c.name), eTexExtAll & ~c.family, untouched);
        EXPECT_EQ(present, c.family == 0);
        if (!present) {
            EXPECT_EQ(untouched.mBitsPerTexel, 77u);
        }
    }
}

TEST_F(TextureFormat, UnknownNamesFailAndNamesIgnoreLetterCase)
{
    TFormat f;
    for (const char* name : {"DXT1", "DXT3", "DXT5", "R5G6B5", "", "RGBA"})
        EXPECT_FALSE(FindTextureFormat(HStr(name), eTexExtAll, f)) << name;
    // An extension mask of 0 is enough here, since this row belongs to no family.
    ASSERT_TRUE(FindTextureFormat(HStr("r8g8b8a8"), 0, f));
    EXPECT_EQ(f.mFormat, static_cast<GLenum>(GL_RGBA));
    EXPECT_TRUE(IsR6G6B6A6B6I2(HStr("r6g6b6a6b6i2")));
    EXPECT_FALSE(IsR6G6B6A6B6I2(HStr("R8G8B8A8")));
}

TEST_F(TextureFormat, LevelsNeverFallBelowOneTexelAndFullChainsEndAtOneByOne)
{
    // 256 >> 7 is 2, while 64 >> 7 is 0 and is raised to 1. Level 40 is more than a 32-bit value
    // can be shifted by in C++, so it needs handling of its own, and a size of 0 also counts as 1.
    EXPECT_EQ(TextureLevelSize(256, 7), 2u);
    EXPECT_EQ(TextureLevelSize(64, 7), 1u);
    EXPECT_EQ(TextureLevelSize(64, 40), 1u);
    EXPECT_EQ(TextureLevelSize(0, 0), 1u);

    struct {
        // The longer side sets the count: one level plus one for each halving down to 1. For 3 x 5
        // that is 5, 2, 1, so 3 levels; 0xFFFFFFFF takes 31 halvings, so 32.
        std::uint32_t x, y, levels;
    } const cases[] = {{256, 64, 9}, {1, 1, 1}, {0, 0, 1}, {1024, 1, 11}, {3, 5, 3}, {0xFFFFFFFFu, 1, 32}};
    for (const auto& c : cases) EXPECT_EQ(TextureFullMipCount(c.x, c.y), c.levels) << c.x << "x" << c.y;
}

TEST_F(TextureFormat, MemorySizeFollowsTheLevelsBitsAndFaces)
{
    // 8 x 8 with 4 levels is 64 + 16 + 4 + 1 = 85 texels.
    EXPECT_EQ(TextureMemSize(8, 8, 4, Row("R8G8B8A8").mBitsPerTexel, false), 340u);
    // 85 x 4 / 8, rounded down, no block minimum.
    EXPECT_EQ(TextureMemSize(8, 8, 4, Row("PVRTC_RGBA4").mBitsPerTexel, false), 42u);
    // A cube map counts the whole chain once per face: 6 x 340 = 2040 bytes.
    EXPECT_EQ(TextureMemSize(8, 8, 4, 32, true), 6u * 340u);
    EXPECT_EQ(TextureMemSize(8, 8, 0, 32, false), 0u);
    EXPECT_EQ(TextureMemSize(8, 8, 1, 0, false), 0u);
    // Levels past 1 x 1 count one texel each, without walking them.
    EXPECT_EQ(TextureMemSize(1, 1, 0xFFFFFFFFu, 8, false), 0xFFFFFFFFu);
    // Level 0 has 4 texels and the other nine have one each, so 13 bytes at 8 bits per texel.
    EXPECT_EQ(TextureMemSize(2, 2, 10, 8, false), 4u + 9u);
    // Sizes beyond 32 bits saturate instead of wrapping.
    EXPECT_EQ(TextureMemSize(0xFFFFFFFFu, 0xFFFFFFFFu, 40, 128, true), 0xFFFFFFFFu);
    // Exactly 2^32 bytes, the first size that no longer fits; plain 32-bit arithmetic would give
    // 0.
    EXPECT_EQ(TextureMemSize(65536, 65536, 1, 8, false), 0xFFFFFFFFu);
}

TEST_F(TextureFormat, LevelBytesAreWhatTheUploadReads)
{
    struct {
        const char* name;
        std::uint32_t w, h;
        // Uncompressed levels are width x height x texel bytes, with no row padding: R8G8B8 at 3 x
        // 1 is 9. Compressed ones have a minimum or round up to whole blocks. PVRTC at 4 bits
        // counts at least 8 x 8 texels (64 x 4 / 8 = 32), and at 2 bits at least 16 x 8 (128 x 2 /
        // 8 = 32). ATC_RGB at 5 x 5 needs 2 x 2 blocks of 8 bytes, so 32.
        std::uint64_t bytes;
    } const cases[] = {
        {"R8G8B8A8", 3, 2, 24},
        {"R8G8B8", 3, 1, 9},
        {"R4G4B4A4", 3, 3, 18},
        {"R6G6B6A6B6I2", 2, 2, 16},
        {"RGBA32F", 2, 2, 64},
        {"LA16F", 1, 3, 12},
        {"Z16U", 2, 2, 16},
        {"PVRTC_RGBA4", 1, 1, 32},
        {"PVRTC_RGB4", 16, 16, 128},
        {"PVRTC_RGBA2", 1, 1, 32},
        {"PVRTC_RGB2", 32, 8, 64},
        {"ATC_RGB", 5, 5, 32},
        {"ATC_RGBA_Explicit", 4, 4, 16},
        {"ATC_RGBA_Interpolated", 1, 1, 16},
    };
    for (const auto& c : cases) {
        std::uint64_t bytes = 0;
        ASSERT_TRUE(TextureLevelBytes(Row(c.name), c.w, c.h, bytes)) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name << " " << c.w << "x" << c.h;
    }
    // A level of a 256 x 64 texture at level 7 is 2 x 1.
    EXPECT_TRUE(TextureLevelFits(Row("R8G8B8A8"), 256, 64, 7, 8));
    // The level needs 2 x 1 x 4 = 8 bytes, so one byte less is refused.
    EXPECT_FALSE(TextureLevelFits(Row("R8G8B8A8"), 256, 64, 7, 7));
    EXPECT_FALSE(TextureLevelFits(Row("R8G8B8A8"), 256, 64, 0, 0));

    std::uint64_t bytes = 0;
    // A format and type pair that none of the rows uses: the byte count must fail instead of
    // assuming a texel size.
    TFormat unknown;
    unknown.mFormat = GL_RGBA;
    unknown.mType = GL_BYTE;
    EXPECT_FALSE(TextureLevelBytes(unknown, 1, 1, bytes));
    // About 2^64 texels of 16 bytes do not fit in 64 bits. The call has to fail, because a wrapped
    // count could let a small buffer pass the size check.
    EXPECT_FALSE(TextureLevelBytes(Row("RGBA32F"), 0xFFFFFFFFu, 0xFFFFFFFFu, bytes));
}

TEST_F(TextureFormat, R6G6B6A6B6I2WordsBecomeRgbaBytes)
{
    // R = 0x3F, G = 0x01, B = 0x20, A = 0x15, low byte 0xAB (dropped).
    const std::uint32_t word = (0x20u << 26) | (0x01u << 20) | (0x3Fu << 14) | (0x15u << 8) | 0xABu;
    // The word is stored low byte first, whatever the byte order of the machine. The second word
    // is all zero.
    std::vector<unsigned char> data = {static_cast<unsigned char>(word),
                                       static_cast<unsigned char>(word >> 8),
                                       static_cast<unsigned char>(word >> 16),
                                       static_cast<unsigned char>(word >> 24),
                                       0,
                                       0,
                                       0,
                                       0};
    // Filled with 0xEE so that a byte the conversion skips is noticed, even where the expected
    // value is 0.
    std::vector<unsigned char> out(8, 0xEE);
    // The count is in texels, not bytes: 2 words in, 8 bytes out.
    ConvertR6G6B6A6B6I2(data.data(), out.data(), 2);
    // Each 6-bit channel is shifted left by 2: 0x3F becomes 0xFC, 0x01 becomes 0x04, 0x20 becomes
    // 0x80 and 0x15 becomes 0x54. A full channel therefore gives 252, not 255.
    EXPECT_EQ(out, (std::vector<unsigned char>{0xFC, 0x04, 0x80, 0x54, 0, 0, 0, 0}));
    // In place gives the same bytes.
    ConvertR6G6B6A6B6I2(data.data(), data.data(), 2);
    EXPECT_EQ(data, out);
}
