#pragma once
// Tiny images written as text, for the game's authored textures: the data
// build turns them into PNG files with qimg and those into textures with
// qtex, so no picture is committed as binary.
//
//   # a comment (also blank lines)
//   qtex -f R8G8B8A8 --wrap Repeat   options for qtex (the data build's; skipped here)
//   size W H                         each 1 to 256
//   colour C RRGGBB[AA]              the one character C stands for this colour
//   pixels                           then H rows of W characters, top row first
//
// Every row must have exactly W known characters; the first fault stops the
// read with its line number.

#include <cstdint>
#include <string>

#include "PngImage.h"

namespace qor::tools {

constexpr std::uint32_t kMaxTextImageEdge = 256;

// An image edge written in decimal, 1 to `max`; false for anything else.
[[nodiscard]] bool ParseImageEdge(const std::string& word, std::uint32_t max, std::uint32_t& out);

// Reads the text image in `text` into `out` (rows top first, RGBA).
// False, with "line N: reason" in `error` and `out` unchanged, on any
// malformed line, unknown character, wrong row length or row count.
[[nodiscard]] bool ReadTextImage(const std::string& text, TRgbaImage& out, std::string& error);

} // namespace qor::tools
