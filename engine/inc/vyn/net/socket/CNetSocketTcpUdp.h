#pragma once
// The engine socket over one platform socket: TCP (CSocketTcp) or UDP (a
// pseudo-connection), made through the default socket manager, which owns
// the platform socket.
//
// States (vynNetSocket::EState): 2 while connecting or starting to listen,
// 3 once the platform socket reported connected or listening, 4 (ready,
// result 0) at the next pass of the socket's task "Socket Update" once every
// message queued before is sent. Platform failures move it to 0, 1, 5 or 6
// and are each reported once; the task ends in those states.
//
// Sends before ready are copied into a queue (at most kMaxQueuedFrames
// messages and kMaxQueuedBytes bytes) and leave first, in order. A send in a
// closing or failed state (0, 1, 5, 6) answers -1 and keeps nothing.
//
// A listening socket wraps each accepted platform socket in a new engine
// socket and reports it (result 6, the new socket as `other`); it holds that
// new socket until its own next pass, so a socket nobody kept is handed back
// to the manager only once the manager owns it.

#include <cstdint>

#include "dtl/any_ptr.h"
#include "dtl/vector.h"
#include "sal/net/socket/ISocket.h"
#include "vyn/net/msg/NetSendBuffer.h"
#include "vyn/net/vynNetSocket.h"
#include "vyn/time/CTask.h"

namespace qor::vyn {

class CNetSocketTcpUdp final : public INetSocket {
public:
    enum EProtocolType : std::int32_t {
        eTCP = 0,
        eUDP = 1,
    };
    // Bounds of the queue of sends made before the socket is ready.
    static constexpr std::int32_t kMaxQueuedFrames = 256;
    static constexpr std::int32_t kMaxQueuedBytes = 256 * 1024;

    CNetSocketTcpUdp() = default;
    ~CNetSocketTcpUdp() override;
    CNetSocketTcpUdp(const CNetSocketTcpUdp&) = delete;
    CNetSocketTcpUdp& operator=(const CNetSocketTcpUdp&) = delete;

    // Ends a previous life, then asks the default socket manager for a
    // platform socket of the protocol: a talker (type 1) to `host` (one name
    // or several joined by ";") and `port`, or a listening socket (type 0)
    // on the local address `host` and `port` (0: the system chooses).
    // `accepted` goes to every socket a listening socket accepts. False,
    // socket ended and nothing reported, without a manager, a task queue or
    // a platform socket.
    [[nodiscard]] bool Init(const char* host, std::uint16_t port, std::int32_t type, EProtocolType protocol,
                            const TResultDelegate& result, const TResultDelegate& accepted);
    // Wraps a platform socket a listening socket accepted (the manager owns
    // it); false, socket ended, for null.
    [[nodiscard]] bool Init(sal::ISocket* platform, EProtocolType protocol, const TResultDelegate& result);
    // Empties the queue, drops the result delegates, ends the task and hands
    // the platform socket back to the manager. The state is kept.
    void End();

    EProtocolType GetProtocol() const { return mProtocol; }
    std::int32_t GetState() const override { return mState; }
    std::int32_t GetType() const override { return mType; }
    std::uint16_t GetPort() const override;
    HashString<CHStrMgrNS> GetAddress() const override;
    const vynNetStats* GetStats() const override;
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received) override;
    void SetVersionError() override;
    std::int32_t Send(const std::uint8_t* bytes, std::int32_t size, std::uint32_t flags) override;
    std::int32_t DataToReceive(std::uint32_t channel) const override;
    std::int32_t Receive(std::uint32_t channel, std::uint8_t* destination, std::int32_t capacity) override;
    // Back to state 2 on a new platform socket to the kept host, port and
    // type; the queue and the delegates stay. Without one the socket stays
    // in state 2 without a platform socket.
    void Reconnect() override;
    // Takes over the platform socket and state of `newer` (another socket of
    // this kind); `newer` is left closed (5) and silent.
    [[nodiscard]] bool ReconnectionFrom(INetSocket& newer) override;
    std::uintptr_t Kind() const override;

    std::int32_t QueuedCount() const { return mQueue.Count(); }

    // Sets the state without a report (a combined socket moves its halves).
    void SetState(std::int32_t state) { mState = state; }

private:
    bool InitCommon(std::int32_t type, EProtocolType protocol, const TResultDelegate& result);
    bool StartTask();
    void StopTask();
    void ReleasePlatform();
    // Sends the queue from the front; true once it is empty.
    bool Flush();
    void ClearQueue();
    void ResultDelegate(sal::ISocket* source, sal::ISocket* other, sal::ISocket::EResult result);
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&);

    bool mInitialized = false;
    std::int32_t mState = vynNetSocket::eStateNotInitialised;
    sal::ISocket* mPlatform = nullptr;
    vynTask mTask;
    std::int32_t mType = -1;
    EProtocolType mProtocol = eTCP;
    CSendBufferWithFlags mQueue;
    std::int32_t mQueuedBytes = 0;
    TResultDelegate mAccepted;
    HashString<CHStrMgrNS> mHost;
    std::uint16_t mPort = 0;
    std::uint8_t mTrazaSent = 255;
    std::uint8_t mTrazaReceived = 255;
    mutable vynNetStats mStats;
    dtl::vector<vynNetSocket> mJustAccepted;
};

// The engine's flags to the platform's: 2 (unreliable) becomes the platform
// socket's unreliable flag 1; every other bit is dropped.
std::uint32_t NetSocketPlatformFlags(std::uint32_t flags);

// Moves `state` for a closing or failing result (closed, lost, error,
// cannot connect) and answers whether to report it: each is reported once,
// and a socket in error reports no close or loss. False for other results.
[[nodiscard]] bool NetSocketEnterFinal(std::int32_t& state, vynNetSocket::EResult result);

} // namespace qor::vyn
