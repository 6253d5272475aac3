// The runtime allocator's small-block alloc/free against glibc malloc on the
// same pattern (alloc_pattern.h). mimalloc, the other peer, runs the same
// pattern in mimalloc_bench: linked in here it would replace malloc for this
// whole process, glibc's peers and the system pool included.
//
// Note what the engine allocator does on top of a bare heap: one lock around
// its bookkeeping, per-pool and global statistics, a 32-byte header, the
// owner's block map updated on alloc and asked on free, and the 0xFF fill of
// every new block. BM_Glibc_MallocFilled is the nearest like-for-like peer.
#include "vyn/mem/memory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "alloc_pattern.h"

namespace {

using benchalloc::RunPattern;

void BM_Qor_SystemPool(benchmark::State& state)
{
    qor::vyn::mem::Init();
    RunPattern(
        state, [](unsigned n) { return qor::vyn::mem::Alloc(n, qor::vyn::mem::kDefaultCategory); },
        [](void* p) { qor::vyn::mem::Free(p); });
}

void BM_Qor_MemorySpacePool(benchmark::State& state)
{
    static const bool sAdded = qor::vyn::mem::AddPool(20, "BenchSpace", 0, 4u << 20, -1, -1, -1, 0, -1, 0xFFFFFFFFu);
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
    RunPattern(
        state, [](unsigned n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

void BM_Glibc_MallocFilled(benchmark::State& state)
{
    RunPattern(
        state,
        [](unsigned n) {
            void* p = std::malloc(n);
            if (p) std::memset(p, 0xFF, n);
            return p;
        },
        [](void* p) { std::free(p); });
}

} // namespace

BENCHMARK(BM_Qor_SystemPool);
BENCHMARK(BM_Qor_MemorySpacePool);
BENCHMARK(BM_Glibc_Malloc);
BENCHMARK(BM_Glibc_MallocFilled);

BENCHMARK_MAIN();
