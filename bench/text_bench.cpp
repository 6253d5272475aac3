// Text: layout plus glyph rendering of a 200-character paragraph into a
// 512 x 64 buffer, against SDL2_ttf's wrapped blended rendering of the same
// text at the same size from the same face; and the text effects at 512 x 64
// and 1024 x 1024.
//  - Text_Engine: the GUI's layout (CText::Init) and CPU rendering
//    (CText::Render) with a font rasterised from DejaVu Sans at 14 pixels;
//  - Text_SDL2ttf: the same paragraph from glyphs SDL2_ttf rendered once at
//    14 points (TTF_RenderGlyph32_Blended: coverage, advances and kerning
//    kept, as our side keeps its font pre-rendered), laid out with a greedy
//    word wrap at 512 pixels and composited into a buffer kept between
//    frames; both sides clear their buffer every frame;
//  - Text_SDL2ttfWrapped: TTF_RenderUTF8_Blended_Wrapped, which shapes the
//    text and allocates a surface on every call (for reference, not a pair);
//  - Effect_*: Stroke, Blur and Glow on a buffer holding rendered text.
// Before timing, the two sides' pixels are compared: the same number of
// lines of ink and the same ink in all (summed coverage) within 1%, which
// holds only when both draw the same glyphs with the same coverage; the two
// wrap rules (ink extents here, advances in the peer) may put a word on
// another line. The benchmark stops on a mismatch.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
        if (!qor::tools::RasteriseFace(qor::tools::kDefaultFace, kSize, ranges, source)) return;
        qor::res::EditRes doc;
        if (!qor::gui::WriteFontDocument(source, doc) || !doc.Binarize(mDoc)) return;
        mFont = qor::dtl::NewRefCounted<qor::gui::CFont>();
        if (!mFont->Init(qor::res::CResLock(&mDoc))) mFont.reset();
    }
    qor::res::CUnmanagedRes mDoc;
    qor::dtl::CRefPtr<qor::gui::CFont> mFont;
};

