/*
 * Writes a small ZND clip into memory, locates it in place and compares what it samples with the
 * curves behind its keys. The fixture keeps the stored bytes beside the located copy, so a test
 * can undo the locate and compare byte for byte. A clip has to be located before it is sampled,
 * and each test does that itself. The last test also damages single words or cuts the clip short
 * and expects locate to refuse the result.
 */
#include "KxClipFixtures.h"
#include "KxZndWriter.h"

#include "kxAnimSourceZND.h"

#include <gtest/gtest.h>

#include <cstring>

namespace anim_source_znd_test {

namespace {

using kxtest::AlignedBlock;
using kxtest::PoseBuffer;
using QVP::Quat;
using QVP::Vector3;

using namespace kxtest::znd;

// The vector stays as written while locate changes the aligned copy, which makes it the reference
// for the dislocate check. The constructor leaves the clip unlocated.
struct ZndFixture {
    std::vector<uint8_t> stored;
    AlignedBlock clip, map;
    explicit ZndFixture(uint32_t framesPerSection = 8) : stored(writeZND(framesPerSection))
    {
        clip.assign(stored.data(), stored.size());
        map = kxtest::buildClipMap(kRigChannels, kSets, {}, {});
    }
    KX::AnimSourceZND* znd() const { return reinterpret_cast<KX::AnimSourceZND*>(clip.data()); }
    const KX::RigToAnimMap* rigMap() const { return reinterpret_cast<const KX::RigToAnimMap*>(map.data()); }
};

TEST(KxAnimSourceZND, SamplesKeysExactlyAndInterpolatesBetween)
{
    EXPECT_EQ(sizeof(KX::AnimSourceZND), 64u);
    EXPECT_EQ(sizeof(KX::ChannelSetZNDInfo), 32u);
    EXPECT_EQ(sizeof(KX::TrajectorySourceZND), 80u);
    ZndFixture fx;
    ASSERT_TRUE(KX::AnimSourceZND::locateFn(fx.znd(), uint32_t(fx.clip.size)));
    const KX::AnimSourceBase* base = fx.znd();
    EXPECT_FLOAT_EQ(base->animGetDuration(), 1.0f);
    EXPECT_EQ(fx.znd()->m_numSections, 4u);
    // The time sampled is frame plus t, while expectT is the blend the result must show: 0.00005
    // has to snap to the key, 0.4 has to interpolate.
    struct Sample {
        const char* what;
        uint32_t frame;
        float t;
        float expectT; // 0.00005 counts as 0
    } samples[] = {{"start", 0, 0, 0},         {"key", 5, 0, 0},           {"near a key", 5, 0.00005f, 0},
                   {"between", 5, 0.4f, 0.4f}, {"section start", 8, 0, 0}, {"last frame", 30, 0, 0}};
    for (const Sample& s : samples) {
        PoseBuffer out(kRigChannels);
        // A count of 0 with a null list asks for the whole pose. The "between" row samples at 5.4
        // / kFps.
        EXPECT_TRUE(base->animComputeAtTime((float(s.frame) + s.t) / kFps, nullptr, fx.rigMap(), 0, nullptr, out.buffer,
                                            nullptr));
        for (uint32_t c = 0; c < kSets; ++c) {
            // The last frame has no next key, so the second key is clamped to the last one.
            const uint32_t f1 = std::min(s.frame + 1, kFrames - 1);
            const Vector3 a = kxtest::curvePos(c, float(s.frame) / kFps), b = kxtest::curvePos(c, float(f1) / kFps);
            const Quat qa = kxtest::curveQuat(c, float(s.frame) / kFps), qb = kxtest::curveQuat(c, float(f1) / kFps);
            const Vector3 p(a.x + s.expectT * (b.x - a.x), a.y + s.expectT * (b.y - a.y),
                            a.z + s.expectT * (b.z - a.z));
            if (s.expectT == 0.0f) {
                // On a key the result must equal the curve bit for bit: 12 bytes are the three
                // position floats, 16 the four of the quaternion. A tolerance would hide a tiny
                // unwanted blend.
                EXPECT_EQ(std::memcmp(&out.pos(c + 1), &a, 12), 0) << s.what << " " << c;
                EXPECT_EQ(std::memcmp(&out.quat(c + 1), &qa, 16), 0) << s.what << " " << c;
            } else {
                EXPECT_LE(kxtest::posDistance(out.pos(c + 1), p), 1e-5f) << s.what << " " << c;
                EXPECT_LE(kxtest::quatDistance(out.quat(c + 1), kxtest::exactSlerp(qa, qb, s.expectT)), 2e-4f)
                    << s.what << " " << c;
            }
            EXPECT_TRUE(out.buffer->hasChannel(c + 1));
        }
        // Channel set c goes to rig channel c + 1, so rig channel 0 has no source and must stay
        // unwritten.
        EXPECT_FALSE(out.buffer->hasChannel(0));
    }
    // Trajectory and one channel at a time.
    Quat q;
    Vector3 p;
    ASSERT_TRUE(base->animGetTrajectorySourceData()->computeTrajectoryTransformAtTime(0.5f, q, p));
    EXPECT_NEAR(p.x, 0.5f, 1e-5f);
    EXPECT_LE(kxtest::quatDistance(q, kxtest::trajectoryQuat(0.5f)), 1e-5f);
    EXPECT_TRUE(base->animComputeAtTimeSingleTransform(0.5f, 2, nullptr, fx.rigMap(), &p, &q, nullptr));
    EXPECT_LE(kxtest::posDistance(p, kxtest::curvePos(1, 0.5f)), 1e-5f);
}

TEST(KxAnimSourceZND, SubsetWritesOnlyItsChannels)
{
    ZndFixture fx;
    ASSERT_TRUE(fx.znd()->locate(uint32_t(fx.clip.size)));
    PoseBuffer out(kRigChannels);
    const uint16_t subset[] = {2, 4, 1}; // 1 comes before 4 in the map: skipped
    EXPECT_TRUE(fx.znd()->animComputeAtTime(0.3f, nullptr, fx.rigMap(), 3, subset, out.buffer, nullptr));
    // Channel 1 is in the list and must still be unwritten: a subset has to follow the order of
    // the map to be sampled in full.
    for (uint32_t r = 0; r < kRigChannels; ++r)
        EXPECT_EQ(out.buffer->hasChannel(r), r == 2 || r == 4) << r;
}

TEST(KxAnimSourceZND, DislocateAndRefusals)
{
    ZndFixture fx;
    ASSERT_TRUE(fx.znd()->locate(uint32_t(fx.clip.size)));
    ASSERT_TRUE(fx.znd()->dislocate());
    std::vector<uint8_t> after = fx.clip.bytes();
    // Left in place: the clip's function-table id, the section offsets and the
    // trajectory's offset (stored as 1).
    uint32_t traj;
    std::memcpy(&traj, after.data() + 44, 4);
    EXPECT_EQ(after[4], KX::AnimSourceBase::registerFunctionTable(&KX::AnimSourceZND::m_functionTable));
    after[4] = 0;
    const uint32_t one = 1;
    std::memcpy(after.data() + 44, &one, 4);
    // The infos start after the 64-byte clip header and take 8 bytes each, so the four offsets lie
    // at bytes 96 to 111.
    const size_t refs = 64 + 8 * 4; // after the four section infos
    std::memset(after.data() + refs, 0, 16);
    EXPECT_EQ(after, fx.stored);
    ASSERT_TRUE(fx.znd()->locate(uint32_t(fx.clip.size))) << "locates again after dislocate";

    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
        // Zero means overwrite the word at the given offset; another value cuts the clip to that
        // size instead.
        size_t truncate;
    } cases[] = {
        {"no sections", 24, 0, 0},
        {"sections past the clip", 24, 0x01000000, 0},
        {"channel sets past the clip", 36, 0x00100000, 0},
        {"keys past the clip", 0, 0, fx.stored.size() - 16},
        {"name table outside", 48, uint32_t(fx.stored.size()), 0},
    };
    for (const Damage& d : cases) {
        std::vector<uint8_t> bytes = fx.stored;
        if (d.truncate)
            bytes.resize(d.truncate);
        else
            std::memcpy(bytes.data() + d.at, &d.value, 4);
        AlignedBlock b(bytes.data(), bytes.size());
        auto* z = reinterpret_cast<KX::AnimSourceZND*>(b.data());
        EXPECT_FALSE(z->locate(uint32_t(bytes.size()))) << d.what;
        EXPECT_EQ(z->animGetDuration(), 0.0f) << d.what;
    }
    // A section holding more channel sets than the clip: the extra ones are
    // never read through the map, and map entries past the clip are skipped.
    AlignedBlock bigMap = kxtest::buildClipMap(kRigChannels + 8, kSets + 8, {}, {});
    PoseBuffer out(kRigChannels + 8);
    EXPECT_TRUE(fx.znd()->animComputeAtTime(0.3f, nullptr, reinterpret_cast<const KX::RigToAnimMap*>(bigMap.data()), 0,
                                            nullptr, out.buffer, nullptr));
    // Rig channel kSets takes the last set, kSets - 1; the next one would need set kSets, which
    // the clip does not have.
    EXPECT_TRUE(out.buffer->hasChannel(kSets));
    EXPECT_FALSE(out.buffer->hasChannel(kSets + 1));
}

} // namespace

} // namespace anim_source_znd_test
