// The community module: the CPU time of one leaderboard request through the
// module, its all-communities process and the own back end's client to a
// qcommunityd process on loopback (the answer read into the community's
// board), against the same request and answer bytes exchanged over ENet's
// reliable channel (Debian libenet-dev) with a server process of its own on
// loopback. Each side counts its client alone, the server's work being the
// other process's on both.
// Both sides wait for the network the same way, as a client with nothing
// else to do waits on Linux: a frame (or service round) that found nothing
// to do blocks in its own library's wait on the socket (the engine's run
// loop, ENet's socket wait) until input comes. Each side so wakes once per
// answer, whatever time the server takes: qcommunityd reads its database
// where the peer's server answers at once, and a client that polled would
// run idle frames in proportion to that, which is the server's time, not the
// client's. The time of each side is the CPU time of its thread with those
// waits left out (a wait costs two switches of the core, whichever side
// does it); the frames around them count, on both sides.
#include <enet/enet.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchQcommunityd.h"
#include "BenchRequire.h"
#include "com/ComParams.h"
#include "com/ScratchDocument.h"
#include "gui/game/Settings.h"
#include "gut/app/services/GameStates.h"
#include "gut/social/CCommunityModule.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "sal/NetPlatform.h"
#include "sal/net/posix/CPosixNet.h"
#include "sal/net/posix/CRunLoop.h"
#include "sal/net/salNet.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/net/msg/vynNetLayer.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/time/CQueueManager.h"

