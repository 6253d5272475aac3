// Text layout: chunks, separators, line breaks, over-wide words, escapes,
// alignment, character positions and the rendered result.
#include "font_fixture.h"

#include <string>
#include <vector>

#include "gui/base/CText.h"

namespace qor::guitest {
namespace {

// Expected values for one chunk, in the coordinates of the whole text. The baseline lies 8 below
// the top of its line: "V" after two line feeds has y 20 + 8 = 28, and the stroke's margin of 2
// moves the baseline of "A" from 8 to 10.
struct TChunkWant {
    const char* text; // the chunk's bytes
    int x, y;         // final position (y the baseline)
    int line;
};

// One row of the table: a text with its layout parameters, then what the layout must report. The
// chunks stand in text order, because the test pairs them with GetChunks() by index.
struct TLayoutCase {
    const char* name;
    const char* text;
    int box;
    gui::ETextAlignment align;
    gui::ETextEffect effect;
    std::vector<TChunkWant> chunks;
    // The last entry is the bottom of the last line, so one line gives two entries: {0, 8} is a
    // line from 0 to 8. A text without chunks gives none at all.
    std::vector<int> lineYs; // every line entry, the closing one included
    // The width reaches from the box's left edge to the end of the text plus its margin, so
    // alignment changes it: the right-aligned stroked "A" gives 93 + 3 + 2 = 98. The height equals
    // the last line entry.
    int width, height;
};

class TextLayout : public ::testing::Test {
protected:
    // Lays the text out in font 0 and white, so that a test names only what it varies. The box is
    // 50 high, more than the tallest text of the table (28).
    void Lay(gui::CText& text, const char* utf8, int box, gui::ETextAlignment align = gui::eTextAlignLeft,
             gui::ETextEffect effect = gui::eTextEffectNone)
    {
        text.Init(utf8, &mSetup.mFonts, mSetup.mFonts.GetFont(0), gal::TColor(1, 1, 1, 1), effect, align,
                  GVec2<int>(box, 50));
    }
    // GoogleTest builds a new fixture object for each test, so the LoadMeta call of the page font
    // test is made on that test's own setup.
    CFontSetup mSetup;
};

// "A" and "V" are 3 wide and advance 4, "W" is 7 wide and advances 8. A chunk must end short of
// the box to share a line: in a box of 10, "A A" would end at 3 + 1 + 3 + 3 = 10 and is therefore
// wrapped.
TEST_F(TextLayout, Table)
{
    using gui::eTextAlignLeft;
    // The line width used for alignment includes the left margin: a stroked "A" counts 2 + 3 = 5.
    // Right alignment then gives 100 - 2 - 5 = 93 and centring (100 - 5 - 1) / 2 = 47. Cutting
    // follows the advances: "WW" needs 8 + 7 = 15, too much for a box of 10 but not for one of 20.
    const TLayoutCase cases[] = {
        // A is 3 wide: "V" starts at 3 + 1 + one space advance (3).
        {"two words, one space",
         "A V",
         100,
         eTextAlignLeft,
         gui::eTextEffectNone,
         {{"A", 0, 8, 0}, {"V", 7, 8, 0}},
         {0, 8},
         10,
         8},
        {"two line feeds: one blank line",
         "A\n\nV",
         100,
         eTextAlignLeft,
         gui::eTextEffectNone,
         {{"A", 0, 8, 0}, {"V", 0, 28, 1}},
         {0, 20, 28},
         3,
         28},
        {"leading spaces count on the first line",
         "  A",
         100,
         eTextAlignLeft,
         gui::eTextEffectNone,
         {{"A", 6, 8, 0}},
         {0, 8},
         9,
         8},
        {"wrapped chunks lose their spaces",
         "A  A A",
         10,
         eTextAlignLeft,
         gui::eTextEffectNone,
         {{"A", 0, 8, 0}, {"A", 0, 18, 1}, {"A", 0, 28, 2}},
         {0, 10, 20, 28},
         3,
         28},
        {"a word wider than the box is cut",
         "WWW",
         10,
         eTextAlignLeft,
         gui::eTextEffectNone,
         {{"W", 0, 8, 0}, {"W", 0, 18, 1}, {"W", 0, 28, 2}},
         {0, 10, 20, 28},
         7,
         28},
        {"a word as wide as the box stands alone after an empty line",
         "W",
         7,
         eTextAlignLeft,
         gui::eTextEffectNone,
         {{"W", 0, 8, 1}},
         {0, 0, 8},
         7,
         8},
        {"a character wider than the box ends the layout",
         "WW",
         5,
         eTextAlignLeft,
         gui::eTextEffectNone,
         {{"W", 0, 8, 1}, {"W", 0, 18, 2}},
         {0, 0, 10, 18},
         7,
         18},
        {"line feeds before the first chunk add no space",
         "\n\nA",
         100,
         eTextAlignLeft,
         gui::eTextEffectNone,
         {{"A", 0, 8, 1}},
         {0, 0, 8},
         3,
         8},
        {"descenders deepen the line",
         "Ag",
         100,
         eTextAlignLeft,
         gui::eTextEffectNone,
         {{"Ag", 0, 8, 0}},
         {0, 10},
         7,
         10},
        {"margin of the stroke", "A", 100, eTextAlignLeft, gui::eTextEffectStroke, {{"A", 2, 10, 0}}, {0, 12}, 7, 12},
        {"right alignment: box - margin - line width",
         "A",
         100,
         gui::eTextAlignRight,
         gui::eTextEffectStroke,
         {{"A", 93, 10, 0}},
         {0, 12},
         98,
         12},
        {"centre alignment: (box - line width - 1) / 2",
         "A",
         100,
         gui::eTextAlignCenter,
         gui::eTextEffectStroke,
         {{"A", 47, 10, 0}},
         {0, 12},
         52,
         12},
        {"right alignment of cut pieces",
         "WWWW",
         20,
         gui::eTextAlignRight,
         gui::eTextEffectNone,
         {{"WW", 3, 8, 0}, {"WW", 3, 18, 1}},
         {0, 10, 18},
         18,
         18},
        {"a line wider than the box is not moved left",
         "W",
         5,
         gui::eTextAlignRight,
         gui::eTextEffectNone,
         {{"W", 0, 8, 1}},
         {0, 0, 8},
         7,
         8},
        {"an empty text", "", 100, eTextAlignLeft, gui::eTextEffectNone, {}, {}, 0, 0},
        {"only separators", "  \n ", 100, eTextAlignLeft, gui::eTextEffectNone, {}, {}, 0, 0},
    };
    for (const TLayoutCase& c : cases) {
        gui::CText text;
        Lay(text, c.text, c.box, c.align, c.effect);
        const auto& chunks = text.GetChunks();
        // The counts must agree before the loop, which uses one index for both lists and would
        // otherwise read past the end of the expected ones.
        ASSERT_EQ(chunks.size(), c.chunks.size()) << c.name;
        for (std::uint32_t i = 0; i < chunks.size(); ++i) {
            const auto& got = chunks[i];
            const TChunkWant& want = c.chunks[i];
            // A chunk is a range of bytes inside the text with no zero behind it, so the string is
            // built from its length.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.begin), got.end - got.begin), want.text)
                << c.name << " chunk " << i;
            EXPECT_EQ(got.position.x, want.x) << c.name << " chunk " << i;
            EXPECT_EQ(got.position.y, want.y) << c.name << " chunk " << i;
            EXPECT_EQ(got.line, want.line) << c.name << " chunk " << i;
        }
        std::vector<int> ys;
        // The entries are gathered into a vector first, so that one comparison covers both their
        // number and their values.
        for (const auto& line : text.GetLines()) ys.push_back(line.y);
        EXPECT_EQ(ys, c.lineYs) << c.name;
        EXPECT_EQ(text.GetWidth(), c.width) << c.name;
        EXPECT_EQ(text.GetHeight(), c.height) << c.name;
    }
}

// "A W" would end at 3 + 1 + 3 + 7 = 14, past the box of 10, and two W need 15, so the word is cut
// into three pieces behind the "A".
TEST_F(TextLayout, CutPiecesHaveNoSeparators)
{
    gui::CText text;
    Lay(text, "A WWW", 10);
    const auto& chunks = text.GetChunks();
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[1].separators, 1) << "the first piece keeps the space before the word";
    EXPECT_EQ(chunks[2].separators, 0);
    EXPECT_EQ(chunks[3].separators, 0);
    // Starts behind the "A" and looks at the cut pieces only: one W of 7 fits the box of 10.
    for (std::uint32_t i = 1; i < chunks.size(); ++i) EXPECT_LE(chunks[i].extentMax.x - chunks[i].extentMin.x, 10);
}

// An escape is the sign U+00AC (bytes C2 AC) and a letter, with a digit behind C and F. A change
// of colour or font ends the current chunk, so the number of chunks shows where the layout saw
// one.
TEST_F(TextLayout, ColourAndFontEscapes)
{
    struct TCase {
        const char* name;
        const char* text;
        // One colour for each expected chunk, so the length of this list is also the expected
        // number of chunks.
        std::vector<gal::TColor> colours;
        std::vector<int> fonts; // font number of each chunk
    };
    // These components have exact float values, 0.75 included, so the test can compare them with
    // EXPECT_EQ.
    const gal::TColor white(1, 1, 1, 1), red(0.75f, 0, 0, 1), yellow(1, 1, 0, 1);
    // The literals are split behind \xAC because a hex escape takes in all the hex digits that
    // follow: "\xACC1A" would be read as one number. An escape at the end of a text must add no
    // empty chunk, hence a single colour in the last two cases.
    const TCase cases[] = {
        {"colour 1",
         "A\xC2\xAC"
         "C1A",
         {white, red},
         {0, 0}},
        {"colour then back to 0",
         "\xC2\xAC"
         "C3A \xC2\xAC"
         "C0A",
         {yellow, white},
         {0, 0}},
        {"not a digit: only the letter after it is dropped",
         "\xC2\xAC"
         "CxA",
         {white},
         {0}},
        {"font 1",
         "A\xC2\xAC"
         "F1A",
         {white, white},
         {0, 1}},
        {"an unknown font keeps the current one",
         "A\xC2\xAC"
         "F7A",
         {white, white},
         {0, 0}},
        {"other escape letters are dropped",
         "\xC2\xAC"
         "QA",
         {white},
         {0}},
        {"an escape at the end", "A\xC2\xAC", {white}, {0}},
        {"an escape letter at the end",
         "A\xC2\xAC"
         "C",
         {white},
         {0}},
    };
    for (const TCase& c : cases) {
        gui::CText text;
        Lay(text, c.text, 100);
        const auto& chunks = text.GetChunks();
        ASSERT_EQ(chunks.size(), c.colours.size()) << c.name;
        for (std::uint32_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].colour.r, c.colours[i].r) << c.name << " " << i;
            EXPECT_EQ(chunks[i].colour.g, c.colours[i].g) << c.name << " " << i;
            EXPECT_EQ(chunks[i].colour.b, c.colours[i].b) << c.name << " " << i;
            // The font is compared with the one GetFont returns for the number. For the unknown
            // font 7 that is still font 0.
            EXPECT_EQ(chunks[i].font, mSetup.mFonts.GetFont(static_cast<std::uint32_t>(c.fonts[i]))) << c.name;
        }
    }
}

