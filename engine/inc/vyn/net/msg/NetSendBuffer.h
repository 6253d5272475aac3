#pragma once
// The send queue of a socket: copies of frames, with their send flags,
// waiting while the socket cannot send them. The combined TCP/UDP socket
// keeps two, saves frames while it cannot send, later sends them from the
// front and cuts each one that went out whole.

#include <cstdint>

#include "dtl/vector.h"
#include "vyn/net/msg/NetMsgHeader.h"

namespace qor::vyn {

// One queued frame; the queue owns `mData`.
struct CNetMsgWithFlags {
    std::uint8_t* mData = nullptr;
    std::int32_t mSize = 0; // bytes
    std::uint32_t mFlags = 0;
};

class CSendBufferWithFlags {
public:
    CSendBufferWithFlags() = default;
    // Frees what is still queued (the owner normally calls End first).
    ~CSendBufferWithFlags() { End(); }
    CSendBufferWithFlags(const CSendBufferWithFlags&) = delete;
    CSendBufferWithFlags& operator=(const CSendBufferWithFlags&) = delete;

    // Appends a copy of the frame with its flags. False, nothing queued, for
    // null data, a size outside 1 .. kNetMaxFrameBytes, or no memory.
    [[nodiscard]] bool Save(const std::uint8_t* data, std::int32_t size, std::uint32_t flags);
    // The first queued record, or null when the queue is empty. Valid until
    // the queue next changes.
    const CNetMsgWithFlags* GetMsgWithFlag() const { return mQueue.empty() ? nullptr : &mQueue[0]; }
    // Drops the first record and frees its copy (nothing when empty); the
    // others keep their order.
    void Cut();
    // Drops every record and frees the copies.
    void End();

    std::int32_t Count() const { return static_cast<std::int32_t>(mQueue.size()); }

private:
    dtl::vector<CNetMsgWithFlags> mQueue;
};

} // namespace qor::vyn
