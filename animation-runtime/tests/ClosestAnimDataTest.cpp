// Closest-animation matching on a four-bone rig (root, hips under it, two
// bones under the hips): poses into character space, the position scale,
// the up-axis alignment, yaw alignment of each child onto the current pose,
// and the choice by cost with its ties, angle limit and missing channels.
#include "KxTaskFixture.h"

#include "kxAttribDataArrays.h"
#include "kxAttribDataDefs.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxClosestAnimData.h"
#include "kxRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace closest_anim_data_test {

namespace {

using namespace KX;
using QVP::DataBuffer;
using QVP::Quat;
using QVP::Vector3;

constexpr uint32_t kBones = 4;

Quat yaw(float a) { return Quat(0, std::sin(0.5f * a), 0, std::cos(0.5f * a)); }
Vector3 turned(const Quat& q, const Vector3& v)
{
    const Quat r = q * Quat(v.x, v.y, v.z, 0) * Quat(-q.x, -q.y, -q.z, q.w);
    return Vector3(r.x, r.y, r.z, 0);
}
Vector3& posAt(DataBuffer* b, uint32_t c) { return *b->getChannel<Vector3>(0, c); }
Quat& quatAt(DataBuffer* b, uint32_t c) { return *b->getChannel<Quat>(1, c); }

class ClosestAnimMatching : public kxtest::TaskFixture {
protected:
    void SetUp() override
    {
        TaskFixture::SetUp();
        static const char* const names[] = {"root", "hips", "arm", "leg"};
        static const uint32_t parents[] = {AnimRigDef::kNoParent, 0, 1, 1};
        const QVP::Memory::Format f = AnimRigDef::getMemoryRequirements(kBones, names);
        mRigBlock.assign(nullptr, f.size);
        QVP::Memory::Resource r{mRigBlock.data(), f};
        mRig = AnimRigDef::init(r, kBones, parents, names, 0, 1);
        ASSERT_NE(mRig, nullptr);
        // The bind pose places the arm up and the leg down from the hips.
        DataBuffer* bind = mRig->getBindPose()->getTransformBuffer();
        posAt(bind, 1) = Vector3(0, 1, 0);
        posAt(bind, 2) = Vector3(0.5f, 0.5f, 0);
        posAt(bind, 3) = Vector3(0, -1, 0.2f);
        mSetup = place<AttribDataClosestAnimSetup>(
            64, [](QVP::Memory::Resource& res) { return AttribDataClosestAnimSetup::init(res, 0); });
        mWeights = AttribDataFloatArray::create(temp(), kBones);
        for (uint32_t i = 0; i < kBones; ++i)
            mWeights->getValues()[i] = 1.0f;
    }

    // A decision record over numSources children with its buffers.
    ClosestAnimData* record(uint32_t numSources)
    {
        const QVP::Memory::Format f = ClosestAnimData::getMemoryRequirements(numSources, mSetup);
        EXPECT_EQ(f.alignment, 128u);
        QVP::Memory::Resource r{static_cast<uint8_t*>(temp()->memAlloc(f.size, f.alignment)), f};
        ClosestAnimData* d = ClosestAnimData::init(r, numSources, mSetup, mRig, mWeights);
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(d->createTransformBuffers(temp()));
        return d;
    }
    // A character-space pose: the hips at h, the arm and leg offset from
    // them, every channel turned by q; channel 0 at the origin.
    static void fill(DataBuffer* b, const Vector3& h, const Quat& q = Quat::identity(), float spread = 1.0f)
    {
        const Vector3 p[] = {Vector3(0, 0, 0), h, Vector3(h.x + 0.5f * spread, h.y + 0.5f, h.z),
                             Vector3(h.x, h.y - 1.0f, h.z + 0.2f * spread)};
        for (uint32_t c = 0; c < kBones; ++c) {
            posAt(b, c) = turned(q, p[c]);
            quatAt(b, c) = q;
            b->setChannelUsed(c);
        }
    }

