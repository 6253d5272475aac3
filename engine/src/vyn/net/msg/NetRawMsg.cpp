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
    const std::int64_t size = std::int64_t(vynNetMsgHeader::kWireSize) + payload.DataSize();
    // A payload the header cannot announce fails in NetCreateMsg as well;
    // refusing it first spares a lock and a grown buffer.
    if (size > kNetMaxFrameBytes) return;
    std::uint8_t* data = NetLockTempBuffer(static_cast<std::int32_t>(size));
    if (!data) return;
    CMemOutputStream stream(data, static_cast<std::int32_t>(size));
    if (!NetCreateMsg(&stream, desc, payload, flags, scrambler) || stream.Position() != size) {
        (void)NetUnlockTempBuffer(data);
        return;
    }
    mData = data;
    mSize = static_cast<std::int32_t>(size);
}

void CNetRawMsg::Release()
{
    if (mData) (void)NetUnlockTempBuffer(mData);
    mData = nullptr;
    mSize = 0;
}

} // namespace qor::vyn
