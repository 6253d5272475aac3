// Game-data look-ups against std::unordered_map on the same keys.
//  - Settings_GetTReal: the settings provider's read by key (through its
//    index of the store's keys);
//  - Translate_Find: a language table's look-up (through its index of the
//    keys by interned item);
//  - UnorderedMap_*: std::unordered_map keyed by the same interned names,
//    hashed by their stored CRC.
// Every run looks up each key in turn, so all look-ups hit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui/game/LanguageTable.h"
#include "gui/game/Settings.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// Hands the map the CRC each name already carries, so its text is not hashed again. Names that
// share a CRC land in one bucket and are told apart by Name's equality.
struct TNameHash {
    std::size_t operator()(const Name& n) const { return n.GetCRC(); }
};

std::vector<Name> Names(int n, const char* prefix)
{
    // Runs once, on the first call. Each benchmark calls Names() before it makes a Name of its
    // own, such as "Option", so the string manager is started by then.
    static bool started = qor::vyn::CHStrMgr::mHolder.Init();
    (void)started;
    std::vector<Name> names;
    char text[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(text, sizeof text, "%s_%d", prefix, i);
        names.emplace_back(text);
    }
    return names;
}

// Ends the whole process, so a side that reads back something wrong never reports a time.
void Fail(const char* what)
{
    std::fprintf(stderr, "gamedata_bench: %s\n", what);
    std::abort();
}

void BM_Settings_GetTReal(benchmark::State& state)
{
    const std::vector<Name> names = Names(static_cast<int>(state.range(0)), "setting");
    qor::gui::CSettings settings(Name("Option"));
    for (std::size_t i = 0; i < names.size(); ++i) settings.SetTReal(names[i], static_cast<float>(i));
    // Untimed check. The values are small whole numbers (0 to 63 at most), which a float holds
    // exactly, so comparing with != is sound.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (settings.GetTReal(names[i]) != static_cast<float>(i)) Fail("the settings read back another value");
    for (auto _ : state)
        for (const Name& n : names) benchmark::DoNotOptimize(settings.GetTReal(n));
    // One iteration looks up every key, so items are single look-ups: 10 iterations over 64 names
    // count as 640.
    state.SetItemsProcessed(state.iterations() * static_cast<long>(names.size()));
}

void BM_UnorderedMap_Float(benchmark::State& state)
{
    const std::vector<Name> names = Names(static_cast<int>(state.range(0)), "setting");
    std::unordered_map<Name, float, TNameHash> map;
    for (std::size_t i = 0; i < names.size(); ++i) map[names[i]] = static_cast<float>(i);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (map.find(names[i])->second != static_cast<float>(i)) Fail("the map read back another value");
    for (auto _ : state)
        for (const Name& n : names) benchmark::DoNotOptimize(map.find(n)->second);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(names.size()));
}

// A language table of `names`, each text "text of <key>".
struct TTable {
    explicit TTable(const std::vector<Name>& names)
    {
        qor::res::EditRes doc;
        qor::res::EditResRef root = doc.GetRoot();
        qor::res::EditResRef keys = root.AddPair(Name("keys"), qor::res::Array()).mVal;
        qor::res::EditResRef offsets = root.AddPair(Name("offsets"), qor::res::Array()).mVal;
        std::vector<char> data;
        for (const Name& n : names) {
            // Keys and offsets run in parallel: entry i of each describes the same text. The
            // offset is the data size before the text is appended, so key_0 gets 0 and key_1 gets
            // 14, after the 13 characters of "text of key_0" and its terminator.
            if (!keys.Add(n) || !offsets.Add(static_cast<unsigned>(data.size()))) Fail("the table could not be built");
            const std::string text = std::string("text of ") + n.c_str();
            data.insert(data.end(), text.c_str(), text.c_str() + text.size() + 1);
        }
        if (!root.AddPair(Name("data"), qor::res::BinArray(data.data(), 1, static_cast<std::uint32_t>(data.size()))) ||
            !doc.Binarize(binary))
            Fail("the table could not be built");
        const char* reason = nullptr;
        if (!table.Load(qor::res::CResLock(&binary), reason)) Fail(reason);
    }
    // The table was loaded from a lock on binary, so it is reset while binary is still alive. Keep
    // binary declared first: members are destroyed in reverse order.
    ~TTable() { table.Reset(); }
    qor::res::CUnmanagedRes binary;
    qor::gui::CLanguageTable table;
};

void BM_Translate_Find(benchmark::State& state)
{
    const std::vector<Name> names = Names(static_cast<int>(state.range(0)), "key");
    TTable t(names);
    // Adding 8 skips "text of ", leaving the key's own name to compare.
    for (const Name& n : names)
        if (std::strcmp(t.table.Find(n) + 8, n.c_str()) != 0) Fail("the table found another text");
    for (auto _ : state)
        for (const Name& n : names) benchmark::DoNotOptimize(t.table.Find(n));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(names.size()));
}

void BM_UnorderedMap_Text(benchmark::State& state)
{
    const std::vector<Name> names = Names(static_cast<int>(state.range(0)), "key");
    std::vector<std::string> texts;
    // Every text is stored before the map takes a c_str(). A push_back that grows the vector moves
    // the strings, and short ones keep their characters inside the object, so earlier pointers
    // would dangle.
    for (const Name& n : names) texts.push_back(std::string("text of ") + n.c_str());
    std::unordered_map<Name, const char*, TNameHash> map;
    for (std::size_t i = 0; i < names.size(); ++i) map[names[i]] = texts[i].c_str();
    for (const Name& n : names)
        if (std::strcmp(map.find(n)->second + 8, n.c_str()) != 0) Fail("the map found another text");
    for (auto _ : state)
        for (const Name& n : names) benchmark::DoNotOptimize(map.find(n)->second);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(names.size()));
}

BENCHMARK(BM_Settings_GetTReal)->Arg(16)->Arg(64);
// Uses the same key counts as the settings runs, so the times compare size by size.
BENCHMARK(BM_UnorderedMap_Float)->Arg(16)->Arg(64);
BENCHMARK(BM_Translate_Find)->Arg(64)->Arg(512);
BENCHMARK(BM_UnorderedMap_Text)->Arg(64)->Arg(512);

} // namespace

BENCHMARK_MAIN();
