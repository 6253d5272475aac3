#pragma once
// An output stream over memory its caller provides and keeps owning: frames
// are built straight into a temporary buffer through it.

#include <cstdint>
#include <cstring>

#include "vyn/streams/Stream.h"

namespace qor::vyn {

class CMemOutputStream : public IOutputStream {
public:
    // Writes go to buffer[0 .. capacity); a null buffer or a negative
    // capacity gives a stream that takes nothing.
    CMemOutputStream(std::uint8_t* buffer, std::int32_t capacity)
        : mBuffer(buffer), mCapacity(buffer && capacity > 0 ? capacity : 0)
    {}

    // Copies min(count, free bytes) at the position, advances by that much
    // and answers it (0 once the buffer is full). A caller that needs every
    // byte written compares the answer with count.
    unsigned int Write(const void* buffer, unsigned int count) override
    {
        const std::uint32_t room = static_cast<std::uint32_t>(FreeSize());
        const std::uint32_t n = count < room ? count : room;
        if (n == 0 || !buffer) return 0;
        std::memcpy(mBuffer + mPosition, buffer, n);
        mPosition += static_cast<std::int32_t>(n);
        return n;
    }

    // The free bytes at the position, for a writer that fills them itself
    // (such as the scrambler) and then calls Advance.
    std::uint8_t* Cursor() const { return mBuffer ? mBuffer + mPosition : nullptr; }
    std::int32_t FreeSize() const { return mCapacity - mPosition; }
    // Counts n bytes written at Cursor(); false, nothing changed, unless
    // 0 <= n <= FreeSize().
    [[nodiscard]] bool Advance(std::int32_t n)
    {
        if (n < 0 || n > FreeSize()) return false;
        mPosition += n;
        return true;
    }

    std::uint8_t* Buffer() const { return mBuffer; }
    std::int32_t Capacity() const { return mCapacity; }
    std::int32_t Position() const { return mPosition; }

private:
    std::uint8_t* mBuffer;  // not owned
    std::int32_t mCapacity; // bytes
    std::int32_t mPosition = 0;
};

} // namespace qor::vyn