// A chunk has one font, so a character taken from another font splits the word into three chunks,
// and the "A" behind it must return to font 0.
TEST_F(TextLayout, CharactersTheFontLacksComeFromThePageFont)
{
    mSetup.LoadMeta();
    gui::CText text;
    // D0 96 decodes to 0x10 * 64 + 0x16 = 0x416, whose high byte 4 is the page. The last "A"
    // stands in its own literal because it is a hex digit and would be read as part of \x96.
    Lay(text,
        "A\xD0\x96"
        "A",
        100); // U+0416 lies on page 4
    const auto& chunks = text.GetChunks();
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].font, mSetup.mFonts.GetFont(0));
    EXPECT_NE(chunks[1].font, mSetup.mFonts.GetFont(0));
    EXPECT_TRUE(chunks[1].font->HasChar(0x416));
    EXPECT_EQ(chunks[2].font, mSetup.mFonts.GetFont(0));
    EXPECT_EQ(chunks[1].position.x, 4) << "joined without a space: the width of A plus one";
}

// A character is named by its address in the text that the CText holds, so the offsets are added
// to GetText() and not to the literal. The bottom row is the next line entry less one: 10 - 1 = 9
// on the first line and 18 - 1 = 17 on the second.
TEST_F(TextLayout, CharacterPositions)
{
    gui::CText text;
    Lay(text, "AV  \nW", 100);
    const unsigned char* t = text.GetText();
    struct TCase {
        int at;
        int minX, minY, maxX, maxY;
    };
    const TCase cases[] = {
        {0, 0, 0, 3, 9} /* A: ink box, line rows */,
        {1, 4, 0, 7, 9} /* V: measured after A, without kerning */,
        {2, 7 + 0 * 3, 0, 7, 9} /* the first space behind the chunk */,
        {3, 7 + 1 * 3, 0, 10, 9} /* the second: one space advance further */,
        {5, 0, 10, 7, 17} /* W on the second line, up to the closing entry */,
    };
    for (const TCase& c : cases) {
        // No case expects -1, so an output that the call leaves unset fails the checks below.
        GVec2<int> mn(-1, -1), mx(-1, -1);
        text.GetCharacterPosition(t + c.at, &mn, &mx);
        EXPECT_EQ(mn.x, c.minX) << c.at;
        EXPECT_EQ(mn.y, c.minY) << c.at;
        EXPECT_EQ(mx.x, c.maxX) << c.at;
        EXPECT_EQ(mx.y, c.maxY) << c.at;
    }
    gui::CText spaces;
    Lay(spaces, "  A", 100);
    GVec2<int> mn, mx;
    // The second leading space lies before the first chunk and so has no chunk to be measured
    // from.
    spaces.GetCharacterPosition(spaces.GetText() + 1, &mn, &mx);
    EXPECT_EQ(mn.x, 3) << "leading spaces: one space advance each";
    EXPECT_EQ(mx.y, 10) << "the current font's height";
    // The outputs still hold 3 and 10 from the call before, so the zeros show that a null position
    // overwrites them.
    spaces.GetCharacterPosition(nullptr, &mn, &mx);
    EXPECT_EQ(mn.x, 0);
    EXPECT_EQ(mx.y, 0);
}

