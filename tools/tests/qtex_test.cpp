// qtex: PNG images read with libpng, levels encoded in the uncompressed
// texture formats, documents that the engine's texture reader takes and
// that upload to OpenGL ES and sample back; damaged and oversized PNG files
// refused with a message.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "GLTestContext.h"
#include "PngImage.h"
#include "SolidPng.h"
#include "TexDoc.h"
#include "TexEncode.h"
#include "ToolRes.h"
#include "ToolRunner.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/OpenGL_ES/TextureFormat.h"
#include "gal/OpenGL_ES/TextureRes.h"
#include "res/util_io.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor::tools;
using tooltest::CTemp;
using tooltest::RunTool;
using tooltest::TRun;

namespace {

using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// A 4 x 2 image: opaque red, green, blue, white on the top row; the bottom
// row transparent yellow, black at alpha 0.4, opaque grey, opaque black.
TRgbaImage Sample()
{
    TRgbaImage img;
    img.mWidth = 4;
    img.mHeight = 2;
    img.mPixels = {255, 0,   0, 255, 0, 255, 0, 255, 0,   0,   255, 255, 255, 255, 255, 255,
                   255, 255, 0, 0,   0, 0,   0, 102, 128, 128, 128, 255, 0,   0,   0,   255};
    return img;
}

std::string SampleSource()
{
    const TRgbaImage img = Sample();
    return tooltest::MakePng(img.mWidth, img.mHeight, img.mPixels);
}

// Big-endian 32 bits at `p`.
void PutBE(std::string& s, std::size_t p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[p + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A PNG chunk: length, kind, data, checksum.
std::string Chunk(const char* kind, const std::string& data)
{
    std::string out(4, '\0');
    PutBE(out, 0, static_cast<std::uint32_t>(data.size()));
    out += std::string(kind, 4) + data;
    const std::string body = out.substr(4);
    std::string crc(4, '\0');
    PutBE(crc, 0, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    return out + crc;
}

// A PNG file written by hand: the header, `extra` chunks, the filtered rows
// `raw` (each row led by its filter byte) compressed into one IDAT, and the
// end chunk unless left out.
std::string HandPng(std::uint32_t w, std::uint32_t h, int depth, int colour, const std::string& raw,
                    bool interlaced = false, const std::string& extra = "", bool end = true)
{
    std::string ihdr(13, '\0');
    PutBE(ihdr, 0, w);
    PutBE(ihdr, 4, h);
    ihdr[8] = static_cast<char>(depth);
    ihdr[9] = static_cast<char>(colour);
    ihdr[12] = interlaced ? 1 : 0;
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                       raw.size()),
              Z_OK);
    packed.resize(size);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + extra + Chunk("IDAT", packed) +
           (end ? Chunk("IEND", "") : "");
}

// 16-bit grey samples, big-endian.
std::string Grey16(std::initializer_list<unsigned> samples)
{
    std::string out;
    for (const unsigned v : samples) out += {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
    return out;
}

// The red channel of every pixel.
std::vector<unsigned> Reds(const TRgbaImage& img)
{
    std::vector<unsigned> out;
    for (std::size_t i = 0; i < img.mPixels.size(); i += 4) out.push_back(img.mPixels[i]);
    return out;
}

bool Read(const std::string& png, TRgbaImage& img, std::string& error)
{
    return ReadPng(reinterpret_cast<const unsigned char*>(png.data()), png.size(), img, error);
}

class QtexEngine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init()); }
};

} // namespace

TEST(QtexPng, ReadsWhatLibpngWrote)
{
    const std::string png = SampleSource();
    ASSERT_FALSE(png.empty());
    TRgbaImage img;
    std::string error;
    ASSERT_TRUE(ReadPng(reinterpret_cast<const unsigned char*>(png.data()), png.size(), img, error)) << error;
    EXPECT_EQ(img.mWidth, 4u);
    EXPECT_EQ(img.mHeight, 2u);
    EXPECT_EQ(img.mPixels, Sample().mPixels);
}

