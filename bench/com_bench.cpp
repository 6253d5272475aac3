// The community layer against its peers, on the same rows in one program:
//
// - a 128-row leaderboard answer written with the schema's writers,
//   binarized, and built into a CLeaderboard (rows tied to the system's
//   users), against RapidJSON writing the same rows as JSON text and parsing
//   them back into plain structs;
// - 512 offline score reports stored one after another, the whole report
//   file rewritten (and replaced durably) each time, against SQLite inserting
//   the same entries one committed row at a time (reported only).
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchRequire.h"
#include "com/CLeaderboard.h"
#include "com/CReportOffLine.h"
#include "com/ComParams.h"
#include "com/ScratchDocument.h"
#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "res/util_io.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// Both leaderboard benchmarks write this many rows. They check the row at kRows - 1 afterwards, so
// it must be at least 1.
constexpr int kRows = 128;
constexpr int kReports = 512;

// A function-local static makes Init run once however many benchmarks call this; later calls only
// test the stored result again. The benchmarks that use HStr call it before making their first
// one.
void StartNames()
{
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init();
    BenchRequire(sStarted, "string manager");
}

// ---------------------------------------------------------------- rows

struct TRow {
    std::string mPlayerId;
    std::string mNick;
    bool mFriend = false;
    long long mValue = 0;
    std::string mFormatted;
    int mRank = 0;
    long long mDate = 0;
};

// Built on the first call and then shared by reference. The benchmarks make that call ahead of
// their timed loops, so building the rows is not measured.
const std::vector<TRow>& Rows()
{
    static const std::vector<TRow> sRows = [] {
        std::vector<TRow> rows;
        for (int i = 0; i < kRows; ++i) {
            TRow r;
            // The step of 7919 keeps the ids distinct: i = 2 gives "player_115838" and i = 127
            // gives "player_1105713".
            r.mPlayerId = "player_" + std::to_string(100000 + i * 7919);
            r.mNick = "Skater number " + std::to_string(i);
            r.mFriend = i % 5 == 0;
            // Values fall as i grows, in step with the rising rank. They go from 5000000000 down
            // to 4998432185 at i = 127, all beyond 32 bits, so the type has to stay long long.
            r.mValue = 5000000000LL - i * 12345LL;
            r.mFormatted = std::to_string(r.mValue) + " pts";
            r.mRank = i + 1;
            r.mDate = 3900000000LL + i;
            rows.push_back(r);
        }
        return rows;
    }();
    return sRows;
}

// The row names interned once, as a back end keeps its answer's texts.
struct TRowNames {
    HStr mPlayerId, mNick, mFormatted;
};
// Entry i belongs to Rows()[i], and the leaderboard loop reads both with the same index. The first
// call makes HStr objects, so StartNames must have run before it.
const std::vector<TRowNames>& RowNames()
{
    static const std::vector<TRowNames> sNames = [] {
        std::vector<TRowNames> names;
        for (const TRow& r : Rows())
            names.push_back({HStr(r.mPlayerId.c_str()), HStr(r.mNick.c_str()), HStr(r.mFormatted.c_str())});
        return names;
    }();
    return sNames;
}

// A system keeping the users answers name, found by id through a hash map
// as a back end with many users would.
class CUser : public com::IUser {
public:
    CUser(const HStr& id, const HStr& nick, bool isFriend) : mId(id), mNick(nick), mFriend(isFriend) {}
    HStr PlayerID() const override { return mId; }
    HStr Nick() const override { return mNick; }
    bool IsYourFriend() const override { return mFriend; }
    bool IsOnline() const override { return false; }
    HStr mId, mNick;
    bool mFriend;
};

