// Debug drawing.
//
// Primitive cache: one frame of 200 moving spheres and 200 moving boxes (each
// with its own radius or half size, its position changing every frame) looks
// every shape's tessellation up, in the same order every frame as a game
// issues its debug draws. Ours: the debug-draw object's cache, with its frame
// step. Peer: std::unordered_map keyed by the shapes' parameters, holding
// the same tessellations. Measured ratio (ours / peer): 0.52 (Release,
// clang, two cores).
//
// A frame of the debug-draw object: 10,000 2D lines, 2,000 glyph quads and
// 5,000 translucent 3D triangles queued, the triangles sorted back to front
// and everything moved into the render list's vertex arrays (no GPU). Peer:
// Dear ImGui's ImDrawList (Debian libimgui-dev) filling the same primitives
// without anti-aliasing (thin lines as quads, glyphs as textured rectangles,
// the triangles flat). Measured ratio (ours / peer): 1.0 to 1.15 (Release,
// clang, two cores on a loaded machine; the target is 1.5). Each primitive
// is written whole into room its batch already has, the colour packed once;
// what is left is mostly the sorted triangles' second copy into their batch.
//
// The translucent sort alone: the debug-draw object's sort of the frame's
// 5,000 (index, key) pairs (stable, by the keys' bits) against std::sort of
// the same pairs. Measured ratio
// (ours / peer): 0.10.
#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#include <algorithm>

#include <imgui/imgui.h>
#include <imgui/imgui_internal.h>

#include "dtl/pair.h"
#include "gfx/gui/CGuiDebugObj.h"
#include "gfx/gui/CGuiDebugObjCache.h"
#include "gfx/gui/GuiDebugTessellation.h"
#include "vyn/mem/memory.h"
#include "vyn/vyn.h"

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

// ---- A frame of primitives ------------------------------------------------------------

constexpr int kLines = 10000;
constexpr int kGlyphs = 2000;
constexpr int kTriangles = 5000;

using qor::GVec2;
using qor::GVec4;
using qor::gfx::CGuiDebugObj;

struct TFrame {
    std::vector<GVec2<float>> mLines;     // pairs of ends
    std::vector<GVec2<float>> mGlyphs;    // top-left corners
    std::vector<GVec3<float>> mTriangles; // triples of corners
    GVec3<float> mEye{0.0f, 0.0f, 50.0f};
};

TFrame MakeFrame()
{
    TFrame f;
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < kLines; ++i) {
        f.mLines.emplace_back(next() * 960.0f, next() * 640.0f);
        f.mLines.emplace_back(next() * 960.0f, next() * 640.0f);
    }
    for (int i = 0; i < kGlyphs; ++i) f.mGlyphs.emplace_back(float(i % 96) * 10.0f, float(i / 96) * 16.0f);
    for (int i = 0; i < kTriangles; ++i) {
        const GVec3<float> c(next() * 40.0f - 20.0f, next() * 40.0f - 20.0f, next() * 40.0f - 20.0f);
        f.mTriangles.push_back(c);
        f.mTriangles.emplace_back(c.x + 1.0f, c.y, c.z);
        f.mTriangles.emplace_back(c.x, c.y + 1.0f, c.z);
    }
    return f;
}

const GVec4<float> kLineColour(1.0f, 1.0f, 0.0f, 1.0f);
const GVec4<float> kGlyphColour(1.0f, 1.0f, 1.0f, 1.0f);
const GVec4<float> kFillColour(0.0f, 0.5f, 1.0f, 0.5f);
const GVec4<float> kNone(0.0f, 0.0f, 0.0f, 0.0f);

// Ours: queued through the operations, then the CPU part of a render. The
// number of vertices in the render list.
std::uint32_t OurFrame(CGuiDebugObj& d, const TFrame& f)
{
    for (int i = 0; i < kLines; ++i) d.DrawLine(f.mLines[2 * i], f.mLines[2 * i + 1], kLineColour);
    const GVec2<float> t0(0.0f, 0.0f), t1(0.04f, 0.0f), t2(0.04f, 0.06f), t3(0.0f, 0.06f);
    for (const GVec2<float>& g : f.mGlyphs)
        d.DrawPlane(g, GVec2<float>(g.x + 10.0f, g.y), GVec2<float>(g.x + 10.0f, g.y + 16.0f),
                    GVec2<float>(g.x, g.y + 16.0f), t0, t1, t2, t3, kGlyphColour, 0u);
    for (int i = 0; i < kTriangles; ++i)
        d.DrawTriangle(f.mTriangles[3 * i], f.mTriangles[3 * i + 1], f.mTriangles[3 * i + 2], kNone, kFillColour);
    d.BuildRenderList(&f.mEye);
    std::uint32_t vertices = 0;
    for (std::uint32_t k = 0; k < d.GetRenderList().size(); ++k) vertices += d.GetRenderList()[k].GetVertexCount();
    // As drawing does: the storage back to the queues for the next frame.
    d.ReleaseRenderList();
    d.Reset();
    return vertices;
}

ImU32 Packed(const GVec4<float>& c)
{
    return IM_COL32(int(c.x * 255.0f), int(c.y * 255.0f), int(c.z * 255.0f), int(c.w * 255.0f));
}

