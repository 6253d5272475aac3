// The runtime allocator's small-block alloc/free against glibc malloc and
// mimalloc on the same pattern. Each benchmark allocates a batch
// of small blocks of mixed sizes (16..256 bytes), touches each, then frees
// them in an interleaved order; items/s count one alloc+free pair.
//
// Note what the engine allocator does on top of a bare heap: one lock around
// its bookkeeping, per-pool and global statistics, a 32-byte header, the
// owner's block map updated on alloc and asked on free, and the 0xFF fill of
// every new block. BM_Glibc_MallocFilled is the nearest like-for-like peer.
#include "vyn/mem/memory.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <vector>

#ifdef QOR_HAVE_MIMALLOC
#include <mimalloc.h>
#endif

// When the program links mimalloc's shared library, the plain malloc symbol
// resolves to mimalloc process-wide (the system pool then sits on mimalloc
// too). glibc's own allocator stays reachable under these names.
extern "C" void* __libc_malloc(size_t);
extern "C" void __libc_free(void*);

namespace {

constexpr int kBatch = 256;

std::vector<unsigned> Sizes()
{
    std::vector<unsigned> s(kBatch);
    unsigned x = 12345;
    for (int i = 0; i < kBatch; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = 16 + (x >> 16) % 241;  // 16..256 bytes
    }
    return s;
}

template <class AllocFn, class FreeFn>
void RunPattern(benchmark::State& state, AllocFn alloc, FreeFn release)
{
    const std::vector<unsigned> sizes = Sizes();
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            blocks[i] = alloc(sizes[i]);
            static_cast<char*>(blocks[i])[0] = char(i);
        }
        benchmark::DoNotOptimize(blocks.data());
        // Free odd slots first, then even ones, so freed blocks are not all neighbours.
        for (int i = 1; i < kBatch; i += 2) release(blocks[i]);
        for (int i = 0; i < kBatch; i += 2) release(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Qor_SystemPool(benchmark::State& state)
{
    qor::vyn::mem::Init();
    RunPattern(
        state, [](unsigned n) { return qor::vyn::mem::Alloc(n, qor::vyn::mem::kDefaultCategory); },
        [](void* p) { qor::vyn::mem::Free(p); });
}

void BM_Qor_MemorySpacePool(benchmark::State& state)
{
    static const bool sAdded =
        qor::vyn::mem::AddPool(20, "BenchSpace", 0, 4u << 20, -1, -1, -1, 0, -1, 0xFFFFFFFFu);
    if (!sAdded) {
        state.SkipWithError("pool 20 could not be added");
        return;
    }
    RunPattern(
        state, [](unsigned n) { return qor::vyn::mem::Alloc(n, 20); }, [](void* p) { qor::vyn::mem::Free(p); });
}

void BM_Glibc_Malloc(benchmark::State& state)
{
    // Same work as the engine's contract (the 0xFF fill) is not added here:
    // this is the bare heap the system pool sits on.
    RunPattern(state, [](unsigned n) { return __libc_malloc(n); }, [](void* p) { __libc_free(p); });
}

void BM_Glibc_MallocFilled(benchmark::State& state)
{
    RunPattern(
        state,
        [](unsigned n) {
            void* p = __libc_malloc(n);
            std::memset(p, 0xFF, n);
            return p;
        },
        [](void* p) { __libc_free(p); });
}

#ifdef QOR_HAVE_MIMALLOC
void BM_Mimalloc(benchmark::State& state)
{
    RunPattern(state, [](unsigned n) { return mi_malloc(n); }, [](void* p) { mi_free(p); });
}
#endif

} // namespace

BENCHMARK(BM_Qor_SystemPool);
BENCHMARK(BM_Qor_MemorySpacePool);
BENCHMARK(BM_Glibc_Malloc);
BENCHMARK(BM_Glibc_MallocFilled);
#ifdef QOR_HAVE_MIMALLOC
BENCHMARK(BM_Mimalloc);
#endif

BENCHMARK_MAIN();
