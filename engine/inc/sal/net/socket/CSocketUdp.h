#pragma once
// Connection-like links over UDP: a listener owns one datagram socket and
// answers connection requests from new sources with accepted
// pseudo-connections that send through it; a talker owns its own socket
// and connects to the first answering address of a ";"-separated list.
// Both ends use the reliability of CUdpBuffers.h and close with a shutdown
// handshake.
//
// Results:
// | result | listener                         | talker                          | accepted                    |
// | 0      | first update after Init          | update after the peer accepted  | first update (no delegate)  |
// | 1      | a read broke its socket          | End; shutdown finished; a read  | End; lost; shutdown finished|
// | 3      | a send broke (its peers' too)    | a send broke; lost (before 1)   | none                        |
// | 4      | none                             | no address answered (once)      | none                        |
// | 5      | a new pseudo-connection (second) | none                            | none                        |
//
// Shutdown states: 4 open, 3 asked by the peer, 2 asked here, 1 aborted or
// lost, 0 finished.
//
// Bounds: a listener keeps at most kUdpMaxPeers pseudo-connections and drops
// connection requests beyond them; a talker takes frames only from the
// address it connects to; datagrams that are no frames never reach here
// (the platform socket drops them).

#include <cstdint>

#include "dtl/vector.h"
#include "sal/net/socket/CAddressSpliter.h"
#include "sal/net/socket/CUdpBuffers.h"
#include "sal/net/socket/ISocket.h"
#include "sal/net/socket/ISocketUdpImp.h"
#include "sal/net/socket/UdpFrame.h"
#include "vyn/net/msg/vynNetTimeOut.h"

namespace qor::sal {

inline constexpr std::uint32_t kUdpMaxPeers = 1024;
// Each connection attempt of a talker lasts at least this long and this
// many updates before the next address is tried.
inline constexpr std::int32_t kUdpConnectMs = 5000;
inline constexpr std::int32_t kUdpConnectChecks = 20;

enum EUdpShutDownState : std::int32_t {
    eUdpFinished = 0,
    eUdpAborted = 1,
    eUdpClosingHere = 2,
    eUdpClosingByPeer = 3,
    eUdpOpen = 4,
};

// The reliable link of one pseudo-connection end (talker or accepted): its
// buffers, its peer and its shutdown handshake.
class CUdpLink {
public:
    void Init(salNetStats* stats, ISocketUdpImp* socket);
    // Shutdown state open, no peer shutdown, buffers emptied.
    void Reset();
    void ClearBuffers();
    // A frame from source: acknowledgements confirm, anything else is
    // taken and acknowledged to source.
    void Take(const ISocketUdpMsg& msg);
    // A data frame to the peer (flags bit 0: unreliable).
    std::int32_t Send(const std::uint8_t* bytes, std::int32_t length, std::uint32_t flags);
    // A reliable control frame without payload.
    void SendControl(EUdpKind kind, const TSocketIpPort& to);
    // Type 3 notes the peer's shutdown; an open link that is not aborted
    // sends its own shutdown frame (after every unconfirmed one); a lower
    // type becomes the state.
    void ShutDown(EShutDownType type);
    // True with a closed socket, and in states 0 and 1; in states 2 and 3
    // once everything sent is confirmed and the peer's shutdown came.
    bool IsShutDownFinished(bool socketOpen) const;
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received);

    CUdpBufferSend mSend;
    CUdpBufferRecieve mRecv;
    TSocketIpPort mPeer;
    std::int32_t mState = eUdpOpen;
    bool mPeerShutDown = false;
};

class CSocketUdpAccepted;

// What listener and talker share: the platform socket (made at
// construction, opened by Init), the result delegate, and the results that
// wait for the next update.
class CSocketUdp : public ISocket {
public:
    CSocketUdp();
    ~CSocketUdp() override;

    // Opens the platform socket of type (0: bound to the host text's
    // address at port, the chosen port written back; 1: any port). False,
    // socket ended, when it cannot be opened; the delegate is then not set.
    bool Init(const vyn::HashString<vyn::CHStrMgrNS>& host, std::uint16_t port, ESocketType type,
              const TResultDelegate& result);

