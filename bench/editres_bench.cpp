// Building a large dictionary of an editable resource with AddPair, against
// a DOM builder peer (RapidJSON objects) on the same keys. Each AddPair looks
// its key up among the pairs already there and interns a new id in the
// resource's context, so without the lookup indexes the cost of n pairs grows
// as n^2; the per-pair time staying flat from 1k to 64k pairs shows it does
// not. The peer's AddMember does not look for duplicates at all; its
// FindMember-then-add variant is what matches AddPair's contract and is the
// peer of the add row in bench/run.sh.
#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "res/EditRes.h"
#include "vyn/strings/CHStrMgr.h"

#if __has_include(<rapidjson/document.h>)
#include <rapidjson/document.h>
#define QOR_HAVE_RAPIDJSON 1
#endif

namespace {

using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

const std::vector<std::string>& Keys(std::size_t n)
{
    static std::vector<std::string> keys;
    while (keys.size() < n) keys.push_back("setting_" + std::to_string(keys.size()));
    return keys;
}

void EditResAddPair(benchmark::State& state)
{
    BenchRequire(qor::vyn::CHStrMgr::mHolder.Init(), "names");
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto& texts = Keys(n);
    std::vector<HStr> keys;
    for (std::size_t i = 0; i < n; ++i) keys.emplace_back(texts[i].c_str());
    for (auto _ : state) {
        qor::res::EditRes res;
        qor::res::EditResRef root = res.GetRoot();
        bool added = true;
        for (std::size_t i = 0; i < n; ++i) added = root.AddPair(keys[i], static_cast<unsigned>(i)).mSuccess && added;
        if (!added) {
            state.SkipWithError("a pair was refused");
            break;
        }
        benchmark::DoNotOptimize(res.mCells.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(EditResAddPair)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

// Replacing every value of a built dictionary: lookups only.
void EditResFindExisting(benchmark::State& state)
{
    BenchRequire(qor::vyn::CHStrMgr::mHolder.Init(), "names");
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto& texts = Keys(n);
    std::vector<HStr> keys;
    for (std::size_t i = 0; i < n; ++i) keys.emplace_back(texts[i].c_str());
    qor::res::EditRes res;
    qor::res::EditResRef root = res.GetRoot();
    std::vector<qor::res::EditResRef> keyCells;
    for (std::size_t i = 0; i < n; ++i) keyCells.push_back(root.AddPair(keys[i], 1u).mKey);
    for (auto _ : state)
        for (const auto& k : keyCells) benchmark::DoNotOptimize(root.Find(k).mOffset);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(EditResFindExisting)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

#ifdef QOR_HAVE_RAPIDJSON
void RapidJsonAddMember(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto& keys = Keys(n);
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.SetObject();
        auto& alloc = doc.GetAllocator();
        for (std::size_t i = 0; i < n; ++i)
            doc.AddMember(rapidjson::StringRef(keys[i].c_str()), rapidjson::Value(static_cast<unsigned>(i)), alloc);
        benchmark::DoNotOptimize(doc.MemberCount());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(RapidJsonAddMember)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

// AddPair refuses a key already there; with RapidJSON that takes a
// FindMember (a linear scan) before each AddMember.
void RapidJsonFindThenAdd(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto& keys = Keys(n);
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.SetObject();
        auto& alloc = doc.GetAllocator();
        for (std::size_t i = 0; i < n; ++i)
            if (doc.FindMember(keys[i].c_str()) == doc.MemberEnd())
                doc.AddMember(rapidjson::StringRef(keys[i].c_str()), rapidjson::Value(static_cast<unsigned>(i)), alloc);
        benchmark::DoNotOptimize(doc.MemberCount());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(RapidJsonFindThenAdd)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond);

// The peer of EditResFindExisting: every key of a built object looked up
// (FindMember) and its value replaced.
void RapidJsonFindExisting(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto& keys = Keys(n);
    rapidjson::Document doc;
    doc.SetObject();
    auto& alloc = doc.GetAllocator();
    for (std::size_t i = 0; i < n; ++i)
        doc.AddMember(rapidjson::StringRef(keys[i].c_str()), rapidjson::Value(1u), alloc);
    for (auto _ : state)
        for (std::size_t i = 0; i < n; ++i) {
            auto it = doc.FindMember(keys[i].c_str());
            if (it == doc.MemberEnd()) {
                state.SkipWithError("a key was not found");
                return;
            }
            it->value.SetUint(static_cast<unsigned>(i));
            benchmark::DoNotOptimize(it);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(RapidJsonFindExisting)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
