// libFuzzer target: bytes as a behalf payload or a relay record, read the
// way the relayed connections read them: behalf payloads unwrapped over a
// registry (the inner message delivered to responses that read its item),
// named for the log, and the relay records (bridge info, client ids, join
// answers, registered-message tables) read from payloads of any size.
//
// Input: byte 0 picks the reader, the rest is the payload's bytes.
#include <cstdint>

#include "dtl/type_id.h"
#include "vyn/Notify.h"
#include "vyn/net/connection/CNetConnectionRemote.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/NetRecvBuffer.h"
#include "vyn/net/msg/vynNetGIDs.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor;

namespace {

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

struct TReader {
    std::int64_t sum = 0;
    void Item(vynNetResponseParams* p)
    {
        std::int32_t v = 0;
        if (vynNetReadFirstItem(p->mPayload, &v)) sum += v;
        vynNetInt64 id;
        if (vynNetReadFirstItem(p->mPayload, &id)) sum += id.mLow;
    }
};

using Name = vyn::HashString<vyn::CHStrMgrNS>;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::CHStrMgr::mHolder.Init();
    }();
    if (!ready || size < 1) return 0;
    const std::uint8_t which = data[0] % 4;
    vynNetData payload(dtl::TTypeId(0), std::uint16_t(0));
    if (size - 1 > 0xffff || !payload.WriteItems(0, data + 1, int(size - 1))) return 0;

    vynNetMsgReg registry;
    if (!registry.Init(kNetPeerListener)) return 0;
    TReader reader;
    const vynNetMsgDesc::TResponse response(&reader, &TReader::Item);
    registry.AddMsg(Name("Note"), dtl::TypeId<std::int32_t>(), 4).AddResponse(response);
    registry.AddMsg(Name("Block"), 0, vynNetMsgVariableSize).AddResponse(response);
    registry.AddMsg(vyn::gid_InfConnectionId, dtl::TypeId<vynNetInt64>(), 8).AddResponse(response);

    switch (which) {
    case 0: { // a behalf payload, delivered as the relayed kinds deliver it
        vyn::CRecvBuffer buffer;
        vynNetMsgDesc desc;
        vynNetMsgHeader* header = nullptr;
        vynNetData inner;
        vynNetInt64 id;
        if (vyn::UnwrapBehalfMessage(buffer, &desc, &header, &inner, &id, payload, registry)) {
            vynNetConnection none;
            vyn::ProcessMessage(none, header, desc, inner);
        }
        (void)vyn::GetBehalfMessageName(payload, registry);
        break;
    }
    case 1: { // the bridge's records
        vyn::TResNextBridgeInfoMsg next;
        vyn::TInfBridgeInfoMsg info;
        if (next.Read(payload)) reader.sum += next.mPort + next.mHost[63];
        if (info.Read(payload)) reader.sum += info.mPort + info.mAddress[63];
        break;
    }
    case 2: { // the id records: client ids, join answers, lost clients
        vynNetInt64 a, b;
        if (vyn::NetReadId(payload, 0, &a)) reader.sum += a.mLow;
        if (vyn::NetReadId(payload, 8, &b)) reader.sum += b.mHigh;
        break;
    }
    default: { // "InfRegisterMessage" tables into a relayed talker's registry
        vynNetMsgReg talker;
        vynNetData table(dtl::TypeId<TListenerInfoMsg>(), TListenerInfoMsg::kWireSize);
        const int records = int((size - 1) / TListenerInfoMsg::kWireSize);
        const int bytes = records * int(TListenerInfoMsg::kWireSize);
        if (talker.Init(kNetPeerTalker) && table.WriteItems(records, data + 1, bytes))
            (void)vynNetFillMessageTable(talker, table);
        break;
    }
    }
    return 0;
}
