// mimalloc as the peer of the engine allocator's small-block pattern
// (memory_bench) and of the animation runtime's update pattern (kx_bench).
// It has a program of its own because linking it replaces malloc for the
// whole process, every other peer included.
#include <benchmark/benchmark.h>
#include <mimalloc.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "alloc_pattern.h"
#include "kxAttribDataTransformBuffer.h"
#include "update_alloc_pattern.h"

namespace {

void BM_Mimalloc(benchmark::State& state)
{
    benchalloc::RunPattern(
        state, [](unsigned n) { return mi_malloc(n); }, [](void* p) { mi_free(p); });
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

// kx_bench's BM_Alloc_* peers: every block allocated and freed.
void BM_Alloc_Mimalloc(benchmark::State& state)
{
    benchalloc::runUpdates(
        state, KX::AttribDataTransformBuffer::getPosQuatMemoryRequirements(40).size,
        [](const benchalloc::Request& r) { return mi_malloc_aligned(r.size, r.alignment); },
        [](void* p) { mi_free(p); },
        [](const std::vector<benchalloc::Request>&, std::vector<void*>& blocks) {
            for (void*& b : blocks)
                if (b) {
                    mi_free(b);
                    b = nullptr;
                }
        });
}

} // namespace

BENCHMARK(BM_Mimalloc);
BENCHMARK(BM_MimallocFilled);
BENCHMARK(BM_Alloc_Mimalloc);

BENCHMARK_MAIN();
