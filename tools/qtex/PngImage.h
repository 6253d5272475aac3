#pragma once
// PNG files read into 8-bit RGBA pixels with libpng, for the texture tool and
// its fuzz target.
//
// The file is untrusted: its header is read first and its size bounded
// before any pixel memory is taken; every libpng error (a damaged chunk, a
// bad checksum, a stream cut short) is caught by the reader's own error
// handler, which recovers with setjmp/longjmp and hands back its message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor::tools {

// Rows top first, 4 bytes a pixel (red, green, blue, alpha), alpha straight
// (not multiplied into the colour), colours as stored (sRGB).
struct TRgbaImage {
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    std::vector<unsigned char> mPixels;
};

// The largest edge a texture of the game may have, and what qtex accepts.
constexpr std::uint32_t kMaxPngEdge = 4096;

// Decodes the PNG file held in `data` into `out` (any PNG colour type and
// bit depth, interlaced or not; 16-bit channels are scaled to 8 with
// rounding, palettes and grey expanded, a missing alpha is opaque; a file
// that states a gamma other than sRGB's is converted to sRGB). Refuses,
// with a message in `error` and `out` unchanged, a file that is not a PNG
// file, a damaged one (a pixel whose palette index lies past the palette,
// a file that ends before its end chunk), and one whose width or height is
// 0 or above `maxEdge`.
[[nodiscard]] bool ReadPng(const unsigned char* data, std::size_t size, TRgbaImage& out, std::string& error,
                           std::uint32_t maxEdge = kMaxPngEdge);

} // namespace qor::tools