// 16-bit samples are scaled to 8 bits with rounding unless the file states
// a gamma other than sRGB's: 16-bit data is not taken for linear light.
TEST(QtexPng, SixteenBitSamplesScaleToEightBitsWithRounding)
{
    const std::string ramp = std::string(1, '\0') + Grey16({0, 1, 2, 3, 128, 0x7FFF, 0x8080, 0xFFFF});
    const std::vector<unsigned> scaled = {0, 0, 0, 0, 0, 127, 128, 255};
    const std::string srgb = Chunk("sRGB", std::string(1, '\0'));
    std::string linear(4, '\0');
    PutBE(linear, 0, 100000); // gamma 1.0
    struct {
        const char* what;
        std::string png;
        std::vector<unsigned> reds;
    } const cases[] = {
        {"no gamma stated", HandPng(8, 1, 16, 0, ramp), scaled},
        {"sRGB stated", HandPng(8, 1, 16, 0, ramp, false, srgb), scaled},
        {"linear stated",
         HandPng(3, 1, 16, 0, std::string(1, '\0') + Grey16({0, 0x8080, 0xFFFF}), false, Chunk("gAMA", linear)),
         {0, 187, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRgbaImage img;
        std::string error;
        ASSERT_TRUE(Read(c.png, img, error)) << error;
        const std::vector<unsigned> reds = Reds(img);
        ASSERT_EQ(reds.size(), c.reds.size());
        // Within 2: converting light to sRGB may follow the curve or its power-law fit.
        for (std::size_t i = 0; i < reds.size(); ++i) EXPECT_NEAR(reds[i], c.reds[i], 2u) << "pixel " << i;
        EXPECT_EQ(img.mPixels[3], 255u);
    }
}

// Every row of an interlaced 16-bit image comes from its own pass.
TEST(QtexPng, InterlacedSixteenBitImagesKeepEveryRow)
{
    // 4 x 4 grey, pixel (x, y) holding 0x1000 * (4 * y + x) + 0x80, in the
    // seven passes of Adam7, each row filtered by none.
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::string raw;
    for (const auto& p : passes) {
        for (int y = p[1]; y < 4; y += p[3]) {
            std::string row;
            for (int x = p[0]; x < 4; x += p[2]) row += Grey16({0x1000u * (4 * y + x) + 0x80u});
            if (!row.empty()) raw += '\0' + row;
        }
    }
    TRgbaImage img;
    std::string error;
    ASSERT_TRUE(Read(HandPng(4, 4, 16, 0, raw, true, Chunk("sRGB", std::string(1, '\0'))), img, error)) << error;
    std::vector<unsigned> expected;
    for (unsigned i = 0; i < 16; ++i) expected.push_back(((0x1000u * i + 0x80u) * 255 + 32767) / 65535);
    EXPECT_EQ(Reds(img), expected);
}

TEST(QtexPng, DamagedAndOversizedFilesAreRefusedWithAMessage)
{
    const std::string good = SampleSource();
    std::string badCrc = good;
    badCrc[29] ^= 0x55; // the IHDR checksum
    std::string cut = good.substr(0, good.size() - 30);
    std::string huge = good; // 100000 x 100000 pixels claimed, checksum made right
    PutBE(huge, 16, 100000);
    PutBE(huge, 20, 100000);
    PutBE(huge, 29, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17)));
    std::string zero = huge;
    PutBE(zero, 16, 0);
    PutBE(zero, 29, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(zero.data() + 12), 17)));
    std::string badData = good; // damage inside the compressed pixels
    const std::size_t idat = badData.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    for (std::size_t i = idat + 6; i < idat + 14 && i < badData.size(); ++i) badData[i] = '\x7f';
    const struct {
        const char* what;
        std::string bytes;
        std::uint32_t maxEdge;
        const char* says;
    } cases[] = {
        {"empty", "", kMaxPngEdge, "not a PNG"},
        {"not a PNG", "GIF89a and more bytes", kMaxPngEdge, "not a PNG"},
        {"header checksum", badCrc, kMaxPngEdge, "damaged"},
        {"cut short", cut, kMaxPngEdge, "damaged"},
        {"damaged pixel data", badData, kMaxPngEdge, "damaged"},
        {"edge above the bound", huge, kMaxPngEdge, "100000 x 100000"},
        {"edge above a lower bound", good, 3, "4 x 2"},
        {"zero width", zero, kMaxPngEdge, ""},
        {"no end chunk", HandPng(1, 1, 8, 0, std::string("\0\x7f", 2), false, "", false), kMaxPngEdge,
         "damaged PNG file"},
        {"palette index past the palette",
         HandPng(2, 1, 8, 3, std::string("\0\x01\x05", 3), false, Chunk("PLTE", std::string(6, '\x40'))), kMaxPngEdge,
         "palette index 5 at pixel 1, 0 is past the palette of 2"},
    };
    for (const auto& c : cases) {
        TRgbaImage img;
        img.mWidth = 77;
        std::string error;
        EXPECT_FALSE(
            ReadPng(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), img, error, c.maxEdge))
            << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(img.mWidth, 77u) << c.what;
    }
}

