// The text generator's sizes and texture data, the text effects on
// single-pixel fixtures, and the text provider's style.
#include "font_fixture.h"

#include <cstring>
#include <vector>

#include "gui/base/CText.h"
#include "gui/base/CTextGen.h"
#include "gui/base/CTextProvider.h"
#include "gui/base/TextEffects.h"
#include "vyn/mem/memory.h"

namespace qor::guitest {
namespace {

// The colour bytes differ from one another, so an effect that swapped two channels would fail the
// comparisons.
constexpr std::uint32_t kOpaque = 0xFF102030u; // alpha FF, blue 10, green 20, red 30

// A zeroed picture whose rows lie without gaps, so a test passes its width to an effect as both
// the pitch and the width. At does not check its coordinates.
struct TImage {
    TImage(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t(w) * h, 0) {}
    std::uint32_t& At(std::uint32_t x, std::uint32_t y) { return pixels[std::size_t(y) * width + x]; }
    std::uint32_t Alpha(std::uint32_t x, std::uint32_t y) { return At(x, y) >> 24; }
    std::uint32_t width, height;
    std::vector<std::uint32_t> pixels;
};

// One opaque pixel must give a 5 x 5 block of outline around it. The block ends two pixels short
// of the 9 x 9 border, so a stroke that reached too far would show as well.
TEST(TextEffects, StrokeOfOnePixel)
{
    TImage img(9, 9);
    img.At(4, 4) = kOpaque;
    gui::Stroke(img.pixels.data(), 9, 9, 9, 0x00C0B0A0u);
    for (std::uint32_t y = 0; y < 9; ++y)
        for (std::uint32_t x = 0; x < 9; ++x) {
            const bool centre = x == 4 && y == 4;
            // The stroke reaches two pixels each way from (4, 4), hence 2 to 6 on both axes. The
            // centre is left out because its colour is a blend, computed below.
            const bool ring = x >= 2 && x <= 6 && y >= 2 && y <= 6 && !centre;
            if (ring)
                EXPECT_EQ(img.At(x, y), 0x3FC0B0A0u) << x << "," << y << ": alpha 255 / 4, the outline colour";
            else if (!centre)
                EXPECT_EQ(img.Alpha(x, y), 0u) << x << "," << y;
        }
    // t = 255 * 255 / 256 = 254: each channel O * 254 / 256 + C * 2 / 256.
    const std::uint32_t r = 0x30 * 254 / 256 + 0xA0 * 2 / 256, g = 0x20 * 254 / 256 + 0xB0 * 2 / 256,
                        b = 0x10 * 254 / 256 + 0xC0 * 2 / 256;
    // The two products are truncated separately: red 47 + 1 = 48, green 31 + 1 = 32, blue 15 + 1 =
    // 16, which is kOpaque again. Adding before dividing would give green 33 and blue 17.
    EXPECT_EQ(img.At(4, 4), 0xFF000000u | (b << 16) | (g << 8) | r);
}

// Unlike the stroke, the shadow covers only the 3 x 3 block whose top left corner is the text
// pixel, with the same alpha 255 / 4 = 63.
TEST(TextEffects, ShadowFallsDownAndRight)
{
    TImage img(9, 9);
    img.At(4, 4) = kOpaque;
    gui::Shadow(img.pixels.data(), 9, 9, 9, 0x000000FFu);
    for (std::uint32_t y = 0; y < 9; ++y)
        for (std::uint32_t x = 0; x < 9; ++x) {
            // The text pixel itself holds text over shadow, so it does not follow the rule for
            // bare shadow pixels and is not compared.
            if (x == 4 && y == 4) continue;
            const bool below = x >= 4 && x <= 6 && y >= 4 && y <= 6;
            EXPECT_EQ(img.Alpha(x, y), below ? 63u : 0u) << x << "," << y;
        }
}

// Strong thickens by one pixel round the text, diagonals included, and leaves the text pixel as it
// was. StrokeDown instead runs three rows downwards and changes the text pixel too.
TEST(TextEffects, StrongAndStrokeDown)
{
    TImage strong(9, 9);
    strong.At(4, 4) = kOpaque;
    gui::Strong(strong.pixels.data(), 9, 9, 9);
    EXPECT_EQ(strong.At(3, 3), 10u << 24) << "7 + 3, black";
    EXPECT_EQ(strong.At(5, 4), 10u << 24);
    EXPECT_EQ(strong.At(4, 4), kOpaque);
    EXPECT_EQ(strong.At(2, 2), 0u);
    // With the text in column 1, its left neighbour is the outermost column and gets 255 / 16 =
    // 15, while column 2 on the other side gets the ordinary 10.
    TImage edge(9, 9);
    edge.At(1, 4) = kOpaque;
    gui::Strong(edge.pixels.data(), 9, 9, 9);
    EXPECT_EQ(edge.Alpha(0, 4), 15u) << "the outermost columns weigh 1/16";
    EXPECT_EQ(edge.Alpha(2, 4), 10u);

    // The picture is 9 rows high and the text sits in row 2, which leaves room for the three rows
    // of stroke and for the empty row 6 after them.
    TImage down(5, 9);
    down.At(2, 2) = kOpaque;
    gui::StrokeDown(down.pixels.data(), 5, 5, 9);
    const std::uint32_t t = 255 * 109 / 256; // 108
    // The text pixel drops from alpha 255 to 109 and its colour is scaled by t / 256: red 48 * 108
    // / 256 = 20, green 13, blue 6.
    EXPECT_EQ(down.At(2, 2), (109u << 24) | ((0x10 * t / 256) << 16) | ((0x20 * t / 256) << 8) | (0x30 * t / 256));
    for (std::uint32_t y = 3; y <= 5; ++y) EXPECT_EQ(down.At(2, y), 109u << 24) << y;
    EXPECT_EQ(down.At(2, 6), 0u) << "four rows below stays transparent";
    EXPECT_EQ(down.At(2, 1), 0u);
}

// One buffer serves the three effects in turn. That works because the first two must leave it
// unchanged, so Stroke still starts from the single text pixel.
TEST(TextEffects, WideBuffers)
{
    const std::uint32_t w = 1024, h = 3;
    std::vector<std::uint32_t> pixels(w * h, 0);
    // Row 1, column 10: the middle of the three rows, so there are neighbours above and below for
    // an effect to write to.
    pixels[w + 10] = kOpaque;
    std::vector<std::uint32_t> before = pixels;
    gui::Strong(pixels.data(), w, w, h);
    EXPECT_EQ(pixels, before) << "Strong leaves a 1024-wide buffer";
    gui::StrokeDown(pixels.data(), w, w, h);
    EXPECT_EQ(pixels, before) << "StrokeDown too";
    gui::Stroke(pixels.data(), w, w, h, 0);
    EXPECT_EQ(pixels[w + 11] >> 24, 63u) << "Stroke processes it";
}

// Both effects run on the same picture, so that the glow can be compared with the blur where there
// is no sharp text.
TEST(TextEffects, BlurSpreadsAndGlowKeepsTheSharpText)
{
    TImage blur(16, 16), glow(16, 16);
    blur.At(8, 8) = glow.At(8, 8) = kOpaque;
    gui::Blur(blur.pixels.data(), 16, 16, 16, 0x00FFFFFFu);
    gui::Glow(glow.pixels.data(), 16, 16, 16, 0x00FFFFFFu);
    EXPECT_GT(blur.Alpha(8, 8), 0u);
    EXPECT_LT(blur.Alpha(8, 8), 255u) << "blurred down";
    // (12, 8) is four pixels from the text and the stroke reaches only two, so alpha here can come
    // only from the blurring.
    EXPECT_GT(blur.Alpha(12, 8), 0u) << "spread beyond the stroke";
    // The corner is eight pixels away on both axes, just the stroke's 2 plus the blur radii 1 + 2
    // + 1 + 2. What arrives is about 63 / 50625, which truncates to 0.
    EXPECT_EQ(blur.Alpha(0, 0), 0u);
    EXPECT_EQ(glow.Alpha(8, 8), 255u) << "the sharp text stays on top";
    // Shifts 0, 8 and 16 cover red, green and blue; alpha was compared above.
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_GE((glow.At(8, 8) >> shift) & 0xFFu, (kOpaque >> shift) & 0xFFu) << "per channel the larger";
    // The original picture is transparent here, so the larger of sharp and blurred is the blurred
    // value and the two effects agree.
    EXPECT_EQ(glow.Alpha(12, 8), blur.Alpha(12, 8));
}

// GetIndex turns a sample position outside the picture into one inside it. A row outside decides
// alone: it moves x to the last column too, even when x was valid.
TEST(TextEffects, BlurSampleRule)
{
    struct TCase {
        unsigned x, y, wantX, wantY;
    };
    // The picture is 4 x 3. The coordinates are unsigned, so 0u - 1u is 4294967295 and a single
    // test for "too large" catches both sides.
    const TCase cases[] = {
        {1, 1, 1, 1},
        {5, 1, 3, 1} /* column outside: last of the row */,
        {1, 7, 3, 2} /* row outside: bottom-right */,
        {0u - 1u, 1, 3, 1} /* negative counts as too large */,
        {1, 0u - 2u, 3, 2},
    };
    for (const TCase& c : cases) {
        // GetIndex rewrites its arguments in place, so it works on copies of the case's values.
        unsigned x = c.x, y = c.y;
        const unsigned w = 4, h = 3;
        gui::GetIndex(x, y, w, h);
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, c.wantY);
    }
}

// Gives the tests a font manager through mSetup and one way to make generators, so that they
// differ only in the font number and in mDouble.
class TextGen : public ::testing::Test {
protected:
    // The colour is opaque red, which the pixel tests expect as 0xFF0000FF. mDouble is read at the
    // call, so a test must set it before it calls Gen.
    gui::CTextGen Gen(std::uint32_t font = 0)
    {
        return gui::CTextGen(&mSetup.mFonts, font, gal::TColor(1, 0, 0, 1), 0, mDouble);
    }

