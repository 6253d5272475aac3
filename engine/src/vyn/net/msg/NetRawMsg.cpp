// Raw messages: frames built into locked temporary buffers.
#include "vyn/net/msg/NetRawMsg.h"

#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/net/msg/NetFrame.h"
#include "vyn/net/msg/NetTempBuffer.h"

namespace qor::vyn {

CNetRawMsg::CNetRawMsg(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags,
                       const CEncriptaDesEncripta* scrambler)
{
    mSize = -1;
    // A payload the header cannot announce fails in NetWriteFrame as well;
    // refusing it first spares a lock and a grown buffer.
    const std::uint32_t bytes = payload.DataSize();
    if (bytes > std::uint32_t(kNetMaxPayloadBytes)) return;
    const std::int32_t size = vynNetMsgHeader::kWireSize + static_cast<std::int32_t>(bytes);
    std::uint8_t* data = NetLockTempBuffer(size);
    if (!data) return;
    if (NetWriteFrame(data, size, desc, payload, flags, scrambler) != size) {
        (void)NetUnlockTempBuffer(data);
        return;
    }
    mData = data;
    mSize = size;
}

} // namespace qor::vyn
