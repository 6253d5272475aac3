/*
 * Tests the animation channels on hand-made key data: how locate places and bounds the keys, and
 * how positions and rotations are decoded and interpolated. Each case builds a ChannelBlock and
 * moves a cursor through locate, which binds the record to its keys, before sampling it. Channels
 * without keys are sampled with no locate call, since they must answer from the supplied default
 * or info alone.
 */
#include "KxBundle.h"

#include "kxAnimChannels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace anim_channels_test {

namespace {

using kxtest::AlignedBlock;
using QVP::Quat;
using QVP::Vector3;

// A block holding one channel record at 0 and its keys from 16.
template <typename Channel> struct ChannelBlock {
    AlignedBlock block;
    Channel* channel = nullptr;
    uint8_t* keys = nullptr;
    // The 64 spare bytes put end() well beyond the keys, so a locate that should succeed is not
    // refused for lack of room.
    ChannelBlock(uint32_t numKeys, const void* keyBytes, size_t keyLen) : block(nullptr, 16 + keyLen + 64)
    {
        channel = reinterpret_cast<Channel*>(block.data());
        channel->m_numKeys = numKeys;
        channel->m_keysOffset = 0;
        keys = block.data() + 16;
        std::memcpy(keys, keyBytes, keyLen);
    }
    const uint8_t* end() const { return block.data() + block.size; }
};

TEST(KxAnimChannels, LocateAdvancesByTheRoundedKeyBlock)
{
    const uint8_t zeros[64] = {};
    // 3 quantised positions: 12; 3 rotation vectors: 18 rounded to 20;
    // 3 full positions: 48 (a multiple of 16 already); no keys: nothing.
    {
        ChannelBlock<KX::ChannelPosQuantised> c(3, zeros, 12);
        uint8_t* p = c.keys;
        ASSERT_TRUE(c.channel->locate(&p, c.end()));
        EXPECT_EQ(p - c.keys, 12);
    }
    {
        // Three keys fill 18 bytes, but 20 are supplied so that the rounded block is backed by
        // real data.
        ChannelBlock<KX::ChannelRotVecQuantised> c(3, zeros, 20);
        uint8_t* p = c.keys;
        ASSERT_TRUE(c.channel->locate(&p, c.end()));
        EXPECT_EQ(p - c.keys, 20);
    }
    {
        ChannelBlock<KX::ChannelPos> c(3, zeros, 48);
        uint8_t* p = c.keys;
        ASSERT_TRUE(c.channel->locate(&p, c.end()));
        EXPECT_EQ(p - c.keys, 48);
    }
    {
        ChannelBlock<KX::ChannelQuat> c(0, zeros, 0);
        uint8_t* p = c.keys;
        ASSERT_TRUE(c.channel->locate(&p, c.end()));
        EXPECT_EQ(p, c.keys);
    }
}

TEST(KxAnimChannels, LocateRefusesKeysPastTheEndOrMisaligned)
{
    const uint8_t zeros[64] = {};
    ChannelBlock<KX::ChannelPos> c(3, zeros, 48);
    uint8_t* p = c.keys;
    // Three 16-byte keys need 48 bytes, so an end at 47 is the closest miss. The cursor must stay
    // where it was after the refusal.
    EXPECT_FALSE(c.channel->locate(&p, c.keys + 47));
    EXPECT_EQ(p, c.keys);
    p = c.keys + 4; // keys of 16 bytes must start on 16
    EXPECT_FALSE(c.channel->locate(&p, c.end()));
    // At 6 bytes a key this count needs nearly 12 GiB, more than 32 bits can hold, so the size
    // check has to cope with the large product.
    ChannelBlock<KX::ChannelRotVecQuantised> huge(0x7FFFFFFF, zeros, 8);
    p = huge.keys;
    EXPECT_FALSE(huge.channel->locate(&p, huge.end()));
}

TEST(KxAnimChannels, FullPrecisionChannels)
{
    const Vector3 pk[2] = {Vector3(1, 2, 3, 7), Vector3(3, 6, 11, 9)};
    ChannelBlock<KX::ChannelPos> pos(2, pk, sizeof(pk));
    uint8_t* p = pos.keys;
    ASSERT_TRUE(pos.channel->locate(&p, pos.end()));
    Vector3 out(0, 0, 0, -5);
    // A quarter of the way between the keys: 1 + 0.25 * 2 = 1.5, 2 + 0.25 * 4 = 3 and 3 + 0.25 * 8
    // = 5.
    pos.channel->getPos(Vector3(), 0, 0.25f, out);
    EXPECT_FLOAT_EQ(out.x, 1.5f);
    EXPECT_FLOAT_EQ(out.y, 3.0f);
    EXPECT_FLOAT_EQ(out.z, 5.0f);
    EXPECT_EQ(out.w, -5.0f); // t != 0 leaves the caller's w
    // Index 1 is the last key, so there is no following key to blend with.
    pos.channel->getPos(Vector3(), 1, 0.0f, out);
    EXPECT_EQ(out.w, 9.0f); // t == 0 copies the whole key

    const float s = std::sqrt(0.5f);
    // No turn and a 90 degree turn about z. Halfway is 45 degrees, whose quaternion holds the sine
    // and cosine of pi / 8.
    const Quat qk[2] = {Quat(0, 0, 0, 1), Quat(0, 0, s, s)};
    ChannelBlock<KX::ChannelQuat> rot(2, qk, sizeof(qk));
    p = rot.keys;
    ASSERT_TRUE(rot.channel->locate(&p, rot.end()));
    Quat q;
    rot.channel->getQuat(Quat::identity(), 0, 0.5f, q);
    const float h = std::sin(3.14159265f / 8);
    EXPECT_NEAR(q.z, h, 1e-4f);
    EXPECT_NEAR(q.w, std::cos(3.14159265f / 8), 1e-4f);

    // A channel without keys answers the default, whatever index and t.
    ChannelBlock<KX::ChannelQuat> none(0, qk, 0);
    none.channel->getQuat(Quat(1, 0, 0, 0), 99, 0.7f, q);
    EXPECT_EQ(q.x, 1.0f);
    EXPECT_EQ(q.w, 0.0f);
}

TEST(KxAnimChannels, QuantisedPositionsDecodeTheirBitFields)
{
    // All bits set gives each field its largest value: 2047 for the 11-bit x and y, 1023 for the
    // 10-bit z.
    const uint32_t keys[2] = {0xFFFFFFFFu, 0};
    ChannelBlock<KX::ChannelPosQuantised> c(2, keys, sizeof(keys));
    uint8_t* p = c.keys;
    ASSERT_TRUE(c.channel->locate(&p, c.end()));
    // A decoded component is its offset plus field times scale, so z is 10 + 1023 * 2 = 2056 for
    // the first key and 10 for the second.
    KX::chanPosQuantisedInfo info{{0.5f, 0.25f, 2.0f}, 0, {1, -1, 10}, 0};
    Vector3 out(0, 0, 0, 42);
    c.channel->getKeyFramePos(info, 0, out);
    EXPECT_FLOAT_EQ(out.x, 1 + 2047 * 0.5f);
    EXPECT_FLOAT_EQ(out.y, -1 + 2047 * 0.25f);
    EXPECT_FLOAT_EQ(out.z, 10 + 1023 * 2.0f);
    EXPECT_EQ(out.w, 42.0f);
    c.channel->getPos(info, 0, 0.5f, out);
    // Midway between 2056 and 10 is 1033.
    EXPECT_FLOAT_EQ(out.z, 10 + 1023.0f);

    ChannelBlock<KX::ChannelPosQuantised> none(0, keys, 0);
    // With no keys the offsets come back unscaled, and index 5 must not matter.
    none.channel->getPos(info, 5, 0.5f, out);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, -1.0f);
    EXPECT_EQ(out.z, 10.0f);
}

