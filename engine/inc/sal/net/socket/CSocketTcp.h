#pragma once
// A TCP socket on the run loop: a listening socket (type 0) on the address
// its host text names (every address of both families when empty), or a
// client (type 1) that connects to the first reachable address of a
// ";"-separated host list, or a socket a listening socket accepted.
//
// Results: 0 at the first update of a listening or accepted socket and at
// the update after a client connected; 5 once per accepted connection, at
// most one per update, with the new socket, which the default socket
// manager then owns (without a manager the delegate takes it; with
// neither it is destroyed); 4 when every address refused or the
// connect took over 5000 ms and 20 updates; 1 when the peer ended the
// stream; 3 when a read broke (next update) or a send broke (at once).

#include <cstdint>

#include "sal/net/socket/CAddressSpliter.h"
#include "sal/net/socket/ISocket.h"

namespace qor::sal {

class CSocketTcp;

// What the platform does for a TCP socket.
class ISocketImp {
public:
    // The platform's implementation bound to owner; null without memory.
    static ISocketImp* Create(CSocketTcp* owner);
    static void Destroy(ISocketImp* imp);

    virtual ~ISocketImp() = default;
    virtual bool CreateSocket(ISocket::ESocketType type) = 0;
    virtual bool ConnectSocket(const vyn::HashString<vyn::CHStrMgrNS>& host, std::uint16_t port) = 0;
    virtual bool Update() = 0;
    virtual CSocketTcp* CheckNewConnection() = 0;
    virtual bool ShutDown() = 0;
    virtual bool IsShutDownFinished() = 0;
    virtual bool IsSocketOk() = 0;
    virtual std::int32_t Send(const std::uint8_t* bytes, std::int32_t length, std::uint32_t flags) = 0;
    virtual std::int32_t DataToReceive() = 0;
    virtual std::int32_t Receive(std::uint8_t* buffer, std::int32_t size) = 0;
    virtual void End() = 0;
    // Nothing for Update to do (no connect under way, no send kept).
    virtual bool IsQuiet() const { return false; }
    virtual void SetDrawTraza(std::uint8_t sent, std::uint8_t received)
    {
        mTrazaSent = sent;
        mTrazaReceived = received;
    }

protected:
    std::uint8_t mTrazaSent = 255;
    std::uint8_t mTrazaReceived = 255;
};

class CSocketTcp final : public ISocket {
public:
    CSocketTcp();
    ~CSocketTcp() override;

    // Listens (type 0) or starts connecting (type 1). False, socket ended,
    // when the socket cannot be made, bound or listened on, or the first
    // address cannot be resolved or connected. The port of a listening
    // socket bound to 0 is the one the system chose.
    bool Init(const vyn::HashString<vyn::CHStrMgrNS>& host, std::uint16_t port, ESocketType type,
              const TResultDelegate& result);
    // For an already connected descriptor (an accepted socket). Always true.
    bool Init(std::uint16_t port, ESocketType type, const TResultDelegate& result);

    void End() override;
    bool Update() override;
    void SetResultDelegate(const TResultDelegate& result) override { mResult = result; }
    bool HaveResultDelegate() const override { return !mResult.empty(); }
    void NotifyResult(EResult result);
    std::int32_t Send(const std::uint8_t* bytes, std::int32_t length, std::uint32_t flags) override;
    std::int32_t DataToReceive() override;
    bool ShutDown(EShutDownType type) override;
    bool HaveShutDownDependences() override { return false; }
    bool IsShutDownFinished() override;
    bool IsSocketOk() override;
    std::int32_t Receive(std::uint8_t* buffer, std::int32_t size) override;
    std::int32_t ReceiveFrom(std::uint8_t*, std::int32_t, vyn::HashString<vyn::CHStrMgrNS>*, std::uint16_t*) override
    {
        return 0;
    }
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received) override;
    // A connected (or closed) socket with nothing recorded, or a listening
    // one that found no connection waiting, sleeps until its descriptor has
    // an event or its rates are due.
    bool CanSleep(std::int32_t* wakeAtMs) override;

    // Tries the next address of the list; false when none is left or it
    // fails at once.
    bool ConnectSocket();

    // Set by the implementation: report result 0 at the next update.
    void SetConnectedPending()
    {
        mConnectedPending = true;
        Wake();
    }
    // Set by the implementation inside a run-loop callback.
    void SetDeferredResult(EResult result)
    {
        mDeferred = true;
        mDeferredResult = result;
        Wake();
    }
    void SetPort(std::uint16_t port) { mPort = port; }
    // An accepted socket names its peer's address.
    void SetCurrentAddress(const vyn::HashString<vyn::CHStrMgrNS>& address) { mCurrentAddress = address; }
    ISocketImp* GetImp() { return mImp; }

private:
    ISocketImp* mImp = nullptr;
    std::uint8_t mTrazaSent = 255;
    std::uint8_t mTrazaReceived = 255;
    CAddressSpliter mAddresses;
    std::int32_t mNextAddress = 0;
    TResultDelegate mResult;
    bool mConnectedPending = false;
    bool mDeferred = false;
    EResult mDeferredResult = eError;
    bool mAcceptedLast = false; // a listening socket took one at its last update: more may wait
};

} // namespace qor::sal
