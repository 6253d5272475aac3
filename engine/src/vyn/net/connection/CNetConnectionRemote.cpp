// Relayed connections: talker, listener and accepted client.
#include "vyn/net/connection/CNetConnectionRemote.h"

#include <cstring>

#include "vyn/mem/memory.h"
#include "vyn/net/connection/CNetConnectionTalker.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/NetRecvBuffer.h"
#include "vyn/net/msg/vynNetGIDs.h"
#include "vyn/net/msg/vynNetTimeOutTask.h"

namespace qor::vyn {

namespace {

// Runs connections through an intermediate bridge connection instead of a socket of their own. A
// talker joins a listener by id over its bridge; a listener first asks a balance connection which
// bridge to use, then creates an accepted client for each request the bridge sends. User messages
// travel wrapped in a behalf message that carries a connection id, and are unwrapped against the
// receiver's own registry before processing. The helpers at the top read and write the
// little-endian fields of the control records. Each class detaches its delegates in End, which its
// Init also runs first.
std::uint16_t LoadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before shifting, so a high top byte does not overflow a signed
// int. Bytes 01 00 00 80 give 0x80000001, which is -2147483647.
std::int32_t LoadI32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                     (std::uint32_t(p[3]) << 24));
}
// Low byte first, matching LoadU16: 8080 is 0x1F90 and is stored as 90 1F.
void PutU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
// Copies a text field and makes sure it ends within its 64 bytes.
void ReadText(char (&out)[64], const std::uint8_t* p)
{
    // out is a reference to the array, so sizeof gives 64 and not the size of a pointer. The
    // source must hold 64 readable bytes, which callers check beforehand.
    std::memcpy(out, p, sizeof out);
    out[sizeof out - 1] = '\0';
}
// The bound is a minimum: a longer payload passes and its extra bytes are ignored by the readers
// here.
bool Holds(const vynNetData& payload, std::uint32_t bytes)
{
    return payload.IsOk() && payload.DataPtr() && payload.DataSize() >= bytes;
}

} // namespace

// Reads the low half, then the high half, from eight bytes at offset. On failure *out is left as
// it was, so callers must test the result before using the id.
bool NetReadId(const vynNetData& payload, std::uint32_t offset, vynNetInt64* out)
{
    if (!out || !Holds(payload, offset + 8)) return false;
    out->mLow = LoadI32(payload.DataPtr() + offset);
    out->mHigh = LoadI32(payload.DataPtr() + offset + 4);
    return true;
}

// The host fills bytes 0 to 63 and the port bytes 64 and 65. A short payload leaves the record
// unchanged.
bool TResNextBridgeInfoMsg::Read(const vynNetData& payload)
{
    if (!Holds(payload, kWireSize)) return false;
    ReadText(mHost, payload.DataPtr());
    mPort = LoadU16(payload.DataPtr() + 64);
    return true;
}

// The caller supplies room for 66 bytes. Byte 63 is forced to zero so the text ends even if mHost
// fills its whole field.
void TResNextBridgeInfoMsg::Write(std::uint8_t* out) const
{
    std::memcpy(out, mHost, 64);
    out[63] = 0;
    PutU16(out + 64, mPort);
}

// Here the port comes first, in bytes 0 and 1, and the address follows in bytes 2 to 65, the
// reverse of the next-bridge record.
bool TInfBridgeInfoMsg::Read(const vynNetData& payload)
{
    if (!Holds(payload, kWireSize)) return false;
    mPort = LoadU16(payload.DataPtr());
    ReadText(mAddress, payload.DataPtr() + 2);
    return true;
}

void TInfBridgeInfoMsg::Write(std::uint8_t* out) const
{
    PutU16(out, mPort);
    std::memcpy(out + 2, mAddress, 64);
    // Last byte of the address field, since 2 + 64 - 1 = 65.
    out[65] = 0;
}

// ---- Relayed talker ----------------------------------------------------------

CNetConnectionRemoteTalker::~CNetConnectionRemoteTalker() { CNetConnectionRemoteTalker::End(); }

