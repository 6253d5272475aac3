#pragma once
// Reads back the PNG files the program writes (8-bit RGBA, no interlace).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace headlesstest {

// PNG chunks of a file, and the image's RGBA bytes (rows top first) when it is
// one IDAT of 8-bit RGBA rows with filter 0, as the program writes them.
inline bool ReadPng(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgba)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const unsigned char kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() < 8 || !std::equal(kSig, kSig + 8, bytes.begin())) return false;
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
               (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    };
    std::vector<unsigned char> idat;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = be32(at);
        if (at + 12 + length > bytes.size()) return false;
        const std::string type(bytes.begin() + at + 4, bytes.begin() + at + 8);
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), &bytes[at + 4], length + 4);
        if (crc != be32(at + 8 + length)) return false;
        if (type == "IHDR") {
            width = static_cast<int>(be32(at + 8));
            height = static_cast<int>(be32(at + 12));
            if (bytes[at + 16] != 8 || bytes[at + 17] != 6) return false;
        } else if (type == "IDAT") {
            idat.insert(idat.end(), bytes.begin() + at + 8, bytes.begin() + at + 8 + length);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    std::vector<unsigned char> raw(static_cast<std::size_t>(height) * (width * 4 + 1));
    uLongf rawLength = raw.size();
    if (uncompress(raw.data(), &rawLength, idat.data(), idat.size()) != Z_OK || rawLength != raw.size()) return false;
    rgba.clear();
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = &raw[static_cast<std::size_t>(y) * (width * 4 + 1)];
        if (row[0] != 0) return false;
        rgba.insert(rgba.end(), row + 1, row + 1 + width * 4);
    }
    return true;
}

// Whether two files hold the same bytes (the first not empty): two runs'
// pictures compared.
inline bool SameFile(const std::string& a, const std::string& b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    const std::string ba((std::istreambuf_iterator<char>(fa)), std::istreambuf_iterator<char>());
    const std::string bb((std::istreambuf_iterator<char>(fb)), std::istreambuf_iterator<char>());
    return !ba.empty() && ba == bb;
}

// A pixel of a 960-pixel-wide picture expected within 16 of a colour.
struct TPixelProbe {
    const char* what;
    int x, y;
    int r, g, b;
};

inline void ExpectPixels(const std::string& png, std::initializer_list<TPixelProbe> probes)
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(ReadPng(png, width, height, rgba));
    ASSERT_EQ(width, 960);
    for (const TPixelProbe& p : probes) {
        ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x < width && p.y < height) << p.what;
        const unsigned char* px = &rgba[(static_cast<std::size_t>(p.y) * 960 + p.x) * 4];
        EXPECT_NEAR(px[0], p.r, 16) << p.what << " " << int(px[0]) << " " << int(px[1]) << " " << int(px[2]);
        EXPECT_NEAR(px[1], p.g, 16) << p.what;
        EXPECT_NEAR(px[2], p.b, 16) << p.what;
    }
}

} // namespace headlesstest
