// Remote debugging over loopback in one process: 10,000 "LogLine" records
// from the log service to a subscribed tool against the same payloads through
// ZeroMQ PUSH/PULL on tcp://127.0.0.1, and a "RemoteCommand" "help" round
// trip (command, run, output back) against a ZeroMQ REQ/REP round trip of
// the same bytes. Both sides turn in the same loop: the engine's sockets on
// its run loop, ZeroMQ on its own I/O thread.
//
// The engine runs on its real clock: its frames turn back to back, each
// giving every task its step.
#include <benchmark/benchmark.h>
#include <zmq.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchRequire.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "sal/NetPlatform.h"
#include "sal/net/posix/CPosixNet.h"
#include "sal/net/salNet.h"
#include "vyn/dbg/CommandService.h"
#include "vyn/dbg/DebugMgr_Net.h"
#include "vyn/dbg/LogRecords.h"
#include "vyn/dbg/LogService.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/net/msg/vynNetLayer.h"
#include "vyn/vyn.h"

namespace {

using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
constexpr int kRecords = 10000;
const char kSecret[] = "bench-secret-0123456789abcdef01";
// The tool sends as qdebug does.
constexpr std::uint32_t kToolFlags = qor::vyn::dbg::CDebugMgr_Net::kSendFlags;

// Packs the bytes as one item of the given size under type id 0, the id with which the raw
// messages are registered through AddMsg.
qor::vynNetData Raw(const void* bytes, int size)
{
    qor::vynNetData data(qor::dtl::TTypeId(0), std::uint16_t(0));
    BenchRequire(data.WriteItems(1, bytes, size), "a raw payload");
    return data;
}

// The game's side and one tool, connected and subscribed to "Log" and
// "Command".
struct TWorld {
    qor::vyn::dbg::CDebugMgr_Net mMgr;
    qor::vyn::dbg::CDebugService_Log mLog;
    qor::vyn::dbg::CDebugService_Command mCommand;
    qor::vynNetConnection mTool;
    void* mLogLine = nullptr;
    std::vector<std::vector<std::uint8_t>> mRecords;
    qor::vynNetData mHelp;
    int mLines = 0;
    int mOutputs = 0;
    int mAnswers = 0;
    std::size_t mOutputBytes = 0;
    bool mConnected = false;

    void OnResult(qor::vynNetConnection&, qor::vynNetConnection&, qor::vynNetConnection::EResult r)
    {
        if (r == qor::vynNetConnection::Connected) mConnected = true;
    }
    void OnMessage(qor::vynNetResponseParams* p)
    {
        // One handler serves the three messages and sorts them by name. It just counts; the
        // waiting code remembers a counter and turns frames until it has grown.
        const std::string name = p->mDesc.MsgStrId().c_str();
        if (name == "LogLine") ++mLines;
        if (name == "CommandOutput") {
            ++mOutputs;
            // Kept so that the ZeroMQ reply can be made just as long.
            mOutputBytes = p->mPayload.DataSize();
        }
        if (name == "MsgSuscribeResponse") ++mAnswers;
    }
    static void Frame()
    {
        // Input first, then the runtime's tasks, then the output they produced, so an answer can
        // leave in the frame that received its question.
        qor::sal::CNetPlatform::Pump();
        qor::vyn::Update();
        qor::sal::CNetPlatform::Flush();
    }
    // The limit is a number of frames, not a time. done is tested before each frame, so a
    // condition that already holds costs none, and once more after the last.
    template <class F> static bool Until(F done, int frames = 2000000)
    {
        for (int i = 0; i < frames && !done(); ++i) Frame();
        return done();
    }
    void Subscribe(const char* service)
    {
        // Taken before the send, so that the answer to an earlier subscription does not count for
        // this one.
        const int before = mAnswers;
        const std::string text(service);
        // The name goes out with its closing zero, hence size() + 1.
        BenchRequire(mTool.Send(mTool.AddMsg(Name("MsgSuscribe"), 0, qor::vynNetMsgVariableSize),
                                Raw(text.c_str(), int(text.size() + 1)), kToolFlags),
                     "a subscription");
        BenchRequire(Until([&] { return mAnswers > before; }), "the subscription's answer");
    }

