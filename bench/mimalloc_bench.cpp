// mimalloc as the peer of the runtime allocator's small-block benchmark
// (memory_bench). It has a program of its own because linking it replaces
// malloc for the whole process: here both runs are mimalloc, once through
// its own entry points and once through plain malloc as its users see it.
#include <benchmark/benchmark.h>
#include <mimalloc.h>

#include <cstdlib>
#include <cstring>

#include "alloc_pattern.h"

namespace {

void BM_Mimalloc(benchmark::State& state)
{
    benchalloc::RunPattern(state, [](unsigned n) { return mi_malloc(n); }, [](void* p) { mi_free(p); });
}

// With the engine's 0xFF fill of every new block, like memory_bench's
// BM_Glibc_MallocFilled.
void BM_MimallocFilled(benchmark::State& state)
{
    benchalloc::RunPattern(
        state,
        [](unsigned n) {
            void* p = mi_malloc(n);
            if (p) std::memset(p, 0xFF, n);
            return p;
        },
        [](void* p) { mi_free(p); });
}

} // namespace

BENCHMARK(BM_Mimalloc);
BENCHMARK(BM_MimallocFilled);

BENCHMARK_MAIN();
