#pragma once
// Small PNG files written with libpng: the textures test scenes and tools need.

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tooltest {

// A PNG file of `w` x `h` RGBA pixels, written with libpng.
inline std::string MakePng(std::uint32_t w, std::uint32_t h, const std::vector<unsigned char>& rgba)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

// A 2 x 2 PNG file of one opaque colour.
inline std::string SolidPng(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    std::vector<unsigned char> rgba;
    for (int i = 0; i < 4; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
    return MakePng(2, 2, rgba);
}

} // namespace tooltest