TEST(KxAnimChannels, RotationVectorsTakeTheShorterArc)
{
    // The vectors v and -v / |v|² give q and -q: v = (0, 0, 0.5) and
    // (0, 0, -2), the same rotation from opposite hemispheres.
    const uint16_t keys[6] = {0, 0, 1, 0, 0, 0}; // z: 1 → 0.5, z: 0 → -2
    ChannelBlock<KX::ChannelRotVecQuantised> c(2, keys, 12);
    uint8_t* p = c.keys;
    ASSERT_TRUE(c.channel->locate(&p, c.end()));
    KX::chanRotVecQuantisedInfo info{{0, 0, 2.5f}, 0, {0, 0, -2.0f}, 1.0f};
    Quat q0, q1;
    c.channel->getKeyFrameQuat(info, 0, q0);
    c.channel->getKeyFrameQuat(info, 1, q1);
    // A dot product of -1 confirms that the keys are exact negatives, which the loop below relies
    // on.
    EXPECT_NEAR(q0.dot(q1), -1.0f, 1e-6f);
    // Blending q and -q directly would shrink towards zero and vanish at t = 0.5. Once one sign is
    // flipped both ends agree, so every t has to return q0.
    for (float t : {0.1f, 0.5f, 0.9f}) {
        Quat q;
        c.channel->getQuat(info, 0, t, q);
        EXPECT_NEAR(q.z, q0.z, 1e-4f) << t;
        EXPECT_NEAR(q.w, q0.w, 1e-4f) << t;
    }
    // Without keys: the info's constant quaternion.
    ChannelBlock<KX::ChannelRotVecQuantised> none(0, keys, 0);
    Quat q;
    none.channel->getQuat(info, 3, 0.5f, q);
    // The constant is returned as stored, without being normalised: (0, 0, -2, 1) is not of unit
    // length.
    EXPECT_EQ(q.z, -2.0f);
    EXPECT_EQ(q.w, 1.0f);
}

} // namespace

} // namespace anim_channels_test
