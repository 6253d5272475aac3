/*
 * Parses a small line-based picture format into RGBA bytes. ReadTextImage works in two phases:
 * header lines fill a palette and the size, then after "pixels" each line is a row whose
 * characters are looked up in that palette. Colours and size must therefore come before the rows.
 * Everything is gathered in locals and handed over at the end, and each fault leaves through Fail
 * with the current line number.
 */
#include "TextImage.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace qor::tools {

namespace {

bool Fail(std::string& error, std::size_t line, const std::string& reason)
{
    error = "line " + std::to_string(line) + ": " + reason;
    return false;
}

bool ParseEdge(const std::string& word, std::uint32_t& out) { return ParseImageEdge(word, kMaxTextImageEdge, out); }

// Reads two hex digits a channel; six digits leave alpha at 255. "FF8000" gives 255, 128, 0, 255.
// The digit test comes first because strtoul would also take signs and spaces.
bool ParseColour(const std::string& hex, std::array<unsigned char, 4>& out)
{
    if ((hex.size() != 6 && hex.size() != 8) || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    out[3] = 255;
    for (std::size_t i = 0; i < hex.size() / 2; ++i)
        out[i] = static_cast<unsigned char>(std::strtoul(hex.substr(2 * i, 2).c_str(), nullptr, 16));
    return true;
}

} // namespace

bool ParseImageEdge(const std::string& word, std::uint32_t max, std::uint32_t& out)
{
    // Ten digits hold every 32-bit edge; more is no edge at all.
    if (word.empty() || word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos) return false;
    // At most 9999999999, which fits 64 bits, so the range test sees the true value and not an
    // overflowed one.
    const unsigned long long v = std::strtoull(word.c_str(), nullptr, 10);
    if (v < 1 || v > max) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool ReadTextImage(const std::string& text, TRgbaImage& out, std::string& error)
{
    // Indexed by the character's byte value; `known` tells a declared colour from an entry that is
    // still zero.
    std::array<std::array<unsigned char, 4>, 256> palette{};
    std::array<bool, 256> known{};
    std::uint32_t width = 0, height = 0;
    bool inPixels = false;
    std::vector<unsigned char> pixels;
    std::uint32_t rows = 0;

    std::istringstream in(text);
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // From here on no line is a keyword or a comment, so '#' can serve as a pixel character.
        if (inPixels) {
            if (rows == height) {
                if (line.find_first_not_of(" \t") == std::string::npos) continue;
                return Fail(error, number, "more rows than the size's " + std::to_string(height));
            }
            if (line.size() != width)
                return Fail(error, number,
                            "a row of " + std::to_string(line.size()) + " characters, not " + std::to_string(width));
            for (unsigned char c : line) {
                if (!known[c]) return Fail(error, number, std::string("the character '") + char(c) + "' has no colour");
                pixels.insert(pixels.end(), palette[c].begin(), palette[c].end());
            }
            ++rows;
            continue;
        }
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#' || key == "qtex") continue;
        if (key == "size") {
            std::string w, h, rest;
            // A nonzero width doubles as the "size seen" flag, since ParseEdge never accepts 0.
            if (width) return Fail(error, number, "a second size");
            if (!(words >> w >> h) || (words >> rest) || !ParseEdge(w, width) || !ParseEdge(h, height))
                return Fail(error, number,
                            "size needs a width and a height, each 1 to " + std::to_string(kMaxTextImageEdge));
        } else if (key == "colour") {
            std::string c, hex, rest;
            if (!(words >> c >> hex) || (words >> rest) || c.size() != 1 ||
                !ParseColour(hex, palette[static_cast<unsigned char>(c[0])]))
                return Fail(error, number, "colour needs one character and RRGGBB or RRGGBBAA");
            known[static_cast<unsigned char>(c[0])] = true;
        } else if (key == "pixels") {
            if (!width) return Fail(error, number, "pixels before size");
            inPixels = true;
            pixels.reserve(std::size_t(width) * height * 4);
        } else {
            return Fail(error, number, "unknown line '" + key + "' (size, colour, pixels, qtex or # comment)");
        }
    }
    if (!inPixels) return Fail(error, number, "no pixels");
    if (rows != height)
        return Fail(error, number, std::to_string(rows) + " rows, the size says " + std::to_string(height));
    // Reached only when the rows are complete, which keeps `out` unchanged on failure.
    out.mWidth = width;
    out.mHeight = height;
    out.mPixels = std::move(pixels);
    return true;
}

} // namespace qor::tools