// Resets plain values only. Init calls End first, because the handles and delegates have to be
// released there.
void CNetConnectionRemoteTalker::Clear()
{
    mState = eNotInit;
    mListenerId = vynNetConnectionIdInvalid;
}

bool CNetConnectionRemoteTalker::Init(const char* bridgeHost, std::uint16_t bridgePort, vynNetInt64 listenerId,
                                      const TResultDelegate& observer)
{
    End();
    Clear();
    if (!mRegistry.Init(kNetPeerTalker) || !CNetConnection::Init(observer, mRegistry)) {
        End();
        return false;
    }
    // From here End also takes down the bridge side, so the failure path below needs no cleanup of
    // its own.
    mOwnInit = true;
    if (!vynNetConnection_CreateLocalTalker(&mBridge, bridgeHost, bridgePort,
                                            TResultDelegate(this, &CNetConnectionRemoteTalker::BridgeConnResults))) {
        End();
        return false;
    }
    const vynNetMsgDesc::TResponse response(this, &CNetConnectionRemoteTalker::Messages_Res);
    // These messages are exchanged with the bridge itself, so they are registered on its
    // connection and not in mRegistry.
    mBehalf = mBridge.AddMsg(gid_BehalfRemoteConn, 0, vynNetMsgVariableSize);
    mResConnect = mBridge.AddMsg(gid_ResConnectRemoteListener, dtl::TypeId<TResConnectRemoteListenerMsg>(),
                                 TResConnectRemoteListenerMsg::kWireSize);
    mInfListenerLost = mBridge.AddMsg(gid_InfListenerLost, 0, 0);
    mBehalf.AddResponse(response);
    mResConnect.AddResponse(response);
    mInfListenerLost.AddResponse(response);
    // Registered in mRegistry because the listener side sends it wrapped: it is found only after a
    // behalf message has been unwrapped against this registry.
    mInfRegister =
        mRegistry.AddMsg(gid_InfRegisterMessage, dtl::TypeId<TListenerInfoMsg>(), TListenerInfoMsg::kWireSize);
    mInfRegister.AddResponse(response);
    mState = eJoining;
    // BridgeConnResults sends this id once the bridge connects, so it has to be in place before
    // that result is handled.
    mListenerId = listenerId;
    return true;
}

void CNetConnectionRemoteTalker::End()
{
    if (mOwnInit) {
        mOwnInit = false;
        const vynNetMsgDesc::TResponse response(this, &CNetConnectionRemoteTalker::Messages_Res);
        for (vynNetMsgDesc* desc : {&mResConnect, &mBehalf, &mInfRegister, &mInfListenerLost}) {
            desc->RemoveResponse(response);
            *desc = vynNetMsgDesc();
        }
        mRegistry = vynNetMsgReg();
        // Detached before the handle is dropped, so a bridge that someone else still holds stops
        // calling this object.
        mBridge.RemoveResultDelegate(TResultDelegate(this, &CNetConnectionRemoteTalker::BridgeConnResults));
        mBridge.Reset();
    }
    CNetConnection::End();
}

// A connected bridge is only half the way: the talker then asks for the listener by id and goes
// online when Messages_Res gets a positive answer. Failures of the bridge are passed on as
// failures of this connection.
void CNetConnectionRemoteTalker::BridgeConnResults(vynNetConnection&, vynNetConnection&,
                                                   vynNetConnection::EResult result)
{
    vynNetConnection keep(this);
    switch (result) {
    case vynNetConnection::Connected: {
        const vynNetMsgDesc ask = mBridge.AddMsg(gid_AskConnectRemoteListener, dtl::TypeId<vynNetInt64>(), 8);
        (void)mBridge.Send(ask, vynNetData(dtl::TypeId<vynNetInt64>(), 8, 1, &mListenerId, 8), 0);
        mState = eAsked;
        break;
    }
    case vynNetConnection::Disconnected:
        mState = eLost;
        NotifyResult(vynNetConnection::Disconnected);
        break;
    case vynNetConnection::ConnectionError:
        mState = eError;
        NotifyResult(vynNetConnection::ConnectionError);
        break;
    case vynNetConnection::CantConnect:
        mState = eUnreachable;
        NotifyResult(vynNetConnection::CantConnect);
        break;
    default: break;
    }
}

