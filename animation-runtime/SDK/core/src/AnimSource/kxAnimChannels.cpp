/*
 * Binds keyframe channels to their keys inside a clip block and samples positions and rotations
 * from them. Attaching walks a shared cursor through the block, so channels must be attached in
 * the order their keys are stored; each then keeps only an offset from its own record. Sampling
 * reads one key, or blends it with the next when the fraction is not zero, and a channel without
 * keys yields a constant. The quantised kinds decode each key through their info before blending.
 */
#include "kxAnimChannels.h"

#include "QVMemory.h"
#include "QVRelocatable.h"

#include <cstring>

namespace KX {

bool ChannelBase::attach(uint8_t** data, const uint8_t* end, uint32_t keySize, uint32_t blockAlign)
{
    if (m_numKeys == 0) {
        m_keysOffset = 0;
        return true;
    }
    uint8_t* p = *data;
    if (!p || !end || p > end || !QVP::isAligned(p, blockAlign))
        return false;
    // Three 6-byte keys take 18 bytes, rounded up to 20 for a 4-byte alignment, so the cursor
    // stays aligned for a following block. The 64-bit product cannot wrap for any 32-bit key
    // count.
    const uint64_t bytes = QVP::alignUp(uint64_t(m_numKeys) * keySize, blockAlign);
    if (bytes > uint64_t(end - p))
        return false;
    const intptr_t offset = p - reinterpret_cast<uint8_t*>(this);
    // The slot is unsigned and 32 bits wide, so the keys must lie after the record and within its
    // reach.
    if (offset <= 0 || offset > intptr_t(0xFFFFFFFF))
        return false;
    m_keysOffset = static_cast<uint32_t>(offset);
    *data = p + bytes;
    return true;
}

void ChannelPos::getPos(const QVP::Vector3& defaultPos, uint32_t index, float t, QVP::Vector3& out) const
{
    if (m_numKeys == 0) {
        out = defaultPos;
        return;
    }
    const QVP::Vector3& a = (*this)[index];
    // Returning here keeps the last key usable: reading index + 1 there would run past the keys.
    if (t == 0.0f) {
        out = a;
        return;
    }
    const QVP::Vector3& b = (*this)[index + 1];
    out.x = a.x + t * (b.x - a.x);
    out.y = a.y + t * (b.y - a.y);
    out.z = a.z + t * (b.z - a.z);
}

void ChannelPos::getKeyFramePos(const QVP::Vector3& defaultPos, uint32_t index, QVP::Vector3& out) const
{
    out = m_numKeys == 0 ? defaultPos : (*this)[index];
}

void ChannelQuat::getQuat(const QVP::Quat& defaultQuat, uint32_t index, float t, QVP::Quat& out) const
{
    if (m_numKeys == 0) {
        out = defaultQuat;
        return;
    }
    const QVP::Quat& a = (*this)[index];
    if (t == 0.0f) {
        out = a;
        return;
    }
    const QVP::Quat& b = (*this)[index + 1];
    out = QVP::Quat::fastSlerp(a, b, t, a.dot(b));
}

void ChannelQuat::getKeyFrameQuat(const QVP::Quat& defaultQuat, uint32_t index, QVP::Quat& out) const
{
    out = m_numKeys == 0 ? defaultQuat : (*this)[index];
}

void ChannelPosQuantised::decode(const chanPosQuantisedInfo& info, uint32_t index, float out[3]) const
{
    uint32_t key;
    std::memcpy(&key, keys() + size_t(index) * kKeySize, sizeof(key));
    uint32_t bits[3];
    unpackPos111110(key, bits);
    // With offset -1 and scale 0.01, stored bits of 300 decode to 2.
    for (int i = 0; i < 3; ++i)
        out[i] = info.m_offset[i] + info.m_scale[i] * float(bits[i]);
}

void ChannelPosQuantised::getPos(const chanPosQuantisedInfo& info, uint32_t index, float t, QVP::Vector3& out) const
{
    float a[3];
    if (m_numKeys == 0) {
        a[0] = info.m_offset[0];
        a[1] = info.m_offset[1];
        a[2] = info.m_offset[2];
    } else {
        decode(info, index, a);
        if (t != 0.0f) {
            float b[3];
            decode(info, index + 1, b);
            for (int i = 0; i < 3; ++i)
                a[i] = a[i] + t * (b[i] - a[i]);
        }
    }
    out.x = a[0];
    out.y = a[1];
    out.z = a[2];
}

void ChannelPosQuantised::getKeyFramePos(const chanPosQuantisedInfo& info, uint32_t index, QVP::Vector3& out) const
{
    getPos(info, index, 0.0f, out);
}

QVP::Quat ChannelRotVecQuantised::decode(const chanRotVecQuantisedInfo& info, uint32_t index) const
{
    uint16_t k[3];
    std::memcpy(k, keys() + size_t(index) * kKeySize, sizeof(k));
    // A decoded vector (1, 0, 0) gives the quaternion (1, 0, 0, 0), a half turn about x.
    return quatFromTanQuarterVector(info.m_offset[0] + info.m_scale[0] * float(k[0]),
                                    info.m_offset[1] + info.m_scale[1] * float(k[1]),
                                    info.m_offset[2] + info.m_scale[2] * float(k[2]));
}

void ChannelRotVecQuantised::getQuat(const chanRotVecQuantisedInfo& info, uint32_t index, float t, QVP::Quat& out) const
{
    if (m_numKeys == 0) {
        // Here the offset is already the quaternion's x, y and z, so it skips the rotation vector
        // conversion that keyed values go through.
        out = QVP::Quat(info.m_offset[0], info.m_offset[1], info.m_offset[2], info.m_w);
        return;
    }
    const QVP::Quat q0 = decode(info, index);
    if (t == 0.0f) {
        out = q0;
        return;
    }
    out = interpolateShortest(q0, decode(info, index + 1), t);
}

void ChannelRotVecQuantised::getKeyFrameQuat(const chanRotVecQuantisedInfo& info, uint32_t index, QVP::Quat& out) const
{
    getQuat(info, index, 0.0f, out);
}

} // namespace KX
