// The PNG writer of headless frames: a file any PNG reader takes, rows in
// the right order, and no file at all when it cannot be written.
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sal/app/PngWriter.h"

namespace {

// Writes small images with WritePng and decodes them again with a reader of its own, built on
// zlib, so the writer is not checked against itself. Read walks the file chunk by chunk, fills a
// TPng with the size, the chunk names and the inflated rows, and answers false at the first thing
// it does not accept. The tests then look at single bytes of those rows, or check that no file
// exists. Each test works in a temporary folder that the fixture makes and removes.
struct TPng {
    std::uint32_t mWidth = 0, mHeight = 0;
    std::vector<unsigned char> mRows; // filter byte + RGBA per row, top first
    std::vector<std::string> mChunks;
};

// PNG stores its integers high byte first. Widening before the shift keeps a top byte of 0x80 or
// more out of the sign bit of an int.
std::uint32_t Be32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// A strict reader: signature, every chunk's CRC, IHDR fields, the inflated size.
bool Read(const std::string& path, TPng& png)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const unsigned char kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() < 8 || !std::equal(kSig, kSig + 8, b.begin())) return false;
    std::vector<unsigned char> idat;
    std::size_t at = 8;
    // Twelve bytes are the smallest chunk: length, type and CRC, with no data between them.
    while (at + 12 <= b.size()) {
        const std::uint32_t length = Be32(&b[at]);
        if (at + 12 + length > b.size()) return false;
        png.mChunks.emplace_back(b.begin() + at + 4, b.begin() + at + 8);
        // The CRC covers the type and the data but not the length field, so it starts at offset 4
        // and spans length + 4 bytes.
        if (crc32(crc32(0L, Z_NULL, 0), &b[at + 4], length + 4) != Be32(&b[at + 8 + length])) return false;
        if (png.mChunks.back() == "IHDR") {
            png.mWidth = Be32(&b[at + 8]);
            png.mHeight = Be32(&b[at + 12]);
            if (length != 13 || b[at + 16] != 8 || b[at + 17] != 6 || b[at + 20] != 0) return false;
        }
        // Several IDAT chunks form one zlib stream, so their data is joined before inflating.
        if (png.mChunks.back() == "IDAT") idat.insert(idat.end(), &b[at + 8], &b[at + 8] + length);
        at += 12 + length;
    }
    if (at != b.size()) return false;
    // One filter byte goes before each row: a 3 x 2 image needs 2 x (3 x 4 + 1) = 26 bytes.
    png.mRows.resize(static_cast<std::size_t>(png.mHeight) * (png.mWidth * 4 + 1));
    uLongf size = png.mRows.size();
    // size goes in as the room available and comes out as the bytes produced, so both too much and
    // too little image data are refused.
    return uncompress(png.mRows.data(), &size, idat.data(), idat.size()) == Z_OK && size == png.mRows.size();
}

class ShellPng : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char name[] = "/tmp/qor_png_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        mFolder = name;
    }
    void TearDown() override { (void)std::system(("rm -rf '" + mFolder + "'").c_str()); }
    std::string mFolder;
};

TEST_F(ShellPng, AFrameReadBottomUpIsWrittenTopRowFirst)
{
    const int w = 3, h = 2;
    std::vector<unsigned char> pixels(w * h * 4);
    // Each byte holds its own index, so the first row given is 0 to 11 and the second 12 to 23;
    // one byte tells which row it came from.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i);
    const std::string path = mFolder + "/f.png";
    ASSERT_TRUE(qor::sal::app::WritePng(path.c_str(), pixels.data(), w, h, true));
    TPng png;
    ASSERT_TRUE(Read(path, png));
    EXPECT_EQ(png.mChunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(png.mWidth, 3u);
    EXPECT_EQ(png.mHeight, 2u);
    EXPECT_EQ(png.mRows[0], 0) << "filter 0";
    EXPECT_EQ(png.mRows[1], 12) << "the top row is the last one given";
    EXPECT_EQ(png.mRows[13], 0);
    EXPECT_EQ(png.mRows[14], 0);

    ASSERT_TRUE(qor::sal::app::WritePng(path.c_str(), pixels.data(), w, h, false));
    // A fresh object, because Read appends to mChunks.
    TPng top;
    ASSERT_TRUE(Read(path, top));
    EXPECT_EQ(top.mRows[1], 0);
    // No temporary file may stay beside the finished one.
    EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1);
}

TEST_F(ShellPng, NothingIsWrittenForNoImageOrAPlaceThatCannotTakeIt)
{
    const unsigned char pixel[4] = {1, 2, 3, 4};
    const std::string path = mFolder + "/f.png";
    EXPECT_FALSE(qor::sal::app::WritePng(path.c_str(), pixel, 0, 1, true));
    EXPECT_FALSE(qor::sal::app::WritePng(path.c_str(), pixel, 1, -1, true));
    EXPECT_FALSE(qor::sal::app::WritePng(path.c_str(), nullptr, 1, 1, true));
    // This would be 40,000,000,000 bytes of RGBA, while the buffer holds four: the refusal must
    // come before any pixel is read.
    EXPECT_FALSE(qor::sal::app::WritePng(path.c_str(), pixel, 100000, 100000, true)) << "beyond the size bound";
    EXPECT_FALSE(qor::sal::app::WritePng((mFolder + "/missing/f.png").c_str(), pixel, 1, 1, true));
    EXPECT_FALSE(qor::sal::app::WritePng("", pixel, 1, 1, true));
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

} // namespace
