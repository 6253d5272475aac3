// Property-table lookup against std::unordered_map on the same keys.
//
// Tables are small bags (event parameters, statistics groups, inspection
// properties): the runs use 4 to 256 entries of int values. Every run looks
// up each key of the table in turn, so all lookups hit.
//  - PropTable_FindByName: Find(name, type), the engine's usual lookup (a
//    linear scan comparing interned names and value-type families);
//  - PropTable_FindByDef: Find(definition), a scan over 16-bit indices;
//  - PropTable_GetValue: the typed read most callers use;
//  - UnorderedMap_HashString: std::unordered_map keyed by the same interned
//    names, hashed by their stored CRC (no text hashing);
//  - UnorderedMap_String: std::unordered_map keyed by the names' texts.
#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "vyn/ptable/CPropTable.h"

namespace {

using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

struct TNameHash {
    std::size_t operator()(const Name& n) const { return n.GetCRC(); }
};

struct TKeys {
    std::vector<Name> names;
    std::vector<std::string> texts;
    std::vector<qor::CPropDef> defs;
};

// The registry lives for the whole program.
const TKeys& Keys(int n)
{
    static bool started = [] {
        BenchRequire(qor::vyn::CHStrMgr::mHolder.Init(), "names");
        return qor::CPropHolder::StartGlobal();
    }();
    (void)started;
    static std::unordered_map<int, TKeys> keys;
    TKeys& k = keys[n];
    if (k.names.empty()) {
        for (int i = 0; i < n; ++i) {
            k.names.push_back(qor::CreateStrId("Param_%d", i));
            k.texts.emplace_back(k.names.back().c_str());
            k.defs.emplace_back(k.names.back(), qor::PropTypeOf<int>());
        }
    }
    return k;
}

qor::CPropTable TableOf(const TKeys& k)
{
    qor::CPropTable t;
    for (std::size_t i = 0; i < k.names.size(); ++i) t.Add(k.names[i], static_cast<int>(i));
    return t;
}

void BM_PropTable_FindByName(benchmark::State& state)
{
    const TKeys& k = Keys(static_cast<int>(state.range(0)));
    const qor::CPropTable table = TableOf(k);
    const qor::CPropType* type = qor::PropTypeOf<int>();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Find(k.names[i], type));
        if (++i == k.names.size()) i = 0;
    }
}

void BM_PropTable_FindByDef(benchmark::State& state)
{
    const TKeys& k = Keys(static_cast<int>(state.range(0)));
    const qor::CPropTable table = TableOf(k);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Find(k.defs[i]));
        if (++i == k.defs.size()) i = 0;
    }
}

void BM_PropTable_GetValue(benchmark::State& state)
{
    const TKeys& k = Keys(static_cast<int>(state.range(0)));
    const qor::CPropTable table = TableOf(k);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.GetValue(k.names[i], -1));
        if (++i == k.names.size()) i = 0;
    }
}

void BM_UnorderedMap_HashString(benchmark::State& state)
{
    const TKeys& k = Keys(static_cast<int>(state.range(0)));
    std::unordered_map<Name, int, TNameHash> map;
    for (std::size_t i = 0; i < k.names.size(); ++i) map.emplace(k.names[i], static_cast<int>(i));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(k.names[i]));
        if (++i == k.names.size()) i = 0;
    }
}

void BM_UnorderedMap_String(benchmark::State& state)
{
    const TKeys& k = Keys(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, int> map;
    for (std::size_t i = 0; i < k.texts.size(); ++i) map.emplace(k.texts[i], static_cast<int>(i));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(k.texts[i]));
        if (++i == k.texts.size()) i = 0;
    }
}

// Every side must find the same entry for every key before any figure is
// worth reading: the table's index is the map's value.
bool CheckSameOnce()
{
    for (int n : {4, 16, 64, 256}) {
        const TKeys& k = Keys(n);
        const qor::CPropTable table = TableOf(k);
        std::unordered_map<Name, int, TNameHash> map;
        for (std::size_t i = 0; i < k.names.size(); ++i) map.emplace(k.names[i], static_cast<int>(i));
        for (std::size_t i = 0; i < k.names.size(); ++i) {
            const std::uint32_t found = table.Find(k.names[i], qor::PropTypeOf<int>());
            if (found != i || table.Find(k.defs[i]) != i || table.GetValue(k.names[i], -1) != map.at(k.names[i])) {
                std::fprintf(stderr, "table of %d: key %zu found at %u\n", n, i, found);
                return false;
            }
        }
    }
    return true;
}

#define QOR_PTABLE_SIZES ->RangeMultiplier(4)->Range(4, 256)
BENCHMARK(BM_PropTable_FindByName) QOR_PTABLE_SIZES;
BENCHMARK(BM_PropTable_FindByDef) QOR_PTABLE_SIZES;
BENCHMARK(BM_PropTable_GetValue) QOR_PTABLE_SIZES;
BENCHMARK(BM_UnorderedMap_HashString) QOR_PTABLE_SIZES;
BENCHMARK(BM_UnorderedMap_String) QOR_PTABLE_SIZES;

} // namespace

int main(int argc, char** argv)
{
    if (!CheckSameOnce()) return EXIT_FAILURE;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
