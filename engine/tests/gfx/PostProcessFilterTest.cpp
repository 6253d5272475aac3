// The four built-in post-process filters on a headless context with their
// shaders from data/: what each draws (copy exact, bright pass cutting below
// its threshold, blur spreading a point evenly, add summing), their output
// sizes, their settings, and how they treat missing inputs. Also the
// authored bloom graph brightening around a bright spot.
#include <cstdlib>

#include "NoticeRecorder.h"
#include "PostProcessFixture.h"
#include "gfx/postprocess/CPostProcessGraph.h"
#include "gfx/postprocess/Filters.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"

namespace {
namespace post_process_filter_test {

using namespace pptest;
using qor::gfx::CFilterFactory;
using qor::gfx::CScaledFilter;
using qor::gfx::IFilter;

// A filter of the type, with parameters given as a text dictionary (or none).
IFilter* Make(qor::gfx::CAPI* api, const char* type, const char* params = nullptr)
{
    // Without parameters the factory gets no dictionary at all, which is how the tests reach a
    // filter's default settings.
    if (!params) return CFilterFactory::CreateFilter(api, HStr(type), nullptr);
    qor::res::CUnmanagedRes doc;
    qor::vyn::CMemInputStream in(params, static_cast<unsigned int>(std::char_traits<char>::length(params)));
    EXPECT_TRUE(qor::res::CTextParser::Load(&in, doc)) << params;
    // The settings are read while the document is locked. The lock is declared after the document,
    // so it is released first. The result is a raw pointer that the callers put in a
    // CFilterHolder, and it is null when the filter is refused.
    const qor::res::CResLock lock(&doc);
    return CFilterFactory::CreateFilter(api, HStr(type), &lock);
}

// All four channels have to be within the tolerance, alpha included; a tolerance of 0 asks for an
// exact match.
bool Near(const Pixel& a, const Pixel& b, int tolerance)
{
    for (int c = 0; c < 4; ++c)
        if (std::abs(a[c] - b[c]) > tolerance) return false;
    return true;
}

using PostProcessFilter = CPostProcessTest;

TEST_F(PostProcessFilter, CopyGivesItsInputBackExactly)
{
    // The texels differ from one another, so a flipped or shifted picture would show. The one with
    // 128, 64, 32 and 200 would also reveal swapped channels or blending by alpha.
    const std::vector<std::uint8_t> pattern = {
        255, 0,   0,   255, 0,   255, 0,   255, 0,   0,  255, 255, 255, 255, 0,   255,
        0,   255, 255, 255, 255, 0,   255, 255, 128, 64, 32,  200, 255, 255, 255, 255,
    };
    CFilterHolder copy(Make(mApi.get(), "Copy"));
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->SetInput(0, Texture(4, 2, pattern)));
    const auto pixels = DrawInto(4, 2, [&] { EXPECT_TRUE(copy->Process(mData)); });
    ASSERT_EQ(8u, pixels.size());
    for (unsigned i = 0; i < 8; ++i)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(pattern[4 * i + c], pixels[i][c]) << "texel " << i << " channel " << c;
}

TEST_F(PostProcessFilter, BrightPassCutsBelowItsThreshold)
{
    // Bright white, a dim grey, a saturated green (luminance 0.587), yellow.
    const std::vector<std::uint8_t> texels = {255, 255, 255, 255, 100, 100, 100, 255, 0, 255, 0, 255, 255, 255, 0, 255};
    CFilterHolder bright(Make(mApi.get(), "BrightPass"));
    ASSERT_TRUE(bright);
    ASSERT_TRUE(bright->SetInput(0, Texture(4, 1, texels)));
    const auto pixels = DrawInto(4, 1, [&] { EXPECT_TRUE(bright->Process(mData)); });
    ASSERT_EQ(4u, pixels.size());
    EXPECT_TRUE(Near(pixels[0], Pixel{255, 255, 255, 255}, 1));
    // The grey is 100 / 255, about 0.39, and is cut to black with its alpha kept. Green at 0.587
    // is cut too, while yellow, about 0.299 + 0.587 = 0.886, passes unchanged, so the threshold
    // lies between these two and what passes is not dimmed.
    EXPECT_TRUE(Near(pixels[1], Pixel{0, 0, 0, 255}, 0)) << "below the threshold";
    EXPECT_TRUE(Near(pixels[2], Pixel{0, 0, 0, 255}, 0)) << "green alone stays below it";
    EXPECT_TRUE(Near(pixels[3], Pixel{255, 255, 0, 255}, 1));
}

TEST_F(PostProcessFilter, BlurSpreadsAPointEvenly)
{
    // An odd size gives a true middle: texel 8 has eight neighbours on each side, so the loop
    // below can compare mirrored texels right up to the edges.
    constexpr unsigned kSize = 17, kMid = 8;
    std::vector<std::uint8_t> bytes(kSize * kSize * 4, 0);
    for (unsigned i = 0; i < kSize * kSize; ++i) bytes[4 * i + 3] = 255;
    // Only the red of the middle texel is lit. Alpha is opaque everywhere, so red alone shows
    // where the light went.
    bytes[4 * (kMid * kSize + kMid) + 0] = 255;
    CFilterHolder blur(Make(mApi.get(), "Blur"));
    ASSERT_TRUE(blur);
    // Linear filtering matters here: a tap placed between two texels reads both. That is how two
    // taps on each side of the centre one can reach four texels.
    ASSERT_TRUE(blur->SetInput(0, Texture(kSize, kSize, bytes, qor::gal::Linear)));
    const auto pixels = DrawInto(kSize, kSize, [&] { EXPECT_TRUE(blur->Process(mData)); });
    ASSERT_EQ(kSize * kSize, pixels.size());
    auto red = [&](unsigned x, unsigned y) { return pixels[y * kSize + x][0]; };
    EXPECT_LT(red(kMid, kMid), 255) << "the point gave some of itself away";
    EXPECT_GT(red(kMid, kMid), 0);
    int total = 0;
    for (unsigned d = 1; d <= kMid; ++d) {
        EXPECT_NEAR(red(kMid - d, kMid), red(kMid + d, kMid), 1) << "along x at " << d;
        EXPECT_NEAR(red(kMid, kMid - d), red(kMid, kMid + d), 1) << "along y at " << d;
        EXPECT_NEAR(red(kMid - d, kMid), red(kMid, kMid - d), 1) << "x and y alike at " << d;
    }
    EXPECT_GT(red(kMid + 1, kMid), 0);
    // A diagonal neighbour gets light only if one pass spreads what the other has already spread;
    // a single pass would leave it at 0.
    EXPECT_GT(red(kMid + 1, kMid + 1), 0) << "both passes spread it";
    EXPECT_EQ(0, red(kMid + 6, kMid)) << "five taps reach four texels";
    // The sum runs over the whole picture, because light lost from the middle has to turn up
    // elsewhere. The point started with 255.
    for (const Pixel& p : pixels) total += p[0];
    // Each pass rounds to 8 bits, so a little of the point is lost.
    EXPECT_NEAR(255, total, 30) << "the kernel keeps the brightness";
    EXPECT_EQ(0u, mRM->mTargetsInUse.size()) << "the temporary target went back to the pool";
}

TEST_F(PostProcessFilter, AddSumsItsInputsByTheWeights)
{
    const TTextureRef a = Solid(2, 2, {100, 50, 0, 255});
    const TTextureRef b = Solid(2, 2, {50, 100, 20, 255});
    {
        CFilterHolder add(Make(mApi.get(), "Add"));
        ASSERT_TRUE(add);
        // The default weights are all 1, so the result is a plain sum: 100 + 50, 50 + 100 and 0 +
        // 20. Alpha would come to 510 and stops at 255.
        EXPECT_EQ(qor::GVec4<float>(1, 1, 1, 1), static_cast<qor::gfx::CFilterAdd*>(add.get())->GetWeights());
        ASSERT_TRUE(add->SetInput(0, a));
        ASSERT_TRUE(add->SetInput(1, b));
        // The filter has two inputs, 0 and 1, and refuses any further index.
        EXPECT_FALSE(add->SetInput(2, a));
        const auto pixels = DrawInto(2, 2, [&] { EXPECT_TRUE(add->Process(mData)); });
        ASSERT_EQ(4u, pixels.size());
        EXPECT_TRUE(Near(pixels[3], Pixel{150, 150, 20, 255}, 1));
    }
    CFilterHolder half(Make(mApi.get(), "Add", "{ .weights [ 0.5 0.5 0.5 0.5 ] }"));
    ASSERT_TRUE(half);
    EXPECT_EQ(qor::GVec4<float>(0.5f, 0.5f, 0.5f, 0.5f), static_cast<qor::gfx::CFilterAdd*>(half.get())->GetWeights());
    ASSERT_TRUE(half->SetInput(0, a));
    ASSERT_TRUE(half->SetInput(1, b));
    const auto pixels = DrawInto(2, 2, [&] { EXPECT_TRUE(half->Process(mData)); });
    ASSERT_EQ(4u, pixels.size());
    // Half of each sum: 150 / 2 = 75 for red and green, 20 / 2 = 10 for blue. Alpha is 510 / 2 =
    // 255, so it stays opaque without being clipped.
    EXPECT_TRUE(Near(pixels[0], Pixel{75, 75, 10, 255}, 1));
}

TEST_F(PostProcessFilter, MissingInputsDrawNothingAndInputsLastOneRun)
{
    const TTextureRef a = Solid(2, 2, {255, 255, 255, 255});
    CFilterHolder add(Make(mApi.get(), "Add"));
    ASSERT_TRUE(add);
    ASSERT_TRUE(add->SetInput(0, a));
    auto* filter = static_cast<qor::gfx::CFilterAdd*>(add.get());
    const auto pixels = DrawInto(2, 2, [&] { EXPECT_FALSE(add->Process(mData)) << "input 1 is missing"; });
    // The pixel is compared with zeros because that is what the target holds when no filter has
    // drawn into it.
    EXPECT_EQ((Pixel{0, 0, 0, 0}), pixels[0]) << "nothing drawn";
    // Inputs are dropped after a failed run too, so a caller cannot add the missing one and try
    // again without setting input 0 once more.
    EXPECT_FALSE(filter->GetInput(0)) << "no input is held afterwards";

    CFilterHolder copy(Make(mApi.get(), "Copy"));
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->SetInput(0, a));
    (void)DrawInto(2, 2, [&] {
        EXPECT_TRUE(copy->Process(mData));
        EXPECT_FALSE(copy->Process(mData)) << "inputs are set again before every run";
    });
    // These odd starting values show that a refused call leaves its output arguments alone. It is
    // refused because the runs above have used up the input.
    unsigned w = 7, h = 9;
    HStr format("unchanged");
    EXPECT_FALSE(copy->GetOutputParams(w, h, format));
    EXPECT_EQ(7u, w);
    EXPECT_EQ(9u, h);
    EXPECT_EQ(HStr("unchanged"), format);
}

