// The jersey composition: the overlay blend, the palette from the team
// database, the texture entry, the stamping of the name and number (clipped
// to the mask), the one-shot composition and the set-up screen's real-time
// one with its text caches. Inputs that do not hold what the entry says are
// refused, never read past.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/JerseyComposer.h"
#include "game/RealTimeJersey.h"
#include "play_fixture.h"

namespace jersey_composer_test {

namespace {

using namespace qor;

// Renders a text as a solid block two pixels wide a character and `mHeight`
// rows high (the last column left clear), and records what it was asked.
class CBlockLettering final : public IJerseyLettering {
public:
    // The width follows from the text, so tests can work out where a stamp lands: "AB-C" gives 9
    // columns and "7b" gives 5, the last of them clear in both cases. It never fails, and it
    // records its calls in order, so index 0 is the first text asked for.
    bool RenderText(const char* text, std::int32_t font, std::uint32_t color, std::int32_t boxWidth,
                    std::int32_t boxHeight, TJerseyText& out) override
    {
        mTexts.emplace_back(text);
        mFonts.push_back(font);
        mColors.push_back(color);
        // Packs the box into one number for easy comparison: 256 by 64 becomes 256064.
        mBoxes.push_back(boxWidth * 1000 + boxHeight);
        const auto w = static_cast<std::int32_t>(2 * std::string(text).size()) + 1;
        out.mWidth = w;
        out.mHeight = mHeight;
        out.mPixels.assign(std::size_t(w) * mHeight, 0xFF000000u);
        // The clear column is white with zero alpha while the solid pixels are black with full
        // alpha, so a stamp that judged coverage by colour instead of alpha would give the wrong
        // columns.
        for (std::int32_t r = 0; r < mHeight; ++r) out.mPixels[std::size_t(r) * w + w - 1] = 0x00FFFFFFu;
        return true;
    }
    // Rows of each rendered text; a test may change it before composing to fit its mask.
    std::int32_t mHeight = 2;
    std::vector<std::string> mTexts;
    std::vector<std::int32_t> mFonts;
    std::vector<std::uint32_t> mColors;
    std::vector<std::int32_t> mBoxes;
};

TEST(JerseyBlend, OverlayKeepsTheShadingOfTheDiffuseValue)
{
    // The wanted values fit 2vc/255 for v up to 127 and 255 - 2(255-v)(255-c)/255 above, with the
    // division cut to a whole number. For 200 and 100 that is 2*55*155/255 = 66, so 189; for 64
    // and 128 it is 64.
    const struct {
        std::uint8_t v, c, want;
    } cases[] = {{128, 0, 1}, {127, 255, 254}, {255, 255, 255}, {0, 0, 0},     {0, 128, 0},
                 {0, 255, 0}, {64, 128, 64},   {200, 100, 189}, {255, 0, 255}, {127, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(OverlayBlend(c.v, c.c), c.want) << int(c.v) << " on " << int(c.c);
    // Goes through all 65536 pairs to hold the limits of the two halves: a dark value never
    // reaches 255 and a bright one never falls to 0. The extremes are 127 with 255, giving 254,
    // and 128 with 0, giving 1.
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 256; ++c) {
            const int o = OverlayBlend(std::uint8_t(v), std::uint8_t(c));
            if (v <= 127)
                ASSERT_LE(o, 254) << v << " " << c;
            else
                ASSERT_GE(o, 1) << v << " " << c;
        }
}

// Gives each slot its own colour with three different channels, so a wrong slot or swapped
// channels would show. Slot 19 becomes 0x132639; the products stay below 256 in each byte, so
// nothing carries into the next channel.
TJerseyPalette Palette()
{
    TJerseyPalette p;
    for (std::uint32_t k = 0; k < kJerseySlots; ++k) p.mColors[k] = 0x010203u * k;
    // Slot 0 would otherwise be black, and a skin entry that was skipped or left at zero could go
    // unnoticed.
    p.mColors[0] = 0xFF8000;
    return p;
}

TEST(JerseyBlend, EachMaskByteTakesItsSlotsColourOrLeavesTheDiffuse)
{
    const TJerseyPalette palette = Palette();
    // Takes the first slot, the last one (19), the first value beyond the palette (20) and the
    // largest byte, with ordinary slots between them.
    const std::uint8_t mask[] = {0, 1, 19, 20, 255, 7};
    const std::uint8_t diffuse[] = {128, 128, 128, 100, 150, 200, 10, 20, 30, 1, 2, 3, 4, 5, 6, 255, 255, 255};
    std::uint8_t out[sizeof diffuse];
    ComposeJerseyPixels(diffuse, mask, sizeof mask, palette, out);
    for (std::size_t p = 0; p < sizeof mask; ++p)
        for (int ch = 0; ch < 3; ++ch) {
            const std::uint8_t v = diffuse[3 * p + ch];
            // The slot limit is tested before the palette is indexed, since mask bytes 20 and 255
            // lie beyond its end. The shift takes red from bits 16 to 23, then green, then blue:
            // 16, 8 and 0 for channels 0, 1 and 2.
            const std::uint8_t want =
                mask[p] >= kJerseySlots ? v : OverlayBlend(v, std::uint8_t(palette.mColors[mask[p]] >> (16 - 8 * ch)));
            EXPECT_EQ(out[3 * p + ch], want) << "pixel " << p << " channel " << ch;
        }
    EXPECT_EQ(out[0], 255) << "the skin's red over 128";
    EXPECT_EQ(out[9], 1) << "slot 20 leaves the diffuse";
}

using JerseyDocs = playtest::CPlayTest;

// Builds a list of `count` colours whose first is 4 and whose others are `color`. The odd first
// entry lets a test see that the list starts at slot 1, and a bad `color` leaves the first entry
// valid, so the fault lies further in.
std::string Colors(std::uint32_t count, const char* color = "1")
{
    std::string s = "[";
    for (std::uint32_t i = 0; i < count; ++i) s += std::string(" ") + (i == 0 ? "4" : color);
    return s + " ]";
}

TEST_F(JerseyDocs, ThePaletteIsTheSkinThenTheTeamsNineteenClothColours)
{
    // Team 1 and skin 1 are chosen because their values differ from those at index 0. Team 1 has
    // 20 colours, one more than needed: the nineteenth goes to slot 19 and the surplus does no
    // harm. Its 16777215 is the largest 24-bit colour and must pass, where 16777216 below is
    // refused.
    const std::string good = "{ .skins [ 16764057 255 ] .teams [ { .cloth_colors " + Colors(19) +
                             " } { .cloth_colors " + Colors(20, "16777215") + " } ] }";
    TJerseyPalette p;
    const char* why = "";
    ASSERT_TRUE(AssembleJerseyPalette(Doc(good), 1, 1, p, why)) << why;
    EXPECT_EQ(p.mColors[0], 255u);
    EXPECT_EQ(p.mColors[1], 4u);
    EXPECT_EQ(p.mColors[19], 0xFFFFFFu);

    const struct {
        std::string config;
        std::uint32_t team, skin;
    } refused[] = {
        {good, 2, 0},                                                                           // team beyond
        {good, 0, 2},                                                                           // skin beyond
        {good, 0xFFFFFFFFu, 0},                                                                 // far beyond
        {"{ .skins [ 1 ] .teams [ { .cloth_colors " + Colors(18) + " } ] }", 0, 0},             // short of colours
        {"{ .skins [ 1 ] .teams [ { .cloth_colors " + Colors(19, "-1") + " } ] }", 0, 0},       // negative
        {"{ .skins [ 1 ] .teams [ { .cloth_colors " + Colors(19, "16777216") + " } ] }", 0, 0}, // beyond 24 bits
        {"{ .skins [ 1 ] .teams [ { .cloth_colors " + Colors(19, "1.5") + " } ] }", 0, 0},      // not whole
        {"{ .skins [ 1.0 ] .teams [ { .cloth_colors " + Colors(19) + " } ] }", 0, 0},           // skin not whole
        {"{ .teams [ { .cloth_colors " + Colors(19) + " } ] }", 0, 0},                          // no skins
        {"{ .skins [ 1 ] .teams [ 7 ] }", 0, 0},                                                // no team entry
        {"{ }", 0, 0},
    };
    for (const auto& r : refused) {
        TJerseyPalette out;
        // A mark in one slot shows that a refusal leaves the caller's palette alone, even when the
        // fault is found only after some colours were read.
        out.mColors[3] = 77;
        // Cleared before each case, so that the check below proves this refusal set its own reason
        // and did not keep the one before.
        why = nullptr;
        EXPECT_FALSE(AssembleJerseyPalette(Doc(r.config), r.team, r.skin, out, why)) << r.config;
        EXPECT_NE(why, nullptr) << r.config;
        EXPECT_EQ(out.mColors[3], 77u) << "left as it was: " << r.config;
    }
}

TEST_F(JerseyDocs, ATextureEntryNamesItsFilesSizeAndDorsal)
{
    TJerseyEntry e;
    const char* why = "";
    // The four positions are required, but the fonts are not: one is left out and the other is not
    // an integer, and both fall back to defaults without a refusal.
    ASSERT_TRUE(ReadJerseyEntry(Doc("{ .difuse @\"c/j.tex\" .mask @\"c/j.msk\" .width 64 .height 32 "
                                    ".dorsal { .name_x 10 .name_y 11 .number_x 12 .number_y 13 .number_font 2.5 } }"),
                                e, why))
        << why;
    EXPECT_EQ(e.mWidth, 64u);
    EXPECT_EQ(e.mHeight, 32u);
    EXPECT_TRUE(e.mHasDorsal);
    EXPECT_EQ(e.mDorsal.mNameFont, 4) << "missing: the default";
    EXPECT_EQ(e.mDorsal.mNumberFont, 5) << "not an integer: the default";
    EXPECT_EQ(e.mDorsal.mNumberY, 13);
    // Reuses `e`, which still has its dorsal from the first entry, so the flag must be reset when
    // an entry has none. 1024 by 1024 is also the largest size tried that passes; a width of 1025
    // is refused below.
    ASSERT_TRUE(ReadJerseyEntry(Doc("{ .difuse @\"c/j.tex\" .mask @\"c/j.msk\" .width 1024 .height 1024 }"), e, why));
    EXPECT_FALSE(e.mHasDorsal);

    // A dorsal that is present must be complete: leaving out .number_y, or giving a number in
    // place of the group, refuses the whole entry instead of reading as an entry without one.
    const char* refused[] = {
        "{ .mask @\"c/j.msk\" .width 4 .height 4 }",                         // no diffuse
        "{ .difuse @\"c/j.tex\" .width 4 .height 4 }",                       // no mask
        "{ .difuse @\"c/j.tex\" .mask @\"c/j.msk\" .height 4 }",             // no width
        "{ .difuse @\"c/j.tex\" .mask @\"c/j.msk\" .width 0 .height 4 }",    // empty
        "{ .difuse @\"c/j.tex\" .mask @\"c/j.msk\" .width -4 .height 4 }",   // negative
        "{ .difuse @\"c/j.tex\" .mask @\"c/j.msk\" .width 1025 .height 4 }", // beyond the buffers
        "{ .difuse @\"c/j.tex\" .mask @\"c/j.msk\" .width 4.0 .height 4 }",  // not whole
        "{ .difuse @\"c/j.tex\" .mask @\"c/j.msk\" .width 4 .height 4 .dorsal { .name_x 1 .name_y 1 .number_x 1 } }",
        "{ .difuse @\"c/j.tex\" .mask @\"c/j.msk\" .width 4 .height 4 .dorsal 3 }",
        "[ 1 ]",
    };
    for (const char* r : refused) {
        TJerseyEntry out;
        // A width no case uses, so any write to the entry before the refusal shows.
        out.mWidth = 9;
        EXPECT_FALSE(ReadJerseyEntry(Doc(r), out, why)) << r;
        EXPECT_EQ(out.mWidth, 9u) << r;
    }
}

// The mask as rows of characters: '.' 0, 'x' 19, '5' 5.
std::string Rows(const std::vector<std::uint8_t>& mask, std::uint32_t width)
{
    std::string s;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        // The text slot is tested before the modulo, which would turn 19 into '9'. Other values
        // show only their last digit, which is enough for the small slots used in these tests.
        s += mask[i] == 0 ? '.' : mask[i] == kJerseyTextSlot ? 'x' : char('0' + mask[i] % 10);
        if ((i + 1) % width == 0) s += '\n';
    }
    return s;
}

// Makes a text that covers its whole rectangle, with no clear column. Its alpha is only half, so
// the stamping tests also hold that a partly opaque pixel counts as covered.
TJerseyText Block(std::int32_t w, std::int32_t h)
{
    TJerseyText t;
    t.mWidth = w;
    t.mHeight = h;
    t.mPixels.assign(std::size_t(w) * h, 0x80000000u);
    return t;
}

TEST(JerseyStamp, TextsAreStampedAsSlotNineteenClippedToTheMask)
{
    // The column starts at x - w/2 for both kinds. A name starts at row y - h and is 2h rows high;
    // a number starts at y - h/2 and keeps its height. So the 4 by 2 name at (6, 5) begins at
    // column 4, row 3, and only two of its bytes fall inside the mask. In the last case x is the
    // largest and y the smallest 32-bit value, so y - h would not fit in 32 bits.
    const struct {
        const char* what;
        bool name;
        std::int32_t w, h, x, y;
        const char* want; // a 6 x 4 mask
    } cases[] = {
        {"the name at double height above its row", true, 2, 1, 3, 2,
         "......\n"
         "..xx..\n"
         "..xx..\n"
         "......\n"},
        {"the number centred on its place", false, 3, 2, 3, 2,
         "......\n"
         "..xxx.\n"
         "..xxx.\n"
         "......\n"},
        {"clipped at the left and the top", false, 4, 4, 0, 0,
         "xx....\n"
         "xx....\n"
         "......\n"
         "......\n"},
        {"clipped at the right and the bottom", true, 4, 2, 6, 5,
         "......\n"
         "......\n"
         "......\n"
         "....xx\n"},
        {"wholly outside", false, 2, 2, -50, 100,
         "......\n"
         "......\n"
         "......\n"
         "......\n"},
        {"far outside, no overflow", true, 3, 3, 2147483647, -2147483647 - 1,
         "......\n"
         "......\n"
         "......\n"
         "......\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> mask(24, 0);
        // With no original mask to restore from, clear pixels leave the mask as it is.
        const TJerseyMask view{mask.data(), nullptr, 6, 4};
        if (c.name)
            StampJerseyName(view, Block(c.w, c.h), c.x, c.y);
        else
            StampJerseyNumber(view, Block(c.w, c.h), c.x, c.y);
        EXPECT_EQ(Rows(mask, 6), c.want) << c.what;
    }
}

TEST(JerseyStamp, WithTheOriginalMaskUncoveredBytesOfTheRectangleAreRestored)
{
    std::vector<std::uint8_t> original(24, 5);
    // The whole mask starts as text, so a restored byte stands out as 5, and bytes outside the new
    // rectangle must keep 19.
    std::vector<std::uint8_t> mask(24, kJerseyTextSlot); // an older, larger text
    TJerseyText text = Block(4, 2);
    // The 4 by 2 number at (3, 2) starts at column 1, row 1, so its pixel 1 falls on column 2 of
    // row 1, the only 5 in the picture below.
    text.mPixels[1] = 0; // a clear pixel of row 0
    StampJerseyNumber({mask.data(), original.data(), 6, 4}, text, 3, 2);
    EXPECT_EQ(Rows(mask, 6), "xxxxxx\n"
                             "xx5xxx\n"
                             "xxxxxx\n"
                             "xxxxxx\n");
    // A text shorter than its pixels claim is not stamped at all.
    TJerseyText shortText = Block(4, 2);
    // The size still says 4 by 2, eight pixels, but only three are held. Stamping by the size
    // alone would read past the end of the vector, so the text is dropped as a whole, including
    // the pixels it does have.
    shortText.mPixels.resize(3);
    std::vector<std::uint8_t> clean(24, 0);
    StampJerseyName({clean.data(), nullptr, 6, 4}, shortText, 3, 2);
    EXPECT_EQ(clean, std::vector<std::uint8_t>(24, 0));
}

// The places suit an 8 by 8 mask: with texts one row high the name takes rows 1 and 2 and the
// number row 6, so they never overlap. The font fields keep their defaults, 4 and 5, which the
// composition test relies on.
TJerseyEntry Entry(std::uint32_t w, std::uint32_t h, bool dorsal)
{
    TJerseyEntry e;
    e.mWidth = w;
    e.mHeight = h;
    e.mHasDorsal = dorsal;
    e.mDorsal.mNameX = 4;
    e.mDorsal.mNameY = 2;
    e.mDorsal.mNumberX = 4;
    e.mDorsal.mNumberY = 6;
    return e;
}

TEST(JerseyCompose, TheNameInCapitalsAndTheNumberAsTypedTakeTheLastClothColour)
{
    const TJerseyPalette palette = Palette();
    // Mask byte 255 lies beyond the palette, so the background keeps its diffuse 128 and any other
    // value in the result comes from a stamped text.
    const std::vector<std::uint8_t> diffuse(8 * 8 * 3, 128), mask(8 * 8, 255);
    CBlockLettering lettering;
    lettering.mHeight = 1;
    std::vector<std::uint8_t> rgb;
    const char* why = "";
    ASSERT_TRUE(ComposeJersey(Entry(8, 8, true), diffuse.data(), diffuse.size(), mask.data(), mask.size(), palette,
                              &lettering, "ab-c", "7b", rgb, why))
        << why;
    // The name must be rendered before the number, as the recorded fonts and boxes below are
    // matched by index. Only the name is put in capitals: the "b" of "7b" stays small.
    EXPECT_EQ(lettering.mTexts, (std::vector<std::string>{"AB-C", "7b"}));
    EXPECT_EQ(lettering.mFonts, (std::vector<std::int32_t>{4, 5}));
    // The name is given a box of 256 by 64 and the number one of 128 by 128.
    EXPECT_EQ(lettering.mBoxes, (std::vector<std::int32_t>{256064, 128128}));
    EXPECT_EQ(lettering.mColors[0], palette.mColors[19]);
    ASSERT_EQ(rgb.size(), diffuse.size());
    auto red = [&](int x, int y) { return rgb[std::size_t(y * 8 + x) * 3]; };
    // The red of slot 19 is 19, which over 128 gives 255 - 2*127*236/255 = 20, far enough from the
    // background's 128 to tell text from cloth.
    const std::uint8_t text = OverlayBlend(128, std::uint8_t(palette.mColors[19] >> 16));
    // Name: 9 columns from 0, rows 1 and 2 (double height); number 5 wide from 2, row 6.
    EXPECT_EQ(red(0, 1), text);
    // The name's ninth column is its clear one and falls just outside the mask, so the last column
    // of the mask is still text.
    EXPECT_EQ(red(7, 2), text);
    EXPECT_EQ(red(0, 3), 128);
    EXPECT_EQ(red(2, 6), text);
    EXPECT_EQ(red(5, 6), text);
    // The number's five columns run from 2 to 6, and the clear one at 6 must not be stamped.
    EXPECT_EQ(red(6, 6), 128) << "the clear last column";
    EXPECT_EQ(red(1, 6), 128);

    // Without "dorsal" the fonts are not touched.
    CBlockLettering unused;
    // `rgb` still holds the lettered jersey from the call before, so its being equal to the
    // diffuse also shows that the output is written afresh.
    ASSERT_TRUE(ComposeJersey(Entry(8, 8, false), diffuse.data(), diffuse.size(), mask.data(), mask.size(), palette,
                              &unused, "ab", "7", rgb, why));
    EXPECT_TRUE(unused.mTexts.empty());
    EXPECT_EQ(rgb, diffuse);
}

TEST(JerseyCompose, BuffersShorterThanTheEntryAreRefused)
{
    const TJerseyPalette palette = Palette();
    const std::vector<std::uint8_t> diffuse(8 * 8 * 3, 128), mask(8 * 8, 1);
    // The sizes passed are made shorter than the vectors really are, so the check on the size is
    // tested without a read beyond the real memory.
    const struct {
        const char* what;
        std::size_t diffuseSize, maskSize;
        bool ok;
    } cases[] = {
        {"whole", diffuse.size(), mask.size(), true},
        {"a diffuse pixel short", diffuse.size() - 1, mask.size(), false},
        {"a mask byte short", diffuse.size(), mask.size() - 1, false},
        {"no mask", diffuse.size(), 0, false},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> rgb;
        const char* why = "";
        // No lettering is needed because the entry has no dorsal; a null one is accepted in the
        // "whole" case. A refusal has to leave the output empty.
        EXPECT_EQ(ComposeJersey(Entry(8, 8, false), diffuse.data(), c.diffuseSize, c.maskSize ? mask.data() : nullptr,
                                c.maskSize, palette, nullptr, "", "", rgb, why),
                  c.ok)
            << c.what;
        EXPECT_EQ(rgb.empty(), !c.ok) << c.what;
    }
}

// Builds a texture document with a single level of grey pixels, three bytes of 0x80 each. The
// number of pixels is the caller's choice, which lets a test make the diffuse larger than the
// mask.
std::string Texture(std::uint32_t pixels)
{
    std::string doc = "{ .Mips [ [!3";
    for (std::uint32_t i = 0; i < pixels; ++i) doc += " 808080";
    return doc + " ] ] }";
}

TEST_F(JerseyDocs, TheRealTimeJerseyRendersATextOnlyWhenItChanged)
{
    const TJerseyPalette palette = Palette();
    const std::vector<std::uint8_t> mask(64, 3);
    CRealTimeJersey jersey;
    CBlockLettering lettering;
    const std::uint8_t* rgb = nullptr;
    const char* why = "";
    // The refused call must not count as a render either, since the first step below expects a
    // count of exactly 2.
    EXPECT_FALSE(jersey.Compose(Entry(8, 8, true), palette, &lettering, "a", "1", rgb, why)) << "not prepared";
    ASSERT_TRUE(jersey.Prepare(Doc(Texture(64)), mask.data(), mask.size(), why)) << why;

    // The steps run in order on one jersey and the counts add up, so a step inserted or moved
    // changes the numbers after it. A text that fits its cache is rendered only on a change; one
    // that is too long is rendered on each call. In the last two steps both are too long, so each
    // adds 2.
    const struct {
        const char* name;
        const char* number;
        std::uint32_t renders; // since the preparation
    } steps[] = {
        {"ann", "12", 2},         // both rendered at first
        {"ann", "12", 2},         // unchanged: none
        {"ann", "13", 3},         // the number changed
        {"bo", "13", 4},          // the name changed
        {"bo", "123", 5},         // three characters never equal the 2-character cache
        {"bo", "123", 6},         //   so the number is rendered every time
        {"abcdefghij", "123", 8}, // nor a name of more than 8
        {"abcdefghij", "123", 10},
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(jersey.Compose(Entry(8, 8, true), palette, &lettering, s.name, s.number, rgb, why)) << why;
        EXPECT_EQ(jersey.GetRenderCount(), s.renders) << s.name << " " << s.number;
    }
    ASSERT_NE(rgb, nullptr);

    // A smaller text erases the bytes of its own rectangle it does not
    // cover; bytes that only the older, larger rectangle covered keep 19.
    CRealTimeJersey fresh;
    // A second jersey starts with the loaded mask, all 3, so no text from the steps above is left
    // in the rows examined.
    ASSERT_TRUE(fresh.Prepare(Doc(Texture(64)), mask.data(), mask.size(), why));
    // The empty name renders as one clear column, and its rows 0 to 3 lie above the number's, so
    // it has no effect on the bytes checked.
    ASSERT_TRUE(fresh.Compose(Entry(8, 8, true), palette, &lettering, "", "88", rgb, why));
    // Bytes 40 to 55 are rows 5 and 6, where a number two rows high at y 6 lands. "88" is 5
    // columns wide and starts at column 2; its columns 2 to 5 are text and the clear one at 6 is
    // restored to 3.
    EXPECT_EQ(Rows({fresh.GetFinalMask().begin() + 40, fresh.GetFinalMask().begin() + 56}, 8), "33xxxx33\n"
                                                                                               "33xxxx33\n");
    ASSERT_TRUE(fresh.Compose(Entry(8, 8, true), palette, &lettering, "", "8", rgb, why));
    // "8" is 3 columns wide and starts at column 3. It covers 3 and 4 and restores its clear
    // column 5, while column 2 lies outside its rectangle and keeps the 19 left by "88".
    EXPECT_EQ(Rows({fresh.GetFinalMask().begin() + 40, fresh.GetFinalMask().begin() + 56}, 8), "33xxx333\n"
                                                                                               "33xxx333\n");
}

TEST_F(JerseyDocs, TheRealTimeJerseyRefusesWhatItsBuffersDoNotHold)
{
    const TJerseyPalette palette = Palette();
    const std::vector<std::uint8_t> mask(64, 3);
    const std::uint8_t* rgb = nullptr;
    const char* why = "";
    CRealTimeJersey jersey;
    EXPECT_FALSE(jersey.Prepare(Doc("{ .Mips [ ] }"), mask.data(), mask.size(), why)) << "no top level";
    EXPECT_FALSE(jersey.Prepare(Doc("{ .Mips [ 3 ] }"), mask.data(), mask.size(), why)) << "no bytes";
    // Failed preparations must not leave the jersey marked as ready, or Compose would go on
    // without pixels.
    EXPECT_FALSE(jersey.IsPrepared());
    // The diffuse has 128 pixels but the mask only 64 bytes, so the two limits can be told apart:
    // 8 by 9 is 72 pixels, which the diffuse holds and the mask does not, and 8 by 17 is 136, more
    // than either.
    ASSERT_TRUE(jersey.Prepare(Doc(Texture(128)), mask.data(), mask.size(), why));
    const struct {
        const char* what;
        TJerseyEntry entry;
        bool ok;
    } cases[] = {
        {"the prepared size", Entry(8, 8, false), true},
        {"more pixels than the diffuse holds", Entry(8, 17, false), false},
        {"more pixels than the loaded mask", Entry(8, 9, false), false},
        {"more pixels than the buffers", Entry(1025, 1024, false), false},
        {"an empty entry", Entry(0, 8, false), false},
    };
    // The same jersey serves all cases, and the fitting entry comes first, so the refusals after
    // it are due to their sizes and not to a bad preparation.
    for (const auto& c : cases) EXPECT_EQ(jersey.Compose(c.entry, palette, nullptr, "", "", rgb, why), c.ok) << c.what;
    // The 8 by 8 entry passed in the first case above, so its refusal afterwards comes from the
    // release alone.
    jersey.Release();
    EXPECT_FALSE(jersey.Compose(Entry(8, 8, false), palette, nullptr, "", "", rgb, why)) << "released";
}

} // namespace

} // namespace jersey_composer_test
