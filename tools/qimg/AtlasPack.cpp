/*
 * Packs named sprites into one atlas picture and describes their places in a text document. The
 * list reader supplies the atlas size and the pairs of sprite name and picture file. Once the
 * pictures are loaded into the sprites, the packer stores each position in its sprite and copies
 * the pixels. The document writer then reads those positions, so it must run after a successful
 * packing. Both the reader and the packer build their result aside and hand it over at the end, so
 * a failure leaves out unchanged.
 */
#include "AtlasPack.h"

#include "TextImage.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace qor::tools {

namespace {

// A sprite name is written quoted in the document: no quote, no backslash,
// no control character.
bool GoodName(const std::string& name)
{
    // The cast matters where char is signed: the bytes of a UTF-8 name from 0x80 up would be
    // negative there and count as control characters.
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '\'' || c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
}

} // namespace

bool ReadAtlasList(const std::string& text, TAtlasList& out, std::string& error)
{
    TAtlasList list;
    bool sized = false;
    std::set<std::string> names, files;
    std::istringstream lines(text);
    std::string line;
    // Counts skipped lines too, so messages give the line number of the text.
    for (unsigned number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        const auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (words.empty() || words[0][0] == '#' || words[0] == "qtex") continue;
        if (words[0] == "size") {
            if (sized) return fail("a second size");
            if (words.size() != 3 || !ParseImageEdge(words[1], kMaxPngEdge, list.mWidth) ||
                !ParseImageEdge(words[2], kMaxPngEdge, list.mHeight))
                return fail("size needs a width and a height, each 1 to " + std::to_string(kMaxPngEdge));
            sized = true;
        } else if (words[0] == "sprite") {
            // Words are split at white space, so neither the name nor the file can contain a
            // blank, and nothing may follow the file.
            if (words.size() != 3 || !GoodName(words[1])) return fail("sprite needs a name and a file");
            // insert reports false in second when the name is already in the set. Names must
            // differ because they are the keys of the document.
            if (!names.insert(words[1]).second) return fail("the sprite " + words[1] + " is listed twice");
            if (!files.insert(words[2]).second) return fail("the picture " + words[2] + " is listed twice");
            list.mEntries.emplace_back(words[1], words[2]);
        } else {
            return fail("unknown line '" + words[0] + "'");
        }
    }
    if (!sized) {
        error = "the list has no size";
        return false;
    }
    if (list.mEntries.empty()) {
        error = "the list names no sprite";
        return false;
    }
    out = std::move(list);
    return true;
}

bool PackAtlas(std::uint32_t width, std::uint32_t height, std::vector<TAtlasSprite>& sprites, TRgbaImage& out,
               std::string& error)
{
    // Sorts pointers, so the sprites stay in the caller's order while their positions are filled
    // in. Taller sprites come first, which keeps the heights within a row close. The name settles
    // ties, so with distinct names the layout does not depend on the order of the list.
    std::vector<TAtlasSprite*> order;
    for (TAtlasSprite& s : sprites) order.push_back(&s);
    std::sort(order.begin(), order.end(), [](const TAtlasSprite* a, const TAtlasSprite* b) {
        if (a->mImage.mHeight != b->mImage.mHeight) return a->mImage.mHeight > b->mImage.mHeight;
        if (a->mImage.mWidth != b->mImage.mWidth) return a->mImage.mWidth > b->mImage.mWidth;
        return a->mName < b->mName;
    });
    // Rows of cells, each a sprite with its border on every side.
    std::uint64_t x = 0, y = 0, rowHeight = 0;
    for (TAtlasSprite* s : order) {
        const std::uint64_t cellW = std::uint64_t(s->mImage.mWidth) + 2 * kAtlasBorder;
        const std::uint64_t cellH = std::uint64_t(s->mImage.mHeight) + 2 * kAtlasBorder;
        // Starts a new row below the tallest cell of the current one. If the border were 1,
        // sprites of 30 x 20 would take cells of 32 x 22, and in an atlas 64 wide the third would
        // go to x = 0, y = 22.
        if (x + cellW > width) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        // The width is tested again because a cell wider than the atlas does not fit even at the
        // start of a row.
        if (x + cellW > width || y + cellH > height) {
            error = "the sprite " + s->mName + " (" + std::to_string(s->mImage.mWidth) + " x " +
                    std::to_string(s->mImage.mHeight) + ") does not fit the " + std::to_string(width) + " x " +
                    std::to_string(height) + " atlas";
            return false;
        }
        // The position is that of the picture itself, inside its border.
        s->mX = static_cast<std::uint32_t>(x + kAtlasBorder);
        s->mY = static_cast<std::uint32_t>(y + kAtlasBorder);
        x += cellW;
        rowHeight = std::max(rowHeight, cellH);
    }

    TRgbaImage atlas;
    atlas.mWidth = width;
    atlas.mHeight = height;
    atlas.mPixels.assign(std::size_t(width) * height * 4, 0);
    for (const TAtlasSprite& s : sprites) {
        // Signed, because the loops start at -b, left of and above the picture.
        const std::int64_t w = s.mImage.mWidth, h = s.mImage.mHeight, b = kAtlasBorder;
        for (std::int64_t ty = -b; ty < h + b; ++ty)
            for (std::int64_t tx = -b; tx < w + b; ++tx) {
                // Clamping repeats the edge pixels into the border, so filtering at the sprite's
                // edge meets its own colours. With w = 3 and b = 1, tx runs from -1 to 3 and sx is
                // 0, 0, 1, 2, 2. A picture must be at least 1 x 1, as clamp needs an upper bound
                // not below 0.
                const std::int64_t sx = std::clamp<std::int64_t>(tx, 0, w - 1);
                const std::int64_t sy = std::clamp<std::int64_t>(ty, 0, h - 1);
                const unsigned char* from = &s.mImage.mPixels[std::size_t(sy * w + sx) * 4];
                unsigned char* to = &atlas.mPixels[(std::size_t(s.mY + ty) * width + std::size_t(s.mX + tx)) * 4];
                std::copy(from, from + 4, to);
            }
    }
    out = std::move(atlas);
    return true;
}

std::string AtlasDocument(std::uint32_t width, std::uint32_t height, const std::vector<TAtlasSprite>& sprites)
{
    std::string doc = "// Made by qimg --atlas: the sprites' rectangles of the atlas texture.\n{\n    .SizeX " +
                      std::to_string(width) + " .SizeY " + std::to_string(height) + "\n    .Elements\n    {\n";
    // Names go between the quotes without escaping, which relies on GoodName having refused quotes
    // and backslashes. The rectangles leave out the border.
    for (const TAtlasSprite& s : sprites)
        doc += "        .'" + s.mName + "' { .X " + std::to_string(s.mX) + " .Y " + std::to_string(s.mY) + " .Width " +
               std::to_string(s.mImage.mWidth) + " .Height " + std::to_string(s.mImage.mHeight) + " }\n";
    doc += "    }\n}\n";
    return doc;
}

} // namespace qor::tools