TEST_F(TextLayout, RenderedInkMatchesTheMeasuredExtents)
{
    // No kerned pair: kerning moves ink left of what measuring says.
    const char* texts[] = {"VA g", "WiW\nAgA", "A V A V A V"};
    // The box is 30 wide, and "A V A V A V" would need 5 * 7 + 3 = 38, so this text wraps as well
    // as the one with a line feed.
    for (const char* t : texts) {
        gui::CText text;
        Lay(text, t, 30, gui::eTextAlignCenter, gui::eTextEffectShadow);
        const int w = 40, h = 40;
        std::vector<std::uint32_t> pixels(w * h, 0);
        text.Render(pixels.data(), w, GVec2<int>(w, h));
        // The extents are relative to the chunk's position on the baseline; adding both gives
        // pixels of the buffer. The maxima are exclusive, which is why x + 1 and y + 1 are kept
        // below.
        for (const auto& chunk : text.GetChunks()) {
            // Every chunk's ink lies inside its box, and its box is touched on each side.
            const int x0 = chunk.position.x + chunk.extentMin.x, y0 = chunk.position.y + chunk.extentMin.y;
            const int x1 = chunk.position.x + chunk.extentMax.x, y1 = chunk.position.y + chunk.extentMax.y;
            // The start values lie outside the buffer, so a chunk that drew nothing fails the four
            // comparisons instead of passing by chance.
            int inkMinX = 1000, inkMinY = 1000, inkMaxX = -1, inkMaxY = -1;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    if (pixels[y * w + x]) {
                        inkMinX = std::min(inkMinX, x);
                        inkMinY = std::min(inkMinY, y);
                        inkMaxX = std::max(inkMaxX, x + 1);
                        inkMaxY = std::max(inkMaxY, y + 1);
                    }
            EXPECT_EQ(inkMinX, x0) << t;
            EXPECT_EQ(inkMinY, y0) << t;
            EXPECT_EQ(inkMaxX, x1) << t;
            EXPECT_EQ(inkMaxY, y1) << t;
        }
        int ink = 0;
        for (std::uint32_t p : pixels) ink += p != 0;
        int expected = 0;
        // Sums the known ink of each glyph: "VA g" gives 9 + 10 + 0 + 11 = 30. The total matches
        // in spite of the shadow effect, so Render draws the glyphs alone.
        for (const auto& chunk : text.GetChunks())
            for (const unsigned char* q = chunk.begin; q < chunk.end; ++q)
                expected += *q == 'A' ? 10 : *q == 'V' ? 9 : *q == 'g' ? 11 : *q == 'W' ? 13 : *q == 'i' ? 4 : 0;
        EXPECT_EQ(ink, expected) << t << ": nothing drawn twice or outside a chunk";
        // The buffer is 40 wide. A wider text would be clipped, and the ink count could then no
        // longer be trusted.
        EXPECT_LE(text.GetWidth(), 40);
    }
}

