// The skater's character through qbundle: the bundle and clips built from
// the description against copying the same bytes (what writing them costs at
// the least), and the built bundle loaded and located by the runtime against
// a plain read and copy of it (target: at most 1.5 times).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BundleBuild.h"
#include "BundleDesc.h"
#include "KxNodeNetwork.h"
#include "KxPlainHost.h"
#include "ToolIO.h"
#include "kxAssetRecords.h"
#include "kxManager.h"
#include "kxSimpleBundle.h"

namespace {

using namespace qor::tools;

const std::string& Description()
{
    // Filled on the first call and kept for the whole run. Ready() reaches it through Built()
    // before a timed loop starts, so reading the file is never part of a measurement.
    static const std::string text = [] {
        std::vector<unsigned char> bytes;
        (void)ReadWholeFile(QOR_SOURCE_DIR "/data/pak/skater/skater.qbundle", bytes);
        return std::string(bytes.begin(), bytes.end());
    }();
    return text;
}

const TBuiltCharacter& Built()
{
    // One shared build serves the copy and load benchmarks, which hold references into it across
    // their loops. A failure prints its reason here, once.
    static const TBuiltCharacter built = [] {
        TBuiltCharacter out;
        TBundleDesc desc;
        TDescError error;
        if (!ReadBundleDesc(Description(), desc, error) || !BuildCharacter(desc, out, error))
            std::fprintf(stderr, "the skater does not build: %s\n", error.mReason.c_str());
        return out;
    }();
    return built;
}

bool Ready(benchmark::State& state)
{
    // The engine starts once, before the first build: the short circuit below means Built() is not
    // called if the start failed. A true result also promises that mFiles[0] exists, which the
    // load and read benchmarks index without a further test.
    static const bool started = StartEngine();
    if (!started || Built().mFiles.empty()) {
        state.SkipWithError("the skater does not build");
        return false;
    }
    return true;
}

void BM_BuildSkater(benchmark::State& state)
{
    if (!Ready(state)) return;
    for (auto _ : state) {
        // Fresh objects each pass, so parsing the text, building and freeing the results are all
        // timed.
        TBundleDesc desc;
        TDescError error;
        TBuiltCharacter out;
        if (!ReadBundleDesc(Description(), desc, error) || !BuildCharacter(desc, out, error))
            state.SkipWithError(("build failed: " + error.mReason).c_str());
        benchmark::DoNotOptimize(out.mFiles.data());
    }
}
BENCHMARK(BM_BuildSkater);

// Peer: the same output bytes copied into fresh buffers.
void BM_CopySkaterBytes(benchmark::State& state)
{
    if (!Ready(state)) return;
    for (auto _ : state) {
        std::vector<std::vector<std::uint8_t>> copies;
        // Each file takes its own allocation and copy, the clips as well as the bundle.
        for (const TBuiltFile& f : Built().mFiles) copies.emplace_back(f.mBytes);
        benchmark::DoNotOptimize(copies.data());
    }
}
BENCHMARK(BM_CopySkaterBytes);

// Each record of the bundle copied into an aligned block, as a loader holds it.
template <typename Each> bool ForEachRecord(const std::vector<std::uint8_t>& bundle, Each each)
{
    KX::UTILS::SimpleBundleReader reader(bundle.data(), std::uint32_t(bundle.size()));
    std::uint32_t type = 0, id = 0, size = 0;
    const std::uint8_t* guid = nullptr;
    void* payload = nullptr;
    // The loop ends both at the end of the bundle and on damaged data, so isCorrupt() tells them
    // apart afterwards. The callback receives its own block by value and stops the walk by
    // returning false.
    while (reader.readNextObject(type, id, guid, payload, size))
        if (!each(type, id, kxtest::NodeBlock(payload, size), size)) return false;
    return !reader.isCorrupt();
}

void BM_LoadAndLocateSkater(benchmark::State& state)
{
    if (!Ready(state)) return;
    kxtest::PlainHost host;
    bool started = false;
    if (!kxtest::startRuntimeWithNodeLibrary(host, started)) {
        // A start can fail after the runtime itself is up; the flag says whether it still has to
        // be shut down.
        if (started) (void)KX::Manager::termKalvexLib();
        state.SkipWithError("the runtime does not start");
        return;
    }
    const std::vector<std::uint8_t>& bundle = Built().mFiles[0].mBytes;
    for (auto _ : state) {
        struct TLive {
            std::uint32_t mType, mId;
            kxtest::NodeBlock mBlock;
        };
        std::vector<TLive> live;
        const bool ok = ForEachRecord(
            bundle, [&](std::uint32_t type, std::uint32_t id, kxtest::NodeBlock block, std::uint32_t size) {
                if (!KX::locateAssetRecord(type, block.data(), size)) return false;
                // Registered after locating. If this is refused, the record is not yet in the live
                // list, so the cleanup below would miss it and its locating is undone here.
                if (!KX::Manager::registerObject(block.data(), type, std::int32_t(id))) {
                    (void)KX::dislocateAssetRecord(type, block.data());
                    return false;
                }
                // The registered address was taken before this move, so moving a block, here or
                // when the vector grows, must leave its data() unchanged.
                live.push_back({type, id, std::move(block)});
                return true;
            });
        if (!ok) state.SkipWithError("a record was refused");
        // Runs after a refusal too: if the third record is refused, the second and then the first
        // are taken down. Every pass registers the same ids, so they must be free again before the
        // next one. This teardown is part of the measured time.
        for (auto it = live.rbegin(); it != live.rend(); ++it) {
            (void)KX::Manager::unregisterObject(std::int32_t(it->mId));
            (void)KX::dislocateAssetRecord(it->mType, it->mBlock.data());
        }
    }
    (void)KX::Manager::termKalvexLib();
}
BENCHMARK(BM_LoadAndLocateSkater);

// Peer: the same records read and copied into aligned blocks, nothing more.
void BM_ReadAndCopySkater(benchmark::State& state)
{
    if (!Ready(state)) return;
    const std::vector<std::uint8_t>& bundle = Built().mFiles[0].mBytes;
    for (auto _ : state) {
        std::vector<kxtest::NodeBlock> blocks;
        (void)ForEachRecord(bundle, [&](std::uint32_t, std::uint32_t, kxtest::NodeBlock block, std::uint32_t) {
            // Blocks are kept until the pass ends, as the loading benchmark keeps its own, so both
            // hold the whole bundle's records at once.
            blocks.push_back(std::move(block));
            return true;
        });
        benchmark::DoNotOptimize(blocks.data());
    }
}
BENCHMARK(BM_ReadAndCopySkater);

} // namespace

BENCHMARK_MAIN();
