#pragma once
// Connections: the public handle through which the rest of the system talks
// over the engine's message protocol, its result codes and the factories of
// every connection kind.
//
// A handle holds one reference on a connection object (vyn::CNetConnection,
// CNetConnection.h); copies share it and the last one to let go ends and
// deletes the connection. Every operation on an unbound handle does nothing
// and answers the neutral value given beside it. Main thread only.
//
// The protocol authenticates no one: any peer that speaks it may connect,
// and the payload scrambling is no protection (CEncriptaDesEncripta.h).

#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/type_id.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/net/msg/NetInt64.h"
#include "vyn/net/msg/NetMsgDesc.h"
#include "vyn/net/msg/NetMsgReg.h"
#include "vyn/net/vynNetListener.h"
#include "vyn/net/vynNetSocket.h"
#include "vyn/strings/HashString.h"

namespace qor {

namespace vyn {
class CNetConnection;
} // namespace vyn

class vynNetConnection {
public:
    // What a connection tells its observers; 7 and 8 are never raised.
    enum EResult : std::int32_t {
        Connected = 0,
        Disconnected = 1,
        ConnectionLost = 2,
        ConnectionError = 3,
        CantConnect = 4,
        ClientConnected = 5, // the second connection is the client
        ClientLost = 6,      // the second connection is the client
        VersionError = 9,
    };
    enum EReconnectionType : std::int32_t {
        ReconnectNone = 0,
        ReconnectNotify = 1,
        ReconnectAlways = 2, // stored as ReconnectOnLost
        ReconnectOnLost = 3,
    };
    // (this connection, second connection or unbound, result)
    using TResultDelegate = dtl::delegate<void(vynNetConnection&, vynNetConnection&, EResult)>;
    using TResponse = vynNetMsgDesc::TResponse;

    vynNetConnection() = default;
    explicit vynNetConnection(vyn::CNetConnection* connection);
    vynNetConnection(const vynNetConnection& other);
    vynNetConnection& operator=(const vynNetConnection& other);
    ~vynNetConnection();

    bool operator==(const vynNetConnection& other) const { return mConnection == other.mConnection; }
    bool operator!=(const vynNetConnection& other) const { return mConnection != other.mConnection; }
    bool IsOk() const { return mConnection != nullptr; }
    vyn::CNetConnection* Get() const { return mConnection; }
    void Reset();
    std::int32_t GetRefCount() const; // [0]

    std::uint16_t Port() const;                       // [0]
    vyn::HashString<vyn::CHStrMgrNS> Address() const; // [empty]
    bool IsListener() const;                          // [false]
    std::int32_t ClientsCount() const;                // [0]
    vynNetInt64 Id() const;                           // [vynNetConnectionIdInvalid]
    const vynNetStats* GetStats() const;              // [null]; refreshed by the update task
    EReconnectionType ReconnectionType() const;       // [ReconnectNone]
    void SetReconnectionType(EReconnectionType type); // ReconnectAlways is stored as ReconnectOnLost
    void SetCheckPing(bool on);
    void SetBroadcastEnbled(bool on);
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received);
    // Only the empty listener answers with a new client connection.
    vynNetConnection AddExternalSocket(vynNetSocket& socket); // [unbound]

    // Registers a message in the connection's registry (unbound descriptor
    // for a name over 62 characters, a size that differs from an existing
    // registration, or a full registry).
    vynNetMsgDesc AddMsg(const vyn::HashString<vyn::CHStrMgrNS>& name, dtl::TTypeId elementTypeId,
                         std::uint16_t elementSize); // [unbound]
    vynNetMsgDesc AddMsg(const vyn::HashString<vyn::CHStrMgrNS>& name) { return AddMsg(name, 0, 0); }
    vynNetMsgDesc GetMsg(std::uint16_t id) const; // [unbound]
    void AddResponseAllMsgs(const TResponse& response);
    void RemoveResponseAllMsgs(const TResponse& response);
    const vynNetMsgReg* Registry() const; // [null]

    // Sends through the kind's gated send. False for an unbound handle and
    // for a descriptor that this connection's registry does not own (nothing
    // is sent: it would carry another registry's id); otherwise the kind
    // decides (true also when the message waits in the offline queue).
    [[nodiscard]] bool Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags);
    [[nodiscard]] bool Send(const vynNetMsgDesc& desc, std::uint32_t flags);

    // Appends an observer (again when added before; an empty one is
    // ignored); removes every copy of an equal one.
    void AddResultDelegate(const TResultDelegate& observer);
    void RemoveResultDelegate(const TResultDelegate& observer);

private:
    vyn::CNetConnection* mConnection = nullptr; // one reference held
};

// Factories: each releases what *out holds, makes the kind, starts it and
// binds *out when that succeeded; the answer is whether *out is bound. The
// observer becomes the connection's primary observer.
bool vynNetConnection_CreateTalker(vynNetConnection* out, vynNetSocket& socket, bool actAsMaster,
                                   const vynNetConnection::TResultDelegate& observer);
// Makes the socket with the default socket factory
// (socket/vynNetSocketFactory.h: a combined TCP and UDP socket) to the host
// its caller names; false when that socket cannot be made.
bool vynNetConnection_CreateLocalTalker(vynNetConnection* out, const char* host, std::uint16_t port,
                                        const vynNetConnection::TResultDelegate& observer);
bool vynNetConnection_CreateRemoteTalker(vynNetConnection* out, const char* host, std::uint16_t port,
                                         vynNetInt64 listenerId, const vynNetConnection::TResultDelegate& observer);
bool vynNetConnection_CreateListener(vynNetConnection* out, vynNetListener& listener,
                                     const vynNetConnection::TResultDelegate& observer);
// Makes the engine listener with vynNetListener_Create on the loopback
// address.
bool vynNetConnection_CreateLocalListener(vynNetConnection* out, std::uint16_t port,
                                          const vynNetConnection::TResultDelegate& observer);
bool vynNetConnection_CreateRemoteListener(vynNetConnection* out, const char* host, std::uint16_t port,
                                           const vynNetConnection::TResultDelegate& observer);
bool vynNetConnection_CreateEmptyListener(vynNetConnection* out, std::uint16_t port,
                                          const vynNetConnection::TResultDelegate& observer);

} // namespace qor
