// libFuzzer target: bytes as a peer's stream into a talker connection and
// into an accepting side (an empty listener's client) over the in-memory
// pipe, fed in chunks with a pass of the main loop after each. Whatever the
// connection answers is read and dropped, so memory stays bounded; every
// input runs a bounded number of passes, so nothing waits for ever.
//
// Input: byte 0 picks the side (even: a talker meets the bytes as its
// server's; odd: an accepting side meets them as its client's), byte 1 the
// largest chunk (1 + its value), the rest the stream. Frames are scrambled
// with the default key, as the dispatchers read them.
#include <cstdint>
#include <memory>

#include "sal/net/socket/CNetSocketManager.h"
#include "vyn/Notify.h"
#include "vyn/net/connection/CNetConnectionEmptyListener.h"
#include "vyn/net/connection/vynNetConnection.h"
#include "vyn/net/connection/vynNetPipe.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/time/CQueueManager.h"
#include "vyn/time/ManualTimeSource.h"

using namespace qor;

namespace {

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

struct TLoop {
    vyn::time::CManualTimeSource clock;
    std::unique_ptr<vyn::time::CScopedTimeSource> scope;
    vynQueueManager queues;
    sal::CNetSocketManager sockets;
    bool ok = false;
    TLoop()
    {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        if (!vyn::CHStrMgr::mHolder.Init()) return;
        scope = std::make_unique<vyn::time::CScopedTimeSource>(clock);
        if (!queues.Init(1)) return;
        vynQueueManager::SetDefault(queues);
        if (!sockets.Init()) return;
        sal::CNetSocketManager::sNetSocketManagerDefault = &sockets;
        ok = true;
    }
    void Pass()
    {
        clock.AdvanceMili(16);
        queues.Update();
    }
};

void Drain(vynNetSocket& socket)
{
    std::uint8_t sink[4096];
    for (std::uint32_t channel = 0; channel < 2; ++channel)
        while (socket.DataToReceive(channel) > 0)
            if (socket.Receive(channel, sink, sizeof sink) <= 0) break;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TLoop loop;
    if (!loop.ok || size < 2) return 0;
    const bool talkerSide = (data[0] & 1) == 0;
    const std::size_t chunk = std::size_t(data[1]) + 1;
    data += 2;
    size -= 2;
    {
        vynNetSocket near, far;
        if (!vyn::CNetPipeSocket::CreatePair(near, far)) return 0;
        vynNetConnection connection, client;
        if (talkerSide) {
            if (!vynNetConnection_CreateTalker(&connection, near, false, {})) return 0;
        } else {
            if (!vynNetConnection_CreateEmptyListener(&connection, 1, {})) return 0;
            client = connection.AddExternalSocket(near);
        }
        loop.Pass();
        for (std::size_t at = 0; at < size; at += chunk) {
            const std::size_t n = size - at < chunk ? size - at : chunk;
            (void)far.Send(data + at, std::int32_t(n), 0);
            loop.Pass();
            Drain(far);
        }
        loop.Pass();
        Drain(far);
        client.Reset();
        connection.Reset();
        near.Reset();
        far.Reset();
        loop.Pass();
    }
    return 0;
}
