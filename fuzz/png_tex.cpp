// PNG files through qtex's reader, then the level encoder on what it read.
// Edges are bounded low so that a claimed size cannot make a run slow.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PngImage.h"
#include "TexEncode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qor::tools::TRgbaImage image;
    std::string error;
    if (!qor::tools::ReadPng(data, size, image, error, 64)) return 0;
    qor::tools::TTexEncodeOptions options;
    options.mFormat = size & 1 ? "R4G4B4A4" : "RGBA16F";
    options.mPremultiply = (size & 2) != 0;
    std::vector<std::vector<unsigned char>> levels;
    if (!qor::tools::EncodeTexture(image, options, levels, error)) __builtin_trap();
    return 0;
}
