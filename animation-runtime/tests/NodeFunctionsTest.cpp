// The node functions' figures as tables: has-queuing sets, the two-way
// weight and the optimised pass-through band, operator results, the noise
// conversion, the null physics back end and bone-name cleaning; and the
// locate-time check that lets node functions read their definition data
// without a presence test.
#include "KxClipFixtures.h"
#include "KxNodeFixture.h"
#include "KxTestHost.h"
#include "kxAttribDataPhysics.h"
#include "kxCharacterControl.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeRegistration.h"
#include "kxNodes.h"
#include "kxAnimSource.h"
#include "kxPhysicsNull.h"
#include "kxRandom.h"
#include "kxTaskQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace node_functions_test {

namespace {

using namespace KX;
using kxtest::AlignedRecord;
using kxtest::NodeNetworkBuilder;
namespace fn = kxtest::fn;

// Serves both as an input and as the answer for a missing value in readFloat and in the velocity
// lookup below. NaN compares unequal to everything, itself included, so a missing value cannot
// slip through an equality check, and an expected NaN has to be tested with isnan.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(NodeFunctionTables, TwoWayWeightAtBelowAndAboveBothEnds)
{
    // Inside the range the weight is (x - w0) / (w1 - w0), so 0.5 in 0.2..0.7 gives 0.3 / 0.5 =
    // 0.6; outside it the weight is held at 0 or 1. The rows that are not finite use -1..1 because
    // 0 lies in its middle: the expected 0.5 differs from both ends, so an infinity that was
    // merely clamped to 0 or 1 would fail.
    const struct {
        float x, w0, w1, weight;
    } rows[] = {
        {-1.0f, 0.0f, 1.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, 0.0f},
        {0.25f, 0.0f, 1.0f, 0.25f},
        {1.0f, 0.0f, 1.0f, 1.0f},
        {2.0f, 0.0f, 1.0f, 1.0f},
        {0.5f, 0.2f, 0.7f, 0.6f},
        // Reversed range: the weight steps from 0 to 1 at w0.
        {0.5f, 1.0f, 0.0f, 0.0f},
        {1.0f, 1.0f, 0.0f, 1.0f},
        // A range narrower than 0.0001 never divides.
        {0.3f, 0.3f, 0.30005f, 0.0f},
        {0.3f, 0.3f, 0.3f, 0.0f},
        // A control value that is not finite counts as 0.
        {kNaN, -1.0f, 1.0f, 0.5f},
        {kInf, -1.0f, 1.0f, 0.5f},
        {-kInf, -1.0f, 1.0f, 0.5f},
    };
    for (const auto& r : rows)
        EXPECT_NEAR(blend2WeightFromControl(r.x, r.w0, r.w1), r.weight, 1e-6f)
            << "x " << r.x << " range " << r.w0 << ".." << r.w1;
}

TEST(NodeFunctionTables, NoiseIndexConversionIsPinnedForEveryFloat)
{
    // Fractions are cut off, so 3.99 gives 3, while NaN and negative values give 0. 4294967040 is
    // the largest float below 2^32 and still converts exactly; from 2^32 upwards the result stays
    // at 0xFFFFFFFF. The ends need pinning because C++ leaves a plain cast of a float outside the
    // target's range undefined.
    const struct {
        float d;
        uint32_t n;
    } rows[] = {{0.0f, 0},
                {3.99f, 3},
                {4123.5f, 4123},
                {-0.5f, 0},
                {-1e30f, 0},
                {kNaN, 0},
                {4294967040.0f, 4294967040u},
                {4294967296.0f, 0xFFFFFFFFu},
                {1e30f, 0xFFFFFFFFu},
                {kInf, 0xFFFFFFFFu}};
    for (const auto& r : rows)
        EXPECT_EQ(noiseIndexFromFloat(r.d), r.n) << r.d;
}

TEST(NodeFunctionTables, NullBackEndAnswersAndBoneNameCleaning)
{
    // The objects are built directly, with no scene or network behind them, so the answers checked
    // here are what callers get when no physics engine is present: no parts, no names, no
    // reference and zero time steps.
    PhysicsRigDef def;
    PhysicsRig rig;
    CharacterController controller;
    PhysicsSceneNull scene;
    EXPECT_EQ(def.getNumParts(), 0u);
    EXPECT_EQ(def.getPartName(0), nullptr);
    EXPECT_FALSE(rig.isReferenced());
    EXPECT_EQ(rig.getNumParts(), 0u);
    EXPECT_EQ(rig.getPhysicsRigDef(), nullptr);
    // Without a matrix the root starts with 1 in its first diagonal element, as an identity does.
    // With one, the y of 2 put into row 3 comes back, so the given transform is handed through.
    EXPECT_EQ(rig.getRoot(nullptr, 0.1f).m_rows[0].x, 1.0f);
    PhysicsMatrix m = PhysicsMatrix::identity();
    m.m_rows[3] = QVP::Vector3(1, 2, 3, 0);
    EXPECT_EQ(rig.getRoot(&m, 0.1f).m_rows[3].y, 2.0f);
    // Both start at 0, so reading 1 afterwards shows that the call wrote them.
    float a = 0, b = 0;
    controller.getRequestedCharacterControllerProperties(a, b);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_EQ(controller.m_groundContactTime, 0.0f);
    // An arbitrary non-zero start value, so a miss that cleared or overwrote the distance would
    // show. The same two vectors are passed as the ray and as the hit outputs.
    float distance = 7.0f;
    QVP::Vector3 pos(1, 1, 1, 0), normal(2, 2, 2, 0);
    EXPECT_FALSE(scene.castRay(pos, normal, &rig, &controller, distance, pos, normal));
    EXPECT_EQ(distance, 7.0f) << "no hit leaves the outputs alone";
    EXPECT_EQ(scene.getLastPhysicsTimeStep(), 0.0f);
    EXPECT_EQ(scene.getNextPhysicsTimeStep(), 0.0f);

    // Spaces and dots become underscores, while colons and square brackets stay. A hyphen, other
    // punctuation and the bytes of a non-ASCII letter are dropped without a replacement, so a name
    // can end up empty and two different names can clean to the same text.
    const struct {
        const char* name;
        const char* cleaned;
    } names[] = {{"Bip01 L.Thigh", "Bip01_L_Thigh"},
                 {"arm-left", "armleft"},
                 {"ns:bone[2]", "ns:bone[2]"},
                 {"é$%", ""},
                 {"", ""}};
    for (const auto& n : names) {
        char out[256];
        cleanPhysicsBoneName(n.name, out, sizeof(out));
        EXPECT_STREQ(out, n.cleaned);
    }
    // Whatever the length, the buffer's end is never passed.
    const std::string longName(1000, 'x');
    // The buffer has one byte more than the size passed in. That ninth byte holds a marker, so a
    // terminator written one place too far would be noticed. With a size of 8 the result is 7
    // characters and the terminator, and the return value counts the characters only.
    char small[9];
    small[8] = '#';
    EXPECT_EQ(cleanPhysicsBoneName(longName.c_str(), small, 8), 7u);
    EXPECT_STREQ(small, "xxxxxxx");
    EXPECT_EQ(small[8], '#');
    char big[256];
    EXPECT_EQ(cleanPhysicsBoneName(longName.c_str(), big, sizeof(big)), 255u);
}

// Nodes in a located, instantiated network.
class NodeFunctions : public kxtest::NodeNetworkTest {
protected:
    // A blend of two clips on control parameter "x" (node 1).
    NodeNetworkBuilder blendNetwork()
    {
        // Ids follow the order in which nodes are added, after the network node 0: the control is
        // 1, the blend 2, "walk" 3 and "run" 4. Tests below use 3 and 4 as plain numbers, so
        // another node added ahead of the clips here would shift them.
        NodeNetworkBuilder b;
        mX = b.controlFloat("x", 0.0f);
        mBlend = b.blend2("blend", 0, mX);
        b.clip("walk", mBlend, 0, mAssets->rig());
        b.clip("run", mBlend, 1, mAssets->rig());
        return b;
    }
    float readFloat(uint16_t node)
    {
        // The value is evaluated on demand for the frame the network is in now, so a test sets its
        // controls and steps before it reads. Operator nodes that nothing in the blend depends on
        // are evaluated through this call.
        const AttribAddress a{node, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, mNet->getCurrentFrameNo()};
        const AttribData* d = mNet->updateAttributeImmediate(a, 0);
        EXPECT_NE(d, nullptr);
        return d ? static_cast<const AttribDataFloat*>(d)->m_value : kNaN;
    }
    // Filled in while a test builds its network and read afterwards. A test that builds its own
    // network instead of calling blendNetwork assigns them itself.
    uint16_t mX = 0, mBlend = 0;
};

// A has-queuing function answers with the id of the node that will queue a semantic, or 0xFFFF
// when there is none. The clip covers more semantics than the blend, and for both nodes the answer
// must be the same whether the question comes from the parent or not.
TEST_F(NodeFunctions, HasQueuingSetsOfTheClipAndTheTwoWayBlend)
{
    NodeNetworkBuilder b = blendNetwork();
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    NodeDef* clip = mRecord->def()->getNodeDef(3);
    NodeDef* blend = mRecord->def()->getNodeDef(mBlend);
    // Semantic 0 is in neither set: neither node queues the time update itself, so the answer is
    // 0xFFFF for both.
    for (uint16_t s = 0; s <= ATTRIB_SEMANTIC_PLAYBACK_POS_INIT; ++s) {
        const bool clipHas = s == 1 || s == 2 || s == 3 || s == 4 || s == 6 || s == 7 || s == 11 || s == 12 || s == 13;
        const bool blendHas = s == 2 || s == 6 || s == 7 || s == 12;
        for (bool fromParent : {false, true}) {
            EXPECT_EQ(nodeAnimSyncEventsHasQueuingFunctionForSemantic(fromParent, s, clip, mNet), clipHas ? 3 : 0xFFFF)
                << s;
            EXPECT_EQ(nodeBlend2HasQueuingFunctionForSemantic(fromParent, s, blend, mNet), blendHas ? mBlend : 0xFFFF)
                << s;
        }
    }
}

TEST_F(NodeFunctions, AClipUnderATimeDrivenParentQueuesTheTimeTasks)
{
    NodeNetworkBuilder b = blendNetwork();
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    ASSERT_NO_FATAL_FAILURE(step());
    // The blend answers no sync-event position, so both clips are driven by
    // time: task 0 and the events task that also samples duration events.
    for (uint16_t clip : {3, 4}) {
        // The bin still lists the tasks queued for the node during the frame just run, so the
        // choice between driving by time and driving by sync events can be read back after the
        // step.
        const NodeBin* bin = mNet->getNodeBin(clip);
        EXPECT_NE(bin->findQueuedTask(CoreTaskIDs::TaskAnimSyncEventsUpdateTimePos), nullptr);
        EXPECT_EQ(bin->findQueuedTask(CoreTaskIDs::TaskAnimSyncEventsUpdateSyncEventPos), nullptr);
        EXPECT_NE(bin->findQueuedTask(13), nullptr);
        EXPECT_NE(bin->findQueuedTask(CoreTaskIDs::TaskSampleTransformsFromAnimSourceZNA), nullptr);
        EXPECT_NE(bin->findQueuedTask(7), nullptr) << "the ZNA trajectory task";
    }
}

TEST_F(NodeFunctions, TheOptimisedFormCopiesTheChildAControlValueAtAnEndSelects)
{
    NodeNetworkBuilder b;
    mX = b.controlFloat("x", 0.0f);
    mBlend = b.blend2("blend", 0, mX, 0.0f, 1.0f, true);
    b.clip("walk", mBlend, 0, mAssets->rig());
    b.clip("run", mBlend, 1, mAssets->rig());
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    // The selected child is given by its node id, and 0xFFFF means that both are blended. The
    // range is 0..1, so the weight equals x: 0.00005 is close enough to 0 to select "walk", 0.0002
    // no longer is, and 0.99995 selects "run". NaN counts as 0 and so selects "walk".
    const struct {
        float x;
        uint16_t selected;
    } rows[] = {{-1.0f, 3}, {0.00005f, 3}, {0.0002f, 0xFFFF}, {0.5f, 0xFFFF}, {0.99995f, 4}, {3.0f, 4}, {kNaN, 3}};
    for (const auto& r : rows) {
        setControl(mX, r.x);
        ASSERT_NO_FATAL_FAILURE(step());
        NodeDef* blend = mRecord->def()->getNodeDef(mBlend);
        EXPECT_EQ(nodeBlend2OptGetNodeIDIfOnlyOneActive(blend, mNet), r.selected) << r.x;
        const NodeBin* bin = mNet->getNodeBin(mBlend);
        // One of the two tasks is queued in each row and the other is not: 20 when a single child
        // is selected, 19 when the two are really blended. For x = 0.5 that means 19 is present
        // and 20 absent.
        EXPECT_EQ(bin->findQueuedTask(20) != nullptr, r.selected != 0xFFFF) << r.x;
        EXPECT_EQ(bin->findQueuedTask(19) != nullptr, r.selected == 0xFFFF) << r.x;
        // The shortcut concerns the transforms only. Neither child is deactivated, so a weight
        // moving away from an end finds both of them already running.
        EXPECT_EQ(mNet->getActiveNodeConnections(mBlend)->m_numActiveChildNodes, 2u) << "both children stay active";
    }
}

TEST_F(NodeFunctions, AQueuingFunctionWithoutItsBlendWeightFailsTheFrame)
{
    // There is deliberately no step after instantiating. The update connections pass is what
    // creates the weight entry the queuing function looks for, so a step here would remove the
    // condition under test.
    NodeNetworkBuilder b = blendNetwork();
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    // Queued before the blend's update connections ever ran: no weight entry.
    TaskQueue* queue = mNet->getTaskQueue();
    Task* root = queue->createNewRootTaskOnQueue(CoreTaskIDs::TaskEmptyTask, 0, 1, false, false);
    ASSERT_NE(root, nullptr);
    root->params()[0].m_attribAddress = {mBlend, 0xFFFF, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF, 0};
    root->params()[0].m_taskParamFlags = TaskParameter::kInput;
    Dependencies deps;
    (void)nodeBlend2QueueBlend2TransformBuffsInterpAttInterpPos(mRecord->def()->getNodeDef(mBlend), queue, mNet, &deps,
                                                                root, &root->params()[0]);
    // The failure is recorded on the network and the call's return value is ignored. This has to
    // be an ASSERT because the next line builds a string from the pointer, and a null pointer
    // there would be undefined behaviour.
    ASSERT_NE(mNet->getUpdateFailure(), nullptr);
    EXPECT_NE(std::string(mNet->getUpdateFailure()).find("blend weight"), std::string::npos);
    (void)queue->releaseTasks();
}

TEST_F(NodeFunctions, OperatorsComputeEveryTypeOnDemand)
{
    NodeNetworkBuilder b = blendNetwork();
    const uint16_t y = b.controlFloat("y", 0.0f);
    struct Op {
        uint16_t node;
        std::function<float(float, float)> expect;
    };
    // Pairs each operator node with the function that computes its expected value from x and y.
    // The list is filled while the network is being built and walked once per input pair after it
    // is instantiated.
    std::vector<Op> ops;
    // Adds an operator that reads x alone. The expected function is captured by value because it
    // is stored in ops and called long after this lambda has returned; a reference would dangle.
    auto one = [&](uint32_t type, std::function<float(float)> f) {
        const uint16_t n = b.floatOperator("one", fn::kImmOpFloat, {mX});
        b.tie(n, ATTRIB_SEMANTIC_FLOAT_OPERATION, 0xFFFF,
              [&](auto& r) { return AttribDataFloatOperation::init(r, type, 0); });
        ops.push_back({n, [f](float x, float) { return f(x); }});
    };
    one(0, [](float x) { return std::sin(x); });
    one(1, [](float x) { return std::cos(x); });
    one(2, [](float x) { return std::tan(x); });
    one(3, [](float x) { return std::exp(x); });
    one(4, [](float x) { return std::log(x); });
    one(5, [](float x) { return std::sqrt(x); });
    one(6, [](float x) { return std::fabs(x); });
    one(7, [](float) { return 0.0f; }); // an unknown type keeps the previous value (0 at first)
    // Adds two nodes for each type: one combines x with y, the other x with the constant 4. At x =
    // 3 and y = 3, type 0 must therefore give 9 from the first and 12 from the second.
    auto two = [&](uint32_t type, std::function<float(float, float)> f) {
        const uint16_t n = b.floatOperator("two", fn::kImm2Float, {mX, y});
        b.tie(n, ATTRIB_SEMANTIC_2_FLOAT_OPERATION, 0xFFFF,
              [&](auto& r) { return AttribData2FloatOperation::init(r, type, 0); });
        ops.push_back({n, f});
        const uint16_t c = b.floatOperator("const", fn::kImmConst, {mX});
        b.tie(c, ATTRIB_SEMANTIC_2_FLOAT_OPERATION, 0xFFFF,
              [&](auto& r) { return AttribData2FloatOperation::init(r, type, 0); });
        b.tie(c, ATTRIB_SEMANTIC_FLOAT_CONST, 0xFFFF, [](auto& r) { return AttribDataFloat::init(r, 4.0f, 0); });
        // The constant form is expected to compute types 0 to 3 only. For types 4 and 5, the
        // smaller and the larger of two, it gives 0, like the unknown type 7 of the one-input
        // operator. The two forms therefore cannot be swapped for every type.
        ops.push_back({c, type < 4 ? std::function<float(float, float)>([f](float x, float) { return f(x, 4.0f); })
                                   : std::function<float(float, float)>([](float, float) { return 0.0f; })});
    };
    two(0, [](float a, float c) { return a * c; });
    two(1, [](float a, float c) { return a + c; });
    two(2, [](float a, float c) { return a / c; });
    two(3, [](float a, float c) { return a - c; });
    two(4, [](float a, float c) { return a > c ? c : a; });
    two(5, [](float a, float c) { return a > c ? a : c; });
    // The inputs are x, y, x, so component 1 is y while 0 and 2 are both x. Reading the middle
    // component wrongly shows whenever x and y differ.
    const uint16_t vec = b.floatOperator("vec", fn::kImmFloatsToVec, {mX, y, mX});
    // This node produces a vector, so its function is moved from the float slot to the vector
    // slot. The component nodes below turn the vector back into floats, which is what readFloat
    // can ask for.
    b.node(vec).immediateIds[ATTRIB_SEMANTIC_CP_FLOAT] = 0;
    b.node(vec).immediateIds[ATTRIB_SEMANTIC_CP_VECTOR3] = fn::kImmFloatsToVec;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint16_t n = b.floatOperator("component", fn::kImmVecToFloat, {vec});
        b.tie(n, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, [&](auto& r) { return AttribDataUInt::init(r, i, 0); });
        ops.push_back({n, [i](float a, float c) { return i == 1 ? c : a; }});
    }
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    // The first pair keeps every function defined, the second makes both inputs equal, so the
    // smaller and the larger coincide, and the third has a negative x, for which the logarithm and
    // the square root are NaN.
    for (const auto& xy : {std::pair{0.5f, 2.0f}, std::pair{3.0f, 3.0f}, std::pair{-2.0f, 1.0f}}) {
        setControl(mX, xy.first);
        setControl(y, xy.second);
        ASSERT_NO_FATAL_FAILURE(step());
        for (const Op& op : ops) {
            const float got = readFloat(op.node), want = op.expect(xy.first, xy.second);
            // A comparison with NaN is false even for two NaNs, so an expected NaN, such as the
            // square root of -2, needs its own branch.
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << "node " << op.node;
            else
                EXPECT_FLOAT_EQ(got, want) << "node " << op.node << " at " << xy.first << ", " << xy.second;
        }
    }
}