TEST(QtexEncode, LevelsAreBoxFilteredAndAlphaWeighted)
{
    std::vector<std::vector<unsigned char>> levels;
    std::string error;
    TTexEncodeOptions opt;
    ASSERT_TRUE(EncodeTexture(Sample(), opt, levels, error)) << error;
    // 4 x 2, 2 x 1, 1 x 1.
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0], Sample().mPixels); // level 0 as stored, transparent colour kept
    ASSERT_EQ(levels[1].size(), 8u);
    // Left box: red, green, transparent yellow, half black. The yellow lends
    // no colour; alpha averages (1 + 1 + 0 + 0.4) / 4.
    const std::vector<unsigned char> left(levels[1].begin(), levels[1].begin() + 4);
    EXPECT_EQ(left, (std::vector<unsigned char>{106, 106, 0, 153}));
    ASSERT_EQ(levels[2].size(), 4u);

    opt.mPremultiply = true;
    ASSERT_TRUE(EncodeTexture(Sample(), opt, levels, error));
    EXPECT_EQ(std::vector<unsigned char>(levels[0].begin() + 16, levels[0].begin() + 20),
              (std::vector<unsigned char>{0, 0, 0, 0})); // transparent yellow premultiplied
    EXPECT_EQ(std::vector<unsigned char>(levels[1].begin(), levels[1].begin() + 4),
              (std::vector<unsigned char>{64, 64, 0, 153}));

    // An odd edge gives its last texel to the last box: 3 x 1 to 1 x 1.
    TRgbaImage odd;
    odd.mWidth = 3;
    odd.mHeight = 1;
    odd.mPixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    ASSERT_TRUE(EncodeTexture(odd, TTexEncodeOptions{}, levels, error));
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[1], (std::vector<unsigned char>{85, 85, 85, 255}));

    opt.mMips = 4;
    EXPECT_FALSE(EncodeTexture(Sample(), opt, levels, error));
    EXPECT_NE(error.find("full chain has 3"), std::string::npos) << error;
    opt.mMips = 0;
    opt.mFormat = "PVRTC_RGBA4";
    EXPECT_FALSE(EncodeTexture(Sample(), opt, levels, error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
}

TEST(QtexEncode, EachFormatWritesTheTexelsTheLoaderReads)
{
    TRgbaImage px; // one texel, straight alpha
    px.mWidth = px.mHeight = 1;
    px.mPixels = {255, 128, 0, 51};
    const auto one = [&](const char* format) {
        TTexEncodeOptions opt;
        opt.mFormat = format;
        std::vector<std::vector<unsigned char>> levels;
        std::string error;
        EXPECT_TRUE(EncodeTexture(px, opt, levels, error)) << format << ": " << error;
        return levels.empty() ? std::vector<unsigned char>() : levels[0];
    };
    EXPECT_EQ(one("r8g8b8"), (std::vector<unsigned char>{255, 128, 0}));
    // 0xF803: red 15, green 8, blue 0, alpha 3, as a little-endian short.
    EXPECT_EQ(one("R4G4B4A4"), (std::vector<unsigned char>{0x03, 0xF8}));
    // The packed words come back through the engine's own conversion.
    std::vector<unsigned char> words = one("R6G6B6A6B6I2"), rgba(4);
    ASSERT_EQ(words.size(), 4u);
    qor::gal::ConvertR6G6B6A6B6I2(words.data(), rgba.data(), 1);
    EXPECT_EQ(rgba, (std::vector<unsigned char>{252, 128, 0, 52}));
    const std::vector<unsigned char> half = one("RGBA16F");
    ASSERT_EQ(half.size(), 8u);
    EXPECT_EQ(half[0] | (half[1] << 8), 0x3C00); // 1.0
    EXPECT_EQ(half[6] | (half[7] << 8), FloatToHalf(0.2f));
    const std::vector<unsigned char> a32 = one("A32F");
    ASSERT_EQ(a32.size(), 4u);
    float a;
    std::memcpy(&a, a32.data(), 4);
    EXPECT_FLOAT_EQ(a, 0.2f);
    EXPECT_EQ(one("LA16F").size(), 4u);

    EXPECT_EQ(FloatToHalf(65504.0f), 0x7BFF);
    EXPECT_EQ(FloatToHalf(1e6f), 0x7C00);
    EXPECT_EQ(FloatToHalf(-2.0f), 0xC000);
    EXPECT_EQ(FloatToHalf(5.9604645e-8f), 0x0001); // smallest subnormal
}

TEST(QtexDoc, BinaryArraysSplitLargeLevelsIntoElements)
{
    EXPECT_EQ(BinaryElementSize(16), 16u);
    EXPECT_EQ(BinaryElementSize(4096u * 4096u * 4u), 64u);
    EXPECT_EQ(BinaryElementSize(127u * ((1u << 21) - 1)), 127u);
    EXPECT_EQ(BinaryElementSize(std::size_t(4096) * 4096 * 16), 0u); // beyond one binary array
}

// The whole way: the tool writes the document, the engine reads it, checks
// it as an upload would, and every level has the bytes its format needs.
TEST_F(QtexEngine, DocumentsLoadThroughTheEnginesTextureReader)
{
    CTemp dir;
    ASSERT_TRUE(dir.Ok());
    dir.Put("in.png", SampleSource());
    for (const char* format : {"R8G8B8A8", "R8G8B8", "R4G4B4A4", "R6G6B6A6B6I2", "L16F", "RGBA32F"}) {
        const TRun run = RunTool(QOR_QTEX,
                                 {"-f", format, "--filter", "Nearest,Linear", "--wrap", "Clamp,Mirror", "-c", "ZLIB",
                                  dir / "in.png", dir / "out.tex"},
                                 dir);
        ASSERT_EQ(run.mStatus, 0) << format << ": " << run.mErr;
        const std::string bytes = dir.Get("out.tex");
        qor::vyn::CMemInputStream in(bytes.data(), static_cast<unsigned int>(bytes.size()));
        CToolRes doc;
        ASSERT_TRUE(qor::res::LoadRes(&in, doc)) << format;
        qor::gal::TTextureResDesc desc;
        ASSERT_TRUE(qor::gal::ReadTextureRes(qor::res::CResLock(&doc), desc)) << format;
        EXPECT_EQ(desc.mSizeX, 4u);
        EXPECT_EQ(desc.mSizeY, 2u);
        EXPECT_EQ(desc.mEntryCount, 3u);
        EXPECT_EQ(desc.mMinFilter, qor::gal::Nearest);
        EXPECT_EQ(desc.mMagFilter, qor::gal::Linear);
        EXPECT_EQ(desc.mWrapS, qor::gal::Clamp);
        EXPECT_EQ(desc.mWrapT, qor::gal::Mirror);
        EXPECT_STRCASEEQ(desc.mFormat.c_str(), format);
        EXPECT_TRUE(qor::gal::CheckTextureRes(desc, qor::gal::eTexExtAll, 0)) << format;
    }
}

TEST(QtexTool, HelpUsageAndFileErrors)
{
    CTemp dir;
    ASSERT_TRUE(dir.Ok());
    dir.Put("in.png", SampleSource());
    dir.Put("bad.png", SampleSource().substr(0, 40));
    struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } const cases[] = {
        {{"--help"}, 0, "Usage: qtex"},
        {{}, 2, "try 'qtex --help'"},
        {{dir / "in.png"}, 2, "INPUT.png and OUTPUT"},
        {{"-f", "DXT1", dir / "in.png", dir / "o"}, 2, "cannot be written"},
        {{"-m", "0", dir / "in.png", dir / "o"}, 2, "level count"},
        {{"--wrap", "Sideways", dir / "in.png", dir / "o"}, 2, "--wrap"},
        {{"--bogus", dir / "in.png", dir / "o"}, 2, "unknown option"},
        {{dir / "missing.png", dir / "o"}, 1, "missing.png: cannot open"},
        {{dir / "bad.png", dir / "o"}, 1, "bad.png: damaged PNG file"},
        {{"-m", "9", dir / "in.png", dir / "o"}, 1, "full chain has 3"},
        {{dir / "in.png", dir / "no/such/folder/o"}, 1, "cannot create"},
    };
    for (const auto& c : cases) {
        const TRun run = RunTool(QOR_QTEX, c.args, dir);
        EXPECT_EQ(run.mStatus, c.status) << run.mErr;
        EXPECT_NE((run.mOut + run.mErr).find(c.says), std::string::npos) << run.mOut << run.mErr;
    }
    EXPECT_FALSE(CTemp::Exists(dir / "o"));

    // A refused file leaves an existing output as it was.
    dir.Put("noend.png", HandPng(1, 1, 8, 0, std::string("\0\x7f", 2), false, "", false));
    dir.Put("old", "old texture");
    const TRun refused = RunTool(QOR_QTEX, {dir / "noend.png", dir / "old"}, dir);
    EXPECT_EQ(refused.mStatus, 1) << refused.mErr;
    EXPECT_EQ(dir.Get("old"), "old texture");
}