    kxtest::AlignedBlock mRigBlock;
    AnimRigDef* mRig = nullptr;
    AttribDataClosestAnimSetup* mSetup = nullptr;
    AttribDataFloatArray* mWeights = nullptr;
};

TEST_F(ClosestAnimMatching, CharacterSpaceAccumulatesParentsAndFillsUnusedChannelsFromTheBindPose)
{
    AttribDataTransformBuffer* localAttrib = AttribDataTransformBuffer::createPosQuat(temp(), kBones);
    DataBuffer* local = localAttrib->getTransformBuffer();
    posAt(local, 0) = Vector3(9, 9, 9); // channel 0 is the origin whatever the pose says
    local->setChannelUsed(0);
    posAt(local, 1) = Vector3(0, 2, 0);
    quatAt(local, 1) = yaw(1.5707964f);
    local->setChannelUsed(1);
    posAt(local, 2) = Vector3(1, 0, 0);
    quatAt(local, 2) = Quat::identity();
    local->setChannelUsed(2);
    local->setChannelUnused(3);
    AttribDataTransformBuffer* outAttrib = AttribDataTransformBuffer::createPosQuat(temp(), kBones);
    DataBuffer* out = outAttrib->getTransformBuffer();
    ASSERT_TRUE(convertTransformsToCharacterSpace(mRig, local, out));
    const Vector3 want[] = {Vector3(0, 0, 0), Vector3(0, 2, 0), Vector3(0, 2, -1), Vector3(0.2f, 1, 0)};
    for (uint32_t c = 0; c < kBones; ++c) {
        EXPECT_TRUE(out->hasChannel(c));
        EXPECT_NEAR(posAt(out, c).x, want[c].x, 1e-5f) << c;
        EXPECT_NEAR(posAt(out, c).y, want[c].y, 1e-5f) << c;
        EXPECT_NEAR(posAt(out, c).z, want[c].z, 1e-5f) << c;
    }
    EXPECT_NEAR(quatAt(out, 3).y, yaw(1.5707964f).y, 1e-6f);
    // A local pose shorter than the rig reads the bind pose past its end.
    AttribDataTransformBuffer* shortAttrib = AttribDataTransformBuffer::createPosQuat(temp(), 1);
    ASSERT_TRUE(convertTransformsToCharacterSpace(mRig, shortAttrib->getTransformBuffer(), out));
    EXPECT_NEAR(posAt(out, 3).y, 0.0f, 1e-6f);
}

TEST_F(ClosestAnimMatching, PositionScaleAndUpAlignment)
{
    ClosestAnimData* d = record(1);
    DataBuffer* b = d->m_sourceTransforms[0];
    fill(b, Vector3(0, 1, 0));
    // The box around the origin: x 0..0.5, y -0..1.5, z 0..0.2.
    EXPECT_FLOAT_EQ(d->estimatePositionScaleFactor(b), 2.0f / 1.5f);
    for (uint32_t c = 0; c < kBones; ++c)
        posAt(b, c) = Vector3(5e-8f, -5e-8f, 0);
    EXPECT_FLOAT_EQ(d->estimatePositionScaleFactor(b), 1.0f);

    // Up axes and where (1, 2, 3) ends up after the alignment.
    const struct {
        Vector3 up;
        Vector3 moved;
    } cases[] = {
        {Vector3(0, 1, 0), Vector3(1, 2, 3)},    {Vector3(0, 3, 0), Vector3(1, 2, 3)}, // length does not matter
        {Vector3(0, -1, 0), Vector3(-1, -2, 3)},                                       // two quarter turns about z
        {Vector3(0, 0, 1), Vector3(1, 3, -2)},                                         // +z onto +y about x
        {Vector3(0, 0, 0), Vector3(1, 2, 3)},                                          // no axis: left alone
    };
    for (const auto& k : cases) {
        mSetup->m_upAxis = k.up;
        for (uint32_t c = 0; c < kBones; ++c)
            posAt(d->m_currentTransforms, c) = Vector3(1, 2, 3);
        d->rotateChannelPosForYAxisAlignment();
        const Vector3 p = posAt(d->m_currentTransforms, 2);
        EXPECT_NEAR(p.x, k.moved.x, 1e-5f) << k.up.x << "," << k.up.y << "," << k.up.z;
        EXPECT_NEAR(p.y, k.moved.y, 1e-5f) << k.up.x << "," << k.up.y << "," << k.up.z;
        EXPECT_NEAR(p.z, k.moved.z, 1e-5f) << k.up.x << "," << k.up.y << "," << k.up.z;
    }
}

TEST_F(ClosestAnimMatching, NearestChildWinsTheFirstOnATieAndChannelsNotSharedDoNotCount)
{
    mSetup->m_alignRootRotations = 0;
    mSetup->m_weighting = 0.5f;
    ClosestAnimData* d = record(4);
    fill(d->m_currentTransforms, Vector3(0, 1, 0));
    fill(d->m_sourceTransforms[0], Vector3(0.3f, 1, 0));
    fill(d->m_sourceTransforms[1], Vector3(0.1f, 1, 0)); // the nearest
    fill(d->m_sourceTransforms[2], Vector3(0.1f, 1, 0)); // as near: loses the tie
    fill(d->m_sourceTransforms[3], Vector3(0, 1, 0));    // exact, but shares no channel
    for (uint32_t c = 0; c < kBones; ++c)
        d->m_sourceTransforms[3]->setChannelUnused(c);
    d->decideBestMatchingSourceNode();
    EXPECT_EQ(d->m_bestSourceIndex, 1u);
    EXPECT_FLOAT_EQ(d->m_sourceCosts[1], d->m_sourceCosts[2]);
    EXPECT_EQ(d->m_sourceCostCounts[3], 0u);
    EXPECT_EQ(d->m_sourceCosts[3], 3.4028235e38f);
    // Identical orientations count 0 however the dot product rounds.
    EXPECT_TRUE(std::isfinite(d->m_sourceCosts[1]));

    // Nothing shared anywhere: child 0.
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t c = 0; c < kBones; ++c)
            d->m_sourceTransforms[k]->setChannelUnused(c);
    d->decideBestMatchingSourceNode();
    EXPECT_EQ(d->m_bestSourceIndex, 0u);