TEST_F(NodeFunctions, SmoothingAndNoiseFollowTheirFormulas)
{
    // All five nodes read x and hang off no blend input. They are evaluated only when readFloat
    // asks for them, which lets the test decide exactly which frames count as evaluated.
    NodeNetworkBuilder b = blendNetwork();
    // The smoothing time is 0 here and 0.5 for the next node. The three noise nodes after them
    // differ only in their flags value: 0, 2 and 1.
    const uint16_t smooth = b.floatOperator("smooth", fn::kImmSmooth, {mX});
    b.tie(smooth, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF,
          [](auto& r) { return AttribDataSmoothFloatOperation::init(r, 0.0f, 0); });
    const uint16_t damped = b.floatOperator("damped", fn::kImmSmooth, {mX});
    b.tie(damped, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF,
          [](auto& r) { return AttribDataSmoothFloatOperation::init(r, 0.5f, 0); });
    const uint16_t plain = b.floatOperator("plain", fn::kImmNoise, {mX});
    b.tie(plain, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF,
          [](auto& r) { return AttribDataNoiseGenDef::init(r, 0, 1.0f, 0); });
    const uint16_t triangle = b.floatOperator("triangle", fn::kImmNoise, {mX});
    b.tie(triangle, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF,
          [](auto& r) { return AttribDataNoiseGenDef::init(r, 2, 1.0f, 0); });
    const uint16_t tables = b.floatOperator("tables", fn::kImmNoise, {mX});
    b.tie(tables, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF,
          [](auto& r) { return AttribDataNoiseGenDef::init(r, 1, 1.0f, 0); });
    ASSERT_NO_FATAL_FAILURE(instantiate(b));

    // The first evaluation sets the starting point: both outputs sit at the input, 0, with no
    // velocity. Without it the move to 1 below would have no earlier output to start from.
    setControl(mX, 0.0f);
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(readFloat(smooth), 0.0f);
    EXPECT_EQ(readFloat(damped), 0.0f);
    setControl(mX, 1.0f);
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_FLOAT_EQ(readFloat(smooth), 1.0f) << "T = 0 follows the input";
    // The expected damping is worked out by hand for a smoothing time of 0.5 and a step of 0.1.
    // omega is 2 / 0.5 = 4, k is 0.4 and e is 1 / 1.49184, about 0.6703. The change is -1 and temp
    // is -0.4, so the output is 1 - 1.4 * 0.6703, about 0.0616: only a small part of the way to 1
    // after one frame.
    const float omega = 4.0f, k = omega * 0.1f, e = 1.0f / (1.0f + k + 0.48f * k * k + 0.235f * k * k * k);
    const float change = 0.0f - 1.0f, temp = omega * change * 0.1f;
    EXPECT_FLOAT_EQ(readFloat(damped), 1.0f + (change + temp) * e);
    // Reads the velocity a smoothing node keeps between frames from its bin entry. It asks for any
    // valid frame because the state must be found whichever frame wrote it, and it does not
    // trigger an evaluation.
    auto velocity = [&](uint16_t node) {
        NodeBinEntry* v = mNet->getAttribDataNodeBinEntry(
            {node, 0xFFFF, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, 0xFFFF, AttribAddress::kAnyValidFrame});
        return v ? static_cast<AttribDataSmoothFloatOperation*>(v->m_attribDataHandle.m_attribData)->m_value : kNaN;
    };
    EXPECT_FLOAT_EQ(velocity(smooth), 10.0f) << "(1 - 0) / 0.1";
    // After a frame without evaluation the output restarts at the input;
    // the velocity carries on.
    const float v = velocity(damped);
    // The previous velocity was 0, so the new one is 0.4 * 4 * e, about 1.0725. It is read now,
    // before the next evaluation replaces it, because the restart below depends on it.
    EXPECT_FLOAT_EQ(v, (omega * change * 0.1f * -omega + 0.0f) * e + 0.0f * e);
    setControl(mX, 0.25f);
    // Two steps with no read between them leave a whole frame in which the damped node was not
    // evaluated. With a single step it would have gone on from its old output.
    ASSERT_NO_FATAL_FAILURE(step());
    ASSERT_NO_FATAL_FAILURE(step());
    // The output restarts at 0.25, so the change is 0 and only the kept velocity moves it: 0.25 +
    // 1.0725 * 0.1 * 0.6703, about 0.322.
    EXPECT_FLOAT_EQ(readFloat(damped), 0.25f + (v * 0.1f) * e);

    // At these two inputs the node with flags 2 gives the same 0.5, which the plain node does not.
    // The node with flags 1 draws on random tables, so only its range can be checked, with 0
    // included and 1 left out.
    for (float x : {0.25f, 0.75f}) {
        setControl(mX, x);
        ASSERT_NO_FATAL_FAILURE(step());
        EXPECT_FLOAT_EQ(readFloat(plain), x) << "no flags: the input";
        EXPECT_FLOAT_EQ(readFloat(triangle), 0.5f) << x;
        const float n = readFloat(tables);
        EXPECT_TRUE(n >= 0.0f && n < 1.0f) << n;
    }
    // Inputs far outside any table index never read out of bounds.
    for (float x : {-1e30f, 1e30f, kInf, -kInf}) {
        setControl(mX, x);
        ASSERT_NO_FATAL_FAILURE(step());
        (void)readFloat(tables);
    }
}

