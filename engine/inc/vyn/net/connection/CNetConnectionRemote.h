/*
 * Carries a session between two ends through connections to other servers: the classes hold
 * vynNetConnection handles and no socket of their own. A listener works through mBalance first,
 * gets a bridge host and port, and then lives on mBridge; its clients are accepted connections
 * that are each given a bridge connection in Init. A talker skips the balance step, because its
 * Init already takes the bridge's host and port and the listener's id. Connection results and
 * incoming messages enter through the public callback methods, and each class keeps its progress
 * in its own mState.
 */
#pragma once
// Relayed connections: a talker and a listener that exchange the engine's
// messages through a bridge server that both reach as ordinary talkers. A
// relayed listener first asks a balance server which bridge to use. Every
// message between the two ends travels inside "BehalfRemoteConn" led by the
// id of the relayed connection it belongs to (NetMsgDelivery.h).
//
// Relay records arrive from outside: each is read from its payload only when
// the payload holds one whole record; anything shorter is ignored.

#include <cstdint>

#include "dtl/vector.h"
#include "vyn/net/connection/CNetConnection.h"
#include "vyn/net/connection/vynNetMsgDescContainer.h"

namespace qor::vyn {

// Relay records: little-endian, no padding; texts end with NUL within their
// 64 bytes. Each is read and written by its own Read/Write, never laid over
// payload bytes.
struct TResNextBridgeInfoMsg {
    // 64 bytes of host and 2 of port make 66, with the port at offset 64. TInfBridgeInfoMsg is
    // also 66 bytes but puts the port first, so a length check cannot tell the two records apart.
    static constexpr std::uint16_t kWireSize = 66;
    char mHost[64] = {};
    std::uint16_t mPort = 0;
    [[nodiscard]] bool Read(const vynNetData& payload);
    // No length is passed, so the caller must provide room for kWireSize bytes at `out`.
    void Write(std::uint8_t* out) const;
};
struct TInfBridgeInfoMsg {
    static constexpr std::uint16_t kWireSize = 66;
    std::uint16_t mPort = 0;
    // The closing NUL takes one of the 64 bytes, which leaves at most 63 characters of text.
    char mAddress[64] = {};
    [[nodiscard]] bool Read(const vynNetData& payload);
    void Write(std::uint8_t* out) const;
};
struct TAskAcceptNewClientMsg {
    static constexpr std::uint16_t kWireSize = 8;
    vynNetInt64 mClientId;
};
struct TResAcceptNewClientMsg {
    static constexpr std::uint16_t kWireSize = 16;
    // The answer repeats the client id of the request ahead of the new connection id, so it can be
    // matched to its request when several clients are joining. The connection id starts at offset
    // 8 and needs a payload of 8 + 8 = 16 bytes.
    vynNetInt64 mClientId;
    vynNetInt64 mConnectionId;
};
struct TInfClientLostMsg {
    static constexpr std::uint16_t kWireSize = 8;
    vynNetInt64 mConnectionId;
};
struct TResConnectRemoteListenerMsg {
    static constexpr std::uint16_t kWireSize = 12;
    vynNetInt64 mConnectionId;
    // Starts at 0, so a record that was never filled does not read as joined.
    std::int32_t mResult = 0; // 1 joined
};
struct TAskBroadcastingEnabled {
    static constexpr std::uint16_t kWireSize = 1;
    std::uint8_t mEnabled = 0;
};
// The 12-byte check also limits the alignment of vynNetInt64 to 4 bytes: with 8-byte alignment the
// compiler would round 8 + 4 up to 16 and the build would stop here.
static_assert(sizeof(TAskAcceptNewClientMsg) == 8 && sizeof(TResAcceptNewClientMsg) == 16 &&
                  sizeof(TInfClientLostMsg) == 8 && sizeof(TResConnectRemoteListenerMsg) == 12,
              "the id records have their wire sizes; they are still read field by field");

// Reads the 8-byte id at `offset` of a payload that holds offset + 8 bytes.
[[nodiscard]] bool NetReadId(const vynNetData& payload, std::uint32_t offset, vynNetInt64* out);

// Port and Address are not overridden, so a talker reports port 0 and an empty address.
class CNetConnectionRemoteTalker final : public CNetConnection {
public:
    enum EState : std::int32_t {
        eNotInit = 0,
        eJoining = 1,
        eAsked = 2,
        eJoined = 3,
        eLost = 4,
        eError = 5,
        eUnreachable = 6
    };

    CNetConnectionRemoteTalker() = default;
    // Teardown of this class must be finished here: once the base destructor runs, a virtual End()
    // call no longer reaches the override below.
    ~CNetConnectionRemoteTalker() override;

    bool Init(const char* bridgeHost, std::uint16_t bridgePort, vynNetInt64 listenerId,
              const TResultDelegate& observer);
    void End() override;
    void SetBroadcastEnabled(bool on) override;
    using CNetConnection::Send;
    // This override would hide the two-argument Send without the using-declaration above it. That
    // overload forwards here with vynNetDataEmpty, so both forms take the same path.
    bool Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) override;
    bool Send__(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) override;
    void SetCheckPing(bool on) override;
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received) override;

    void BridgeConnResults(vynNetConnection& bridge, vynNetConnection& other, vynNetConnection::EResult result);
    void Messages_Res(vynNetResponseParams* params);
    void Clear();
    // Separate from the base's IsOnline(), which reads its own flag; changing mState does not
    // change that flag.
    EState State() const { return mState; }
    const vynNetConnection& Bridge() const { return mBridge; }