// Handles both what the bridge says directly and what comes back through ProcessMessage after
// unwrapping. A behalf message is opened and its inner message dispatched on this connection, and
// that is also how the listener's message table arrives.
void CNetConnectionRemoteTalker::Messages_Res(vynNetResponseParams* params)
{
    vynNetConnection self(this);
    const vynNetMsgDesc& desc = params->mDesc;
    if (desc == mBehalf) {
        // The buffer is handed to the unwrapping and stays in scope until ProcessMessage returns,
        // so anything pointing into it remains valid.
        CRecvBuffer buffer;
        vynNetMsgDesc inner;
        vynNetMsgHeader* header = nullptr;
        vynNetData payload;
        vynNetInt64 id;
        if (!UnwrapBehalfMessage(buffer, &inner, &header, &payload, &id, params->mPayload, mRegistry)) {
            NotifyResult(vynNetConnection::ConnectionError);
            return;
        }
        LogBehalfMessage(params->mPayload, self);
        ProcessMessage(self, header, inner, payload);
    } else if (desc == mResConnect) {
        vynNetInt64 id;
        // The answer is an id in bytes 0 to 7 and a result in bytes 8 to 11, hence the 12 bytes. A
        // short one yields result 0 and takes the error branch, where id is not read.
        const bool read = NetReadId(params->mPayload, 0, &id) && Holds(params->mPayload, 12);
        const std::int32_t result = read ? LoadI32(params->mPayload.DataPtr() + 8) : 0;
        if (result == 1 && id != vynNetConnectionIdInvalid) {
            SetId(id);
            // Set before GoOnline so that the observer can already send from its Connected
            // callback through the gate in Send.
            mState = eJoined;
            GoOnline(false);
        } else {
            mState = eError;
            NotifyResult(vynNetConnection::ConnectionError);
        }
    } else if (desc == mInfListenerLost) {
        mState = eLost;
        NotifyResult(vynNetConnection::Disconnected);
    } else if (desc == mInfRegister) {
        // The table is filled only from a payload of the expected type; anything else is ignored
        // without a report.
        if (params->mPayload.TypeId() == dtl::TypeId<TListenerInfoMsg>())
            (void)vynNetFillMessageTable(mRegistry, params->mPayload);
    }
}

// Passes the joined state as the gate; the wrapping itself is done in Send__.
bool CNetConnectionRemoteTalker::Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    return GatedSend(mState == eJoined, desc, payload, flags);
}

// Wraps the message under this connection's id and hands it to the bridge's own Send__, without
// testing for eJoined. Only a message the bridge accepted is logged.
bool CNetConnectionRemoteTalker::Send__(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    vynNetData wrapped;
    if (!mBridge.IsOk() || !WrapBehalfMessage(&wrapped, desc, payload, Id(), flags)) return false;
    if (!mBridge.Get()->Send__(mBehalf, wrapped, flags)) return false;
    LogBehalfMessage(wrapped, mBridge);
    return true;
}

void CNetConnectionRemoteTalker::SetBroadcastEnabled(bool on)
{
    // Sent unwrapped, so the request is addressed to the bridge and not to the remote listener.
    const vynNetMsgDesc desc = mBridge.AddMsg(gid_AskBroadcastingEnabled, dtl::TypeId<TAskBroadcastingEnabled>(), 1);
    const std::uint8_t flag = on ? 1 : 0;
    (void)mBridge.Send(desc, vynNetData(dtl::TypeId<TAskBroadcastingEnabled>(), 1, 1, &flag, 1), 0);
}

void CNetConnectionRemoteTalker::SetCheckPing(bool on)
{
    mCheckPing = on;
    if (on) {
        // With no address yet, the wish is stored in mCheckPing but no ping is started by this
        // call.
        if (!Address().IsEmpty()) mPing.Start(Address());
    } else {
        mPing.Finish();
    }
}