// Little more than a user store: FindUser, CreateUser and UpdateUser do real work, while the
// friends, leaderboard and achievement managers are null, so code run against this system must not
// need them.
class CSystem : public com::ISystem {
public:
    bool IsConnected() const override { return true; }
    bool IsLogged() const override { return true; }
    bool IsBusy() const override { return false; }
    HStr Name() const override { return HStr("bench"); }
    com::ISession* Session() override { return mSession.Get(); }
    com::IFriends* Friends() override { return nullptr; }
    com::ILeaderboardMgr* LeaderboardMgr() override { return nullptr; }
    com::IAchievementMgr* AchievementMgr() override { return nullptr; }
    // The lookup compares the address of the interned id, not its text. It gives null for an
    // unknown id, otherwise a pointer into mUsers.
    comUser* FindUser(const HStr& playerId) override
    {
        const auto found = mIndex.find(playerId.GetItem());
        return found == mIndex.end() ? nullptr : &mUsers[found->second];
    }
    // Does not look for an existing user: a second call with the same id would add another entry
    // and move the index to it, so FindUser comes first. If push_back gives null, nothing is
    // indexed and the caller gets that null.
    comUser* CreateUser(const HStr& playerId, const res::CResLock& data) override
    {
        HStr nick;
        bool isFriend = false;
        com::LoadUser(data, &nick, &isFriend);
        comUser* user = mUsers.push_back(comUser(vyn::mem::New<CUser>(playerId, nick, isFriend)));
        // The index holds a position rather than an address, so it stays right even if mUsers
        // moves its elements while growing. It is taken after the push: the first user makes the
        // size 1 and gets position 0.
        if (user) mIndex[playerId.GetItem()] = mUsers.size() - 1;
        return user;
    }
    // The cast relies on the users handed in being CUser objects, as CreateUser makes them. The id
    // is left alone, so the entry in mIndex remains valid.
    void UpdateUser(comUser* user, const res::CResLock& data) override
    {
        auto* impl = static_cast<CUser*>(user->Get());
        com::LoadUser(data, &impl->mNick, &impl->mFriend);
    }

    comSession mSession;
    dtl::vector<comUser> mUsers;
    std::unordered_map<const void*, unsigned> mIndex; // interned id -> user
};

void BM_Leaderboard_Com(benchmark::State& state)
{
    StartNames();
    res::CUnmanagedRes params;
    com::CreateRequestLeaderboardParams(&params, HStr(), HStr("points"), HStr("top"), HStr("all"), HStr("global"));
    // One system serves all iterations, so users added to it while one board is built are still
    // there for the next board.
    comSystem system(vyn::mem::New<CSystem>());
    dtl::vector<HStr> columnNames;
    BenchRequire(columnNames.push_back(HStr("Points")) != nullptr, "names");
    const std::vector<TRow>& rows = Rows();
    const std::vector<TRowNames>& names = RowNames();
    long long check = 0;
    for (auto _ : state) {
        // Declared outside the inner block because the board is built from it after the scratch
        // document is gone.
        res::CUnmanagedRes answer;
        {
            // Written as a back end writes one answer after another.
            com::TScratchDocument scratch;
            res::EditRes& doc = *scratch;
            res::EditResRef root = doc.GetRoot();
            res::EditResRef list = doc.Create(res::eArray);
            for (int i = 0; i < kRows; ++i) {
                vyn::TDateTime date;
                date.SetFromSeconds1900(rows[i].mDate);
                res::EditResRef row = doc.Create(res::eDict);
                com::CreateLeaderboardRowResponse(&row, &list, rows[i].mRank, names[i].mPlayerId, names[i].mNick,
                                                  rows[i].mFriend, rows[i].mValue, names[i].mFormatted, date);
            }
            // The list is handed to the root once all rows have been written, and only then is the
            // document binarized.
            com::CreateLeaderboardResponse(&root, true, list, doc.Create(res::eDict), kRows, 1, columnNames);
            BenchRequire(doc.Binarize(answer), "binarize");
        }
        // Declared after answer, so it is destroyed first. Both go at the end of each iteration,
        // which puts their destruction inside the measured time.
        comLeaderboard board(dtl::NewRefCounted<com::CLeaderboard>());
        board.Get()->Init(res::CResLock(&params), res::CResLock(&answer), false, vyn::TDateTime(), system);
        // Reading the last row shows that the whole list came through. The comparison, with
        // 4998432185, waits until after the loop.
        check = static_cast<long long>(board.GetRowScore(kRows - 1).GetColumns()[0]);
        benchmark::DoNotOptimize(board);
    }
    BenchRequire(check == rows[kRows - 1].mValue, "last row's value");
}
BENCHMARK(BM_Leaderboard_Com)->Unit(benchmark::kMicrosecond);

struct TPlainRow {
    std::string mPlayerId, mNick, mFormatted;
    bool mFriend = false;
    long long mValue = 0;
    int mRank = 0;
    long long mDate = 0;
};

