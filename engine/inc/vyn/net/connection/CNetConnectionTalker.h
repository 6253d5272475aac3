#pragma once
// The client side of the protocol: one connection over one engine socket to
// one server. Its dispatcher runs the handshake; the talker waits for the
// connection id the server sends ("InfConnectionId") and sends user
// messages only once it has one, keeping earlier ones in the offline queue.

#include <cstdint>

#include "vyn/net/connection/CNetConnection.h"
#include "vyn/net/dispatcher/CNetDispatcherTalker.h"

namespace qor::vyn {

class CNetConnectionTalker final : public CNetConnection {
public:
    enum EState : std::uint32_t {
        eCleared = 0,
        eHandshaking = 1,
        eNoIdYet = 2,
        eConnected = 3,
        eDisconnected = 4,
        eFailed = 5,
        eUnreachable = 6,
        eWrongVersion = 7,
    };

    CNetConnectionTalker() = default;
    ~CNetConnectionTalker() override;

    // Over an existing socket; the registry takes peer type 1 when
    // `actAsMaster`, else 2.
    bool Init(vynNetSocket& socket, bool actAsMaster, const TResultDelegate& observer);
    // Makes its socket with the default socket factory; peer type 2.
    bool Init(const char* host, std::uint16_t port, const TResultDelegate& observer);

    void End() override;
    HashString<CHStrMgrNS> Address() const override { return mSocket.GetAddress(); }
    void SetBroadcastEnabled(bool on) override;
    using CNetConnection::Send;
    bool Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) override;
    bool Send__(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) override;
    void SetCheckPing(bool on) override;
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received) override;
    void FillStats(vynNetStats* stats) override;

    void DispatcherResults(CNetDispatcherTalker* dispatcher, CNetDispatcherTalker::EResult result);
    EState State() const { return mState; }
    CNetDispatcherTalker* Dispatcher() const { return mDispatcher; }
    const vynNetSocket& Socket() const { return mSocket; }

private:
    bool Start(vynNetSocket& socket, const TResultDelegate& observer, vynNetPeerType type);
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&);
    void InfConnectionIdResp(vynNetResponseParams* params);
    void SocketResults(vynNetSocket&, vynNetSocket&, vynNetSocket::EResult, std::uint32_t) {}

    EState mState = eCleared;
    vynNetSocket mSocket;
    vynNetMsgReg mRegistry;
    CNetDispatcherTalker* mDispatcher = nullptr; // owned
    vynNetMsgDesc mConnectionIdDesc;
    vynTask mTask;
    bool mOwnInit = false;
};

} // namespace qor::vyn
