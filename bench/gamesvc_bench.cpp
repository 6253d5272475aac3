// The platform game service's stand-in: one score page (the first ten rows,
// the local player's own row and the scope's total) over 200,000 stored
// scores, global and friends only, in the three time scopes (all time, the
// last seven days, the last day), through the stand-in's file; against
// Redis sorted sets (redis-server on loopback, started here; hiredis from
// Debian libhiredis-dev) holding the same scores, each player's best per
// scope, the page's three commands sent in one round trip. Wall time: the
// peer's work is in its server's process.
#include <arpa/inet.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchRequire.h"
#include "com/gcenter/sqlite/GameSvcStore.h"

extern char** environ;

namespace {

using qor::com::gcsvc::CGameSvcStore;
using qor::com::gcsvc::TScore;
using qor::com::gcsvc::TScorePage;
using qor::com::gcsvc::TScoreQuery;

constexpr const char* kBoard = "qorhockey.goals";
constexpr int kPlayers = 20000;
constexpr int kScoresEach = 10; // 200,000 scores
constexpr int kFriends = 100;
constexpr std::int64_t kDay = 86400;
// Must stay equal to Player(1), the one player COurs stores with a true flag.
const std::string kLocal = "G:1";

std::string Player(int i) { return "G:" + std::to_string(i); }

// The scores both sides hold: each player's, dated over the last 60 days.
struct TScores {
    TScores()
    {
        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        unsigned seed = 4242;
        for (int p = 1; p <= kPlayers; ++p)
            for (int s = 0; s < kScoresEach; ++s) {
                // A linear congruential step from a fixed seed, wrapping in unsigned arithmetic,
                // so the values and the ages of the scores repeat from run to run.
                seed = seed * 1103515245u + 12345u;
                const std::int64_t date = now - static_cast<std::int64_t>(seed % (60u * 86400u));
                seed = seed * 1103515245u + 12345u;
                // The low bits of such a generator repeat after short periods, so the lowest 8 are
                // dropped before the value is reduced to 0..999999.
                mScores.push_back({Player(p), kBoard, static_cast<std::int64_t>((seed >> 8) % 1000000), date, 0});
            }
        mNow = now;
    }
    std::vector<TScore> mScores;
    std::int64_t mNow = 0;
};

const TScores& Scores()
{
    static const TScores sScores;
    return sScores;
}

// The start of each time scope, all time first.
std::int64_t Since(int scope)
{
    const std::int64_t now = Scores().mNow;
    // All time starts at 0, so every date passes. With scope 1 the start is now - 604800, and a
    // score three days old counts for the week but not for the day.
    return scope == 0 ? 0 : scope == 1 ? now - 7 * kDay : now - kDay;
}
// Indexed by the same scope number as Since(), so the order must match there.
const char* const kScopeNames[3] = {"all", "week", "day"};

// ---------------------------------------------------------------- ours

class COurs {
public:
    COurs()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/gamesvc_bench.XXXXXX";
        BenchRequire(mkdtemp(pattern) != nullptr, "a scratch folder");
        mDir = pattern;
        BenchRequire(mStore.Open((mDir + "/gamesvc.db").c_str()), "the stand-in's file");
        // One transaction spans all the inserts, so the 200,000 scores are not committed one by
        // one.
        BenchRequire(mStore.Begin(), "a transaction");
        BenchRequire(mStore.PutCategory({kBoard, "Goals", false}), "the board");
        for (int p = 1; p <= kPlayers; ++p) BenchRequire(mStore.PutPlayer({Player(p), "P"}, p == 1), "a player");
        // Friends are players 194, 291 and so on up to 9797: all exist among the 20,000 and none
        // is the local player. CRedis::Fill() must pick the same ones or the friends pages differ.
        for (int f = 2; f <= kFriends + 1; ++f) BenchRequire(mStore.PutFriend(kLocal, Player(f * 97)), "a friend");
        for (const TScore& s : Scores().mScores) BenchRequire(mStore.AddScore(s), "a score");
        BenchRequire(mStore.Commit(), "the scores");
    }
    ~COurs()
    {
        // The store is closed before its folder is deleted. The error_code overload keeps a failed
        // removal from throwing out of the destructor.
        mStore.Close();
        std::error_code ignored;
        std::filesystem::remove_all(mDir, ignored);
    }
    TScorePage Page(int scope, bool friends)
    {
        TScoreQuery q;
        q.mCategory = kBoard;
        q.mFriendsOnly = friends;
        q.mSince = Since(scope);
        q.mKeptRows = scope == 2 ? TScoreQuery::kDayRows : TScoreQuery::kWeekRows;
        q.mFirst = 1;
        q.mCount = 10;
        TScorePage page;
        BenchRequire(mStore.ScorePage(kLocal, q, &page), "a page");
        return page;
    }

private:
    std::string mDir;
    CGameSvcStore mStore;
};

