/*
 * Lets a relayed listener and its talkers meet without a direct link. A client first learns the
 * bridge's port from the balance server; on the bridge, the client that answers with a connection
 * id becomes the listener side. A talker that asks for that id waits in one map until the listener
 * accepts it, then moves to a second map under the id the listener returned. From then on behalf
 * messages are routed by that second map in one direction and straight to the listener side in the
 * other. There is one listener side at a time, and it must have answered before a talker asks for
 * it.
 */
#pragma once
// The balance server and the bridge server that the relayed connections
// meet through, built for the tests on listener connections: the balance
// server names one bridge; the bridge asks each client whether it is a
// relayed listener, joins relayed talkers to it and passes behalf messages
// between them by the connection id that leads each one.
#include <cstring>
#include <map>

#include "vyn/net/connection/CNetConnectionRemote.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/vynNetGIDs.h"

namespace qortest {

using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// Builds a record of n eight-byte ids, followed by a four-byte tail if asked for. The size is the
// caller's and is not derived from n: one id with a tail is 8 + 4 = 12. Both the size and the
// bytes written must stay within the 32-byte buffer; places not written are zero.
inline qor::vynNetData IdRecord(qor::dtl::TTypeId type, std::uint16_t size, const qor::vynNetInt64* ids, int n,
                                std::int32_t tail = 0, bool withTail = false)
{
    std::uint8_t bytes[32] = {};
    std::memcpy(bytes, ids, std::size_t(8 * n));
    if (withTail) std::memcpy(bytes + 8 * n, &tail, 4);
    return qor::vynNetData(type, size, 1, bytes, size);
}

// Answers every "AskNextBridgeInfo" with one bridge.
struct TBalanceServer {
    qor::vynNetConnection listener;
    qor::vynNetMsgDesc ask, res;
    // Not owned, so the text must outlive this server. The pipe's socket factory ignores the host
    // and connects by port alone.
    const char* host = "pipe";
    std::uint16_t bridgePort = 0;
    bool Start(std::uint16_t port, std::uint16_t bridge)
    {
        // Stored before the listener exists, so the port is in place when the first client asks.
        bridgePort = bridge;
        if (!qor::vynNetConnection_CreateLocalListener(&listener, port, {})) return false;
        ask = listener.AddMsg(qor::vyn::gid_AskNextBridgeInfo);
        res = listener.AddMsg(qor::vyn::gid_ResNextBridgeInfo, qor::dtl::TypeId<qor::vyn::TResNextBridgeInfoMsg>(),
                              qor::vyn::TResNextBridgeInfoMsg::kWireSize);
        // The response is bound to this object, which must therefore stay at its address while the
        // listener can deliver messages.
        ask.AddResponse(qor::vynNetMsgDesc::TResponse(this, &TBalanceServer::OnAsk));
        return true;
    }
    void OnAsk(qor::vynNetResponseParams* p)
    {
        qor::vyn::TResNextBridgeInfoMsg record;
        // A longer host is cut to leave the last byte of the field alone.
        std::strncpy(record.mHost, host, sizeof record.mHost - 1);
        record.mPort = bridgePort;
        std::uint8_t bytes[qor::vyn::TResNextBridgeInfoMsg::kWireSize];
        record.Write(bytes);
        qor::vynNetConnection client = p->mConnection;
        (void)client.Send(client.GetMsg(res.MsgId()),
                          qor::vynNetData(res.DataTypeId(), sizeof bytes, 1, bytes, sizeof bytes), 0);
    }
};

struct TBridgeServer {
    qor::vynNetConnection listener, listenerSide;
    // Set from the listener's answer in OnResConnId; OnAskConnect compares each wanted id with it.
    qor::vynNetInt64 listenerId;
    std::uint16_t port = 0;
    // The source of provisional numbers: the first talker gets 500, the next 501. A number only
    // has to be unique among the keys of `joining`.
    long long nextClient = 500;
    // The two maps have different keys: `joining` uses the bridge's provisional number, `joined`
    // the id that the listener returned when it accepted the talker.
    std::map<long long, qor::vynNetConnection> joining, joined;
    int broadcasts = 0;
    qor::vynNetMsgDesc askConnId, resConnId, bridgeInfo, askConnect, resConnect, askAccept, resAccept, behalf,
        clientLost, listenerLost, broadcast;