    TWorld()
    {
        // Static so that they outlive the world, whose end EndWorld brings about before main
        // returns.
        static qor::sal::CPosixNetPlatform sPlatform;
        static qor::sal::CPosixNetBackend sBackend;
        static qor::vyn::net::CNetLayer sLayer;
        (void)qor::sal::CNetPlatform::SetPlatform(&sPlatform);
        (void)qor::sal::SetSalNetBackend(&sBackend);
        (void)qor::vyn::net::SetNetLayer(&sLayer);
        BenchRequire(qor::sal::CNetPlatform::Init(), "the platform network");
        // The layer was set before Init; IsStarted then confirms that the runtime brought it up.
        BenchRequire(qor::vyn::Init(nullptr) && sLayer.IsStarted(), "the runtime and its net layer");
        BenchRequire(mMgr.SetSecret(kSecret) && mMgr.Init("Bench", 0), "the network debug manager");
        BenchRequire(mLog.Init(&mMgr) && mCommand.Init(&mMgr), "the log and command services");
        mLogLine = mMgr.CreateMsgId("LogLine", false);
        // Init got port 0; the port to connect to is the one Port() reports.
        BenchRequire(
            qor::vynNetConnection_CreateLocalTalker(&mTool, "127.0.0.1", mMgr.Port(),
                                                    qor::vynNetConnection::TResultDelegate(this, &TWorld::OnResult)),
            "the tool's connection");
        // Responses are registered before the handshake is waited for, so the tool has a handler
        // for the first answer.
        const qor::vynNetMsgDesc::TResponse response(this, &TWorld::OnMessage);
        for (const char* name : {"MsgSuscribeResponse", "LogLine"})
            mTool.AddMsg(Name(name), 0, qor::vynNetMsgVariableSize).AddResponse(response);
        mTool.AddMsg(Name("CommandOutput"), qor::dtl::TypeId<qor::res::CRes>(), qor::vynNetMsgVariableSize)
            .AddResponse(response);
        BenchRequire(Until([&] { return mConnected; }), "the handshake");
        // sizeof counts the closing zero, so one less sends the characters alone, unlike the
        // service names in Subscribe. The secret goes out before the subscriptions.
        BenchRequire(mTool.Send(mTool.AddMsg(Name("DbgSecret"), 0, qor::vynNetMsgVariableSize),
                                Raw(kSecret, int(sizeof kSecret - 1)), kToolFlags),
                     "the secret");
        Subscribe("Log");
        Subscribe("Command");
        // The records: log lines of the sizes a game writes.
        for (int i = 0; i < 64; ++i) {
            // Full size first, as room for BuildLogLineMsg, then cut to the length it returns.
            std::vector<std::uint8_t> record(qor::vyn::dbg::kLogLineMax);
            qor::vyn::dbg::TLogLine line;
            // Five lengths in turn: record 7 reads frame 259 and ends in 7 % 5 * 11 = 22 dots.
            // mText points into this string, so it has to live until the message is built.
            const std::string text = "frame " + std::to_string(i * 37) + ": the puck crossed the blue line" +
                                     std::string(std::size_t(i % 5) * 11, '.');
            line.mCategory = "Progress";
            line.mText = text.c_str();
            line.mFile = "game/src/Play/Rink.cpp";
            line.mLine = 100 + i;
            record.resize(std::size_t(qor::vyn::dbg::BuildLogLineMsg(record.data(), line)));
            mRecords.push_back(record);
        }
        // A dictionary with one pair, turned into binary once; each command then sends the same
        // mHelp.
        qor::res::EditRes doc{qor::res::Dict()};
        qor::res::EditResRef root = doc.GetRoot();
        BenchRequire(bool(root.AddPair(Name("Command"), Name("help"))), "the command document");
        qor::res::CUnmanagedRes binary;
        BenchRequire(doc.Binarize(binary), "the command's binary form");
        mHelp = qor::vynNetData(binary);
        BenchRequire(mHelp.IsOk(), "the command payload");
        // One round first: the size of the output the peer answers with.
        BenchRequire(mTool.Send(mTool.AddMsg(Name("RemoteCommand"), qor::dtl::TypeId<qor::res::CRes>(),
                                             qor::vynNetMsgVariableSize),
                                mHelp, kToolFlags),
                     "the first command");
        BenchRequire(Until([&] { return mOutputs > 0; }), "the first command's output");
    }
};

std::unique_ptr<TWorld> gWorld;

// The ZeroMQ benchmarks call this too, since they take their records and payload sizes from the
// world.
TWorld& World()
{
    if (!gWorld) gWorld = std::make_unique<TWorld>();
    return *gWorld;
}

// The tool's connection and the game's side close before the program ends:
// the net layer's end waits for every socket it still holds.
void EndWorld()
{
    if (!gWorld) return;
    // The tool goes first, then the services, then the manager they were initialised with. The
    // frames afterwards let the loop deal with the closed sockets before the objects are
    // destroyed.
    gWorld->mTool.Reset();
    gWorld->mCommand.End();
    gWorld->mLog.End();
    gWorld->mMgr.End();
    for (int i = 0; i < 5; ++i) TWorld::Frame();
    gWorld.reset();
}

void BM_LogLines_RemoteDebug(benchmark::State& state)
{
    TWorld& w = World();
    for (auto _ : state) {
        // Counting to a target leaves no line of this round under way when the next begins. Of the
        // 10,000 sends every 64th turns a frame, 156 in all, and Until turns the rest.
        const int target = w.mLines + kRecords;
        for (int i = 0; i < kRecords; ++i) {
            const auto& r = w.mRecords[std::size_t(i) % w.mRecords.size()];
            w.mLog.Send(w.mLogLine, r.data(), int(r.size()));
            // A frame now and then, as the game's frames turn the sockets.
            if (i % 64 == 63) TWorld::Frame();
        }
        BenchRequire(TWorld::Until([&] { return w.mLines >= target; }), "every log line arrived");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

struct TZmq {
    void* mContext = zmq_ctx_new();
    void* mA = nullptr;
    void* mB = nullptr;
    TZmq(int typeA, int typeB, const char* endpoint)
    {
        mA = zmq_socket(mContext, typeA);
        mB = zmq_socket(mContext, typeB);
        // The star in the endpoint lets the system pick a free port, so mB binds first and mA
        // connects to the address read back from it. size goes in as the room in bound.
        BenchRequire(zmq_bind(mB, endpoint) == 0, "ZeroMQ bind");
        char bound[256];
        std::size_t size = sizeof bound;
        BenchRequire(zmq_getsockopt(mB, ZMQ_LAST_ENDPOINT, bound, &size) == 0, "ZeroMQ endpoint");
        BenchRequire(zmq_connect(mA, bound) == 0, "ZeroMQ connect");
    }
    ~TZmq()
    {
        // With linger 0 unsent messages are dropped at close. Both sockets must be closed before
        // zmq_ctx_term, which otherwise waits for them.
        int linger = 0;
        zmq_setsockopt(mA, ZMQ_LINGER, &linger, sizeof linger);
        zmq_setsockopt(mB, ZMQ_LINGER, &linger, sizeof linger);
        zmq_close(mA);
        zmq_close(mB);
        zmq_ctx_term(mContext);
    }
};

void BM_LogLines_ZeroMQPushPull(benchmark::State& state)
{
    TWorld& w = World();
    TZmq zmq(ZMQ_PUSH, ZMQ_PULL, "tcp://127.0.0.1:*");
    std::vector<std::uint8_t> in(qor::vyn::dbg::kLogLineMax);
    for (auto _ : state) {
        int received = 0;
        for (int i = 0; i < kRecords; ++i) {
            const auto& r = w.mRecords[std::size_t(i) % w.mRecords.size()];
            // One thread does both ends: a PUSH socket blocks once its queue is full, so what has
            // arrived is taken out after each send.
            BenchRequire(zmq_send(zmq.mA, r.data(), r.size(), 0) >= 0, "ZeroMQ send");
            while (zmq_recv(zmq.mB, in.data(), in.size(), ZMQ_DONTWAIT) >= 0) ++received;
        }
        // The rest is still on its way through the I/O thread, so here the receive may block.
        while (received < kRecords)
            if (zmq_recv(zmq.mB, in.data(), in.size(), 0) >= 0) ++received;
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_HelpRoundTrip_RemoteDebug(benchmark::State& state)
{
    TWorld& w = World();
    // Registered once, so the loop times the round trip alone.
    const qor::vynNetMsgDesc command =
        w.mTool.AddMsg(Name("RemoteCommand"), qor::dtl::TypeId<qor::res::CRes>(), qor::vynNetMsgVariableSize);
    for (auto _ : state) {
        const int before = w.mOutputs;
        BenchRequire(w.mTool.Send(command, w.mHelp, kToolFlags), "the command");
        BenchRequire(TWorld::Until([&] { return w.mOutputs > before; }), "the command's output");
    }
}

void BM_HelpRoundTrip_ZeroMQReqRep(benchmark::State& state)
{
    TWorld& w = World();
    TZmq zmq(ZMQ_REQ, ZMQ_REP, "tcp://127.0.0.1:*");
    // The same bytes both ways: the command, then an answer of the output's size.
    const std::vector<std::uint8_t> request(w.mHelp.DataPtr(), w.mHelp.DataPtr() + w.mHelp.DataSize());
    // The world's constructor has already run one command, so mOutputBytes holds a real size.
    const std::vector<std::uint8_t> reply(w.mOutputBytes, 'x');
    std::vector<std::uint8_t> in(65536);
    for (auto _ : state) {
        // REQ must send before it receives and REP the reverse, so these four calls allow no other
        // order.
        BenchRequire(zmq_send(zmq.mA, request.data(), request.size(), 0) >= 0, "ZeroMQ request");
        BenchRequire(zmq_recv(zmq.mB, in.data(), in.size(), 0) >= 0, "ZeroMQ request in");
        BenchRequire(zmq_send(zmq.mB, reply.data(), reply.size(), 0) >= 0, "ZeroMQ reply");
        BenchRequire(zmq_recv(zmq.mA, in.data(), in.size(), 0) >= 0, "ZeroMQ reply in");
    }
}

} // namespace

BENCHMARK(BM_LogLines_RemoteDebug)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogLines_ZeroMQPushPull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HelpRoundTrip_RemoteDebug)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HelpRoundTrip_ZeroMQReqRep)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    EndWorld();
    return 0;
}
