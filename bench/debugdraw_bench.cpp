// Debug drawing.
//
// Primitive cache: one frame of 200 moving spheres and 200 moving boxes (each
// with its own radius or half size, its position changing every frame) looks
// every shape's tessellation up, in the same order every frame as a game
// issues its debug draws. Ours: the debug-draw object's cache, with its frame
// step. Peer: std::unordered_map keyed by the shapes' parameters, holding
// the same tessellations. Measured ratio (ours / peer): 0.52 (Release,
// clang, two cores).
#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#include "gfx/gui/CGuiDebugObjCache.h"
#include "gfx/gui/GuiDebugTessellation.h"

namespace {

using qor::GMat3x4;
using qor::GVec3;
using qor::gfx::CObjectCache;

constexpr int kShapes = 200;
constexpr int kBands = 8;
constexpr int kMeridians = 13;

struct TShape {
    float mRadius;
    GVec3<float> mHalfSize;
    GVec3<float> mCentre;
    GMat3x4<float> mFrame;
};

std::vector<TShape> MakeShapes()
{
    std::vector<TShape> shapes(kShapes);
    for (int i = 0; i < kShapes; ++i) {
        const float f = float(i);
        shapes[i].mRadius = 0.25f + 0.01f * f;
        shapes[i].mHalfSize = GVec3<float>(0.5f + 0.01f * f, 0.25f, 0.75f);
        shapes[i].mCentre = GVec3<float>(f, 0.0f, -f);
        shapes[i].mFrame = GMat3x4<float>{{1, 0, 0, f, 0, 1, 0, 0, 0, 0, 1, -f}};
    }
    return shapes;
}

// Every shape moves a little each frame; its size stays.
void Move(std::vector<TShape>& shapes)
{
    for (TShape& s : shapes) {
        s.mCentre.x += 0.01f;
        s.mFrame.m[3] += 0.01f;
    }
}

std::size_t HashBits(std::size_t seed, const void* bytes, std::size_t size)
{
    std::uint32_t word;
    for (std::size_t at = 0; at + 4 <= size; at += 4) {
        std::memcpy(&word, static_cast<const unsigned char*>(bytes) + at, 4);
        seed ^= std::hash<std::uint32_t>()(word) + 0x9e3779b9u + (seed << 6) + (seed >> 2);
    }
    return seed;
}

// Keys as a hash map keys them: -0 is folded into 0 so that equal keys hash
// alike (the cache's keys compare floats the same way).
struct TSphereKeyHash {
    std::size_t operator()(const CObjectCache::TSphereKey& k) const
    {
        const float r = k.mRadius + 0.0f;
        const int counts[2] = {k.mBands, k.mMeridians};
        return HashBits(HashBits(0, &r, sizeof(r)), counts, sizeof(counts));
    }
};
struct TBoxKeyHash {
    std::size_t operator()(const CObjectCache::TBoxKey& k) const
    {
        const float h[3] = {k.mHalfSize.x + 0.0f, k.mHalfSize.y + 0.0f, k.mHalfSize.z + 0.0f};
        return HashBits(k.mFromHalfSize, h, sizeof(h));
    }
};

// The peer: one map per kind, a miss tessellating into the map's record.
struct TMapCache {
    std::unordered_map<CObjectCache::TSphereKey, CObjectCache::TInstance, TSphereKeyHash> mSpheres;
    std::unordered_map<CObjectCache::TBoxKey, CObjectCache::TInstance, TBoxKeyHash> mBoxes;

    const CObjectCache::TInstance* FindSphere(float radius, int bands, int meridians)
    {
        const CObjectCache::TSphereKey key{radius, bands, meridians};
        auto it = mSpheres.find(key);
        if (it == mSpheres.end()) {
            it = mSpheres.emplace(key, CObjectCache::TInstance()).first;
            qor::gfx::TessellateSphere(it->second, key);
        }
        return &it->second;
    }
    const CObjectCache::TInstance* FindBox(const GVec3<float>& halfSize)
    {
        const GVec3<float> zero(0.0f, 0.0f, 0.0f);
        const CObjectCache::TBoxKey key{true, zero, zero, halfSize};
        auto it = mBoxes.find(key);
        if (it == mBoxes.end()) {
            it = mBoxes.emplace(key, CObjectCache::TInstance()).first;
            qor::gfx::TessellateBox(it->second, key);
        }
        return &it->second;
    }
};

// One frame of look-ups; the sum of the vertex counts stands for the drawing.
std::uint32_t CacheFrame(CObjectCache& cache, const std::vector<TShape>& shapes)
{
    std::uint32_t vertices = 0;
    for (const TShape& s : shapes) {
        vertices += cache.FindSpehere(s.mRadius, kBands, kMeridians, s.mCentre)->mLines.size();
        vertices += cache.FindBox(s.mHalfSize, s.mFrame)->mLines.size();
    }
    cache.NextFrame();
    return vertices;
}

std::uint32_t MapFrame(TMapCache& map, const std::vector<TShape>& shapes)
{
    std::uint32_t vertices = 0;
    for (const TShape& s : shapes) {
        vertices += map.FindSphere(s.mRadius, kBands, kMeridians)->mLines.size();
        vertices += map.FindBox(s.mHalfSize)->mLines.size();
    }
    return vertices;
}

// Both sides, warmed by one frame, find the same geometry for every shape.
void CheckSame()
{
    std::vector<TShape> shapes = MakeShapes();
    CObjectCache cache;
    TMapCache map;
    BenchRequire(CacheFrame(cache, shapes) == MapFrame(map, shapes), "same vertex counts");
    for (const TShape& s : shapes) {
        const auto* ours = cache.FindSpehere(s.mRadius, kBands, kMeridians, s.mFrame);
        const auto* peer = map.FindSphere(s.mRadius, kBands, kMeridians);
        BenchRequire(ours->mPlanes.size() == peer->mPlanes.size() &&
                         std::memcmp(ours->mPlanes.data(), peer->mPlanes.data(),
                                     ours->mPlanes.size() * sizeof(GVec3<float>)) == 0,
                     "same sphere vertices");
    }
    BenchRequire(cache.GetSpheres().size() == kShapes && cache.GetBoxes().size() == kShapes, "one record per shape");
}

void BM_DebugDrawCache_Engine(benchmark::State& state)
{
    std::vector<TShape> shapes = MakeShapes();
    CObjectCache cache;
    (void)CacheFrame(cache, shapes);
    for (auto _ : state) {
        Move(shapes);
        benchmark::DoNotOptimize(CacheFrame(cache, shapes));
    }
    state.SetItemsProcessed(state.iterations() * kShapes * 2);
}

void BM_DebugDrawCache_UnorderedMap(benchmark::State& state)
{
    std::vector<TShape> shapes = MakeShapes();
    TMapCache map;
    (void)MapFrame(map, shapes);
    for (auto _ : state) {
        Move(shapes);
        benchmark::DoNotOptimize(MapFrame(map, shapes));
    }
    state.SetItemsProcessed(state.iterations() * kShapes * 2);
}

} // namespace

BENCHMARK(BM_DebugDrawCache_Engine);
BENCHMARK(BM_DebugDrawCache_UnorderedMap);

int main(int argc, char** argv)
{
    CheckSame();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