void CNetConnectionRemoteTalker::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    CNetConnection::SetDrawTraza(sent, received);
    mBridge.SetDrawTraza(sent, received);
}

// ---- Relayed listener --------------------------------------------------------

CNetConnectionRemoteListener::~CNetConnectionRemoteListener()
{
    CNetConnectionRemoteListener::End();
    // End leaves the client handles in place, so they are released here.
    mClients.clear();
}

void CNetConnectionRemoteListener::Clear()
{
    mState = eNotInit;
    mClosing = false;
    mPort = 0;
}

// Starts the first of two stages. The balance connection is asked for a bridge, BalanceResponses
// then opens it, and the listener goes online only when the bridge has sent its info record.
bool CNetConnectionRemoteListener::Init(const char* balanceHost, std::uint16_t balancePort,
                                        const TResultDelegate& observer)
{
    End();
    Clear();
    if (!mRegistry.Init(kNetPeerListener) || !CNetConnection::Init(observer, mRegistry)) {
        End();
        return false;
    }
    mOwnInit = true;
    if (!vynNetConnection_CreateLocalTalker(&mBalance, balanceHost, balancePort,
                                            TResultDelegate(this, &CNetConnectionRemoteListener::BalanceResults))) {
        End();
        return false;
    }
    (void)mBalanceMessages.Init(mBalance);
    (void)mBalanceMessages.SetDefaultResponse(
        vynNetMsgDesc::TResponse(this, &CNetConnectionRemoteListener::BalanceResponses));
    // The container has to be bound to mBalance before messages are added. This one is only sent,
    // so it gets no response; the answer below does.
    mBalanceMessages.AddMsg(gid_AskNextBridgeInfo);
    (void)mBalanceMessages.BindDefaultResponse(gid_ResNextBridgeInfo, dtl::TypeId<TResNextBridgeInfoMsg>(),
                                               TResNextBridgeInfoMsg::kWireSize);
    mState = eAskingBalance;
    (void)mBalance.Send(mBalanceMessages[gid_AskNextBridgeInfo], 0);
    return true;
}

void CNetConnectionRemoteListener::End()
{
    if (mOwnInit) {
        mOwnInit = false;
        // Drops the balance side too, which may still be there if End comes before the bridge
        // connected.
        FreeBalanceConnection();
        const vynNetMsgDesc::TResponse response(this, &CNetConnectionRemoteListener::MessagesResponse);
        for (vynNetMsgDesc* desc : {&mAskAccept, &mInfClientLost, &mInfBridgeInfo, &mAskRemoteConnId})
            desc->RemoveResponse(response);
        mRegistry = vynNetMsgReg();
        mBridge.RemoveResultDelegate(TResultDelegate(this, &CNetConnectionRemoteListener::BridgeResults));
        mBridge.Reset();
    }
    CNetConnection::End();
}

// The observer sees one kind of failure whichever way the balance connection fails.
// FreeBalanceConnection removes this delegate, so losing that connection after the bridge is up is
// not treated as an error.
void CNetConnectionRemoteListener::BalanceResults(vynNetConnection&, vynNetConnection&,
                                                  vynNetConnection::EResult result)
{
    if (result == vynNetConnection::Disconnected || result == vynNetConnection::ConnectionError ||
        result == vynNetConnection::CantConnect) {
        vynNetConnection keep(this);
        mState = eError;
        NotifyResult(vynNetConnection::ConnectionError);
    }
}

void CNetConnectionRemoteListener::BalanceResponses(vynNetResponseParams* params)
{
    if (params->mDesc.MsgStrId() != gid_ResNextBridgeInfo) return;
    vynNetConnection keep(this);
    TResNextBridgeInfoMsg record;
    // Both an unreadable record and a bridge that cannot be created end the attempt. An empty host
    // counts as the latter, since CreateBridgeConnection refuses it.
    if (!record.Read(params->mPayload) || !CreateBridgeConnection(record.mHost, record.mPort)) {
        mState = eError;
        NotifyResult(vynNetConnection::ConnectionError);
    }
}

