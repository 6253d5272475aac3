#include "KxClipFixtures.h"

#include "kxBlendOps.h"
#include "kxCommonTasks.h"
#include "kxRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace blend_ops_test {

namespace {

using kxtest::AlignedBlock;
using kxtest::PoseBuffer;
using QVP::Quat;
using QVP::Vector3;

constexpr uint32_t kLen = 4;

struct Sources {
    PoseBuffer a{kLen}, b{kLen}, out{kLen};
    Sources()
    {
        for (uint32_t i = 0; i < kLen; ++i) {
            a.pos(i) = Vector3(1.0f + i, 2.0f, 3.0f, 0);
            b.pos(i) = Vector3(5.0f, -2.0f + i, 7.0f, 0);
            a.quat(i) = kxtest::axisAngle(0, 0, 1, 0.2f);
            b.quat(i) = kxtest::axisAngle(0, 0, 1, 1.0f);
        }
        out.buffer->getUsedFlags()->clearAll();
    }
};

using PlainBlend = bool (*)(QVP::DataBuffer*, const QVP::DataBuffer*, QVP::DataBuffer*, float);

TEST(KxBlendOps, InterpolationClampsTheWeightButAddedPositionsDoNot)
{
    struct Case {
        const char* what;
        PlainBlend op;
        float alpha;
        float rotWeight; // the rotation's effective weight
        float posX;      // channel 0's x: a = 1, b = 5
    } cases[] = {
        {"interp 0", KX::BlendOpsBase::interpQuatInterpPosPartial, 0.0f, 0.0f, 1.0f},
        {"interp 1", KX::BlendOpsBase::interpQuatInterpPosPartial, 1.0f, 1.0f, 5.0f},
        {"interp 1.7 acts as 1", KX::BlendOpsBase::interpQuatInterpPosPartial, 1.7f, 1.0f, 5.0f},
        {"interp -0.3 acts as 0", KX::BlendOpsBase::interpQuatInterpPosPartial, -0.3f, 0.0f, 1.0f},
        {"interp 0.25", KX::BlendOpsBase::interpQuatInterpPosPartial, 0.25f, 0.25f, 2.0f},
        {"interp rot, added pos 2", KX::BlendOpsBase::interpQuatAddPosPartial, 2.0f, 1.0f, 11.0f},
        {"interp rot, added pos 1.7", KX::BlendOpsBase::interpQuatAddPosPartial, 1.7f, 1.0f, 1.0f + 1.7f * 5.0f},
    };
    for (const Case& c : cases) {
        Sources s;
        ASSERT_TRUE(c.op(s.out.buffer, s.a.buffer, s.b.buffer, c.alpha)) << c.what;
        const Quat expect = kxtest::axisAngle(0, 0, 1, 0.2f + 0.8f * c.rotWeight);
        EXPECT_LE(kxtest::quatDistance(s.out.quat(0), expect), 2e-4f) << c.what;
        EXPECT_FLOAT_EQ(s.out.pos(0).x, c.posX) << c.what;
        EXPECT_FALSE(s.out.buffer->isFull()) << c.what << ": the full flag is left alone";
    }
}

TEST(KxBlendOps, AddedRotationsAndPositions)
{
    Sources s;
    // The additive rotation applied α times on the left of the base.
    ASSERT_TRUE(KX::BlendOpsBase::addQuatAddPosPartial(s.out.buffer, s.a.buffer, s.b.buffer, 0.5f));
    EXPECT_LE(kxtest::quatDistance(s.out.quat(1), kxtest::axisAngle(0, 0, 1, 0.2f + 0.5f)), 2e-4f);
    EXPECT_FLOAT_EQ(s.out.pos(1).x, 2.0f + 0.5f * 5.0f);
    Sources l;
    ASSERT_TRUE(KX::BlendOpsBase::addQuatLeavePosPartial(l.out.buffer, l.a.buffer, l.b.buffer, 1.7f));
    EXPECT_LE(kxtest::quatDistance(l.out.quat(1), kxtest::axisAngle(0, 0, 1, 0.2f + 1.7f)), 5e-3f)
        << "α is not clamped for added rotations";
    EXPECT_FLOAT_EQ(l.out.pos(1).x, 2.0f);

    // An additive quaternion with negative w is negated first and kept so.
    Sources n;
    n.b.quat(2) = Quat(0, 0, -0.6f, -0.8f);
    ASSERT_TRUE(KX::BlendOpsBase::addQuatAddPosPartial(n.out.buffer, n.a.buffer, n.b.buffer, 1.0f));
    EXPECT_EQ(n.b.quat(2).w, 0.8f);
    EXPECT_EQ(n.b.quat(2).z, 0.6f);
}

TEST(KxBlendOps, UsedFlagsDecideWhatIsWritten)
{
    for (bool interp : {true, false}) {
        Sources s;
        s.a.buffer->setChannelUnused(1); // only in b
        s.b.buffer->setChannelUnused(2); // only in a
        s.a.buffer->setChannelUnused(3);
        s.b.buffer->setChannelUnused(3); // in neither
        s.out.pos(3) = Vector3(9, 9, 9, 9);
        s.out.buffer->setChannelUsed(3); // cleared by the blend
        const bool ok = interp
                            ? KX::BlendOpsBase::interpQuatInterpPosPartial(s.out.buffer, s.a.buffer, s.b.buffer, 0.5f)
                            : KX::BlendOpsBase::addQuatAddPosPartial(s.out.buffer, s.a.buffer, s.b.buffer, 0.5f);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(s.out.buffer->hasChannel(0));
        EXPECT_EQ(s.out.buffer->hasChannel(1), interp) << "only the interpolating blends take b's channels";
        if (interp)
            EXPECT_EQ(s.out.pos(1).x, 5.0f);
        EXPECT_TRUE(s.out.buffer->hasChannel(2));
        EXPECT_EQ(s.out.pos(2).x, 3.0f) << "a's channel copied";
        EXPECT_FALSE(s.out.buffer->hasChannel(3));
        EXPECT_EQ(s.out.pos(3).x, 9.0f) << "a channel used in neither is not written";
    }
}

TEST(KxBlendOps, OppositeHemispheresTakeTheShorterArcAndFlipTheSource)
{
    Sources s;
    // dot(a, b) = -0.5: b lies in the other hemisphere.
    s.a.quat(0) = Quat(0, 0, 0, 1);
    s.b.quat(0) = Quat(0, 0, std::sqrt(0.75f), -0.5f);
    ASSERT_TRUE(KX::BlendOpsBase::interpQuatInterpPosPartial(s.out.buffer, s.a.buffer, s.b.buffer, 0.5f));
    EXPECT_EQ(s.b.quat(0).w, 0.5f);
    EXPECT_LT(s.b.quat(0).z, 0.0f);
    const Quat expect = kxtest::exactSlerp(Quat(0, 0, 0, 1), Quat(0, 0, -std::sqrt(0.75f), 0.5f), 0.5f);
    EXPECT_LE(kxtest::quatDistance(s.out.quat(0), expect), 2e-4f);
}

TEST(KxBlendOps, FeatheredWeights)
{
    // A count of 0 gives the plain forms' results.
    Sources p, f;
    ASSERT_TRUE(KX::BlendOpsBase::interpQuatInterpPosPartial(p.out.buffer, p.a.buffer, p.b.buffer, 0.4f));
    ASSERT_TRUE(
        KX::BlendOpsBase::interpQuatInterpPosPartialFeathered(f.out.buffer, f.a.buffer, f.b.buffer, 0.4f, 0, nullptr));
    EXPECT_EQ(std::memcmp(p.out.buffer->getElementData(0), f.out.buffer->getElementData(0), 16 * kLen), 0);
    EXPECT_EQ(std::memcmp(p.out.buffer->getElementData(1), f.out.buffer->getElementData(1), 16 * kLen), 0);

    // A channel weight of 2 with α 0.75 interpolates by 1.5; channels past the
    // count weigh 1.
    const float weights[] = {2.0f, 0.0f};
    Sources s;
    ASSERT_TRUE(
        KX::BlendOpsBase::interpQuatInterpPosPartialFeathered(s.out.buffer, s.a.buffer, s.b.buffer, 0.75f, 2, weights));
    EXPECT_FLOAT_EQ(s.out.pos(0).x, 1.0f + 1.5f * 4.0f);
    EXPECT_FLOAT_EQ(s.out.pos(1).x, 2.0f);
    EXPECT_FLOAT_EQ(s.out.pos(2).x, 3.0f + 0.75f * 2.0f);

    // interpQuatAddPos: the channel weight scales the rotation only.
    Sources r;
    const float half[] = {0.5f};
    ASSERT_TRUE(
        KX::BlendOpsBase::interpQuatAddPosPartialFeathered(r.out.buffer, r.a.buffer, r.b.buffer, 1.0f, 1, half));
    EXPECT_FLOAT_EQ(r.out.pos(0).x, 1.0f + 5.0f);
    EXPECT_LE(kxtest::quatDistance(r.out.quat(0), kxtest::axisAngle(0, 0, 1, 0.6f)), 2e-4f);
    // addQuatAddPos: both scaled by α·b.
    Sources a;
    ASSERT_TRUE(KX::BlendOpsBase::addQuatAddPosPartialFeathered(a.out.buffer, a.a.buffer, a.b.buffer, 1.0f, 1, half));
    EXPECT_FLOAT_EQ(a.out.pos(0).x, 1.0f + 2.5f);
}

TEST(KxBlendOps, RefusesAliasedOrForeignBuffers)
{
    Sources s;
    EXPECT_FALSE(KX::BlendOpsBase::interpQuatInterpPosPartial(s.a.buffer, s.a.buffer, s.b.buffer, 0.5f));
    EXPECT_FALSE(KX::BlendOpsBase::addQuatAddPosPartial(s.b.buffer, s.a.buffer, s.b.buffer, 0.5f));
    EXPECT_TRUE(s.a.buffer->hasChannel(0)) << "a refused blend clears nothing";
    // A longer destination than a source: the missing channels count as unused.
    PoseBuffer longOut(9), shortSrc(2);
    for (uint32_t i = 0; i < 2; ++i) {
        shortSrc.pos(i) = Vector3(0, 0, 0, 0);
        shortSrc.quat(i) = Quat::identity();
    }
    ASSERT_TRUE(KX::BlendOpsBase::interpQuatInterpPosPartial(longOut.buffer, s.a.buffer, shortSrc.buffer, 0.5f));
    EXPECT_TRUE(longOut.buffer->hasChannel(3));
    EXPECT_FALSE(longOut.buffer->hasChannel(5));
}

// A chain rig root - b1 - b2 - b3 with an identity bind pose.
AlignedBlock chainRig(const uint32_t* parents)
{
    static const char* const names[] = {"root", "b1", "b2", "b3"};
    const QVP::Memory::Format f = KX::AnimRigDef::getMemoryRequirements(4, names);
    AlignedBlock b(nullptr, f.size);
    QVP::Memory::Resource r{b.data(), f};
    EXPECT_NE(KX::AnimRigDef::init(r, 4, parents, names, 0, 1), nullptr);
    return b;
}

TEST(KxBlendOps, AccumulateIntoCharacterSpace)
{
    const uint32_t parents[] = {KX::AnimRigDef::kNoParent, 0, 1, 2};
    AlignedBlock rb = chainRig(parents);
    const auto* rig = reinterpret_cast<const KX::AnimRigDef*>(rb.data());
    PoseBuffer local(4), out(4);
    const Quat turn = kxtest::axisAngle(0, 0, 1, 3.14159265f / 2); // x → y
    for (uint32_t i = 0; i < 4; ++i) {
        local.pos(i) = Vector3(1, 0, 0, 0);
        local.quat(i) = turn;
    }
    local.buffer->calculateFullFlag();
    ASSERT_TRUE(local.buffer->isFull());
    ASSERT_TRUE(
        KX::BlendOpsBase::accumulateTransforms(Vector3(10, 0, 0, 0), Quat::identity(), local.buffer, rig, out.buffer));
    // Bone 1: root + (1, 0, 0); bone 2: + turn(1, 0, 0) = (0, 1, 0); bone 3: + (-1, 0, 0).
    EXPECT_NEAR(out.pos(1).x, 11.0f, 1e-5f);
    EXPECT_NEAR(out.pos(2).x, 11.0f, 1e-5f);
    EXPECT_NEAR(out.pos(2).y, 1.0f, 1e-5f);
    EXPECT_NEAR(out.pos(3).x, 10.0f, 1e-5f);
    EXPECT_NEAR(out.pos(3).y, 1.0f, 1e-5f);
    EXPECT_TRUE(out.buffer->isFull());

    // One bone at a time gives the same.
    Vector3 p;
    Quat q;
    ASSERT_TRUE(
        KX::BlendOpsBase::accumulateTransform(3, Vector3(10, 0, 0, 0), Quat::identity(), local.buffer, rig, p, q));
    EXPECT_NEAR(p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);
    EXPECT_LE(kxtest::quatDistance(q, out.quat(3)), 1e-6f);
    QVP::Matrix34 root{}, m{};
    root.r[0] = Vector3(1, 0, 0, 0);
    root.r[1] = Vector3(0, 1, 0, 0);
    root.r[2] = Vector3(0, 0, 1, 0);
    root.r[3] = Vector3(10, 0, 0, 0);
    ASSERT_TRUE(KX::BlendOpsBase::accumulateTransformTM(3, root, local.buffer, rig, m));
    EXPECT_NEAR(m.r[3].x, 10.0f, 1e-5f);
    EXPECT_NEAR(m.r[3].y, 1.0f, 1e-5f);

    // Relative to bone 0: bone 0 itself is the identity.
    ASSERT_TRUE(KX::accumulateTransform(0, local.buffer, rig, p, q));
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(q.w, 1.0f);

    // Channel 0 unused: still full; channel 1 unused: not full.
    PoseBuffer partial(4), out2(4);
    std::memcpy(partial.buffer->getElementData(0), local.buffer->getElementData(0), 64);
    std::memcpy(partial.buffer->getElementData(1), local.buffer->getElementData(1), 64);
    partial.buffer->setChannelUnused(0);
    ASSERT_TRUE(KX::BlendOpsBase::accumulateTransforms(Vector3(), Quat::identity(), partial.buffer, rig, out2.buffer));
    EXPECT_TRUE(out2.buffer->isFull());
    partial.buffer->setChannelUnused(1);
    ASSERT_TRUE(KX::BlendOpsBase::accumulateTransforms(Vector3(), Quat::identity(), partial.buffer, rig, out2.buffer));
    EXPECT_FALSE(out2.buffer->isFull());
}

TEST(KxBlendOps, LoopingHierarchiesAndOutOfRangeBonesAreRefused)
{
    // 1 → 2 → 3 → 1: no root above bone 3.
    const uint32_t parents[] = {KX::AnimRigDef::kNoParent, 3, 1, 2};
    AlignedBlock rb = chainRig(parents);
    const auto* rig = reinterpret_cast<const KX::AnimRigDef*>(rb.data());
    PoseBuffer local(4), out(4);
    for (uint32_t i = 0; i < 4; ++i) {
        local.pos(i) = Vector3(1, 0, 0, 0);
        local.quat(i) = Quat::identity();
    }
    Vector3 p(7, 7, 7, 7);
    Quat q;
    EXPECT_FALSE(KX::BlendOpsBase::accumulateTransform(3, Vector3(), Quat::identity(), local.buffer, rig, p, q));
    EXPECT_FALSE(KX::accumulateTransform(3, local.buffer, rig, p, q));
    EXPECT_FALSE(KX::accumulateTransform(4, local.buffer, rig, p, q));
    EXPECT_FALSE(KX::accumulateTransform(-1, local.buffer, rig, p, q));
    EXPECT_EQ(p.x, 7.0f);
    // The whole-buffer walk treats a bone whose parent comes later as a root.
    ASSERT_TRUE(KX::BlendOpsBase::accumulateTransforms(Vector3(), Quat::identity(), local.buffer, rig, out.buffer));
    EXPECT_EQ(out.pos(1).x, 1.0f);
    EXPECT_EQ(out.pos(2).x, 2.0f);
}

TEST(KxBlendOps, BothCharacterSpaceWalksKeepTheirOwnRuleForUnusedBones)
{
    // 0 ← 1 ← 2 (← 3); bone 1 unused. The pose tasks' walk fills it from the bind
    // pose (its local value) and composes bone 2 onto that; the blend walk
    // leaves it as the output held it and composes bone 2 onto that.
    const uint32_t parents[] = {KX::AnimRigDef::kNoParent, 0, 1, 2};
    AlignedBlock rb = chainRig(parents);
    auto* rig = reinterpret_cast<KX::AnimRigDef*>(rb.data());
    QVP::DataBuffer* bind = rig->getBindPose()->getTransformBuffer();
    *bind->getChannel<Vector3>(0, 1) = Vector3(0, 5, 0, 0);
    PoseBuffer local(3), tasks(3), blend(3);
    for (uint32_t i = 0; i < 3; ++i) {
        local.pos(i) = Vector3(1, 0, 0, 0);
        local.quat(i) = Quat::identity();
        blend.pos(i) = Vector3(0, 0, 9, 0);
        blend.quat(i) = Quat::identity();
    }
    local.buffer->setChannelUnused(1);
    local.buffer->setFullFlag(false);
    ASSERT_TRUE(KX::calculateCharSpaceTransforms(rig, local.buffer, tasks.buffer));
    EXPECT_EQ(tasks.pos(1).y, 5.0f);
    EXPECT_FALSE(tasks.buffer->hasChannel(1));
    EXPECT_NEAR(tasks.pos(2).x, 1.0f, 1e-6f);
    EXPECT_NEAR(tasks.pos(2).y, 5.0f, 1e-6f);
    ASSERT_TRUE(KX::BlendOpsBase::accumulateTransforms(Vector3(), Quat::identity(), local.buffer, rig, blend.buffer));
    EXPECT_EQ(blend.pos(1).z, 9.0f);
    EXPECT_NEAR(blend.pos(2).x, 1.0f, 1e-6f);
    EXPECT_NEAR(blend.pos(2).z, 9.0f, 1e-6f);
    EXPECT_FALSE(blend.buffer->hasChannel(1));
}

} // namespace

