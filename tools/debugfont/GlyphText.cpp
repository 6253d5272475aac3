/*
 * Turns a text description of a 256-code bitmap font into packed glyphs, and packed glyphs into
 * C++ source tables. ReadGlyphText takes directives in order: the font line sets the bounds, glyph
 * and accent read a box of rows, and compose merges an earlier glyph with an earlier accent. Each
 * drawn or composed box goes through Pack and then CheckBounds, while its unpacked form is kept
 * for later compose lines. The first error ends the reading with a message giving path and line.
 * WriteTable prints the rows as one byte array that the records point into.
 */
#include "GlyphText.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace qor::tools::debugfont {

namespace {

// A box of pixels as written: rows top first, each a string of '.' and '#',
// with the placement of its top-left corner.
struct TBox {
    int mX = 0;
    // Counts upward from the baseline to the top edge, so the box reaches down to mY - Height().
    int mY = 0;
    std::vector<std::string> mRows;
    int Width() const { return mRows.empty() ? 0 : int(mRows[0].size()); }
    int Height() const { return int(mRows.size()); }
    bool Ink(int c, int r) const { return mRows[std::size_t(r)][std::size_t(c)] == '#'; }
};

// Limits from the font line, in the order the line gives them; ReadGlyphText fills this by
// position, so a field moved here would take the wrong number.
struct TBounds {
    int mWidth = 0, mHeight = 0, mAdvance = 0;
    int mOriginXMin = 0, mOriginXMax = 0, mOriginYMin = 0, mOriginYMax = 0, mAbove = 0;
    bool mGiven = false;
};

// The words of a line up to a comment: a word opening with '#' ends a
// directive line. Inside a box a row's first word is all '.' and '#' and is
// kept whole (what follows it is a comment).
std::vector<std::string> Words(const std::string& line, bool rows)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) {
        // Tested before the comment rule, since a row may open with '#'. It follows that "# note"
        // inside a box reads as a row one pixel wide.
        if (rows && words.empty() && w.find_first_not_of(".#") == std::string::npos) return {w};
        if (w[0] == '#') break;
        words.push_back(w);
    }
    return words;
}

bool ToInt(const std::string& word, int& out)
{
    // At most six characters keeps the value within -99999 to 999999, so neither strtol nor int
    // can overflow.
    if (word.empty() || word.size() > 6) return false;
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (*end != 0) return false;
    out = int(v);
    return true;
}

// A character written as itself (one byte) or as U+XXXX; codes 0 to 255.
bool ToCode(const std::string& word, int& out)
{
    // A digit is a character here, so "5" is code 53. '#' would start a comment, so its code has
    // to be written U+0023.
    if (word.size() == 1) {
        out = static_cast<unsigned char>(word[0]);
        return true;
    }
    if (word.size() < 3 || word.size() > 6 || word[0] != 'U' || word[1] != '+') return false;
    char* end = nullptr;
    const long v = std::strtol(word.c_str() + 2, &end, 16);
    if (*end != 0 || v < 0 || v > 255) return false;
    out = int(v);
    return true;
}

bool IsRow(const std::string& line) { return !line.empty() && line.find_first_not_of(".#") == std::string::npos; }

// Turns top-first text rows into bottom-first bit rows, with the leftmost pixel in the highest
// bit.
TGlyph Pack(const TBox& box, int advance)
{
    TGlyph g;
    g.mWidth = box.Width();
    g.mHeight = box.Height();
    g.mOriginX = g.mHeight ? -box.mX : 0;
    // The origin is measured from the box's lower-left corner: 9 rows with the top at 7 give 2,
    // the rows below the baseline. An empty box loses its offset.
    g.mOriginY = g.mHeight ? g.mHeight - box.mY : 0;
    g.mAdvance = advance;
    g.mDefined = true;
    // Rows are padded to whole bytes: 10 pixels take 2, and column 9 is bit 0x40 of the second.
    const int rowBytes = (g.mWidth + 7) / 8;
    g.mRows.assign(std::size_t(rowBytes) * std::size_t(g.mHeight), 0);
    for (int r = 0; r < g.mHeight; ++r) {
        const int stored = g.mHeight - 1 - r; // bottom row first
        for (int c = 0; c < g.mWidth; ++c)
            if (box.Ink(c, r)) g.mRows[std::size_t(stored * rowBytes + c / 8)] |= std::uint8_t(0x80u >> (c % 8));
    }
    return g;
}