// Opens the bridge and registers the whole control vocabulary on it. Only the four messages this
// side receives get a response; the others are registered for sending.
bool CNetConnectionRemoteListener::CreateBridgeConnection(const char* host, std::uint16_t port)
{
    if (!host || !*host) return false;
    if (!vynNetConnection_CreateLocalTalker(&mBridge, host, port,
                                            TResultDelegate(this, &CNetConnectionRemoteListener::BridgeResults)))
        return false;
    mState = eConnectingBridge;
    mAskAccept = mBridge.AddMsg(gid_AskAcceptNewClient, dtl::TypeId<TAskAcceptNewClientMsg>(),
                                TAskAcceptNewClientMsg::kWireSize);
    mInfClientLost = mBridge.AddMsg(gid_InfClientLost, dtl::TypeId<TInfClientLostMsg>(), TInfClientLostMsg::kWireSize);
    mInfBridgeInfo = mBridge.AddMsg(gid_InfBridgeInfo, dtl::TypeId<TInfBridgeInfoMsg>(), TInfBridgeInfoMsg::kWireSize);
    mAskRemoteConnId = mBridge.AddMsg(gid_AskRemoteConnId, 0, 0);
    mResRemoteConnId = mBridge.AddMsg(gid_ResRemoteConnId, dtl::TypeId<vynNetInt64>(), 8);
    mAskBroadcasting = mBridge.AddMsg(gid_AskBroadcastingEnabled, dtl::TypeId<TAskBroadcastingEnabled>(), 1);
    mBroadcastMessage = mBridge.AddMsg(gid_BroadcastMessage, 0, vynNetMsgVariableSize);
    const vynNetMsgDesc::TResponse response(this, &CNetConnectionRemoteListener::MessagesResponse);
    for (vynNetMsgDesc* desc : {&mAskAccept, &mInfClientLost, &mInfBridgeInfo, &mAskRemoteConnId})
        desc->AddResponse(response);
    // Chosen now so that the bridge can ask for it, but it becomes this connection's Id() only
    // when the bridge info arrives.
    mListenerId = GetNextConnectionId();
    return true;
}

void CNetConnectionRemoteListener::BridgeResults(vynNetConnection&, vynNetConnection&, vynNetConnection::EResult result)
{
    vynNetConnection keep(this);
    switch (result) {
    case vynNetConnection::Connected:
        // The balance connection has done its job once the bridge is reached.
        FreeBalanceConnection();
        mState = eBridgeConnected;
        break;
    case vynNetConnection::Disconnected:
    case vynNetConnection::ConnectionError: {
        // While this is set, AcceptedResults ignores the Disconnected that Close() raises, so
        // these closures do not each turn into a ClientLost.
        mClosing = true;
        // Works on a copy of the handles: callbacks may change mClients, and the clients must stay
        // alive until their Close() returns.
        const dtl::vector<vynNetConnection> clients(mClients);
        for (const vynNetConnection& client : clients)
            static_cast<CNetConnectionRemoteAccepted*>(client.Get())->Close();
        mClients.clear();
        NotifyResult(result);
        mClosing = false;
        break;
    }
    case vynNetConnection::CantConnect:
        mState = eError;
        NotifyResult(vynNetConnection::ConnectionError);
        break;
    default: break;
    }
}

void CNetConnectionRemoteListener::FreeBalanceConnection()
{
    // The descriptors belong to the balance connection, so they go before its handle does.
    mBalanceMessages = vynNetMsgDescContainer();
    if (mBalance.IsOk())
        mBalance.RemoveResultDelegate(TResultDelegate(this, &CNetConnectionRemoteListener::BalanceResults));
    mBalance.Reset();
}

// Makes a further handle from the raw pointer while the caller still holds one, so the ownership
// count has to live in the connection object itself.
void CNetConnectionRemoteListener::AddConnection(CNetConnectionRemoteAccepted* client)
{
    (void)mClients.push_back(vynNetConnection(client));
}