namespace {

// The two-way interpolating blend one channel at a time from its
// definition: channels used in both sources interpolate (the second
// rotation negated in its buffer when across the hemisphere), a channel
// used in one source alone is copied from it, any other is left unwritten
// and unused, as is every flag past the output's length. Weights past the
// count weigh 1.
void interpBlendByChannel(PoseBuffer& out, const PoseBuffer& a, PoseBuffer& b, float alpha, uint32_t numWeights,
                          const float* weights)
{
    const float c = std::clamp(alpha, 0.0f, 1.0f);
    QVP::DataBuffer* dst = out.buffer;
    const auto used = [](const QVP::DataBuffer* buf, uint32_t i) { return i < buf->getLength() && buf->hasChannel(i); };
    dst->getUsedFlags()->clearAll();
    for (uint32_t i = 0; i < dst->getLength(); ++i) {
        const bool in0 = used(a.buffer, i), in1 = used(b.buffer, i);
        if (in0 && in1) {
            const float w = c * (i < numWeights ? weights[i] : 1.0f);
            const Quat& q0 = const_cast<PoseBuffer&>(a).quat(i);
            Quat& q1 = b.quat(i);
            float d = q0.dot(q1);
            if (d < 0.0f) {
                q1 = Quat(-q1.x, -q1.y, -q1.z, -q1.w);
                d = -d;
            }
            out.quat(i) = Quat::fastSlerp(q0, q1, w, d);
            const Vector3& p0 = const_cast<PoseBuffer&>(a).pos(i);
            const Vector3& p1 = b.pos(i);
            out.pos(i) = Vector3(p0.x + w * (p1.x - p0.x), p0.y + w * (p1.y - p0.y), p0.z + w * (p1.z - p0.z), p0.w);
        } else if (in0 || in1) {
            PoseBuffer& from = in0 ? const_cast<PoseBuffer&>(a) : b;
            out.pos(i) = from.pos(i);
            out.quat(i) = from.quat(i);
        } else {
            continue;
        }
        dst->setChannelUsed(i);
    }
}

using kxtest::sameBits;

// A pose of random rotations (not unit: the blend must not care), positions
// with a random fourth word, and each channel used with probability `use`.
void randomPose(PoseBuffer& p, std::mt19937& rng, float use)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::bernoulli_distribution used(use);
    for (uint32_t i = 0; i < p.buffer->getLength(); ++i) {
        p.pos(i) = Vector3(4.0f * u(rng), 4.0f * u(rng), 4.0f * u(rng), u(rng));
        p.quat(i) = Quat(u(rng), u(rng), u(rng), u(rng));
        if (used(rng))
            p.buffer->setChannelUsed(i);
        else
            p.buffer->setChannelUnused(i);
    }
}

} // namespace