    // Clears the delegate first, so closing the platform socket is heard by
    // nobody.
    void End() override;
    // Reports a waiting result, then "connected" when it is pending.
    bool Update() override;
    void SetResultDelegate(const TResultDelegate& result) override { mResult = result; }
    bool HaveResultDelegate() const override { return !mResult.empty(); }
    std::int32_t Send(const std::uint8_t*, std::int32_t, std::uint32_t) override { return 0; }
    std::int32_t DataToReceive() override { return 0; }
    bool ShutDown(EShutDownType type) override;
    bool HaveShutDownDependences() override { return false; }
    bool IsShutDownFinished() override { return true; }
    bool IsSocketOk() override { return mImp && mImp->IsSocketOk(); }
    std::int32_t Receive(std::uint8_t*, std::int32_t) override { return 0; }
    std::int32_t ReceiveFrom(std::uint8_t*, std::int32_t, vyn::HashString<vyn::CHStrMgrNS>*, std::uint16_t*) override
    {
        return 0;
    }
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received) override;
    virtual bool GetPeerName(char*, std::int32_t) { return false; }
    virtual void SetIp_PortToSend(const TSocketIpPort&) {}
    TSocketIpPort GetIp_Port(const vyn::HashString<vyn::CHStrMgrNS>& host, std::uint16_t port);

    // For the platform socket.
    void NotifyResult(EResult result);
    void SetDeferredResult(EResult result)
    {
        mDeferred = true;
        mDeferredResult = result;
    }
    bool HasDeferredResult() const { return mDeferred; }
    void SetPort(std::uint16_t port) { mPort = port; }
    ISocketUdpImp* GetImp() { return mImp; }
    std::int32_t GetShutDownState() const { return mShutDownState; }

protected:
    ISocketUdpImp* mImp = nullptr;
    TResultDelegate mResult;
    bool mConnectedPending = false;
    bool mDeferred = false;
    EResult mDeferredResult = eError;
    std::int32_t mShutDownState = eUdpOpen;
    std::uint8_t mTrazaSent = 255;
    std::uint8_t mTrazaReceived = 255;
};

class CSocketUdpListener final : public CSocketUdp {
public:
    CSocketUdpListener() = default;
    ~CSocketUdpListener() override;

    // Listens on the address host names (every address of both families
    // when empty) at port (0: one the system chooses, read back with
    // GetPort). Result 0 comes at the first update. False when the socket
    // cannot be opened or bound.
    bool Init(const vyn::HashString<vyn::CHStrMgrNS>& host, std::uint16_t port, ESocketType type,
              const TResultDelegate& result);
    void End() override;
    // Reports, then dispatches every queued datagram to its pseudo-connection
    // (kinds 1, 2, 5 from a known source) or makes a new one (kind 3 from a
    // new source), dropping the rest.
    bool Update() override;
    bool HaveShutDownDependences() override { return !mClients.empty(); }
    // True once no pseudo-connection is left, or the socket is closed.
    bool IsShutDownFinished() override { return mClients.empty() || !IsSocketOk(); }
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received) override;

    // Called by a pseudo-connection that ends: its entries go.
    void NotityDelete(CSocketUdpAccepted* accepted);
    // One datagram as the platform socket read it, from any source: routed
    // to its pseudo-connection, made into a new one, or dropped.
    void Dispatch(const ISocketUdpMsg& msg);
    void Delete(CSocketUdpAccepted* accepted) { NotityDelete(accepted); }
    // The pseudo-connection of peer (the last entry when several), or null.
    CSocketUdpAccepted* BuscaUdpClient(const TSocketIpPort* peer) const;
    std::uint32_t ClientCount() const { return mClients.size(); }

private:
    struct TUdpClient {
        CSocketUdpAccepted* mSocket; // the socket manager owns it
        TSocketIpPort mPeer;
    };
    void Accept(const ISocketUdpMsg& request);

    dtl::vector<TUdpClient> mClients;
};

class CSocketUdpTalker final : public CSocketUdp {
public:
    CSocketUdpTalker() = default;
    ~CSocketUdpTalker() override;

