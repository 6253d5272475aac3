// Keyframe channels: the keys of one bone's position or orientation, held as
// a key count and a reference to keys that lie further on in the same clip
// block. Full-precision channels keep 16-byte keys; the quantised ones keep
// 32-bit positions (11/11/10 bits) and 48-bit rotation vectors decoded
// through a 32-byte quantisation info their owner stores beside them.
//
// A channel record is 8 bytes: the key count and a slot that holds, once
// located, the keys' byte offset from the channel record itself (0 in the
// stored form and for a channel without keys).
#pragma once

#include "QVVector3.h"

#include <cstdint>

namespace KX {

// Position of a quantised channel: offset + scale × bits per component.
struct chanPosQuantisedInfo {
    float m_scale[3];
    float m_unused0;
    float m_offset[3];
    float m_unused1;
    bool locate() { return true; }
    bool dislocate() { return true; }
};
static_assert(sizeof(chanPosQuantisedInfo) == 32);

// Rotation vector: offset + scale × u16 per component; (offset, w) is the
// constant quaternion of a channel without keys.
struct chanRotVecQuantisedInfo {
    float m_scale[3];
    float m_unused0;
    float m_offset[3];
    float m_w;
    bool locate() { return true; }
    bool dislocate() { return true; }
};
static_assert(sizeof(chanRotVecQuantisedInfo) == 32);

// The quaternion (2v / (1 + m), (1 - m) / (1 + m)), m = v·v, of a vector
// holding the tangent of a quarter of the rotation angle times the axis.
inline QVP::Quat quatFromTanQuarterVector(float x, float y, float z)
{
    const float m = x * x + y * y + z * z;
    const float f = 1.0f / (1.0f + m);
    return QVP::Quat(2.0f * x * f, 2.0f * y * f, 2.0f * z * f, (1.0f - m) * f);
}

// 2/255: a mean byte b stands for b × 2/255 − 1, so no byte is exactly 0.
inline constexpr float kMeanByteScale = 0.00784313772f;

// The sign of w a rotation key's stored sign bit stands for.
inline constexpr float kWSigns[2] = {1.0f, -1.0f};

// Key block sizes and alignments of the four channel kinds.
struct ChannelBase {
    uint32_t m_numKeys;
    uint32_t m_keysOffset; // from this record; 0 without keys or before locate

    uint32_t getNumKeys() const { return m_numKeys; }
    bool dislocate()
    {
        m_keysOffset = 0;
        return true;
    }

protected:
    // Attaches the key block at *data when it has keys: *data must be
    // aligned to keyAlign and the block (keySize × count, rounded up to
    // blockAlign) must end at or before end; then *data moves past it. False,
    // nothing changed, otherwise. Without keys *data stays where it is.
    bool attach(uint8_t** data, const uint8_t* end, uint32_t keySize, uint32_t blockAlign);
    const uint8_t* keys() const { return reinterpret_cast<const uint8_t*>(this) + m_keysOffset; }
};

class ChannelPos : public ChannelBase {
public:
    static constexpr uint32_t kKeySize = 16;
    static constexpr uint32_t kBlockAlign = 16;
    [[nodiscard]] bool locate(uint8_t** data, const uint8_t* end) { return attach(data, end, kKeySize, kBlockAlign); }
    [[nodiscard]] bool relocate(uint8_t** data, const uint8_t* end) { return locate(data, end); }

    // The caller keeps index (and index + 1 when t is not 0) below the key
    // count; a channel without keys ignores both.
    void getPos(const QVP::Vector3& defaultPos, uint32_t index, float t, QVP::Vector3& out) const;
    void getKeyFramePos(const QVP::Vector3& defaultPos, uint32_t index, QVP::Vector3& out) const;
    const QVP::Vector3& operator[](uint32_t index) const
    {
        return reinterpret_cast<const QVP::Vector3*>(keys())[index];
    }
};

class ChannelQuat : public ChannelBase {
public:
    static constexpr uint32_t kKeySize = 16;
    static constexpr uint32_t kBlockAlign = 16;
    [[nodiscard]] bool locate(uint8_t** data, const uint8_t* end) { return attach(data, end, kKeySize, kBlockAlign); }
    [[nodiscard]] bool relocate(uint8_t** data, const uint8_t* end) { return locate(data, end); }

    // Neighbouring keys must lie in one hemisphere: no flip is made.
    void getQuat(const QVP::Quat& defaultQuat, uint32_t index, float t, QVP::Quat& out) const;
    void getKeyFrameQuat(const QVP::Quat& defaultQuat, uint32_t index, QVP::Quat& out) const;
    const QVP::Quat& operator[](uint32_t index) const { return reinterpret_cast<const QVP::Quat*>(keys())[index]; }
};

class ChannelPosQuantised : public ChannelBase {
public:
    static constexpr uint32_t kKeySize = 4;
    static constexpr uint32_t kBlockAlign = 4;
    [[nodiscard]] bool locate(uint8_t** data, const uint8_t* end) { return attach(data, end, kKeySize, kBlockAlign); }
    [[nodiscard]] bool relocate(uint8_t** data, const uint8_t* end) { return locate(data, end); }

    // out.w is never written.
    void getPos(const chanPosQuantisedInfo& info, uint32_t index, float t, QVP::Vector3& out) const;
    void getKeyFramePos(const chanPosQuantisedInfo& info, uint32_t index, QVP::Vector3& out) const;

private:
    void decode(const chanPosQuantisedInfo& info, uint32_t index, float out[3]) const;
};

class ChannelRotVecQuantised : public ChannelBase {
public:
    static constexpr uint32_t kKeySize = 6;
    static constexpr uint32_t kBlockAlign = 4;
    [[nodiscard]] bool locate(uint8_t** data, const uint8_t* end) { return attach(data, end, kKeySize, kBlockAlign); }
    [[nodiscard]] bool relocate(uint8_t** data, const uint8_t* end) { return locate(data, end); }

    // Interpolates along the shorter arc: the second key is negated when the
    // two lie in opposite hemispheres.
    void getQuat(const chanRotVecQuantisedInfo& info, uint32_t index, float t, QVP::Quat& out) const;
    void getKeyFrameQuat(const chanRotVecQuantisedInfo& info, uint32_t index, QVP::Quat& out) const;

private:
    QVP::Quat decode(const chanRotVecQuantisedInfo& info, uint32_t index) const;
};

static_assert(sizeof(ChannelPos) == 8 && sizeof(ChannelQuat) == 8 && sizeof(ChannelPosQuantised) == 8 &&
              sizeof(ChannelRotVecQuantised) == 8);

// Unpacks a 32-bit key: x bits 31-21, y bits 20-10, z bits 9-0.
inline void unpackPos111110(uint32_t key, uint32_t bits[3])
{
    bits[0] = key >> 21;
    bits[1] = (key >> 10) & 0x7FF;
    bits[2] = key & 0x3FF;
}

// The shorter-arc polynomial interpolation every decoder shares.
inline QVP::Quat interpolateShortest(const QVP::Quat& q0, QVP::Quat q1, float t)
{
    float d = q0.dot(q1);
    if (d < 0.0f) {
        q1 = QVP::Quat(-q1.x, -q1.y, -q1.z, -q1.w);
        d = -d;
    }
    return QVP::Quat::fastSlerp(q0, q1, t, d);
}

} // namespace KX
