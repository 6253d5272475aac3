// Frame headers, peer addresses and shared datagrams.
#include "sal/net/socket/UdpFrame.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "sal/net/socket/NetMemory.h"
#include "vyn/mem/memory.h"

namespace qor::sal {

namespace {

// Converts frame headers to and from their 12 wire bytes and wraps each received datagram in a
// shared, counted record. Make parses the header once and copies the bytes; copies of an
// ISocketUdpMsg then share that record, and the last Release frees it. Header fields are
// little-endian whatever the machine, so 0x01020304 is written as 04 03 02 01. The count is a
// plain integer, so handles to one datagram must not be copied or released from two threads at
// once.
void PutLe32(std::uint8_t* out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetLe32(const std::uint8_t* in)
{
    // Widened before the shift: a byte of 0x80 or more moved up 24 places would not fit a signed
    // int.
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

} // namespace

void TCabUdpMsg::Write(std::uint8_t* out) const
{
    PutLe32(out, mFlags);
    PutLe32(out + 4, mKind);
    PutLe32(out + 8, mId);
}

bool TCabUdpMsg::Read(const std::uint8_t* bytes, std::int32_t size)
{
    if (!bytes || size < kUdpHeaderSize) return false;
    mFlags = GetLe32(bytes);
    mKind = GetLe32(bytes + 4);
    mId = GetLe32(bytes + 8);
    return true;
}

bool TSocketIpPort::operator==(const TSocketIpPort& other) const
{
    // All bytes of mAddress count, so unused ones must be filled alike, or one IPv4 peer would
    // compare as two.
    return mFamily == other.mFamily && mPort == other.mPort && mIp4 == other.mIp4 &&
           std::memcmp(mAddress, other.mAddress, sizeof mAddress) == 0;
}

struct ISocketUdpMsg::TImp {
    std::int32_t mRefs;
    std::int32_t mLength;
    TCabUdpMsg mHeader;
    TSocketIpPort mFrom;
    std::uint8_t* mBytes;
};

ISocketUdpMsg ISocketUdpMsg::Make(const std::uint8_t* bytes, std::int32_t size, const TSocketIpPort& from)
{
    ISocketUdpMsg msg;
    TCabUdpMsg header;
    // Read refuses null, negative and shorter-than-header input; the caller then gets an empty
    // handle.
    if (size > 65535 || !header.Read(bytes, size)) return msg;
    // One block, every byte written below: the record, then the bytes.
    void* block = vyn::mem::AllocUnfilled(static_cast<unsigned int>(sizeof(TImp) + static_cast<std::size_t>(size)),
                                          kNetMemoryCategory);
    if (!block) return msg;
    auto* imp = new (block) TImp{1, size, header, from, static_cast<std::uint8_t*>(block) + sizeof(TImp)};
    std::memcpy(imp->mBytes, bytes, static_cast<std::size_t>(size));
    msg.mImp = imp;
    return msg;
}

ISocketUdpMsg::ISocketUdpMsg(const ISocketUdpMsg& other) : mImp(other.mImp)
{
    if (mImp) ++mImp->mRefs;
}

ISocketUdpMsg& ISocketUdpMsg::operator=(const ISocketUdpMsg& other)
{
    if (other.mImp) ++other.mImp->mRefs;
    Release();
    mImp = other.mImp;
    return *this;
}

void ISocketUdpMsg::Release()
{
    if (mImp && --mImp->mRefs == 0) {
        mImp->~TImp();
        vyn::mem::Free(mImp);
    }
    mImp = nullptr;
}

const std::uint8_t* ISocketUdpMsg::Bytes() const { return mImp ? mImp->mBytes : nullptr; }

std::int32_t ISocketUdpMsg::Length() const { return mImp ? mImp->mLength : 0; }

const TCabUdpMsg& ISocketUdpMsg::Header() const
{
    // Empty handles answer with this shared default, so the returned reference is valid even
    // without a datagram.
    static const TCabUdpMsg sNone;
    return mImp ? mImp->mHeader : sNone;
}

const TSocketIpPort& ISocketUdpMsg::From() const
{
    static const TSocketIpPort sNone;
    return mImp ? mImp->mFrom : sNone;
}

void IpPortAddressText(const TSocketIpPort& peer, char (&text)[48])
{
    text[0] = 0;
    const std::uint8_t* a = peer.mAddress;
    if (peer.mFamily == 4) {
        (void)std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    } else if (peer.mFamily == 6) {
        int at = 0;
        // Eight hexadecimal groups without leading zeros or shortening of zero runs: bytes fe 80
        // print as fe80, and 00 01 as 1.
        for (int i = 0; i < 16 && at >= 0 && at < int(sizeof text); i += 2)
            at += std::snprintf(text + at, sizeof text - std::size_t(at), i ? ":%x" : "%x", (a[i] << 8) | a[i + 1]);
    }
}

} // namespace qor::sal
