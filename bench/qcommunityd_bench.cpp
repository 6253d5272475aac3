// The community server: one score report as a round trip through
// qcommunityd on loopback (the engine's talker, the server a process of its
// own, the answer sent once the row is committed with WAL and full sync)
// against the same report as a JSON POST to a cpp-httplib server that
// writes the same SQLite row the same way; and one leaderboard page over
// 200,000 stored scores per time scope, through qcommunityd.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchQcommunityd.h"
#include "BenchRequire.h"
#include "EventLoop.h"
#include "com/ComParams.h"
#include "com/ScratchDocument.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "sal/NetPlatform.h"
#include "sal/net/posix/CPosixNet.h"
#include "sal/net/posix/CRunLoop.h"
#include "sal/net/salNet.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/connection/vynNetConnection.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/net/msg/vynNetLayer.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/time/CQueueManager.h"

namespace {

using namespace qor;
using HStr = com::HStr;

constexpr const char* kBoard = "ZF_Check_2_PRO";
constexpr int kStoredScores = 200000;

std::string TempDir()
{
    // mkdtemp writes the unique name over the six X characters in place, so this has to be a
    // writable array; the return turns it into a string of its own before the array goes.
    char pattern[] = "/tmp/qcommunityd_bench.XXXXXX";
    BenchRequire(mkdtemp(pattern) != nullptr, "a scratch folder");
    return pattern;
}

void Exec(sqlite3* db, const char* sql)
{
    BenchRequire(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql);
}

// The row both servers write for a report: the better of the stored and the
// reported value of the player's score on the day.
constexpr const char* kUpsert = "INSERT INTO scores (player, category, day, value, date) VALUES (?1, ?2, ?3, ?4, ?5)"
                                " ON CONFLICT (player, category, day) DO UPDATE SET value = excluded.value,"
                                " date = excluded.date WHERE excluded.value > scores.value";

// ---------------------------------------------------------------- the peer

class CHttpPeer {
public:
    // Table first, then the route that writes to it, then the bound port, then the listening
    // thread. Binding here rather than in the thread means Port() is known as soon as the
    // constructor returns.
    explicit CHttpPeer(const std::string& path)
    {
        BenchRequire(sqlite3_open(path.c_str(), &mDb) == SQLITE_OK, "the peer's database");
        // With WAL and FULL the log is synced at each commit, so an answer is paid for with a
        // durable row. The primary key is what the ON CONFLICT clause of kUpsert names; without it
        // the statement would not prepare.
        Exec(mDb, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                  "CREATE TABLE scores (player INTEGER NOT NULL, category TEXT NOT NULL, day INTEGER NOT NULL,"
                  " value INTEGER NOT NULL, date INTEGER NOT NULL, PRIMARY KEY (player, category, day));");
        mServer.Post("/report", [this](const httplib::Request& request, httplib::Response& response) {
            rapidjson::Document doc;
            doc.Parse(request.body.c_str(), request.body.size());
            // The order of the tests matters: rapidjson may index a member only once it is known
            // to exist and an array element only once the array is not empty, and && stops at the
            // first failure.
            bool ok = !doc.HasParseError() && doc.IsObject() && doc.HasMember("Category") &&
                      doc["Category"].IsString() && doc.HasMember("valores") && doc["valores"].IsArray() &&
                      doc["valores"].Size() > 0 && doc["valores"][0].IsString();
            if (ok) {
                const long long value = std::strtoll(doc["valores"][0].GetString(), nullptr, 10);
                const long long now = static_cast<long long>(std::time(nullptr));
                // Starts null because sqlite3_finalize runs below even when the prepare failed,
                // and it takes null as nothing to do.
                sqlite3_stmt* s = nullptr;
                ok = sqlite3_prepare_v2(mDb, kUpsert, -1, &s, nullptr) == SQLITE_OK;
                if (ok) {
                    // The player is fixed at 1, so reports of one day meet in one row: the first
                    // inserts it, later higher ones update it.
                    sqlite3_bind_int64(s, 1, 1);
                    sqlite3_bind_text(s, 2, doc["Category"].GetString(), -1, SQLITE_TRANSIENT);
                    // Whole days since the epoch: second 1,000,000 gives 11, as 11 * 86400 is
                    // 950,400.
                    sqlite3_bind_int64(s, 3, now / 86400);
                    sqlite3_bind_int64(s, 4, value);
                    sqlite3_bind_int64(s, 5, now);
                    // No transaction is open, so the statement commits by itself before step
                    // returns SQLITE_DONE; the response set below therefore follows the commit. A
                    // value that is not higher also ends in SQLITE_DONE, with the row left as it
                    // was.
                    ok = sqlite3_step(s) == SQLITE_DONE;
                }
                sqlite3_finalize(s);
            }
            response.set_content(ok ? "{\"Response\":1}" : "{\"Response\":0}", "application/json");
        });
        mPort = mServer.bind_to_any_port("127.0.0.1");
        BenchRequire(mPort > 0, "the peer's port");
        mThread = std::thread([this] { mServer.listen_after_bind(); });
    }
    ~CHttpPeer()
    {
        // stop() makes listen_after_bind return, join waits for that, and only then is the
        // database closed that the handler uses.
        mServer.stop();
        mThread.join();
        sqlite3_close(mDb);
    }
    int Port() const { return mPort; }
    long long Stored()
    {
        sqlite3_stmt* s = nullptr;
        long long v = -1;
        if (sqlite3_prepare_v2(mDb, "SELECT MAX(value) FROM scores", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return v;
    }

private:
    sqlite3* mDb = nullptr;
    httplib::Server mServer;
    std::thread mThread;
    int mPort = 0;
};

// ---------------------------------------------------------------- ours

// The engine's loop, a qcommunityd process and one client logged in.
class COurs {
public:
    COurs()
    {
        BenchRequire(vyn::CHStrMgr::mHolder.Init(), "names");
        // Static, because their addresses are handed over just below and have to stay valid for as
        // long as anything may turn the loop.
        static sal::CPosixNetPlatform sPlatform;
        static sal::CPosixNetBackend sBackend;
        (void)sal::CNetPlatform::SetPlatform(&sPlatform);
        (void)sal::SetSalNetBackend(&sBackend);
        BenchRequire(mQueues.Init(1), "queues");
        vynQueueManager::SetDefault(mQueues);
        BenchRequire(mNet.Init(), "the net layer");
        mDir = TempDir();
        // The database is complete and closed before Spawn starts the process that opens it.
        Fill(mDir + "/ours.db");
        Spawn();
        BenchRequire(vynNetConnection_CreateLocalTalker(&mTalker, "127.0.0.1", mPort, {this, &COurs::OnResult}),
                     "a talker");
        // mOnline is set after OnResult has registered the three messages, so Ask may use mMsgs
        // from here on.
        BenchRequire(PumpUntil([&] { return mOnline; }), "online");
        // The benchmark's own account, made (and logged in) through the server.
        res::CUnmanagedRes account;
        com::CreateAccountParams(&account, HStr("bench_login"), HStr("Bench"), HStr("pw"));
        bool ok = false;
        com::LoadGenericResponse(Ask(0, "CreateAccount", &account), &ok, nullptr, nullptr);
        BenchRequire(ok, "the benchmark's account");
    }
    ~COurs()
    {
        // The talker closes first and a few frames let that go out. While the child ends, waitpid
        // with WNOHANG returns 0 and the loop keeps turning; the pid or an error ends the wait.
        // The default queue manager is replaced last, because mQueues dies with this object.
        mTalker.Reset();
        for (int i = 0; i < 5; ++i) Frame();
        kill(mPid, SIGTERM);
        int status = 0;
        while (waitpid(mPid, &status, WNOHANG) == 0) Frame();
        mNet.End();
        vynQueueManager::SetDefault(vynQueueManager());
    }
    // Sends one request and turns frames until its answer arrives, so one request is open at a
    // time. msg is the index in mMsgs (0 session, 1 leaderboard, 2 achievement). The result is
    // looked up inside mAnswer, which the next call drops, so callers read it before asking again.
    res::CResLock Ask(int msg, const char* type, const res::CRes* params)
    {
        res::CUnmanagedRes request;
        const int id = mNextId++;
        {
            com::TScratchDocument doc;
            res::EditResRef root = doc->GetRoot();
            (void)root.AddPair(HStr("Id"), id);
            (void)root.AddPair(HStr("Type"), HStr(type));
            if (params && params->HasData()) (void)root.AddPair(HStr("Params"), res::CResLock(params));
            BenchRequire(doc->Binarize(request), "a request");
        }
        // Cleared before sending, or the previous answer would end the wait below at once.
        mAnswer.reset();
        mWant = id;
        BenchRequire(mTalker.Send(mMsgs[msg], vynNetData(request), 0), "a send");
        BenchRequire(PumpUntil([&] { return mAnswer != nullptr; }), "an answer");
        return res::CResLock(mAnswer.get()).DictFind(HStr("Result"));
    }
    std::string Dir() const { return mDir; }

private:
    // 200,000 players with one score each, dated over the last 30 days.
    void Fill(const std::string& path)
    {
        sqlite3* db = nullptr;
        BenchRequire(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "our database");
        // The closing BEGIN puts the 400,000 inserts below into one transaction that COMMIT ends;
        // otherwise each insert would commit on its own.
        Exec(db, "CREATE TABLE accounts (id INTEGER PRIMARY KEY AUTOINCREMENT, login TEXT NOT NULL UNIQUE COLLATE "
                 "NOCASE, nick TEXT NOT NULL, salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL);"
                 "CREATE TABLE scores (player INTEGER NOT NULL, category TEXT NOT NULL, day INTEGER NOT NULL,"
                 " value INTEGER NOT NULL, date INTEGER NOT NULL, PRIMARY KEY (player, category, day));"
                 "CREATE INDEX scores_by_category ON scores (category, day, player, value); BEGIN;");
        sqlite3_stmt* a = nullptr;
        sqlite3_stmt* s = nullptr;
        BenchRequire(sqlite3_prepare_v2(db,
                                        "INSERT INTO accounts (login, nick, salt, hash, iterations) VALUES (?1, "
                                        "?1, x'00', x'00', 1)",
                                        -1, &a, nullptr) == SQLITE_OK,
                     "accounts");
        BenchRequire(sqlite3_prepare_v2(db, "INSERT INTO scores VALUES (?1, ?2, ?3, ?4, ?5)", -1, &s, nullptr) ==
                         SQLITE_OK,
                     "scores");
        const long long now = static_cast<long long>(std::time(nullptr));
        unsigned seed = 12345;
        for (int i = 1; i <= kStoredScores; ++i) {
            const std::string login = "player_" + std::to_string(i);
            sqlite3_bind_text(a, 1, login.c_str(), -1, SQLITE_TRANSIENT);
            BenchRequire(sqlite3_step(a) == SQLITE_DONE, "an account");
            sqlite3_reset(a);
            // Unsigned overflow wraps, and the fixed seed repeats the same sequence each run.
            // Player 1 gets seed 3554416254: dated 784,254 seconds (about nine days) back, with
            // value 13884438 % 1000000 = 884438.
            seed = seed * 1103515245u + 12345u;
            const long long date = now - static_cast<long long>(seed % (30u * 86400u));
            // i is also the account's id, since AUTOINCREMENT counts from 1 in a new table.
            sqlite3_bind_int64(s, 1, i);
            sqlite3_bind_text(s, 2, kBoard, -1, SQLITE_STATIC);
            sqlite3_bind_int64(s, 3, date / 86400);
            sqlite3_bind_int64(s, 4, static_cast<long long>(seed >> 8) % 1000000);
            sqlite3_bind_int64(s, 5, date);
            BenchRequire(sqlite3_step(s) == SQLITE_DONE, "a score");
            sqlite3_reset(s);
        }
        sqlite3_finalize(a);
        sqlite3_finalize(s);
        Exec(db, "COMMIT;");
        sqlite3_close(db);
    }
    void Spawn() { mPid = SpawnQcommunityd(mDir + "/ours.db", mPort); }
    int Frame()
    {
        const int ran = sal::CRunLoop::GetCurrent().Pump();
        communityd::StepTasks(mQueues);
        sal::CRunLoop::GetCurrent().Flush();
        return ran;
    }
    // Frames until `done`; a few frames after the last input the client
    // sleeps until the next (as the server does), instead of spinning
    // against it for the machine's cores.
    template <class F> bool PumpUntil(F&& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Two empty frames in a row go by at full speed; from the third on, each checks the
        // deadline and waits for input until a frame runs something again.
        int quiet = 0;
        while (!done()) {
            if (Frame() > 0) {
                quiet = 0;
            } else if (++quiet >= 3) {
                if (std::chrono::steady_clock::now() > end) return false;
                communityd::WaitForInput(1);
            }
        }
        return true;
    }
    void OnResult(vynNetConnection&, vynNetConnection&, vynNetConnection::EResult r)
    {
        // A failed connection shows as mOnline staying false until PumpUntil gives up.
        if (r != vynNetConnection::Connected) return;
        static const char* const kNames[3] = {"MsgQuerySession", "MsgQueryLeaderboard", "MsgQueryAchievement"};
        for (int i = 0; i < 3; ++i) {
            mMsgs[i] = mTalker.AddMsg(HStr(kNames[i]), dtl::TypeId<res::CRes>(), vynNetMsgVariableSize);
            mMsgs[i].AddResponse({this, &COurs::OnAnswer});
        }
        mOnline = true;
    }
    void OnAnswer(vynNetResponseParams* p)
    {
        auto doc = std::make_unique<res::CUnmanagedRes>();
        if (!p->mPayload.LoadRes(doc.get())) return;
        // Ids count from 0, so after the first Ask an answer without an Id, read as -1, cannot
        // match mWant.
        if (res::CResLock(doc.get()).DictFind(HStr("Id")).AsInt(-1) == mWant) mAnswer = std::move(doc);
    }

    vynQueueManager mQueues;
    vyn::net::CNetLayer mNet;
    std::string mDir;
    pid_t mPid = -1;
    std::uint16_t mPort = 0;
    vynNetConnection mTalker;
    vynNetMsgDesc mMsgs[3];
    bool mOnline = false;
    int mNextId = 0;
    int mWant = -1;
    std::unique_ptr<res::CUnmanagedRes> mAnswer;
};

std::unique_ptr<COurs> gOurs;
std::unique_ptr<CHttpPeer> gPeer;

// The benchmark library may call a benchmark function several times to settle its iteration count;
// the seeding and login are paid once, outside the timed loops.
COurs& Ours()
{
    if (!gOurs) gOurs = std::make_unique<COurs>();
    return *gOurs;
}

// Shared by both report benchmarks and raised before use, so each report beats the stored values,
// seeded ones (at most 999,999) included, and the peer really updates its row.
long long gNext = 1000000000;

void BM_ReportRoundTrip_Qcommunityd(benchmark::State& state)
{
    COurs& ours = Ours();
    for (auto _ : state) {
        dtl::vector<long long> values;
        (void)values.push_back(++gNext);
        res::CUnmanagedRes report;
        com::CreateReportScoreParams(&report, HStr(), HStr(kBoard), &values);
        bool ok = false;
        com::LoadGenericResponse(ours.Ask(1, "ReportScore", &report), &ok, nullptr, nullptr);
        BenchRequire(ok, "a report");
    }
}

void BM_ReportRoundTrip_HttplibJson(benchmark::State& state)
{
    if (!gPeer) gPeer = std::make_unique<CHttpPeer>(TempDir() + "/peer.db");
    CHttpPeer& peer = *gPeer;
    httplib::Client client("127.0.0.1", peer.Port());
    for (auto _ : state) {
        const std::string body =
            std::string("{\"Category\":\"") + kBoard + "\",\"valores\":[\"" + std::to_string(++gNext) + "\"]}";
        const auto result = client.Post("/report", body, "application/json");
        BenchRequire(result && result->status == 200 && result->body == "{\"Response\":1}", "a peer report");
    }
    // Values only grow, so the maximum is the last one sent.
    BenchRequire(peer.Stored() == gNext, "the peer stored the last report");
}

void BM_Page_Qcommunityd(benchmark::State& state)
{
    static const char* const kScopes[3] = {"TimeScope_AllTime", "TimeScope_Week", "TimeScope_Today"};
    const char* scope = kScopes[state.range(0)];
    COurs& ours = Ours();
    int rows = 0, total = 0;
    for (auto _ : state) {
        res::CUnmanagedRes page;
        com::CreateRequestLeaderboardParams(&page, HStr(), HStr(kBoard), HStr("Range_1_100"), HStr(scope),
                                            HStr("PlayerScope_Global"));
        com::LoadLeaderboardResponse(ours.Ask(1, "RequestLeaderboard", &page), nullptr, &rows, &total, nullptr, nullptr,
                                     nullptr);
        // Dates spread over 30 days put about 6,667 players into each 24 hours; a scope with fewer
        // than 100 would stop here.
        BenchRequire(rows == 100, "a full page");
    }
    state.SetLabel(std::string(scope) + ", " + std::to_string(total) + " players ranked");
}

BENCHMARK(BM_ReportRoundTrip_Qcommunityd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportRoundTrip_HttplibJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Page_Qcommunityd)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

// Both servers end before the program: ours is told to stop and waited for.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Explicit, because the static platform and backend in the COurs constructor are built after
    // gOurs and would be destroyed before it, while ~COurs still turns frames on them.
    gOurs.reset();
    gPeer.reset();
    return 0;
}
