// CPU vertex skinning in vertices per second, by the number of influences per
// vertex: the positions-only routine (with and without a duplicate map), the
// full routine (positions and normals, with and without a bone palette), and
// as the reference a plain blend-the-matrix-then-transform loop over all
// four influences, the form such code usually takes first. The reference
// skins normals as well, the work of the full routine it is compared with
// in bench/run.sh, and before timing the two must give the same positions
// and normals for every vertex.

#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "gal/Geometry.h"
#include "gal/geotransforms/SkinningCache.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

constexpr std::uint32_t kVertices = 8192;
constexpr std::uint32_t kMatrices = 32;

// Interleaved as in a skinned geometry's buffer.
struct TVertex {
    float mPos[3];
    float mNormal[3];
    unsigned char mBones[4];
    float mWeights[4];
};

struct TInput {
    std::vector<TVertex> mVertices;
    std::vector<float> mSkin;
    std::vector<unsigned short> mDuplicates;
    std::vector<float> mOut;
    std::vector<float> mOutNormals;
};

TInput MakeInput(int influences)
{
    static const float kWeights[4][4] = {
        {1, 0, 0, 0}, {0.6f, 0.4f, 0, 0}, {0.5f, 0.3f, 0.2f, 0}, {0.4f, 0.3f, 0.2f, 0.1f}};
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
    std::uniform_int_distribution<int> bone(0, kMatrices - 1);
    TInput in;
    in.mVertices.resize(kVertices);
    in.mDuplicates.resize(kVertices, 0xFFFF);
    for (std::uint32_t i = 0; i < kVertices; ++i) {
        TVertex& v = in.mVertices[i];
        for (int k = 0; k < 3; ++k) v.mPos[k] = coord(rng);
        v.mNormal[0] = 0, v.mNormal[1] = 0, v.mNormal[2] = 1;
        for (int k = 0; k < 4; ++k) {
            v.mBones[k] = static_cast<unsigned char>(bone(rng));
            v.mWeights[k] = kWeights[influences - 1][k];
        }
        // A quarter of the vertices share a position with the one before,
        // about what seams in texture coordinates give.
        if (i % 4 == 3) in.mDuplicates[i] = static_cast<unsigned short>(i - 1);
    }
    in.mSkin.resize(kMatrices * 12);
    for (float& f : in.mSkin) f = coord(rng);
    in.mOut.resize(kVertices * 3);
    in.mOutNormals.resize(kVertices * 3);
    return in;
}