// Over random poses, the interpolating blend (plain and feathered) gives
// the per-channel definition's results bit for bit: its used flags, every
// used channel and the second source's flipped rotations. Half the cases
// use every channel of both sources (the blend's path over whole poses,
// lengths across its lane width and past a flag word); a quarter use most
// channels of sources as long as the output (runs of channels used in both
// between others, across a flag word); the rest use random channels and
// lengths that differ from the output's.
TEST(KxBlendOps, InterpolationMatchesThePerChannelDefinitionBitForBit)
{
    std::mt19937 rng(20261217);
    std::uniform_int_distribution<uint32_t> lengths(0, 40);
    std::uniform_real_distribution<float> u(-0.5f, 1.5f);
    uint32_t wholePoses = 0, flipped = 0;
    for (int n = 0; n < 600; ++n) {
        const bool whole = n % 2 == 0, mostly = n % 4 == 1;
        const uint32_t length = lengths(rng);
        const uint32_t length0 = whole ? length + n % 3 : mostly ? length : lengths(rng);
        const uint32_t length1 = whole ? length + n % 5 / 4 : mostly ? length : lengths(rng);
        PoseBuffer a(length0), b(length1), bRef(length1), out(length), ref(length);
        // Sources mostly used leave runs of four channels used in both
        // between channels used in one.
        const float use = whole ? 1.0f : mostly ? 0.9f : 0.6f;
        randomPose(a, rng, use);
        randomPose(b, rng, use);
        std::vector<Quat> before(length1);
        for (uint32_t i = 0; i < length1; ++i)
            before[i] = b.quat(i);
        std::memcpy(bRef.block.data(), b.block.data(), QVP::DataBuffer::getPosQuatMemoryRequirements(length1).size);
        bRef.buffer = reinterpret_cast<QVP::DataBuffer*>(bRef.block.data());
        randomPose(out, rng, 0.5f);
        std::memcpy(ref.block.data(), out.block.data(), QVP::DataBuffer::getPosQuatMemoryRequirements(length).size);
        ref.buffer = reinterpret_cast<QVP::DataBuffer*>(ref.block.data());
        const float alphas[] = {0.0f, 1.0f, u(rng), u(rng)};
        const float alpha = alphas[n % 4];
        float weights[48];
        for (float& w : weights)
            w = n % 7 == 0 ? 0.0f : n % 7 == 1 ? 1.0f : u(rng);
        const uint32_t numWeights = n % 3 == 0 ? 0 : uint32_t(n) % 48;
        const bool ok = numWeights == 0 && n % 2
                            ? KX::BlendOpsBase::interpQuatInterpPosPartial(out.buffer, a.buffer, b.buffer, alpha)
                            : KX::BlendOpsBase::interpQuatInterpPosPartialFeathered(out.buffer, a.buffer, b.buffer,
                                                                                    alpha, numWeights, weights);
        ASSERT_TRUE(ok);
        interpBlendByChannel(ref, a, bRef, alpha, numWeights, weights);
        SCOPED_TRACE(::testing::Message() << "case " << n << ", lengths " << length << "/" << length0 << "/" << length1
                                          << ", alpha " << alpha << ", weights " << numWeights);
        for (uint32_t i = 0; i < length; ++i) {
            ASSERT_EQ(out.buffer->hasChannel(i), ref.buffer->hasChannel(i)) << "channel " << i;
            if (!ref.buffer->hasChannel(i))
                continue;
            ASSERT_TRUE(sameBits(&out.pos(i), &ref.pos(i), 16)) << "position " << i;
            ASSERT_TRUE(sameBits(&out.quat(i), &ref.quat(i), 16)) << "rotation " << i;
        }
        for (uint32_t i = 0; i < length1; ++i) {
            ASSERT_TRUE(sameBits(&b.quat(i), &bRef.quat(i), 16)) << "second source's rotation " << i;
            flipped += sameBits(&b.quat(i), &before[i], 16) ? 0u : 1u;
        }
        wholePoses += whole && length > 4 ? 1u : 0u;
        // Flags past the length stay clear.
        const QVP::BitArray* used = out.buffer->getUsedFlags();
        const QVP::BitArray* usedRef = ref.buffer->getUsedFlags();
        ASSERT_TRUE(sameBits(used->m_data, usedRef->m_data, 4 * used->m_numWords));
    }
    EXPECT_GT(wholePoses, 100u);
    EXPECT_GT(flipped, 100u) << "too few rotations across the hemisphere to show their flip";
}

} // namespace blend_ops_test