// The peer: the same primitives into one draw list. Its vertex count.
std::uint32_t ImGuiFrame(ImDrawList& list, const TFrame& f)
{
    list._ResetForNewFrame();
    list.PushClipRectFullScreen();
    list.PushTextureID(nullptr);
    const ImU32 line = Packed(kLineColour), glyph = Packed(kGlyphColour), fill = Packed(kFillColour);
    for (int i = 0; i < kLines; ++i) {
        const GVec2<float>& a = f.mLines[2 * i];
        const GVec2<float>& b = f.mLines[2 * i + 1];
        list.AddLine(ImVec2(a.x, a.y), ImVec2(b.x, b.y), line, 1.0f);
    }
    for (const GVec2<float>& g : f.mGlyphs)
        list.AddImage(nullptr, ImVec2(g.x, g.y), ImVec2(g.x + 10.0f, g.y + 16.0f), ImVec2(0.0f, 0.06f),
                      ImVec2(0.04f, 0.0f), glyph);
    for (int i = 0; i < kTriangles; ++i) {
        const GVec3<float>& a = f.mTriangles[3 * i];
        const GVec3<float>& b = f.mTriangles[3 * i + 1];
        const GVec3<float>& c = f.mTriangles[3 * i + 2];
        list.AddTriangleFilled(ImVec2(a.x, a.y), ImVec2(b.x, b.y), ImVec2(c.x, c.y), fill);
    }
    return std::uint32_t(list.VtxBuffer.Size);
}

struct TImGuiList {
    ImDrawListSharedData mShared;
    ImDrawList mList{&mShared};
    TImGuiList()
    {
        mShared.ClipRectFullscreen = ImVec4(-8192.0f, -8192.0f, 8192.0f, 8192.0f);
        mShared.InitialFlags = ImDrawListFlags_None; // thin, not anti-aliased
    }
};

CGuiDebugObj* MakeDebugObj()
{
    BenchRequire(qor::vyn::Init(nullptr), "the runtime core starts");
    return qor::vyn::mem::New<CGuiDebugObj>(nullptr, CGuiDebugObj::HStr());
}

void CheckSameFrame()
{
    const TFrame f = MakeFrame();
    CGuiDebugObj* d = MakeDebugObj();
    d->AddRef();
    const std::uint32_t ours = OurFrame(*d, f);
    d->Release();
    TImGuiList peer;
    const std::uint32_t theirs = ImGuiFrame(peer.mList, f);
    // Ours: 2 a line, 6 a glyph, 3 a triangle; the peer's quads share their
    // corners (4 a line or glyph).
    BenchRequire(ours == 2u * kLines + 6u * kGlyphs + 3u * kTriangles, "every primitive in our render list");
    BenchRequire(theirs == 4u * kLines + 4u * kGlyphs + 3u * kTriangles, "every primitive in the draw list");
}

void BM_DebugDrawFrame_Engine(benchmark::State& state)
{
    const TFrame f = MakeFrame();
    CGuiDebugObj* d = MakeDebugObj();
    d->AddRef();
    (void)OurFrame(*d, f);
    for (auto _ : state) benchmark::DoNotOptimize(OurFrame(*d, f));
    d->Release();
    state.SetItemsProcessed(state.iterations() * (kLines + kGlyphs + kTriangles));
}

void BM_DebugDrawFrame_ImDrawList(benchmark::State& state)
{
    const TFrame f = MakeFrame();
    TImGuiList peer;
    (void)ImGuiFrame(peer.mList, f);
    for (auto _ : state) benchmark::DoNotOptimize(ImGuiFrame(peer.mList, f));
    state.SetItemsProcessed(state.iterations() * (kLines + kGlyphs + kTriangles));
}

// ---- The translucent sort -------------------------------------------------------------

using TSortKey = CGuiDebugObj::TSortKey;

std::vector<TSortKey> MakeKeys()
{
    const TFrame f = MakeFrame();
    std::vector<TSortKey> keys;
    for (int i = 0; i < kTriangles; ++i) {
        const GVec3<float>& p = f.mTriangles[3 * i];
        const float dx = p.x - f.mEye.x, dy = p.y - f.mEye.y, dz = p.z - f.mEye.z;
        keys.emplace_back(std::uint32_t(i), dx * dx + dy * dy + dz * dz);
    }
    return keys;
}

bool BySecond(const TSortKey& a, const TSortKey& b) { return a.second < b.second; }

void CheckSameOrder()
{
    std::vector<TSortKey> ours = MakeKeys(), theirs = MakeKeys(), temp(ours.size());
    CGuiDebugObj::SortByKey(ours.data(), temp.data(), std::uint32_t(ours.size()));
    std::sort(theirs.begin(), theirs.end(), &BySecond);
    for (std::size_t i = 0; i < ours.size(); ++i) BenchRequire(ours[i].second == theirs[i].second, "same key order");
}

void BM_DebugDrawSort_Engine(benchmark::State& state)
{
    const std::vector<TSortKey> keys = MakeKeys();
    std::vector<TSortKey> work, temp(keys.size());
    for (auto _ : state) {
        work = keys;
        CGuiDebugObj::SortByKey(work.data(), temp.data(), std::uint32_t(work.size()));
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

void BM_DebugDrawSort_StdSort(benchmark::State& state)
{
    const std::vector<TSortKey> keys = MakeKeys();
    std::vector<TSortKey> work;
    for (auto _ : state) {
        work = keys;
        std::sort(work.begin(), work.end(), &BySecond);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

} // namespace

BENCHMARK(BM_DebugDrawCache_Engine);
BENCHMARK(BM_DebugDrawCache_UnorderedMap);
BENCHMARK(BM_DebugDrawFrame_Engine);
BENCHMARK(BM_DebugDrawFrame_ImDrawList);
BENCHMARK(BM_DebugDrawSort_Engine);
BENCHMARK(BM_DebugDrawSort_StdSort);

int main(int argc, char** argv)
{
    CheckSame();
    CheckSameFrame();
    CheckSameOrder();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
