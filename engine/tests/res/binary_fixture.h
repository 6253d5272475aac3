#pragma once
// Bytes and streams for the tests of the binary formats.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vyn/streams/Stream.h"
#include "vyn/streams/CMD5.h"

namespace restest {

using TBytes = std::vector<unsigned char>;

// Builds bytes in file order.
struct CBytes {
    TBytes b;

    CBytes& U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    CBytes& U16(std::uint16_t v)
    {
        b.push_back(static_cast<unsigned char>(v));
        b.push_back(static_cast<unsigned char>(v >> 8));
        return *this;
    }
    CBytes& U8(std::uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    // Characters exactly as written, in file order.
    CBytes& Chars(const char* s)
    {
        b.insert(b.end(), s, s + std::strlen(s));
        return *this;
    }
    // A text and its zero byte.
    CBytes& Text(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        return *this;
    }
    CBytes& Bytes(const TBytes& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    CBytes& Zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    // The 16-byte MD5 of everything so far.
    CBytes& Digest()
    {
        qor::vyn::CMD5 md5;
        md5.AddData(b.data(), static_cast<unsigned int>(b.size()));
        unsigned char d[16];
        md5.GetHash(d);
        b.insert(b.end(), d, d + 16);
        return *this;
    }
};

// Hands its bytes out at most `piece` at a time, as compressed and network
// streams do.
class CPieceStream : public qor::vyn::IInputStream {
public:
    CPieceStream(const TBytes& data, unsigned int piece) : mData(data), mPiece(piece) {}
    unsigned int Read(void* buffer, unsigned int count) override
    {
        unsigned int n = count < mPiece ? count : mPiece;
        if (n > mData.size() - mPos) n = static_cast<unsigned int>(mData.size() - mPos);
        std::memcpy(buffer, mData.data() + mPos, n);
        mPos += n;
        return n;
    }
    size_t Position() const { return mPos; }

private:
    const TBytes& mData;
    unsigned int mPiece;
    size_t mPos = 0;
};

// Collects writes and refuses everything from byte `limit` on.
class CLimitedOutput : public qor::vyn::IOutputStream {
public:
    explicit CLimitedOutput(size_t limit = SIZE_MAX) : mLimit(limit) {}
    unsigned int Write(const void* buffer, unsigned int count) override
    {
        const size_t room = mLimit - mData.size();
        const unsigned int n = count < room ? count : static_cast<unsigned int>(room);
        mData.insert(mData.end(), static_cast<const unsigned char*>(buffer),
                     static_cast<const unsigned char*>(buffer) + n);
        return n;
    }
    TBytes mData;
    size_t mLimit;
};

} // namespace restest
