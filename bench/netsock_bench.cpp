// Engine sockets and discovery records against their peers, in one program:
// - 20,000 request-and-answer round trips of 256 bytes through a pair of
//   combined sockets on loopback (a talker and the socket its listener
//   accepted, which echoes), with send flag 4 (TCP) and 0 (reliable UDP),
//   against a libuv TCP echo of the same bytes on one loop;
// - 4 KiB of service user data cut into TXT values of 100 bytes, the record
//   taken as bytes, and every value looked up and joined again, against
//   Avahi's string lists (built, serialised, parsed, looked up).
// Each pair checks once, outside the timing, that both sides carried the
// same bytes.
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <uv.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchRequire.h"
#include "sal/NetPlatform.h"
#include "sal/net/posix/CPosixNet.h"
#include "sal/net/posix/CRunLoop.h"
#include "sal/net/salNet.h"
#include "sal/net/zeroconf/ZeroConfTxt.h"
#include "vyn/net/msg/vynNetLayer.h"
#include "vyn/net/socket/vynNetListenerFactory.h"
#include "vyn/net/socket/vynNetSocketFactory.h"
#include "vyn/net/vynNetListener.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/time/CQueueManager.h"
#include "vyn/time/ManualTimeSource.h"

using namespace qor;

namespace {

constexpr int kRoundTrips = 20000;
constexpr int kMessageBytes = 256;
// Caps how long one trip may wait: a lost answer makes Run return false instead of spinning
// forever.
constexpr int kMaxFramesPerTrip = 100000;

// Folds the bytes in order, modulo 2^64, so a swap shows as well as a changed byte: {1, 2} gives 1
// * 31 + 2 = 33, {2, 1} gives 63.
std::uint64_t Sum(const std::uint8_t* bytes, std::size_t size)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum = sum * 31 + bytes[i];
    return sum;
}

// ---- round trips through combined sockets ---------------------------------------

