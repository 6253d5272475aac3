// The relay of the listening kinds (CNetConnectionListener.h).
#pragma once

#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/NetMsgHeader.h"
#include "vyn/net/msg/vynNetGIDs.h"

namespace qor::vyn {

template <class TClient>
void NetRelayBroadcast(dtl::vector<TClient>& clients, const vynNetMsgDesc& broadcastDesc, vynNetResponseParams* params)
{
    if (!params) return;
    if (params->mDesc.MsgStrId() == broadcastDesc.MsgStrId()) {
        std::uint8_t on = 0;
        if (!vynNetReadFirstItem(params->mPayload, &on)) return;
        for (TClient& client : clients)
            if (client.mConnection == params->mConnection) {
                client.mBroadcasting = on != 0;
                break;
            }
        return;
    }
    if (!params->mHeader || !(params->mHeader->mFlags & kNetSendFlagBroadcast)) return;
    // The protocol's own messages are never relayed: a client could
    // otherwise hand the others a messages table or a connection id.
    const vynNetMsgReg* registry = params->mConnection.Registry();
    if (!registry || registry->IsKernelMsg(params->mDesc.MsgId()) ||
        params->mDesc.MsgStrId() == HashString<CHStrMgrNS>(gid_InfConnectionId))
        return;
    // The table may change under a send (a result that drops a client), so
    // the receivers are taken first.
    dtl::vector<vynNetConnection> targets;
    for (const TClient& client : clients)
        if (client.mBroadcasting && client.mConnection != params->mConnection)
            (void)targets.push_back(client.mConnection);
    const std::uint16_t id = params->mDesc.MsgId();
    for (vynNetConnection& target : targets) (void)target.Send(target.GetMsg(id), params->mPayload, params->mHeader->mFlags);
}

template <class TClient>
bool NetSendToBroadcasting(dtl::vector<TClient>& clients, const vynNetMsgDesc& desc, const vynNetData& payload,
                           std::uint32_t flags)
{
    if (!(flags & kNetSendFlagBroadcast)) return false;
    dtl::vector<vynNetConnection> targets;
    for (const TClient& client : clients)
        if (client.mBroadcasting) (void)targets.push_back(client.mConnection);
    // Each client has its own registry: the message goes with its id there.
    for (vynNetConnection& target : targets) (void)target.Send(target.GetMsg(desc.MsgId()), payload, flags);
    return true;
}

} // namespace qor::vyn