// The text is 23 + 1 + 3 + 23 = 50 wide and 8 high, larger than the 10 x 6 buffer both ways.
TEST_F(TextLayout, RenderClipsToTheGivenSize)
{
    gui::CText text;
    Lay(text, "WWW WWW", 100);
    std::vector<std::uint32_t> inner(10 * 6, 0);
    text.Render(inner.data(), 10, GVec2<int>(10, 6));
    // Only rows 0..5 and columns 0..9 exist; ASan would catch a write outside.
    int ink = 0;
    for (std::uint32_t p : inner) ink += p != 0;
    // Clipping must cut the text at the edge, not drop it whole.
    EXPECT_GT(ink, 0);
}

// E3 opens a sequence of three bytes, but only one more follows. The zero added at index 3 is what
// stops the decoder from reading on past the range.
TEST_F(TextLayout, ACutMultiByteSequenceEndsAtTheZero)
{
    gui::CText text;
    const unsigned char bytes[] = {'A', 0xE3, 0x83}; // no closing zero in the range
    text.Init(dtl::TStrideConstIterator<unsigned char>(bytes, sizeof bytes), &mSetup.mFonts, mSetup.mFonts.GetFont(0),
              gal::TColor(1, 1, 1, 1), gui::eTextEffectNone, gui::eTextAlignLeft, GVec2<int>(100, 10));
    ASSERT_GE(text.GetChunks().size(), 1u);
    EXPECT_EQ(text.GetText()[3], 0) << "a zero byte was added behind the range";
}