class CMixPair {
public:
    CMixPair()
    {
        BenchRequire(vyn::CHStrMgr::mHolder.Init(), "names");
        BenchRequire(mQueues.Init(1), "queues");
        // The queue manager, platform and backend are installed as shared defaults before the
        // layer is initialised; the old platform and backend are kept so the destructor can put
        // them back.
        vynQueueManager::SetDefault(mQueues);
        mOldPlatform = sal::CNetPlatform::SetPlatform(&mPlatform);
        mOldBackend = sal::SetSalNetBackend(&mBackend);
        BenchRequire(mLayer.Init(), "net layer");
        BenchRequire(vynNetListener_Create(mListener, 0, vynNetListener::TDelegate(this, &CMixPair::OnListener)),
                     "listener");
        // Readiness arrives through OnListener while frames run, so frames are pumped before
        // GetPort is read for the talker's connection.
        for (int i = 0; i < 1000 && !mListenerReady; ++i) Frame();
        BenchRequire(vynNetSocket_CreateDefault(mTalker, "127.0.0.1", mListener.GetPort(), 1,
                                                vynNetSocket::TResultDelegate(this, &CMixPair::OnTalker), {}),
                     "talker");
        // Both ends live in this one thread, so connecting also needs frames to run; the bound
        // turns a failed handshake into a failed check rather than a hang.
        for (int i = 0; i < 100000 && !Paired(); ++i) Frame();
        BenchRequire(Paired(), "paired");
        // CUvEcho fills its request with the same pattern, which the checksum comparison in
        // CheckOnce relies on. 13 is odd, so the 256 bytes are all different before Ask overwrites
        // the first.
        for (int i = 0; i < kMessageBytes; ++i) mBytes[i] = std::uint8_t(i * 13 + 1);
    }
    ~CMixPair()
    {
        // The handles go first, while the layer, platform and backend are still in place to carry
        // out the closing.
        mTalker = vynNetSocket();
        mAccepted = vynNetSocket();
        mListener.Reset();
        // Closing sockets need frames and time to finish. Each pass moves the manual clock by 201
        // ms (200 here, 1 in Frame), so up to about 40 seconds of engine time pass without really
        // waiting. The loop ends early once no active or new socket is left.
        for (int i = 0; i < 200 && mLayer.GetSocketManager() &&
                        mLayer.GetSocketManager()->ActiveCount() + mLayer.GetSocketManager()->NewCount() > 0;
             ++i) {
            mClock.AdvanceMili(200);
            Frame();
        }
        mLayer.End();
        (void)sal::SetSalNetBackend(mOldBackend);
        (void)sal::CNetPlatform::SetPlatform(mOldPlatform);
        // The default set in the constructor refers to this object's queues, so it is replaced by
        // an empty manager before they are destroyed.
        vynQueueManager::SetDefault(vynQueueManager());
    }
    // The application's part of each frame, as a program has it (in its
    // update, before the frame's flush): a whole answer is taken and the
    // next request sent.
    bool Run(std::uint32_t flags)
    {
        // Set before the first request so that OnListener echoes with the same flags the talker
        // sends with.
        mEchoFlags = flags;
        int trip = 0;
        bool ok = Ask(trip, flags);
        // The count is of frames since the last whole answer, not of the entire run: the lambda
        // sets it back to 0 each time a trip completes.
        for (int frames = 0; ok && trip < kRoundTrips; ++frames) {
            if (frames == kMaxFramesPerTrip) return false;
            // Runs after the queues have delivered received data and before the flush, so a
            // request sent here leaves in the same frame.
            Frame([&] {
                if (mAnswered < kMessageBytes) return;
                // Multiplying by 7 makes the order of the trips count too. CUvEcho::Run folds with
                // the same formula, and the two must stay alike.
                mChecksum = mChecksum * 7 + Sum(mIn, kMessageBytes);
                frames = 0;
                // After the last answer no further request is sent, so none is left in flight when
                // a later Run starts.
                if (++trip < kRoundTrips) ok = Ask(trip, flags);
            });
        }
        return ok;
    }
    // Keeps accumulating over successive Run calls, so two sides compare equal only after the same
    // number of runs from construction.
    std::uint64_t Checksum() const { return mChecksum; }

private:
    bool Paired() const
    {
        // mAccepted is an empty handle until OnListener assigns it, hence IsOk before its state is
        // asked for.
        return mTalker.GetState() == vynNetSocket::eStateReady && mAccepted.IsOk() &&
               mAccepted.GetState() == vynNetSocket::eStateReady;
    }
    bool Ask(int trip, std::uint32_t flags)
    {
        // The first byte carries the trip number modulo 256 (trip 300 gives 44), so neighbouring
        // requests differ and an answer to the wrong one changes the checksum.
        mBytes[0] = std::uint8_t(trip);
        // Cleared before sending, since OnTalker uses it both as the write position in mIn and as
        // the count that completes the trip.
        mAnswered = 0;
        // A send that takes fewer than 256 bytes counts as a failure; the rest is not retried.
        return mTalker.Send(mBytes, kMessageBytes, flags) == kMessageBytes;
    }
    // One frame as the shell runs it: the run loop, then the queues, each
    // task stepped once, then the application, then what the frame sent
    // leaves.
    template <class F> void Frame(F application)
    {
        // Engine time is simulated: a frame is 1 ms long however fast the loop really spins.
        mClock.AdvanceMili(1);
        (void)sal::CRunLoop::GetCurrent().Pump();
        mQueues.Update();
        application();
        sal::CRunLoop::GetCurrent().Flush();
    }
    void Frame()
    {
        Frame([] {});
    }
    // Plays the echo server. Data is sent back in whatever pieces it is received, without regard
    // to message boundaries, because the talker counts bytes rather than messages.
    void OnListener(vynNetListener&, vynNetSocket& socket, vynNetListener::EResult r)
    {
        if (r == vynNetListener::eReady) mListenerReady = true;
        if (r == vynNetListener::eAcceptedConnected) mAccepted = socket;
        if (r != vynNetListener::eAcceptedData) return;
        // Drains both channels until Receive has nothing more, so the echo does not depend on
        // which one the request's flags selected.
        for (std::uint32_t channel = 0; channel < 2; ++channel)
            for (std::int32_t got; (got = socket.Receive(channel, mEcho, sizeof mEcho)) > 0;)
                (void)socket.Send(mEcho, got, mEchoFlags);
    }
    void OnTalker(vynNetSocket& self, vynNetSocket&, vynNetSocket::EResult r, std::uint32_t value)
    {
        if (r != vynNetSocket::eDataReceived || value > 1) return;
        // An answer may come in pieces, say 100 and then 156 bytes. Each is appended at mAnswered
        // and the room offered shrinks to match, so mIn cannot overflow.
        for (std::int32_t got;
             mAnswered < kMessageBytes && (got = self.Receive(value, mIn + mAnswered, kMessageBytes - mAnswered)) > 0;)
            mAnswered += got;
    }