TEST_F(NodeFunctions, TheSeededGeneratorReplaysNoiseTables)
{
    // Seeds the runtime's generator, builds one noise definition in a local block and returns a
    // copy of 31 values from table 2 plus the time offset. The copy is needed because the block is
    // gone once the lambda returns. Seeding comes first, since the random values are drawn while
    // the definition is initialised.
    auto draw = [](uint64_t seed) {
        seedRuntimeRandom(seed);
        alignas(16) uint8_t block[288];
        QVP::Memory::Resource r{block, {sizeof(block), 16}};
        AttribDataNoiseGenDef* n = AttribDataNoiseGenDef::init(r, 1, 1.0f, 0);
        std::vector<float> v(n->getTable(2), n->getTable(2) + 31);
        v.push_back(n->m_timeOffset);
        return v;
    };
    // The two draws with seed 42 are compared with the C library's generator reseeded and used in
    // between, so equality means that only the seed passed in matters. Seed 43 then rules out a
    // generator that ignores its seed.
    const std::vector<float> first = draw(42);
    std::srand(1);
    (void)std::rand(); // the C library's generator plays no part
    EXPECT_EQ(draw(42), first);
    EXPECT_NE(draw(43), first);
}

// Each row breaks a valid blend network in one way; the definition must be
// refused when located, naming the node and what it lacks.
TEST_F(NodeFunctions, TheLocateCheckRefusesWhatNodeFunctionsWouldReadWithoutATest)
{
    // breakIt edits the builder before the record is written and is given the blend's id. node is
    // the name the failure must show, and reason is a part of its text, so a record refused for
    // some other cause does not count as a pass.
    const struct {
        const char* what;
        std::function<void(NodeNetworkBuilder&, uint16_t blend)> breakIt;
        const char* node;
        const char* reason;
    } cases[] = {
        {"no child weights",
         [](NodeNetworkBuilder& b, uint16_t blend) {
             auto& t = b.spec().ties;
             for (auto it = t.begin(); it != t.end(); ++it)
                 if (it->node == blend && it->semantic == ATTRIB_SEMANTIC_CHILD_NODE_WEIGHTS) {
                     // Erasing invalidates the iterator, so the loop has to end right here.
                     t.erase(it);
                     break;
                 }
         },
         "blend", "CHILD_NODE_WEIGHTS"},
        {"one child weight",
         [](NodeNetworkBuilder& b, uint16_t blend) {
             // Changes the stored attribute in place instead of removing it: the fifth 32-bit word
             // is set to 1, so the weights are present but too few for two children. This
             // separates the count check from the presence check in the row before.
             for (auto& t : b.spec().ties)
                 if (t.node == blend && t.semantic == ATTRIB_SEMANTIC_CHILD_NODE_WEIGHTS)
                     reinterpret_cast<uint32_t*>(t.attrib.data())[4] = 1;
         },
         "blend", "two child weights"},
        {"unconnected control", [](NodeNetworkBuilder& b, uint16_t blend) { b.node(blend).inputs = {0xFFFF}; }, "blend",
         "not connected"},
        {"a blend with one child",
         [](NodeNetworkBuilder& b, uint16_t blend) {
             // The last child is dropped and node 4 loses its parent as well, so that the links in
             // both directions still agree and the number of children is the one thing wrong.
             b.node(blend).children.pop_back();
             b.node(4).parent = 0xFFFF;
         },
         "blend", "two children"},
        {"a clip without its loop flag",
         [](NodeNetworkBuilder& b, uint16_t) {
             auto& t = b.spec().ties;
             for (auto it = t.begin(); it != t.end(); ++it)
                 if (it->node == 3 && it->semantic == ATTRIB_SEMANTIC_LOOP) {
                     t.erase(it);
                     break;
                 }
         },
         "walk", "LOOP"},
        {"a clip's loop flag of the wrong type",
         [](NodeNetworkBuilder& b, uint16_t) {
             // Overwrites the first 16-bit value of the stored attribute with another type. The
             // flag is still found under its semantic, so a lookup alone would accept it and only
             // a type check refuses it.
             for (auto& t : b.spec().ties)
                 if (t.node == 3 && t.semantic == ATTRIB_SEMANTIC_LOOP)
                     reinterpret_cast<uint16_t*>(t.attrib.data())[0] = ATTRIB_TYPE_UINT;
         },
         "walk", "wrong type"},
        {"a clip without clip data for set 1", [](NodeNetworkBuilder& b, uint16_t) { b.spec().numAnimSets = 2; },
         "walk", "CLIP_FRACTION"},
        {"pass-through of a semantic without a reference task",
         [](NodeNetworkBuilder& b, uint16_t blend) {
             // Passing through means queuing a task that refers to the child's result, and
             // velocity has no such task. The blend does have a first child, so the child check
             // cannot be what refuses it.
             b.node(blend).queuingIds[ATTRIB_SEMANTIC_VELOCITY] = fn::kPassThroughChild0;
         },
         "blend", "reference task"},
        {"pass-through of a second child it lacks",
         [](NodeNetworkBuilder& b, uint16_t) {
             // The node has one child but names the function that passes through the second. The
             // transform buffer does have a reference task, so the missing child is what is left
             // to refuse.
             const uint16_t p = b.add("through", 0xFFFF);
             b.node(p).children = {3};
             b.node(p).queuingIds[ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = fn::kPassThroughChild1;
         },
         "through", "child it does not have"},
        {"a vector component above 2",
         [](NodeNetworkBuilder& b, uint16_t) {
             // Input 1 is an existing control node and the definition has the right type, so only
             // the value is wrong: a vector here has components 0, 1 and 2.
             const uint16_t n = b.floatOperator("component", fn::kImmVecToFloat, {1});
             b.tie(n, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, [](auto& r) { return AttribDataUInt::init(r, 3, 0); });
         },
         "component", "above 2"},
        {"an operator reading itself",
         [](NodeNetworkBuilder& b, uint16_t) {
             // The id is known only once the node has been added, so the input that points back at
             // the node is set afterwards.
             const uint16_t n = b.floatOperator("self", fn::kImmOpFloat, {});
             b.node(n).inputs = {n};
             b.tie(n, ATTRIB_SEMANTIC_FLOAT_OPERATION, 0xFFFF,
                   [](auto& r) { return AttribDataFloatOperation::init(r, 6, 0); });
         },
         "self", "cycle"},
        {"operators in a ring feeding the blend",
         [](NodeNetworkBuilder& b, uint16_t blend) {
             // The first operator is added without an input and joined to the second once that
             // exists. Both carry the same name, so the expected text fits whichever of them the
             // check reports.
             const uint16_t first = b.floatOperator("ring", fn::kImmOpFloat, {});
             const uint16_t second = b.floatOperator("ring", fn::kImmOpFloat, {first});
             b.node(first).inputs = {second};
             for (uint16_t n : {first, second})
                 b.tie(n, ATTRIB_SEMANTIC_FLOAT_OPERATION, 0xFFFF,
                       [](auto& r) { return AttribDataFloatOperation::init(r, 6, 0); });
             b.node(blend).inputs = {first};
         },
         "ring", "cycle"},
        {"a chain of operators too deep to evaluate",
         [](NodeNetworkBuilder& b, uint16_t blend) {
             // Starts at the control, node 1, and lets each operator read the one before it, 70 in
             // a row. There is no cycle, so the length alone must be refused. The shared name
             // means the test does not depend on the node at which the limit is reached.
             uint16_t in = 1;
             for (int i = 0; i < 70; ++i) {
                 in = b.floatOperator("deep", fn::kImmOpFloat, {in});
                 b.tie(in, ATTRIB_SEMANTIC_FLOAT_OPERATION, 0xFFFF,
                       [](auto& r) { return AttribDataFloatOperation::init(r, 6, 0); });
             }
             b.node(blend).inputs = {in};
         },
         "deep", "deeper"},
        {"an operator without its operation",
         [](NodeNetworkBuilder& b, uint16_t) { (void)b.floatOperator("sine", fn::kImmOpFloat, {1}); }, "sine",
         "FLOAT_OPERATION"},
        {"a queuing function id no registry holds",
         [](NodeNetworkBuilder& b, uint16_t blend) { b.node(blend).queuingIds[ATTRIB_SEMANTIC_VELOCITY] = 0xFFFFFF; },
         "blend", "queuing function id no registry holds for ATTRIB_SEMANTIC_VELOCITY"},
        {"an immediate function id no registry holds",
         [](NodeNetworkBuilder& b, uint16_t blend) { b.node(blend).immediateIds[ATTRIB_SEMANTIC_CP_FLOAT] = 0xFFFFFF; },
         "blend", "immediate function id no registry holds for ATTRIB_SEMANTIC_CP_FLOAT"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh valid network, so one break cannot hide or cause the
        // refusal of another.
        NodeNetworkBuilder b = blendNetwork();
        c.breakIt(b, mBlend);
        EXPECT_FALSE(locate(b)) << c.what;
        // The text is copied at once into a string that the checks below can search, before
        // another locate can change it.
        const std::string why = NetworkDef::getLocateFailure();
        // The name is searched for with its brackets, so a name that merely turns up inside other
        // words of the message does not match.
        EXPECT_NE(why.find(std::string("(") + c.node + ")"), std::string::npos) << c.what << ": " << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        // Writing the same spec again gives the bytes that were handed to locate. Equality shows
        // that no offset had been turned into a pointer before the refusal.
        EXPECT_EQ(mRecord->bytes(), kxtest::writeNetworkDef(b.spec()))
            << c.what << ": a refused record is left as it was";
    }
    // The control for the table above: the same network without a break must be accepted,
    // otherwise the refusals would prove nothing.
    NodeNetworkBuilder ok = blendNetwork();
    EXPECT_TRUE(locate(ok)) << NetworkDef::getLocateFailure();
    NodeNetworkBuilder fixed = blendNetwork();
    fixed.node(0).queuingIds[ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = 0xFFFFFF;
    EXPECT_TRUE(locate(fixed)) << "the network node's queuing ids give way to its fixed functions: "
                               << NetworkDef::getLocateFailure();
}

// The check reads each function id against the registries as they stand
// when it runs: an id registered after an earlier check (here a second
// number for the pass-through of the second child) is a function like any
// other, and one past the registries is still held by none.
TEST_F(NodeFunctions, FunctionIdsAreReadAgainstTheRegistriesAsTheyStandNow)
{
    // One check runs before the registration on purpose. If the set of known functions were
    // remembered from it, the new id below would be unknown and the refusal would give the wrong
    // reason.
    NodeNetworkBuilder first = blendNetwork();
    ASSERT_TRUE(locate(first)) << NetworkDef::getLocateFailure();
    // The same function is registered a second time and gets a further number. 0 is ruled out
    // because it marks an empty slot, in which case the next network would be refused for nothing.
    const uint32_t later = Manager::registerTaskQueuingFn(queuePassThroughChild1);
    ASSERT_NE(later, 0u);
    NodeNetworkBuilder named = blendNetwork();
    named.node(mBlend).queuingIds[ATTRIB_SEMANTIC_VELOCITY] = later;
    // Still refused, but for the missing reference task. That reason shows the new number was
    // recognised as a pass-through and given its requirements, where an unknown id would be
    // reported as held by no registry.
    EXPECT_FALSE(locate(named));
    EXPECT_NE(std::string(NetworkDef::getLocateFailure()).find("reference task"), std::string::npos)
        << NetworkDef::getLocateFailure();
    NodeNetworkBuilder past = blendNetwork();
    past.node(mBlend).queuingIds[ATTRIB_SEMANTIC_VELOCITY] = later + 1;
    EXPECT_FALSE(locate(past));
    EXPECT_NE(std::string(NetworkDef::getLocateFailure()).find("no registry holds"), std::string::npos)
        << NetworkDef::getLocateFailure();
    // The unchanged network passes again, so neither the registration nor the two refusals leave
    // anything behind that affects a later check.
    NodeNetworkBuilder again = blendNetwork();
    EXPECT_TRUE(locate(again)) << NetworkDef::getLocateFailure();
}

// A node added beside a valid blend network names one function and nothing
// else it reads: each function must bring its own requirement, found by the
// function itself (a function listed for two requirements brings both).
TEST_F(NodeFunctions, ALoneNodeIsRefusedForWhatItsOneFunctionReads)
{
    constexpr uint32_t kSyncTrack1 = 24;
    // Each row fills one of the two function slots; 0 leaves the other empty. withInputs and
    // withStartIndex supply one of the two things function 24 reads, so its two rows show that the
    // other is still demanded in each case.
    const struct {
        uint32_t queuing, immediate;
        bool withInputs, withStartIndex;
        // A part of the failure text, long enough to tell similar names apart:
        // "SEMANTIC_FLOAT_OPERATION" does not occur in the name of the two-input semantic, whereas
        // "FLOAT_OPERATION" alone would match both.
        const char* reason;
    } cases[] = {
        {fn::kClipTimePos, 0, false, false, "_LOOP"},
        {fn::kClipSample, 0, false, false, "SOURCE_ANIM"},
        {fn::kClipTrajectory, 0, false, false, "PLAY_BACKWARDS"},
        {fn::kClipEvents, 0, false, false, "_LOOP"},
        {fn::kBlend2Events, 0, false, false, "two children"},
        {fn::kBlend2OptInterpInterp, 0, false, false, "two children"},
        {fn::kFeatherInterpInterp, 0, false, false, "two children"},
        {fn::kFeatherTrajInterpInterp, 0, false, false, "two children"},
        {fn::kBlendNEvents, 0, false, false, "CHILD_NODE_WEIGHTS"},
        {fn::kPlaySpeedTime, 0, false, false, "update connections"},
        {fn::kFilterPose, 0, false, false, "BONE_IDS"},
        {fn::kFilterTraj, 0, false, false, "BONE_IDS"},
        {fn::kMirrorSync, 0, false, false, "a mirror needs a child"},
        {fn::kSyncTime, 0, false, false, "_LOOP"},
        {fn::kSyncTrack0, 0, false, false, "START_SYNC_EVENT_INDEX"},
        {kSyncTrack1, 0, true, false, "START_SYNC_EVENT_INDEX"},
        {kSyncTrack1, 0, false, true, "not connected"},
        {fn::kSyncEvents, 0, false, false, "not connected"},
        {fn::kSyncDuration0, 0, false, false, "DURATION_EVENT_MATCHING_OP"},
        {fn::kTwoBoneIK, 0, false, false, "an IK node needs a child"},
        {fn::kLockFoot, 0, false, false, "an IK node needs a child"},
        {fn::kClosestTrajectory, 0, false, false, "needs a child"},
        {fn::kPhysicsPostPhysics, 0, false, false, "NODE_SPECIFIC_DEF"},
        {fn::kGrouperTrajectory, 0, false, false, "two children"},
        {0, fn::kImmOpFloat, false, false, "SEMANTIC_FLOAT_OPERATION"},
        {0, fn::kImm2Float, false, false, "SEMANTIC_2_FLOAT_OPERATION"},
        {0, fn::kImmConst, false, false, "SEMANTIC_2_FLOAT_OPERATION"},
        {0, fn::kImmNoise, false, false, "NODE_SPECIFIC_DEF"},
        {0, fn::kImmSmooth, false, false, "NODE_SPECIFIC_DEF"},
    };
    for (const auto& c : cases) {
        const std::string what = "queuing " + std::to_string(c.queuing) + ", immediate " + std::to_string(c.immediate);
        NodeNetworkBuilder b = blendNetwork();
        // The node has no parent, no children and no inputs, and nothing in the blend refers to
        // it. It must be refused all the same, so the check covers every node in the record and
        // not just those reachable from the root.
        const uint16_t n = b.add("lone", 0xFFFF);
        if (c.queuing)
            b.node(n).queuingIds[ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = c.queuing;
        if (c.immediate)
            b.node(n).immediateIds[ATTRIB_SEMANTIC_CP_FLOAT] = c.immediate;
        if (c.withInputs)
            b.node(n).inputs = {mX, mX};
        if (c.withStartIndex)
            b.tie(n, ATTRIB_SEMANTIC_START_SYNC_EVENT_INDEX, 0xFFFF,
                  [](auto& r) { return AttribDataUInt::init(r, 0, 0); });
        EXPECT_FALSE(locate(b)) << what;
        const std::string why = NetworkDef::getLocateFailure();
        // The message has to name this node, which rules out a refusal caused by the valid blend
        // network beside it.
        EXPECT_NE(why.find("(lone)"), std::string::npos) << what << ": " << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << what << ": " << why;
    }
}

TEST_F(NodeFunctions, TimeNodesChangeTheTimeTheirSubtreeRunsOn)
{
    NodeNetworkBuilder b;
    const uint16_t speed = b.controlFloat("speed", 0.0f), at = b.controlFloat("at", 1.5f);
    // x is 0.5 so that both branches carry weight. The speed node sits above the first clip and
    // the single-frame node above the second, so each changes the time of its own clip only.
    mX = b.controlFloat("x", 0.5f);
    mBlend = b.blend2("blend", 0, mX);
    const uint16_t slow = b.playSpeed("speed", mBlend, speed);
    const uint16_t frozen = b.clip("frozen", slow, 0, mAssets->rig());
    const uint16_t frame = b.singleFrame("frame", mBlend, at);
    const uint16_t held = b.clip("held", frame, 1, mAssets->rig());
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    // Looks the position up for the current frame only, so a value left from an earlier frame is
    // not taken for a new one. -1 lies outside the 0..1 of a clip and so cannot be mistaken for a
    // position.
    auto fraction = [&](uint16_t clip) {
        NodeBinEntry* e = mNet->getAttribDataNodeBinEntry(
            {clip, 0xFFFF, ATTRIB_SEMANTIC_FRACTION_POS, 0xFFFF, mNet->getCurrentFrameNo()});
        return e ? static_cast<AttribDataPlaybackPos*>(e->m_attribDataHandle.m_attribData)->m_currentPosAdj : -1.0f;
    };
    // Speed 0 freezes a relative update; a position of 1.5 clamps to the end,
    // -0.2 to the start.
    const struct {
        float at, heldFraction;
    } rows[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}};
    // A negative value means that none has been taken yet. The first step fills it in, and the
    // later rows must match it exactly: at speed 0 the clip does not move, wherever the other clip
    // is sent.
    float frozenAt = -1.0f;
    for (const auto& r : rows) {
        setControl(at, r.at);
        ASSERT_NO_FATAL_FAILURE(step());
        EXPECT_NEAR(fraction(held), r.heldFraction, 1e-5f) << r.at;
        if (frozenAt < 0.0f)
            frozenAt = fraction(frozen);
        EXPECT_EQ(fraction(frozen), frozenAt) << "speed 0 stands still";
    }
    // The clip moves on from where it was held: 2 times the 0.1 s step is 0.2 s, which is 0.1 of a
    // clip 2 s long. The speed scales the step and does not make up for the frames spent standing
    // still.
    setControl(speed, 2.0f);
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_NEAR(fraction(frozen) - frozenAt, 2.0f * 0.1f / 2.0f, 1e-4f) << "twice the step of a 2 s clip";
    // Both clips run on time: the time nodes answer no sync-event position.
    for (uint16_t node : {slow, frame})
        EXPECT_EQ(mRecord->def()->getNodeDef(node)->getHasQueuingFunctionForSemanticFn()(
                      false, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, mRecord->def()->getNodeDef(node), mNet),
                  0xFFFF);
    // A filter asked from above for what it does not produce answers for its child.
    EXPECT_EQ(filterNodeHasQueuingFunctionForSemanticUpdateTimeOnly(true, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER,
                                                                    mRecord->def()->getNodeDef(frame), mNet),
              held);
}

TEST_F(NodeFunctions, APassThroughBeyondItsActiveChildrenOrFormatEntryFailsTheFrame)
{
    NodeNetworkBuilder b = blendNetwork();
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    // The step makes the blend's connections and its two children active. Without it, child 0
    // below would be missing too and the second refusal would have the wrong reason.
    ASSERT_NO_FATAL_FAILURE(step());
    TaskQueue* queue = mNet->getTaskQueue();
    // A root that is never run: only what queuing does is looked at.
    Task* root = queue->createNewRootTaskOnQueue(250, 0, 2, false, false);
    ASSERT_NE(root, nullptr);
    for (uint32_t i = 0; i < 2; ++i) {
        root->params()[i].m_attribAddress = {mBlend, 0xFFFF, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF, 0};
        root->params()[i].m_taskParamFlags = TaskParameter::kInput;
    }
    // The root now has two requests to the same node: parameter 0 asks for the transform buffer,
    // which can be passed through, and parameter 1 for velocity, which cannot. Each refusal below
    // then has a single cause.
    root->params()[1].m_attribAddress.m_semantic = ATTRIB_SEMANTIC_VELOCITY;
    Dependencies deps;
    NodeDef* blend = mRecord->def()->getNodeDef(mBlend);
    // The active children are 0 and 1, so index 2 is the first one past the end. The answer is
    // null and the reason is kept on the network.
    EXPECT_EQ(queuePassThroughOnChildIndex(2, blend, queue, mNet, &deps, root, &root->params()[0]), nullptr);
    ASSERT_NE(mNet->getUpdateFailure(), nullptr);
    EXPECT_NE(std::string(mNet->getUpdateFailure()).find("fewer active children"), std::string::npos);
    // Cleared by hand so that the next check sees the failure of its own call and not this one.
    mNet->m_updateFailure = nullptr;
    EXPECT_EQ(queuePassThroughOnChildIndex(0, blend, queue, mNet, &deps, root, &root->params()[1]), nullptr);
    ASSERT_NE(mNet->getUpdateFailure(), nullptr);
    EXPECT_NE(std::string(mNet->getUpdateFailure()).find("reference task"), std::string::npos);
    // Neither refused call may leave a dependency behind, since the task waiting on it would be
    // waiting for something that was never queued.
    EXPECT_EQ(deps.m_count, 0u);
    (void)queue->releaseTasks();
    mNet->m_updateFailure = nullptr;

    // A clip whose located format index no longer names an entry: the
    // dispatcher fails the frame rather than call through it.
    auto* source = static_cast<AttribDataSourceAnim*>(mRecord->def()->getAttribData(ATTRIB_SEMANTIC_SOURCE_ANIM, 3, 0));
    ASSERT_NE(source, nullptr);
    // Kept so that the index can be put back. The live network reads the same located definition,
    // so the change takes effect at the next step without instantiating again.
    const uint32_t index = source->m_formatIndex;
    source->m_formatIndex = 7;
    EXPECT_EQ(stepNetwork(*mNet, 0.1f, true), uint32_t(Network::kUpdateFailed));
    ASSERT_NE(mNet->getUpdateFailure(), nullptr);
    EXPECT_NE(std::string(mNet->getUpdateFailure()).find("format"), std::string::npos) << mNet->getUpdateFailure();
    // With the index restored the next step must succeed, which shows that a failed frame does not
    // leave the network unusable.
    source->m_formatIndex = index;
    ASSERT_NO_FATAL_FAILURE(step());
}

// Each queuing function's task id and its parameters in order: semantic,
// owner and flags (4, resolved, may come on top of what the table says).
TEST_F(NodeFunctions, QueuingFunctionsBuildTheirTasksInTheStoredParameterOrder)
{
    NodeNetworkBuilder b = blendNetwork();
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    ASSERT_NO_FATAL_FAILURE(step());
    // The last four are placeholders for owners known only at run time and are replaced before
    // comparing. They sit at the top of the 16-bit range, away from the small node ids used here,
    // and leave out 0xFFFF because that already means no node.
    const uint16_t clip = 3, self = 0xFFFE, parent = 0xFFFD, child0 = 0xFFFC, child1 = 0xFFFB;
    struct Param {
        uint16_t semantic;
        uint16_t owner;
        uint32_t flags;
    };
    // asked is the semantic the root requests, task the id of the task that must result, and
    // params its parameters in exact order. Order counts because a task reads its parameters by
    // position: the clip's time task has semantic 1 twice, at positions 1 and 3, with different
    // flags.
    const struct {
        const char* what;
        TaskQueuingFn fn;
        uint16_t node;
        uint16_t asked;
        uint32_t task;
        std::vector<Param> params;
    } rows[] = {
        {"clip time",
         nodeAnimSyncEventsQueueTimePos,
         clip,
         2,
         0,
         {{0, parent, 2},
          {1, self, 22},
          {2, self, 9},
          {1, self, 9},
          {3, self, 9},
          {4, self, 9},
          {5, self, 1},
          {14, self, 6},
          {15, self, 6},
          {16, self, 6},
          {11, self, 2},
          {64, self, 22}}},
        {"clip sync track",
         nodeAnimSyncEventsQueueSyncEventTrack,
         clip,
         11,
         10,
         {{11, self, 1}, {24, self, 6}, {23, self, 6}, {22, self, 6}, {16, self, 6}, {14, self, 6}, {64, self, 22}}},
        {"clip duration set",
         nodeAnimSyncEventsQueueDurationEventsTrackSet,
         clip,
         13,
         14,
         {{13, self, 1}, {26, self, 6}, {14, self, 6}, {15, self, 6}, {16, self, 6}, {11, self, 2}}},
        {"clip events by time",
         nodeAnimSyncEventsQueueSampledEventsBuffer,
         clip,
         12,
         13,
         {{12, self, 1},
          {13, self, 2},
          {24, self, 6},
          {25, self, 6},
          {4, self, 2},
          {16, self, 6},
          {14, self, 6},
          {15, self, 6},
          {11, self, 2}}},
        {"clip pose, zna",
         nodeAnimSyncEventsQueueSampleTransformsFromAnimSource,
         clip,
         6,
         3,
         {{3, self, 2}, {18, self, 6}, {19, self, 6}, {6, self, 1}}},
        {"clip trajectory, zna",
         nodeAnimSyncEventsQueueTrajectoryDeltaTransform,
         clip,
         7,
         7,
         {{7, self, 1}, {20, self, 22}, {21, self, 6}, {15, self, 6}, {3, self, 2}, {5, self, 2}}},
        {"blend pose",
         nodeBlend2QueueBlend2TransformBuffsAddAttInterpPos,
         mBlend,
         6,
         17,
         {{6, child0, 2}, {6, child1, 2}, {28, self, 6}, {6, self, 1}}},
        {"blend trajectory",
         nodeBlend2QueueTrajectoryDeltaTransformInterpAttSlerpPos,
         mBlend,
         7,
         37,
         {{7, self, 1}, {7, child0, 2}, {7, child1, 2}, {28, self, 6}}},
        {"blend events",
         nodeBlend2QueueSampledEventsBuffers,
         mBlend,
         12,
         29,
         {{12, self, 1}, {12, child0, 2}, {12, child1, 2}, {28, self, 6}}},
        {"pass-through of the time to a child", queuePassThroughChild0, mBlend, 0, 95, {{0, parent, 2}, {0, self, 1}}},
    };
    // Counts up by one per row, from 240 to 249, so no two rows share a root task id.
    uint32_t rootId = 240;
    for (const auto& r : rows) {
        // A new frame, so no task of the frame that ran is found.
        ++mNet->m_currentFrameNo;
        TaskQueue* queue = mNet->getTaskQueue();
        // The asker is normally the network node. A time request travels the other way, from a
        // child up to its parent, so for task 95 the clip "walk" asks the blend, and the blend in
        // turn refers to its own parent's time.
        const uint16_t asker = r.task == 95 ? 3 : 0; // the time is asked for by the blend's child
        Task* root = queue->createNewRootTaskOnQueue(rootId++, asker, 1, false, false);
        ASSERT_NE(root, nullptr) << r.what;
        root->params()[0].m_attribAddress = {r.node, 0xFFFF, r.asked, 0xFFFF, mNet->getCurrentFrameNo()};
        root->params()[0].m_taskParamFlags = TaskParameter::kInput;
        Dependencies deps;
        NodeDef* node = mRecord->def()->getNodeDef(r.node);
        Task* t = r.fn(node, queue, mNet, &deps, root, &root->params()[0]);
        ASSERT_NE(t, nullptr) << r.what << ": " << (mNet->getUpdateFailure() ? mNet->getUpdateFailure() : "");
        EXPECT_EQ(t->m_taskid, r.task) << r.what;
        // Fatal, because the loop below uses the same index for the task's parameters and for the
        // row's; with differing counts it could read past the end of the row.
        ASSERT_EQ(t->m_numParams, r.params.size()) << r.what;
        const NodeConnections* c = mNet->getActiveNodeConnections(r.node);
        for (uint32_t i = 0; i < t->m_numParams; ++i) {
            const TaskParameter& p = t->params()[i];
            // Turns the placeholders into node ids from the connections that are active now. For
            // the blend, child0 becomes 3 and child1 becomes 4; an owner that is no placeholder is
            // used as it stands.
            const uint16_t owner = r.params[i].owner == self     ? r.node
                                   : r.params[i].owner == parent ? c->m_activeParentNodeID
                                   : r.params[i].owner == child0 ? c->getActiveChild(0)
                                   : r.params[i].owner == child1 ? c->getActiveChild(1)
                                                                 : r.params[i].owner;
            EXPECT_EQ(p.m_attribAddress.m_semantic, r.params[i].semantic) << r.what << " parameter " << i;
            EXPECT_EQ(p.m_attribAddress.m_owningNodeID, owner) << r.what << " parameter " << i;
            // Bit 4 is set on both sides before comparing, so it cannot make a difference: a 2 in
            // the table matches a stored 2 or 6, but not a 1.
            EXPECT_EQ(p.m_taskParamFlags | 4u, r.params[i].flags | 4u) << r.what << " parameter " << i;
            // Exactly one consumer per parameter, also where a task names the same semantic twice,
            // as the clip's time task does.
            EXPECT_EQ(p.m_numConsumers, 1u) << r.what << " parameter " << i;
        }
        (void)queue->releaseTasks();
    }
}

TEST_F(NodeFunctions, OnlySemanticsWithAReferenceTaskPassThrough)
{
    // The task is not simply 95 plus the semantic. Semantics 2, 3 and 4 share 97, and 5, 14, 15
    // and 30 share 100, so each of these groups is served by one task. Semantic 6 is a case where
    // the sum does hold: 95 + 6 = 101.
    const struct {
        uint16_t semantic;
        uint32_t task;
    } rows[] = {{0, 95},   {1, 96},   {2, 97},   {3, 97},   {4, 97},   {5, 100},  {14, 100}, {15, 100},
                {30, 100}, {6, 101},  {7, 102},  {8, 103},  {11, 106}, {12, 107}, {13, 108}, {27, 122},
                {29, 122}, {28, 123}, {31, 126}, {32, 127}, {35, 130}, {36, 130}, {37, 132}, {51, 146}};
    // Runs over all semantics and not just the listed ones, so a reference task added for another
    // semantic fails here until the table is extended. A task of 0 means that the semantic is not
    // listed.
    for (uint16_t s = 0; s < ATTRIB_SEMANTIC_MAX; ++s) {
        uint32_t task = 0;
        for (const auto& r : rows)
            if (r.semantic == s)
                task = r.task;
        EXPECT_EQ(semanticHasReferenceTask(s), task != 0) << s;
        // An unlisted semantic still gets a number, 95 plus itself, although no reference task
        // stands behind it: 9 gives 104. The number alone therefore proves nothing, and
        // semanticHasReferenceTask has to be asked first.
        EXPECT_EQ(CoreTaskIDs::getCreateReferenceToInputTaskID(s), task ? task : 95u + s) << s;
    }
}

} // namespace

} // namespace node_functions_test
