#pragma once
// A raw message: the frame of one message built into a locked temporary
// buffer (NetTempBuffer.h), ready to be sent. The dispatchers build one for
// every send, send Size() bytes from Data() and release it in the same call.

#include <cstdint>

#include "vyn/net/msg/NetTempBuffer.h"

namespace qor {

class vynNetData;
class vynNetMsgDesc;

namespace vyn {

class CEncriptaDesEncripta;

class CNetRawMsg {
public:
    // Builds the frame of (desc, payload, flags), scrambling the payload
    // with `scrambler` when given (NetCreateMsg). On any failure (a payload
    // that does not suit the descriptor or the header, a descriptor without
    // id, all four temporary buffers locked) Data() is null and Size() -1,
    // and no buffer stays locked.
    CNetRawMsg(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags,
               const CEncriptaDesEncripta* scrambler);
    ~CNetRawMsg() { Release(); }
    CNetRawMsg(const CNetRawMsg&) = delete;
    CNetRawMsg& operator=(const CNetRawMsg&) = delete;

    // Unlocks the temporary buffer: Data() null, Size() 0.
    void Release()
    {
        if (mData) (void)NetUnlockTempBuffer(mData);
        mData = nullptr;
        mSize = 0;
    }

    bool IsOk() const { return mData != nullptr && mSize > 0; }
    // The frame bytes (header and payload) inside the temporary buffer.
    const std::uint8_t* Data() const { return mData; }
    // 12 + payload bytes; -1 when building failed; 0 after release.
    std::int32_t Size() const { return mSize; }

private:
    std::uint8_t* mData = nullptr; // inside a locked temporary buffer
    std::int32_t mSize = 0;
};

} // namespace vyn
} // namespace qor