    // Declaration order matters: members are destroyed in reverse, so the clock outlives the scope
    // that refers to it, and the queues, platform and backend outlive the layer and the sockets.
    vyn::time::CManualTimeSource mClock;
    vyn::time::CScopedTimeSource mClockScope{mClock};
    vynQueueManager mQueues;
    sal::CPosixNetPlatform mPlatform;
    sal::CPosixNetBackend mBackend;
    sal::INetPlatform* mOldPlatform = nullptr;
    sal::ISalNetBackend* mOldBackend = nullptr;
    vyn::net::CNetLayer mLayer;
    vynNetListener mListener;
    vynNetSocket mTalker;
    vynNetSocket mAccepted;
    bool mListenerReady = false;
    std::uint32_t mEchoFlags = 0;
    std::uint8_t mBytes[kMessageBytes];
    std::uint8_t mEcho[4096];
    std::uint8_t mIn[kMessageBytes];
    std::int32_t mAnswered = 0;
    std::uint64_t mChecksum = 0;
};

// ---- the libuv TCP echo -----------------------------------------------------------

class CUvEcho {
public:
    CUvEcho()
    {
        BenchRequire(uv_loop_init(&mLoop) == 0, "uv loop");
        // The libuv callbacks are static functions; they find their object through this pointer,
        // by way of Self. The handles are members that libuv keeps pointers to, so the object must
        // stay where it was built.
        mLoop.data = this;
        sockaddr_in address{};
        // Port 0 lets the system choose a free port; uv_tcp_getsockname then writes the chosen one
        // into the same address, which the client connects to.
        BenchRequire(uv_ip4_addr("127.0.0.1", 0, &address) == 0, "uv address");
        BenchRequire(uv_tcp_init(&mLoop, &mServer) == 0 &&
                         uv_tcp_bind(&mServer, reinterpret_cast<const sockaddr*>(&address), 0) == 0,
                     "uv bind");
        BenchRequire(uv_listen(reinterpret_cast<uv_stream_t*>(&mServer), 4, &OnConnection) == 0, "uv listen");
        int size = sizeof address;
        BenchRequire(uv_tcp_getsockname(&mServer, reinterpret_cast<sockaddr*>(&address), &size) == 0, "uv port");
        BenchRequire(uv_tcp_init(&mLoop, &mClient) == 0, "uv client");
        (void)uv_tcp_nodelay(&mClient, 1);
        BenchRequire(uv_tcp_connect(&mConnect, &mClient, reinterpret_cast<const sockaddr*>(&address), &OnConnected) ==
                         0,
                     "uv connect");
        // Connecting and accepting are reported by separate callbacks on the one loop, in either
        // order, so both flags are awaited.
        for (int i = 0; i < 100000 && !(mConnected && mAcceptedOk); ++i) (void)uv_run(&mLoop, UV_RUN_NOWAIT);
        BenchRequire(mConnected && mAcceptedOk, "uv paired");
        BenchRequire(uv_read_start(reinterpret_cast<uv_stream_t*>(&mClient), &Alloc, &OnClientRead) == 0, "uv read");
        for (int i = 0; i < kMessageBytes; ++i) mBytes[i] = std::uint8_t(i * 13 + 1);
    }
    ~CUvEcho()
    {
        // uv_close only starts the closing. The loop must run afterwards until the handles are
        // finished, because their memory is part of this object and the loop cannot be closed
        // while they are open.
        uv_close(reinterpret_cast<uv_handle_t*>(&mClient), nullptr);
        uv_close(reinterpret_cast<uv_handle_t*>(&mAccepted), nullptr);
        uv_close(reinterpret_cast<uv_handle_t*>(&mServer), nullptr);
        (void)uv_run(&mLoop, UV_RUN_DEFAULT);
        (void)uv_loop_close(&mLoop);
    }
    bool Run()
    {
        for (int trip = 0; trip < kRoundTrips; ++trip) {
            mBytes[0] = std::uint8_t(trip);
            mAnswered = 0;
            uv_buf_t buffer = uv_buf_init(reinterpret_cast<char*>(mBytes), kMessageBytes);
            // Writes at once or not at all into a queue, so no write request has to be kept. A
            // partial write or a full socket buffer ends the run as a failure.
            if (uv_try_write(reinterpret_cast<uv_stream_t*>(&mClient), &buffer, 1) != kMessageBytes) return false;
            // Polls without blocking, as the engine side does, so neither side sleeps in the
            // kernel waiting for its answer.
            for (int f = 0; f < kMaxFramesPerTrip && mAnswered < kMessageBytes; ++f)
                (void)uv_run(&mLoop, UV_RUN_NOWAIT);
            if (mAnswered != kMessageBytes) return false;
            mChecksum = mChecksum * 7 + Sum(mIn, kMessageBytes);
        }
        return true;
    }
    std::uint64_t Checksum() const { return mChecksum; }

private:
    static CUvEcho* Self(uv_handle_t* handle) { return static_cast<CUvEcho*>(handle->loop->data); }
    // Gives client reads the unfilled part of mIn and server reads the echo buffer. Once an answer
    // is complete the client's part has length 0; libuv reports that as UV_ENOBUFS, a negative
    // count which OnClientRead ignores.
    static void Alloc(uv_handle_t* handle, std::size_t, uv_buf_t* buf)
    {
        CUvEcho* self = Self(handle);
        if (handle == reinterpret_cast<uv_handle_t*>(&self->mClient))
            *buf = uv_buf_init(reinterpret_cast<char*>(self->mIn + self->mAnswered),
                               static_cast<unsigned>(kMessageBytes - self->mAnswered));
        else
            *buf = uv_buf_init(reinterpret_cast<char*>(self->mEcho), sizeof self->mEcho);
    }
    static void OnConnection(uv_stream_t* server, int status)
    {
        CUvEcho* self = Self(reinterpret_cast<uv_handle_t*>(server));
        // uv_accept needs an initialised handle on the same loop. On a failure here mAcceptedOk
        // stays false and the constructor's pairing check fails.
        if (status != 0 || uv_tcp_init(&self->mLoop, &self->mAccepted) != 0) return;
        if (uv_accept(server, reinterpret_cast<uv_stream_t*>(&self->mAccepted)) != 0) return;
        (void)uv_tcp_nodelay(&self->mAccepted, 1);
        self->mAcceptedOk = uv_read_start(reinterpret_cast<uv_stream_t*>(&self->mAccepted), &Alloc, &OnServerRead) == 0;
    }
    static void OnConnected(uv_connect_t* request, int status)
    {
        Self(reinterpret_cast<uv_handle_t*>(request->handle))->mConnected = status == 0;
    }
    static void OnServerRead(uv_stream_t* stream, ssize_t got, const uv_buf_t* buf)
    {
        // Zero means nothing to read just now and a negative count is an error or end of stream;
        // neither carries bytes to echo.
        if (got <= 0) return;
        // Echoes straight out of mEcho. uv_try_write does not hold on to the buffer after
        // returning, so the next read may reuse it.
        uv_buf_t echo = uv_buf_init(buf->base, static_cast<unsigned>(got));
        (void)uv_try_write(stream, &echo, 1);
    }
    static void OnClientRead(uv_stream_t* stream, ssize_t got, const uv_buf_t*)
    {
        if (got > 0) Self(reinterpret_cast<uv_handle_t*>(stream))->mAnswered += static_cast<std::int32_t>(got);
    }