namespace {

using namespace qor;
using HStr = gut::CCommunityModule::HStr;

constexpr const char* kBoard = "ZF_Time_1_Rookie";
// How long one idle wait may last; input ends it at once.
constexpr int kIdleWaitMs = 1;

// The CPU time of the thread that runs both clients (the program's only
// one), counted while a round trip works; Idle stops it for the length of
// one wait for input.
class CWorkClock {
public:
    void Start()
    {
        mSeconds = 0;
        mFrom = Now();
    }
    double Stop()
    {
        mSeconds += Now() - mFrom;
        return mSeconds;
    }
    template <class F> void Idle(F&& wait)
    {
        mSeconds += Now() - mFrom;
        ++mWaits;
        wait();
        mFrom = Now();
    }
    long long Waits() const { return mWaits; }

private:
    static double Now()
    {
        timespec t{};
        (void)clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    double mSeconds = 0;
    double mFrom = 0;
    long long mWaits = 0;
};

CWorkClock gClock;
// The client's frames (or the peer's service rounds), counted so that a
// change in how many a request takes shows beside its time.
long long gFrames = 0;

// ---------------------------------------------------------------- ours

// The engine's loop, a qcommunityd process, and a community module logged
// in to it with one score on the board.
class COurs {
public:
    COurs() : mSettings(HStr("Option")), mStates(nullptr, nullptr)
    {
        BenchRequire(vyn::CHStrMgr::mHolder.Init(), "names");
        static sal::CPosixNetPlatform sPlatform;
        static sal::CPosixNetBackend sBackend;
        (void)sal::CNetPlatform::SetPlatform(&sPlatform);
        (void)sal::SetSalNetBackend(&sBackend);
        BenchRequire(mQueues.Init(1), "queues");
        vynQueueManager::SetDefault(mQueues);
        BenchRequire(mNet.Init(), "the net layer");
        char pattern[] = "/tmp/community_bench.XXXXXX";
        BenchRequire(mkdtemp(pattern) != nullptr, "a scratch folder");
        mDir = std::string(pattern) + "/";
        Spawn();

        mConfig = Config();
        gut::TCommunityModuleDeps deps;
        deps.mGameStates = &mStates;
        deps.mSettings = &mSettings;
        deps.mConfig = res::CResLock(&mConfig);
        deps.mFolder = mDir.c_str();
        deps.mQueues = mQueues;
        mModule = std::make_unique<gut::CCommunityModule>(deps);
        mModule->OnEnter();
        BenchRequire(mModule->GetCommunityCount() == 1, "the community");
        Text("Community_CreateAccount_Login", "bench_device");
        Text("Community_CreateAccount_Nick", "Bench");
        Text("Community_CreateAccount_Password", "bench secret");
        Run(&gut::CCommunityModule::OnDoComCreateAccount);
        Text("Community_ReportScore_Category", kBoard);
        Text("Community_ReportScore_Values", "61234");
        Run(&gut::CCommunityModule::OnDoComReportScore);
        Text("Community_LeaderboardCategory", kBoard);
        Text("Community_LeaderboardRange", "Range_1_100");
        Text("Community_LeaderboardTimeScope", "TimeScope_AllTime");
        Text("Community_LeaderboardPlayerScope", "PlayerScope_Global");
        RequestBoard();
        BenchRequire(mModule->GetCommunity(0)->mLeaderboard.GetRowsCount() == 1, "the board's row");
    }
    ~COurs()
    {
        mModule.reset();
        for (int i = 0; i < 5; ++i) Frame();
        kill(mPid, SIGTERM);
        int status = 0;
        while (waitpid(mPid, &status, WNOHANG) == 0) Frame();
        mNet.End();
        vynQueueManager::SetDefault(vynQueueManager());
        std::error_code ignored;
        std::filesystem::remove_all(mDir, ignored);
    }
    void RequestBoard()
    {
        mModule->GetCommunity(0)->mLeaderboard.End();
        Run(&gut::CCommunityModule::OnDoComRequestLeaderboard);
        BenchRequire(mModule->GetCommunity(0)->mLeaderboard.IsOk(), "a board");
    }
    // The bytes of the request the client sends and of the answer it reads,
    // as they go on the wire.
    std::uint32_t RequestBytes() const
    {
        res::CUnmanagedRes params;
        com::CreateRequestLeaderboardParams(&params, HStr(), HStr(kBoard), HStr("Range_1_100"),
                                            HStr("TimeScope_AllTime"), HStr("PlayerScope_Global"));
        com::TScratchDocument doc;
        res::EditResRef root = doc->GetRoot();
        (void)root.AddPair(HStr("Id"), 1);
        (void)root.AddPair(HStr("Type"), HStr("RequestLeaderboard"));
        (void)root.AddPair(HStr("Params"), res::CResLock(&params));
        res::CUnmanagedRes request;
        BenchRequire(doc->Binarize(request), "the request");
        return vynNetData(request).DataSize();
    }
    std::uint32_t AnswerBytes()
    {
        res::CUnmanagedRes params;
        com::CreateRequestLeaderboardParams(&params, HStr(), HStr(kBoard), HStr("Range_1_100"),
                                            HStr("TimeScope_AllTime"), HStr("PlayerScope_Global"));
        comSystem& system = mModule->GetCommunity(0)->mSystem;
        const comQuery query = system.CreateQuery(HStr("RequestLeaderboard"), &params, {});
        BenchRequire(query.IsOk(), "a direct request");
        Pump([&] { return query.IsFinished(); });
        BenchRequire(query.Result() != nullptr, "a direct answer");
        com::TScratchDocument doc;
        res::EditResRef root = doc->GetRoot();
        (void)root.AddPair(HStr("Id"), 1);
        (void)root.AddPair(HStr("Result"), res::CResLock(query.Result()));
        res::CUnmanagedRes answer;
        BenchRequire(doc->Binarize(answer), "the answer");
        return vynNetData(answer).DataSize();
    }

private:
    res::CUnmanagedRes Config()
    {
        res::EditRes doc;
        res::EditResRef root = doc.GetRoot();
        res::EditResRef list = root.GetBase()->Create(res::eArray);
        res::EditResRef element = root.GetBase()->Create(res::eDict);
        (void)element.AddPair(HStr("type"), HStr("wyndell"));
        (void)element.AddPair(HStr("serverip"), res::StrData("127.0.0.1"));
        (void)element.AddPair(HStr("serverport"), static_cast<int>(mPort));
        (void)list.Add(element);
        (void)root.AddPair(HStr("Community"), list);
        res::CUnmanagedRes out;
        BenchRequire(doc.Binarize(out), "the configuration");
        return out;
    }
    void Text(const char* key, const char* value) { mSettings.SetString(HStr(key), value); }
    void Run(void (gut::CCommunityModule::*action)())
    {
        (mModule.get()->*action)();
        Pump([&] { return !mModule->IsBusy(); });
    }
    void Frame()
    {
        ++gFrames;
        const int ran = sal::CRunLoop::GetCurrent().Pump();
        mQueues.Update();
        sal::CRunLoop::GetCurrent().Flush();
        if (ran == 0) gClock.Idle([] { (void)sal::CRunLoop::GetCurrent().Wait(kIdleWaitMs); });
    }
    template <class F> void Pump(F&& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            BenchRequire(std::chrono::steady_clock::now() < end, "an answer in time");
            Frame();
        }
    }
    void Spawn() { mPid = SpawnQcommunityd(mDir + "community.db", mPort); }

