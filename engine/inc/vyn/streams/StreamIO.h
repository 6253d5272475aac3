#pragma once
// Little-endian words and whole reads over the stream interfaces: every file
// format of the engine stores its words little-endian, and a stream may hand
// its data out in pieces.

#include "vyn/streams/Stream.h"

namespace qor::vyn {

inline unsigned int LoadU32(const unsigned char* p)
{
    return static_cast<unsigned int>(p[0]) | static_cast<unsigned int>(p[1]) << 8 |
           static_cast<unsigned int>(p[2]) << 16 | static_cast<unsigned int>(p[3]) << 24;
}

inline void StoreU32(unsigned char* p, unsigned int v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Reads up to `count` bytes, asking again while the stream gives pieces;
// returns how many arrived. A stream that claims more than it was asked for
// ends the read.
inline unsigned int ReadSome(IInputStream* stream, void* buffer, unsigned int count)
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    unsigned int total = 0;
    while (total < count) {
        const unsigned int got = stream->Read(out + total, count - total);
        if (got == 0 || got > count - total) break;
        total += got;
    }
    return total;
}

// Exactly `count` bytes, or false.
[[nodiscard]] inline bool ReadExact(IInputStream* stream, void* buffer, unsigned int count)
{
    return ReadSome(stream, buffer, count) == count;
}

[[nodiscard]] inline bool ReadU32(IInputStream* stream, unsigned int& value)
{
    unsigned char b[4];
    if (!ReadExact(stream, b, 4)) return false;
    value = LoadU32(b);
    return true;
}

// All `count` bytes, or false; an empty write succeeds without calling the stream.
[[nodiscard]] inline bool WriteExact(IOutputStream* stream, const void* buffer, unsigned int count)
{
    return count == 0 || stream->Write(buffer, count) == count;
}

[[nodiscard]] inline bool WriteU32(IOutputStream* stream, unsigned int value)
{
    unsigned char b[4];
    StoreU32(b, value);
    return WriteExact(stream, b, 4);
}

} // namespace qor::vyn
