// A real clip through the path a host takes: located by its format's
// registry entry, bound to the attributes a network definition refers to
// clips with, sampled through them, and dislocated again.
#include "KxClipFixtures.h"
#include "KxTestHost.h"
#include "ZnaEncoder.h"
#include "kxAnimSource.h"
#include "kxAnimSourceZNA.h"
#include "kxAttribRegistration.h"

#include <gtest/gtest.h>

namespace clip_binding_test {

namespace {

using namespace KX;

constexpr float kFps = 30.0f;
// Thirty-one keys span thirty intervals, so the last key falls at 30 / 30 = 1.0 s, which is the
// duration expected of the bound clip.
constexpr uint32_t kFrames = 31; // 1 s
constexpr uint32_t kChannels = 2;
// One id serves the registration, the registry lookup and the source attribute, so all three have
// to use the same value.
constexpr uint32_t kZnaFormatId = 2;

// Builds the input for the encoder frame by frame, with the channels of one frame next to each
// other: frame 1, channel 1 lands at index 1 * 2 + 1 = 3. The curves are asked for c + 1 because
// clip channel c ends up on rig channel c + 1, where the pose is compared with the same curve.
qclip::Tracks tracks()
{
    qclip::Tracks t;
    t.sampleFrequency = kFps;
    t.numFrames = kFrames;
    t.numChannels = kChannels;
    for (uint32_t f = 0; f < kFrames; ++f) {
        const float s = float(f) / kFps;
        for (uint32_t c = 0; c < kChannels; ++c) {
            t.positions.push_back(kxtest::curvePos(c + 1, s));
            t.orientations.push_back(kxtest::curveQuat(c + 1, s));
        }
        t.trajectoryPositions.push_back(kxtest::trajectoryPos(s));
        t.trajectoryOrientations.push_back(kxtest::trajectoryQuat(s));
    }
    return t;
}

class ClipBindingTest : public kxtest::RuntimeTest {};

TEST_F(ClipBindingTest, RegisteredZnaClipBindsSamplesAndDislocates)
{
    ASSERT_TRUE(registerAttribDatas());
    ASSERT_NE(Manager::registerAnimationFormat("zna", kZnaFormatId, AnimSourceZNA::locateFn, AnimSourceZNA::dislocateFn,
                                               nullptr, nullptr),
              Manager::kInvalidId);

    qclip::ZnaClip encoded;
    std::string error;
    ASSERT_TRUE(qclip::encodeZNA(tracks(), {8, 0.0f}, encoded, error)) << error;
    kxtest::AlignedBlock block(encoded.bytes.data(), encoded.bytes.size());
    auto* clip = reinterpret_cast<AnimSourceBase*>(block.data());
    // Two different values, written before binding, so that the attribute's copies show both that
    // they were taken from this clip and that they were not swapped.
    clip->m_word0 = 0x1234;
    clip->m_word1 = 0x5678;

    const Manager::AnimationFormatRegistryEntry* format = Manager::findAnimationFormatRegistryEntry(kZnaFormatId);
    ASSERT_NE(format, nullptr);
    ASSERT_TRUE(format->m_locateFn(clip, uint32_t(block.size)));
    EXPECT_EQ(clip->functionTable(), &AnimSourceZNA::m_functionTable);

    // The source-animation attribute as a network definition holds it.
    alignas(16) uint8_t attribBytes[48 + 32] = {};
    // Both attributes of this test are placed through r, the second one further down. The first is
    // still read at the very end, so the two must not overlap within these 80 bytes.
    QVP::Memory::Resource r{attribBytes, {sizeof(attribBytes), 16}};
    AttribDataSourceAnim* anim = AttribDataSourceAnim::init(r, kZnaFormatId, 57);
    ASSERT_NE(anim, nullptr);
    ASSERT_TRUE(AttribDataSourceAnim::locate(anim, sizeof(AttribDataSourceAnim)));
    ASSERT_TRUE(anim->setAnimation(clip));
    EXPECT_EQ(anim->m_clipWord0, 0x1234u);
    EXPECT_EQ(anim->m_clipWord1, 0x5678u);
    const AnimSourceBase* bound = anim->getAnimation();
    EXPECT_EQ(bound->animGetDuration(), AnimSourceZNA::m_functionTable.getDuration(clip));
    EXPECT_FLOAT_EQ(bound->animGetDuration(), 1.0f);
    EXPECT_EQ(bound->animGetNumChannelSets(), kChannels);

    // The encoder decides which channels are unchanging and which are sampled, separately for
    // positions and rotations. The map has to carry the lists of this very encoding; rig channel 0
    // is the extra one, with no clip channel.
    kxtest::AlignedBlock map =
        kxtest::buildClipMap(kChannels + 1, kChannels, {encoded.unchangingPos, encoded.sampledPos},
                             {encoded.unchangingQuat, encoded.sampledQuat});
    kxtest::PoseBuffer out(kChannels + 1);
    ASSERT_TRUE(bound->animComputeAtTime(0.5f, nullptr, reinterpret_cast<const RigToAnimMap*>(map.data()), 0, nullptr,
                                         out.buffer, nullptr));
    // Time 0.5 s is exactly key 15 (0.5 * 30), so interpolation adds no error and the encoder's
    // own bound plus a little rounding is enough.
    const float posTol = encoded.posErrorBound + 1e-5f;
    for (uint32_t c = 0; c < kChannels; ++c)
        EXPECT_LE(kxtest::posDistance(out.pos(c + 1), kxtest::curvePos(c + 1, 0.5f)), posTol) << c;

    // The trajectory-source attribute, bound from the clip as loading does.
    AttribDataTrajectorySource* traj = AttribDataTrajectorySource::init(r, nullptr);
    ASSERT_NE(traj, nullptr);
    ASSERT_NE(bound->animGetTrajectorySourceData(), nullptr);
    traj->setTrajectorySource(bound->animGetTrajectorySourceData());
    QVP::Quat q;
    QVP::Vector3 p;
    ASSERT_TRUE(traj->getTrajectorySource()->computeTrajectoryTransformAtTime(0.5f, q, p));
    EXPECT_LE(kxtest::posDistance(p, kxtest::trajectoryPos(0.5f)), posTol + 1e-4f);

    // Dislocated through the registry: the trajectory can no longer be
    // sampled, the clip keeps its table.
    format->m_dislocateFn(clip);
    // The attribute still points at the trajectory data inside the clip, so dislocating the clip
    // is seen through it without rebinding.
    EXPECT_FALSE(traj->getTrajectorySource()->computeTrajectoryTransformAtTime(0.5f, q, p));
    EXPECT_EQ(clip->functionTable(), &AnimSourceZNA::m_functionTable);
    // Clearing the animation keeps the words recorded when the clip was bound.
    anim->setAnimation(nullptr);
    EXPECT_EQ(anim->m_clipWord0, 0x1234u);
}

} // namespace

} // namespace clip_binding_test