namespace {

class QtexGL : public qortest::CGLTest {
protected:
    void SetUp() override
    {
        qortest::CGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    }

    // Texel (x, y) of level 0 (row 0 is the image's top row).
    std::array<std::uint8_t, 4> Texel(const qor::gal::CTexture& tex, int x, int y)
    {
        const auto& gl = qor::sal::gles::GL();
        GLuint fbo = 0;
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex.GetGLName(), 0);
        EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        const auto p = ReadPixel(x, y);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        BindTestFramebuffer();
        return p;
    }
};

} // namespace

TEST_F(QtexGL, TheWrittenTextureUploadsAndSamplesBack)
{
    CTemp dir;
    ASSERT_TRUE(dir.Ok());
    dir.Put("in.png", SampleSource());
    struct {
        const char* format;
        std::array<std::uint8_t, 4> green, grey;
    } const cases[] = {
        {"R8G8B8A8", {0, 255, 0, 255}, {128, 128, 128, 255}},
        {"R6G6B6A6B6I2", {0, 252, 0, 252}, {128, 128, 128, 252}},
        {"R4G4B4A4", {0, 255, 0, 255}, {136, 136, 136, 255}},
    };
    for (const auto& c : cases) {
        const TRun run = RunTool(QOR_QTEX, {"-f", c.format, dir / "in.png", dir / "out.tex"}, dir);
        ASSERT_EQ(run.mStatus, 0) << run.mErr;
        const std::string bytes = dir.Get("out.tex");
        qor::vyn::CMemInputStream in(bytes.data(), static_cast<unsigned int>(bytes.size()));
        CToolRes doc;
        ASSERT_TRUE(qor::res::LoadRes(&in, doc));
        qor::gal::CTexture tex(HStr("Sample"), nullptr);
        ASSERT_TRUE(tex.Init(qor::res::CResLock(&doc))) << c.format;
        EXPECT_EQ(tex.mMips, 3u);
        // Level 0 is uploaded first row first: texel row 0 is the image's top.
        EXPECT_EQ(Texel(tex, 1, 0), c.green) << c.format;
        EXPECT_EQ(Texel(tex, 2, 1), c.grey) << c.format;
        EXPECT_EQ(qor::sal::gles::GL().GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}