    // Opens a socket on any port and sends a connection request to the
    // first address of hosts (";"-separated, local addresses first) at
    // port; later addresses are tried after kUdpConnectMs and
    // kUdpConnectChecks updates each. False when the socket cannot be opened.
    bool Init(const vyn::HashString<vyn::CHStrMgrNS>& hosts, std::uint16_t port, ESocketType type,
              const TResultDelegate& result);
    // Closes with result 1 heard at once, then ends.
    void End() override;
    bool Update() override;
    // One message to the peer (flags bit 0: unreliable); data sent before
    // the peer accepted follows the request in order. The send buffer's
    // answer; -1 once the socket is closed.
    std::int32_t Send(const std::uint8_t* bytes, std::int32_t length, std::uint32_t flags) override;
    std::int32_t DataToReceive() override { return mLink.mRecv.DataToReceive(); }
    std::int32_t Receive(std::uint8_t* buffer, std::int32_t size) override { return mLink.mRecv.Receive(buffer, size); }
    bool ShutDown(EShutDownType type) override;
    bool IsShutDownFinished() override { return mLink.IsShutDownFinished(IsSocketOk()); }
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received) override;
    void SetIp_PortToSend(const TSocketIpPort& peer) override { mLink.mPeer = peer; }

    const TSocketIpPort& GetPeer() const { return mLink.mPeer; }
    std::uint32_t Unconfirmed() const { return mLink.mSend.Queued(); }
    // One datagram as the platform socket read it: taken only from the peer.
    void Take(const ISocketUdpMsg& msg);
    std::int32_t GetLinkState() const { return mLink.mState; }

private:
    bool ConnectSocket();

    CUdpLink mLink;
    CAddressSpliter mAddresses;
    std::int16_t mAddressIndex = -1;
    vynNetTimeOut mConnectTimeOut;
    bool mConnecting = false;
};

class CSocketUdpAccepted final : public ISocket {
public:
    CSocketUdpAccepted() = default;
    ~CSocketUdpAccepted() override;

    // Sends through listener's socket to peer. Always true.
    bool Init(CSocketUdpListener* listener, const TSocketIpPort* peer, const TResultDelegate& result);
    // Leaves the listener's list and reports 1; it stays initialised, so
    // destroying it later does both again.
    void End() override;
    bool Update() override;
    void SetResultDelegate(const TResultDelegate& result) override { mResult = result; }
    bool HaveResultDelegate() const override { return !mResult.empty(); }
    std::int32_t Send(const std::uint8_t* bytes, std::int32_t length, std::uint32_t flags) override;
    std::int32_t DataToReceive() override { return mLink.mRecv.DataToReceive(); }
    std::int32_t Receive(std::uint8_t* buffer, std::int32_t size) override { return mLink.mRecv.Receive(buffer, size); }
    bool ShutDown(EShutDownType type) override
    {
        mLink.ShutDown(type);
        return true;
    }
    bool HaveShutDownDependences() override { return false; }
    bool IsShutDownFinished() override { return mLink.IsShutDownFinished(IsSocketOk()); }
    // Always true while its listener lives: the socket is the listener's.
    bool IsSocketOk() override { return mListener != nullptr; }
    std::int32_t ReceiveFrom(std::uint8_t*, std::int32_t, vyn::HashString<vyn::CHStrMgrNS>*, std::uint16_t*) override
    {
        return 0;
    }
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received) override;
    bool GetPeerName(char*, std::int32_t) { return false; }
    void SetIp_PortToSend(const TSocketIpPort& peer) { mLink.mPeer = peer; }

    // A frame its listener took for it.
    void ReceiveFromListener(const ISocketUdpMsg& msg) { mLink.Take(msg); }
    // The listener goes first: nothing is sent any more.
    void DetachListener();
    const TSocketIpPort& GetPeer() const { return mLink.mPeer; }
    std::int32_t GetLinkState() const { return mLink.mState; }

private:
    void NotifyResult(EResult result);

    std::uint8_t mTrazaSent = 255;
    std::uint8_t mTrazaReceived = 255;
    bool mNew = false;
    TResultDelegate mResult;
    CUdpLink mLink;
    CSocketUdpListener* mListener = nullptr;
};

} // namespace qor::sal