    uv_loop_t mLoop{};
    uv_tcp_t mServer{};
    uv_tcp_t mClient{};
    uv_tcp_t mAccepted{};
    uv_connect_t mConnect{};
    bool mConnected = false;
    bool mAcceptedOk = false;
    std::uint8_t mBytes[kMessageBytes];
    std::uint8_t mEcho[4096];
    std::uint8_t mIn[kMessageBytes];
    std::int32_t mAnswered = 0;
    std::uint64_t mChecksum = 0;
};

// The pair is built before the timed loop, so connecting is not measured. One iteration is 20,000
// trips, and the item count turns the result into round trips per second.
void BM_MixSocket_RoundTrip_256_Tcp(benchmark::State& state)
{
    CMixPair pair;
    for (auto _ : state) BenchRequire(pair.Run(4), "round trips");
    state.SetItemsProcessed(state.iterations() * kRoundTrips);
}
void BM_MixSocket_RoundTrip_256_Udp(benchmark::State& state)
{
    CMixPair pair;
    for (auto _ : state) BenchRequire(pair.Run(0), "round trips");
    state.SetItemsProcessed(state.iterations() * kRoundTrips);
}
void BM_Libuv_RoundTrip_256_Tcp(benchmark::State& state)
{
    CUvEcho echo;
    for (auto _ : state) BenchRequire(echo.Run(), "round trips");
    state.SetItemsProcessed(state.iterations() * kRoundTrips);
}
BENCHMARK(BM_MixSocket_RoundTrip_256_Tcp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixSocket_RoundTrip_256_Udp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libuv_RoundTrip_256_Tcp)->Unit(benchmark::kMillisecond);

