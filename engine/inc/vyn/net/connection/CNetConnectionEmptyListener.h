#pragma once
// A listening connection without a socket of its own: the engine sockets of
// its clients are handed to it with AddExternalSocket, each becomes an
// accepted connection, and it keeps their table, reports them and relays
// their broadcast messages like the listener. It supports no reconnection.
//
// The table holds at most kMaxClients clients: a socket handed over beyond
// that is refused (an unbound handle) and its peer is not served. A client
// whose connection is lost or fails its handshake leaves the table and is
// reported like a closed one.

#include <cstdint>

#include "dtl/vector.h"
#include "vyn/net/connection/CNetConnection.h"
#include "vyn/net/connection/CNetConnectionAccepted.h"

namespace qor::vyn {

class CNetConnectionEmptyListener final : public CNetConnection {
public:
    static constexpr std::uint32_t kMaxClients = 256;

    enum EClientState : std::uint32_t { eAccepted = 0, eOnline = 1, eLostReported = 3 };
    struct TInfoClient {
        vynNetSocket mSocket;
        vynNetConnection mConnection;
        std::uint32_t mState = eAccepted;
        bool mBroadcasting = false;
    };

    CNetConnectionEmptyListener() = default;
    ~CNetConnectionEmptyListener() override;

    // `port` is only what Port() reports.
    bool Init(std::uint16_t port, const TResultDelegate& observer);
    void End() override;
    std::uint16_t Port() const override { return mPort; }
    bool IsListener() const override { return true; }
    std::int32_t ClientsCount() const override { return static_cast<std::int32_t>(mClients.size()); }
    using CNetConnection::Send;
    bool Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) override;
    bool Send__(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) override;
    vynNetConnection AddExternalSocket(vynNetSocket& socket) override;

    void AcceptedResults(vynNetConnection& client, vynNetConnection& other, vynNetConnection::EResult result);
    void ReconnectionResults(bool* accept, CNetConnectionAccepted* newer, const vynNetInt64& oldId,
                             CNetConnectionAccepted::EResult code);
    void MsgsResponses(vynNetResponseParams* params);

private:
    vynNetMsgReg mRegistry;
    vynNetMsgDesc mBroadcastDesc;
    std::uint16_t mPort = 0;
    dtl::vector<TInfoClient> mClients;
    dtl::vector<TInfoClient> mRelease; // dropped at the next client report
    bool mOwnInit = false;
};

} // namespace qor::vyn