    CFontSetup mSetup;
    bool mDouble = false; // what the generators Gen makes render for
};

TEST_F(TextGen, SizesAndTextureSides)
{
    struct TCase {
        const char* text;
        int boxX, boxY;
        gui::ETextEffect effect;
        int sizeX, sizeY; // display size reported by Init
        int texX, texY;   // texture sides
    };
    // A W advances by 8 with one blank pixel at its end, so five need 5 * 8 - 1 = 39. In a box of
    // 30, three fit in 23 pixels and the other two go to a second line. The stroke case is 16 high
    // and keeps a side of 16: a size equal to a side does not move up to the next one.
    const TCase cases[] = {
        {"A", 100, 50, gui::eTextEffectNone, 3, 8, 32, 16},
        {"A", 100, 50, gui::eTextEffectStroke, 7 + 4, 12 + 4, 32, 16} /* size = measured + 2 x margin */,
        {"WWWWW", 100, 50, gui::eTextEffectNone, 39, 8, 64, 16},
        {"WWWWW", 30, 50, gui::eTextEffectNone, 23, 18, 32, 32} /* wrapped; never wider than the box */,
        {"A\n\nA\n\nA", 100, 12, gui::eTextEffectNone, 3, 12, 32, 16} /* cut at the box height */,
        {"", 100, 50, gui::eTextEffectShadow, 4, 4, 32, 16} /* empty: twice the margin */,
    };
    for (const TCase& c : cases) {
        gui::CTextGen gen = Gen();
        // No case expects -1, so a size that Init failed to write would show up.
        GVec2<int> size(-1, -1);
        ASSERT_TRUE(gen.Init(reinterpret_cast<const unsigned char*>(c.text), GVec2<int>(c.boxX, c.boxY),
                             gui::eTextAlignLeft, c.effect, &size))
            << c.text;
        EXPECT_EQ(size.x, c.sizeX) << c.text;
        EXPECT_EQ(size.y, c.sizeY) << c.text;
        std::uint32_t* pixels = nullptr;
        GVec2<int> tex(0, 0);
        ASSERT_TRUE(gen.CreateTextureData(pixels, tex));
        EXPECT_EQ(tex.x, c.texX) << c.text;
        EXPECT_EQ(tex.y, c.texY) << c.text;
        // The caller owns the buffer CreateTextureData hands out and must release it with
        // vyn::mem::Free.
        vyn::mem::Free(pixels);
    }
}

TEST_F(TextGen, TextureDataHoldsTheRenderedText)
{
    gui::CTextGen gen = Gen();
    // The size argument may be null when the caller does not want it.
    ASSERT_TRUE(gen.Init(reinterpret_cast<const unsigned char*>("VA"), GVec2<int>(100, 50), gui::eTextAlignLeft,
                         gui::eTextEffectNone, nullptr));
    std::uint32_t* pixels = nullptr;
    GVec2<int> tex(0, 0);
    ASSERT_TRUE(gen.CreateTextureData(pixels, tex));
    // The pixels are copied so that the buffer can be released at once, before the checks that
    // follow.
    std::vector<std::uint32_t> image(pixels, pixels + tex.x * tex.y);
    vyn::mem::Free(pixels);
    std::vector<std::string> art = AlphaArt(image, tex.x, tex.y);
    // V at x 0..2 and A at 4..6 with their tops 5 above the baseline (row 8).
    EXPECT_EQ(art[3].substr(0, 8), "#.#..#..");
    // Rows 3 and 7 are the first and last of the five glyph rows: V goes from two arms to its
    // point while A goes from its tip to two feet, so a flipped picture would fail.
    EXPECT_EQ(art[7].substr(0, 8), ".#..#.#.");
    // Row 3, column 0 is the left arm of the V. Red is the lowest byte of a pixel and alpha the
    // highest.
    EXPECT_EQ(image[3 * tex.x + 0], 0xFF0000FFu) << "opaque red";
    // Neither letter goes below the baseline, so the rest of the texture must be transparent,
    // right across its width.
    for (int y = 8; y < tex.y; ++y) EXPECT_EQ(art[y], std::string(tex.x, '.'));
}

// The reported size keeps the full 1599 pixels while the texture stops at 1024, so a caller cannot
// take the one for the other.
TEST_F(TextGen, WideTextIsCutAtTheTextureLimit)
{
    std::string text(200, 'W'); // 200 x 8 - 1 = 1599 pixels wide
    gui::CTextGen gen = Gen();
    GVec2<int> size(0, 0);
    ASSERT_TRUE(gen.Init(reinterpret_cast<const unsigned char*>(text.c_str()), GVec2<int>(5000, 50),
                         gui::eTextAlignLeft, gui::eTextEffectStrong, &size));
    EXPECT_EQ(size.x, 1599);
    std::uint32_t* pixels = nullptr;
    GVec2<int> tex(0, 0);
    ASSERT_TRUE(gen.CreateTextureData(pixels, tex));
    EXPECT_EQ(tex.x, 1024);
    EXPECT_EQ(tex.y, 16);
    // Glyph 127 starts at 127 * 8 = 1016 and ends at 1022, so exactly 128 glyphs fit into 1024
    // pixels.
    EXPECT_EQ(pixels[3 * 1024 + 1022] >> 24, 0xFFu) << "the right column of glyph 127 (it starts at 1016)";
    // The blank column after the glyph stays empty although its neighbour is opaque: Strong does
    // not touch a buffer 1024 wide, as WideBuffers checks.
    EXPECT_EQ(pixels[3 * 1024 + 1023], 0u);
    vyn::mem::Free(pixels);
}

TEST_F(TextGen, DoubleResolutionLaysOutInATwiceAsLargeBox)
{
    // This has to come before Gen, which passes the flag to the generator's constructor.
    mDouble = true;
    gui::CTextGen gen = Gen();
    GVec2<int> size(0, 0);
    // Six W need 47 pixels: too wide for the box 30, not for the doubled 60.
    ASSERT_TRUE(gen.Init(reinterpret_cast<const unsigned char*>("WWWWWW"), GVec2<int>(30, 20), gui::eTextAlignLeft,
                         gui::eTextEffectNone, &size));
    // GetSize stays in doubled pixels, 6 * 8 - 1 = 47, while the size Init reports is halved for
    // display. A height of 8 shows that the text did not wrap.
    EXPECT_EQ(gen.GetSize().x, 47);
    EXPECT_EQ(gen.GetSize().y, 8);
    EXPECT_EQ(size.x, 24) << "(47 + 1) / 2";
    // The same rounding as for the width: (8 + 1) / 2 is 4 in integers.
    EXPECT_EQ(size.y, 4);
}

TEST_F(TextGen, FailuresGiveNoPixels)
{
    // A default-made generator has neither font nor text; its calls must report failure and leave
    // the pointer null, so there is nothing to release.
    gui::CTextGen empty;
    std::uint32_t* pixels = nullptr;
    GVec2<int> tex(0, 0);
    EXPECT_FALSE(empty.CreateTextureData(pixels, tex));
    EXPECT_EQ(pixels, nullptr);
    EXPECT_FALSE(empty._GenTexture(nullptr));
    // There is no font 9 in the fixture, so it is Init that fails here, not the constructor.
    gui::CTextGen noFont = Gen(9);
    GVec2<int> size(-7, -7);
    EXPECT_FALSE(noFont.Init(reinterpret_cast<const unsigned char*>("A"), GVec2<int>(10, 10), gui::eTextAlignLeft,
                             gui::eTextEffectNone, &size));
    EXPECT_EQ(size.x, -7) << "size untouched";
    // From here on the generators have a valid font but never went through Init, which is enough
    // to get no texture.
    EXPECT_FALSE(gui::_GenTexture(nullptr, dtl::any(Gen())));
    EXPECT_FALSE(Gen().CreateTexture(nullptr, false).Get());
    EXPECT_FALSE(Gen().CreateSprite(nullptr, false).mTexture.Get());
}

TEST_F(TextGen, ProviderStyle)
{
    gui::CTextProvider provider;
    struct TCase {
        gal::TColor colour;
        std::uint32_t outline;
    };
    // The outline packs blue * 65536 + green * 256 + red and drops alpha, as the case with alpha 0
    // shows. Channels are truncated, not rounded: 0.196 * 255 = 49.98 gives 49 and 0.5 * 255 =
    // 127.5 gives 127.
    const TCase cases[] = {
        {{1, 0, 0, 1}, 255},
        {{0.196f, 0.196f, 0.196f, 1}, 49 * 65536 + 49 * 256 + 49},
        {{0, 0, 1, 0}, 255 * 65536},
        {{2, -1, 0.5f, 1}, 127 * 65536 + 255} /* out-of-range channels are clamped */,
    };
    // The last case leaves its colour in the provider, and the generator made further down is
    // expected to carry it.
    for (const TCase& c : cases) {
        provider.SetStrokeColor(c.colour);
        EXPECT_EQ(provider.GetStrokeColor(), c.outline);
    }
    provider.SetFontManager(&mSetup.mFonts);
    provider.SetFont(1);
    EXPECT_EQ(provider.GetFontObject(), mSetup.mFonts.GetFont(1));
    provider.SetFont(9);
    // The number is stored even when no such font exists, so the number and the font object can
    // disagree until a valid font is set.
    EXPECT_EQ(provider.GetFont(), 9u);
    EXPECT_EQ(provider.GetFontObject(), mSetup.mFonts.GetFont(1)) << "the object stays";
    GVec2<int> size(-1, -1);
    EXPECT_TRUE(provider
                    .CreateTextGen(reinterpret_cast<const unsigned char*>("A"), GVec2<int>(10, 10), gui::eTextAlignLeft,
                                   gui::eTextEffectNone, &size, false)
                    .IsEmpty())
        << "no font pair 9: an empty generator";
    EXPECT_EQ(size.x, -1);
    // Font 9 would give an empty generator again, so a valid font is set first.
    provider.SetFont(0);
    provider.mColor = gal::TColor(0, 1, 0, 1);
    // Empty text still makes a usable generator. Its size would be 4 x 4, and the box, 3 wide and
    // 10 high, limits only the width.
    gui::CTextGen gen = provider.CreateTextGen(reinterpret_cast<const unsigned char*>(""), GVec2<int>(3, 10),
                                               gui::eTextAlignLeft, gui::eTextEffectStroke, &size, false);
    EXPECT_FALSE(gen.IsEmpty());
    EXPECT_EQ(size.x, 3) << "twice the margin, limited by the box";
    EXPECT_EQ(size.y, 4);
    EXPECT_EQ(gen.GetColour().g, 1.0f);
    // The outline colour left by the last case of the loop above: blue 127, green 0, red 255.
    EXPECT_EQ(gen.GetOutlineColour(), 127u * 65536 + 255);
    // Font 0 worked a moment ago, so the empty generator below is the effect of Done.
    provider.Done();
    EXPECT_TRUE(provider
                    .CreateTextGen(reinterpret_cast<const unsigned char*>("A"), GVec2<int>(10, 10), gui::eTextAlignLeft,
                                   gui::eTextEffectNone, nullptr, false)
                    .IsEmpty());
}

} // namespace
} // namespace qor::guitest