// A text laid out again in another box keeps its measured chunks only when
// the result is what a fresh layout gives; otherwise it refuses, unchanged.
TEST_F(TextLayout, ReflowGivesAFreshLayoutOrRefuses)
{
    // Reflow is given these same handles again, so a refusal in a case that keeps font and colour
    // comes from the text, the box or the effect.
    const gal::TColor white(1, 1, 1, 1);
    const auto font0 = mSetup.mFonts.GetFont(0);
    const auto font1 = mSetup.mFonts.GetFont(1);
    struct TCase {
        const char* name;
        const char* first; // the text laid out first, in a box `box` wide
        int box;
        const char* text; // the text laid out again, in a box `to` wide
        int to;
        // Alignment and effect belong to the second layout; the first is laid out left-aligned and
        // without an effect.
        gui::ETextAlignment align;
        gui::ETextEffect effect;
        bool otherFont, otherColour;
        bool kept;
    };
    // Reflow keeps chunks whole, so it needs words that were not cut before and need no cut now.
    // "WW" is 8 + 7 = 15 and just fits a box of 15, while "WWW" is 23 and would have to be cut at
    // 10. "A VV" would end at 7 + 7 = 14, past 12, so its words move to two lines without being
    // changed.
    const TCase cases[] = {
        {"narrower, one line", "A V", 100, "A V", 20, gui::eTextAlignRight, gui::eTextEffectNone, false, false, true},
        {"narrower, the words on two lines", "A VV", 100, "A VV", 12, gui::eTextAlignCenter, gui::eTextEffectNone,
         false, false, true},
        {"wider, with escapes",
         "A\xC2\xAC"
         "C1V \xC2\xAC"
         "F1A",
         30,
         "A\xC2\xAC"
         "C1V \xC2\xAC"
         "F1A",
         200, gui::eTextAlignLeft, gui::eTextEffectNone, false, false, true},
        {"a word as wide as the new box", "WW", 100, "WW", 15, gui::eTextAlignLeft, gui::eTextEffectNone, false, false,
         true},
        {"a word wider than the new box", "A WWW", 100, "A WWW", 10, gui::eTextAlignLeft, gui::eTextEffectNone, false,
         false, false},
        {"a word cut in the first box", "WWWW", 20, "WWWW", 100, gui::eTextAlignLeft, gui::eTextEffectNone, false,
         false, false},
        {"another text", "A V", 100, "A W", 100, gui::eTextAlignLeft, gui::eTextEffectNone, false, false, false},
        {"a longer text", "A V", 100, "A VA", 100, gui::eTextAlignLeft, gui::eTextEffectNone, false, false, false},
        {"an effect without a margin", "A V", 100, "A V", 50, gui::eTextAlignRight, gui::eTextEffectBlur, false, false,
         true},
        {"another effect's margin", "A V", 100, "A V", 100, gui::eTextAlignLeft, gui::eTextEffectStroke, false, false,
         false},
        {"another font", "A V", 100, "A V", 100, gui::eTextAlignLeft, gui::eTextEffectNone, true, false, false},
        {"another colour", "A V", 100, "A V", 100, gui::eTextAlignLeft, gui::eTextEffectNone, false, true, false},
    };
    // What can be compared between two CText objects: the chunks' bytes are copied, since their
    // pointers lead into different texts.
    struct TShape {
        std::vector<std::string> chunks;
        std::vector<int> numbers; // positions and lines of the chunks, the lines' y, width and height
        bool operator==(const TShape&) const = default;
    };
    // The numbers are joined without marks between them. Equal chunk lists mean equally many
    // triples, so two equal shapes still agree value by value.
    const auto shape = [](const gui::CText& text) {
        TShape out;
        for (const auto& chunk : text.GetChunks()) {
            out.chunks.emplace_back(reinterpret_cast<const char*>(chunk.begin), chunk.end - chunk.begin);
            out.numbers.insert(out.numbers.end(), {chunk.position.x, chunk.position.y, chunk.line});
        }
        for (const auto& line : text.GetLines()) out.numbers.push_back(line.y);
        out.numbers.insert(out.numbers.end(), {text.GetWidth(), text.GetHeight()});
        return out;
    };
    for (const TCase& c : cases) {
        gui::CText text;
        text.Init(c.first, &mSetup.mFonts, font0, white, gui::eTextEffectNone, gui::eTextAlignLeft,
                  GVec2<int>(c.box, 50));
        // Taken before the call, because Reflow works on the text in place.
        const TShape before = shape(text);
        const auto font = c.otherFont ? font1 : font0;
        const gal::TColor colour = c.otherColour ? gal::TColor(1, 0, 0, 1) : white;
        const bool kept = text.Reflow(reinterpret_cast<const unsigned char*>(c.text), &mSetup.mFonts, font, colour,
                                      c.effect, c.align, GVec2<int>(c.to, 50));
        EXPECT_EQ(kept, c.kept) << c.name;
        // A refused text still has its first layout, which need not match a fresh one in the new
        // box, so the second comparison is skipped.
        if (!kept) {
            EXPECT_TRUE(shape(text) == before) << c.name << ": a refused reflow changes nothing";
            continue;
        }
        // The reference is a new layout with the arguments Reflow was given, so an accepted reflow
        // is held to the result of Init and not to numbers written here.
        gui::CText fresh;
        fresh.Init(c.text, &mSetup.mFonts, font, colour, c.effect, c.align, GVec2<int>(c.to, 50));
        EXPECT_TRUE(shape(text) == shape(fresh)) << c.name;
    }
}

} // namespace
} // namespace qor::guitest
