// Interned-name lookup against std::unordered_set<std::string> on the same names.
//
// Hit: every looked-up text is interned (in the set). Miss: none is.
// "Handle" runs build and drop a HashString per text (the engine's common
// path: one lookup, one reference taken and given back); "Find" runs only
// look the text up. A handle built on a missing text interns it and frees
// it again when dropped, which the Create/Release run measures against an
// insert and erase in the set.
#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "vyn/strings/CHStrMgr.h"
#include "vyn/strings/HashString.h"

namespace {

using qor::vyn::CHStrMgr;
using NS = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

constexpr int kNames = 4096;

// Names shaped like the engine's keys: short identifiers and dotted paths.
std::vector<std::string> MakeNames(const char* salt)
{
    static const char* const kStems[] = {"Position",         "gfx_Draw",   "ShowStats", "Anim.Player",
                                         "Data/Levels/Rink", "Stick.Left", "MsgError",  "Top"};
    std::vector<std::string> names;
    names.reserve(kNames);
    char buffer[96];
    for (int i = 0; i < kNames; ++i) {
        std::snprintf(buffer, sizeof(buffer), "%s_%s%d", kStems[i % 8], salt, i);
        names.emplace_back(buffer);
    }
    return names;
}

struct TFixture {
    std::vector<std::string> present = MakeNames("p");
    std::vector<std::string> absent = MakeNames("a");
    std::vector<NS> interned;
    std::unordered_set<std::string> set;

    TFixture()
    {
        BenchRequire(CHStrMgr::mHolder.Init(), "names");
        interned.reserve(present.size());
        for (const std::string& s : present) {
            interned.emplace_back(s.c_str());
            set.insert(s);
        }
    }
};

TFixture& Fixture()
{
    static TFixture f;
    return f;
}

void BM_HashString_HandleHit(benchmark::State& state)
{
    const auto& names = Fixture().present;
    size_t i = 0;
    for (auto _ : state) {
        NS h(names[i].c_str());
        benchmark::DoNotOptimize(h.GetItem());
        if (++i == names.size()) i = 0;
    }
}

void BM_HashString_FindHit(benchmark::State& state)
{
    const auto& names = Fixture().present;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CHStrMgr::mHolder.FindItem(names[i].c_str(), false));
        if (++i == names.size()) i = 0;
    }
}

void BM_UnorderedSet_FindHit(benchmark::State& state)
{
    const auto& names = Fixture().present;
    const auto& set = Fixture().set;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.find(names[i]));
        if (++i == names.size()) i = 0;
    }
}

void BM_HashString_FindMiss(benchmark::State& state)
{
    const auto& names = Fixture().absent;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CHStrMgr::mHolder.FindItem(names[i].c_str(), false));
        if (++i == names.size()) i = 0;
    }
}

void BM_UnorderedSet_FindMiss(benchmark::State& state)
{
    const auto& names = Fixture().absent;
    const auto& set = Fixture().set;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.find(names[i]));
        if (++i == names.size()) i = 0;
    }
}

void BM_HashString_CreateRelease(benchmark::State& state)
{
    const auto& names = Fixture().absent;
    size_t i = 0;
    for (auto _ : state) {
        NS h(names[i].c_str());
        benchmark::DoNotOptimize(h.GetItem());
        if (++i == names.size()) i = 0;
    }
}

void BM_UnorderedSet_InsertErase(benchmark::State& state)
{
    const auto& names = Fixture().absent;
    auto& set = Fixture().set;
    size_t i = 0;
    for (auto _ : state) {
        auto it = set.insert(names[i]).first;
        benchmark::DoNotOptimize(it);
        set.erase(it);
        if (++i == names.size()) i = 0;
    }
}

// Comparing two names: one pointer test against a full text comparison.
void BM_HashString_Equal(benchmark::State& state)
{
    const auto& interned = Fixture().interned;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(interned[i] == interned[(i * 7) % interned.size()]);
        if (++i == interned.size()) i = 0;
    }
}

void BM_StdString_Equal(benchmark::State& state)
{
    const auto& names = Fixture().present;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(names[i] == names[(i * 7) % names.size()]);
        if (++i == names.size()) i = 0;
    }
}

BENCHMARK(BM_HashString_HandleHit);
BENCHMARK(BM_HashString_FindHit);
BENCHMARK(BM_UnorderedSet_FindHit);
BENCHMARK(BM_HashString_FindMiss);
BENCHMARK(BM_UnorderedSet_FindMiss);
BENCHMARK(BM_HashString_CreateRelease);
BENCHMARK(BM_UnorderedSet_InsertErase);
BENCHMARK(BM_HashString_Equal);
BENCHMARK(BM_StdString_Equal);

// Both sides must answer every look-up alike before any figure is worth reading.
bool CheckSameOnce()
{
    TFixture& f = Fixture();
    for (const std::string& s : f.present)
        if (!CHStrMgr::mHolder.FindItem(s.c_str(), false) || !f.set.count(s)) return false;
    for (const std::string& s : f.absent)
        if (CHStrMgr::mHolder.FindItem(s.c_str(), false) || f.set.count(s)) return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!CheckSameOnce()) {
        std::fprintf(stderr, "the interned names and the set disagree\n");
        return EXIT_FAILURE;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