TFontHolder& Font()
{
    static TFontHolder holder;
    return holder;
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

void CheckTextOnce();

void Text_Engine(benchmark::State& state)
{
    if (!Font().mFont) {
        state.SkipWithError("no font face (fonts-dejavu-core)");
        return;
    }
    CheckTextOnce();
    qor::gui::CFontManager fonts;
    std::vector<std::uint32_t> pixels(kWidth * kHeight, 0);
    for (auto _ : state) {
        std::fill(pixels.begin(), pixels.end(), 0u);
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
        if (TTF_Init() == 0) mFont = TTF_OpenFont(qor::tools::kDefaultFace, kSize);
    }
    ~TTtf()
    {
        if (mFont) TTF_CloseFont(mFont);
        TTF_Quit();
    }
    TTF_Font* mFont = nullptr;
};

// SDL2_ttf's glyphs of the printable ASCII codes, rendered once, with their
// advances and kerning pairs; a frame lays text out and composites them.
class CTtfGlyphs {
public:
    bool Init(TTF_Font* font)
    {
        mSkip = TTF_FontLineSkip(font);
        for (std::uint32_t c = kFirst; c <= kLast; ++c) {
            TGlyph& g = mGlyphs[c - kFirst];
            int minx = 0, maxx = 0, miny = 0, maxy = 0;
            if (TTF_GlyphMetrics32(font, c, &minx, &maxx, &miny, &maxy, &g.mAdvance) != 0) return false;
            SDL_Surface* s = TTF_RenderGlyph32_Blended(font, c, SDL_Color{255, 255, 255, 255});
            if (!s) continue; // the space: no ink
            g.mWidth = s->w, g.mHeight = s->h;
            g.mAlpha.resize(std::size_t(s->w) * s->h);
            for (int y = 0; y < s->h; ++y)
                for (int x = 0; x < s->w; ++x) {
                    const std::uint32_t p = static_cast<const std::uint32_t*>(s->pixels)[y * (s->pitch / 4) + x];
                    g.mAlpha[std::size_t(y) * s->w + x] =
                        static_cast<std::uint8_t>((p & s->format->Amask) >> s->format->Ashift);
                }
            SDL_FreeSurface(s);
        }
        for (std::uint32_t a = kFirst; a <= kLast; ++a)
            for (std::uint32_t b = kFirst; b <= kLast; ++b)
                mKerning[a - kFirst][b - kFirst] = static_cast<std::int8_t>(TTF_GetFontKerningSizeGlyphs32(font, a, b));
        return true;
    }

    // The paragraph wrapped at `width` into `pixels` (`width` x `height`,
    // cleared first): white, the glyph coverage in the alpha byte.
    void Render(const char* text, std::uint32_t* pixels, int width, int height) const
    {
        std::fill(pixels, pixels + std::size_t(width) * height, 0u);
        int x = 0, y = 0;
        for (const char* p = text; *p;) {
            while (*p == ' ') ++p;
            const char* end = p;
            int wordWidth = 0;
            for (std::uint32_t prev = 0; *end && *end != ' '; prev = Code(*end), ++end)
                wordWidth += Advance(prev, Code(*end));
            if (p == end) break;
            if (x > 0 && x + mGlyphs[' ' - kFirst].mAdvance + wordWidth > width) {
                x = 0;
                y += mSkip;
            } else if (x > 0) {
                x += mGlyphs[' ' - kFirst].mAdvance;
            }
            for (std::uint32_t prev = 0; p != end; prev = Code(*p), ++p) {
                const std::uint32_t c = Code(*p);
                x += Advance(prev, c) - mGlyphs[c - kFirst].mAdvance; // the kerning before this glyph
                Blit(mGlyphs[c - kFirst], x, y, pixels, width, height);
                x += mGlyphs[c - kFirst].mAdvance;
            }
        }
    }

private:
    static constexpr std::uint32_t kFirst = 0x20, kLast = 0x7E;
    struct TGlyph {
        int mAdvance = 0, mWidth = 0, mHeight = 0;
        std::vector<std::uint8_t> mAlpha;
    };
    static std::uint32_t Code(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return u >= kFirst && u <= kLast ? u : std::uint32_t('?');
    }
    int Advance(std::uint32_t prev, std::uint32_t c) const
    {
        return mGlyphs[c - kFirst].mAdvance + (prev ? mKerning[prev - kFirst][c - kFirst] : 0);
    }
    static void Blit(const TGlyph& g, int x0, int y0, std::uint32_t* pixels, int width, int height)
    {
        for (int y = std::max(0, -y0); y < g.mHeight && y0 + y < height; ++y)
            for (int x = std::max(0, -x0); x < g.mWidth && x0 + x < width; ++x) {
                const std::uint32_t a = g.mAlpha[std::size_t(y) * g.mWidth + x];
                std::uint32_t& d = pixels[std::size_t(y0 + y) * width + x0 + x];
                if (a > (d >> 24)) d = (a << 24) | 0xFFFFFFu;
            }
    }

    TGlyph mGlyphs[kLast - kFirst + 1];
    std::int8_t mKerning[kLast - kFirst + 1][kLast - kFirst + 1] = {};
    int mSkip = 0;
};

// Ink per line of ink: the summed coverage (alpha) of each run of rows that
// hold any.
std::vector<double> InkPerLine(const std::vector<std::uint32_t>& pixels, int width, int height)
{
    std::vector<double> lines;
    bool inLine = false;
    for (int y = 0; y < height; ++y) {
        double row = 0;
        for (int x = 0; x < width; ++x) row += pixels[std::size_t(y) * width + x] >> 24;
        if (row > 0 && !inLine) lines.push_back(0);
        if (row > 0) lines.back() += row;
        inLine = row > 0;
    }
    return lines;
}

CTtfGlyphs* TtfGlyphs()
{
    static TTtf ttf;
    static CTtfGlyphs glyphs;
    static const bool ready = ttf.mFont && glyphs.Init(ttf.mFont);
    return ready ? &glyphs : nullptr;
}

// Both sides' pixels, once: the same number of lines of ink and the same ink.
void CheckTextOnce()
{
    static bool checked = false;
    if (checked || !TtfGlyphs() || !Font().mFont) return;
    checked = true;
    std::vector<std::uint32_t> theirs(kWidth * kHeight);
    TtfGlyphs()->Render(kParagraph, theirs.data(), kWidth, kHeight);
    const std::vector<double> a = InkPerLine(EngineText(), kWidth, kHeight);
    const std::vector<double> b = InkPerLine(theirs, kWidth, kHeight);
    double inkA = 0, inkB = 0;
    for (double v : a) inkA += v;
    for (double v : b) inkB += v;
    const bool same = a.size() == b.size() && !a.empty() && std::fabs(inkA - inkB) <= 0.01 * std::max(inkA, inkB);
    if (!same) {
        std::fprintf(stderr, "text: the engine and SDL2_ttf draw different ink (lines %zu and %zu)\n", a.size(),
                     b.size());
        for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i)
            std::fprintf(stderr, "  line %zu: %.0f %.0f\n", i, i < a.size() ? a[i] : 0.0, i < b.size() ? b[i] : 0.0);
        std::abort();
    }
}

