// One stored network per node type of the node library, each located,
// instantiated and stepped through changing control values; with
// KX_NETWORK_SEED_DIR set the networks are also written there, as the seeds
// of the network fuzz target (which registers the same assets).
#include "KxNodeFixture.h"
#include "KxStateMachineWriter.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxCharacterControl.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeRegistration.h"
#include "kxPhysicsNull.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace network_seeds_test {

namespace {

using namespace KX;
using kxtest::NodeNetworkBuilder;
namespace fn = kxtest::fn;

// The name serves as trace label and, after "node_", as file name, so it must be unique and fit
// for a path. The builder function receives the fixture's rig; the IK seeds ignore it and use the
// limb rig for their clips.
struct Seed {
    const char* name;
    std::function<void(NodeNetworkBuilder&, const AnimRigDef*)> build;
};

// Adds a one-input operator with its operation record and returns the node id, so a call can stand
// directly in another node's input list. The record is tied with set 0xFFFF, which matches any
// animation set.
uint16_t floatOp(NodeNetworkBuilder& b, uint32_t type, uint16_t in)
{
    const uint16_t n = b.floatOperator("op", fn::kImmOpFloat, {in});
    b.tie(n, ATTRIB_SEMANTIC_FLOAT_OPERATION, 0xFFFF,
          [&](auto& r) { return AttribDataFloatOperation::init(r, type, 0); });
    return n;
}

// The IK nodes play on the limb rig (root, then bones 1 to 4 in a line).
const Seed kSeeds[] = {
    {"ik_two_bone",
     [](NodeNetworkBuilder& b, const AnimRigDef*) {
         const uint16_t target = b.controlVector3("target", QVP::Vector3(0.1f, 0.4f, 0.2f, 0));
         // Inputs are given by position, in the order the connection table expects; 0xFFFF fills
         // those this seed leaves unconnected. Controls are created first because the node needs
         // their ids.
         const uint16_t ik = b.ikNode("leg", 0, fn::kTwoBoneIK, fn::kConnTwoBoneIK,
                                      {target, 0xFFFF, 0xFFFF, b.controlFloat("weight", 0.8f), 0xFFFF});
         b.tie(ik, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF,
               kxtest::fixedRecord<AttribDataTwoBoneIKSetup>(
                   [](auto& s) { s.m_midJointRotationAxis = QVP::Vector3(1, 0, 0, 0); }));
         // The joint index belongs to a rig, so it is tied to animation set 0, while the setup
         // above holds for any set. End joint 3 on the limb line gives the two bones 1 to 2 and 2
         // to 3.
         b.tie(ik, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, 0,
               kxtest::fixedRecord<AttribDataTwoBoneIKChain>([](auto& c) { c.m_endJointIndex = 3; }));
         b.clip("clip", ik, 0, kxtest::NodeAssets::limbRig());
     }},
    {"ik_head_look",
     [](NodeNetworkBuilder& b, const AnimRigDef*) {
         // Here the weight comes before the target, the reverse of the gun aim seed. A braced list
         // is evaluated left to right, so the weight control is also created first.
         const uint16_t ik = b.ikNode("head", 0, fn::kHeadLook, fn::kConnHeadLook,
                                      {b.controlFloat("weight", 1.0f), b.controlVector3("target", {2, 1, 3, 0})});
         b.tie(ik, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, kxtest::fixedRecord<AttribDataHeadLookSetup>([](auto& s) {
                   s.m_pointingVector = QVP::Vector3(0, 0, 1, 0);
                   s.m_bias = 0.3f;
               }));
         b.tie(ik, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, 0,
               kxtest::fixedRecord<AttribDataHeadLookChain>([](auto& c) {
                   // Joints 2 to 4 of the limb line form the chain, leaving the root and joint 1
                   // outside it.
                   c.m_endJointIndex = 4;
                   c.m_rootJointIndex = 2;
               }));
         b.clip("clip", ik, 1, kxtest::NodeAssets::limbRig());
     }},
    {"ik_gun_aim",
     [](NodeNetworkBuilder& b, const AnimRigDef*) {
         const uint16_t ik = b.ikNode("aim", 0, fn::kGunAim, fn::kConnGunAim,
                                      {b.controlVector3("target", {1, 2, 4, 0}), b.controlFloat("weight", 0.7f)});
         b.tie(ik, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, 0,
               kxtest::fixedRecord<AttribDataGunAimIKChain>([](auto& c) {
                   c.m_barrelOffset = QVP::Vector3(0.05f, 0.02f, 0.1f, 0);
                   c.m_pointingVector = QVP::Vector3(0, 0, 1, 0);
                   c.m_primaryArmHingeAxis = QVP::Vector3(0, 1, 0, 0);
                   c.m_gunJointIndex = 4;
                   c.m_spineRootJointIndex = 1;
                   // Root and end are both joint 1, so the spine is a single joint, and the arm
                   // ends at joint 4, which is also the gun joint.
                   c.m_spineEndJointIndex = 1;
                   c.m_primaryArmEndJointIndex = 4;
               }));
         b.clip("clip", ik, 2, kxtest::NodeAssets::limbRig());
     }},
    {"ik_lock_foot",
     [](NodeNetworkBuilder& b, const AnimRigDef*) {
         const uint16_t ik =
             b.ikNode("foot", 0, fn::kLockFoot, fn::kConnLockFoot, {b.controlFloat("weight", 1.0f), 0xFFFF});
         b.tie(ik, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF,
               kxtest::fixedRecord<AttribDataLockFootSetup>(kxtest::walkingFootLock));
         b.tie(ik, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, 0,
               kxtest::fixedRecord<AttribDataLockFootChain>([](auto& c) {
                   c.m_ankleIndex = 3;
                   c.m_footfallEventID = 2;
               }));
         b.clip("clip", ik, 3, kxtest::NodeAssets::limbRig());
     }},
    {"clip", [](NodeNetworkBuilder& b, const AnimRigDef* rig) { b.clip("clip", 0, 0, rig); }},
    {"blend2_operators",
     [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
         const uint16_t x = b.controlFloat("x", 0.5f), y = b.controlFloat("y", 2.0f);
         // The operators form one line: x and y feed "two", then a one-input operation, noise and
         // smoothing. The result is packed into a vector, taken out again and used as the blend
         // weight, so a single step of the blend evaluates all of them.
         const uint16_t two = b.floatOperator("two", fn::kImm2Float, {x, y});
         b.tie(two, ATTRIB_SEMANTIC_2_FLOAT_OPERATION, 0xFFFF,
               [](auto& r) { return AttribData2FloatOperation::init(r, 2, 0); });
         const uint16_t noise = b.floatOperator("noise", fn::kImmNoise, {floatOp(b, 1, two)});
         b.tie(noise, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF,
               [](auto& r) { return AttribDataNoiseGenDef::init(r, 11, 2.0f, 0); });
         const uint16_t smooth = b.floatOperator("smooth", fn::kImmSmooth, {noise});
         b.tie(smooth, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF,
               [](auto& r) { return AttribDataSmoothFloatOperation::init(r, 0.3f, 0); });
         const uint16_t vec = b.floatOperator("vec", 0, {x, y, smooth});
         // The node is created with function id 0 and gets its function under the vector semantic
         // instead, since its output is a vector and not a float.
         b.node(vec).immediateIds[ATTRIB_SEMANTIC_CP_VECTOR3] = fn::kImmFloatsToVec;
         const uint16_t z = b.floatOperator("z", fn::kImmVecToFloat, {vec});
         // Index 2 selects the third component. The vector was filled from x, y and smooth, so the
         // blend is driven by the smoothed noise.
         b.tie(z, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, [](auto& r) { return AttribDataUInt::init(r, 2, 0); });
         const uint16_t blend = b.blend2("blend", 0, z);
         b.clip("a", blend, 0, rig);
         b.clip("b", blend, 1, rig);
     }},
    {"blend2opt",
     [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
         // The blend range is 0 to 1, while the test drives x from -0.5 to 1.9, so frames fall
         // below, inside and above it.
         const uint16_t blend = b.blend2("blend", 0, b.controlFloat("x", 0.0f), 0.0f, 1.0f, true);
         b.clip("a", blend, 0, rig);
         b.clip("b", blend, 1, rig);
     }},
    {"blendN",
     [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
         // Four children at weights 0 to 3. The driven x reaches 1.9 at most, so it falls below
         // the first weight, between 0 and 1, and between 1 and 2, but never past 2.
         const uint16_t blend = b.blendN("blendN", 0, b.controlFloat("x", 1.5f), {0.0f, 1.0f, 2.0f, 3.0f});
         for (uint32_t k = 0; k < 4; ++k)
             b.clip("clip", blend, k, rig);
     }},
    {"feather",
     [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
         const uint16_t blend = b.feather("feather", 0, b.controlFloat("x", 0.5f), {1.0f, 0.0f, 0.5f});
         b.clip("a", blend, 0, rig);
         b.clip("b", blend, 1, rig);
     }},
    {"blend2sync",
     [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
         const uint16_t blend = b.blend2SyncEvents("blend", 0, b.controlFloat("x", 0.5f));
         b.clip("a", blend, 0, rig);
         // The second clip hangs under a mirror node, so the synchronised blend has one direct
         // clip and one behind a filter.
         const uint16_t m = b.mirror("mirror", blend);
         b.clip("b", m, 1, rig);
     }},
    {"sequence",
     [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
         const uint16_t s = b.sequence("sequence", 0, true);
         for (uint32_t k = 0; k < 3; ++k)
             b.clip("clip", s, k, rig, false);
     }},
    {"switch",
     [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
         const uint16_t s = b.switchNode("switch", 0, b.controlFloat("w", 0.3f), false);
         for (uint32_t k = 0; k < 4; ++k)
             b.clip("clip", s, k, rig, false);
     }},
    {"mirror", [](NodeNetworkBuilder& b, const AnimRigDef* rig) { b.clip("clip", b.mirror("mirror", 0), 2, rig); }},
    {"state_machine",
     [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
         kxtest::fuzzStateMachineNetwork(b, rig, kxtest::seedMachineDef(), kxtest::seedTransitDef());
     }},
    {"state_machine_sync_start",
     [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
         // 3 is the method that the state machine test below lists as sync_start; the rest of the
         // network is the same as in the seed above.
         kxtest::fuzzStateMachineNetwork(b, rig, kxtest::seedMachineDef(), kxtest::seedTransitDef(3));
     }},
    {"time_filters",
     [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
         const uint16_t speed = b.controlFloat("speed", 1.5f), at = b.controlFloat("at", 0.25f);
         // Two branches under one blend: bind pose, bone filter and play speed above clip "a";
         // global time and single frame above clip "b". Parents are made before children because
         // each child is given its parent's id.
         const uint16_t blend = b.blend2("blend", 0, b.controlFloat("x", 0.5f));
         const uint16_t bind = b.bindPose("bind", blend);
         const uint16_t filter = b.boneFilter("filter", bind, {0, 2});
         b.clip("a", b.playSpeed("speed", filter, speed), 0, rig);
         const uint16_t global = b.globalTime("global", blend);
         b.clip("b", b.singleFrame("frame", global, at), 1, rig);
     }},
    {"closest_anim",
     [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
         const uint16_t s = b.switchNode("switch", 0, b.controlFloat("w", 0.3f), false);
         b.clip("lead", s, 0, rig);
         // The closest-animation node shares a switch with a lead clip instead of being the root,
         // so whether it is used depends on the control w. Its own clips start at 1, as the lead
         // already uses 0.
         const uint16_t c = b.closestAnim("closest", s, false,
                                          [](AttribDataClosestAnimSetup& k) { k.m_blendDurationFraction = 0.2f; });
         for (uint32_t k = 1; k < 4; ++k)
             b.clip("clip", c, k, rig);
     }},
    {"closest_anim_velocity",
     [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
         const uint16_t s = b.switchNode("switch", 0, b.controlFloat("w", 0.3f), false);
         b.clip("lead", s, 2, rig);
         // The same layout as the previous seed with the third argument true and root rotation
         // alignment turned off; the lead uses clip 2, so it differs from candidates 0 and 1.
         const uint16_t c =
             b.closestAnim("closest", s, true, [](AttribDataClosestAnimSetup& k) { k.m_alignRootRotations = 0; });
         for (uint32_t k = 0; k < 2; ++k)
             b.clip("clip", c, k, rig);
     }},
    {"physics",
     [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
         // Covers both forms of the physics node: with true it has a clip below it, with false it
         // stands without a child.
         const uint16_t blend = b.blend2("blend", 0, b.controlFloat("x", 0.5f));
         b.clip("clip", b.physicsNode("physics", blend, true, 1), 0, rig);
         b.physicsNode("bind", blend, false);
     }},
    {"physics_grouper",
     [](NodeNetworkBuilder& b, const AnimRigDef* rig) {
         const uint16_t g = b.grouper("grouper", 0, {0, 1, 1, 0, 1}, false);
         b.clip("base", g, 0, rig);
         b.clip("override", b.physicsNode("physics", g, true, 0), 1, rig);
     }},
};

using NetworkSeeds = kxtest::NodeNetworkTest;

// Each seed is built, serialised, optionally written out, instantiated, stepped for 24 frames and
// taken down before the next one, since all of them share the fixture's network.
TEST_F(NetworkSeeds, EveryNodeTypeLocatesAndSteps)
{
    const char* dir = std::getenv("KX_NETWORK_SEED_DIR");
    for (const Seed& seed : kSeeds) {
        SCOPED_TRACE(seed.name);
        NodeNetworkBuilder b;
        seed.build(b, mAssets->rig());
        // Checked before the spec is serialised, so a network the builder reports as bad never
        // becomes a seed file.
        ASSERT_TRUE(b.ok());
        const std::vector<uint8_t> bytes = kxtest::writeNetworkDef(b.spec());
        if (dir) {
            const std::string path = std::string(dir) + "/node_" + seed.name;
            FILE* f = std::fopen(path.c_str(), "wb");
            // fopen creates no directories: the one named by the variable must exist already, or
            // the test stops here.
            ASSERT_NE(f, nullptr) << path;
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
            std::fclose(f);
        }
        // A fatal failure inside a helper returns only from that helper; this wrapper ends the
        // test too, so the code below does not go on without a network.
        ASSERT_NO_FATAL_FAILURE(instantiate(b));
        uint16_t cps[16];
        const uint32_t numCps = mRecord->def()->getControlParameterNodeIDs(cps, 16);
        for (int frame = 0; frame < 24; ++frame) {
            for (uint32_t i = 0; i < numCps; ++i) {
                // Seven values repeat: -0.5, -0.1, 0.3, 0.7, 1.1, 1.5, 1.9. Over 24 frames that
                // makes three full rounds and three frames more. They are set before the step, so
                // the float and vector defaults given in the seeds are replaced before the first
                // frame.
                const float v = float(frame % 7) * 0.4f - 0.5f;
                const uint32_t type = mRecord->def()->getNodeDef(cps[i])->getNodeTypeID();
                // Type 21 takes a vector, so one value is spread over three components: 0.3
                // becomes (0.3, 0.7, 0.6). Types other than 21 and 23 are set as floats.
                if (type == 21)
                    ASSERT_NO_FATAL_FAILURE(setVector(cps[i], QVP::Vector3(v, 1.0f - v, 2.0f * v, 0)));
                else if (type == 23)
                    continue; // a bool control keeps its default
                else
                    ASSERT_NO_FATAL_FAILURE(setControl(cps[i], v));
            }
            ASSERT_NO_FATAL_FAILURE(step()) << "frame " << frame;
            EXPECT_NE(mNet->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER), nullptr) << "frame " << frame;
        }
        // Deletes the root's instance through its own node definition while the network still
        // exists, so the delete functions run on a network that has been stepped; dropNetwork then
        // removes the rest.
        mRecord->def()->getNodeDef(0)->deleteNodeInstance(mNet, 0, 0);
        dropNetwork();
    }
}

