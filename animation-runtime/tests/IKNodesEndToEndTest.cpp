// The IK nodes in stored networks, located, instantiated and stepped over a
// clip of one limb (root, hip, knee, ankle, toe in a line): the two-bone
// node puts the ankle on its target across the leg's reach, the head look
// turns the line of sight onto its target, the gun aim turns the barrel
// onto its target, and the foot lock holds the ankle in the world through a
// footfall of the clip's curve while the character walks, then lets it
// catch up. A chain that does not fit a set's rig is refused when located.
#include "KxNodeFixture.h"
#include "KxRecordWriters.h"

#include "kxAssetRecords.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxIKMath.h"
#include "kxIKPose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ik_nodes_end_to_end_test {

namespace {

using namespace KX;
using kxtest::NodeNetworkBuilder;
using KX::ik::operator+;
using KX::ik::operator-;
using KX::ik::operator*;
using QVP::Quat;
using QVP::Vector3;
namespace fn = kxtest::fn;

constexpr uint32_t kHip = 1, kKnee = 2, kAnkle = 3, kToe = 4;
constexpr uint32_t kFootfallId = 7;
constexpr int32_t kFootfallTrackId = 400;

Quat axisAngle(Vector3 axis, float angle)
{
    axis = ik::normalisedOr(axis, ik::xAxis());
    const float s = std::sin(0.5f * angle);
    return Quat(axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle));
}

// Local transforms of the limb's bones 1 to 4 (clip channels 0 to 3): a
// leg 0.5 above the knee and 0.4 below it, bent at the knee, the ankle
// under the hip.
const Vector3 kLimbPos[] = {Vector3(0, 1, 0), Vector3(0, -0.5f, 0), Vector3(0, -0.4f, 0), Vector3(0.1f, -0.05f, 0.12f)};
Quat limbQuat(uint32_t c)
{
    const Quat q[] = {axisAngle(Vector3(1, 0, 0), -0.4f), axisAngle(Vector3(1, 0, 0), 0.8f),
                      axisAngle(Vector3(1, 0, 0), -0.4f), Quat(0, 0, 0, 1)};
    return q[c];
}
constexpr float kWalkSpeed = 0.4f; // along z, per second

// Every clip holds the limb still while its trajectory walks forward.
qclip::Tracks limbTracks(uint32_t)
{
    qclip::Tracks t;
    t.sampleFrequency = kxtest::kClipFps;
    t.numFrames = kxtest::kClipFrames;
    t.numChannels = kxtest::kNodeRigBones - 1;
    for (uint32_t f = 0; f < kxtest::kClipFrames; ++f) {
        const float s = float(f) / kxtest::kClipFps;
        for (uint32_t c = 0; c < t.numChannels; ++c) {
            t.positions.push_back(kLimbPos[c]);
            t.orientations.push_back(limbQuat(c));
        }
        t.trajectoryPositions.push_back(Vector3(0, 0, kWalkSpeed * s, 0));
        t.trajectoryOrientations.push_back(Quat(0, 0, 0, 1));
    }
    return t;
}

class IKNodesEndToEnd : public kxtest::NodeNetworkTest {
protected:
    void SetUp() override
    {
        NodeNetworkTest::SetUp();
        mAssets.reset();
        mAssets = std::make_unique<kxtest::NodeAssets>(1, limbTracks);
        ASSERT_TRUE(mAssets->load(mHost.mClips));
        mRig = mAssets->limbRig();
        ASSERT_NE(mRig, nullptr);
    }
    void TearDown() override
    {
        dropNetwork();
        if (mFootfallRegistered) {
            EXPECT_TRUE(Manager::unregisterObject(kFootfallTrackId));
            EXPECT_TRUE(dislocateAssetRecord(Manager::kAsset_EventTrackCurve, mFootfallTrack.data()));
        }
        NodeNetworkTest::TearDown();
    }

    QVP::DataBuffer* output()
    {
        NodeBinEntry* e = mNet->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
        EXPECT_NE(e, nullptr);
        return e ? static_cast<AttribDataTransformBuffer*>(e->m_attribDataHandle.m_attribData)->getTransformBuffer()
                 : nullptr;
    }