void Text_SDL2ttf(benchmark::State& state)
{
    const CTtfGlyphs* glyphs = TtfGlyphs();
    if (!glyphs) {
        state.SkipWithError("SDL2_ttf could not open the face");
        return;
    }
    CheckTextOnce();
    std::vector<std::uint32_t> pixels(kWidth * kHeight, 0);
    for (auto _ : state) {
        glyphs->Render(kParagraph, pixels.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(Text_SDL2ttf);

void Text_SDL2ttfWrapped(benchmark::State& state)
{
    static TTtf ttf;
    if (!ttf.mFont) {
        state.SkipWithError("SDL2_ttf could not open the face");
        return;
    }
    for (auto _ : state) {
        SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(ttf.mFont, kParagraph, SDL_Color{255, 255, 255, 255}, kWidth);
        benchmark::DoNotOptimize(s);
        SDL_FreeSurface(s);
    }
}
BENCHMARK(Text_SDL2ttfWrapped);

template <int W, int H> std::vector<std::uint32_t> EffectInput()
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(W) * H, 0);
    if (!Font().mFont) return pixels;
    for (int y = 20; y + 20 < H; y += 20)
        Font().mFont->RenderTextRGBA32(reinterpret_cast<const unsigned char*>(kParagraph), nullptr,
                                       pixels.data() + std::size_t(y) * W, W, qor::GVec2<int>(0, -y),
                                       qor::GVec2<int>(W - 1, H - 1 - y), qor::gal::TColor(1, 1, 1, 1));
    return pixels;
}

template <int W, int H, int Kind, bool Again = false> void Effect(benchmark::State& state)
{
    if (!Font().mFont) {
        // An empty buffer would time the effects on no text at all.
        state.SkipWithError("no font face (fonts-dejavu-core)");
        return;
    }
    std::vector<std::uint32_t> input = EffectInput<W, H>();
    std::vector<std::uint32_t> pixels;
    std::uint32_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Another picture each time (a pixel of the first row changes), so
        // the glow and the blur are made, not found in their memo; the rows
        // "Again" time a picture made before.
        if (!Again) input[round++ % W] ^= 0x01000000u;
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
BENCHMARK_TEMPLATE(Effect, 512, 64, 2, true)->Name("Effect_Glow_512x64_Again");
BENCHMARK_TEMPLATE(Effect, 1024, 1024, 0)->Name("Effect_Stroke_1024x1024")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Effect, 1024, 1024, 1)->Name("Effect_Blur_1024x1024")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Effect, 1024, 1024, 2)->Name("Effect_Glow_1024x1024")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
