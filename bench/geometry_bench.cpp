// Shared geometry buffer: range churn (take and free runs with hole reuse,
// next to glibc malloc/free of the same sizes as the well-known peer), and
// the cost of loading N meshes into one Static shared buffer, where every
// write unlock uploads the whole store, next to a single upload at the end.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <random>
#include <vector>

#include "gal/OpenGL_ES/GeometryBuffer.h"
#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"

namespace {

using qor::gal::CGeometryBuffer;
namespace Buffer = qor::gal::Buffer;

struct TRequest {
    std::uint16_t mVertices;
    std::uint32_t mIndices;
};

std::vector<TRequest> Requests(std::size_t n)
{
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> v(4, 200);
    std::vector<TRequest> out(n);
    for (auto& r : out) {
        r.mVertices = static_cast<std::uint16_t>(v(rng));
        r.mIndices = r.mVertices * 3u;
    }
    return out;
}

void BM_RangeChurn_Engine(benchmark::State& state)
{
    const auto requests = Requests(256);
    for (auto _ : state) {
        auto b = CGeometryBuffer::Create(nullptr, 0x067, Buffer::Dynamic, 32);
        std::vector<std::uint32_t> live;
        for (std::size_t round = 0; round < 4; ++round) {
            for (const TRequest& r : requests) live.push_back(b->AddRange(r.mVertices, r.mIndices));
            // Free every other range: holes to reuse in the next round.
            for (std::size_t i = round % 2; i < live.size(); i += 2) b->RemoveRange(live[i]);
        }
        benchmark::DoNotOptimize(b->GetVertexCount());
    }
    state.SetItemsProcessed(state.iterations() * 4 * 256);
}
BENCHMARK(BM_RangeChurn_Engine);

void BM_RangeChurn_Malloc(benchmark::State& state)
{
    const auto requests = Requests(256);
    for (auto _ : state) {
        std::vector<void*> live;
        for (std::size_t round = 0; round < 4; ++round) {
            for (const TRequest& r : requests)
                live.push_back(std::malloc(std::size_t(r.mVertices) * 64 + 2 * r.mIndices));
            for (std::size_t i = round % 2; i < live.size(); i += 2) {
                std::free(live[i]);
                live[i] = nullptr;
            }
        }
        for (void* p : live) std::free(p);
        benchmark::DoNotOptimize(live.data());
    }
    state.SetItemsProcessed(state.iterations() * 4 * 256);
}
BENCHMARK(BM_RangeChurn_Malloc);

// Loading N meshes of 100 vertices and 300 indices into one shared Static
// buffer: write lock, write, unlock per mesh (the whole store goes up every
// time), against writing all of them and uploading once.
void LoadMeshes(benchmark::State& state, bool uploadEach)
{
    qor::sal::egl::CEGLContext context;
    if (!context.InitHeadless(16, 16)) {
        state.SkipWithError("no headless OpenGL ES 2.0 context");
        return;
    }
    const auto meshes = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        auto b = CGeometryBuffer::Create(nullptr, 0x067, Buffer::Static, 32);
        // A refused lock would time a load that never happened.
        bool locked = true;
        for (std::uint32_t m = 0; m < meshes && locked; ++m) {
            const std::uint32_t r = b->AddRange(100, 300);
            const auto& range = b->GetRange(r);
            const std::uint32_t mode = uploadEach ? Buffer::kWrite : Buffer::kRead;
            locked = b->LockVertices(mode, range.mFirstVertex, range.mVertexCount, CGeometryBuffer::kAllSlots) &&
                     b->LockIndices(mode, range.mFirstIndex, range.mIndexCount);
            b->UnlockIndices();
            b->UnlockVertices();
        }
        if (locked && !uploadEach) {
            locked = b->LockVertices(Buffer::kWrite, 0, 0, CGeometryBuffer::kAllSlots) &&
                     b->LockIndices(Buffer::kWrite, 0, 0);
            b->UnlockIndices();
            b->UnlockVertices();
        }
        if (!locked) {
            state.SkipWithError("the geometry buffer refused a lock");
            break;
        }
        qor::sal::gles::GL().Finish();
    }
    state.SetItemsProcessed(state.iterations() * meshes);
    context.End();
}

void BM_LoadMeshes_UploadPerUnlock(benchmark::State& state) { LoadMeshes(state, true); }
void BM_LoadMeshes_SingleUpload(benchmark::State& state) { LoadMeshes(state, false); }
BENCHMARK(BM_LoadMeshes_UploadPerUnlock)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(BM_LoadMeshes_SingleUpload)->Arg(16)->Arg(64)->Arg(256);

} // namespace

int main(int argc, char** argv)
{
    // glibc's heap keeps its memory for the whole run, the state of a game
    // that has been running a while. With the defaults the peer's time
    // depends on what ran before it in the process: freeing the top of the
    // heap gives memory back whenever the free top passes the trim
    // threshold (128 KiB), and that threshold moves up once any earlier code
    // freed a large mapped block, so the same loop ran between ~30 and
    // ~175 us depending on order and filters. Fixed thresholds, set before
    // anything allocates, put both sides in one state whatever runs first.
    // Every block here stays below the mapping threshold, so no request is
    // served by its own mapping either.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
