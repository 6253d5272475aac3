// The platform transport against its peers over loopback, in one program:
// - 20,000 reliable 1 KiB messages from a UDP talker to a listener, sent in
//   windows of 25 and each window read out before the next, against ENet
//   reliable packets on one channel, same sizes and windows;
// - one socket-manager pass (run loop pumped, every socket updated) over
//   2,048 idle connected TCP sockets, against one libuv loop pass
//   (UV_RUN_NOWAIT) over as many idle TCP handles reading.
// Each pair checks once, outside the timing, that both sides delivered the
// same bytes or watched the same sockets.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <uv.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchEnetPair.h"
#include "BenchRequire.h"
#include "sal/net/posix/CRunLoop.h"
#include "sal/net/posix/CSocketImp_Posix.h"
#include "sal/net/socket/CNetSocketManager.h"
#include "sal/net/socket/CSocketTcp.h"
#include "sal/net/socket/CSocketUdp.h"
#include "vyn/mem/memory.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor;

namespace {

// Has to be a multiple of kWindow: both Run loops step by whole windows, here 20000 / 25 = 800 of
// them, and a remainder would send more messages than SetItemsProcessed counts.
constexpr int kMessages = 20000;
constexpr int kWindow = 25; // 50 datagrams fit a default loopback receive buffer
constexpr int kMessageBytes = 1024;
constexpr int kIdleSockets = 2048;

// Runs again for each fixture built in the process, so Init has to report success on repeated
// calls too.
void Names() { BenchRequire(vyn::CHStrMgr::mHolder.Init(), "names"); }

// ---- reliable messages

class CUdpPair {
public:
    CUdpPair()
    {
        Names();
        sal::CNetSocketManager::sNetSocketManagerDefault = &mSockets;
        // Port 0 lets the system pick a free port, which the talker then reads back through
        // GetPort.
        mListener = mSockets.CreateSocketUDP("127.0.0.1", 0, sal::ISocket::eServer,
                                             sal::ISocket::TResultDelegate(this, &CUdpPair::OnListener));
        BenchRequire(mListener != nullptr, "listener");
        mTalker = mSockets.CreateSocketUDP("127.0.0.1", mListener->GetPort(), sal::ISocket::eClient, {});
        BenchRequire(mTalker != nullptr, "talker");
        // OnListener sets mAccepted from inside a pass. The cap turns a connection that never
        // completes into a failed requirement instead of an endless loop.
        for (int i = 0; i < 20000 && !mAccepted; ++i) Pass();
        BenchRequire(mAccepted != nullptr, "accepted");
        // The pattern repeats every 256 bytes, so the last byte of a message, index 1023, is 7161
        // mod 256 = 249. That is the byte Run adds to the checksum.
        for (int i = 0; i < kMessageBytes; ++i) mBytes[i] = std::uint8_t(i * 7);
    }
    ~CUdpPair()
    {
        // The delegate points at this object, so it is cleared before End can report anything more
        // to it.
        mListener->SetResultDelegate({});
        mSockets.End();
        sal::CNetSocketManager::sNetSocketManagerDefault = nullptr;
    }
    bool Run()
    {
        for (int sent = 0; sent < kMessages; sent += kWindow) {
            for (int i = 0; i < kWindow; ++i)
                if (mTalker->Send(mBytes, kMessageBytes, 0) != kMessageBytes) return false;
            // mDelivered carries on from one Run to the next, so the target is relative to it
            // rather than to sent.
            const std::int64_t target = mDelivered + kWindow;
            for (int pass = 0; pass < 1000000 && mDelivered < target; ++pass) {
                Pass();
                std::int32_t got;
                // Whole pieces arrive; a message may span two reads.
                while ((got = mAccepted->Receive(mIn, sizeof mIn)) > 0) {
                    // mOffset is the position within the current message and survives between
                    // reads. After a read of 1500 bytes, one message is counted and mOffset is
                    // 476; the next message then ends at index 547 of the following read.
                    for (std::int32_t at = 0; at < got; ++at)
                        if (++mOffset == kMessageBytes) {
                            mChecksum += mIn[at];
                            mOffset = 0;
                            ++mDelivered;
                        }
                }
            }
            // Fails on a shortfall when the passes run out, and also when more messages arrive
            // than the window sent.
            if (mDelivered != target) return false;
        }
        return true;
    }
    std::int64_t Checksum() const { return mChecksum; }

private:
    void Pass()
    {
        (void)sal::CRunLoop::GetCurrent().Pump();
        mSockets.Update(false, false);
    }
    void OnListener(sal::ISocket*, sal::ISocket* other, sal::ISocket::EResult r)
    {
        if (r == sal::ISocket::eNewConnection) mAccepted = other;
    }

