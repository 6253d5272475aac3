// Text layout: chunks, separators, line breaks, over-wide words, escapes,
// alignment, character positions and the rendered result.
#include "font_fixture.h"

#include "gui/base/CText.h"

namespace qor::guitest {
namespace {

struct TChunkWant {
    const char* text; // the chunk's bytes
    int x, y;         // final position (y the baseline)
    int line;
};

struct TLayoutCase {
    const char* name;
    const char* text;
    int box;
    gui::ETextAlignment align;
    gui::ETextEffect effect;
    std::vector<TChunkWant> chunks;
    std::vector<int> lineYs; // every line entry, the closing one included
    int width, height;
};

class TextLayout : public ::testing::Test {
protected:
    void Lay(gui::CText& text, const char* utf8, int box, gui::ETextAlignment align = gui::eTextAlignLeft,
             gui::ETextEffect effect = gui::eTextEffectNone)
    {
        text.Init(utf8, &mSetup.mFonts, mSetup.mFonts.GetFont(0), gal::TColor(1, 1, 1, 1), effect, align,
                  GVec2<int>(box, 50));
    }
    CFontSetup mSetup;
};

TEST_F(TextLayout, Table)
{
    using gui::eTextAlignLeft;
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
        ASSERT_EQ(chunks.size(), c.chunks.size()) << c.name;
        for (std::uint32_t i = 0; i < chunks.size(); ++i) {
            const auto& got = chunks[i];
            const TChunkWant& want = c.chunks[i];
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.begin), got.end - got.begin), want.text)
                << c.name << " chunk " << i;
            EXPECT_EQ(got.position.x, want.x) << c.name << " chunk " << i;
            EXPECT_EQ(got.position.y, want.y) << c.name << " chunk " << i;
            EXPECT_EQ(got.line, want.line) << c.name << " chunk " << i;
        }
        std::vector<int> ys;
        for (const auto& line : text.GetLines()) ys.push_back(line.y);
        EXPECT_EQ(ys, c.lineYs) << c.name;
        EXPECT_EQ(text.GetWidth(), c.width) << c.name;
        EXPECT_EQ(text.GetHeight(), c.height) << c.name;
    }
}

TEST_F(TextLayout, CutPiecesHaveNoSeparators)
{
    gui::CText text;
    Lay(text, "A WWW", 10);
    const auto& chunks = text.GetChunks();
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[1].separators, 1) << "the first piece keeps the space before the word";
    EXPECT_EQ(chunks[2].separators, 0);
    EXPECT_EQ(chunks[3].separators, 0);
    for (std::uint32_t i = 1; i < chunks.size(); ++i) EXPECT_LE(chunks[i].extentMax.x - chunks[i].extentMin.x, 10);
}

TEST_F(TextLayout, ColourAndFontEscapes)
{
    struct TCase {
        const char* name;
        const char* text;
        std::vector<gal::TColor> colours;
        std::vector<int> fonts; // font number of each chunk
    };
    const gal::TColor white(1, 1, 1, 1), red(0.75f, 0, 0, 1), yellow(1, 1, 0, 1);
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
            EXPECT_EQ(chunks[i].font, mSetup.mFonts.GetFont(static_cast<std::uint32_t>(c.fonts[i]))) << c.name;
        }
    }
}

TEST_F(TextLayout, CharactersTheFontLacksComeFromThePageFont)
{
    mSetup.LoadMeta();
    gui::CText text;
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
    spaces.GetCharacterPosition(spaces.GetText() + 1, &mn, &mx);
    EXPECT_EQ(mn.x, 3) << "leading spaces: one space advance each";
    EXPECT_EQ(mx.y, 10) << "the current font's height";
    spaces.GetCharacterPosition(nullptr, &mn, &mx);
    EXPECT_EQ(mn.x, 0);
    EXPECT_EQ(mx.y, 0);
}

TEST_F(TextLayout, RenderedInkMatchesTheMeasuredExtents)
{
    // No kerned pair: kerning moves ink left of what measuring says.
    const char* texts[] = {"VA g", "WiW\nAgA", "A V A V A V"};
    for (const char* t : texts) {
        gui::CText text;
        Lay(text, t, 30, gui::eTextAlignCenter, gui::eTextEffectShadow);
        const int w = 40, h = 40;
        std::vector<std::uint32_t> pixels(w * h, 0);
        text.Render(pixels.data(), w, GVec2<int>(w, h));
        for (const auto& chunk : text.GetChunks()) {
            // Every chunk's ink lies inside its box, and its box is touched on each side.
            const int x0 = chunk.position.x + chunk.extentMin.x, y0 = chunk.position.y + chunk.extentMin.y;
            const int x1 = chunk.position.x + chunk.extentMax.x, y1 = chunk.position.y + chunk.extentMax.y;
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
        for (const auto& chunk : text.GetChunks())
            for (const unsigned char* q = chunk.begin; q < chunk.end; ++q)
                expected += *q == 'A' ? 10 : *q == 'V' ? 9 : *q == 'g' ? 11 : *q == 'W' ? 13 : *q == 'i' ? 4 : 0;
        EXPECT_EQ(ink, expected) << t << ": nothing drawn twice or outside a chunk";
        EXPECT_LE(text.GetWidth(), 40);
    }
}

TEST_F(TextLayout, RenderClipsToTheGivenSize)
{
    gui::CText text;
    Lay(text, "WWW WWW", 100);
    std::vector<std::uint32_t> inner(10 * 6, 0);
    text.Render(inner.data(), 10, GVec2<int>(10, 6));
    // Only rows 0..5 and columns 0..9 exist; ASan would catch a write outside.
    int ink = 0;
    for (std::uint32_t p : inner) ink += p != 0;
    EXPECT_GT(ink, 0);
}

TEST_F(TextLayout, ACutMultiByteSequenceEndsAtTheZero)
{
    gui::CText text;
    const unsigned char bytes[] = {'A', 0xE3, 0x83}; // no closing zero in the range
    text.Init(dtl::TStrideConstIterator<unsigned char>(bytes, sizeof bytes), &mSetup.mFonts, mSetup.mFonts.GetFont(0),
              gal::TColor(1, 1, 1, 1), gui::eTextEffectNone, gui::eTextAlignLeft, GVec2<int>(100, 10));
    ASSERT_GE(text.GetChunks().size(), 1u);
    EXPECT_EQ(text.GetText()[3], 0) << "a zero byte was added behind the range";
}

} // namespace
} // namespace qor::guitest
