// The text form of hand-drawn fonts.
#include "GlyphSource.h"

#include <cstdlib>
#include <map>
#include <sstream>

#include "ToolIO.h"

namespace qor::tools {

namespace {

// A character given as itself (one UTF-8 sequence) or as U+XXXX; false when
// neither, or beyond U+FFFF.
bool ParseCode(const std::string& word, std::uint32_t& code)
{
    // At least one character must follow the prefix. A lone "U" is therefore read as the letter
    // itself, while "U+" with nothing after it falls through to the byte decoding and is refused
    // there.
    if (word.size() > 2 && (word[0] == 'U' || word[0] == 'u') && word[1] == '+') {
        char* end = nullptr;
        const unsigned long v = std::strtoul(word.c_str() + 2, &end, 16);
        if (*end || v > 0xFFFF || word.size() > 8) return false;
        code = static_cast<std::uint32_t>(v);
        return true;
    }
    // The word's length in bytes selects the UTF-8 form. The three bytes E2 82 AC, for instance,
    // give 0x2000 | 0x80 | 0x2C = 0x20AC. Four-byte sequences encode characters beyond U+FFFF, so
    // they end in the last else.
    const auto* p = reinterpret_cast<const unsigned char*>(word.c_str());
    const std::size_t n = word.size();
    if (n == 1 && p[0] < 0x80)
        code = p[0];
    else if (n == 2 && (p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80)
        code = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    else if (n == 3 && (p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80)
        code = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    else
        return false;
    return true;
}

// Accepts a word only if all of it is a decimal number within low..high, both inclusive. On
// failure out keeps its value. The empty word needs its own test, because strtol leaves end on the
// terminating zero there just as it does after a complete number.
bool ParseInt(const std::string& word, int low, int high, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

// Splits a line at white space and drops a trailing comment. A line that is blank gives an empty
// vector, which callers must test before they look at the first word.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) {
        // A '#' opens a comment only from the second word on, because a glyph row such as "#.#"
        // may begin with one. Whole-line comments are thus left to the caller, and a glyph or kern
        // line has to name the character '#' as U+0023.
        if (w[0] == '#' && !words.empty()) break;
        words.push_back(w);
    }
    return words;
}

// Turns one drawn character into its coverage byte. The -1 for an unknown character lies outside
// 0..255, so it cannot be mistaken for a level.
int Coverage(char c)
{
    switch (c) {
    case '.': return 0;
    case '#': return 0xFF;
    case 'a': return 0x40;
    case 'b': return 0x70;
    case 'c': return 0xA0;
    case 'd': return 0xD0;
    default: return -1;
    }
}

} // namespace

bool ReadGlyphSource(const std::string& path, const std::vector<unsigned char>& text, gui::TFontSource& font)
{
    std::vector<std::string> lines;
    {
        std::string line;
        // Blank lines are kept as empty strings, so that an index into lines plus one is the line
        // number in the file. Carriage returns are dropped, which makes CRLF and LF files read
        // alike.
        for (unsigned char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else if (c != '\r') {
                line += static_cast<char>(c);
            }
        }
        if (!line.empty()) lines.push_back(line);
    }
    bool ok = true;
    bool haveMetrics = false;
    std::map<std::uint32_t, std::uint32_t> glyphOf; // code -> glyph index
    struct TPendingKern {
        std::uint32_t first, second;
        int amount;
        std::size_t line;
    };
    // Kerning lines wait here until the whole text is read, so a pair may be listed before the
    // glyphs it names.
    std::vector<TPendingKern> kerns;
    // Takes a line index counted from zero and only records the failure. Reading goes on
    // afterwards, so one run can report several errors.
    auto fail = [&](std::size_t line, const char* what) {
        Error("%s:%zu: %s", path.c_str(), line + 1, what);
        ok = false;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> w = Words(lines[i]);
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "font") {
            if (w.size() != 7 || w[1] != "height" || w[3] != "ascender" || w[5] != "descender" ||
                !ParseInt(w[2], 0, 255, font.mHeight) || !ParseInt(w[4], -255, 255, font.mAscender) ||
                !ParseInt(w[6], -255, 255, font.mDescender))
                fail(i, "expected: font height H ascender A descender D");
            haveMetrics = true;
        } else if (w[0] == "glyph") {
            gui::TFontGlyphSource g;
            std::uint32_t code = 0;
            int advance = 0, ox = 0, oy = 0;
            if (w.size() != 7 || !ParseCode(w[1], code) || w[2] != "advance" || !ParseInt(w[3], -128, 127, advance) ||
                w[4] != "offset" || !ParseInt(w[5], -128, 127, ox) || !ParseInt(w[6], -128, 127, oy)) {
                fail(i, "expected: glyph CHAR advance N offset X Y");
                continue;
            }
            const std::size_t at = i;
            std::vector<std::string> rows;
            // Moves i itself, so that it rests on the "end" line and the outer loop continues
            // after it. Blank lines inside the block are skipped and only the first word of a row
            // counts. A line starting with '#' is a row here, not a comment.
            for (++i; i < lines.size() && Words(lines[i]) != std::vector<std::string>{"end"}; ++i)
                if (!Words(lines[i]).empty()) rows.push_back(Words(lines[i])[0]);
            // The search has used up the text, so there is nothing left to read. The message
            // points at the line that opened the block.
            if (i == lines.size()) {
                fail(at, "glyph without \"end\"");
                break;
            }
            // Must come before the casts to eight bits below, which would turn a width of 256 into
            // 0. Testing the first row is enough, as the loop further down holds the other rows to
            // its width.
            if (rows.size() > 255 || (!rows.empty() && rows[0].size() > 255)) {
                fail(at, "a glyph box is at most 255 x 255");
                continue;
            }
            g.mCode = static_cast<std::uint16_t>(code);
            g.mAdvance = static_cast<std::int8_t>(advance);
            g.mOffsetX = static_cast<std::int8_t>(ox);
            g.mOffsetY = static_cast<std::int8_t>(oy);
            g.mHeight = static_cast<std::uint8_t>(rows.size());
            g.mWidth = static_cast<std::uint8_t>(rows.empty() ? 0 : rows[0].size());
            bool good = true;
            // Coverage is stored row by row from the top, so the rows ".#." and "#.#" give 00 FF
            // 00 FF 00 FF. A glyph without rows passes with a 0 x 0 box, which suits a space that
            // only advances the pen.
            for (const std::string& row : rows) {
                if (row.size() != g.mWidth) good = false;
                for (char c : row) {
                    const int v = Coverage(c);
                    if (v < 0) good = false;
                    g.mCoverage.push_back(static_cast<std::uint8_t>(v < 0 ? 0 : v));
                }
            }
            if (!good) {
                fail(at, "glyph rows differ in width or hold characters other than . # a b c d");
                continue;
            }
            if (glyphOf.count(code)) {
                fail(at, "a second glyph for the same character");
                continue;
            }
            // The index is the glyph's position in mGlyphs, so it has to be taken before the
            // push_back. Kerning refers to glyphs by this index, not by character.
            glyphOf[code] = static_cast<std::uint32_t>(font.mGlyphs.size());
            font.mGlyphs.push_back(g);
        } else if (w[0] == "kern") {
            TPendingKern k{};
            k.line = i;
            if (w.size() != 4 || !ParseCode(w[1], k.first) || !ParseCode(w[2], k.second) ||
                !ParseInt(w[3], -32768, 32767, k.amount))
                fail(i, "expected: kern FIRST SECOND AMOUNT");
            else
                kerns.push_back(k);
        } else if (w[0] == "icon") {
            std::uint32_t code = 0;
            // The code point follows from the number of icons accepted so far: the third icon has
            // to be U+E002.
            const std::uint32_t expected = 0xE000u + static_cast<std::uint32_t>(font.mIcons.size());
            if (w.size() != 2 || !ParseCode(w[1], code) || code != expected) {
                fail(i, "expected: icon U+E000, U+E001, ... in order");
                continue;
            }
            const std::size_t at = i;
            gui::TFontIconSource icon;
            std::vector<std::vector<std::string>> rows;
            for (++i; i < lines.size() && Words(lines[i]) != std::vector<std::string>{"end"}; ++i)
                if (!Words(lines[i]).empty()) rows.push_back(Words(lines[i]));
            if (i == lines.size()) {
                fail(at, "icon without \"end\"");
                break;
            }
            bool good = rows.size() <= 255 && (rows.empty() || rows[0].size() <= 255);
            for (const auto& row : rows) {
                if (row.size() != rows[0].size()) good = false;
                for (const std::string& px : row) {
                    char* end = nullptr;
                    // Four hexadecimal digits always fit the 16-bit pixel. F00F has R = F in the
                    // lowest digit, G = 0, B = 0 and A = F in the highest, an opaque red.
                    const unsigned long v = std::strtoul(px.c_str(), &end, 16);
                    if (px.size() != 4 || *end) good = false;
                    icon.mPixels.push_back(static_cast<std::uint16_t>(v));
                }
            }
            if (!good) {
                fail(at, "icon rows must be equally long runs of 4-hex-digit pixels, at most 255 x 255");
                continue;
            }
            icon.mHeight = static_cast<std::uint8_t>(rows.size());
            icon.mWidth = static_cast<std::uint8_t>(rows.empty() ? 0 : rows[0].size());
            font.mIcons.push_back(icon);
        } else {
            fail(i, "expected font, glyph, kern or icon");
        }
    }
    if (ok && !haveMetrics) fail(0, "no \"font\" line with the metrics");
    // Both characters are replaced by glyph indices. With A as glyph 0 and V as glyph 21, "kern A
    // V -1" is stored as {0, 21, -1}.
    for (const TPendingKern& k : kerns) {
        const auto a = glyphOf.find(k.first), b = glyphOf.find(k.second);
        if (a == glyphOf.end() || b == glyphOf.end())
            fail(k.line, "kerning names a character without a glyph");
        else if (a->second > 255 || b->second > 255)
            fail(k.line, "kerning applies only among the first 256 glyphs");
        else
            font.mKerning.push_back({static_cast<std::uint16_t>(a->second), static_cast<std::uint16_t>(b->second),
                                     static_cast<std::int16_t>(k.amount)});
    }
    // After a failure font may be partly filled, so callers should use it only when this is true.
    return ok;
}

} // namespace qor::tools
