// CRC-32 of the engine against zlib's crc32 on the same buffers. Each size is
// run by both in one binary so the ratio reads off a single run.
#include "vyn/strings/crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<unsigned char> MakeBuffer(std::size_t n)
{
    std::vector<unsigned char> b(n);
    unsigned int x = 0x2545F491u;
    for (auto& c : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<unsigned char>(x);
    }
    return b;
}

// Both implementations must agree before any figure is worth reading.
bool CheckEqualOnce()
{
    for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 256u, 65536u, 65537u}) {
        const auto b = MakeBuffer(n);
        const unsigned int ours = qor::vyn::ComputeCRC32(b.data(), static_cast<unsigned int>(n));
        const unsigned long peer = crc32(0L, b.data(), static_cast<uInt>(n));
        if (ours != peer) {
            std::fprintf(stderr, "crc mismatch at %zu bytes: %08x vs %08lx\n", n, ours, peer);
            return false;
        }
    }
    return true;
}

void BM_QorCRC32(benchmark::State& state)
{
    const auto b = MakeBuffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qor::vyn::ComputeCRC32(b.data(), static_cast<unsigned int>(b.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ZlibCRC32(benchmark::State& state)
{
    const auto b = MakeBuffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, b.data(), static_cast<uInt>(b.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The case-blind text key of names: the hot path of name interning.
void BM_QorCRC32Lower(benchmark::State& state)
{
    std::vector<char> text(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>("Bone_Left/Hand"[i % 14]);
    unsigned int len = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(qor::vyn::ComputeCRC32Lower(text.data(), text.data() + text.size(), len));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(BM_QorCRC32)->Arg(16)->Arg(256)->Arg(64 << 10);
BENCHMARK(BM_ZlibCRC32)->Arg(16)->Arg(256)->Arg(64 << 10);
BENCHMARK(BM_QorCRC32Lower)->Arg(16)->Arg(256)->Arg(64 << 10);

int main(int argc, char** argv)
{
    if (!CheckEqualOnce()) return EXIT_FAILURE;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
