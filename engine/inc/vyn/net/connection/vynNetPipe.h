#pragma once
// An in-memory socket pair for tests: two connected ends, each with the two
// receive channels of an engine socket.
//
// A send puts its bytes on the other end's channel 0 when the frame asks for
// the stream half (send-flag bit 2, value 4) and on channel 1 otherwise,
// like the combined TCP/UDP socket; nothing is lost or reordered. Results
// (connected, data received, closed, lost, cannot connect) are queued and
// delivered by the socket manager's task on its next pass, never inside the
// call that caused them. A test can make sends fail (refusals) or take only
// part of the bytes (partial writes), and can break the link.

#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "sal/net/socket/CNetSocketManager.h"
#include "vyn/net/vynNetSocket.h"

namespace qor::vyn {

class CNetPipeSocket final : public INetSocket, public sal::INetPolled {
public:
    // Bytes one channel holds at most; a send that finds it full takes what
    // fits (a partial write) or, when nothing fits, is refused.
    static constexpr std::int32_t kChannelCapacity = 1 << 20;
    // Send-flag bit that selects channel 0.
    static constexpr std::uint32_t kStreamFlag = 4;

    // Binds `a` and `b` to two new connected ends (ports 1 and 2, address
    // "pipe"), registered with the default socket manager; each end reports
    // eConnected on the next pass. False, both handles unbound, when the net
    // layer (its socket manager) is not running or memory is short. The
    // optional pointers receive the ends for the test controls below; they
    // live as long as a handle holds them.
    [[nodiscard]] static bool CreatePair(vynNetSocket& a, vynNetSocket& b, CNetPipeSocket** endA = nullptr,
                                         CNetPipeSocket** endB = nullptr);

    // One end linked to nothing, registered with the default socket manager
    // (false, `out` unbound, when that is not running); Link joins it to
    // another such end.
    [[nodiscard]] static bool CreateEnd(vynNetSocket& out, std::uint16_t port, CNetPipeSocket** end = nullptr);
    // Joins two registered ends that are linked to nothing; each reports
    // eConnected on the next pass. False, nothing changed, otherwise.
    [[nodiscard]] static bool Link(CNetPipeSocket& a, CNetPipeSocket& b);

    // One end alone, linked to nothing; CreatePair makes linked ones.
    explicit CNetPipeSocket(std::uint16_t port) : mPort(port) {}
    ~CNetPipeSocket() override;

    // Test controls.
    // The next `count` sends take nothing and answer -2.
    void RefuseSends(std::int32_t count) { mRefusals = count; }
    // Each later send takes at most `bytes` (0: no limit).
    void LimitWrites(std::int32_t bytes) { mWriteLimit = bytes > 0 ? bytes : 0; }
    // This end closes: the other end reports eClosed.
    void Close();
    // The link breaks: both ends report eLost.
    void Break();
    bool IsConnected() const { return mPeer != nullptr; }
    // Called by Reconnect on an end linked to nothing, before it reports:
    // the hook may Link it to a new peer (a transport connecting again).
    using TReconnectHook = dtl::delegate<void(CNetPipeSocket&)>;
    void SetReconnectHook(const TReconnectHook& hook) { mReconnectHook = hook; }
    // Every byte this end's sends take is also appended to *tap (null: none).
    void Tap(dtl::vector<std::uint8_t>* tap) { mTap = tap; }

    // INetSocket
    // Ready while linked to a peer, closed once unlinked.
    std::int32_t GetState() const override { return mPeer ? vynNetSocket::eStateReady : vynNetSocket::eStateClosed; }
    std::int32_t GetType() const override { return 1; }
    std::uint16_t GetPort() const override { return mPort; }
    HashString<CHStrMgrNS> GetAddress() const override;
    const vynNetStats* GetStats() const override { return nullptr; }
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received) override;
    void SetVersionError() override { Close(); }
    std::int32_t Send(const std::uint8_t* bytes, std::int32_t size, std::uint32_t flags) override;
    std::int32_t DataToReceive(std::uint32_t channel) const override;
    std::int32_t Receive(std::uint32_t channel, std::uint8_t* destination, std::int32_t capacity) override;
    void Reconnect() override;
    bool ReconnectionFrom(INetSocket& newer) override;
    std::uintptr_t Kind() const override;

    // sal::INetPolled
    void Poll() override;
    void Detach() override { mManager = nullptr; }

private:
    struct TEvent {
        EResult mResult;
        std::uint32_t mChannel;
    };
    struct TChannel {
        dtl::vector<std::uint8_t> mBytes;
        std::int32_t mRead = 0; // bytes before this were received
        std::int32_t Waiting() const { return static_cast<std::int32_t>(mBytes.size()) - mRead; }
    };

    void Queue(EResult result, std::uint32_t channel = 0);
    void Unlink(EResult peerResult);

    CNetPipeSocket* mPeer = nullptr;            // not owned; each end clears the other's link
    sal::CNetSocketManager* mManager = nullptr; // not owned; null once detached
    TChannel mChannels[2];
    dtl::vector<TEvent> mEvents;
    std::int32_t mRefusals = 0;
    std::int32_t mWriteLimit = 0;
    std::uint16_t mPort;
    std::uint8_t mTraceSent = 0, mTraceReceived = 0;
    TReconnectHook mReconnectHook;
    dtl::vector<std::uint8_t>* mTap = nullptr; // not owned
};

} // namespace qor::vyn