// Serves the bridge's requests: new clients, lost clients, the record that puts the listener
// online, and the question for its id.
void CNetConnectionRemoteListener::MessagesResponse(vynNetResponseParams* params)
{
    vynNetConnection keep(this);
    const vynNetMsgDesc& desc = params->mDesc;
    if (desc == mAskAccept) {
        vynNetInt64 clientId;
        if (!NetReadId(params->mPayload, 0, &clientId)) return;
        CNetConnectionRemoteAccepted* client = mem::New<CNetConnectionRemoteAccepted>();
        // Owns the new client during Init; if that fails, the handle releases it on the way out.
        vynNetConnection hold(client);
        // Init finishes before the client is listed. Its Connected result is delayed by a timeout
        // started there, so the client is in mClients by the time it is reported.
        if (client && client->Init(mBridge, mRegistry, clientId,
                                   TResultDelegate(this, &CNetConnectionRemoteListener::AcceptedResults), mPort))
            AddConnection(client);
    } else if (desc == mInfClientLost) {
        vynNetInt64 id;
        if (!NetReadId(params->mPayload, 0, &id)) return;
        for (std::uint32_t i = 0; i < mClients.size();) {
            // Compared with the id this side gave the client in its Init, which the bridge learned
            // from the accept answer.
            if (mClients[i].Id() == id) {
                // Kept in a local handle because the list entry is gone by the time the observer
                // is told.
                vynNetConnection client = mClients[i];
                mClients.erase(mClients.begin() + i);
                NotifyResult(vynNetConnection::ClientLost, client);
            } else {
                ++i;
            }
        }
    } else if (desc == mInfBridgeInfo) {
        TInfBridgeInfoMsg record;
        if (!record.Read(params->mPayload)) return;
        // Stored before going online because clients accepted later are given this port.
        mPort = record.mPort;
        mState = eOnline;
        SetId(mListenerId);
        GoOnline(false);
    } else if (desc == mAskRemoteConnId) {
        (void)params->mConnection.Send(mResRemoteConnId, vynNetData(dtl::TypeId<vynNetInt64>(), 8, 1, &mListenerId, 8),
                                       0);
    }
}

// Passes client results up as listener results. After a lost-client message the entry is already
// gone, so a later Disconnected from that client finds nothing and stays silent.
void CNetConnectionRemoteListener::AcceptedResults(vynNetConnection& client, vynNetConnection&,
                                                   vynNetConnection::EResult result)
{
    vynNetConnection keep(this);
    if (result == vynNetConnection::Connected) {
        NotifyResult(vynNetConnection::ClientConnected, client);
    } else if ((result == vynNetConnection::Disconnected || result == vynNetConnection::ConnectionError) && !mClosing) {
        // Copied because erasing the entry may drop the last other handle while the client is
        // still to be reported.
        vynNetConnection hold(client);
        bool held = false; // a client already dropped is not reported again
        for (std::uint32_t i = 0; i < mClients.size();) {
            if (mClients[i] == hold) {
                mClients.erase(mClients.begin() + i);
                held = true;
            } else {
                ++i;
            }
        }
        if (held) NotifyResult(vynNetConnection::ClientLost, hold);
    }
}

bool CNetConnectionRemoteListener::Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    return Send__(desc, payload, flags);
}

bool CNetConnectionRemoteListener::Send__(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    // This connection can only broadcast. One wrapped copy under the listener's id goes to the
    // bridge instead of one per client, and a send without the flag returns false.
    if (!(flags & kNetSendFlagBroadcast)) return false;
    vynNetData wrapped;
    if (!WrapBehalfMessage(&wrapped, desc, payload, Id(), flags)) return false;
    return mBridge.Send(mBroadcastMessage, wrapped, flags);
}

// ---- Relayed accepted client ---------------------------------------------------

CNetConnectionRemoteAccepted::~CNetConnectionRemoteAccepted() { CNetConnectionRemoteAccepted::End(); }

void CNetConnectionRemoteAccepted::Clear()
{
    mPort = 0;
    mTold = 0;
    mState = eNotInit;
    mOnlineTimeOut = vynNetTimeOutIdInvalid;
}