private:
    EState mState = eNotInit;
    vynNetConnection mBridge;
    vynNetInt64 mListenerId;
    vynNetMsgDesc mResConnect, mBehalf, mInfRegister, mInfListenerLost;
    // Hides the base's private member of the same name: inside this class mRegistry means this
    // one, while Registry() still returns the base's.
    vynNetMsgReg mRegistry;
    // The base's mInit is private and IsInitialised() reports only that one, so this class tracks
    // its own start separately.
    bool mOwnInit = false;
};

// Declared ahead because AddConnection below takes a pointer to this class, which is defined last.
class CNetConnectionRemoteAccepted;

// SetCheckPing and SetDrawTraza keep their empty base versions here, unlike in the talker and the
// accepted connection, so calling them on a listener does nothing.
class CNetConnectionRemoteListener final : public CNetConnection {
public:
    enum EState : std::int32_t {
        eNotInit = 0,
        eAskingBalance = 1,
        eConnectingBridge = 2,
        eBridgeConnected = 3,
        eOnline = 4,
        eError = 5
    };

    CNetConnectionRemoteListener() = default;
    ~CNetConnectionRemoteListener() override;

    bool Init(const char* balanceHost, std::uint16_t balancePort, const TResultDelegate& observer);
    void End() override;
    // Comes from a stored field, 0 until it is set, while Address() asks the bridge connection
    // each time; the two need not change together.
    std::uint16_t Port() const override { return mPort; }
    HashString<CHStrMgrNS> Address() const override { return mBridge.Address(); }
    bool IsListener() const override { return true; }
    std::int32_t ClientsCount() const override { return static_cast<std::int32_t>(mClients.size()); }
    using CNetConnection::Send;
    bool Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) override;
    bool Send__(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) override;

    void BalanceResults(vynNetConnection&, vynNetConnection&, vynNetConnection::EResult result);
    void BalanceResponses(vynNetResponseParams* params);
    bool CreateBridgeConnection(const char* host, std::uint16_t port);
    void BridgeResults(vynNetConnection&, vynNetConnection&, vynNetConnection::EResult result);
    void FreeBalanceConnection();
    void MessagesResponse(vynNetResponseParams* params);
    // Has the same parameters as BridgeResults but reports on a client, named by the first
    // argument, and not on the bridge.
    void AcceptedResults(vynNetConnection& client, vynNetConnection& other, vynNetConnection::EResult result);
    void AddConnection(CNetConnectionRemoteAccepted* client);
    void Clear();

    EState State() const { return mState; }
    vynNetInt64 ListenerId() const { return mListenerId; }
    const vynNetConnection& Bridge() const { return mBridge; }
    const dtl::vector<vynNetConnection>& Clients() const { return mClients; }

private:
    EState mState = eNotInit;
    vynNetConnection mBridge;
    vynNetInt64 mListenerId;
    vynNetMsgReg mRegistry;
    bool mClosing = false;
    std::uint16_t mPort = 0;
    dtl::vector<vynNetConnection> mClients;
    vynNetMsgDesc mAskAccept, mInfClientLost, mInfBridgeInfo, mAskRemoteConnId, mResRemoteConnId, mAskBroadcasting,
        mBroadcastMessage;
    vynNetConnection mBalance;
    vynNetMsgDescContainer mBalanceMessages;
    bool mOwnInit = false;
};

class CNetConnectionRemoteAccepted final : public CNetConnection {
public:
    // The numbers differ between the classes: online is 2 here and 4 in the listener, so states
    // must not be compared across kinds.
    enum EState : std::int32_t { eNotInit = 0, eGoingOnline = 1, eOnline = 2, eClosed = 3 };

    CNetConnectionRemoteAccepted() = default;
    ~CNetConnectionRemoteAccepted() override;

    // The port is passed in because there is no socket to read it from; Port() returns the stored
    // value.
    bool Init(vynNetConnection& bridge, vynNetMsgReg& masterRegistry, vynNetInt64 clientId,
              const TResultDelegate& observer, std::uint16_t port);
    void End() override;
    std::uint16_t Port() const override { return mPort; }
    using CNetConnection::Send;
    bool Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) override;
    bool Send__(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) override;
    void SetCheckPing(bool on) override;
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received) override;

    void LazyGoOnline(vynNetInt64 timeOutId);
    bool SendNewRegisteredMessages();
    void NewMsgDescDelegate(const vynNetMsgDesc& desc);
    void BehalfRemoteConn_Resp(vynNetResponseParams* params);
    void ConnectionResult(vynNetConnection& bridge, vynNetConnection& other, vynNetConnection::EResult result);
    void Close();
    void OnClose() { Close(); }
    void Clear();
    EState State() const { return mState; }

private:
    EState mState = eNotInit;
    vynNetConnection mBridge;
    vynNetMsgReg mRegistry;
    std::int32_t mTold = 0;
    vynNetMsgDesc mBehalf, mInfRegister;
    std::uint16_t mPort = 0;
    vynNetInt64 mOnlineTimeOut;
    bool mOwnInit = false;
};

} // namespace qor::vyn
