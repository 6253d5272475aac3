#pragma once
// The receive buffer of one socket channel: received bytes accumulate here
// and are cut into messages with the help of the connection's registry.
//
// A dispatcher, whenever its socket reports data on the channel:
//   SpaceNeeded(waiting); n = socket.Receive(channel, WriteBufferPtr(),
//   FreeSize()); if (n > 0) WrittenData(n);
//   for (desc = NextMsgDesc(); desc.IsOk(); desc = NextMsgDesc())
//       ReadNextMsg(&header, &payload, scrambler) and hand the message on.
// An incomplete message stays until the rest arrives; a complete one whose
// id the registry does not know is dropped. Every length the bytes announce
// is checked against the bytes held before anything is read: a hostile
// peer can make messages fail, never make the buffer read outside itself.

#include <cstdint>

#include "vyn/net/msg/NetMsgDesc.h"
#include "vyn/net/msg/NetMsgHeader.h"
#include "vyn/net/msg/NetMsgReg.h"

namespace qor {

class vynNetData;

namespace vyn {

class CEncriptaDesEncripta;

class CRecvBuffer {
public:
    // The area never grows past this (16 frames of the largest size): a
    // socket that reports more waiting bytes delivers what fits, and the
    // rest waits in the socket.
    static constexpr std::int32_t kMaxCapacity = 16 * kNetMaxFrameBytes;

    CRecvBuffer() = default;
    ~CRecvBuffer();
    CRecvBuffer(const CRecvBuffer&) = delete;
    CRecvBuffer& operator=(const CRecvBuffer&) = delete;

    // Allocates an area of `capacity` bytes (1 to kMaxCapacity), empties the
    // buffer and keeps the registry. False, the buffer left as it was, for
    // an unbound registry, a capacity out of range or no memory.
    [[nodiscard]] bool Init(std::int32_t capacity, const vynNetMsgReg& registry);

    std::int32_t Capacity() const { return mCapacity; }
    // Bytes received and not yet consumed.
    std::int32_t UnreadSize() const { return mWritten - mRead; }
    // capacity - written.
    std::int32_t FreeSize() const { return mCapacity - mWritten; }
    // The first free byte, or null when none is free.
    std::uint8_t* WriteBufferPtr() const { return FreeSize() > 0 ? mData + mWritten : nullptr; }
    // Records n bytes written at WriteBufferPtr(); ignored unless
    // 0 <= n <= FreeSize().
    void WrittenData(std::int32_t n);
    // Makes room for n more bytes. More than n bytes free: nothing changes.
    // Otherwise the unread bytes move to the front when that frees n bytes,
    // else the area grows to n + unread bytes, and at least to twice its
    // size, and keeps that size (the unread bytes at its front). True
    // when at least n bytes are free afterwards. False when n is negative,
    // when n + unread bytes pass kMaxCapacity (the area then grows to
    // kMaxCapacity with the unread bytes at its front, so the caller can
    // take what fits), or when memory is short (nothing changed).
    [[nodiscard]] bool SpaceNeeded(std::int32_t n);

    // The descriptor of the next complete message, consuming nothing; on the
    // way complete messages whose ids the registry does not know are
    // dropped. Unbound when no complete message is left.
    vynNetMsgDesc NextMsgDesc();
    // Consumes the next message. *header (when header is given) points at a
    // copy of its header held by this buffer (valid until the next read) or
    // is null when fewer than 12 bytes are unread. *payload becomes:
    //   - unbound for a descriptor of element size 0 (announced bytes are
    //     skipped); true;
    //   - for element size 0xfffe, a variable payload of the descriptor's
    //     type id holding the payload bytes as one block; true;
    //   - otherwise, when items >= 1 and payload bytes = items × element
    //     size, a payload of that many items (raw bytes for type id 0);
    //     true when it could be built. Sizes that disagree consume the
    //     payload bytes, leave *payload unbound and answer false.
    // The payload bytes are unscrambled with `scrambler` when given. False,
    // with only the header consumed, when the payload has not fully arrived
    // or the registry does not know the id; false, nothing consumed, with
    // fewer than 12 bytes.
    [[nodiscard]] bool ReadNextMsg(const vynNetMsgHeader** header, vynNetData* payload,
                                   const CEncriptaDesEncripta* scrambler);
    // Consumes the next header and, when it is wholly present, its payload.
    void SkipNextMsg();

private:
    // Reads the header at the read offset into mHeader; false with fewer
    // than 12 unread bytes.
    bool PeekHeader();
    bool BuildPayload(const vynNetMsgDesc& desc, const std::uint8_t* bytes, vynNetData* payload,
                      const CEncriptaDesEncripta* scrambler) const;
    void Free();

    std::uint8_t* mData = nullptr; // owned, from the runtime allocator
    std::int32_t mCapacity = 0;
    std::int32_t mWritten = 0; // just past the last received byte
    std::int32_t mRead = 0;    // the first unread byte; 0 <= read <= written <= capacity
    vynNetMsgReg mRegistry;
    vynNetMsgHeader mHeader; // the last header read
};

} // namespace vyn
} // namespace qor
