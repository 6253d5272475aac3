#pragma once
// The small-block pattern every allocator benchmark runs: a batch of 256
// blocks of mixed sizes (16..256 bytes) allocated and touched, then freed
// odd slots first and even ones after, so freed blocks are not all
// neighbours. Items count one alloc+free pair.
#include <benchmark/benchmark.h>

#include <vector>

namespace benchalloc {

constexpr int kBatch = 256;

inline std::vector<unsigned> Sizes()
{
    std::vector<unsigned> s(kBatch);
    unsigned x = 12345;
    for (int i = 0; i < kBatch; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = 16 + (x >> 16) % 241; // 16..256 bytes
    }
    return s;
}

template <class AllocFn, class FreeFn> void RunPattern(benchmark::State& state, AllocFn alloc, FreeFn release)
{
    const std::vector<unsigned> sizes = Sizes();
    std::vector<void*> blocks(kBatch);
    // Every block must be real before any figure is worth reading.
    for (int i = 0; i < kBatch; ++i) {
        blocks[i] = alloc(sizes[i]);
        if (!blocks[i]) {
            state.SkipWithError("allocation failed");
            for (int k = 0; k < i; ++k) release(blocks[k]);
            return;
        }
    }
    for (int i = 0; i < kBatch; ++i) release(blocks[i]);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            blocks[i] = alloc(sizes[i]);
            static_cast<char*>(blocks[i])[0] = char(i);
        }
        benchmark::DoNotOptimize(blocks.data());
        benchmark::ClobberMemory();
        for (int i = 1; i < kBatch; i += 2) release(blocks[i]);
        for (int i = 0; i < kBatch; i += 2) release(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

} // namespace benchalloc