TEST_F(PostProcessFilter, ScaledOutputSizes)
{
    // Sizes are scaled, cut to a whole number and then brought down to an even one: 320 * 0.33 =
    // 105.6 becomes 105 and then 104. Copy does this even at its default scale, so 481 x 321 gives
    // 480 x 320. Blur and Add pass the size of their input on unchanged, odd or not.
    const struct {
        const char* type;
        const char* params; // null: none
        unsigned inW, inH, outW, outH;
    } cases[] = {
        {"BrightPass", "{ .output_scale [ 0.25 0.25 ] }", 480, 320, 120, 80},
        {"BrightPass", "{ .output_scale [ 0.3 0.3 ] }", 480, 320, 144, 96},
        {"BrightPass", "{ .output_scale [ 0.33 0.33 ] }", 480, 320, 158, 104},
        {"BrightPass", "{ .output_scale [ 0.5 0.5 ] }", 481, 321, 240, 160},
        {"Copy", "{ .output_scale [ 2.0 2.0 ] }", 480, 320, 960, 640},
        {"Copy", nullptr, 481, 321, 480, 320},
        {"Blur", nullptr, 481, 321, 481, 321},
        {"Add", nullptr, 481, 321, 481, 321},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + (c.params ? c.params : "no params") + " " + std::to_string(c.inW));
        CFilterHolder filter(Make(mApi.get(), c.type, c.params));
        ASSERT_TRUE(filter);
        // The target serves only for its size and format, since no filter is run here. It goes
        // back to the manager at the end of each row.
        const TTextureRef input(mRM->GetTarget(c.inW, c.inH, HStr("R8G8B8A8"), qor::gal::Linear, qor::gal::Linear,
                                               qor::gal::Clamp, qor::gal::Clamp));
        ASSERT_TRUE(input);
        ASSERT_TRUE(filter->SetInput(0, input));
        unsigned w = 0, h = 0;
        HStr format;
        EXPECT_TRUE(filter->GetOutputParams(w, h, format));
        EXPECT_EQ(c.outW, w);
        EXPECT_EQ(c.outH, h);
        // The output takes over the format of the input.
        EXPECT_EQ(HStr("R8G8B8A8"), format);
        mRM->ReleaseTarget(input.get());
    }
}

