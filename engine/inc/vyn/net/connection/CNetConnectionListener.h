#pragma once
// The server side of the protocol: owns an engine listener, makes an
// accepted connection for every socket it accepts, keeps the table of its
// clients, tells its observers when a client comes online or is lost, keeps
// a lost client kWaitMs (and kWaitChecks updates) for its reconnection, and
// relays broadcast messages (send-flag bit 0) between the clients that asked
// for them.
//
// A lost session is resumed only by a client that presents that session's
// own id, and ids are drawn from the system's random source
// (CNetConnection::GetNextConnectionId), so no peer can take over another's.

#include <cstdint>

#include "dtl/vector.h"
#include "vyn/net/connection/CNetConnection.h"
#include "vyn/net/connection/CNetConnectionAccepted.h"
#include "vyn/net/msg/vynNetTimeOut.h"

namespace qor::vyn {

class CNetConnectionListener final : public CNetConnection {
public:
    static constexpr std::int32_t kWaitMs = 60000;
    static constexpr std::int32_t kWaitChecks = 20;

    enum EClientState : std::uint32_t { eAccepted = 0, eOnline = 1, eLostReported = 3, eWaiting = 5 };
    struct TInfoClient {
        vynNetSocket mSocket;
        vynNetConnection mConnection;
        std::uint32_t mState = eAccepted;
        bool mBroadcasting = false;
        vynNetTimeOut mTimeOut;
    };

    CNetConnectionListener() = default;
    ~CNetConnectionListener() override;

    bool Init(std::uint16_t port, const TResultDelegate& observer);
    // Adopts an existing engine listener. Its reports reach this connection
    // only through ListenerResults, which its owner forwards.
    bool Init(vynNetListener& listener, const TResultDelegate& observer);

    void End() override;
    // Lets the engine listener go: no new client is accepted (a client
    // that connects is refused); the clients already accepted stay.
    void StopListening() { mListener.Reset(); }
    std::uint16_t Port() const override { return mListener.GetPort(); }
    bool IsListener() const override { return true; }
    std::int32_t ClientsCount() const override { return static_cast<std::int32_t>(mClients.size()); }
    using CNetConnection::Send;
    bool Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) override;
    bool Send__(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) override;
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received) override;
    void FillStats(vynNetStats* stats) override;

    void ListenerResults(vynNetListener& listener, vynNetSocket& socket, vynNetListener::EResult result);
    void AcceptedResults(vynNetConnection& client, vynNetConnection& other, vynNetConnection::EResult result);
    void ReconnectionResults(bool* accept, CNetConnectionAccepted* newer, const vynNetInt64& oldId,
                             CNetConnectionAccepted::EResult code);
    bool OnReconnection(CNetConnection* newer, vynNetInt64 oldId);
    void MsgsResponses(vynNetResponseParams* params);

    const dtl::vector<TInfoClient>& Clients() const { return mClients; }
    const dtl::vector<TInfoClient>& WaitingClients() const { return mWaiting; }
    const vynNetListener& EngineListener() const { return mListener; }

private:
    bool Start(const TResultDelegate& observer);
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&);
    TInfoClient* FindClient(const vynNetSocket& socket);
    std::int32_t FindClient(const CNetConnection* connection) const;
    void ClientSocketGone(vynNetSocket& socket, bool lost);

    vynNetListener mListener;
    vynNetMsgReg mRegistry;
    vynNetMsgDesc mBroadcastDesc;
    vynTask mTask;
    dtl::vector<TInfoClient> mClients;
    dtl::vector<TInfoClient> mWaiting;
    dtl::vector<TInfoClient> mRelease;
    bool mOwnInit = false;
};

// The listening kinds' shared relay: "AskLocalBroadcastingEnabled" sets the
// receiving client's flag; any other message with send-flag bit 0 goes to
// every other client with broadcasting on. `TClient` holds mConnection and
// mBroadcasting.
template <class TClient>
void NetRelayBroadcast(dtl::vector<TClient>& clients, const vynNetMsgDesc& broadcastDesc, vynNetResponseParams* params);
// Sends to every client with broadcasting on when bit 0 is set; false and
// nothing sent without it.
template <class TClient>
bool NetSendToBroadcasting(dtl::vector<TClient>& clients, const vynNetMsgDesc& desc, const vynNetData& payload,
                           std::uint32_t flags);

} // namespace qor::vyn

#include "vyn/net/connection/NetRelayBroadcast.inl"
