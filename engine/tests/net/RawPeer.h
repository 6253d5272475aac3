/*
 * Plays one side of the handshake by hand, so the test decides which frame leaves and when.
 * Outgoing payloads are framed against this peer's own registry and written straight to the
 * socket; incoming bytes collect in a receive buffer bound to the same registry and are cut into
 * frames on request. Both directions share one scrambler. Nothing is answered by itself: a test
 * sends, runs its frames and then reads.
 */
#pragma once
// A peer written by hand for the handshake tests: one pipe end, a registry
// of the accepting side's layout (the kernel messages, then
// "AskLocalBroadcastingEnabled" and "InfConnectionId"), and the frames it
// sends and reads, scrambled with the default key like a dispatcher's.
#include <string>
#include <vector>

#include "vyn/net/connection/CNetConnection.h"
#include "vyn/net/msg/CEncriptaDesEncripta.h"
#include "vyn/net/msg/NetRawMsg.h"
#include "vyn/net/msg/NetRecvBuffer.h"
#include "vyn/net/msg/vynNetGIDs.h"
#include "vyn/net/connection/vynNetPipe.h"

namespace qortest {

struct TRawFrame {
    std::string name;
    qor::vynNetData payload;
    // The result of ReadNextMsg. When it is false the name still comes from the descriptor, but
    // the payload must not be relied on.
    bool payloadOk;
};

class CRawPeer {
public:
    // The registry is filled before the receive buffer is bound to it. The order of the AddMsg
    // calls fixes the table positions, which tests use when they push a slice of the table.
    explicit CRawPeer(qor::vynNetSocket socket) : mSocket(socket)
    {
        (void)mRegistry.Init(qor::kNetPeerListener);
        (void)mRegistry.AddMsg(qor::vyn::gid_AskLocalBroadcastingEnabled,
                               qor::dtl::TypeId<qor::vyn::TAskLocalBroadcastingEnabled>(), 1);
        (void)mRegistry.AddMsg(qor::vyn::gid_InfConnectionId, qor::dtl::TypeId<qor::vynNetInt64>(), 8);
        (void)mRecv.Init(4096, mRegistry);
    }
    qor::vynNetMsgReg& Registry() { return mRegistry; }
    qor::vynNetMsgDesc Desc(const char* name) const
    {
        // Only online descriptors are searched; a name not found there gives a default descriptor.
        for (const auto& d : mRegistry.Get()->Online())
            if (d.MsgStrId() == qor::vyn::HashString<qor::vyn::CHStrMgrNS>(name)) return d;
        return qor::vynNetMsgDesc();
    }
    bool Send(const char* name, const qor::vynNetData& payload = qor::vynNetDataEmpty)
    {
        qor::vyn::CNetRawMsg raw(Desc(name), payload, 0, &mScrambler);
        // A partial send counts as a failure, and the rest is not sent later.
        return raw.IsOk() && mSocket.Send(raw.Data(), raw.Size(), 0) == raw.Size();
    }
    bool SendInt(const char* name, std::int32_t v)
    {
        return Send(name, qor::vynNetData(qor::dtl::TypeId<std::int32_t>(), 4, 1, &v, 4));
    }
    bool SendBytes(const std::vector<std::uint8_t>& bytes)
    {
        // Skips registry and scrambler, so the bytes need not form a frame.
        return mSocket.Send(bytes.data(), std::int32_t(bytes.size()), 0) == std::int32_t(bytes.size());
    }
    // Every complete frame that arrived since the last call.
    std::vector<TRawFrame> Read()
    {
        std::vector<TRawFrame> frames;
        const std::int32_t waiting = mSocket.DataToReceive(1);
        if (waiting > 0 && mRecv.SpaceNeeded(waiting)) {
            const std::int32_t n = mSocket.Receive(1, mRecv.WriteBufferPtr(), mRecv.FreeSize());
            if (n > 0) mRecv.WrittenData(n);
        }
        // Stops at the first descriptor that is not ok. A frame whose payload fails to read is
        // still listed, so a test can tell a bad frame from none.
        for (qor::vynNetMsgDesc d = mRecv.NextMsgDesc(); d.IsOk(); d = mRecv.NextMsgDesc()) {
            const qor::vynNetMsgHeader* header = nullptr;
            qor::vynNetData payload;
            const bool ok = mRecv.ReadNextMsg(&header, &payload, &mScrambler);
            frames.push_back({d.MsgStrId().c_str(), payload, ok});
        }
        return frames;
    }
    static std::vector<std::string> Names(const std::vector<TRawFrame>& frames)
    {
        std::vector<std::string> names;
        for (const TRawFrame& f : frames) names.push_back(f.name);
        return names;
    }

private:
    qor::vynNetSocket mSocket;
    qor::vynNetMsgReg mRegistry;
    qor::vyn::CRecvBuffer mRecv;
    qor::vyn::CEncriptaDesEncripta mScrambler;
};

} // namespace qortest