// ---- TXT records ---------------------------------------------------------------------

constexpr std::uint32_t kUserDataBytes = 4096;
constexpr std::uint32_t kChunk = sal::kUserDataChunk;
// Rounds up so the tail gets its own value: with chunks of 100 bytes, (4096 + 99) / 100 = 41.
constexpr std::uint32_t kChunks = (kUserDataBytes + kChunk - 1) / kChunk;

struct TUserData {
    std::uint8_t bytes[kUserDataBytes];
    char keys[kChunks][16];
    TUserData()
    {
        // The pattern repeats every 90 bytes while chunks are 100 long, so neighbouring chunks
        // begin differently ('!' then '+') and joining them in the wrong order shows in the
        // comparison.
        for (std::uint32_t i = 0; i < kUserDataBytes; ++i) bytes[i] = std::uint8_t('!' + i % 90);
        // The longest key, "userdata_40", takes 12 bytes with its terminator and fits the 16.
        for (std::uint32_t i = 0; i < kChunks; ++i) std::snprintf(keys[i], sizeof keys[i], "userdata_%u", i);
    }
    // Every chunk is full except the last: i = 40 gives 4096 - 40 * 100 = 96. Needs i below
    // kChunks, or the subtraction wraps.
    std::uint32_t Size(std::uint32_t i) const { return i + 1 < kChunks ? kChunk : kUserDataBytes - i * kChunk; }
};

// Cut, take the record's bytes, look every value up and join it again.
std::uint64_t OursTxt(const TUserData& data, std::uint8_t* joined)
{
    sal::CTxtRecord record;
    for (std::uint32_t i = 0; i < kChunks; ++i)
        BenchRequire(record.SetValue(data.keys[i], std::uint8_t(data.Size(i)), data.bytes + i * kChunk), "set");
    std::uint8_t wire[8192];
    const std::uint16_t length = record.GetLength();
    // The lookups below work on this copy of the bytes, as a receiver of the record would, not on
    // the record object.
    std::memcpy(wire, record.GetBytesPtr(), length);
    std::uint32_t at = 0;
    for (std::uint32_t i = 0; i < kChunks; ++i) {
        // One byte is enough for the size, as a TXT string is at most 255 bytes long including its
        // key.
        std::uint8_t size = 0;
        const void* value = sal::TxtRecordGetValuePtr(length, wire, data.keys[i], &size);
        BenchRequire(value != nullptr, "lookup");
        std::memcpy(joined + at, value, size);
        at += size;
    }
    // The joined length lets CheckOnce notice a short value before it compares contents.
    return at;
}

