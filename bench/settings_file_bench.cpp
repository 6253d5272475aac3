// The game's save, "settings.dat", against SQLite on the same keys.
//  - SettingsFile_SaveLoad: the game's save through its start-up library
//    (one document of every provider's block, written to a temporary file,
//    synced and renamed over the old one, mode 0600), then its load into the
//    providers. The providers hold the fifty default settings, the 42
//    achievements' progress (settings of their own) and the game modes'
//    progress block; one setting changes before each save, so every save
//    writes.
//  - SettingsFile_SQLiteWal: SQLite in WAL mode with full sync, every leaf
//    value of the same document as one row (its path as the key), replaced
//    in one transaction and read back with one statement.
// Both sides check once, outside the timing, that what they read back is
// what they wrote.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "BenchRequire.h"
#include "Startup/GameDataFile.h"
#include "Startup/GameDefaults.h"
#include "game/ZFAchievements.h"
#include "game/ZFGameModes.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Settings.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

namespace {

using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

const char kChallenges[] = "{ .challenges [ { .waves [ { } { } { } { } { } ] .challenge_skates [ 300 200 100 50 ]"
                           "  .timeattack_skates [ 10.0 20.0 30.0 40.0 ] }"
                           "  { .waves [ { } { } { } { } { } ] .challenge_skates [ 400 300 200 100 ] }"
                           "  { .waves [ { } { } { } { } { } ] } ] .endurance_skates [ 900 600 300 ] }";

std::string TempFolder()
{
    char pattern[] = "/tmp/qor_settings_bench_XXXXXX";
    const char* made = ::mkdtemp(pattern);
    BenchRequire(made != nullptr, "a temporary folder");
    return std::string(made) + "/";
}

// The runtime, the file system, and the providers the game saves.
struct TGameData {
    TGameData()
    {
        BenchRequire(qor::vyn::Init(nullptr), "the runtime");
        folder = TempFolder();
        qor::vyn::CMemInputStream in(kChallenges, static_cast<unsigned int>(std::strlen(kChallenges)));
        BenchRequire(qor::res::CTextParser::Load(&in, list), "the challenge list");
        modes = new qor::CZFGameModes(qor::res::CResLock(&list), nullptr);
        qorhockey::WriteDefaultSettings(settings);
        for (std::uint32_t n = 0; n < qor::CZFAchievements::kCount; ++n)
            settings.SetTReal(HStr(qor::CZFAchievements::GetWyndellName(n)), static_cast<float>(n % 5) * 25.0f);
        modes->SetSettings(&settings);
        data.SetVersion(10000.0f);
        BenchRequire(data.AddProvider(&settings) && data.AddProvider(modes), "the providers");
        store.mData = &data;
        store.mFiles = qor::vyn::io::CFileSystem::GetInstance();
        store.mFolder = folder.c_str();
    }
    ~TGameData()
    {
        data.End();
        delete modes;
        (void)std::system(("rm -rf '" + folder + "'").c_str());
        qor::vyn::End();
    }
    std::string folder;
    qor::res::CUnmanagedRes list;
    qor::gui::CGameDataManager data{qor::vyn::io::CFileSystem::GetInstance()};
    qor::gui::CSettings settings{HStr("Option")};
    qor::CZFGameModes* modes = nullptr;
    qorhockey::TGameDataStore store;
};

// Every leaf of the saved document as (path, text of its value).
void Flatten(const qor::res::CResLock& node, const std::string& path,
             std::vector<std::pair<std::string, std::string>>& out)
{
    if (node.GetType() == qor::res::eDict) {
        for (std::uint32_t i = 0; i < node.GetCount(); ++i)
            Flatten(node.DictVal(i), path + "/" + node.DictKey(i).AsChar(""), out);
    } else if (node.GetType() == qor::res::eArray && node.GetSize() == 0) {
        for (std::uint32_t i = 0; i < node.GetCount(); ++i)
            Flatten(node.ArrayVal(i), path + "/" + std::to_string(i), out);
    } else if (node.GetType() == qor::res::eString || node.GetType() == qor::res::eId) {
        out.emplace_back(path, node.AsChar(""));
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(node.AsFloat(0.0f)));
        out.emplace_back(path, text);
    }
}

void SaveLoad(TGameData& game, int round)
{
    game.settings.SetTReal(HStr("play_sessions"), static_cast<float>(round));
    BenchRequire(qorhockey::SaveGameDataFile(game.store), "the save");
    BenchRequire(qorhockey::LoadGameDataFile(game.store) == qorhockey::EGameDataLoad::eLoaded, "the load");
}

void BM_SettingsFile_SaveLoad(benchmark::State& state)
{
    TGameData game;
    SaveLoad(game, 1);
    BenchRequire(game.settings.GetTReal(HStr("play_sessions")) == 1.0f &&
                     game.settings.GetTReal(HStr(qor::CZFAchievements::GetWyndellName(3))) == 75.0f,
                 "the save reads back");
    int round = 2;
    for (auto _ : state) SaveLoad(game, round++);
    state.SetLabel(std::to_string(game.settings.GetStore().GetRoot().GetTargetCell()->mCount) + " settings");
}
BENCHMARK(BM_SettingsFile_SaveLoad)->Unit(benchmark::kMicrosecond);

void Exec(sqlite3* db, const char* sql)
{
    BenchRequire(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql);
}

void BM_SettingsFile_SQLiteWal(benchmark::State& state)
{
    std::vector<std::pair<std::string, std::string>> rows;
    std::string folder;
    {
        TGameData game;
        folder = TempFolder();
        qor::res::EditRes doc;
        qor::res::CUnmanagedRes binary;
        BenchRequire(game.data.Save(doc.GetRoot()) && doc.Binarize(binary), "the document");
        Flatten(qor::res::CResLock(&binary), "", rows);
    }
    sqlite3* db = nullptr;
    BenchRequire(sqlite3_open((folder + "settings.db").c_str(), &db) == SQLITE_OK, "the database");
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "PRAGMA synchronous=FULL");
    Exec(db, "CREATE TABLE game (key TEXT PRIMARY KEY, value TEXT)");
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* get = nullptr;
    BenchRequire(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO game VALUES (?, ?)", -1, &put, nullptr) == SQLITE_OK &&
                     sqlite3_prepare_v2(db, "SELECT key, value FROM game", -1, &get, nullptr) == SQLITE_OK,
                 "the statements");
    std::vector<std::pair<std::string, std::string>> read;
    auto round = [&](int n) {
        rows[0].second = std::to_string(n);
        Exec(db, "BEGIN");
        for (const auto& [key, value] : rows) {
            sqlite3_bind_text(put, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            sqlite3_bind_text(put, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
            BenchRequire(sqlite3_step(put) == SQLITE_DONE, "a row written");
            sqlite3_reset(put);
        }
        Exec(db, "COMMIT");
        read.clear();
        while (sqlite3_step(get) == SQLITE_ROW)
            read.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(get, 0)),
                              reinterpret_cast<const char*>(sqlite3_column_text(get, 1)));
        sqlite3_reset(get);
    };
    round(1);
    BenchRequire(read.size() == rows.size(), "the rows read back");
    int n = 2;
    for (auto _ : state) round(n++);
    state.SetLabel(std::to_string(rows.size()) + " rows");
    sqlite3_finalize(put);
    sqlite3_finalize(get);
    sqlite3_close(db);
    (void)std::system(("rm -rf '" + folder + "'").c_str());
}
BENCHMARK(BM_SettingsFile_SQLiteWal)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