namespace qor::guitest {
namespace {

// The box blur against a direct sum of the (2r + 1)^2 samples by the sample rule.
TEST(TextEffects, BlurPixelsEqualsTheDirectSum)
{
    const unsigned w = 7, h = 5;
    gui::TFloatImage source;
    ASSERT_TRUE(source.resize(h));
    for (unsigned y = 0; y < h; ++y) {
        ASSERT_TRUE(source[y].resize(w));
        for (unsigned x = 0; x < w; ++x)
            source[y][x] = gal::TColor(float(x * 3 + y), float((x * y) % 7), float(y * 10), float(255 - x - y));
    }
    // Radius 1 sums 9 samples and radius 2 sums 25, so near the edges of the 7 x 5 picture many of
    // them fall outside.
    for (int r : {1, 2}) {
        gui::TFloatImage target;
        gui::BlurPixels(source, target, r);
        ASSERT_EQ(target.size(), h);
        for (unsigned j = 0; j < h; ++j)
            for (unsigned k = 0; k < w; ++k) {
                gal::TColor sum(0, 0, 0, 0);
                for (int dj = -r; dj <= r; ++dj)
                    for (int dk = -r; dk <= r; ++dk) {
                        // A negative offset wraps round: k = 0 with dk = -1 becomes 4294967295,
                        // which GetIndex sends to the last column.
                        unsigned x = k + unsigned(dk), y = j + unsigned(dj);
                        gui::GetIndex(x, y, w, h);
                        sum.r += source[y][x].r;
                        sum.a += source[y][x].a;
                    }
                const float area = float((2 * r + 1) * (2 * r + 1));
                // The tolerance allows for another order of additions; the bit for bit comparison
                // is made further down.
                EXPECT_NEAR(target[j][k].r, sum.r / area, 1e-3f) << r << " " << j << "," << k;
                EXPECT_NEAR(target[j][k].a, sum.a / area, 1e-3f) << r << " " << j << "," << k;
            }
    }
}

// The blur written out plainly, one sample at a time by the sample rule:
// each row's horizontal sums, then each column's sums of those, every sum
// from 0 in the order of its samples; a row outside stands for 2r + 1
// copies of the bottom-right pixel.
gui::TFloatImage PlainBlur(const gui::TFloatImage& in, int r)
{
    // The picture must have at least one row, and its rows must be of one length, since the first
    // gives the width for the rest.
    const unsigned h = in.size(), w = in[0].size();
    auto add = [](gal::TColor& sum, const gal::TColor& s) {
        sum.r += s.r;
        sum.g += s.g;
        sum.b += s.b;
        sum.a += s.a;
    };
    // add accumulates into these elements, so they have to start at zero.
    std::vector<std::vector<gal::TColor>> rows(h, std::vector<gal::TColor>(w));
    for (unsigned j = 0; j < h; ++j)
        for (unsigned k = 0; k < w; ++k)
            for (int dk = -r; dk <= r; ++dk) {
                unsigned x = k + unsigned(dk), y = j;
                gui::GetIndex(x, y, w, h);
                add(rows[j][k], in[y][x]);
            }
    const gal::TColor& corner = in[h - 1][w - 1];
    const float span = float(2 * r + 1), area = span * span;
    // A row outside contributes the corner once for each of its 2r + 1 samples. It is formed by
    // one multiplication, whose rounding is part of the expected bits.
    const gal::TColor outside(corner.r * span, corner.g * span, corner.b * span, corner.a * span);
    gui::TFloatImage out;
    // The ASSERT macros return without a value, so a function that returns a picture has to use
    // EXPECT.
    EXPECT_TRUE(out.resize(h));
    for (unsigned j = 0; j < h; ++j) {
        EXPECT_TRUE(out[j].resize(w));
        for (unsigned k = 0; k < w; ++k) {
            gal::TColor sum(0, 0, 0, 0);
            for (int dj = -r; dj <= r; ++dj) {
                // y is unsigned, so a row above the picture wraps to a huge number and y < h
                // rejects it like a row below.
                const unsigned y = j + unsigned(dj);
                add(sum, y < h ? rows[y][k] : outside);
            }
            // The division comes once, after both passes; dividing after each pass would round
            // twice and change the last bits.
            out[j][k] = gal::TColor(sum.r / area, sum.g / area, sum.b / area, sum.a / area);
        }
    }
    return out;
}

// Values of mixed magnitudes, so that another order of the additions (or a
// running sum) rounds differently.
gui::TFloatImage MixedImage(unsigned w, unsigned h)
{
    gui::TFloatImage image;
    EXPECT_TRUE(image.resize(h));
    for (unsigned y = 0; y < h; ++y) {
        EXPECT_TRUE(image[y].resize(w));
        for (unsigned x = 0; x < w; ++x) {
            // f runs from 0 to 10, so the divisor f + 0.3 below is never zero and green ranges
            // from about 3333 down to 97.
            const float f = float((x * 7 + y * 13) % 11);
            image[y][x] = gal::TColor(f * 0.37f + 1e-3f * float(y), 1000.0f / (f + 0.3f), f * f * 23.1f,
                                      (x + y) % 3 ? 0.1f * f : 255.0f);
        }
    }
    return image;
}

// Equal bit for bit, not merely as floats.
::testing::AssertionResult SameBits(const gui::TFloatImage& got, const gui::TFloatImage& want)
{
    // The lengths are compared before the pixels, so that the loops do not index past the end of
    // the shorter picture.
    if (got.size() != want.size()) return ::testing::AssertionFailure() << got.size() << " rows, not " << want.size();
    for (unsigned j = 0; j < want.size(); ++j) {
        if (got[j].size() != want[j].size()) return ::testing::AssertionFailure() << "row " << j << " length";
        // Comparing the bytes also tells 0.0 from -0.0, which the == of floats would not.
        for (unsigned k = 0; k < want[j].size(); ++k)
            if (std::memcmp(&got[j][k], &want[j][k], sizeof(gal::TColor)) != 0)
                return ::testing::AssertionFailure()
                       << "pixel " << k << "," << j << ": " << got[j][k].r << " " << got[j][k].g << " " << got[j][k].b
                       << " " << got[j][k].a << " for " << want[j][k].r << " " << want[j][k].g << " " << want[j][k].b
                       << " " << want[j][k].a;
    }
    return ::testing::AssertionSuccess();
}

// Sizes narrower and lower than the box, and radii beyond the image.
TEST(TextEffects, BlurPixelsIsThePlainSumBitForBit)
{
    const unsigned sizes[][2] = {{1, 1}, {1, 6}, {6, 1}, {2, 3}, {5, 4}, {9, 7}, {16, 5}};
    // Radius 0 sums a single sample. Radius 6 makes a box 13 wide, so in a 1 x 1 picture 168 of
    // the 169 samples lie outside.
    for (const auto& size : sizes)
        for (int r : {0, 1, 2, 3, 6}) {
            const gui::TFloatImage source = MixedImage(size[0], size[1]);
            gui::TFloatImage copy = source, target;
            gui::BlurPixels(copy, target, r);
            EXPECT_TRUE(SameBits(target, PlainBlur(source, r))) << size[0] << "x" << size[1] << " radius " << r;
            // Source and target are the same object here, so the blur must not read a pixel it has
            // already replaced.
            gui::BlurPixels(copy, copy, r);
            EXPECT_TRUE(SameBits(copy, target)) << "in place, " << size[0] << "x" << size[1] << " radius " << r;
        }
}

TEST(TextEffects, BlurPixelsRefusesWhatItCannotBlur)
{
    gui::TFloatImage ragged = MixedImage(4, 3);
    // Row 1 loses its last pixel, which leaves rows of 4, 3 and 4.
    ASSERT_TRUE(ragged[1].resize(3));
    gui::TFloatImage good = MixedImage(4, 3), empty;
    struct TCase {
        const char* what;
        gui::TFloatImage* source;
        int radius;
    };
    // For the radius 0x7FFFFFFF the box width 2r + 1 would be 4294967295, more than a 32-bit int
    // holds.
    const TCase cases[] = {{"rows of two lengths", &ragged, 1},
                           {"a negative radius", &good, -1},
                           {"a radius whose box overflows", &good, 0x7FFFFFFF},
                           {"no rows", &empty, 1}};
    for (const TCase& c : cases) {
        // The target starts with pixels in it, so finding it empty shows that a refused blur
        // clears old contents.
        gui::TFloatImage target = MixedImage(2, 2);
        gui::BlurPixels(*c.source, target, c.radius);
        EXPECT_TRUE(target.empty()) << c.what;
    }
}

std::uint32_t PlainByte(float v)
{
    // Written as a negation so that NaN gives 0 too; converting it to an integer would be
    // undefined.
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : static_cast<std::uint32_t>(v);
}

// What Blur or Glow make of `pixels`: the stroke, four plain blurs of radii
// 1, 2, 1, 2 and the byte conversion (per channel the larger of that and
// the picture's own for the glow); the pixels between the rows unchanged.
std::vector<std::uint32_t> PlainEffect(const std::vector<std::uint32_t>& pixels, unsigned pitch, unsigned w, unsigned h,
                                       std::uint32_t colour, bool glow)
{
    std::vector<std::uint32_t> stroked = pixels;
    // The stroke is the real one, so this model checks what happens after it; the stroke has its
    // own test above.
    gui::Stroke(stroked.data(), pitch, w, h, colour);
    gui::TFloatImage image;
    EXPECT_TRUE(image.resize(h));
    for (unsigned y = 0; y < h; ++y) {
        EXPECT_TRUE(image[y].resize(w));
        for (unsigned x = 0; x < w; ++x) {
            const std::uint32_t p = stroked[y * pitch + x];
            image[y][x] =
                gal::TColor(float(p & 0xFFu), float((p >> 8) & 0xFFu), float((p >> 16) & 0xFFu), float(p >> 24));
        }
    }
    // The picture stays in floats through the four blurs and becomes bytes once at the end, since
    // truncating in between would lose fractions.
    for (int r : {1, 2, 1, 2}) image = PlainBlur(image, r);
    // Starts from the caller's picture, not the stroked one, so the padding keeps its values.
    std::vector<std::uint32_t> out = pixels;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const float c[4] = {image[y][x].r, image[y][x].g, image[y][x].b, image[y][x].a};
            std::uint32_t p = 0;
            for (int i = 0; i < 4; ++i) {
                // The sharp value comes from the picture before the stroke, so the glow does not
                // bring back the hard outline.
                const float sharp = float((pixels[y * pitch + x] >> (8 * i)) & 0xFFu);
                p |= PlainByte(glow && sharp > c[i] ? sharp : c[i]) << (8 * i);
            }
            out[y * pitch + x] = p;
        }
    return out;
}

// Pictures with text at their edges, each made twice: the second time a
// kept result may answer, and so must be the picture's own even when it
// differs from one made before only in a pixel, the colour or the rows'
// spacing.
TEST(TextEffects, BlurAndGlowAreTheStrokeThenFourPlainBlurs)
{
    struct TCase {
        unsigned w, h, padding;
        std::uint32_t colour;
        int changed; // a pixel made opaque white, or -1
    };
    // Cases that differ in a single respect follow one another, so a result kept for one of them
    // would be wrong for the next.
    const TCase cases[] = {
        {1, 1, 0, 0x00308050u, -1},
        {3, 2, 1, 0x00308050u, -1},
        {17, 9, 3, 0x00308050u, -1},
        {17, 9, 3, 0x00308051u, -1} /* another colour */,
        {17, 9, 3, 0x00308050u, 40} /* a pixel */,
        {17, 9, 0, 0x00308050u, -1} /* rows closer */,
        {40, 12, 2, 0x00FFFFFFu, -1},
    };
    for (int pass = 0; pass < 2; ++pass)
        for (const TCase& c : cases)
            for (bool glow : {false, true}) {
                const unsigned pitch = c.w + c.padding;
                // The padding holds a value of its own, so an effect that wrote between the rows
                // would be caught when the whole buffer is compared.
                std::vector<std::uint32_t> pixels(std::size_t(pitch) * c.h, 0x5A5A5A5Au);
                // The colour term stays below 2 to the 24th, at most 39 * 40503 + 11 * 977 =
                // 1590364, so it cannot spill into alpha. Pixel (0, 0) is opaque in every case.
                for (unsigned y = 0; y < c.h; ++y)
                    for (unsigned x = 0; x < c.w; ++x)
                        pixels[y * pitch + x] = (x * x + 3 * y) % 5 == 0 ? 0xFF000000u | (x * 40503u + y * 977u) : 0;
                // The number counts pixels without padding: 40 in a picture 17 wide is row 2,
                // column 6, a pixel the pattern leaves transparent.
                if (c.changed >= 0) pixels[unsigned(c.changed) / c.w * pitch + unsigned(c.changed) % c.w] = ~0u;
                std::vector<std::uint32_t> got = pixels;
                (glow ? gui::Glow : gui::Blur)(got.data(), pitch, c.w, c.h, c.colour);
                EXPECT_EQ(got, PlainEffect(pixels, pitch, c.w, c.h, c.colour, glow))
                    << (glow ? "glow " : "blur ") << c.w << "x" << c.h << " pitch " << pitch << " colour " << c.colour
                    << " pass " << pass;
            }
}

} // namespace
} // namespace qor::guitest
