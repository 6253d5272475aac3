#pragma once
// Packs several text images into one atlas picture and writes the atlas
// document the GUI reads beside its texture:
//   { .SizeX W .SizeY H .Elements { .'name' { .X .Y .Width .Height } ... } }
//
// The list of an atlas, one entry a line:
//   # a comment (also blank lines)
//   qtex OPTIONS        options for qtex (the data build's; skipped here)
//   size W H            the atlas picture, each edge 1 to 4096
//   sprite NAME FILE    the text image FILE (relative to the list's folder)
//                       is the sprite NAME
//
// Packing is deterministic: tallest first, then widest, then by name, in
// rows from the top left. Every sprite gets a border of its own edge pixels
// repeated, so filtering at its edges never reads a neighbour; the
// rectangles written are the sprites' own pixels.

#include <cstdint>
#include <string>
#include <vector>

#include "PngImage.h"

namespace qor::tools {

// Edge pixels repeated around each sprite.
constexpr std::uint32_t kAtlasBorder = 1;

struct TAtlasSprite {
    std::string mName;
    TRgbaImage mImage;
    // Where the packing put the sprite's own pixels.
    std::uint32_t mX = 0, mY = 0;
};

struct TAtlasList {
    std::uint32_t mWidth = 0, mHeight = 0;
    // (name, file) in the list's order.
    std::vector<std::pair<std::string, std::string>> mEntries;
};

// Reads an atlas list. False, with "line N: reason" in `error`, on a
// malformed line, a missing or second size, no sprite, or a name or a file
// listed twice.
[[nodiscard]] bool ReadAtlasList(const std::string& text, TAtlasList& out, std::string& error);

// Places every sprite in a `width` x `height` picture (setting mX, mY) and
// draws them with their borders into `out` (transparent elsewhere). False,
// with the sprite and both sizes in `error`, when one does not fit.
[[nodiscard]] bool PackAtlas(std::uint32_t width, std::uint32_t height, std::vector<TAtlasSprite>& sprites,
                             TRgbaImage& out, std::string& error);

// The atlas document of packed sprites, in the engine's text notation.
std::string AtlasDocument(std::uint32_t width, std::uint32_t height, const std::vector<TAtlasSprite>& sprites);

} // namespace qor::tools