    sal::CNetSocketManager mSockets;
    sal::ISocket* mListener = nullptr;
    sal::ISocket* mTalker = nullptr;
    sal::ISocket* mAccepted = nullptr;
    std::uint8_t mBytes[kMessageBytes];
    // Room for a whole window, 25,600 bytes, though Run also copes with smaller reads.
    std::uint8_t mIn[kWindow * kMessageBytes];
    std::int64_t mDelivered = 0;
    std::int64_t mChecksum = 0;
    std::int32_t mOffset = 0;
};

// Gives the ENet side the same Run and Checksum as CUdpPair, so RunMessages and CheckOnce can
// treat both alike.
class CEnetPair {
public:
    bool Run()
    {
        for (int sent = 0; sent < kMessages; sent += kWindow)
            if (!mPair.Deliver(kWindow, 1000000)) return false;
        return true;
    }
    std::int64_t Checksum() const { return mPair.Checksum(); }

private:
    CBenchEnetPair<kMessageBytes> mPair;
};

template <class TPair> void RunMessages(benchmark::State& state)
{
    // Built before the timed loop and reused by all its iterations, so connecting and teardown
    // stay out of the measurement.
    TPair pair;
    for (auto _ : state) BenchRequire(pair.Run(), "every message delivered");
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_UdpTalker_Reliable_1KiB(benchmark::State& state) { RunMessages<CUdpPair>(state); }
void BM_Enet_Reliable_1KiB(benchmark::State& state) { RunMessages<CEnetPair>(state); }
BENCHMARK(BM_UdpTalker_Reliable_1KiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Enet_Reliable_1KiB)->Unit(benchmark::kMillisecond);

// ---- idle sockets

// kIdleSockets connected pairs over loopback: the far ends, raw and never
// written, are kept here; the near ends go to the side under test.
struct TIdlePairs {
    // Only far is closed by the destructor. Whoever takes the near descriptors also takes over
    // closing them.
    std::vector<int> near, far;
    TIdlePairs()
    {
        // Each pair needs two descriptors, 4,096 per fixture, and CheckOnce keeps two fixtures
        // alive at once. Failure to raise the limit is not checked here; it shows up when a socket
        // cannot be opened.
        rlimit limit{};
        (void)getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &limit);
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        BenchRequire(bind(server, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0, "bind");
        BenchRequire(listen(server, 4096) == 0, "listen");
        // The bind left the port at zero, so this writes the assigned port into local, which the
        // connects below use.
        BenchRequire(getsockname(server, reinterpret_cast<sockaddr*>(&local), &length) == 0, "port");
        for (int i = 0; i < kIdleSockets; ++i) {
            const int c = socket(AF_INET, SOCK_STREAM, 0);
            BenchRequire(c >= 0, "descriptors (raise the open-file limit)");
            // Connecting before accepting works on one thread because the kernel completes the
            // handshake in the listen backlog. Accepting straight away keeps near[i] and far[i]
            // two ends of one connection.
            BenchRequire(connect(c, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0, "connect");
            const int a = accept(server, nullptr, nullptr);
            BenchRequire(a >= 0, "accept");
            near.push_back(a);
            far.push_back(c);
        }
        close(server);
    }
    ~TIdlePairs()
    {
        for (int fd : far) close(fd);
    }
};

class CManagerIdle {
public:
    CManagerIdle()
    {
        Names();
        for (int fd : mPairs.near) {
            // Wrapped as the listening socket wraps what it accepts.
            auto* socket = vyn::mem::New<sal::CSocketTcp>();
            auto* imp = socket ? static_cast<sal::CSocketImp_Posix*>(socket->GetImp()) : nullptr;
            BenchRequire(imp && imp->Init(fd, 1, sal::ISocket::eClient, {}), "wrap");
            BenchRequire(mSockets.CreateSocket(socket) == socket, "register");
        }
        Pass();
        BenchRequire(mSockets.ActiveCount() == kIdleSockets, "every socket active");
    }
    ~CManagerIdle() { mSockets.End(); }
    void Pass()
    {
        (void)sal::CRunLoop::GetCurrent().Pump();
        mSockets.Update(false, false);
    }
    std::int32_t Watched() const { return sal::CRunLoop::GetCurrent().Count(); }

private:
    // Declared before mSockets so it is destroyed after it: the far ends stay open until the
    // manager is gone, and no socket sees a hang-up during teardown.
    TIdlePairs mPairs;
    sal::CNetSocketManager mSockets;
};

class CUvIdle {
public:
    CUvIdle()
    {
        BenchRequire(uv_loop_init(&mLoop) == 0, "uv loop");
        // Sized once, up front: libuv keeps pointers to the handles, so the vector must not
        // reallocate after uv_tcp_init.
        mHandles.resize(kIdleSockets);
        for (int i = 0; i < kIdleSockets; ++i) {
            BenchRequire(uv_tcp_init(&mLoop, &mHandles[i]) == 0, "uv tcp");
            BenchRequire(uv_tcp_open(&mHandles[i], mPairs.near[static_cast<std::size_t>(i)]) == 0, "uv open");
            // Reading is what makes an idle handle active; without it Watched would not count the
            // handle and a pass would have nothing to poll.
            BenchRequire(uv_read_start(reinterpret_cast<uv_stream_t*>(&mHandles[i]), &Alloc, &Read) == 0, "uv read");
        }
        // libuv hands new watchers to the poller on the next loop run, so this pass keeps that
        // one-time cost out of the timing.
        Pass();
    }
    ~CUvIdle()
    {
        // uv_close only requests the close. The loop must run until the closes finish before
        // uv_loop_close can succeed and the handle memory can go.
        for (uv_tcp_t& h : mHandles) uv_close(reinterpret_cast<uv_handle_t*>(&h), nullptr);
        (void)uv_run(&mLoop, UV_RUN_DEFAULT);
        (void)uv_loop_close(&mLoop);
    }
    void Pass() { (void)uv_run(&mLoop, UV_RUN_NOWAIT); }
    int Watched() const { return static_cast<int>(mLoop.active_handles); }

private:
    static void Alloc(uv_handle_t*, std::size_t, uv_buf_t* buf)
    {
        // One buffer can serve every handle because Read ignores its contents.
        static char sBuffer[4096];
        *buf = uv_buf_init(sBuffer, sizeof sBuffer);
    }
    static void Read(uv_stream_t*, ssize_t, const uv_buf_t*) {}

    TIdlePairs mPairs;
    uv_loop_t mLoop{};
    std::vector<uv_tcp_t> mHandles;
};

void BM_Manager_Pass_2048_IdleTcp(benchmark::State& state)
{
    CManagerIdle idle;
    for (auto _ : state) idle.Pass();
    // An item is one socket in one pass, so items/s compares the cost per socket.
    state.SetItemsProcessed(state.iterations() * kIdleSockets);
}
void BM_Libuv_Pass_2048_IdleTcp(benchmark::State& state)
{
    CUvIdle idle;
    for (auto _ : state) idle.Pass();
    state.SetItemsProcessed(state.iterations() * kIdleSockets);
}
BENCHMARK(BM_Manager_Pass_2048_IdleTcp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libuv_Pass_2048_IdleTcp)->Unit(benchmark::kMicrosecond);

bool CheckOnce()
{
    // Each pair runs right after it is made: a peer left unserviced times
    // out.
    std::int64_t ours = 0, theirs = 0;
    {
        CUdpPair pair;
        if (!pair.Run()) return false;
        ours = pair.Checksum();
    }
    {
        CEnetPair pair;
        if (!pair.Run()) return false;
        theirs = pair.Checksum();
    }
    // Equal sums alone would also accept two sides that both counted nothing, so zero is refused.
    if (ours != theirs || ours == 0) return false;
    CManagerIdle manager;
    CUvIdle uv;
    return manager.Watched() == kIdleSockets && uv.Watched() == kIdleSockets;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Runs after argument parsing and before any benchmark, whichever benchmarks a filter selects.
    BenchRequire(CheckOnce(), "both sides of every pair give the same result");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
