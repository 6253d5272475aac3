// The weight of a trajectory-delta blend: clamped in every form, and in the
// feathered forms taken from the trajectory bone's channel weight when the
// weights reach that bone, and 1 past them.
#include "KxBundle.h"
#include "KxTestHost.h"
#include "kxAttribDataArrays.h"
#include "kxRig.h"
#include "kxTrajectoryBlendWeight.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trajectory_blend_weight_test {

namespace {

using namespace KX;

class TrajectoryBlendWeight : public kxtest::RuntimeTest {};

TEST_F(TrajectoryBlendWeight, ClampedAndBoundedByTheWeights)
{
    const char* const bones[] = {"root", "hips", "trajectory"};
    const uint32_t parents[] = {AnimRigDef::kNoParent, 0, 0};
    // The size is asked for with the same bone count and names that init gets below, because the
    // block is allocated from this answer.
    const QVP::Memory::Format f = AnimRigDef::getMemoryRequirements(3, bones);
    kxtest::AlignedBlock block(nullptr, f.size);
    QVP::Memory::Resource r{block.data(), f};
    const AnimRigDef* rig = AnimRigDef::init(r, 3, parents, bones, 2, 0);
    ASSERT_NE(rig, nullptr);
    ASSERT_EQ(rig->getTrajectoryBoneIndex(), 2u);

    // The buffers are aligned to 16 because the resources below announce that alignment to init.
    alignas(16) uint8_t full[64] = {}, shortBlock[64] = {};
    QVP::Memory::Resource fr{full, {sizeof(full), 16}};
    AttribDataFloatArray* weights = AttribDataFloatArray::init(fr, 3, 0);
    // Only two weights: the trajectory bone (2) lies past them.
    QVP::Memory::Resource sr{shortBlock, {sizeof(shortBlock), 16}};
    AttribDataFloatArray* shortWeights = AttribDataFloatArray::init(sr, 2, 0);
    ASSERT_NE(weights, nullptr);
    ASSERT_NE(shortWeights, nullptr);
    shortWeights->getValues()[0] = shortWeights->getValues()[1] = 1.0f;

    // The clamp applies to the product, not to the channel: 0.8 x 2.0 = 1.6 becomes 1, where
    // clamping the channel first would give 0.8. Likewise 0.5 x -1.0 = -0.5 becomes 0.
    const struct {
        float alpha, channel, want;
    } feathered[] = {{0.8f, 0.5f, 0.4f}, {0.8f, 2.0f, 1.0f}, {0.5f, -1.0f, 0.0f}, {1.0f, 0.25f, 0.25f}};
    for (const auto& c : feathered) {
        // Slot 2 is the trajectory bone's index in the rig, so it is the one weight the result
        // depends on.
        weights->getValues()[2] = c.channel;
        EXPECT_FLOAT_EQ(featheredTrajectoryBlendWeight(c.alpha, weights, rig), c.want) << c.alpha << " x " << c.channel;
    }
    EXPECT_FLOAT_EQ(featheredTrajectoryBlendWeight(0.8f, shortWeights, rig), 0.8f)
        << "a bone past the weights weighs 1";
    // A missing array or rig switches the blend off with 0, unlike an array that is merely too
    // short, which leaves alpha as it is.
    EXPECT_EQ(featheredTrajectoryBlendWeight(0.8f, nullptr, rig), 0.0f);
    EXPECT_EQ(featheredTrajectoryBlendWeight(0.8f, weights, nullptr), 0.0f);

    EXPECT_EQ(trajectoryBlendWeight(1.5f), 1.0f);
    EXPECT_EQ(trajectoryBlendWeight(-2.0f), 0.0f);
    // NaN fails every ordered comparison, so a clamp has to be written to send it to 0 rather than
    // let it through.
    EXPECT_EQ(trajectoryBlendWeight(std::nanf("")), 0.0f);
    EXPECT_FLOAT_EQ(trajectoryBlendWeight(0.3f), 0.3f);
}

} // namespace

} // namespace trajectory_blend_weight_test
