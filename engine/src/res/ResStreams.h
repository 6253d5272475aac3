#pragma once
// Stream helpers private to the binary resource readers and writers.

#include <cstdint>
#include <cstring>

#include "vyn/strings/CMD5.h"
#include "vyn/streams/Stream.h"

namespace qor::res::detail {

// Reads exactly `count` bytes, calling again while a stream hands its data
// out in pieces; false when it ends first.
inline bool ReadExact(vyn::IInputStream* in, void* buffer, std::uint32_t count)
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        const std::uint32_t got = in->Read(out + done, count - done);
        if (got == 0 || got > count - done)
            return false;
        done += got;
    }
    return true;
}

inline bool ReadU32(vyn::IInputStream* in, std::uint32_t& value)
{
    unsigned char b[4];
    if (!ReadExact(in, b, 4))
        return false;
    value = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    return true;
}

// Writes all `count` bytes; an empty write succeeds without calling the stream.
inline bool WriteExact(vyn::IOutputStream* out, const void* buffer, std::uint32_t count)
{
    return count == 0 || out->Write(buffer, count) == count;
}

inline bool WriteU32(vyn::IOutputStream* out, std::uint32_t value)
{
    const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return WriteExact(out, b, 4);
}

// Adds up what would be written and stores nothing: measures a write.
class CDummyStream : public vyn::IOutputStream {
public:
    unsigned int Write(const void*, unsigned int count) override
    {
        mSize += count;
        return count;
    }
    std::uint64_t mSize = 0;
};

// Passes writes on and digests the bytes that the target took.
class CMD5OutputStream : public vyn::IOutputStream {
public:
    explicit CMD5OutputStream(vyn::IOutputStream* target) : mTarget(target) {}
    unsigned int Write(const void* buffer, unsigned int count) override
    {
        const unsigned int written = mTarget->Write(buffer, count);
        mMD5.AddData(static_cast<const unsigned char*>(buffer), written <= count ? written : count);
        return written;
    }
    void GetHash(unsigned char* out) { mMD5.GetHash(out); }

private:
    vyn::IOutputStream* mTarget;
    vyn::CMD5 mMD5;
};

// Passes reads on and digests every byte read.
class CMD5InputStream : public vyn::IInputStream {
public:
    explicit CMD5InputStream(vyn::IInputStream* source) : mSource(source) {}
    unsigned int Read(void* buffer, unsigned int count) override
    {
        unsigned int got = mSource->Read(buffer, count);
        if (got > count)
            got = 0;
        mMD5.AddData(static_cast<const unsigned char*>(buffer), got);
        return got;
    }
    void GetHash(unsigned char* out) { mMD5.GetHash(out); }

private:
    vyn::IInputStream* mSource;
    vyn::CMD5 mMD5;
};

} // namespace qor::res::detail
