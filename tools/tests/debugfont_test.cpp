// The debug-font generator's reader: glyph boxes packed bottom row first,
// accents composed onto their bases, and every fault named with its line;
// and the two fonts we ship read as they stand.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GlyphText.h"

namespace {

using namespace qor::tools::debugfont;

// A tiny font: bounds 4 x 7, reached by 'A' and its accented form, the lowest
// origin from '_' (a bar high up) and every other code an empty record, plus `extra`.
std::string Tiny(const std::string& extra, const std::string& skip = "")
{
    // The glyphs below reach every limit this font line sets. The underscore has the lowest
    // origins: offset 1 4 with one row gives x -1 and y 1 - 4 = -3. The composed letter fills the
    // height of 7. Changing one of these glyphs can make the whole text fail, because a font must
    // reach its bounds.
    std::string text = "# a comment\nfont width 4 height 7 advance 5 originx -1 0 originy -3 1 above 7\n"
                       "glyph A advance 5 offset 0 5   # the letter\n.##.\n#..#\n####\n#..#\n#..#\nend\n"
                       "glyph _ advance 5 offset 1 4\n###.\nend\n"
                       "accent acute offset 1 7\n..#\n.#.\nend\n";
    for (int k = 0; k < 256; ++k) {
        // The reader refuses codes 128 to 159. A second record for 'A', '_' or U+00C1 would be a
        // duplicate, since a compose line counts as giving its code.
        if ((k >= 128 && k < 160) || k == 'A' || k == '_' || k == 0xC1) continue;
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", k);
        // `skip` must be spelled as the line above formats it, with four upper-case hex digits:
        // "U+0042" leaves out code 66.
        if (skip == code) continue;
        text += std::string("glyph ") + code + " advance 5 offset 0 0\nend\n";
    }
    // A base and an accent must be given before the line that uses them, so the compose line
    // follows the glyphs. `extra` comes last, where it can refer to anything in the font or
    // collide with it.
    return text + "compose U+00C1 A acute\n" + extra;
}

TEST(DebugFontText, GlyphsArePackedBottomRowFirst)
{
    TFont font;
    std::string error;
    ASSERT_TRUE(ReadGlyphText("tiny", Tiny(""), font, error)) << error;
    const TGlyph& a = font.mGlyphs[int('A')];
    EXPECT_EQ(a.mWidth, 4);
    EXPECT_EQ(a.mHeight, 5);
    EXPECT_EQ(a.mOriginX, 0);
    EXPECT_EQ(a.mOriginY, 0);
    EXPECT_EQ(a.mAdvance, 5);
    // Column 0 is the highest bit of a row's byte: "#..#" is 0x90, "####" is 0xF0 and ".##." is
    // 0x60. The letter's top row is the last byte.
    EXPECT_EQ(a.mRows, (std::vector<std::uint8_t>{0x90, 0x90, 0xF0, 0x90, 0x60}));
    const TGlyph& under = font.mGlyphs[int('_')];
    // An origin is the offset seen from the other side: x is -1 for an offset of 1, y is the row
    // count less the top, 1 - 4 = -3.
    EXPECT_EQ(under.mOriginX, -1);
    EXPECT_EQ(under.mOriginY, -3);
    const TGlyph& space = font.mGlyphs[int(' ')];
    EXPECT_TRUE(space.mDefined && space.mWidth == 0 && space.mHeight == 0 && space.mRows.empty());
}

TEST(DebugFontText, AccentsAreComposedOntoTheirBase)
{
    TFont font;
    std::string error;
    ASSERT_TRUE(ReadGlyphText("tiny", Tiny(""), font, error)) << error;
    // The accent's box (columns 1 to 3, rows 5 and 6 above the baseline)
    // sits on the A's (columns 0 to 3, rows 0 to 4): one box of 4 x 7.
    const TGlyph& g = font.mGlyphs[0xC1];
    EXPECT_EQ(g.mWidth, 4);
    EXPECT_EQ(g.mHeight, 7);
    EXPECT_EQ(g.mOriginX, 0);
    EXPECT_EQ(g.mOriginY, 0);
    // The first five bytes are the A unchanged. The accent starts at column 1, so the dot of its
    // lower row ".#." falls in column 2, 0x20, and that of "..#" in column 3, 0x10.
    EXPECT_EQ(g.mRows, (std::vector<std::uint8_t>{0x90, 0x90, 0xF0, 0x90, 0x60, 0x20, 0x10}));
}

TEST(DebugFontText, FaultsAreNamedWithTheirLine)
{
    struct TCase {
        std::string mText;
        std::string mError;
    };
    // Some texts break two rules and so also fix which check speaks first. One row at offset 0 5
    // has origin y 1 - 5 = -4, below the -3 allowed, yet the cases with advance 6, five columns or
    // x offset 2 expect those faults to be named.
    const TCase cases[] = {
        {Tiny("glyph B advance 5 offset 0 5\n#\nend\n"), "code 66 is given twice"},
        {Tiny("glyph U+0080 advance 5 offset 0 0\nend\n"), "codes 128 to 159 are no part of the font"},
        {Tiny("", "U+0042"), "code 66 is missing"},
        {Tiny("glyph U+00C1 advance 5 offset 0 0\nend\n"), "code 193 is given twice"},
        {Tiny("compose U+00C2 A grave\n"), "accent grave is not given before"},
        {Tiny("compose U+00C2 U+0020 acute\n"), "base U+0020 is not a drawn glyph given before"},
        {"font width 4 height 5 advance 5 originx -1 0 originy -3 1 above 5\nglyph A advance 5 offset 0 "
         "5\n.#\n#\nend\n",
         ":4: rows of one box must have the same width"},
        {"font width 4 height 5 advance 5 originx -1 0 originy -3 1 above 5\nglyph A advance 5 offset 0 5\n.#\n",
         ":3: missing \"end\""},
        {"font width 4 height 5 advance 5 originx -1 0 originy -3 1 above 5\nglyph A advance 6 offset 0 5\n#\nend\n",
         "advance 6 is not the font's"},
        {"font width 4 height 5 advance 5 originx -1 0 originy -3 1 above 5\nglyph A advance 5 offset 0 "
         "5\n#####\nend\n",
         "box is larger than the font's bounds"},
        {"font width 4 height 5 advance 5 originx -1 0 originy -3 1 above 5\nglyph A advance 5 offset 2 5\n#\nend\n",
         "origin x is out of the font's range"},
        {"font width 4 height 5 advance 5 originx -1 0 originy -3 1 above 5\nglyph A advance 5 offset 0 6\n#\nend\n",
         "origin y is out of the font's range"},
        {"font width 4 height 5 advance 5 originx -1 0 originy -3 1 above 5\nglyph A advance 5 offset 0 "
         "6\n#\n#\n#\n#\nend\n",
         "reaches too far above the baseline"},
        {"glyph A advance 5 offset 0 5\n#\nend\n", "the font line must come first"},
        {"font width 4 height 5\n", ":1: expected \"font width W"},
        {"fnot\n", ":1: unknown directive \"fnot\""},
        {"", "no font line"},
        // A font whose glyphs do not reach its bounds would get the wrong cells.
        {"font width 5" + Tiny("").substr(std::string("# a comment\nfont width 4").size()) + "",
         "must reach the font's bounds"},
    };
    for (const TCase& c : cases) {
        TFont font;
        std::string error;
        EXPECT_FALSE(ReadGlyphText("bad.glyphs", c.mText, font, error)) << c.mError;
        EXPECT_NE(error.find(c.mError), std::string::npos) << error;
        // rfind from position 0 matches only at the start, so a message must open with the name
        // passed in, even for the empty text, which has no line to blame.
        EXPECT_EQ(error.rfind("bad.glyphs:", 0), 0u) << error;
    }
}

TEST(DebugFontText, TheShippedFontsRead)
{
    for (const char* name : {"debug8x13.glyphs", "debug9x15.glyphs"}) {
        const std::string path = std::string(QOR_DATA_SOURCE) + "/debugfonts/" + name;
        std::ifstream in(path);
        ASSERT_TRUE(in) << path;
        std::ostringstream text;
        text << in.rdbuf();
        TFont font;
        std::string error;
        // The reader takes the whole text, not a stream; the path is only the name for its
        // messages.
        EXPECT_TRUE(ReadGlyphText(path, text.str(), font, error)) << error;
        const std::string table = WriteTable("gFont", font);
        EXPECT_NE(table.find("static const unsigned char kFontRows[]"), std::string::npos);
        EXPECT_NE(table.find("gFont[textraster::kCodes]"), std::string::npos);
    }
}

} // namespace
