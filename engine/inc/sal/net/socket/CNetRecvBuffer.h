#pragma once
// The receive buffer of a stream socket: one contiguous block that is
// compacted before it grows and grows only to the size needed.
//
// Invariant: 0 <= read offset <= write offset <= capacity. Nothing is ever
// written or read outside the block.

#include <cstdint>

namespace qor::sal {

class CNetRecvBuffer {
public:
    // The largest block: a peer that sends faster than the reader takes
    // cannot make the buffer take all memory; its socket breaks instead.
    static constexpr std::int32_t kMaxCapacity = 64 * 1024 * 1024;

    CNetRecvBuffer() = default;
    virtual ~CNetRecvBuffer();
    CNetRecvBuffer(const CNetRecvBuffer&) = delete;
    CNetRecvBuffer& operator=(const CNetRecvBuffer&) = delete;

    // A block of exactly size bytes, empty. False (buffer emptied, no
    // block) for a size below 0 or above kMaxCapacity, or without memory.
    bool Init(std::int32_t size);
    // Frees the block; all numbers 0.
    void End();
    // Room for n more bytes at the write end: kept when it is there,
    // made by moving the unread bytes to the front when that is enough,
    // else by a new block of exactly n plus the unread bytes. False, buffer
    // unchanged, for a negative n, a block beyond kMaxCapacity or no memory.
    [[nodiscard]] bool SpaceNeeded(std::int32_t n);
    // The write position; null when no free space is left.
    std::uint8_t* WriteBufferPtr();
    std::int32_t FreeSize() const { return mCapacity - mWrite; }
    // Advances the write offset by n when 0 <= n <= FreeSize(); else nothing.
    void SetWrittenData(std::int32_t n);
    // Unread bytes.
    std::int32_t GetWrittenData() const { return mWrite - mRead; }
    // Copies min(len, unread) bytes to dst and advances the read offset;
    // answers the count. A null dst or len <= 0 copies nothing.
    std::int32_t ReadData(std::uint8_t* dst, std::int32_t len);

    std::int32_t GetCapacity() const { return mCapacity; }
    std::int32_t GetReadOffset() const { return mRead; }

private:
    std::uint8_t* mData = nullptr;
    std::int32_t mCapacity = 0;
    std::int32_t mWrite = 0;
    std::int32_t mRead = 0;
};

} // namespace qor::sal