// ---------------------------------------------------------------- the peer

class CRedis {
public:
    CRedis()
    {
        mPort = FreePort();
        // Saving and the append-only file are off, so the server does not persist the data to
        // disk. It stays in the foreground, so mPid is the server itself, which the destructor
        // signals and waits for.
        std::vector<std::string> args = {
            "redis-server", "--port", std::to_string(mPort), "--bind",  "127.0.0.1",   "--save", "",
            "--appendonly", "no",     "--loglevel",          "warning", "--daemonize", "no",     "--protected-mode",
            "yes"};
        // These pointers lead into the strings of args, which must not change before the spawn.
        // The list ends with a null, as exec-style calls require.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        BenchRequire(posix_spawnp(&mPid, "redis-server", nullptr, nullptr, argv.data(), environ) == 0,
                     "redis-server (Debian redis-server)");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The server needs a moment before it listens, so connecting is retried every 20 ms until
        // the 20 second limit.
        while (!mRedis) {
            BenchRequire(std::chrono::steady_clock::now() < end, "redis-server listening");
            redisContext* c = redisConnect("127.0.0.1", mPort);
            // hiredis can return a context that holds an error, so a non-null pointer is not yet a
            // connection, and a failed context still has to be freed.
            if (c && !c->err) {
                mRedis = c;
                break;
            }
            if (c) redisFree(c);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Fill();
    }
    ~CRedis()
    {
        redisFree(mRedis);
        kill(mPid, SIGTERM);
        int status = 0;
        // Waits for the server to exit, so no zombie process is left behind.
        waitpid(mPid, &status, 0);
    }
    struct TPage {
        std::vector<std::pair<std::string, long long>> mRows;
        long long mLocalRank = 0; // 1 first; 0 when not ranked
        long long mTotal = 0;
    };
    TPage Page(int scope, bool friends)
    {
        const std::string key = Key(scope);
        TPage page;
        if (!friends) {
            // One round trip: the page, the local player's rank, the total.
            redisAppendCommand(mRedis, "ZREVRANGE %s 0 9 WITHSCORES", key.c_str());
            redisAppendCommand(mRedis, "ZREVRANK %s %s", key.c_str(), kLocal.c_str());
            // The append calls only queue commands. The first Next() sends all three, and the
            // answers come back in the order queued, so they must be read as rows, rank, total.
            redisAppendCommand(mRedis, "ZCARD %s", key.c_str());
            redisReply* rows = Next();
            // Members and scores alternate: ten rows arrive as 20 elements, with the second row at
            // 2 and 3.
            for (size_t i = 0; i + 1 < rows->elements; i += 2)
                page.mRows.emplace_back(rows->element[i]->str, std::atoll(rows->element[i + 1]->str));
            freeReplyObject(rows);
            redisReply* rank = Next();
            // ZREVRANK counts from 0 and answers nil for a member not in the set, so the best
            // player becomes 1 and an unranked one 0.
            page.mLocalRank = rank->type == REDIS_REPLY_INTEGER ? rank->integer + 1 : 0;
            freeReplyObject(rank);
            redisReply* total = Next();
            page.mTotal = total->integer;
            freeReplyObject(total);
            return page;
        }
        // Friends: the scope's scores of the local player and its friends,
        // ranked here.
        std::vector<const char*> argv = {"ZMSCORE", key.c_str()};
        for (const std::string& m : mCircle) argv.push_back(m.c_str());
        auto* reply =
            static_cast<redisReply*>(redisCommandArgv(mRedis, static_cast<int>(argv.size()), argv.data(), nullptr));
        BenchRequire(reply && reply->type == REDIS_REPLY_ARRAY, "a friends' answer");
        std::vector<std::pair<long long, const std::string*>> ranked;
        // ZMSCORE answers once per member asked, in order, so element i belongs to mCircle[i].
        // Players without a score in this scope come back nil and are left out.
        for (size_t i = 0; i < reply->elements; ++i)
            if (reply->element[i]->type == REDIS_REPLY_STRING)
                ranked.emplace_back(std::atoll(reply->element[i]->str), &mCircle[i]);
        freeReplyObject(reply);
        std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : *a.second < *b.second;
        });
        // Goes past the tenth entry because the local player may rank lower and still needs a
        // rank.
        for (size_t i = 0; i < ranked.size(); ++i) {
            if (i < 10) page.mRows.emplace_back(*ranked[i].second, ranked[i].first);
            if (*ranked[i].second == kLocal) page.mLocalRank = static_cast<long long>(i) + 1;
        }
        page.mTotal = static_cast<long long>(ranked.size());
        return page;
    }