// Sets up a client on a bridge shared with the listener and its other clients. It gets a registry
// derived from the listener's, picks its own id and tells the bridge, but leaves going online to a
// timeout.
bool CNetConnectionRemoteAccepted::Init(vynNetConnection& bridge, vynNetMsgReg& masterRegistry, vynNetInt64 clientId,
                                        const TResultDelegate& observer, std::uint16_t port)
{
    End();
    Clear();
    CNetMsgRegImp* slave = mem::New<CNetMsgRegImp>();
    // The handle takes the new registry before it is tested, so the failure path has nothing to
    // free by hand.
    mRegistry = vynNetMsgReg(slave);
    if (!slave || !slave->Init(masterRegistry.Get()) || !bridge.IsOk() || !CNetConnection::Init(observer, mRegistry)) {
        End();
        return false;
    }
    mOwnInit = true;
    mBridge = bridge;
    mPort = port;
    mBridge.AddResultDelegate(TResultDelegate(this, &CNetConnectionRemoteAccepted::ConnectionResult));
    // Lets messages registered after this point be announced to the talker as they appear.
    mRegistry.AddRegisteredMsgDelegate(
        vynNetMsgReg::TRegistered(this, &CNetConnectionRemoteAccepted::NewMsgDescDelegate));
    mBehalf = mBridge.AddMsg(gid_BehalfRemoteConn, 0, vynNetMsgVariableSize);
    mBehalf.AddResponse(vynNetMsgDesc::TResponse(this, &CNetConnectionRemoteAccepted::BehalfRemoteConn_Resp));
    mInfRegister = mBridge.AddMsg(gid_InfRegisterMessage, dtl::TypeId<TListenerInfoMsg>(), TListenerInfoMsg::kWireSize);
    SetId(GetNextConnectionId());
    const vynNetMsgDesc res = mBridge.AddMsg(gid_ResAcceptNewClient, dtl::TypeId<TResAcceptNewClientMsg>(),
                                             TResAcceptNewClientMsg::kWireSize);
    // Pairs the id from the bridge's request with the one chosen here. Behalf messages for this
    // client must carry the second, as BehalfRemoteConn_Resp checks.
    TResAcceptNewClientMsg record{clientId, Id()};
    (void)mBridge.Send(res,
                       vynNetData(dtl::TypeId<TResAcceptNewClientMsg>(), TResAcceptNewClientMsg::kWireSize, 1, &record,
                                  TResAcceptNewClientMsg::kWireSize),
                       0);
    // Going online is deferred so that the listener can finish Init and list the client before
    // Connected is reported.
    mOnlineTimeOut = vynNetTimeOut_Start(TTimeOutDelegate(this, &CNetConnectionRemoteAccepted::LazyGoOnline), 1);
    mState = eGoingOnline;
    return true;
}

void CNetConnectionRemoteAccepted::End()
{
    if (mOwnInit) {
        mOwnInit = false;
        // A pending timeout would otherwise call LazyGoOnline on a connection already ended.
        if (mOnlineTimeOut != vynNetTimeOutIdInvalid) vynNetTimeOut_Cancel(mOnlineTimeOut);
        mOnlineTimeOut = vynNetTimeOutIdInvalid;
        mRegistry.RemoveRegisteredMsgDelegate(
            vynNetMsgReg::TRegistered(this, &CNetConnectionRemoteAccepted::NewMsgDescDelegate));
        mBehalf.RemoveResponse(vynNetMsgDesc::TResponse(this, &CNetConnectionRemoteAccepted::BehalfRemoteConn_Resp));
        mBridge.RemoveResultDelegate(TResultDelegate(this, &CNetConnectionRemoteAccepted::ConnectionResult));
        mRegistry = vynNetMsgReg();
        mBridge.Reset();
    }
    CNetConnection::End();
}

void CNetConnectionRemoteAccepted::LazyGoOnline(vynNetInt64)
{
    vynNetConnection keep(this);
    // The timeout has fired, so its id is forgotten and End will not try to cancel it.
    mOnlineTimeOut = vynNetTimeOutIdInvalid;
    (void)SendNewRegisteredMessages();
    mState = eOnline;
    GoOnline(false);
}

