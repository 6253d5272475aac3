#pragma once
// The server side of one client: answers the client's handshake through its
// accepting dispatcher, gives the client a connection id once it is done,
// gates sends on being online, and takes over a newer connection of the same
// client when that client reconnects.

#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "vyn/net/connection/CNetConnection.h"
#include "vyn/net/dispatcher/CNetDispatcherAccepted.h"

namespace qor::vyn {

class CNetConnectionAccepted final : public CNetConnection {
public:
    enum EResult : std::int32_t { eReconnectionRequest = 0 };
    enum EState : std::uint32_t {
        eCleared = 0,
        eHandshaking = 1,
        eOnline = 2,
        eTakeoverFailed = 3,
        eClosed = 4,
        eLost = 5,
        eWrongVersion = 6,
    };
    // (accept, the asking connection, the id it asks for, code)
    using TReconnectionDelegate = dtl::delegate<void(bool*, CNetConnectionAccepted*, const vynNetInt64&, EResult)>;

    CNetConnectionAccepted() = default;
    ~CNetConnectionAccepted() override;

    bool Init(vynNetSocket& socket, vynNetMsgReg& masterRegistry, const TResultDelegate& observer,
              const TReconnectionDelegate& reconnectionObserver);
    // This (older) connection takes over the newer one's transport.
    bool ReconnectionFrom(CNetConnectionAccepted* newer);

    void End() override;
    std::uint16_t Port() const override { return mSocket.GetPort(); }
    using CNetConnection::Send;
    bool Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) override;
    bool Send__(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) override;
    void SetCheckPing(bool on) override;
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received) override;
    void FillStats(vynNetStats* stats) override;

    bool DispatcherResultDelegate(CNetDispatcherAccepted* dispatcher, vynNetInt64 id,
                                  CNetDispatcherAccepted::EResult result);
    EState State() const { return mState; }
    const vynNetSocket& Socket() const { return mSocket; }
    CNetDispatcherAccepted* Dispatcher() const { return mDispatcher; }

private:
    void OnDispatcherOnline();
    void SocketResults(vynNetSocket&, vynNetSocket&, vynNetSocket::EResult, std::uint32_t) {}

    EState mState = eCleared;
    vynNetSocket mSocket;
    CNetDispatcherAccepted* mDispatcher = nullptr; // owned
    vynNetMsgReg mRegistry;
    TReconnectionDelegate mPrimaryReconnection;
    dtl::vector<TReconnectionDelegate> mReconnectionObservers;
    vynNetMsgDesc mConnectionIdDesc;
    bool mOwnInit = false;
};

} // namespace qor::vyn