    // A zero weight leaves a bone out of the costs; the scale comes from
    // the first child.
    ClosestAnimData* e = record(2);
    fill(e->m_currentTransforms, Vector3(0, 1, 0));
    fill(e->m_sourceTransforms[0], Vector3(0, 1, 0));
    fill(e->m_sourceTransforms[1], Vector3(0, 1, 0));
    posAt(e->m_sourceTransforms[0], 3) = Vector3(4, 0, 0);
    mWeights->getValues()[3] = 0.0f;
    e->decideBestMatchingSourceNode();
    EXPECT_EQ(e->m_sourceCostCounts[0], 3u);
    EXPECT_FLOAT_EQ(e->m_sourceCosts[0], 0.0f);
    EXPECT_FLOAT_EQ(e->m_positionScale, 2.0f / 4.0f);
}

TEST_F(ClosestAnimMatching, YawAlignsEachChildOntoTheCurrentPoseWithinTheAngleLimit)
{
    // Child 0 is the current pose turned by 2 rad about the up axis: once
    // turned back it matches exactly. Child 1 is unturned but wider.
    const float angle = 2.0f;
    for (float limit : {3.1415927f, 1.0f}) {
        mSetup->m_angleLimit = limit;
        ClosestAnimData* d = record(2);
        fill(d->m_currentTransforms, Vector3(0, 1, 0.3f));
        fill(d->m_sourceTransforms[0], Vector3(0, 1, 0.3f), yaw(angle));
        fill(d->m_sourceTransforms[1], Vector3(0, 1, 0.3f), Quat::identity(), 1.6f);
        d->decideBestMatchingSourceNode();
        const Quat& r0 = d->m_sourceRootRotations[0];
        // The rotation takes the child onto the current pose: yaw(-angle).
        EXPECT_NEAR(r0.y, yaw(-angle).y, 1e-5f);
        EXPECT_NEAR(r0.w, yaw(-angle).w, 1e-5f);
        for (uint32_t c = 0; c < kBones; ++c) {
            EXPECT_NEAR(posAt(d->m_sourceTransforms[0], c).x, posAt(d->m_currentTransforms, c).x, 1e-5f);
            EXPECT_NEAR(posAt(d->m_sourceTransforms[0], c).z, posAt(d->m_currentTransforms, c).z, 1e-5f);
            EXPECT_NEAR(std::fabs(quatAt(d->m_sourceTransforms[0], c).w), 1.0f, 1e-5f);
        }
        // Within the limit child 0 wins; past it (a 2 rad turn needs more
        // than 1) it loses to the worse unturned child.
        EXPECT_EQ(d->m_bestSourceIndex, limit > angle ? 0u : 1u) << limit;
        EXPECT_NEAR(d->m_rootRotation.w, d->m_sourceRootRotations[d->m_bestSourceIndex].w, 0.0f);
    }
    // With one child the rotation is all that is decided.
    ClosestAnimData* one = record(1);
    fill(one->m_currentTransforms, Vector3(0, 1, 0.3f));
    fill(one->m_sourceTransforms[0], Vector3(0, 1, 0.3f), yaw(0.5f));
    one->decideBestMatchingSourceNode();
    EXPECT_EQ(one->m_bestSourceIndex, 0u);
    EXPECT_NEAR(one->m_rootRotation.y, yaw(-0.5f).y, 1e-5f);
}

TEST_F(ClosestAnimMatching, VelocityVariantComparesBothSamples)
{
    mSetup->m_useVelocity = 1;
    mSetup->m_alignRootRotations = 0;
    ClosestAnimData* d = record(2);
    ASSERT_NE(d->m_sourceTransformsAtDelta, nullptr);
    ASSERT_NE(d->m_earlierTransforms, nullptr);
    // Both children start where the character was two frames ago; only
    // child 1 then moves as it moved.
    fill(d->m_earlierTransforms, Vector3(0, 1, 0));
    fill(d->m_currentTransforms, Vector3(0.2f, 1, 0));
    for (uint32_t k = 0; k < 2; ++k)
        fill(d->m_sourceTransforms[k], Vector3(0, 1, 0));
    fill(d->m_sourceTransformsAtDelta[0], Vector3(-0.2f, 1, 0));
    fill(d->m_sourceTransformsAtDelta[1], Vector3(0.2f, 1, 0));
    d->decideBestMatchingSourceNode();
    EXPECT_EQ(d->m_bestSourceIndex, 1u);
    EXPECT_EQ(d->m_sourceCostCounts[1], 2 * kBones);
    EXPECT_FLOAT_EQ(d->m_sourceCosts[1], 0.0f);
}

} // namespace

} // namespace closest_anim_data_test