// Tells the talker about messages not yet announced, with mTold as the mark. With mTold 5 and
// count 8, a successful send moves it to 8; a failed one leaves 5 and returns false, so the next
// call tries again.
bool CNetConnectionRemoteAccepted::SendNewRegisteredMessages()
{
    const std::int32_t count = mRegistry.MsgsCount();
    if (mTold < count) {
        vynNetData table;
        // Uses Send__ because Send calls this method first and would recurse without end.
        if (mRegistry.CreateNetDataMsgs(&table, mTold, count) && table.IsOk() &&
            Send__(
                mRegistry.AddMsg(gid_InfRegisterMessage, dtl::TypeId<TListenerInfoMsg>(), TListenerInfoMsg::kWireSize),
                table, 0))
            mTold = count;
    }
    return mTold == count;
}

// The result can be ignored because Send repeats the attempt before each message.
void CNetConnectionRemoteAccepted::NewMsgDescDelegate(const vynNetMsgDesc&) { (void)SendNewRegisteredMessages(); }

void CNetConnectionRemoteAccepted::BehalfRemoteConn_Resp(vynNetResponseParams* params)
{
    vynNetInt64 id;
    // Accepted clients on the same bridge listen to the same message, so each checks the id first
    // and skips the unwrapping of messages meant for another.
    if (params->mPayload.TypeId() != 0 || !NetReadId(params->mPayload, 0, &id) || id != Id()) return;
    vynNetConnection self(this);
    CRecvBuffer buffer;
    vynNetMsgDesc inner;
    vynNetMsgHeader* header = nullptr;
    vynNetData payload;
    // A message that cannot be unwrapped is dropped quietly here, whereas the talker reports a
    // connection error.
    if (!UnwrapBehalfMessage(buffer, &inner, &header, &payload, &id, params->mPayload, mRegistry)) return;
    LogBehalfMessage(params->mPayload, self);
    ProcessMessage(self, header, inner, payload);
}

bool CNetConnectionRemoteAccepted::Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    // Nothing leaves before the relayed talker knows this side's ids.
    if (!SendNewRegisteredMessages()) return false;
    // Goes out through the bridge's Send, while Send__ below uses the bridge's Send__ and logs the
    // result.
    vynNetData wrapped;
    if (!WrapBehalfMessage(&wrapped, desc, payload, Id(), flags)) return false;
    return mBridge.Send(mBehalf, wrapped, flags);
}

// Does not announce new messages first, which is what lets SendNewRegisteredMessages use it to
// carry the table.
bool CNetConnectionRemoteAccepted::Send__(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    vynNetData wrapped;
    if (!mBridge.IsOk() || !WrapBehalfMessage(&wrapped, desc, payload, Id(), flags)) return false;
    if (!mBridge.Get()->Send__(mBehalf, wrapped, flags)) return false;
    LogBehalfMessage(wrapped, mBridge);
    return true;
}

void CNetConnectionRemoteAccepted::SetCheckPing(bool on)
{
    // The flag is sent to the talker as a one-byte message; no ping is started on this side.
    const std::uint8_t flag = on ? 1 : 0;
    (void)Send(mCheckPingDesc, vynNetData(dtl::TypeId<bool>(), 1, 1, &flag, 1), 0);
}

void CNetConnectionRemoteAccepted::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    CNetConnection::SetDrawTraza(sent, received);
    // The bridge is shared, so the setting also affects the listener's other clients on it.
    mBridge.SetDrawTraza(sent, received);
}

void CNetConnectionRemoteAccepted::ConnectionResult(vynNetConnection&, vynNetConnection&,
                                                    vynNetConnection::EResult result)
{
    if (result == vynNetConnection::Disconnected || result == vynNetConnection::ConnectionError) Close();
}

void CNetConnectionRemoteAccepted::Close()
{
    if (mState == eClosed) return; // the listener and the bridge may both close it
    vynNetConnection keep(this);
    // Set before the report, so a second Close() from within the observer returns at once. The
    // object is not ended here; the listener lets go of it by dropping its handle.
    mState = eClosed;
    NotifyResult(vynNetConnection::Disconnected);
}

} // namespace qor::vyn
