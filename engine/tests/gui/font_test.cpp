// Bitmap fonts: lookups, per-character metrics, measuring, drawing with
// kerning, clipping and icons, and the refusal of damaged documents.
#include "font_fixture.h"

#include <cstring>
#include <random>
#include <vector>

namespace qor::guitest {
namespace {

const unsigned char* U(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

TEST(Font, LookupsFollowCodesIconsAndTheMiddleDotAlias)
{
    TBoundFont f;
    const gui::CFont& font = *f.mFont;
    struct TCase {
        std::uint32_t code;
        std::uint32_t result;
    };
    const TCase cases[] = {
        {'A', kA},
        {'V', kV},
        {' ', kSpace},
        {0xB7, kDot},
        {0x30FB, kDot} /* looked up as U+00B7 */,
        {'B', gui::CFont::kAbsent},
        {0x141, gui::CFont::kAbsent} /* same low byte as 'A', other page */,
        {0x10041, gui::CFont::kAbsent} /* above U+FFFF */,
        {0xE000, 0xE000} /* the icon */,
        {0xE001, gui::CFont::kAbsent},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(font._FindGlyph(c.code), c.result) << std::hex << c.code;
        EXPECT_EQ(font.HasChar(c.code), c.result != gui::CFont::kAbsent) << std::hex << c.code;
    }
    EXPECT_EQ(font.GetGlyphCount(), kGlyphCount);
    EXPECT_EQ(font.GetHeight(), 10);
    EXPECT_EQ(font.GetAscent(), 8);
    EXPECT_EQ(font.GetDescent(), 2);
    EXPECT_EQ(font.GetSpaceAdvance(), 3);
    EXPECT_EQ(font.GetMaxWidth(), 7);
    EXPECT_EQ(font.GetMaxHeight(), 5);
}

TEST(Font, PerCharacterMetricsAndValidity)
{
    TBoundFont f;
    const gui::CFont& font = *f.mFont;
    struct TCase {
        const char* utf8;
        bool valid;
        int width, height, offX, offY;
    };
    const TCase cases[] = {
        {"A", true, 3, 5, 0, 5},
        {"g", true, 3, 5, 0, 3},
        {"x", true, 5, 1, 1, 1},
        {"\xC2\xB7", true, 1, 1, 0, 3},
        {"\xE3\x83\xBB", true, 1, 1, 0, 3} /* U+30FB */,
        {"\xEE\x80\x80", false, 0, 0, 0, 0} /* the icon */,
        {"B", false, 0, 0, 0, 0},
        {"\x80", false, 0, 0, 0, 0} /* a stray byte reads as '?', which the font lacks */,
    };
    for (const TCase& c : cases) {
        const unsigned char* p = U(c.utf8);
        EXPECT_EQ(font.IsValidChar(p), c.valid) << c.utf8;
        EXPECT_EQ(font.GetCharWidth(p), c.width) << c.utf8;
        EXPECT_EQ(font.GetCharHeight(p), c.height) << c.utf8;
        EXPECT_EQ(font.GetCharOffsetX(p), c.offX) << c.utf8;
        EXPECT_EQ(font.GetCharOffsetY(p), c.offY) << c.utf8;
    }
    std::vector<std::uint32_t> box(3 * 5, 0);
    font.GetCharData(U("A"), box.data(), 3, 0x0000FF);
    EXPECT_EQ(AlphaArt(box, 3, 5), (std::vector<std::string>{".#.", "#.#", "###", "#.#", "#.#"}));
    EXPECT_EQ(box[1], 0xFF0000FFu) << "colour with the coverage alpha";
}

TEST(Font, DecodingStopsAtTheZeroAndTakesOneByteForABadLead)
{
    struct TCase {
        const char* bytes;
        std::uint32_t code;
        std::size_t taken;
    };
    const TCase cases[] = {
        {"A", 'A', 1},
        {"\xC2\xB7", 0xB7, 2},
        {"\xE3\x83\xBB", 0x30FB, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\x80", '?', 1},
        {"\xF8", '?', 1},
        {"\xE3\x83", 0x30C0, 2} /* cut by the zero: stops at it */,
        {"\xE3", 0x3000, 1},
    };
    for (const TCase& c : cases) {
        const unsigned char* p = U(c.bytes);
        EXPECT_EQ(gui::CFont::DecodeChar(p), c.code) << std::hex << c.code;
        EXPECT_EQ(static_cast<std::size_t>(p - U(c.bytes)), c.taken) << std::hex << c.code;
    }
}

TEST(Font, TextExtents)
{
    TBoundFont f;
    const gui::CFont& font = *f.mFont;
    struct TCase {
        const char* text;
        int x, y;
        int minX, minY, maxX, maxY, pen;
    };
    const TCase cases[] = {
        {"", 5, 7, 5, 7, 5, 7, 5},
        {"A", 0, 0, 0, -5, 3, 0, 4},
        {"AV", 0, 0, 0, -5, 7, 0, 8} /* no kerning in measuring */,
        {"Ag", 10, 20, 10, 15, 17, 22, 18} /* g hangs 2 below the baseline */,
        {"A B", 0, 0, 0, -5, 4, 0, 4 + 3} /* the space box is empty at pen 4; B is absent: no pen move */,
        {" ", 0, 0, 0, 0, 0, 0, 3},
        {"x", 0, 0, 0, -1, 6, 0, 7},
        {"\xEE\x80\x80", 0, 0, 0, -2, 2, 0, 2} /* the icon stands on the baseline */,
    };
    for (const TCase& c : cases) {
        GVec2<int> mn(99, 99), mx(99, 99);
        int pen = 99;
        font.GetTextExtents(U(c.text), nullptr, c.x, c.y, mn, mx, pen);
        EXPECT_EQ(mn.x, c.minX) << c.text;
        EXPECT_EQ(mn.y, c.minY) << c.text;
        EXPECT_EQ(mx.x, c.maxX) << c.text;
        EXPECT_EQ(mx.y, c.maxY) << c.text;
        EXPECT_EQ(pen, c.pen) << c.text;
    }
    GVec2<int> mn, mx;
    int pen = 0;
    const unsigned char* text = U("AV");
    font.GetTextExtents(text, text + 1, 0, 0, mn, mx, pen);
    EXPECT_EQ(pen, 4) << "the end pointer stops the walk";
    font.GetTextExtents(text, text, 3, 4, mn, mx, pen);
    EXPECT_EQ(pen, 3);
    EXPECT_EQ(mn.x, 3);
    EXPECT_EQ(mx.y, 4);
}

// Draws `text` into a width x height buffer filled with `background`, with the
// origin at (ox, oy) and the whole buffer visible.
std::vector<std::uint32_t> Draw(const gui::CFont& font, const char* text, int width, int height, int ox, int oy,
                                std::uint32_t background = 0, gal::TColor colour = gal::TColor(1, 1, 1, 1))
{
    std::vector<std::uint32_t> pixels(std::size_t(width) * height, background);
    font.RenderTextRGBA32(U(text), nullptr, pixels.data() + oy * width + ox, width, GVec2<int>(-ox, -oy),
                          GVec2<int>(width - 1 - ox, height - 1 - oy), colour);
    return pixels;
}

TEST(Font, RendersAKernedPairEqualToTheGoldenImage)
{
    TBoundFont f;
    // The pen starts at 1; A is 3 wide with advance 4, the pair kerns by -1,
    // so V starts at 1 + 4 - 1 = 4; g starts at 4 + 4 = 8 and hangs below.
    const auto pixels = Draw(*f.mFont, "AVg", 12, 8, 1, 6, 0x12345678u);
    // Baseline at row 6: A and V rise 5 rows, g rises 3 and hangs 2 below.
    const std::vector<std::string> golden = {
        "............", "..#.#.#.....", ".#.##.#.....", ".####.#.###.",
        ".#.##.#.#.#.", ".#.#.#..###.", "..........#.", "........##..",
    };
    EXPECT_EQ(AlphaArt(pixels, 12, 8, 0x12345678u), golden);
    EXPECT_EQ(pixels[1 * 12 + 2], 0xFFFFFFFFu) << "white at full coverage";
}

TEST(Font, CoverageLevelsOverwriteAndCodeZeroLeavesThePixel)
{
    TBoundFont f;
    const auto pixels = Draw(*f.mFont, "x", 8, 2, 0, 1, 0x0BADF00Du, gal::TColor(1, 0, 0, 1));
    // x's box starts one right of the pen, one row above the baseline.
    EXPECT_EQ(pixels[1], 0xFF0000FFu & 0x400000FFu) << "0x40 coverage, red";
    EXPECT_EQ(pixels[0], 0x0BADF00Du) << "outside the box";
    EXPECT_EQ(pixels[1] >> 24, 0x40u);
    EXPECT_EQ(pixels[2] >> 24, 0x70u);
    EXPECT_EQ(pixels[3] >> 24, 0xA0u);
    EXPECT_EQ(pixels[4] >> 24, 0xD0u);
    EXPECT_EQ(pixels[5], 0xFF0000FFu);
    const auto a = Draw(*f.mFont, "A", 4, 6, 0, 5, 0x0BADF00Du);
    EXPECT_EQ(a[0], 0x0BADF00Du) << "code 0 leaves the destination";
}

TEST(Font, ClippingKeepsWritesInsideAndStillAdvancesThePen)
{
    TBoundFont f;
    // The origin lies left of the buffer: A is clipped away entirely, V half.
    const int width = 6, height = 6;
    std::vector<std::uint32_t> pixels(width * height, 0);
    std::vector<std::uint32_t> guard(width * height + 2 * width, 0xEEEEEEEEu);
    std::copy(pixels.begin(), pixels.end(), guard.begin() + width);
    std::uint32_t* buffer = guard.data() + width;
    const int ox = -5, oy = 5; // baseline on row 5: glyph rows 0..4
    f.mFont->RenderTextRGBA32(U("AVA"), nullptr, buffer + oy * width + ox, width, GVec2<int>(-ox, -oy),
                              GVec2<int>(width - 1 - ox, height - 1 - oy), gal::TColor(1, 1, 1, 1));
    for (int i = 0; i < width; ++i) {
        EXPECT_EQ(guard[i], 0xEEEEEEEEu) << "row above untouched";
        EXPECT_EQ(guard[width + width * height + i], 0xEEEEEEEEu) << "row below untouched";
    }
    std::vector<std::uint32_t> inside(buffer, buffer + width * height);
    // V starts at pen 3 (4 - 1 kerning) = x -2: only its right column shows at x 0;
    // the second A starts at pen 7 = x 2.
    const std::vector<std::string> expected = {
        "#..#..", "#.#.#.", "#.###.", "#.#.#.", "..#.#.", "......",
    };
    EXPECT_EQ(AlphaArt(inside, width, height), expected);
}

TEST(Font, IconsDrawOnTheBaselineWithNibbleColours)
{
    TBoundFont f;
    const auto pixels = Draw(*f.mFont,
                             "\xEE\x80\x80"
                             "A",
                             8, 4, 1, 3);
    EXPECT_EQ(pixels[1 * 8 + 1], 0xF00000F0u) << "red nibble F, alpha F: red 0xF0, alpha 0xF0";
    EXPECT_EQ(pixels[1 * 8 + 2], 0xF000F000u);
    EXPECT_EQ(pixels[2 * 8 + 1], 0xF0F00000u);
    EXPECT_EQ(pixels[2 * 8 + 2], 0x80F0F0F0u);
    EXPECT_EQ(pixels[3 * 8 + 1], 0u) << "nothing on the baseline row itself";
    // A follows at pen 2 (no kerning across an icon); its top row is cut off.
    EXPECT_EQ(pixels[0 * 8 + 1 + 2 + 1] >> 24, 0xFFu);
}

TEST(Font, KerningAppliesOnlyBetweenListedGlyphs)
{
    TBoundFont f;
    EXPECT_EQ(f.mFont->GetKerning(kA, kV), -1);
    EXPECT_EQ(f.mFont->GetKerning(kV, kA), 0);
    EXPECT_EQ(f.mFont->GetKerning(kA, kA), 0);
    gui::TFontSource plain = FixtureFont();
    plain.mKerning.clear();
    TBoundFont g(plain);
    EXPECT_EQ(g.mFont->GetKerningCount(), 0u);
    const auto kerned = Draw(*f.mFont, "AV", 10, 6, 0, 5);
    const auto unkerned = Draw(*g.mFont, "AV", 10, 6, 0, 5);
    EXPECT_EQ(kerned[1 * 10 + 3] >> 24, 0xFFu) << "V moved one left";
    EXPECT_EQ(unkerned[1 * 10 + 4] >> 24, 0xFFu);
    EXPECT_EQ(unkerned[1 * 10 + 3], 0u);
}

TEST(Font, EmptyFontMeasuresNothing)
{
    gui::TFontSource none;
    none.mHeight = 4;
    TBoundFont f(none);
    EXPECT_EQ(f.mFont->GetMaxWidth(), 0);
    EXPECT_EQ(f.mFont->GetMaxHeight(), 0);
    EXPECT_FALSE(f.mFont->HasChar('A'));
    EXPECT_EQ(f.mFont->GetSpaceAdvance(), 0);
}

// Damaged documents: each is refused with a reason and leaves the font empty.
TEST(Font, DamagedDocumentsAreRefused)
{
    struct TCase {
        const char* name;
        std::string text;
    };
    const std::string m = " .metrics { .height 1 .ascender 1 .descender 0 }";
    auto glyph = [](const char* count, const char* widths, const char* offsets) {
        return std::string(".glyphs { .count ") + count + " .codes [!2 4100 ] .offsetsx [!1 00 ] .offsetsy [!1 00 ]" +
               " .widths [!1 " + widths + " ] .heights [!1 " + widths + " ] .advances [!1 01 ] .dataoffsets " +
               offsets + " }";
    };
    const TCase cases[] = {
        {"not a dictionary", "[ 1 2 ]"},
        {"no glyphs", "{" + m + " .data [!1 00 ] }"},
        {"no metrics", "{ .glyphs { .count 0 } .data [!1 00 ] }"},
        {"count is text", "{ .glyphs { .count \"x\" }" + m + " .data [!1 00 ] }"},
        {"no data", "{ .glyphs { .count 0 }" + m + " }"},
        {"count beyond the arrays", "{ " + glyph("2", "01", "< 0 >") + m + " .data [!1 01 ] }"},
        {"codes past the data", "{ " + glyph("1", "08", "< 0 >") + m + " .data [!1 FF ] }"},
        {"data offset far away", "{ " + glyph("1", "01", "< 4000000000 >") + m + " .data [!1 FF ] }"},
        {"more pixels than data bits (two 2 x 3 glyphs on one byte of codes)",
         "{ .glyphs { .count 2 .codes [!2 4100 4200 ] .offsetsx [!1 00 00 ] .offsetsy [!1 00 00 ] .widths [!1 02 02 ]"
         " .heights [!1 03 03 ] .advances [!1 01 01 ] .dataoffsets < 0 0 > }" +
             m + " .data [!1 00 ] }"},
        {"offsets of the wrong width", "{ " + glyph("1", "01", "[!2 0000 ]") + m + " .data [!1 FF ] }"},
        {"metrics incomplete", "{ .glyphs { .count 0 } .metrics { .height 1 } .data [!1 00 ] }"},
        {"metrics out of range",
         "{ .glyphs { .count 0 } .metrics { .height 10 .ascender 1 .descender -2147483640 } .data [!1 00 ] }"},
        {"icons past their pixels",
         "{ .glyphs { .count 0 }" + m + " .data [!1 00 ] .icons { .sizes [!2 0404 ] .data [!2 0000 ] } }"},
        {"kerning of the wrong record size", "{ .glyphs { .count 0 .kerning [!1 000001 ] }" + m + " .data [!1 00 ] }"},
    };
    for (const TCase& c : cases) {
        CTextDoc doc(c.text.c_str());
        dtl::CRefPtr<gui::CFont> font(dtl::NewRefCounted<gui::CFont>());
        const char* reason = nullptr;
        EXPECT_FALSE(font->Init(doc.Root(), &reason)) << c.name;
        EXPECT_NE(reason, nullptr) << c.name;
        EXPECT_EQ(font->GetGlyphCount(), 0u) << c.name;
        EXPECT_FALSE(font->HasChar('A')) << c.name;
        std::uint32_t pixel = 0;
        font->RenderTextRGBA32(U("A"), nullptr, &pixel, 1, GVec2<int>(0, 0), GVec2<int>(0, 0), gal::TColor(1, 1, 1, 1));
        EXPECT_EQ(pixel, 0u) << c.name;
    }
    dtl::CRefPtr<gui::CFont> font(dtl::NewRefCounted<gui::CFont>());
    EXPECT_FALSE(font->Init(res::CResLock())) << "an empty lock";
}

// A font too large to keep its glyphs decoded draws from the codes; both
// ways give the same pixels, whole and clipped on every side.
TEST(Font, FontsBeyondTheDecodedBoundDrawTheSamePixels)
{
    gui::TFontSource large = FixtureFont();
    gui::TFontGlyphSource filler = Glyph(0x4E00, 0, 0, 1, {});
    filler.mWidth = filler.mHeight = 255;
    filler.mCoverage.assign(255 * 255, 0);
    for (std::uint64_t pixels = 0; pixels <= gui::CFont::kMaxDecodedPixels; pixels += 255 * 255) {
        large.mGlyphs.push_back(filler);
        ++filler.mCode;
    }
    TBoundFont small, big(large);
    ASSERT_EQ(big.mFont->GetGlyphCount(), small.mFont->GetGlyphCount() + large.mGlyphs.size() - kGlyphCount);
    for (const char* text : {"AVg", "xWi", "AVAgWx"}) {
        for (const int ox : {-3, 0, 2}) {
            for (const int oy : {3, 5, 6}) {
                EXPECT_EQ(Draw(*big.mFont, text, 10, 7, ox, oy, 0x0BADF00Du),
                          Draw(*small.mFont, text, 10, 7, ox, oy, 0x0BADF00Du))
                    << text << " at " << ox << ", " << oy;
            }
        }
    }
}

} // namespace
} // namespace qor::guitest

namespace qor::guitest {
namespace {

// The plain walk over the pixel codes, one code at a time: what the check of
// a font's glyph data must answer.
bool CodesFitByCode(const unsigned char* data, std::uint64_t limit, std::uint64_t bit, std::uint64_t pixels)
{
    auto at = [&](std::uint64_t k) { return (data[k / 8] >> (k % 8)) & 1u; };
    for (std::uint64_t i = 0; i < pixels; ++i) {
        if (bit + 1 > limit) return false;
        if (!at(bit++)) continue;
        if (bit + 1 > limit) return false;
        if (!at(bit++)) continue;
        if (bit + 2 > limit) return false;
        bit += 2;
    }
    return true;
}

// The byte-at-a-time walk answers as the code-by-code one, over random
// streams (sparse, dense and mixed in ones), starts, limits and pixel counts
// around the exact fit.
TEST(Font, GlyphCodeWalkAgreesWithTheCodeByCodeWalk)
{
    std::mt19937 random(20261217u);
    int fits = 0, misses = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<unsigned char> data(1 + random() % 40);
        const unsigned density = random() % 3; // 0 sparse, 1 even, 2 dense
        for (unsigned char& byte : data)
            byte = static_cast<unsigned char>(density == 0   ? random() & random() & random()
                                              : density == 1 ? random()
                                                             : random() | random() | random());
        const std::uint64_t bits = data.size() * 8;
        const std::uint64_t limit = random() % 4 == 0 ? bits : random() % (bits + 1);
        const std::uint64_t start = random() % (bits + 2);
        // Pixels chosen about the count that ends exactly at the limit, so
        // that both answers come up.
        std::uint64_t exact = 0;
        for (std::uint64_t at = start; at < limit;) {
            const bool one = (data[at / 8] >> (at % 8)) & 1u;
            const bool two = one && at + 1 < limit && ((data[(at + 1) / 8] >> ((at + 1) % 8)) & 1u);
            const std::uint64_t length = !one ? 1 : !two ? 2 : 4;
            if (at + length > limit) break;
            at += length;
            ++exact;
        }
        const std::uint64_t pixels = random() % 3 == 0 ? random() % (exact + 12) : exact + (random() % 5) - 2;
        const bool expected = CodesFitByCode(data.data(), limit, start, pixels);
        ASSERT_EQ(gui::GlyphCodesFit(data.data(), limit, start, pixels), expected)
            << "round " << round << " start " << start << " limit " << limit << " pixels " << pixels;
        (expected ? fits : misses)++;
    }
    EXPECT_GT(fits, 1000);
    EXPECT_GT(misses, 1000);
}

} // namespace
} // namespace qor::guitest
