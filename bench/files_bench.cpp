// The files layer's hot paths against their peers on the same input: MD5
// digests against OpenSSL, compressed-stream writing and reading against raw
// zlib at the same level. Each pair runs in one binary so the ratio reads off
// a single run.
#include "sal/streams/CompressedOutputStream.h"
#include "vyn/streams/CompressedInputStream.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/streams/CMD5.h"

#include <benchmark/benchmark.h>
#include <zlib.h>
#if QOR_HAVE_OPENSSL
// The one-call MD5() is what a user hashing a short buffer calls; OpenSSL 3
// marks it deprecated in favour of EVP, which sets up a context per call.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/md5.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Text-like data: words from a small vocabulary with some noise, the kind of
// content packages hold (resource documents, scripts, meshes in between).
std::vector<unsigned char> MakeData(std::size_t n)
{
    // Eight entries, matching the `x % 8` below.
    static const char* words[] = {"Position ", "Rotation ", "Scale ", "Texture ", "0.25 ", "1.0 ", "{ ", "} "};
    std::vector<unsigned char> data;
    data.reserve(n);
    // A fixed seed makes the bytes depend on n alone, so both sides of a pair, each calling
    // MakeData for itself, get identical input. The seed must not be 0, since the xorshift steps
    // would then yield 0 for ever.
    unsigned int x = 0x2545F491u;
    while (data.size() < n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // About one draw in five adds a single noise byte in place of a word, which keeps the data
        // from compressing unrealistically well.
        if (x % 5 == 0) {
            data.push_back(static_cast<unsigned char>(x >> 8));
            continue;
        }
        // The size test inside the loop cuts the last word short, so the result is exactly n
        // bytes; n of 0 gives an empty vector.
        for (const char* w = words[x % 8]; *w && data.size() < n; ++w) data.push_back(static_cast<unsigned char>(*w));
    }
    return data;
}

// 262144 bytes: the 1 MiB inputs below are four times this size, the 16 KiB ones a sixteenth of
// it.
constexpr unsigned int kBlockSize = 0x40000; // what the package data files use

// --- MD5 -------------------------------------------------------------------