TEST_F(PostProcessFilter, RefusedSettingsAndMissingShaders)
{
    qortest::CNoticeRecorder notices;
    // A scale of 0 in one direction is enough for refusal, and the next line shows that there is
    // an upper limit as well. In both cases no filter is created.
    EXPECT_EQ(nullptr, Make(mApi.get(), "Copy", "{ .output_scale [ 0.0 1.0 ] }"));
    EXPECT_EQ(nullptr, Make(mApi.get(), "BrightPass", "{ .output_scale [ 1000.0 1000.0 ] }"));
    EXPECT_EQ(nullptr, CFilterFactory::CreateFilter(nullptr, HStr("Copy"), nullptr)) << "no api";
    // The shader has to be gone before the filter is made, because making it is what fails. The
    // file on disk is in lower case, while the notice spells the name Blur.shd.
    std::filesystem::remove(mFolder + "shaders/common/postprocess/blur.shd");
    EXPECT_EQ(nullptr, Make(mApi.get(), "Blur"));
    EXPECT_NE(std::string::npos, notices.sMessage.find("Blur.shd")) << notices.sMessage;
}

TEST_F(PostProcessFilter, TheBloomGraphBrightensAroundABrightSpot)
{
    constexpr unsigned kSize = 64;
    std::vector<std::uint8_t> bytes(kSize * kSize * 4, 0);
    for (unsigned y = 0; y < kSize; ++y)
        for (unsigned x = 0; x < kSize; ++x) {
            std::uint8_t* p = &bytes[4 * (y * kSize + x)];
            // The spot is 8 x 8 texels, columns and rows 28 to 35, which puts it in the middle of
            // the 64 x 64 picture.
            const bool spot = x >= 28 && x < 36 && y >= 28 && y < 36;
            // The background of 20 is about 0.08 in brightness, far below what the bright pass
            // lets through, so only the spot feeds the glow.
            p[0] = p[1] = p[2] = spot ? 255 : 20;
            p[3] = 255;
        }
    const TTextureRef scene = Texture(kSize, kSize, bytes, qor::gal::Linear);
    qor::gfx::CPostProcessGraph graph{qor::resFileId(qor::gfx::CPostProcessGraph::kDefaultFile)};
    // Unlike the filters from Make, this pointer is not put in a holder; it is used only while the
    // graph is in scope.
    IFilter* bloom = graph.GetFilter(mApi.get());
    ASSERT_NE(nullptr, bloom);
    ASSERT_TRUE(bloom->SetInput(0, scene));
    const auto pixels = DrawInto(kSize, kSize, [&] { EXPECT_TRUE(bloom->Process(mData)); });
    ASSERT_EQ(kSize * kSize, pixels.size());
    auto at = [&](unsigned x, unsigned y) { return pixels[y * kSize + x]; };
    EXPECT_EQ(20, at(1, 1)[0]) << "far from the spot the picture is unchanged";
    // Column 37 is the second one past the spot's right edge at 35, and row 37 lies equally far
    // below it. Both were 20 in the scene, so anything above that is added glow.
    EXPECT_GT(at(37, 32)[0], 20 + 10) << "beside the spot it glows";
    EXPECT_GT(at(32, 37)[1], 20 + 10);
    // Column 26 mirrors column 37, two texels before the spot's left edge at 28. The tolerance
    // leaves room for a glow that is not perfectly centred.
    EXPECT_NEAR(at(37, 32)[0], at(26, 32)[0], 12) << "on both sides";
    // Inside the spot the glow is added to a channel that is already full, so it stays at 255 and
    // does not wrap round.
    EXPECT_EQ(255, at(31, 31)[0]);
    EXPECT_EQ(255, at(1, 1)[3]);
    EXPECT_EQ(0u, mRM->mTargetsInUse.size()) << "every intermediate target went back";
}

} // namespace post_process_filter_test
} // namespace