// Each iteration writes the text, parses it into a document tree and copies that tree into
// structs, so all three steps are measured.
void BM_Leaderboard_RapidJson(benchmark::State& state)
{
    const std::vector<TRow>& rows = Rows();
    long long check = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer text;
        {
            rapidjson::Writer<rapidjson::StringBuffer> w(text);
            w.StartObject();
            w.Key("Response");
            w.Int(1);
            w.Key("MaxRows");
            w.Int(kRows);
            w.Key("NumColumns");
            w.Int(1);
            w.Key("ColumnTexts");
            w.StartArray();
            w.String("Points");
            w.EndArray();
            w.Key("Rows");
            w.StartArray();
            // Reused for values and dates. The longest 64-bit number takes 20 characters with its
            // sign, plus the terminator, so 32 is enough.
            char number[32];
            for (const TRow& r : rows) {
                w.StartObject();
                w.Key("User");
                w.StartObject();
                w.Key("PlayerId");
                w.String(r.mPlayerId.c_str(), static_cast<rapidjson::SizeType>(r.mPlayerId.size()));
                w.Key("Nick");
                w.String(r.mNick.c_str(), static_cast<rapidjson::SizeType>(r.mNick.size()));
                w.Key("Friend");
                w.Int(r.mFriend ? 1 : 0);
                w.EndObject();
                w.Key("Columns");
                w.StartArray();
                w.StartObject();
                w.Key("ColumnVal");
                // Arguments are evaluated before the call, so snprintf has filled the buffer by
                // the time String reads it, and its return value is the length: 5000000000 gives
                // 10. The writer copies the characters out, leaving the buffer free for the date.
                w.String(number,
                         static_cast<rapidjson::SizeType>(std::snprintf(number, sizeof(number), "%lld", r.mValue)));
                w.Key("ColumnFormattedVal");
                w.String(r.mFormatted.c_str(), static_cast<rapidjson::SizeType>(r.mFormatted.size()));
                w.EndObject();
                w.EndArray();
                w.Key("Rank");
                w.Int(r.mRank);
                w.Key("Date");
                w.String(number,
                         static_cast<rapidjson::SizeType>(std::snprintf(number, sizeof(number), "%lld", r.mDate)));
                w.EndObject();
            }
            w.EndArray();
            w.EndObject();
        }
        rapidjson::Document doc;
        doc.Parse(text.GetString(), text.GetSize());
        BenchRequire(!doc.HasParseError(), "parse");
        std::vector<TPlainRow> parsed;
        // RapidJSON asserts on a missing member instead of reporting it, so the keys read here
        // must match those written above.
        const rapidjson::Value& list = doc["Rows"];
        parsed.reserve(list.Size());
        for (const rapidjson::Value& row : list.GetArray()) {
            TPlainRow p;
            const rapidjson::Value& user = row["User"];
            // The strings are copied because the document that owns them dies with the iteration.
            p.mPlayerId.assign(user["PlayerId"].GetString(), user["PlayerId"].GetStringLength());
            p.mNick.assign(user["Nick"].GetString(), user["Nick"].GetStringLength());
            p.mFriend = user["Friend"].GetInt() != 0;
            const rapidjson::Value& column = row["Columns"][0];
            // Written as a JSON string, so it has to be converted back here, as the date does
            // below.
            p.mValue = std::strtoll(column["ColumnVal"].GetString(), nullptr, 10);
            p.mFormatted.assign(column["ColumnFormattedVal"].GetString(),
                                column["ColumnFormattedVal"].GetStringLength());
            p.mRank = row["Rank"].GetInt();
            p.mDate = std::strtoll(row["Date"].GetString(), nullptr, 10);
            parsed.push_back(std::move(p));
        }
        check = parsed.back().mValue;
        benchmark::DoNotOptimize(parsed);
    }
    BenchRequire(check == rows[kRows - 1].mValue, "last row's value");
}
BENCHMARK(BM_Leaderboard_RapidJson)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- offline reports

std::string TempFolder()
{
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qor_com_bench_XXXXXX";
    const char* made = ::mkdtemp(pattern);
    BenchRequire(made != nullptr, "temporary folder");
    // The pointer leads into the local array; converting it to std::string copies the path before
    // the array goes away.
    return made;
}

class CReportSession : public com::ISession {
public:
    HStr SystemName() const override { return HStr("bench"); }
    comUser GetMyUser() const override { return mUser; }
    comUser mUser;
};