void BM_Fast(benchmark::State& state)
{
    TInput in = MakeInput(static_cast<int>(state.range(0)));
    const unsigned short* map = state.range(1) ? in.mDuplicates.data() : nullptr;
    for (auto _ : state) {
        qor::gal::SkinVertexPositions(in.mVertices[0].mBones, in.mVertices[0].mWeights, kVertices, in.mOut.data(),
                                      in.mVertices[0].mPos, in.mSkin.data(), map, sizeof(TVertex), kMatrices);
        benchmark::DoNotOptimize(in.mOut.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Fast)->ArgNames({"influences", "duplicates"})->ArgsProduct({{1, 2, 3, 4}, {0, 1}});

// The reference loop: blend all four matrices by their weights, then
// transform the position and rotate the normal.
void ReferenceSkin(TInput& in)
{
    for (std::uint32_t i = 0; i < kVertices; ++i) {
        const TVertex& v = in.mVertices[i];
        float m[12] = {};
        for (int k = 0; k < 4; ++k) {
            const float* s = &in.mSkin[12u * v.mBones[k]];
            for (int e = 0; e < 12; ++e) m[e] += v.mWeights[k] * s[e];
        }
        float* o = &in.mOut[3 * i];
        float* n = &in.mOutNormals[3 * i];
        for (int r = 0; r < 3; ++r) {
            o[r] = m[4 * r] * v.mPos[0] + m[4 * r + 1] * v.mPos[1] + m[4 * r + 2] * v.mPos[2] + m[4 * r + 3];
            n[r] = m[4 * r] * v.mNormal[0] + m[4 * r + 1] * v.mNormal[1] + m[4 * r + 2] * v.mNormal[2];
        }
    }
}

void SkinFull(TInput& in, bool palette);

// Both sides of the full/reference rows on the same input, once per
// influence count, before any figure is worth reading.
void CheckFullAgainstReference()
{
    static bool sChecked = false;
    if (sChecked) return;
    sChecked = true;
    for (int influences = 1; influences <= 4; ++influences) {
        TInput full = MakeInput(influences);
        TInput reference = MakeInput(influences);
        SkinFull(full, false);
        ReferenceSkin(reference);
        for (std::uint32_t i = 0; i < 3 * kVertices; ++i)
            if (std::fabs(full.mOut[i] - reference.mOut[i]) > 1e-4f ||
                std::fabs(full.mOutNormals[i] - reference.mOutNormals[i]) > 1e-4f) {
                std::fprintf(stderr, "skinning: the full routine and the reference differ at %u (%d influences)\n",
                             i / 3, influences);
                std::abort();
            }
    }
}

// The full routine's job over an input: its streams and one subset, with or
// without a palette (reversed, so that it must be applied).
struct TFullJob {
    qor::gal::CSubSet mSubset;
    qor::gal::TSkinStreams mStreams;

    bool Init(TInput& in, bool palette)
    {
        mSubset.mEndVertex = static_cast<std::uint16_t>(kVertices);
        if (palette && !mSubset.mPalette.reserve(kMatrices)) return false;
        if (palette)
            for (std::uint32_t b = 0; b < kMatrices; ++b)
                (void)mSubset.mPalette.push_back(static_cast<unsigned char>(kMatrices - 1 - b)); // reserved above
        const auto view = [](void* begin, std::uint32_t count, std::uint32_t stride, std::uint32_t size) {
            auto* b = static_cast<unsigned char*>(begin);
            return qor::dtl::TBaseStrideIterator(0, b, b + std::uintptr_t(count) * stride, stride, size);
        };
        TVertex* v = in.mVertices.data();
        mStreams.mBones = view(v->mBones, kVertices, sizeof(TVertex), 4);
        mStreams.mWeights = view(v->mWeights, kVertices, sizeof(TVertex), 16);
        mStreams.mPositions = view(v->mPos, kVertices, sizeof(TVertex), 12);
        mStreams.mNormals = view(v->mNormal, kVertices, sizeof(TVertex), 12);
        mStreams.mOutPositions = view(in.mOut.data(), kVertices, 12, 12);
        mStreams.mOutNormals = view(in.mOutNormals.data(), kVertices, 12, 12);
        return true;
    }
    void Run(TInput& in) { qor::gal::SkinVerticesFull(mStreams, &mSubset, 1, kVertices, in.mSkin.data(), kMatrices); }
};

void SkinFull(TInput& in, bool palette)
{
    TFullJob job;
    if (!job.Init(in, palette)) {
        std::fprintf(stderr, "skinning: out of memory for the palette\n");
        std::abort();
    }
    job.Run(in);
}

void BM_Full(benchmark::State& state)
{
    BenchRequire(qor::vyn::CHStrMgr::mHolder.Init(), "names");
    CheckFullAgainstReference();
    TInput in = MakeInput(static_cast<int>(state.range(0)));
    TFullJob job;
    if (!job.Init(in, state.range(1) != 0)) {
        state.SkipWithError("out of memory for the palette");
        return;
    }
    for (auto _ : state) {
        job.Run(in);
        benchmark::DoNotOptimize(in.mOut.data());
        benchmark::DoNotOptimize(in.mOutNormals.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Full)->ArgNames({"influences", "palette"})->ArgsProduct({{1, 2, 3, 4}, {0, 1}});

void BM_Reference(benchmark::State& state)
{
    BenchRequire(qor::vyn::CHStrMgr::mHolder.Init(), "names");
    CheckFullAgainstReference();
    TInput in = MakeInput(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ReferenceSkin(in);
        benchmark::DoNotOptimize(in.mOut.data());
        benchmark::DoNotOptimize(in.mOutNormals.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Reference)->ArgNames({"influences"})->DenseRange(1, 4);

} // namespace

BENCHMARK_MAIN();
