#pragma once
// Message delivery (a received message handed to its descriptor's
// responses) and behalf messages (a framed message of a relayed connection
// carried inside another message's payload).
//
// Behalf payload, a raw payload (type id 0), little-endian:
//   offset 0   u32  low half of the relayed connection's id
//   offset 4   u32  high half
//   offset 8   u16  inner size: the inner frame's bytes (header + payload)
//   offset 10  2 reserved bytes, ignored
//   offset 12  the inner frame, unscrambled (the carrying frame is
//              scrambled as a whole)

#include <cstdint>
#include <cstring>

#include "vyn/net/connection/vynNetConnection.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/net/msg/NetInt64.h"
#include "vyn/net/msg/NetMsgDesc.h"
#include "vyn/net/msg/NetMsgHeader.h"
#include "vyn/net/msg/NetMsgReg.h"
#include "vyn/strings/HashString.h"

namespace qor {

// What every response receives; it lives on the stack of ProcessMessage.
struct vynNetResponseParams {
    vynNetConnection mConnection; // where the message arrived
    vynNetMsgHeader* mHeader;     // valid only during the call
    vynNetData mPayload;          // unbound for messages without payload or with sizes that disagree
    vynNetMsgDesc mDesc;          // the descriptor in the receiving registry
};

// Reads the first item of a received payload into *out: true only when the
// payload is bound, holds at least one item and at least sizeof(T) bytes.
// Responses read fixed-size items only through this, so a payload that
// arrived unbound or short is never read.
template <class T> [[nodiscard]] bool vynNetReadFirstItem(const vynNetData& payload, T* out)
{
    if (!out || !payload.IsOk() || payload.ItemsCount() < 1 || payload.DataSize() < sizeof(T) || !payload.DataPtr())
        return false;
    std::memcpy(out, payload.DataPtr(), sizeof(T));
    return true;
}

namespace vyn {

class CRecvBuffer;

inline constexpr std::int32_t kNetBehalfPrefixBytes = 12;

// Calls the descriptor's responses in the order they were added with one
// record {connection, header, payload, desc}; a response added during the
// call is called in the same delivery. A descriptor without responses is
// logged as skipped.
void ProcessMessage(vynNetConnection& connection, vynNetMsgHeader* header, vynNetMsgDesc& desc, vynNetData& payload);

// Builds the behalf payload of (desc, payload, flags) led by `id` into *out.
// False, *out unchanged, when the inner frame cannot be built (a payload
// that does not suit the descriptor, a descriptor without id, no temporary
// buffer) or would not fit one carrying frame.
[[nodiscard]] bool WrapBehalfMessage(vynNetData* out, const vynNetMsgDesc& desc, const vynNetData& payload,
                                     vynNetInt64 id, std::uint32_t flags);

// Reads the inner message of a behalf payload into `buffer` (empty, owned
// by the caller as long as *header is used). *id is taken from the prefix
// whenever the payload holds it. False for a payload that is not raw, is
// shorter than its prefix, announces an inner size of 0 or more bytes than
// it holds, names an id the registry does not know, or whose inner message
// fails the frame checks.
[[nodiscard]] bool UnwrapBehalfMessage(CRecvBuffer& buffer, vynNetMsgDesc* desc, vynNetMsgHeader** header,
                                       vynNetData* payload, vynNetInt64* id, const vynNetData& wrapped,
                                       const vynNetMsgReg& registry);

// The inner message's name, or "**** Unknown" when it cannot be read.
HashString<CHStrMgrNS> GetBehalfMessageName(const vynNetData& wrapped, const vynNetMsgReg& registry);

// Forms the log line of the inner message; changes nothing.
void LogBehalfMessage(const vynNetData& wrapped, vynNetConnection& connection);

} // namespace vyn
} // namespace qor