// Only the saves are meant to be timed, with setup and checking paused. As every save rewrites the
// file, the work grows with the reports already held: 512 saves write 1 + 2 + ... + 512 = 131328
// entries in all.
void BM_OffLineReports_Com(benchmark::State& state)
{
    StartNames();
    const std::string folder = TempFolder();
    res::CUnmanagedRes params;
    dtl::vector<long long> values;
    BenchRequire(values.push_back(123456789) != nullptr, "values");
    com::CreateReportScoreParams(&params, HStr("player_1"), HStr("points"), &values);
    // Kept as a raw pointer so that the session can be set before the system is wrapped in its
    // handle.
    auto* impl = vyn::mem::New<CSystem>();
    auto* session = vyn::mem::New<CReportSession>();
    session->mUser = comUser(vyn::mem::New<CUser>(HStr("player_1"), HStr("One"), false));
    impl->mSession = comSession(session);
    comSystem system(impl);
    for (auto _ : state) {
        state.PauseTiming();
        // The name has to match the file the store uses for "bench" and 0. If old reports stayed,
        // the second iteration would end with 1024 pending and fail the count check.
        std::filesystem::remove(folder + "/ROffLineV1_bench_0.cfg");
        com::CReportOffLine store;
        vynQueueManager none;
        BenchRequire(store.Init(HStr("bench"), 0, folder.c_str(), none), "store");
        store.SetSystem(system);
        // The resend that tells the store its player; the file is empty.
        BenchRequire(store.CreateQuery(HStr("ReportOffLine"), nullptr, {}).IsOk(), "player");
        state.ResumeTiming();
        for (int i = 0; i < kReports; ++i) BenchRequire(store.Save(HStr("ReportScore"), &params), "save");
        state.PauseTiming();
        // Reading the file back before counting checks what reached the disk, outside the measured
        // time.
        BenchRequire(store.LoadReportsFromDisk() && store.PendingCount() == kReports, "all stored");
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
}
// The iteration count is fixed because each one already holds 512 durable writes. Real time is
// used since waiting for the disk costs hardly any CPU time.
BENCHMARK(BM_OffLineReports_Com)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_OffLineReports_SQLite(benchmark::State& state)
{
    const std::string folder = TempFolder();
    const std::string path = folder + "/reports.sqlite";
    // The same entry a report stores: player, type and the parameters' bytes.
    StartNames();
    res::CUnmanagedRes params;
    dtl::vector<long long> values;
    BenchRequire(values.push_back(123456789) != nullptr, "values");
    com::CreateReportScoreParams(&params, HStr("player_1"), HStr("points"), &values);
    vyn::CDynamicMemOutputStream bytes;
    // Serialized once ahead of the loop. The statements bind this buffer without copying it, so it
    // must outlive them.
    BenchRequire(res::SaveResToMemory(bytes, params), "parameter bytes");
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        BenchRequire(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "open");
        BenchRequire(sqlite3_exec(db, "CREATE TABLE reports (player TEXT, type TEXT, params BLOB)", nullptr, nullptr,
                                  nullptr) == SQLITE_OK,
                     "table");
        sqlite3_stmt* insert = nullptr;
        // Prepared once per database and reused for all inserts, so parsing the SQL stays out of
        // the measured time.
        BenchRequire(sqlite3_prepare_v2(db, "INSERT INTO reports VALUES (?, ?, ?)", -1, &insert, nullptr) == SQLITE_OK,
                     "prepare");
        state.ResumeTiming();
        for (int i = 0; i < kReports; ++i) {
            // Each insert its own committed transaction, as each report is
            // stored for good before the next.
            sqlite3_bind_text(insert, 1, "player_1", -1, SQLITE_STATIC);
            // SQLITE_STATIC tells SQLite to keep the pointer and make no copy, which holds for
            // literals and for the buffer bound next.
            sqlite3_bind_text(insert, 2, "ReportScore", -1, SQLITE_STATIC);
            sqlite3_bind_blob(insert, 3, bytes.mData, static_cast<int>(bytes.mSize), SQLITE_STATIC);
            // No BEGIN is issued, so SQLite is in autocommit mode and this step returns only after
            // its row is committed.
            BenchRequire(sqlite3_step(insert) == SQLITE_DONE, "insert");
            // Without the reset, the next round's bind calls would be refused with SQLITE_MISUSE.
            sqlite3_reset(insert);
        }
        state.PauseTiming();
        // The statement goes first: sqlite3_close returns SQLITE_BUSY and leaves the database open
        // while a statement remains.
        sqlite3_finalize(insert);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OffLineReports_SQLite)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

// A command-line filter may pick any subset of the benchmarks, which is why each one does its own
// setup instead of counting on an earlier one.
BENCHMARK_MAIN();
