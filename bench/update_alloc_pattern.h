#pragma once
// One network update's allocation pattern of the animation runtime, shared by
// kx_bench (its allocators and glibc) and mimalloc_bench (mimalloc, which has
// a program of its own because linking it replaces malloc process-wide).
//
// Per update the tasks create a few hundred small attributes of a handful of
// formats (32, 48, 64 and 240 bytes at 16) and some poses (one
// transform-buffer format at 128), give back most poses within the update,
// and everything else dies with the update. items/s count one block.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace benchalloc {

struct Request {
    std::uint32_t size;
    std::uint32_t alignment;
    bool pose;     // a transform buffer
    bool freeSoon; // given back within the update
};

// `poseSize`: the transform buffer of a 40-bone rig.
inline std::vector<Request> updatePattern(std::uint32_t poseSize)
{
    static const std::uint32_t small[] = {32, 48, 64, 32, 240, 48, 32, 64};
    std::vector<Request> r;
    unsigned x = 2024;
    for (int i = 0; i < 320; ++i) {
        x = x * 1103515245u + 12345u;
        if (i % 8 == 3)
            r.push_back({poseSize, 128, true, (x >> 16) % 4 != 0});
        else
            r.push_back({small[(x >> 16) % 8], 16, false, false});
    }
    return r;
}

// One update: allocate in order, give back the "free soon" poses two
// requests later (as a blend task frees its inputs), then end the update.
template <typename Alloc, typename Free, typename EndUpdate>
void runUpdates(benchmark::State& state, std::uint32_t poseSize, Alloc alloc, Free release, EndUpdate endUpdate)
{
    const std::vector<Request> pattern = updatePattern(poseSize);
    std::vector<void*> blocks(pattern.size());
    // Checked once: every block arrives aligned.
    for (size_t i = 0; i < pattern.size(); ++i) {
        blocks[i] = alloc(pattern[i]);
        if (!blocks[i] || reinterpret_cast<std::uintptr_t>(blocks[i]) % pattern[i].alignment != 0) {
            state.SkipWithError("allocator failed the pattern");
            return;
        }
    }
    endUpdate(pattern, blocks);
    for (auto _ : state) {
        for (size_t i = 0; i < pattern.size(); ++i) {
            blocks[i] = alloc(pattern[i]);
            static_cast<std::uint8_t*>(blocks[i])[0] = std::uint8_t(i);
            if (i >= 2 && pattern[i - 2].pose && pattern[i - 2].freeSoon) {
                release(blocks[i - 2]);
                blocks[i - 2] = nullptr;
            }
        }
        benchmark::DoNotOptimize(blocks.data());
        endUpdate(pattern, blocks);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(pattern.size()));
}

} // namespace benchalloc