private:
    // Binding to port 0 lets the system choose a free port, and getsockname reads back which one
    // it was.
    static int FreePort()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        BenchRequire(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "a loopback port");
        socklen_t length = sizeof a;
        BenchRequire(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0, "its number");
        close(fd);
        return ntohs(a.sin_port);
    }
    static std::string Key(int scope) { return std::string(kBoard) + ":" + kScopeNames[scope]; }
    // Sends whatever is queued, then blocks for the next answer. The caller owns the reply and
    // must free it.
    redisReply* Next()
    {
        void* reply = nullptr;
        BenchRequire(redisGetReply(mRedis, &reply) == REDIS_OK && reply, "a redis answer");
        return static_cast<redisReply*>(reply);
    }
    // Each player's best score of each scope (ZADD GT keeps the higher).
    void Fill()
    {
        int queued = 0;
        // Reads one answer per queued command. None may be left over, or a later Page() would take
        // a ZADD answer for its own.
        auto drain = [&] {
            for (; queued > 0; --queued) freeReplyObject(Next());
        };
        for (const TScore& s : Scores().mScores)
            for (int scope = 0; scope < 3; ++scope) {
                if (s.mDate < Since(scope)) continue;
                redisAppendCommand(mRedis, "ZADD %s GT %lld %s", Key(scope).c_str(), static_cast<long long>(s.mValue),
                                   s.mPlayerId.c_str());
                // Batches of 1000 avoid a round trip per score while bounding the unread answers.
                if (++queued == 1000) drain();
            }
        drain();
        mCircle.push_back(kLocal);
        for (int f = 2; f <= kFriends + 1; ++f) mCircle.push_back(Player(f * 97));
    }

    pid_t mPid = -1;
    int mPort = 0;
    redisContext* mRedis = nullptr;
    std::vector<std::string> mCircle; // the local player, then its friends
};

std::unique_ptr<COurs> gOurs;
std::unique_ptr<CRedis> gRedis;

COurs& Ours()
{
    // The library may call a benchmark function several times to settle its iteration count, so
    // the loaded store is kept between calls.
    if (!gOurs) gOurs = std::make_unique<COurs>();
    return *gOurs;
}
CRedis& Redis()
{
    if (!gRedis) gRedis = std::make_unique<CRedis>();
    return *gRedis;
}

void BM_ScorePage_StandIn(benchmark::State& state)
{
    COurs& ours = Ours();
    const int scope = static_cast<int>(state.range(0));
    const bool friends = state.range(1) != 0;
    // Both sides must give the same page (equal scores may rank in another
    // order: the peer orders ties by name backwards).
    const TScorePage first = ours.Page(scope, friends);
    const CRedis::TPage peer = Redis().Page(scope, friends);
    // The row counts are compared before mRows[0] is read, so a non-empty page on our side means
    // the peer has a first row too. Ranks are compared only as ranked or unranked, since ties may
    // differ.
    if (first.mTotal != peer.mTotal || first.mScores.size() != peer.mRows.size() ||
        (!first.mScores.empty() && first.mScores[0].mValue != peer.mRows[0].second) ||
        (first.mLocal.mRank == 0) != (peer.mLocalRank == 0)) {
        std::fprintf(stderr,
                     "ours: total %d rows %zu first %lld rank %d; peer: total %lld rows %zu first %lld rank %lld\n",
                     first.mTotal, first.mScores.size(),
                     first.mScores.empty() ? -1LL : static_cast<long long>(first.mScores[0].mValue), first.mLocal.mRank,
                     peer.mTotal, peer.mRows.size(), peer.mRows.empty() ? -1LL : peer.mRows[0].second, peer.mLocalRank);
        state.SkipWithError("the two sides give different pages");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(ours.Page(scope, friends));
}

void BM_ScorePage_RedisSortedSets(benchmark::State& state)
{
    CRedis& redis = Redis();
    const int scope = static_cast<int>(state.range(0));
    const bool friends = state.range(1) != 0;
    for (auto _ : state) benchmark::DoNotOptimize(redis.Page(scope, friends));
}

// Arguments: the time scope (0 all time, 1 week, 2 day), friends only.
void Scopes(benchmark::internal::Benchmark* b)
{
    for (int friends = 0; friends < 2; ++friends)
        for (int scope = 0; scope < 3; ++scope) b->Args({scope, friends});
    b->ArgNames({"scope", "friends"})->UseRealTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ScorePage_StandIn)->Apply(Scopes);
BENCHMARK(BM_ScorePage_RedisSortedSets)->Apply(Scopes);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Resetting is harmless when a filter left a side unbuilt, as the pointer is then null.
    gOurs.reset();
    gRedis.reset();
    benchmark::Shutdown();
    return 0;
}
