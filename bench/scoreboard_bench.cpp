// The rink scoreboard's text blending: the nine line blocks of a results
// page (256 x 32 texels each, glyph-like coverage) blended into the
// 256 x 256 R8G8B8 bitmap, against pixman compositing the same blocks OVER
// the same bitmap (an a8b8g8r8 source onto an r8g8b8 destination).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

#include "game/ScoreboardBlend.h"

namespace {

constexpr unsigned kSide = 256;
constexpr unsigned kBlockW = 256, kBlockH = 32;
constexpr unsigned kLines[] = {20, 45, 70, 95, 120, 145, 170, 195, 220};

// Text-like blocks: runs of full coverage, their anti-aliased edges, and
// empty space between words and around the glyphs.
std::vector<std::uint32_t> TextBlock(unsigned seed)
{
    std::vector<std::uint32_t> block(kBlockW * kBlockH, 0);
    std::uint32_t state = seed * 2654435761u + 1u;
    for (unsigned y = 6; y < 26; ++y)
        for (unsigned x = 30; x < 226; ++x) {
            state = state * 1664525u + 1013904223u;
            const unsigned r = state >> 24;
            const std::uint32_t a = r < 90 ? 255u : r < 130 ? (r * 2u) & 0xffu : 0u;
            block[y * kBlockW + x] = (a << 24) | 0x00ffffffu;
        }
    return block;
}

std::vector<unsigned char> Background()
{
    std::vector<unsigned char> bitmap(kSide * kSide * 3);
    for (std::size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = static_cast<unsigned char>(20 + (i % 7) * 9);
    return bitmap;
}

void BM_ScoreboardBlend_Page(benchmark::State& state)
{
    std::vector<std::vector<std::uint32_t>> blocks;
    for (unsigned i = 0; i < 9; ++i) blocks.push_back(TextBlock(i));
    std::vector<unsigned char> bitmap = Background();
    for (auto _ : state) {
        for (unsigned i = 0; i < 9; ++i)
            qor::BlendTextBlock(blocks[i].data(), kBlockW, kBlockH, bitmap.data(), 0, kLines[i], kSide, kSide);
        benchmark::DoNotOptimize(bitmap.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScoreboardBlend_Page);

void BM_ScoreboardBlend_PixmanOver(benchmark::State& state)
{
    std::vector<std::vector<std::uint32_t>> blocks;
    std::vector<pixman_image_t*> sources;
    for (unsigned i = 0; i < 9; ++i) {
        blocks.push_back(TextBlock(i));
        sources.push_back(
            pixman_image_create_bits(PIXMAN_a8b8g8r8, kBlockW, kBlockH, blocks.back().data(), kBlockW * 4));
    }
    std::vector<unsigned char> bitmap = Background();
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_r8g8b8, kSide, kSide,
                                                    reinterpret_cast<std::uint32_t*>(bitmap.data()), kSide * 3);
    for (auto _ : state) {
        for (unsigned i = 0; i < 9; ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, sources[i], nullptr, dest, 0, 0, 0, 0, 0,
                                     static_cast<std::int32_t>(kLines[i]), kBlockW,
                                     kLines[i] + kBlockH <= kSide ? kBlockH : kSide - kLines[i]);
        benchmark::DoNotOptimize(bitmap.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(dest);
    for (pixman_image_t* s : sources) pixman_image_unref(s);
}
BENCHMARK(BM_ScoreboardBlend_PixmanOver);

} // namespace

BENCHMARK_MAIN();
