// Text: layout plus glyph rendering of a 200-character paragraph into a
// 512 x 64 buffer, against SDL2_ttf's wrapped blended rendering of the same
// text at the same size from the same face; and the text effects at 512 x 64
// and 1024 x 1024.
//  - Text_Engine: the GUI's layout (CText::Init) and CPU rendering
//    (CText::Render) with a font rasterised from DejaVu Sans at 14 pixels;
//  - Text_SDL2ttf: TTF_RenderUTF8_Blended_Wrapped at 14 points into a
//    512-pixel wrap width (it rasterises the glyphs from the outlines, as
//    SDL2_ttf does on every call without a glyph cache warm-up);
//  - Effect_*: Stroke, Blur and Glow on a buffer holding rendered text.
// Both text sides are checked once, outside the timing, to draw ink on the
// same number of lines.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "TrueType.h"
#include "gui/base/CFont.h"
#include "gui/base/CFontManager.h"
#include "gui/base/CText.h"
#include "gui/base/FontWriter.h"
#include "gui/base/TextEffects.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

const char kParagraph[] =
    "The puck slides across the ice, the winger cuts inside, the defender turns too late and the crowd "
    "rises as the shot flies high over the goalie's shoulder into the top corner of the net for the win!!!!";
static_assert(sizeof kParagraph - 1 == 200, "a 200-character paragraph");
constexpr int kSize = 14;
constexpr int kWidth = 512, kHeight = 64;

struct TFontHolder {
    TFontHolder()
    {
        static bool started = qor::vyn::CHStrMgr::mHolder.Init();
        (void)started;
        qor::gui::TFontSource source;
        qor::tools::TCodeRanges ranges{{0x20, 0x7E}};
        if (!qor::tools::RasteriseFace(qor::tools::kDefaultFace, kSize, ranges, source))
            return;
        qor::res::EditRes doc;
        if (!qor::gui::WriteFontDocument(source, doc) || !doc.Binarize(mDoc))
            return;
        mFont = qor::dtl::NewRefCounted<qor::gui::CFont>();
        if (!mFont->Init(qor::res::CResLock(&mDoc)))
            mFont.reset();
    }
    qor::res::CUnmanagedRes mDoc;
    qor::dtl::CRefPtr<qor::gui::CFont> mFont;
};

TFontHolder& Font()
{
    static TFontHolder holder;
    return holder;
}

int InkRows(const std::vector<std::uint32_t>& pixels, int width, int height, std::uint32_t alphaMask,
            int bytesPerPixel = 4)
{
    (void)bytesPerPixel;
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < height; ++y) {
        bool ink = false;
        for (int x = 0; x < width && !ink; ++x)
            ink = (pixels[std::size_t(y) * width + x] & alphaMask) != 0;
        if (ink && !inLine)
            ++lines;
        inLine = ink;
    }
    return lines;
}

std::vector<std::uint32_t> EngineText()
{
    std::vector<std::uint32_t> pixels(kWidth * kHeight, 0);
    qor::gui::CFontManager fonts;
    qor::gui::CText text;
    text.Init(kParagraph, &fonts, Font().mFont, qor::gal::TColor(1, 1, 1, 1), qor::gui::eTextEffectNone,
              qor::gui::eTextAlignLeft, qor::GVec2<int>(kWidth, kHeight));
    text.Render(pixels.data(), kWidth, qor::GVec2<int>(kWidth, kHeight));
    return pixels;
}

