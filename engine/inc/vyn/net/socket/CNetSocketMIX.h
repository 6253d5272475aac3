#pragma once
// The engine's default socket: one logical connection made of a TCP engine
// socket and a UDP engine socket (pseudo-connection) to the same host and
// port number. Sends with flag 4 go over TCP, all others over UDP (2:
// unreliable). Receive buffer 0 is the UDP half, 1 the TCP half.
//
// Pairing: a listening socket accepts TCP connections and UDP
// pseudo-connections apart. Once an accepted TCP connection is ready it
// sends a 32-bit pairing number (little-endian, the first 4 bytes of the
// stream, no header); the talker reads it once all 4 bytes are there, opens
// its UDP half to the same address and port and, once that is ready, echoes
// the 4 bytes as one reliable UDP message. The listener joins a UDP
// pseudo-connection to the waiting TCP connection with the same number and
// the same peer address, and reports the pair as a new combined socket
// (result 6). Each waiting list holds at most kMaxWaiting records; a record
// that has not paired within kPairingMs (and kPairingChecks passes) leaves
// its list and its socket goes.
//
// A talker whose number does not arrive within kPairingMs of Init reports
// result 4 once. An accepted socket idle (no successful send or receive)
// for kIdleMs and kIdleChecks passes reports result 1 once.

#include <cstdint>

#include "dtl/vector.h"
#include "vyn/net/msg/vynNetTimeOut.h"
#include "vyn/net/vynNetSocket.h"
#include "vyn/time/CTask.h"

namespace qor::vyn {

class CNetSocketMIX final : public INetSocket {
public:
    static constexpr std::int32_t kPairingMs = 10000;
    static constexpr std::int32_t kPairingChecks = 20;
    static constexpr std::int32_t kIdleMs = 300000;
    static constexpr std::int32_t kIdleChecks = 20;
    static constexpr std::uint32_t kMaxWaiting = 64;

    enum EPairing : std::int32_t {
        eWaitingNumber = 0, // talker
        eNumberReceived = 1,
        ePaired = 2,
        eTimedOut = 3,
    };

    CNetSocketMIX() = default;
    ~CNetSocketMIX() override;
    CNetSocketMIX(const CNetSocketMIX&) = delete;
    CNetSocketMIX& operator=(const CNetSocketMIX&) = delete;

    // A talker (type 1): the TCP half to host and port; the UDP half comes
    // with the pairing number. A listening socket (type 0): the TCP half on
    // the local address `host` and `port`, the UDP half on the port TCP
    // bound. False, socket ended, when a half cannot be made.
    [[nodiscard]] bool Init(const char* host, std::uint16_t port, std::int32_t type, const TResultDelegate& result,
                            const TResultDelegate& accepted);
    // An accepted socket from a paired TCP and UDP half. False for an
    // unbound half.
    [[nodiscard]] bool Init(const vynNetSocket& tcp, const vynNetSocket& udp, const TResultDelegate& result);
    void End();

    std::int32_t GetState() const override { return mState; }
    std::int32_t GetType() const override { return mTcp.GetType(); }
    std::uint16_t GetPort() const override { return mTcp.GetPort(); }
    HashString<CHStrMgrNS> GetAddress() const override { return mTcp.GetAddress(); }
    const vynNetStats* GetStats() const override;
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received) override;
    void SetVersionError() override;
    std::int32_t Send(const std::uint8_t* bytes, std::int32_t size, std::uint32_t flags) override;
    std::int32_t DataToReceive(std::uint32_t channel) const override;
    std::int32_t Receive(std::uint32_t channel, std::uint8_t* destination, std::int32_t capacity) override;
    void Reconnect() override;
    [[nodiscard]] bool ReconnectionFrom(INetSocket& newer) override;
    std::uintptr_t Kind() const override;

    EPairing GetPairing() const { return mPairing; }
    std::uint32_t WaitingTcp() const { return mWaitingTcp.size(); }
    std::uint32_t WaitingUdp() const { return mWaitingUdp.size(); }
    const vynNetSocket& GetTcp() const { return mTcp; }
    const vynNetSocket& GetUdp() const { return mUdp; }

private:
    struct TAccepted {
        vynNetSocket mSocket;
        std::int32_t mStep; // TCP: 0 waiting for ready, 2 ready, 3 number sent; UDP: 0, 1 ready, 3 number read
        std::uint32_t mNumber;
        vynNetTimeOut mLimit;
    };

    bool StartTask();
    void StopTask();
    void Attach();
    void Detach();
    void OnHalf(vynNetSocket& source, vynNetSocket& other, EResult result, bool tcp);
    void SocketResultsTcp(vynNetSocket& source, vynNetSocket& other, EResult result, std::uint32_t);
    void SocketResultsUdp(vynNetSocket& source, vynNetSocket& other, EResult result, std::uint32_t);
    void PairAccepted();
    void CreateNetSocketAccepted(const vynNetSocket& tcp, const vynNetSocket& udp);
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&);

    bool mInitialized = false;
    vynNetSocket mTcp;
    vynNetSocket mUdp;
    std::int32_t mState = vynNetSocket::eStateNotInitialised;
    vynTask mTask;
    TResultDelegate mAccepted;
    bool mIsAccepted = false;
    mutable vynNetStats mStats;
    vynNetTimeOut mIdle;
    EPairing mPairing = ePaired;
    dtl::vector<TAccepted> mWaitingTcp;
    dtl::vector<TAccepted> mWaitingUdp;
    std::uint32_t mNumber = 0xFFFFFFFFu;
    vynNetTimeOut mPairingLimit;
};

} // namespace qor::vyn