    // Character space (the frame of joint 0, which is not applied).
    Vector3 charPos(QVP::DataBuffer* b, uint32_t j, const Vector3& local = Vector3(0, 0, 0)) const
    {
        Vector3 p = ik::rotate(ik::jointQuat(b, j), local) + ik::jointPos(b, j);
        for (uint32_t k = mRig->getParentBoneIndex(j); k != 0; k = mRig->getParentBoneIndex(k))
            p = ik::rotate(ik::jointQuat(b, k), p) + ik::jointPos(b, k);
        return p;
    }
    Quat charRot(QVP::DataBuffer* b, uint32_t j) const
    {
        Quat q = ik::jointQuat(b, j);
        for (uint32_t k = mRig->getParentBoneIndex(j); k != 0; k = mRig->getParentBoneIndex(k))
            q = ik::jointQuat(b, k) * q;
        return q;
    }
    // Distance of target from the line through start along dir, and whether
    // it lies ahead.
    static std::pair<float, bool> miss(const Vector3& start, const Vector3& dir, const Vector3& target)
    {
        const Vector3 d = ik::normalisedOr(dir, ik::xAxis());
        const Vector3 v = target - start;
        return {ik::length(v - d * ik::dot(v, d)), ik::dot(v, d) > 0.0f};
    }

    // A curve track whose footfall value is 0, then 1 from a fifth to half
    // of the clip (0.4 s to 1 s), then 0 again; it replaces the clip node's
    // empty curves.
    void footfallCurve(NodeNetworkBuilder& b, uint16_t clipNode)
    {
        mFootfallTrack = kxtest::writeEventTrack(77,
                                                 {{0.0f, 0.0f, kFootfallId},
                                                  {0.19f, 0.0f, kFootfallId},
                                                  {0.2f, 1.0f, kFootfallId},
                                                  {0.49f, 1.0f, kFootfallId},
                                                  {0.5f, 0.0f, kFootfallId},
                                                  {1.0f, 0.0f, kFootfallId}},
                                                 "footfall");
        ASSERT_TRUE(locateAssetRecord(Manager::kAsset_EventTrackCurve, mFootfallTrack.data(), mFootfallTrack.size));
        ASSERT_TRUE(Manager::registerObject(mFootfallTrack.data(), Manager::kAsset_EventTrackCurve, kFootfallTrackId));
        mFootfallRegistered = true;
        auto& ties = b.spec().ties;
        ties.erase(std::remove_if(ties.begin(), ties.end(),
                                  [&](const auto& t) {
                                      return t.node == clipNode &&
                                             t.semantic == ATTRIB_SEMANTIC_SOURCE_CURVE_EVENT_TRACKS;
                                  }),
                   ties.end());
        b.tie(clipNode, ATTRIB_SEMANTIC_SOURCE_CURVE_EVENT_TRACKS, 0, [](auto& r) {
            auto* s = AttribDataSourceCurveEventTrackSet::init(r, 1, 0);
            if (s)
                s->trackIds()[0] = uint32_t(kFootfallTrackId);
            return s;
        });
    }

    const AnimRigDef* mRig = nullptr;
    kxtest::StoredBytes mFootfallTrack;
    bool mFootfallRegistered = false;
};