// The union of two placed boxes.
TBox Compose(const TBox& base, const TBox& accent)
{
    // A 5 by 7 base at (0, 7) and a 3 by 2 accent at (1, 10) give left 0, right 5, top 10 and
    // bottom 0, so a box of 5 by 10; the base then starts at row 3 and the accent at column 1.
    const int left = std::min(base.mX, accent.mX);
    const int right = std::max(base.mX + base.Width(), accent.mX + accent.Width());
    const int top = std::max(base.mY, accent.mY);
    const int bottom = std::min(base.mY - base.Height(), accent.mY - accent.Height());
    TBox out;
    out.mX = left;
    out.mY = top;
    out.mRows.assign(std::size_t(top - bottom), std::string(std::size_t(right - left), '.'));
    // Only ink is copied, so a blank pixel of one box never erases the other's.
    for (const TBox* b : {&base, &accent})
        for (int r = 0; r < b->Height(); ++r)
            for (int c = 0; c < b->Width(); ++c)
                if (b->Ink(c, r)) out.mRows[std::size_t(top - b->mY + r)][std::size_t(b->mX - left + c)] = '#';
    return out;
}

std::string Where(const std::string& path, int line) { return path + ":" + std::to_string(line) + ": "; }

// Returns the first limit broken, or an empty string when the glyph fits; a glyph without rows has
// only its advance checked.
std::string CheckBounds(const TGlyph& g, const TBounds& b)
{
    if (g.mAdvance != b.mAdvance) return "advance " + std::to_string(g.mAdvance) + " is not the font's";
    if (g.mHeight == 0) return "";
    if (g.mWidth > b.mWidth || g.mHeight > b.mHeight) return "box is larger than the font's bounds";
    if (g.mOriginX < b.mOriginXMin || g.mOriginX > b.mOriginXMax) return "origin x is out of the font's range";
    if (g.mOriginY < b.mOriginYMin || g.mOriginY > b.mOriginYMax) return "origin y is out of the font's range";
    if (g.mHeight - g.mOriginY > b.mAbove) return "reaches too far above the baseline";
    return "";
}

} // namespace

bool ReadGlyphText(const std::string& path, const std::string& text, TFont& font, std::string& error)
{
    font = TFont();
    TBounds bounds;
    std::map<std::string, TBox> accents;
    TBox boxes[256];
    int lines[256] = {};
    int lineNo = 0;
    std::istringstream in(text);
    std::string line;
    auto fail = [&](const std::string& why) {
        error = Where(path, lineNo) + why;
        return false;
    };
    // Reads rows up to "end" into `box`.
    auto readRows = [&](TBox& box) {
        // Shares the stream, `line` and lineNo with the main loop, which therefore resumes after
        // "end" with the right number. An immediate "end" leaves the box empty, which makes a
        // blank glyph.
        while (std::getline(in, line)) {
            ++lineNo;
            const std::vector<std::string> w = Words(line, true);
            if (w.size() == 1 && w[0] == "end") return true;
            if (w.empty() || !IsRow(w[0])) return fail("expected a row of '.' and '#' or \"end\"");
            if (!box.mRows.empty() && w[0].size() != box.mRows[0].size())
                return fail("rows of one box must have the same width");
            if (box.mRows.size() >= 64 || w[0].size() > 64) return fail("box is too large");
            box.mRows.push_back(w[0]);
        }
        return fail("missing \"end\"");
    };
    // Only checks the code; mDefined is set by Pack, so this must run before the slot is assigned.
    auto define = [&](int code) {
        if (code >= 128 && code < 160) return fail("codes 128 to 159 are no part of the font");
        if (font.mGlyphs[code].mDefined) return fail("code " + std::to_string(code) + " is given twice");
        lines[code] = lineNo;
        return true;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        const std::vector<std::string> w = Words(line, false);
        if (w.empty()) continue;
        if (w[0] == "font") {
            int v[10];
            const bool shape = w.size() == 15 && w[1] == "width" && w[3] == "height" && w[5] == "advance" &&
                               w[7] == "originx" && w[10] == "originy" && w[13] == "above";
            // Word positions of the eight numbers; `numbers` starts as `shape`, so a short line is
            // never indexed.
            const int at[] = {2, 4, 6, 8, 9, 11, 12, 14};
            bool numbers = shape;
            for (int i = 0; numbers && i < 8; ++i) numbers = ToInt(w[std::size_t(at[i])], v[i]);
            if (!numbers)
                return fail("expected \"font width W height H advance A originx MIN MAX originy MIN MAX above N\"");
            if (bounds.mGiven) return fail("the font line is given twice");
            bounds = TBounds{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], true};
            if (bounds.mWidth < 1 || bounds.mWidth > 16 || bounds.mHeight < 1 || bounds.mHeight > 32 ||
                bounds.mOriginXMin > bounds.mOriginXMax || bounds.mOriginYMin > bounds.mOriginYMax)
                return fail("font bounds out of range");
        } else if (w[0] == "glyph") {
            int code = 0, advance = 0;
            TBox box;
            if (w.size() != 7 || !ToCode(w[1], code) || w[2] != "advance" || !ToInt(w[3], advance) ||
                w[4] != "offset" || !ToInt(w[5], box.mX) || !ToInt(w[6], box.mY))
                return fail("expected \"glyph C advance A offset X Y\"");
            // CheckBounds needs the limits. Accents may stand before the font line; a compose line
            // cannot succeed there, as its base must already be a glyph.
            if (!bounds.mGiven) return fail("the font line must come first");
            if (!define(code) || !readRows(box)) return false;
            font.mGlyphs[code] = Pack(box, advance);
            boxes[code] = box;
            const std::string why = CheckBounds(font.mGlyphs[code], bounds);
            if (!why.empty()) return fail("glyph " + std::to_string(code) + ": " + why);
        } else if (w[0] == "accent") {
            TBox box;
            if (w.size() != 5 || w[2] != "offset" || !ToInt(w[3], box.mX) || !ToInt(w[4], box.mY))
                return fail("expected \"accent NAME offset X Y\"");
            if (accents.count(w[1])) return fail("accent " + w[1] + " is given twice");
            if (!readRows(box)) return false;
            // Even an empty box has a place, and Compose would stretch the union to it.
            if (box.mRows.empty()) return fail("an accent needs rows");
            accents[w[1]] = box;
        } else if (w[0] == "compose") {
            int code = 0, base = 0;
            if (w.size() != 4 || !ToCode(w[1], code) || !ToCode(w[2], base))
                return fail("expected \"compose C BASE ACCENT\"");
            const auto accent = accents.find(w[3]);
            if (accent == accents.end()) return fail("accent " + w[3] + " is not given before");
            if (!font.mGlyphs[base].mDefined || boxes[base].mRows.empty())
                return fail("base " + w[2] + " is not a drawn glyph given before");
            if (!define(code)) return false;
            const TBox box = Compose(boxes[base], accent->second);
            font.mGlyphs[code] = Pack(box, font.mGlyphs[base].mAdvance);
            // Storing the merged box lets a composed glyph be the base of a later compose.
            boxes[code] = box;
            const std::string why = CheckBounds(font.mGlyphs[code], bounds);
            if (!why.empty()) return fail("composed " + std::to_string(code) + ": " + why);
        } else {
            return fail("unknown directive \"" + w[0] + "\"");
        }
    }
    lineNo = 0;
    if (!bounds.mGiven) return fail("no font line");
    int widest = 0, tallest = 0, lowest = 99;
    for (int k = 0; k < 256; ++k) {
        if (k >= 128 && k < 160) continue;
        const TGlyph& g = font.mGlyphs[k];
        if (!g.mDefined) return fail("code " + std::to_string(k) + " is missing");
        widest = std::max(widest, g.mWidth);
        tallest = std::max(tallest, g.mHeight);
        lowest = std::min(lowest, g.mOriginY);
    }
    // The bounds must be met exactly, not merely kept: a font line of width 8 fails when the
    // widest glyph is 7.
    if (widest != bounds.mWidth || tallest != bounds.mHeight || lowest != bounds.mOriginYMin)
        return fail("the widest and tallest glyphs and the lowest origin y must reach the font's bounds (" +
                    std::to_string(widest) + ", " + std::to_string(tallest) + ", " + std::to_string(lowest) + ")");
    return true;
}

