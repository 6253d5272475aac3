// Message delivery and behalf messages.
#include "vyn/net/connection/NetMsgDelivery.h"

#include <cstring>

#include "vyn/net/connection/CNetConnection.h"
#include "vyn/net/msg/NetMsgLog.h"
#include "vyn/net/msg/NetRawMsg.h"
#include "vyn/net/msg/NetRecvBuffer.h"
#include "vyn/streams/StreamIO.h"

namespace qor::vyn {

namespace {

// Hands received messages to the responses bound to them and carries one message inside another on
// behalf of a connection id. WrapBehalfMessage puts a complete raw message behind a small prefix,
// and UnwrapBehalfMessage feeds it through a receive buffer to parse it again; the name and log
// helpers build on that. The log source used here is the low 32 bits of an object's address, so it
// is a label and not a unique key on 64-bit platforms.
std::uint32_t SourceId(const void* object)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object));
}

} // namespace

void ProcessMessage(vynNetConnection& connection, vynNetMsgHeader* header, vynNetMsgDesc& desc, vynNetData& payload)
{
    // The copy keeps the descriptor usable for the whole loop, even if a response changes the
    // caller's one.
    const vynNetMsgDesc keep(desc);
    const dtl::vector<vynNetMsgDesc::TResponse>* responses = keep.Responses();
    const std::uint32_t source = SourceId(connection.Get());
    if (!responses || responses->empty()) {
        NetLogMessage(source, "<=read=> (skipped)", keep, vynNetDataEmpty);
        return;
    }
    NetLogMessage(source, "<=read=>", keep, payload);
    vynNetResponseParams params{connection, header, payload, keep};
    // The count is read again after each call: a response may add another.
    for (std::uint32_t i = 0; i < keep.Responses()->size(); ++i) {
        // Copied out of the vector, because a response that adds another may move the elements
        // while this one is still running.
        const vynNetMsgDesc::TResponse response = (*keep.Responses())[i];
        if (!response.empty()) response(&params);
    }
}

// The prefix holds the id's low half in bytes 0 to 3, its high half in 4 to 7, the inner size in 8
// and 9, and zeros in 10 and 11. *out is written only on success.
bool WrapBehalfMessage(vynNetData* out, const vynNetMsgDesc& desc, const vynNetData& payload, vynNetInt64 id,
                       std::uint32_t flags)
{
    if (!out) return false;
    // Built without a scrambler, which matches the null one passed to ReadNextMsg when unwrapping.
    CNetRawMsg inner(desc, payload, flags, nullptr);
    if (!inner.IsOk()) return false;
    const std::int32_t total = kNetBehalfPrefixBytes + inner.Size();
    if (total > kNetMaxPayloadBytes) return false; // the carrying frame could not announce it
    // Type id 0 is what UnwrapBehalfMessage demands before it looks at the bytes.
    vynNetData wrapped(dtl::TTypeId(0), std::uint16_t(0));
    std::uint8_t* bytes = wrapped.AllocSize(total);
    if (!bytes) return false;
    const std::uint32_t low = static_cast<std::uint32_t>(id.mLow), high = static_cast<std::uint32_t>(id.mHigh);
    const std::uint16_t size = static_cast<std::uint16_t>(inner.Size());
    for (int i = 0; i < 4; ++i) {
        // Shifting writes the lowest byte first whatever the host's byte order: 0x11223344 becomes
        // 44 33 22 11.
        bytes[i] = static_cast<std::uint8_t>(low >> (8 * i));
        bytes[4 + i] = static_cast<std::uint8_t>(high >> (8 * i));
    }
    // An inner size of 300 is 0x012C, stored as 2C 01; the reader gets it back as 0x2C + (0x01 <<
    // 8).
    bytes[8] = static_cast<std::uint8_t>(size);
    bytes[9] = static_cast<std::uint8_t>(size >> 8);
    bytes[10] = bytes[11] = 0;
    std::memcpy(bytes + kNetBehalfPrefixBytes, inner.Data(), static_cast<std::size_t>(inner.Size()));
    *out = wrapped;
    return true;
}

bool UnwrapBehalfMessage(CRecvBuffer& buffer, vynNetMsgDesc* desc, vynNetMsgHeader** header, vynNetData* payload,
                         vynNetInt64* id, const vynNetData& wrapped, const vynNetMsgReg& registry)
{
    if (desc) *desc = vynNetMsgDesc();
    if (!wrapped.IsOk() || wrapped.TypeId() != 0 || !wrapped.DataPtr()) return false;
    const std::uint8_t* bytes = wrapped.DataPtr();
    const std::uint32_t held = wrapped.DataSize();
    // The id is delivered as soon as its 8 bytes are there, even when the rest turns out to be
    // unusable and the result is false.
    if (held >= 8 && id) {
        id->mLow = static_cast<std::int32_t>(LoadU32(bytes));
        id->mHigh = static_cast<std::int32_t>(LoadU32(bytes + 4));
    }
    if (held < std::uint32_t(kNetBehalfPrefixBytes)) return false;
    const std::int32_t inner = bytes[8] | (bytes[9] << 8);
    // The subtraction cannot wrap, since held was just found to be at least the prefix. Bytes
    // after the inner message are tolerated.
    if (inner == 0 || std::uint32_t(inner) > held - kNetBehalfPrefixBytes) return false;
    if (!buffer.Init(inner, registry) || !buffer.SpaceNeeded(inner)) return false;
    std::memcpy(buffer.WriteBufferPtr(), bytes + kNetBehalfPrefixBytes, static_cast<std::size_t>(inner));
    buffer.WrittenData(inner);
    // The descriptor is looked up before the read consumes the message; one that does not resolve
    // against the registry ends the unwrapping.
    const vynNetMsgDesc next = buffer.NextMsgDesc();
    if (!next.IsOk()) return false;
    if (desc) *desc = next;
    const vynNetMsgHeader* read = nullptr;
    vynNetData innerPayload;
    const bool ok = buffer.ReadNextMsg(&read, &innerPayload, nullptr);
    // Header and payload are handed out even when the read failed, so the return value has to be
    // checked first.
    if (header) *header = const_cast<vynNetMsgHeader*>(read);
    if (payload) *payload = innerPayload;
    return ok;
}

HashString<CHStrMgrNS> GetBehalfMessageName(const vynNetData& wrapped, const vynNetMsgReg& registry)
{
    CRecvBuffer buffer;
    vynNetMsgDesc desc;
    vynNetMsgHeader* header = nullptr;
    vynNetData payload;
    vynNetInt64 id;
    if (UnwrapBehalfMessage(buffer, &desc, &header, &payload, &id, wrapped, registry)) return desc.MsgStrId();
    // Stands in for the name whenever the message cannot be unwrapped in full, not only when its
    // descriptor is missing.
    return HashString<CHStrMgrNS>("**** Unknown");
}

void LogBehalfMessage(const vynNetData& wrapped, vynNetConnection& connection)
{
    const vynNetMsgReg* registry = connection.Registry();
    if (!registry) return;
    CRecvBuffer buffer;
    vynNetMsgDesc desc;
    vynNetMsgHeader* header = nullptr;
    vynNetData payload;
    vynNetInt64 id;
    if (UnwrapBehalfMessage(buffer, &desc, &header, &payload, &id, wrapped, *registry))
        NetLogMessage(SourceId(connection.Get()), "<=behalf=>", desc, payload);
}

} // namespace qor::vyn