TEST_F(IKNodesEndToEnd, TwoBoneNodePutsTheAnkleOnTheTargetAcrossTheReach)
{
    NodeNetworkBuilder b;
    const uint16_t target = b.controlVector3("target", Vector3(0, 0.5f, 0));
    const uint16_t leg =
        b.ikNode("leg", 0, fn::kTwoBoneIK, fn::kConnTwoBoneIK, {target, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    b.tie(leg, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF,
          kxtest::fixedRecord<AttribDataTwoBoneIKSetup>([](auto& s) { s.m_midJointRotationAxis = Vector3(1, 0, 0); }));
    b.tie(leg, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, 0,
          kxtest::fixedRecord<AttribDataTwoBoneIKChain>([](auto& c) { c.m_endJointIndex = kAnkle; }));
    b.clip("clip", leg, 0, mRig);
    ASSERT_NO_FATAL_FAILURE(instantiate(b));

    // The hip is at (0, 1, 0); the leg reaches from 0.1 to 0.9 from it.
    const Vector3 hip(0, 1, 0);
    const Vector3 dirs[] = {Vector3(0, -1, 0), Vector3(0.3f, -1, 0.4f), Vector3(-0.5f, -0.2f, 1), Vector3(1, 0.5f, 0),
                            Vector3(0, 0.2f, -1)};
    for (const Vector3& dir : dirs)
        for (float dist : {0.15f, 0.4f, 0.7f, 0.88f}) {
            const Vector3 t = hip + ik::normalisedOr(dir, ik::xAxis()) * dist;
            ASSERT_NO_FATAL_FAILURE(setVector(target, t));
            ASSERT_NO_FATAL_FAILURE(step(1.0f / 30.0f));
            QVP::DataBuffer* out = output();
            ASSERT_NE(out, nullptr);
            ASSERT_LT(ik::length(charPos(out, kHip) - hip), 1e-4f);
            const Vector3 ankle = charPos(out, kAnkle);
            EXPECT_LT(ik::length(ankle - t), 1e-4f) << dist << " toward " << dir.x << "," << dir.y << "," << dir.z
                                                    << ": ankle at " << ankle.x << "," << ankle.y << "," << ankle.z;
        }
}

TEST_F(IKNodesEndToEnd, HeadLookTurnsTheLineOfSightOntoTheTarget)
{
    NodeNetworkBuilder b;
    const uint16_t weight = b.controlFloat("weight", 1.0f);
    const uint16_t target = b.controlVector3("target", Vector3(1, 1, 1));
    const uint16_t head = b.ikNode("head", 0, fn::kHeadLook, fn::kConnHeadLook, {weight, target});
    b.tie(head, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, kxtest::fixedRecord<AttribDataHeadLookSetup>([](auto& s) {
              s.m_pointingVector = Vector3(0, 0, 1);
              s.m_endEffectorOffset = Vector3(0, 0.05f, 0.02f);
          }));
    b.tie(head, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, 0,
          kxtest::fixedRecord<AttribDataHeadLookChain>([](auto& c) {
              c.m_endJointIndex = kToe;
              c.m_rootJointIndex = kHip;
          }));
    b.clip("clip", head, 0, mRig);
    ASSERT_NO_FATAL_FAILURE(instantiate(b));

    for (const Vector3& t : {Vector3(2, 0.5f, 3), Vector3(-3, 1, 1), Vector3(0.5f, -1, 4), Vector3(1, 3, -2)}) {
        ASSERT_NO_FATAL_FAILURE(setVector(target, t));
        ASSERT_NO_FATAL_FAILURE(step(1.0f / 30.0f));
        QVP::DataBuffer* out = output();
        ASSERT_NE(out, nullptr);
        const auto m =
            miss(charPos(out, kToe, Vector3(0, 0.05f, 0.02f)), ik::rotate(charRot(out, kToe), Vector3(0, 0, 1)), t);
        EXPECT_LT(m.first, 1e-3f) << t.x << "," << t.y << "," << t.z;
        EXPECT_TRUE(m.second) << t.x << "," << t.y << "," << t.z;
    }
    // At weight 0 the pose is the clip's.
    ASSERT_NO_FATAL_FAILURE(setControl(weight, 0.0f));
    ASSERT_NO_FATAL_FAILURE(step(1.0f / 30.0f));
    QVP::DataBuffer* out = output();
    ASSERT_NE(out, nullptr);
    for (uint32_t c = 0; c < 4; ++c)
        EXPECT_NEAR(std::fabs(ik::jointQuat(out, c + 1).dot(limbQuat(c))), 1.0f, 1e-4f) << "bone " << c + 1;
}

TEST_F(IKNodesEndToEnd, GunAimTurnsTheBarrelOntoAReachableTarget)
{
    NodeNetworkBuilder b;
    const uint16_t target = b.controlVector3("target", Vector3(1, 1, 1));
    const uint16_t aim = b.ikNode("aim", 0, fn::kGunAim, fn::kConnGunAim, {target, 0xFFFF});
    static const Vector3 kBarrel(0.05f, 0.02f, 0.1f), kPointing(0, 0, 1);
    b.tie(aim, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, 0, kxtest::fixedRecord<AttribDataGunAimIKChain>([](auto& c) {
              c.m_barrelOffset = kBarrel;
              c.m_pointingVector = kPointing;
              c.m_primaryArmHingeAxis = Vector3(0, 1, 0);
              c.m_gunJointIndex = kToe;
              c.m_spineRootJointIndex = kHip;
              c.m_spineEndJointIndex = kHip;
              c.m_primaryArmEndJointIndex = kToe;
          }));
    b.clip("clip", aim, 0, mRig);
    ASSERT_NO_FATAL_FAILURE(instantiate(b));

    for (const Vector3& t : {Vector3(1, 0.5f, 3), Vector3(-2, 1, 2), Vector3(0.5f, -1, 4)}) {
        ASSERT_NO_FATAL_FAILURE(setVector(target, t));
        ASSERT_NO_FATAL_FAILURE(step(1.0f / 30.0f));
        QVP::DataBuffer* out = output();
        ASSERT_NE(out, nullptr);
        const auto m = miss(charPos(out, kToe, kBarrel), ik::rotate(charRot(out, kToe), kPointing), t);
        EXPECT_LT(m.first, 1e-3f) << t.x << "," << t.y << "," << t.z;
        EXPECT_TRUE(m.second) << t.x << "," << t.y << "," << t.z;
    }
}

TEST_F(IKNodesEndToEnd, FootLockHoldsTheAnkleThroughTheFootfallThenCatchesUp)
{
    NodeNetworkBuilder b;
    const uint16_t foot = b.ikNode("foot", 0, fn::kLockFoot, fn::kConnLockFoot, {0xFFFF, 0xFFFF});
    b.tie(foot, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF,
          kxtest::fixedRecord<AttribDataLockFootSetup>(kxtest::walkingFootLock));
    b.tie(foot, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, 0,
          kxtest::fixedRecord<AttribDataLockFootChain>([](auto& c) {
              c.m_ankleIndex = kAnkle;
              c.m_footfallEventID = kFootfallId;
          }));
    const uint16_t clip = b.clip("clip", foot, 0, mRig);
    ASSERT_NO_FATAL_FAILURE(footfallCurve(b, clip));
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    ASSERT_TRUE(
        mNet->addPostUpdateAccessAttrib({mNet->getRootNodeID(), 0xFFFF, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM,
                                         0xFFFF, AttribAddress::kAnyValidFrame},
                                        1, true));

    // The character's place in the world from the trajectory deltas; the
    // ankle where the clip alone puts it, in character space.
    Quat walkedQ(0, 0, 0, 1);
    Vector3 walkedP(0, 0, 0);
    auto world = [&](const Vector3& p) { return ik::rotate(walkedQ, p) + walkedP; };
    const Quat hipQ = limbQuat(0), kneeQ = hipQ * limbQuat(1);
    const Vector3 animAnkle = kLimbPos[0] + ik::rotate(hipQ, kLimbPos[1]) + ik::rotate(kneeQ, kLimbPos[2]);

    Vector3 held(0, 0, 0);
    bool holding = false, freed = false;
    uint32_t heldFrames = 0;
    float gap = 1e9f;
    for (int frame = 0; frame < 56 && !freed; ++frame) {
        ASSERT_NO_FATAL_FAILURE(step(1.0f / 30.0f));
        NodeBinEntry* d = mNet->getRootOutput(ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
        ASSERT_NE(d, nullptr);
        const auto* delta = static_cast<const AttribDataTrajectoryDeltaTransform*>(d->m_attribDataHandle.m_attribData);
        walkedP = walkedP + ik::rotate(walkedQ, delta->m_deltaPos);
        walkedQ = walkedQ * delta->m_deltaAtt;
        QVP::DataBuffer* out = output();
        ASSERT_NE(out, nullptr);
        const float fraction = sampleTime(clip) / 2.0f;
        const Vector3 ankle = world(charPos(out, kAnkle));
        const float fromClip = ik::length(ankle - world(animAnkle));
        if (fraction > 0.195f && fraction < 0.495f) {
            if (!holding) {
                held = ankle;
                holding = true;
            } else {
                EXPECT_LT(ik::length(ankle - held), 1e-4f) << "frame " << frame << " at " << fraction;
                ++heldFrames;
            }
        } else if (holding && fraction > 0.505f) {
            // Catching up: the gap to the clip's ankle closes every frame
            // until the foot is free and the pose is the clip's again.
            EXPECT_LT(fromClip, gap) << "frame " << frame;
            gap = fromClip;
            freed = fromClip < 1e-3f;
        } else if (!holding) {
            EXPECT_LT(fromClip, 1e-3f) << "a free foot follows the clip, frame " << frame;
        }
    }
    EXPECT_GT(heldFrames, 12u);
    EXPECT_TRUE(freed);
}

// A two-bone chain that does not fit the rig of its set is refused when the
// definition is located, naming the node.
TEST_F(IKNodesEndToEnd, AChainThatDoesNotFitTheRigIsRefusedNamingTheNode)
{
    auto leg = [&](uint32_t end, const AnimRigDef* rig) {
        NodeNetworkBuilder b;
        const uint16_t n = b.ikNode("left leg", 0, fn::kTwoBoneIK, fn::kConnTwoBoneIK, {});
        b.tie(n, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, kxtest::fixedRecord<AttribDataTwoBoneIKSetup>([](auto& s) {
                  s.m_midJointRotationAxis = Vector3(1, 0, 0);
              }));
        b.tie(n, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, 0, [end](auto& r) {
            AttribDataTwoBoneIKChain* a = AttribDataTwoBoneIKChain::init(r, 0);
            if (a)
                a->m_endJointIndex = end;
            return a;
        });
        b.clip("clip", n, 0, rig);
        return b;
    };
    const struct {
        const char* what;
        uint32_t end;
        const AnimRigDef* rig;
    } refused[] = {{"the flat rig: the ankle's grandparent is joint 0", kAnkle, kxtest::NodeAssets::rig()},
                   {"an end past the rig", 9, mRig},
                   {"the knee as the end: the chain's root would be joint 0", kKnee, mRig}};
    for (const auto& c : refused) {
        NodeNetworkBuilder b = leg(c.end, c.rig);
        ASSERT_TRUE(b.ok());
        EXPECT_FALSE(locate(b)) << c.what;
        const std::string why = NetworkDef::getLocateFailure();
        EXPECT_NE(why.find("(left leg)"), std::string::npos) << c.what << ": " << why;
        EXPECT_NE(why.find("IK chain does not fit"), std::string::npos) << c.what << ": " << why;
    }
    // The set-up is needed too.
    NodeNetworkBuilder noSetup = leg(kAnkle, mRig);
    auto& ties = noSetup.spec().ties;
    ties.erase(std::remove_if(ties.begin(), ties.end(),
                              [](const auto& t) { return t.semantic == ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF; }),
               ties.end());
    EXPECT_FALSE(locate(noSetup));
    EXPECT_NE(std::string(NetworkDef::getLocateFailure()).find("(left leg)"), std::string::npos);

    // And a child whose pose it works on.
    NodeNetworkBuilder noChild = leg(kAnkle, mRig);
    kxtest::NodeSpec& n = noChild.spec().nodes[1];
    n.children.clear();
    for (uint16_t sem : {ATTRIB_SEMANTIC_UPDATE_TIME_POS, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM,
                         ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER})
        n.queuingIds[sem] = 0;
    noChild.spec().nodes[2].parent = 0xFFFF;
    EXPECT_FALSE(locate(noChild));
    EXPECT_NE(std::string(NetworkDef::getLocateFailure()).find("(left leg): an IK node needs a child"),
              std::string::npos)
        << NetworkDef::getLocateFailure();

    NodeNetworkBuilder fits = leg(kAnkle, mRig);
    EXPECT_TRUE(locate(fits)) << NetworkDef::getLocateFailure();
}

} // namespace

} // namespace ik_nodes_end_to_end_test