std::uint64_t AvahiTxt(const TUserData& data, std::uint8_t* joined)
{
    AvahiStringList* list = nullptr;
    // Adding returns the new head of the list, so the result must replace the old pointer. The
    // resulting order is of no concern, since values are found by key.
    for (std::uint32_t i = 0; i < kChunks; ++i)
        list = avahi_string_list_add_pair_arbitrary(list, data.keys[i], data.bytes + i * kChunk, data.Size(i));
    // An entry is a length byte, the key, '=' and the value: 41 of them come to 4,619 bytes here,
    // well within the buffer.
    std::uint8_t wire[8192];
    const std::size_t length = avahi_string_list_serialize(list, wire, sizeof wire);
    // The serialised bytes are a copy, so the list can go before they are parsed into a second
    // one.
    avahi_string_list_free(list);
    AvahiStringList* parsed = nullptr;
    BenchRequire(avahi_string_list_parse(wire, length, &parsed) == 0, "parse");
    std::uint32_t at = 0;
    for (std::uint32_t i = 0; i < kChunks; ++i) {
        AvahiStringList* item = avahi_string_list_find(parsed, data.keys[i]);
        char* key = nullptr;
        char* value = nullptr;
        std::size_t size = 0;
        // The key and value come back as newly allocated copies, which is why both are released
        // with avahi_free in each pass; this cost is part of what is timed.
        BenchRequire(item && avahi_string_list_get_pair(item, &key, &value, &size) == 0, "lookup");
        std::memcpy(joined + at, value, size);
        at += static_cast<std::uint32_t>(size);
        avahi_free(key);
        avahi_free(value);
    }
    avahi_string_list_free(parsed);
    return at;
}

void BM_Txt_UserData_4KiB(benchmark::State& state)
{
    // The data and the output buffer are set up once outside the loop; building the record, the
    // lookups and the join are all timed.
    const TUserData data;
    std::uint8_t joined[kUserDataBytes];
    for (auto _ : state) benchmark::DoNotOptimize(OursTxt(data, joined));
    state.SetBytesProcessed(state.iterations() * kUserDataBytes);
}
void BM_AvahiStringList_UserData_4KiB(benchmark::State& state)
{
    const TUserData data;
    std::uint8_t joined[kUserDataBytes];
    for (auto _ : state) benchmark::DoNotOptimize(AvahiTxt(data, joined));
    state.SetBytesProcessed(state.iterations() * kUserDataBytes);
}
BENCHMARK(BM_Txt_UserData_4KiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AvahiStringList_UserData_4KiB)->Unit(benchmark::kMicrosecond);

// Each socket pair lives in its own block, so it is torn down and the previous platform and
// backend are back before the next is built. Every side makes one run from a fresh checksum, which
// makes the three values comparable.
bool CheckOnce()
{
    std::uint64_t tcp = 0, udp = 0, uv = 0;
    {
        CMixPair pair;
        if (!pair.Run(4)) return false;
        tcp = pair.Checksum();
    }
    {
        CMixPair pair;
        if (!pair.Run(0)) return false;
        udp = pair.Checksum();
    }
    {
        CUvEcho echo;
        if (!echo.Run()) return false;
        uv = echo.Checksum();
    }
    // The libuv result serves as the reference for both engine modes; zero is refused because it
    // is also the value of a checksum that was never updated.
    if (tcp != uv || udp != uv || uv == 0) return false;
    const TUserData data;
    std::uint8_t ours[kUserDataBytes], theirs[kUserDataBytes];
    // Lengths are checked before contents, and both joined buffers are compared with the source
    // data rather than with each other, so a shared error cannot pass.
    return OursTxt(data, ours) == kUserDataBytes && AvahiTxt(data, theirs) == kUserDataBytes &&
           std::memcmp(ours, data.bytes, kUserDataBytes) == 0 && std::memcmp(theirs, data.bytes, kUserDataBytes) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Runs before the benchmarks whatever filter was given, so no timings are printed for sides
    // that disagree.
    BenchRequire(CheckOnce(), "both sides of every pair give the same result");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
