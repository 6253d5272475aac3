#pragma once
// Bounded text building shared by the two dump writers.

#include <cstdarg>
#include <cstdint>

#include "sal/libc.h"

namespace qor::res::detail {

// Formats at `length` into `buffer` of `size` bytes and adds the number of
// characters stored; text past the buffer is cut, the zero always fits.
inline void AppendTextV(char* buffer, unsigned size, std::int32_t& length, const char* format, va_list args)
{
    if (size == 0 || length < 0 || unsigned(length) >= size) return;
    const unsigned room = size - unsigned(length);
    int n = sal::VSPrintf(buffer + length, room, format, args);
    if (n < 0) {
        buffer[length] = 0;
        return;
    }
    if (unsigned(n) >= room) n = int(room - 1);
    length += n;
}

// A value's text under construction in a caller's buffer.
class CTextBuilder {
public:
    CTextBuilder(char* buffer, unsigned size) : mBuffer(buffer), mSize(size)
    {
        if (mSize) mBuffer[0] = 0;
    }
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        AppendTextV(mBuffer, mSize, mLength, format, args);
        va_end(args);
    }
    // No more room: further elements would be cut anyway.
    bool Full() const { return mSize == 0 || unsigned(mLength) + 1 >= mSize; }

private:
    char* mBuffer;
    unsigned mSize;
    std::int32_t mLength = 0;
};

} // namespace qor::res::detail