    bool Start(std::uint16_t p)
    {
        using namespace qor::vyn;
        using R = qor::vynNetMsgDesc::TResponse;
        port = p;
        if (!qor::vynNetConnection_CreateLocalListener(
                &listener, p, qor::vynNetConnection::TResultDelegate(this, &TBridgeServer::OnResult)))
            return false;
        askConnId = listener.AddMsg(gid_AskRemoteConnId);
        resConnId = listener.AddMsg(gid_ResRemoteConnId, qor::dtl::TypeId<qor::vynNetInt64>(), 8);
        bridgeInfo =
            listener.AddMsg(gid_InfBridgeInfo, qor::dtl::TypeId<TInfBridgeInfoMsg>(), TInfBridgeInfoMsg::kWireSize);
        askConnect = listener.AddMsg(gid_AskConnectRemoteListener, qor::dtl::TypeId<qor::vynNetInt64>(), 8);
        resConnect = listener.AddMsg(gid_ResConnectRemoteListener, qor::dtl::TypeId<TResConnectRemoteListenerMsg>(),
                                     TResConnectRemoteListenerMsg::kWireSize);
        askAccept = listener.AddMsg(gid_AskAcceptNewClient, qor::dtl::TypeId<TAskAcceptNewClientMsg>(), 8);
        resAccept = listener.AddMsg(gid_ResAcceptNewClient, qor::dtl::TypeId<TResAcceptNewClientMsg>(), 16);
        behalf = listener.AddMsg(gid_BehalfRemoteConn, 0, qor::vynNetMsgVariableSize);
        clientLost = listener.AddMsg(gid_InfClientLost, qor::dtl::TypeId<TInfClientLostMsg>(), 8);
        listenerLost = listener.AddMsg(gid_InfListenerLost);
        broadcast = listener.AddMsg(gid_BroadcastMessage, 0, qor::vynNetMsgVariableSize);
        resConnId.AddResponse(R(this, &TBridgeServer::OnResConnId));
        askConnect.AddResponse(R(this, &TBridgeServer::OnAskConnect));
        resAccept.AddResponse(R(this, &TBridgeServer::OnResAccept));
        behalf.AddResponse(R(this, &TBridgeServer::OnBehalf));
        broadcast.AddResponse(R(this, &TBridgeServer::OnBroadcast));
        return true;
    }
    // The descriptors kept here came from the listener, so the matching one is looked up by
    // message id on the connection that sends.
    static bool SendTo(qor::vynNetConnection c, const qor::vynNetMsgDesc& d, const qor::vynNetData& payload,
                       std::uint32_t flags = 0)
    {
        return c.Send(c.GetMsg(d.MsgId()), payload, flags);
    }
    void OnResult(qor::vynNetConnection&, qor::vynNetConnection& client, qor::vynNetConnection::EResult r)
    {
        // Every new client is asked, since the bridge cannot know yet which kind it is; other
        // results are ignored.
        if (r == qor::vynNetConnection::ClientConnected) (void)SendTo(client, askConnId, qor::vynNetDataEmpty);
    }
    void OnResConnId(qor::vynNetResponseParams* p)
    {
        // An answer without a readable id leaves the state as it was, and the client is not taken
        // for the listener. A later answer with an id replaces the listener side.
        if (!qor::vynNetReadFirstItem(p->mPayload, &listenerId)) return;
        listenerSide = p->mConnection;
        qor::vyn::TInfBridgeInfoMsg info;
        info.mPort = port;
        std::strcpy(info.mAddress, "pipe");
        std::uint8_t bytes[qor::vyn::TInfBridgeInfoMsg::kWireSize];
        info.Write(bytes);
        (void)SendTo(listenerSide, bridgeInfo,
                     qor::vynNetData(bridgeInfo.DataTypeId(), sizeof bytes, 1, bytes, sizeof bytes));
    }
    void OnAskConnect(qor::vynNetResponseParams* p)
    {
        qor::vynNetInt64 wanted;
        if (!qor::vynNetReadFirstItem(p->mPayload, &wanted)) return;
        // Refused at once when the id is not the listener's or no listener has answered yet. The
        // reply then carries a default id and the tail 2, where an accepted talker gets its id and
        // the tail 1.
        if (wanted != listenerId || !listenerSide.IsOk()) {
            const qor::vynNetInt64 none;
            (void)SendTo(p->mConnection, resConnect, IdRecord(resConnect.DataTypeId(), 12, &none, 1, 2, true));
            return;
        }
        const qor::vynNetInt64 client(nextClient++);
        // Stored before the listener is asked, so its answer finds the talker.
        joining[client.Get()] = p->mConnection;
        (void)SendTo(listenerSide, askAccept, IdRecord(askAccept.DataTypeId(), 8, &client, 1));
    }
    void OnResAccept(qor::vynNetResponseParams* p)
    {
        qor::vynNetInt64 ids[2];
        // The first id is the provisional number given in OnAskConnect, the second the one the
        // listener chose. Both must be readable before anything changes.
        if (!qor::vyn::NetReadId(p->mPayload, 0, &ids[0]) || !qor::vyn::NetReadId(p->mPayload, 8, &ids[1])) return;
        auto found = joining.find(ids[0].Get());
        // An unknown or already answered number is dropped, so a repeated answer does not join a
        // talker twice.
        if (found == joining.end()) return;
        joined[ids[1].Get()] = found->second;
        (void)SendTo(found->second, resConnect, IdRecord(resConnect.DataTypeId(), 12, &ids[1], 1, 1, true));
        // Erased last, because the map entry and the reply above still use the iterator.
        joining.erase(found);
    }
    void OnBehalf(qor::vynNetResponseParams* p)
    {
        qor::vynNetInt64 id;
        if (!qor::vyn::NetReadId(p->mPayload, 0, &id)) return;
        // The sender gives the direction. From the listener, the leading id selects the talker and
        // an unknown id is dropped; from anyone else the message goes to the listener. The payload
        // passes unchanged with the flags of its header.
        if (p->mConnection == listenerSide) {
            auto found = joined.find(id.Get());
            if (found != joined.end()) (void)SendTo(found->second, behalf, p->mPayload, p->mHeader->mFlags);
        } else {
            (void)SendTo(listenerSide, behalf, p->mPayload, p->mHeader->mFlags);
        }
    }
    // Counted for the tests and not passed on.
    void OnBroadcast(qor::vynNetResponseParams*) { ++broadcasts; }
    void LoseClient(long long connectionId)
    {
        // Only tells the listener side; the entry in `joined` and the talker's own connection
        // stay.
        const qor::vynNetInt64 id(connectionId);
        (void)SendTo(listenerSide, clientLost, IdRecord(clientLost.DataTypeId(), 8, &id, 1));
    }
};

} // namespace qortest
