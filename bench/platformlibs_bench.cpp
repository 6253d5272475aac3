// The platform libraries' hot paths against their best-known peers on the
// same input: a 960 x 640 frame read back and encoded as JPEG (against one
// plain readback and TurboJPEG's tjCompress2 on the same pixels), SHA-1
// (against OpenSSL's) and the cross-sell list's parse (libexpat, against
// pugixml reading the same products).
#include <benchmark/benchmark.h>
#include <openssl/sha.h>
#include <turbojpeg.h>

#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "BenchRequire.h"
#include "SocialLib/CrossSellList.h"
#include "SysInfoLib/Sha1.h"
#include "SysInfoLib/ScreenshotJpeg.h"
#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"

namespace {

// The width divides evenly by the 32 stripes drawn in TFrame, so they cover the frame without a
// gap.
constexpr int kWidth = 960, kHeight = 640;

// A headless context drawing into a 960 x 640 colour buffer holding a
// picture with edges (stripes and a gradient), so the encoder has work.
struct TFrame {
    // Declared first and initialised before any GL call, since those need a current context.
    qor::sal::egl::CEGLContext mContext;
    GLuint mFbo = 0, mRbo = 0;
    TFrame()
    {
        BenchRequire(mContext.InitHeadless(kWidth, kHeight), "a headless OpenGL ES context");
        const auto& gl = qor::sal::gles::GL();
        gl.GenFramebuffers(1, &mFbo);
        gl.GenRenderbuffers(1, &mRbo);
        gl.BindRenderbuffer(GL_RENDERBUFFER, mRbo);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kWidth, kHeight);
        gl.BindFramebuffer(GL_FRAMEBUFFER, mFbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mRbo);
        // Checked before drawing, because clearing or reading an incomplete framebuffer only
        // raises a GL error.
        BenchRequire(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE, "the frame's buffer");
        gl.Viewport(0, 0, kWidth, kHeight);
        // The scissor box also limits Clear, so each clear paints one stripe and no shader or
        // geometry is needed.
        gl.Enable(GL_SCISSOR_TEST);
        for (int band = 0; band < 32; ++band) {
            // Each stripe is 960 / 32 = 30 pixels wide; band 3 starts at x = 90.
            gl.Scissor(band * kWidth / 32, 0, kWidth / 32, kHeight);
            // Red rises and blue falls across the frame, while green steps through 0, 0.5 and 1.
            // Band 16 gives 0.5 for all three.
            gl.ClearColor(band / 32.0f, (band % 3) / 2.0f, 1.0f - band / 32.0f, 1.0f);
            gl.Clear(GL_COLOR_BUFFER_BIT);
        }
        gl.Disable(GL_SCISSOR_TEST);
        // Waits for the drawing to end, so its cost does not fall into the first readback. The
        // framebuffer stays bound for the benchmarks to read.
        gl.Finish();
    }
};

// Made on first use and shared by both screenshot benchmarks, so they read the same picture.
TFrame& Frame()
{
    static TFrame frame;
    return frame;
}

void BM_Screenshot_Ours(benchmark::State& state)
{
    (void)Frame();
    std::string jpeg;
    // One capture before the loop proves that it works and keeps first-call costs out of the
    // timing.
    BenchRequire(qor::sysinfo::CaptureFrameJpeg(jpeg), "our capture");
    for (auto _ : state) {
        const bool ok = qor::sysinfo::CaptureFrameJpeg(jpeg);
        benchmark::DoNotOptimize(ok);
    }
    // Reported by both screenshot benchmarks, so that speed can be weighed against output size.
    state.counters["bytes"] = static_cast<double>(jpeg.size());
}
BENCHMARK(BM_Screenshot_Ours)->Unit(benchmark::kMillisecond);

// A plain readback of the whole frame, then tjCompress2 at the same quality
// and subsampling, told the rows come bottom up.
void BM_Screenshot_ReadPixelsTjCompress2(benchmark::State& state)
{
    (void)Frame();
    // Four bytes a pixel, 2,457,600 in all, allocated once outside the loop.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    tjhandle encoder = tjInitCompress();
    BenchRequire(encoder != nullptr, "a TurboJPEG encoder");
    unsigned long size = 0;
    for (auto _ : state) {
        // A row is 3,840 bytes, a multiple of 4, so the default pack alignment adds no padding and
        // the pitch given below is exact.
        qor::sal::gles::GL().ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // A null pointer makes tjCompress2 allocate the output itself, which is why every pass
        // frees it with tjFree.
        unsigned char* jpeg = nullptr;
        const int failed = tjCompress2(encoder, pixels.data(), kWidth, kWidth * 4, kHeight, TJPF_RGBX, &jpeg, &size,
                                       TJSAMP_420, qor::sysinfo::kScreenshotQuality, TJFLAG_BOTTOMUP | TJFLAG_FASTDCT);
        BenchRequire(!failed, "tjCompress2");
        tjFree(jpeg);
    }
    tjDestroy(encoder);
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Screenshot_ReadPixelsTjCompress2)->Unit(benchmark::kMillisecond);

