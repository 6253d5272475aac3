// The community module: the CPU time of one leaderboard request through the
// module, its all-communities process and the own back end's client to a
// qcommunityd process on loopback (the answer read into the community's
// board), against the same request and answer bytes exchanged over ENet's
// reliable channel (Debian libenet-dev) between two hosts of this process.
// Both sides wait for the network the same way: a frame that found nothing
// to do sleeps 20 us, so the CPU time counts the work, not the waiting.
#include <enet/enet.h>
#include <signal.h>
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
constexpr int kIdleSleepUs = 20;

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
        const int ran = sal::CRunLoop::GetCurrent().Pump();
        mQueues.Update();
        sal::CRunLoop::GetCurrent().Flush();
        if (ran == 0) usleep(kIdleSleepUs);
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

// A client and a server host on loopback: the client sends the request's
// bytes, the server answers each with the answer's bytes.
class CEnetPeer {
public:
    CEnetPeer(std::uint32_t requestBytes, std::uint32_t answerBytes)
        : mRequest(requestBytes, 0x5a), mAnswer(answerBytes, 0xa5)
    {
        BenchRequire(enet_initialize() == 0, "enet");
        ENetAddress address;
        BenchRequire(enet_address_set_host(&address, "127.0.0.1") == 0, "loopback");
        address.port = 0;
        mServer = enet_host_create(&address, 1, 1, 0, 0);
        BenchRequire(mServer != nullptr, "enet server");
        ENetAddress bound;
        BenchRequire(enet_socket_get_address(mServer->socket, &bound) == 0, "enet port");
        bound.host = address.host;
        mClient = enet_host_create(nullptr, 1, 1, 0, 0);
        BenchRequire(mClient != nullptr, "enet client");
        mPeer = enet_host_connect(mClient, &bound, 1, 0);
        BenchRequire(mPeer != nullptr, "enet connect");
        bool connected = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!connected) {
            BenchRequire(std::chrono::steady_clock::now() < end, "enet handshake");
            ENetEvent event;
            while (enet_host_service(mServer, &event, 0) > 0) {}
            while (enet_host_service(mClient, &event, 1) > 0)
                connected = connected || event.type == ENET_EVENT_TYPE_CONNECT;
        }
    }
    ~CEnetPeer()
    {
        enet_peer_disconnect_now(mPeer, 0);
        enet_host_destroy(mClient);
        enet_host_destroy(mServer);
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
            int ran = 0;
            ENetEvent event;
            while (enet_host_service(mServer, &event, 0) > 0) {
                ++ran;
                if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
                const bool whole = event.packet->dataLength == mRequest.size();
                enet_packet_destroy(event.packet);
                BenchRequire(whole, "the whole request");
                ENetPacket* reply = enet_packet_create(mAnswer.data(), mAnswer.size(), ENET_PACKET_FLAG_RELIABLE);
                BenchRequire(reply && enet_peer_send(event.peer, 0, reply) == 0, "a peer answer");
                enet_host_flush(mServer);
            }
            while (enet_host_service(mClient, &event, 0) > 0) {
                ++ran;
                if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
                answered = event.packet->dataLength == mAnswer.size();
                enet_packet_destroy(event.packet);
            }
            if (ran == 0) usleep(kIdleSleepUs);
        }
    }

private:
    std::vector<std::uint8_t> mRequest;
    std::vector<std::uint8_t> mAnswer;
    ENetHost* mServer = nullptr;
    ENetHost* mClient = nullptr;
    ENetPeer* mPeer = nullptr;
};

void BM_LeaderboardRequest_Module(benchmark::State& state)
{
    COurs& ours = Ours();
    for (auto _ : state) ours.RequestBoard();
}

void BM_LeaderboardRequest_Enet(benchmark::State& state)
{
    COurs& ours = Ours();
    CEnetPeer peer(ours.RequestBytes(), ours.AnswerBytes());
    state.counters["request_bytes"] = ours.RequestBytes();
    state.counters["answer_bytes"] = ours.AnswerBytes();
    for (auto _ : state) peer.RoundTrip();
}

BENCHMARK(BM_LeaderboardRequest_Module)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LeaderboardRequest_Enet)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