// The seeds of the state-machine fuzz target (with KX_STATEMACHINE_SEED_DIR
// set): a u16 length and the machine's record, a u16 length and the
// transit's, then the sync-event transit's; each one locates and steps
// through its states.
TEST_F(NetworkSeeds, StateMachineSeedsLocateAndChangeState)
{
    const char* dir = std::getenv("KX_STATEMACHINE_SEED_DIR");
    const struct {
        // Also the file name, here without a prefix.
        const char* name;
        // Passed to seedTransitDef to choose how the first transit starts; the sync-event transit
        // is varied separately through the field below.
        uint32_t method;
        std::vector<uint8_t> syncTransit;
    } seeds[] = {
        {"fraction_start", 0, kxtest::seedSyncTransitDef()},
        {"sync_start", 3, kxtest::seedSyncTransitDef()},
        {"sync_plus_index", 4, kxtest::seedSyncTransitDef()},
        {"back_by_event_index", 0, kxtest::seedSyncTransitDef(0, true, 1, true)},
        {"back_by_event_offset", 0, kxtest::seedSyncTransitDef(1)},
    };
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.name);
        const std::vector<uint8_t> machine = kxtest::seedMachineDef(), transit = kxtest::seedTransitDef(seed.method);
        if (dir) {
            std::vector<uint8_t> input;
            for (const std::vector<uint8_t>* part : {&machine, &transit}) {
                // The length goes low byte first: 300 bytes are written as 0x2C, 0x01. Two bytes
                // can hold at most 65535, so a record has to stay within that.
                input.insert(input.end(), {uint8_t(part->size()), uint8_t(part->size() >> 8)});
                input.insert(input.end(), part->begin(), part->end());
            }
            // The last part gets no length, as it simply runs to the end of the input.
            input.insert(input.end(), seed.syncTransit.begin(), seed.syncTransit.end());
            const std::string path = std::string(dir) + "/" + seed.name;
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr) << path;
            EXPECT_EQ(std::fwrite(input.data(), 1, input.size(), f), input.size());
            std::fclose(f);
        }
        NodeNetworkBuilder b;
        kxtest::fuzzStateMachineNetwork(b, mAssets->rig(), machine, transit, seed.syncTransit);
        ASSERT_NO_FATAL_FAILURE(instantiate(b));
        // x above 0.3 for six frames, then below 0: through both transits
        // (0 where the frame is not checked).
        const uint16_t states[] = {2, 4, 4, 4, 3, 3, 5, 5, 5, 5, 0, 0, 0, 2};
        // Frame 0 sets x to 0 and stays in state 2. Frames 1 to 5 set 0.5: transit 4 shows in
        // frames 1 to 3, state 3 in frames 4 and 5. From frame 6 on x is -1: transit 5 shows in
        // frames 6 to 9, frames 10 to 12 are not compared, and frame 13 must be back in state 2.
        for (uint32_t f = 0; f < 14; ++f) {
            // Node 6 is the control x in the network that fuzzStateMachineNetwork builds, and node
            // 1, asked below, is the state machine. A change in the order in which that helper
            // adds nodes has to be followed here and in the states table.
            ASSERT_NO_FATAL_FAILURE(setControl(6, f == 0 ? 0.0f : (f < 6 ? 0.5f : -1.0f)));
            // The fixed step matters: the frames at which the transits end in the table hold for
            // 0.1 per step, and another length would shift them.
            ASSERT_NO_FATAL_FAILURE(step(0.1f));
            // 0 can mark an unchecked frame because it is the root's id, which the table never
            // expects as a state.
            if (states[f])
                EXPECT_EQ(mNet->getStateMachineCurrentStateNodeId(1), states[f]) << "frame " << f;
        }
        // Clears the fixture's network so that the next seed can be instantiated in its place.
        dropNetwork();
    }
}

} // namespace

} // namespace network_seeds_test