std::string WriteTable(const std::string& name, const TFont& font)
{
    const std::string rows = "k" + (name.size() > 1 && name[0] == 'g' ? name.substr(1) : name) + "Rows";
    std::string bits = "static const unsigned char " + rows + "[] = {";
    // A const at namespace scope is private to its source file unless declared extern.
    std::string recs = "extern const textraster::TBitmapCharRec " + name + "[textraster::kCodes] = {\n";
    std::size_t offset = 0;
    char buf[160];
    for (int k = 0; k < 256; ++k) {
        const TGlyph& g = font.mGlyphs[k];
        if (g.mRows.empty()) {
            std::snprintf(buf, sizeof buf, "    {%d, %d, %d, %d, %d, nullptr}, // %d\n", g.mWidth, g.mHeight,
                          g.mOriginX, g.mOriginY, g.mAdvance, k);
        } else {
            // Written before the loop advances `offset`, so it is where this glyph's bytes begin:
            // after a first glyph of 14 bytes the next one has + 14.
            std::snprintf(buf, sizeof buf, "    {%d, %d, %d, %d, %d, %s + %zu}, // %d\n", g.mWidth, g.mHeight,
                          g.mOriginX, g.mOriginY, g.mAdvance, rows.c_str(), offset, k);
            for (std::uint8_t b : g.mRows) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%s0x%02X,", offset % 16 ? " " : "\n    ", b);
                bits += hex;
                ++offset;
            }
        }
        recs += buf;
    }
    // An array without a size needs at least one initializer.
    if (offset == 0) bits += "0";
    bits += "\n};\n";
    recs += "};\n";
    return bits + "\n" + recs;
}

} // namespace qor::tools::debugfont