// Repeatable input that is not constant: the bytes begin 7, 138, 13, and as 131 is odd the pattern
// repeats only after 256 bytes.
std::string Bytes(std::size_t n)
{
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>(i * 131 + 7);
    return text;
}

void BM_Sha1_Ours(benchmark::State& state)
{
    const std::string text = Bytes(static_cast<std::size_t>(state.range(0)));
    unsigned char peer[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), peer);
    const auto ours = qor::sysinfo::CSha1::Of(text.data(), text.size());
    // The digests are compared before timing, so a fast but wrong result never gets a figure.
    BenchRequire(std::memcmp(ours.data(), peer, sizeof peer) == 0, "the same digest as OpenSSL");
    for (auto _ : state) benchmark::DoNotOptimize(qor::sysinfo::CSha1::Of(text.data(), text.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// With its padding, the 40-byte input fits in one 64-byte SHA-1 block, so it shows the cost per
// call; the larger sizes show the throughput.
BENCHMARK(BM_Sha1_Ours)->Arg(40)->Arg(4096)->Arg(1 << 20);

void BM_Sha1_OpenSSL(benchmark::State& state)
{
    const std::string text = Bytes(static_cast<std::size_t>(state.range(0)));
    unsigned char digest[SHA_DIGEST_LENGTH];
    for (auto _ : state) {
        SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha1_OpenSSL)->Arg(40)->Arg(4096)->Arg(1 << 20);

// Product 13 gets the title "Game number 13" and the version "1.3". The id and icon are there for
// the parsers to pass over, as only title and version are compared.
std::string CrossSellList(int products)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<products>\n";
    for (int i = 0; i < products; ++i)
        xml += "  <product id=\"" + std::to_string(i) + "\"><title>Game number " + std::to_string(i) +
               "</title><version>1." + std::to_string(i % 10) + "</version><icon>http://x.invalid/" +
               std::to_string(i) + ".png</icon></product>\n";
    return xml + "</products>\n";
}

// The peer reads the same fields into the same records.
std::vector<qor::social::TSLProduct> PugiProducts(const std::string& xml)
{
    pugi::xml_document doc;
    std::vector<qor::social::TSLProduct> products;
    // Input that does not parse gives an empty list.
    if (!doc.load_buffer(xml.data(), xml.size())) return products;
    for (pugi::xpath_node node : doc.select_nodes("//product")) {
        qor::social::TSLProduct p;
        // A missing child yields an empty string here, not a null pointer, so the assignment is
        // valid either way.
        p.mTitle = node.node().child("title").text().get();
        p.mVersion = node.node().child("version").text().get();
        products.push_back(std::move(p));
    }
    return products;
}

void BM_CrossSellParse_Expat(benchmark::State& state)
{
    const std::string xml = CrossSellList(static_cast<int>(state.range(0)));
    const auto ours = qor::social::ParseCrossSellList(xml.data(), xml.size());
    const auto peer = PugiProducts(xml);
    // The sizes are compared first, so the last records are looked at only when the counts agree.
    // A parser that stopped early would fail on the count.
    BenchRequire(ours.size() == peer.size() && ours.back().mTitle == peer.back().mTitle &&
                     ours.back().mVersion == peer.back().mVersion,
                 "the same products as pugixml");
    for (auto _ : state) benchmark::DoNotOptimize(qor::social::ParseCrossSellList(xml.data(), xml.size()));
}
BENCHMARK(BM_CrossSellParse_Expat)->Arg(20)->Arg(500);

void BM_CrossSellParse_Pugixml(benchmark::State& state)
{
    const std::string xml = CrossSellList(static_cast<int>(state.range(0)));
    // Each pass builds and frees both the document and the records, so the figure covers the whole
    // way from text to list.
    for (auto _ : state) benchmark::DoNotOptimize(PugiProducts(xml));
}
BENCHMARK(BM_CrossSellParse_Pugixml)->Arg(20)->Arg(500);

} // namespace

BENCHMARK_MAIN();