void BM_QorMD5(benchmark::State& state)
{
    const auto data = MakeData(static_cast<std::size_t>(state.range(0)));
    qor::vyn::THashValue<4> digest;
    for (auto _ : state) {
        qor::vyn::ComputeMD5(data.data(), static_cast<unsigned int>(data.size()), digest);
        benchmark::DoNotOptimize(digest);
    }
    // Total bytes hashed over all iterations, which the library turns into a rate that can be
    // compared across input sizes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

#if QOR_HAVE_OPENSSL
void BM_OpenSSLMD5(benchmark::State& state)
{
    const auto data = MakeData(static_cast<std::size_t>(state.range(0)));
    unsigned char digest[MD5_DIGEST_LENGTH];
    for (auto _ : state) {
        MD5(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Both must agree before any figure is worth reading.
bool CheckMD5Once()
{
    // The sizes sit around MD5's padding edges. At 55 bytes the 0x80 mark and the 8-byte length
    // just fill one 64-byte block, while 56 pushes the length into a second. 64 is a whole block,
    // and 65537 is 1024 blocks and one byte.
    for (std::size_t n : {0u, 1u, 55u, 56u, 64u, 1000u, 65537u}) {
        const auto data = MakeData(n);
        unsigned char ours[16];
        qor::vyn::CMD5 md5;
        md5.AddData(data.data(), static_cast<unsigned int>(n));
        md5.GetHash(ours);
        unsigned char peer[MD5_DIGEST_LENGTH];
        MD5(data.data(), n, peer);
        if (std::memcmp(ours, peer, 16) != 0) {
            std::fprintf(stderr, "md5 mismatch at %zu bytes\n", n);
            return false;
        }
    }
    return true;
}
#else
// Without OpenSSL there is no peer to compare with, so the timings go ahead unchecked.
bool CheckMD5Once() { return true; }
#endif

// --- Compressed streams ------------------------------------------------------

void BM_QorCompressedWrite(benchmark::State& state)
{
    const auto data = MakeData(static_cast<std::size_t>(state.range(0)));
    const bool fast = state.range(1) == 1;
    // Made once outside the loop, with 1024 bytes to spare over the input, so that growing the
    // buffer stays out of the timing as far as possible.
    qor::vyn::CDynamicMemOutputStream out(static_cast<unsigned int>(data.size() + 1024));
    for (auto _ : state) {
        // Starts each iteration's output from the beginning. Otherwise the runs would pile up, and
        // the ratio below would count all of them instead of the last.
        out.mSize = 0;
        qor::vyn::CCompressedOutputStream writer(&out, kBlockSize, fast);
        writer.Write(data.data(), static_cast<unsigned int>(data.size()));
        writer.Reset(nullptr, fast);
        benchmark::DoNotOptimize(out.mData);
    }
    state.counters["ratio"] = static_cast<double>(out.mSize) / static_cast<double>(data.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The second argument picks the level: 1 gives level 1, 0 gives level 9. compressBound sizes the
// buffer for the worst case, so the output fits even if the data does not shrink.
void BM_ZlibDeflate(benchmark::State& state)
{
    const auto data = MakeData(static_cast<std::size_t>(state.range(0)));
    const int level = state.range(1) == 1 ? 1 : 9;
    std::vector<unsigned char> out(compressBound(static_cast<uLong>(data.size())));
    uLongf size = 0;
    for (auto _ : state) {
        // compress2 reads `size` as the room available and overwrites it with the compressed
        // length, so it is restored before each call. After the loop it holds the last length,
        // which the ratio uses.
        size = static_cast<uLongf>(out.size());
        compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(data.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_QorCompressedRead(benchmark::State& state)
{
    const auto data = MakeData(static_cast<std::size_t>(state.range(0)));
    qor::vyn::CDynamicMemOutputStream packed;
    {
        // The inner scope destroys the writer before `packed` is read, so the loop below does not
        // see a stream still being written.
        qor::vyn::CCompressedOutputStream writer(&packed, kBlockSize, state.range(1) == 1);
        writer.Write(data.data(), static_cast<unsigned int>(data.size()));
    }
    std::vector<unsigned char> out(data.size());
    for (auto _ : state) {
        // A new source and reader each time, so every iteration decodes from the start; their
        // set-up is part of what is timed.
        qor::vyn::CMemInputStream source(packed.mData, packed.mSize);
        qor::vyn::CCompressedInputStream reader(&source);
        unsigned int total = 0;
        // Each read continues where the last one ended and asks for the room left. If the first
        // returned 262144 of 1048576 bytes, the next would ask for 786432 at that offset. A return
        // of 0 ends the loop.
        while (unsigned int n = reader.Read(out.data() + total, static_cast<unsigned int>(out.size()) - total))
            total += n;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ZlibInflate(benchmark::State& state)
{
    const auto data = MakeData(static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> packed(compressBound(static_cast<uLong>(data.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    // Packed once before the timing. `packedSize` goes in as the buffer's capacity and comes out
    // as the stream's length, which uncompress needs.
    compress2(packed.data(), &packedSize, data.data(), static_cast<uLong>(data.size()), state.range(1) == 1 ? 1 : 9);
    std::vector<unsigned char> out(data.size());
    for (auto _ : state) {
        // Reset for the same reason as in BM_ZlibDeflate: uncompress takes the capacity here and
        // writes back the decoded length.
        uLongf size = static_cast<uLongf>(out.size());
        uncompress(out.data(), &size, packed.data(), packedSize);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(BM_QorMD5)->Arg(64)->Arg(4096)->Arg(1 << 20);
#if QOR_HAVE_OPENSSL
BENCHMARK(BM_OpenSSLMD5)->Arg(64)->Arg(4096)->Arg(1 << 20);
#endif
// Arguments: input size, then 1 for the fast level (1) or 0 for level 9.
BENCHMARK(BM_QorCompressedWrite)->Args({1 << 20, 1})->Args({1 << 20, 0})->Args({16 << 10, 1});
// The same argument sets as the line above, so each row has its peer at equal size and level.
BENCHMARK(BM_ZlibDeflate)->Args({1 << 20, 1})->Args({1 << 20, 0})->Args({16 << 10, 1});
// Reading is timed on streams packed at the fast level, for both this and the zlib row below.
BENCHMARK(BM_QorCompressedRead)->Args({1 << 20, 1})->Args({16 << 10, 1});
BENCHMARK(BM_ZlibInflate)->Args({1 << 20, 1})->Args({16 << 10, 1});

int main(int argc, char** argv)
{
    // Runs before the benchmark library sees the arguments, so a digest mismatch ends the program
    // with status 1 and no figures, whatever was asked for.
    if (!CheckMD5Once()) return 1;
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv; anything left over is reported and stops
    // the run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
