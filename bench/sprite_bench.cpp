// GUI sprites: one frame of 1,000 sprites built into a batch's arrays (four
// vertices and six indices each; a tenth of them turned) through the quad
// jobs the sprites and their batch run, against a plain loop that writes the
// same vertices and indices by hand.
//
// Before timing, both sides build one frame and must agree on every vertex
// (positions within 1e-3, texture coordinates and colour bytes exactly) and
// every index.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gfx/gui/GuiSpriteQuad.h"

namespace {

using qor::GVec2;
using qor::GVec3;
using qor::GVec4;
using qor::gfx::TGuiQuadShape;
using qor::gfx::TGuiQuadUV;
using qor::gfx::TGuiSpriteVertex;

// Indices are 16 bits wide and each sprite takes four vertices, so the highest index here is 4 *
// 999 + 3 = 3999. Past 16384 sprites the casts of 4 * i would wrap.
constexpr unsigned kSprites = 1000;

// One sprite's input in the types the quad jobs take, so neither side converts anything inside the
// timed loop.
struct TSprite {
    TGuiQuadShape mShape;
    TGuiQuadUV mUV;
    GVec4<float> mColor;
};

std::vector<TSprite> MakeSprites()
{
    std::vector<TSprite> sprites;
    sprites.reserve(kSprites);
    for (unsigned i = 0; i < kSprites; ++i) {
        const float f = static_cast<float>(i);
        TSprite s;
        // Every tenth sprite gets the angle 0.01 * i, such as 0.1 for sprite 10. Sprite 0 falls on
        // the same step but its angle is 0, so 99 sprites are really turned.
        s.mShape = {{f * 0.7f, f * 0.3f},
                    {32.0f + (i % 7), 16.0f + (i % 5)},
                    {8.0f, 4.0f},
                    {1.0f, 1.0f},
                    i % 10 == 0 ? 0.01f * f : 0.0f};
        // The cells are 1/8 wide and 1/4 high, so sprite 5 gets U 0.625 to 0.75 and V 0.25 to 0.5.
        // These fractions are exact in a float, which suits the exact comparison in CheckOnce.
        s.mUV = {0.125f * (i % 8), 0.25f * (i % 4), 0.125f * (i % 8) + 0.125f, 0.25f * (i % 4) + 0.25f};
        s.mColor = GVec4<float>(1.0f, 0.5f, (i % 3) / 3.0f, 1.0f);
        sprites.push_back(s);
    }
    return sprites;
}

// The engine's path: the jobs a sprite runs on its four vertices, and the
// index pattern its batch writes when it is added.
void BuildEngine(const std::vector<TSprite>& sprites, std::vector<TGuiSpriteVertex>& vertices,
                 std::vector<std::uint16_t>& indices)
{
    for (unsigned i = 0; i < sprites.size(); ++i) {
        // The jobs write through raw pointers and nothing grows here, so the caller must have
        // sized the arrays to 4 and 6 entries per sprite.
        TGuiSpriteVertex* quad = vertices.data() + 4 * i;
        qor::gfx::GuiQuadPositions(quad, sprites[i].mShape);
        // With both flags false the coordinates must come out as BuildFlat writes them, U0 on the
        // left corners and U1 on the right, or CheckOnce aborts.
        qor::gfx::GuiQuadUVs(quad, sprites[i].mUV, false, false);
        qor::gfx::GuiQuadColors(quad, sprites[i].mColor);
        qor::gfx::GuiQuadIndices(indices.data() + 6 * i, static_cast<std::uint16_t>(4 * i));
    }
}

// The same by hand, in one loop.
void BuildFlat(const std::vector<TSprite>& sprites, std::vector<TGuiSpriteVertex>& vertices,
               std::vector<std::uint16_t>& indices)
{
    // Cuts the fraction instead of rounding: 0.5 gives 127.5 and is stored as 127. The range is
    // tested before the cast because converting an out-of-range float to a byte is undefined.
    auto byte = [](float c) -> std::uint8_t {
        const float v = c * 255.0f;
        return v > 0.0f ? (v >= 255.0f ? 255 : static_cast<std::uint8_t>(v)) : 0;
    };
    for (unsigned i = 0; i < sprites.size(); ++i) {
        const TSprite& s = sprites[i];
        // The edges are relative to mPosition, with centre and size both scaled by the factor.
        // Sprite 0, 32 x 16 with centre (8, 4), gets l = -8, t = -4, r = 24, b = 12.
        const float l = -s.mShape.mCenter.x * s.mShape.mFactor.x;
        const float t = -s.mShape.mCenter.y * s.mShape.mFactor.y;
        const float r = l + s.mShape.mSize.x * s.mShape.mFactor.x;
        const float b = t + s.mShape.mSize.y * s.mShape.mFactor.y;
        const float xs[4] = {l, r, r, l};
        const float ys[4] = {t, t, b, b};
        const float us[4] = {s.mUV.mU0, s.mUV.mU1, s.mUV.mU1, s.mUV.mU0};
        const float vs[4] = {s.mUV.mV0, s.mUV.mV0, s.mUV.mV1, s.mUV.mV1};
        // An unturned sprite skips the trigonometry and keeps its corners unrotated, as c = 1 and
        // n = 0 drop the cross terms.
        const float c = s.mShape.mAngle == 0.0f ? 1.0f : std::cos(s.mShape.mAngle);
        const float n = s.mShape.mAngle == 0.0f ? 0.0f : std::sin(s.mShape.mAngle);
        const GVec4<std::uint8_t> colour(byte(s.mColor.x), byte(s.mColor.y), byte(s.mColor.z), byte(s.mColor.w));
        for (int k = 0; k < 4; ++k) {
            TGuiSpriteVertex& v = vertices[4 * i + k];
            v.mPosition = GVec3<float>(s.mShape.mPosition.x + c * xs[k] - n * ys[k],
                                       s.mShape.mPosition.y + n * xs[k] + c * ys[k], 0.0f);
            v.mUV = GVec2<float>(us[k], vs[k]);
            v.mColor = colour;
        }
        // Two triangles share the diagonal between corners 2 and 0. Sprite 1 starts at vertex 4
        // and gets 6, 5, 4, 4, 7, 6.
        const auto f = static_cast<std::uint16_t>(4 * i);
        const std::uint16_t six[6] = {std::uint16_t(f + 2), std::uint16_t(f + 1), f, f,
                                      std::uint16_t(f + 3), std::uint16_t(f + 2)};
        for (int k = 0; k < 6; ++k) indices[6 * i + k] = six[k];
    }
}

void CheckOnce(const std::vector<TSprite>& sprites)
{
    static bool sChecked = false;
    if (sChecked) return;
    sChecked = true;
    std::vector<TGuiSpriteVertex> a(4 * kSprites), b(4 * kSprites);
    std::vector<std::uint16_t> ia(6 * kSprites), ib(6 * kSprites);
    BuildEngine(sprites, a, ia);
    BuildFlat(sprites, b, ib);
    for (unsigned i = 0; i < a.size(); ++i) {
        // Positions reach about 700, where neighbouring floats lie about 6e-5 apart, so 1e-3
        // leaves room for a different order of rounding in the rotation.
        if (std::fabs(a[i].mPosition.x - b[i].mPosition.x) > 1e-3f ||
            std::fabs(a[i].mPosition.y - b[i].mPosition.y) > 1e-3f || !(a[i].mUV == b[i].mUV) ||
            !(a[i].mColor == b[i].mColor)) {
            std::fprintf(stderr, "sprite_bench: vertex %u differs\n", i);
            std::abort();
        }
    }
    if (ia != ib) {
        std::fprintf(stderr, "sprite_bench: indices differ\n");
        std::abort();
    }
}

void BM_SpriteFrame_Engine(benchmark::State& state)
{
    const std::vector<TSprite> sprites = MakeSprites();
    CheckOnce(sprites);
    // Allocated once and overwritten by each iteration, so the timing covers the building and not
    // the allocation.
    std::vector<TGuiSpriteVertex> vertices(4 * kSprites);
    std::vector<std::uint16_t> indices(6 * kSprites);
    for (auto _ : state) {
        BuildEngine(sprites, vertices, indices);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
}

void BM_SpriteFrame_Flat(benchmark::State& state)
{
    const std::vector<TSprite> sprites = MakeSprites();
    CheckOnce(sprites);
    std::vector<TGuiSpriteVertex> vertices(4 * kSprites);
    std::vector<std::uint16_t> indices(6 * kSprites);
    for (auto _ : state) {
        BuildFlat(sprites, vertices, indices);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
}

BENCHMARK(BM_SpriteFrame_Engine);
BENCHMARK(BM_SpriteFrame_Flat);

} // namespace

BENCHMARK_MAIN();
