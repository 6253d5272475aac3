// libFuzzer target: arbitrary bytes as the payloads of every message the
// network debug manager answers ("DbgSecret", "MsgSuscribe", "RemoteCommand"
// and a raw response), sent by one of three fake clients: one that gave the
// secret, one that has not yet, one the manager never saw. The log, command
// and watch services run on it. Nothing may crash, and no client may become
// one of the services' clients without the secret.
//
// Input: byte 0 picks the message (0 secret, 1 subscription, 2 command as a
// text document, 3 command as payload bytes, 4 raw response), byte 1 the
// client, the rest is the payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "vyn/dbg/CommandService.h"
#include "vyn/dbg/DebugMgr_Net.h"
#include "vyn/dbg/LogService.h"
#include "vyn/dbg/WatchService.h"
#include "vyn/net/connection/CNetConnection.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/net/socket/vynNetListenerFactory.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

const char kSecret[] = "fuzz-secret-0123456789abcdef";

void Require(bool condition)
{
    if (!condition) std::abort();
}

// A client connection that takes whatever it is given.
class CFakeClient final : public vyn::CNetConnection {
public:
    bool Send(const vynNetMsgDesc&, const vynNetData&, std::uint32_t) override { return true; }
    bool Send__(const vynNetMsgDesc&, const vynNetData&, std::uint32_t) override { return true; }
};

// An engine listener with no socket behind it.
class CFakeListener final : public vyn::INetListener {
public:
    std::uint16_t GetPort() const override { return 4321; }
    const vynNetStats* GetStats() const override { return nullptr; }
    void SetDrawTraza(std::uint8_t, std::uint8_t) override {}
    bool ReconnectionFrom(vynNetSocket&, vynNetSocket&) override { return false; }
};

bool FakeListenerFactory(vynNetListener& out, const char*, std::uint16_t, const vynNetListener::TDelegate&)
{
    out = vynNetListener(dtl::NewRefCounted<CFakeListener>());
    return out.IsOk();
}

struct TWorld {
    vyn::dbg::CDebugMgr_Net mMgr;
    vyn::dbg::CDebugService_Log mLog;
    vyn::dbg::CDebugService_Command mCommand;
    vyn::dbg::CDebugService_Watches mWatches;
    vynNetConnection mClients[3];
    int mRaw = 0;
    void OnRaw(void*, const void*, int size) { mRaw += size >= 0 ? 1 : 0; }
};
TWorld* gWorld = nullptr;

void Deliver(const char* name, bool resource, vynNetConnection& client, const vynNetData& payload)
{
    vynNetResponseParams params{
        client, nullptr, payload,
        vynNetMsgDesc(static_cast<vyn::CNetMsgDesc*>(gWorld->mMgr.CreateMsgId(name, resource)))};
    gWorld->mMgr.MessagesResponse(&params);
}

vynNetData Raw(const std::uint8_t* data, std::size_t size)
{
    vynNetData payload(dtl::TTypeId(0), std::uint16_t(0));
    return payload.WriteItems(1, data, static_cast<int>(size)) ? payload : vynNetData();
}

// The one waiting client is made again whenever it was dropped.
void KeepPending()
{
    if (gWorld->mMgr.PendingCount() > 0) return;
    vynNetConnection listener = gWorld->mMgr.Listener();
    gWorld->mClients[1] = vynNetConnection(dtl::NewRefCounted<CFakeClient>());
    gWorld->mMgr.ConnectionResult(listener, gWorld->mClients[1], vynNetConnection::ClientConnected);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Require(vyn::Init(nullptr));
    gNetListenerFactory = &FakeListenerFactory;
    gWorld = new TWorld();
    Require(gWorld->mMgr.SetSecret(kSecret));
    Require(gWorld->mMgr.Init("Fuzz", 4321));
    Require(gWorld->mLog.Init(&gWorld->mMgr) && gWorld->mCommand.Init(&gWorld->mMgr) &&
            gWorld->mWatches.Init(&gWorld->mMgr));
    Require(gWorld->mMgr.AddResponse("Poke", vyn::dbg::CDebugMgr::TRawResponse(gWorld, &TWorld::OnRaw)) != nullptr);
    vynNetConnection listener = gWorld->mMgr.Listener();
    for (vynNetConnection& client : gWorld->mClients) client = vynNetConnection(dtl::NewRefCounted<CFakeClient>());
    gWorld->mMgr.ConnectionResult(listener, gWorld->mClients[0], vynNetConnection::ClientConnected);
    Deliver("DbgSecret", false, gWorld->mClients[0],
            Raw(reinterpret_cast<const std::uint8_t*>(kSecret), sizeof kSecret - 1));
    Require(gWorld->mMgr.ClientCount() == 1);
    KeepPending();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > 0x10000) return 0;
    vynNetConnection& client = gWorld->mClients[data[1] % 3];
    const std::uint8_t* payload = data + 2;
    const std::size_t length = size - 2;
    const bool isSecret = length >= sizeof kSecret - 1 && std::memcmp(payload, kSecret, sizeof kSecret - 1) == 0;
    switch (data[0] % 5) {
    case 0: Deliver("DbgSecret", false, client, Raw(payload, length)); break;
    case 1: Deliver("MsgSuscribe", false, client, Raw(payload, length)); break;
    case 2: {
        res::CUnmanagedRes request;
        vyn::CMemInputStream in(payload, static_cast<unsigned int>(length));
        if (res::CTextParser::Load(&in, request)) Deliver("RemoteCommand", true, client, vynNetData(request));
        break;
    }
    case 3: {
        vynNetData bytes(dtl::TypeId<res::CRes>(), vynNetMsgVariableSize);
        if (bytes.WriteItems(1, payload, static_cast<int>(length))) Deliver("RemoteCommand", true, client, bytes);
        break;
    }
    default: Deliver("Poke", false, client, Raw(payload, length)); break;
    }
    // Only the secret, first from the waiting client, admits; the admitted
    // client stays whatever it sends.
    Require(gWorld->mMgr.ClientCount() >= 1);
    if (gWorld->mMgr.ClientCount() > 1) {
        const std::size_t n = sizeof kSecret - 1;
        Require(gWorld->mMgr.ClientCount() == 2 && data[0] % 5 == 0 && data[1] % 3 == 1 && isSecret &&
                (length == n || (length == n + 1 && payload[n] == 0)));
        // Back to one admitted client for the next input.
        vynNetConnection listener = gWorld->mMgr.Listener();
        gWorld->mMgr.ConnectionResult(listener, gWorld->mClients[1], vynNetConnection::ClientLost);
        Require(gWorld->mMgr.ClientCount() == 1);
    }
    KeepPending();
    return 0;
}
