// libFuzzer target: datagrams from any source into the datagram layer's
// buffers, the way a pseudo-connection hands them on: acknowledgements to
// the send buffer, everything else to the receive buffer, with control
// frames taken in stream order and payloads read out in arbitrary amounts.
// Then the same datagrams, from four sources, into a listener (dispatch,
// new pseudo-connections, which a socket manager updates) and a talker
// whose peer is one of those sources. Memory stays bounded: the reorder
// ring never passes its limit, the delivery queue never holds more than its
// bound, a listener never keeps more than its peers' limit.
//
// Input: records of a 2-byte little-endian length and that many bytes (a
// datagram); a length byte pair of 0xFFFF reads what is waiting.
#include <cstdint>
#include <cstdlib>

#include "sal/net/socket/CNetSocketManager.h"
#include "sal/net/socket/CSocketUdp.h"
#include "sal/net/socket/CUdpBuffers.h"

namespace {

struct TNullUdp final : qor::sal::ISocketUdpImp {
    void End() override {}
    bool CreateSocket(qor::sal::ISocket::ESocketType) override { return true; }
    bool Update() override { return true; }
    bool IsSocketOk() override { return true; }
    bool ReceiveFrom(qor::sal::ISocketUdpMsg*, qor::sal::TSocketIpPort*) override { return false; }
    qor::sal::TSocketIpPort GetIp_Port(const qor::vyn::HashString<qor::vyn::CHStrMgrNS>&, std::uint16_t) override
    {
        return {};
    }
    void CloseSocket(bool, qor::sal::ISocket::EResult) override {}
    std::int32_t SendTo(const std::uint8_t*, std::int32_t length, const qor::sal::TSocketIpPort*) override
    {
        return length;
    }
};

qor::sal::TSocketIpPort Source(unsigned which)
{
    qor::sal::TSocketIpPort peer;
    peer.mFamily = 4;
    peer.mIp4 = 0x0100007Fu;
    for (std::uint8_t& b : peer.mAddress) b = 0;
    peer.mAddress[0] = 127;
    peer.mAddress[3] = 1;
    peer.mPort = static_cast<std::uint16_t>(1000 + (which & 3));
    return peer;
}

// Every datagram of data into a listener and a talker.
void IntoSockets(const std::uint8_t* data, std::size_t size)
{
    using namespace qor::sal;
    CNetSocketManager manager; // not started: it holds and updates what it is handed
    CNetSocketManager* previous = CNetSocketManager::sNetSocketManagerDefault;
    CNetSocketManager::sNetSocketManagerDefault = &manager;
    {
        CSocketUdpListener listener;
        CSocketUdpTalker talker;
        talker.SetIp_PortToSend(Source(0));
        std::size_t at = 0;
        unsigned record = 0;
        while (at + 2 <= size) {
            const std::size_t length = data[at] | static_cast<std::size_t>(data[at + 1]) << 8;
            at += 2;
            if (length == 0xFFFF) {
                std::uint8_t out[700];
                (void)talker.Receive(out, static_cast<std::int32_t>(sizeof out));
                (void)talker.Update();
                manager.Update(false, false);
                continue;
            }
            if (length > size - at) break;
            const ISocketUdpMsg msg =
                ISocketUdpMsg::Make(data + at, static_cast<std::int32_t>(length), Source(record++));
            at += length;
            if (!msg.IsOk()) continue;
            listener.Dispatch(msg);
            talker.Take(msg);
            if (listener.ClientCount() > kUdpMaxPeers) std::abort();
        }
        (void)talker.Update();
        manager.Update(false, false);
        listener.End(); // its pseudo-connections are left without a socket
    }
    manager.End();
    CNetSocketManager::sNetSocketManagerDefault = previous;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qor::sal;
    TNullUdp udp;
    qor::salNetStats stats;
    CUdpBufferSend send;
    send.Init(&stats, &udp);
    CUdpBufferRecieve recv;
    recv.Init(&stats);
    // Some reliable frames waiting for acknowledgements.
    const TCabUdpMsg data0{0, eUdpData, 0};
    const std::uint8_t payload[600] = {};
    for (int i = 0; i < 4; ++i) (void)send.Add(&data0, payload, i * 200, nullptr);

    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = data[at] | static_cast<std::size_t>(data[at + 1]) << 8;
        at += 2;
        if (length == 0xFFFF) {
            std::uint8_t out[700];
            (void)recv.Receive(out, static_cast<std::int32_t>(sizeof out));
            continue;
        }
        if (length > size - at) break;
        const ISocketUdpMsg msg = ISocketUdpMsg::Make(data + at, static_cast<std::int32_t>(length), TSocketIpPort());
        at += length;
        if (!msg.IsOk()) continue; // not a frame
        if (msg.Header().mKind == eUdpAck)
            send.Confirm(&msg.Header());
        else
            recv.Add(msg);
        while (true) {
            const ISocketUdpMsg ctrl = recv.GetMsgCtrl();
            if (!ctrl.IsOk()) break;
            recv.NotifyProcessMsgCtrl();
        }
        (void)send.Update();
        if (recv.RingSize() > kUdpMaxAhead) std::abort();
    }
    std::uint8_t out[64];
    while (recv.Receive(out, static_cast<std::int32_t>(sizeof out)) > 0) {}
    IntoSockets(data, size);
    return 0;
}