    vynQueueManager mQueues;
    vyn::net::CNetLayer mNet;
    std::string mDir;
    pid_t mPid = -1;
    std::uint16_t mPort = 0;
    gui::CSettings mSettings;
    CGameStates mStates;
    res::CUnmanagedRes mConfig;
    std::unique_ptr<gut::CCommunityModule> mModule;
};

std::unique_ptr<COurs> gOurs;

COurs& Ours()
{
    if (!gOurs) gOurs = std::make_unique<COurs>();
    return *gOurs;
}

// ---------------------------------------------------------------- the peer

// A server process and a client host in this one, on loopback, as the
// module and qcommunityd are: the client sends the request's bytes and the
// server answers each with the answer's bytes. Each side counts its client
// alone; the server's work, and its waking, is the other process's.
class CEnetPeer {
public:
    CEnetPeer(std::uint32_t requestBytes, std::uint32_t answerBytes)
        : mRequest(requestBytes, 0x5a), mAnswer(answerBytes, 0xa5)
    {
        BenchRequire(enet_initialize() == 0, "enet");
        int portPipe[2];
        BenchRequire(pipe(portPipe) == 0, "a pipe");
        mServerPid = fork();
        BenchRequire(mServerPid >= 0, "the enet server process");
        if (mServerPid == 0) {
            close(portPipe[0]);
            Serve(portPipe[1], requestBytes, answerBytes);
        }
        close(portPipe[1]);
        ENetAddress bound{};
        BenchRequire(read(portPipe[0], &bound.port, sizeof bound.port) == sizeof bound.port, "enet port");
        close(portPipe[0]);
        BenchRequire(enet_address_set_host(&bound, "127.0.0.1") == 0, "loopback");
        mClient = enet_host_create(nullptr, 1, 1, 0, 0);
        BenchRequire(mClient != nullptr, "enet client");
        mPeer = enet_host_connect(mClient, &bound, 1, 0);
        BenchRequire(mPeer != nullptr, "enet connect");
        bool connected = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!connected) {
            BenchRequire(std::chrono::steady_clock::now() < end, "enet handshake");
            ENetEvent event;
            while (enet_host_service(mClient, &event, 1) > 0)
                connected = connected || event.type == ENET_EVENT_TYPE_CONNECT;
        }
    }
    ~CEnetPeer()
    {
        enet_peer_disconnect_now(mPeer, 0);
        enet_host_destroy(mClient);
        kill(mServerPid, SIGTERM);
        int status = 0;
        (void)waitpid(mServerPid, &status, 0);
        enet_deinitialize();
    }
    // One request and its answer.
    void RoundTrip()
    {
        ENetPacket* packet = enet_packet_create(mRequest.data(), mRequest.size(), ENET_PACKET_FLAG_RELIABLE);
        BenchRequire(packet && enet_peer_send(mPeer, 0, packet) == 0, "a peer request");
        enet_host_flush(mClient);
        bool answered = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!answered) {
            BenchRequire(std::chrono::steady_clock::now() < end, "a peer answer in time");
            ++gFrames;
            int ran = 0;
            ENetEvent event;
            while (enet_host_service(mClient, &event, 0) > 0) {
                ++ran;
                if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
                answered = event.packet->dataLength == mAnswer.size();
                enet_packet_destroy(event.packet);
            }
            if (ran == 0)
                gClock.Idle([this] {
                    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
                    (void)enet_socket_wait(mClient->socket, &condition, kIdleWaitMs);
                });
        }
    }

