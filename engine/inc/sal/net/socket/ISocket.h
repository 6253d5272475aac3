#pragma once
// The base of every platform socket: what it reports, its kind, its
// counters and the delegate its results go to.
//
// A platform socket never reports from inside a run-loop callback: the
// callback records the event and the socket reports at its next Update. A
// failed send is the one result reported at once, from inside Send.

#include <cstdint>

#include "dtl/delegate.h"
#include "sal/net/socket/salNetStats.h"
#include "vyn/strings/HashString.h"

namespace qor {

// Why a socket shuts down; the TCP socket treats every value alike.
enum EShutDownType : std::int32_t {
    eShutDownAbort = 1,
    eShutDownOrderly = 2, // asked by this side
    eShutDownByPeer = 3,
};

namespace sal {

class ISocket;

// Told when a sleeping socket has work again (CNetSocketManager).
class ISocketWaker {
public:
    virtual void Woken(ISocket* socket) = 0;

protected:
    ~ISocketWaker() = default;
};

class ISocket {
public:
    enum EResult : std::int32_t {
        eConnected = 0, // connected, or listening
        eClosedByPeer = 1,
        eConnectionLost = 2,
        eError = 3,
        eCannotConnect = 4,
        eNewConnection = 5, // the second socket is the new one
    };
    enum ESocketType : std::int32_t {
        eServer = 0, // listening side
        eClient = 1, // talker, and every accepted socket
        eOther = 2,
    };
    // (this socket, another socket or null, the result)
    using TResultDelegate = dtl::delegate<void(ISocket*, ISocket*, EResult)>;

    ISocket() = default;
    virtual ~ISocket() { mInitialized = false; }
    ISocket(const ISocket&) = delete;
    ISocket& operator=(const ISocket&) = delete;

    virtual void End() { mInitialized = false; }
    // One step: report what the run loop recorded. True while healthy.
    virtual bool Update() = 0;
    virtual void SetResultDelegate(const TResultDelegate& result) = 0;
    virtual bool HaveResultDelegate() const = 0;
    // > 0: bytes taken; 0: none (would block, or after an error); < 0: the
    // socket broke (result 3 reported at once).
    virtual std::int32_t Send(const std::uint8_t* bytes, std::int32_t length, std::uint32_t flags) = 0;
    virtual std::int32_t DataToReceive() = 0;
    virtual bool ShutDown(EShutDownType type) = 0;
    virtual bool HaveShutDownDependences() = 0;
    virtual bool IsShutDownFinished() = 0;
    virtual bool IsSocketOk() = 0;
    virtual std::int32_t Receive(std::uint8_t* buffer, std::int32_t size) = 0;
    virtual std::int32_t ReceiveFrom(std::uint8_t* buffer, std::int32_t size, vyn::HashString<vyn::CHStrMgrNS>* host,
                                     std::uint16_t* port) = 0;
    virtual void SetDrawTraza(std::uint8_t sent, std::uint8_t received) = 0;

    // Asked right after an update: true when nothing but the clock can give
    // the socket work before something wakes it (Wake), with *wakeAtMs the
    // engine-clock millisecond from which its next time-out is due. Every
    // time-out it polls must have had all its checks already, since a
    // sleeping socket is not updated. The default never sleeps.
    virtual bool CanSleep(std::int32_t* wakeAtMs)
    {
        (void)wakeAtMs;
        return false;
    }
    // The socket has work for its next update (a run-loop event, a kept
    // send, a change of state): a manager that let it sleep visits it again.
    void Wake()
    {
        if (!mAsleep) return;
        mAsleep = false;
        if (mWaker) mWaker->Woken(this);
    }
    bool IsAsleep() const { return mAsleep; }

    std::uint16_t GetPort() const { return mPort; }
    ESocketType GetType() const { return mType; }
    bool IsInitialized() const { return mInitialized; }
    const salNetStats& GetStats() const { return mStats; }
    const vyn::HashString<vyn::CHStrMgrNS>& GetCurrentAddress() const { return mCurrentAddress; }
    const vyn::HashString<vyn::CHStrMgrNS>& GetHostText() const { return mHostText; }

protected:
    std::uint16_t mPort = 0;
    vyn::HashString<vyn::CHStrMgrNS> mCurrentAddress;
    salNetStats mStats;
    CalculateStats mCalculateStats;
    vyn::HashString<vyn::CHStrMgrNS> mHostText;
    bool mInitialized = false;
    ESocketType mType = eClient;

private:
    friend class CNetSocketManager;
    ISocketWaker* mWaker = nullptr;
    bool mAsleep = false;
    std::uint64_t mOrder = 0; // registration order in its manager
};

} // namespace sal

} // namespace qor