void Text_Engine(benchmark::State& state)
{
    if (!Font().mFont) {
        state.SkipWithError("no font face (fonts-dejavu-core)");
        return;
    }
    qor::gui::CFontManager fonts;
    std::vector<std::uint32_t> pixels(kWidth * kHeight, 0);
    for (auto _ : state) {
        qor::gui::CText text;
        text.Init(kParagraph, &fonts, Font().mFont, qor::gal::TColor(1, 1, 1, 1), qor::gui::eTextEffectNone,
                  qor::gui::eTextAlignLeft, qor::GVec2<int>(kWidth, kHeight));
        text.Render(pixels.data(), kWidth, qor::GVec2<int>(kWidth, kHeight));
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(Text_Engine);

struct TTtf {
    TTtf()
    {
        if (TTF_Init() == 0)
            mFont = TTF_OpenFont(qor::tools::kDefaultFace, kSize);
    }
    ~TTtf()
    {
        if (mFont)
            TTF_CloseFont(mFont);
        TTF_Quit();
    }
    TTF_Font* mFont = nullptr;
};

void Text_SDL2ttf(benchmark::State& state)
{
    static TTtf ttf;
    if (!ttf.mFont) {
        state.SkipWithError("SDL2_ttf could not open the face");
        return;
    }
    static bool checked = false;
    if (!checked) {
        checked = true;
        SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(ttf.mFont, kParagraph, SDL_Color{255, 255, 255, 255}, kWidth);
        const std::vector<std::uint32_t> engine = EngineText();
        if (s) {
            std::vector<std::uint32_t> theirs(std::size_t(s->w) * s->h);
            for (int y = 0; y < s->h; ++y)
                std::memcpy(&theirs[std::size_t(y) * s->w], static_cast<const char*>(s->pixels) + y * s->pitch,
                            std::size_t(s->w) * 4);
            const int a = InkRows(engine, kWidth, kHeight, 0xFF000000u);
            const int b = InkRows(theirs, s->w, s->h, s->format->Amask);
            if (a != b)
                std::fprintf(stderr, "text lines differ: engine %d, SDL2_ttf %d\n", a, b);
            SDL_FreeSurface(s);
        }
    }
    for (auto _ : state) {
        SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(ttf.mFont, kParagraph, SDL_Color{255, 255, 255, 255}, kWidth);
        benchmark::DoNotOptimize(s);
        SDL_FreeSurface(s);
    }
}
BENCHMARK(Text_SDL2ttf);

template <int W, int H>
std::vector<std::uint32_t> EffectInput()
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(W) * H, 0);
    if (!Font().mFont)
        return pixels;
    for (int y = 20; y + 20 < H; y += 20)
        Font().mFont->RenderTextRGBA32(reinterpret_cast<const unsigned char*>(kParagraph), nullptr,
                                       pixels.data() + std::size_t(y) * W, W, qor::GVec2<int>(0, -y),
                                       qor::GVec2<int>(W - 1, H - 1 - y), qor::gal::TColor(1, 1, 1, 1));
    return pixels;
}

template <int W, int H, int Kind>
void Effect(benchmark::State& state)
{
    if (!Font().mFont) {
        // An empty buffer would time the effects on no text at all.
        state.SkipWithError("no font face (fonts-dejavu-core)");
        return;
    }
    const std::vector<std::uint32_t> input = EffectInput<W, H>();
    std::vector<std::uint32_t> pixels;
    for (auto _ : state) {
        state.PauseTiming();
        pixels = input;
        state.ResumeTiming();
        if (Kind == 0)
            qor::gui::Stroke(pixels.data(), W, W, H, 0x202020u);
        else if (Kind == 1)
            qor::gui::Blur(pixels.data(), W, W, H, 0x202020u);
        else
            qor::gui::Glow(pixels.data(), W, W, H, 0x202020u);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK_TEMPLATE(Effect, 512, 64, 0)->Name("Effect_Stroke_512x64");
BENCHMARK_TEMPLATE(Effect, 512, 64, 1)->Name("Effect_Blur_512x64");
BENCHMARK_TEMPLATE(Effect, 512, 64, 2)->Name("Effect_Glow_512x64");
BENCHMARK_TEMPLATE(Effect, 1024, 1024, 0)->Name("Effect_Stroke_1024x1024")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Effect, 1024, 1024, 1)->Name("Effect_Blur_1024x1024")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Effect, 1024, 1024, 2)->Name("Effect_Glow_1024x1024")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