private:
    // The server process: answers every whole request until it is told to
    // end (SIGTERM) or its parent is gone.
    [[noreturn]] static void Serve(int portOut, std::uint32_t requestBytes, std::uint32_t answerBytes)
    {
        const std::vector<std::uint8_t> answer(answerBytes, 0xa5);
        ENetAddress address{};
        if (enet_address_set_host(&address, "127.0.0.1") != 0) _exit(1);
        address.port = 0;
        ENetHost* server = enet_host_create(&address, 1, 1, 0, 0);
        ENetAddress bound{};
        if (!server || enet_socket_get_address(server->socket, &bound) != 0) _exit(1);
        if (write(portOut, &bound.port, sizeof bound.port) != sizeof bound.port) _exit(1);
        close(portOut);
        const pid_t parent = getppid();
        for (;;) {
            if (getppid() != parent) _exit(0);
            ENetEvent event;
            // Blocks until a datagram comes (or a second passes).
            if (enet_host_service(server, &event, 1000) <= 0) continue;
            do {
                if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
                const bool whole = event.packet->dataLength == requestBytes;
                enet_packet_destroy(event.packet);
                if (!whole) _exit(2);
                ENetPacket* reply = enet_packet_create(answer.data(), answer.size(), ENET_PACKET_FLAG_RELIABLE);
                if (!reply || enet_peer_send(event.peer, 0, reply) != 0) _exit(3);
            } while (enet_host_check_events(server, &event) > 0);
            enet_host_flush(server);
        }
    }

    std::vector<std::uint8_t> mRequest;
    std::vector<std::uint8_t> mAnswer;
    pid_t mServerPid = -1;
    ENetHost* mClient = nullptr;
    ENetPeer* mPeer = nullptr;
};

// The frames and idle waits of a request, and the user and system time of
// the whole loop per request, idle waits included (the kernel splits a
// thread's time by its clock ticks: only a long stretch gives a fair split).
class CLoopCounters {
public:
    CLoopCounters() : mWaits(gClock.Waits()), mFrom(Usage()) { gFrames = 0; }
    void Report(benchmark::State& state) const
    {
        const rusage to = Usage();
        const auto perRequest = benchmark::Counter::kAvgIterations;
        state.counters["frames"] = benchmark::Counter(double(gFrames), perRequest);
        state.counters["waits"] = benchmark::Counter(double(gClock.Waits() - mWaits), perRequest);
        state.counters["loop_user_us"] =
            benchmark::Counter((Seconds(to.ru_utime) - Seconds(mFrom.ru_utime)) * 1e6, perRequest);
        state.counters["loop_system_us"] =
            benchmark::Counter((Seconds(to.ru_stime) - Seconds(mFrom.ru_stime)) * 1e6, perRequest);
    }

private:
    static rusage Usage()
    {
        rusage usage{};
        (void)getrusage(RUSAGE_THREAD, &usage);
        return usage;
    }
    static double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }
    long long mWaits;
    rusage mFrom;
};

void BM_LeaderboardRequest_Module(benchmark::State& state)
{
    COurs& ours = Ours();
    const CLoopCounters counters;
    for (auto _ : state) {
        gClock.Start();
        ours.RequestBoard();
        state.SetIterationTime(gClock.Stop());
    }
    counters.Report(state);
}

void BM_LeaderboardRequest_Enet(benchmark::State& state)
{
    COurs& ours = Ours();
    CEnetPeer peer(ours.RequestBytes(), ours.AnswerBytes());
    state.counters["request_bytes"] = ours.RequestBytes();
    state.counters["answer_bytes"] = ours.AnswerBytes();
    const CLoopCounters counters;
    for (auto _ : state) {
        gClock.Start();
        peer.RoundTrip();
        state.SetIterationTime(gClock.Stop());
    }
    counters.Report(state);
}

BENCHMARK(BM_LeaderboardRequest_Module)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LeaderboardRequest_Enet)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

// The module and qcommunityd end before the program does. Left to the
// static destructors, the module would end after the thread's run loop:
// its connection could no longer hear the server, and each side would wait
// out its shutdown limit.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gOurs.reset();
    return 0;
}
