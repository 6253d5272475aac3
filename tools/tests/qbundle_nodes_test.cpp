// qbundle's node kinds as the runtime meets them: a small description per
// kind, built, read back and located; each node's functions are the ones the
// runtime registers under the names that kind needs, its definition data
// has the bytes the runtime's own init functions lay out for the values the
// description gave, and the writers' function numbers name the registration's
// functions (a writer drifting from the runtime fails here, not in a game).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BundleBuild.h"
#include "BundleDesc.h"
#include "BundleLoad.h"
#include "KxStateMachineWriter.h"
#include "kxAnimSource.h"
#include "kxAttribDataArrays.h"
#include "kxAttribDataDefs.h"
#include "kxAttribDataValues.h"
#include "kxNetworkNodeFns.h"
#include "kxAttribDataIK.h"
#include "kxNodeDef.h"
#include "kxNodeIK.h"
#include "kxNodeTypes.h"
#include "kxNodeTransit.h"
#include "kxNodes.h"
#include "kxStateMachine.h"

using namespace qor::tools;

namespace {

// Four bones, two clips (idle plays once), the two controls and requests;
// the network is the row's.
std::string Describe(const std::string& network)
{
    // The order in this text matters to the values expected below. Bones are numbered as they are
    // listed, root 0, hips 1, knee 2 and leg 3, and the IK rows expect these numbers as joint
    // indexes. The request "Idle" stands before the clip "idle", so its spelling is the one met
    // first. The clip row also relies on idle's duration of 1.0 and on its not looping.
    return R"({
    .name kinds
    .rig { .bones [ { .name root } { .name hips .parent root .pos < 0.0 1.0 0.0 > }
                    { .name knee .parent hips .pos < 0.0 -0.5 0.0 > }
                    { .name leg .parent knee .pos < 0.0 -0.5 0.0 > } ] }
    .requests [ Idle Move ]
    .controls [ { .name Speed .value 1.0 } { .name Banking .value 0.5 } ]
    .clips [
        { .name idle .file "idle.zna" .rate 30.0 .duration 1.0 .loop false
          .keys { .hips [ { .time 0.0 .axis < 1.0 0.0 0.0 > .angle 0.0 } { .time 1.0 .axis < 1.0 0.0 0.0 > .angle 0.2 } ] } }
        { .name skate .file "skate.zna" .rate 30.0 .duration 2.0
          .keys { .root [ { .time 0.0 .pos < 0.0 0.0 0.0 > } { .time 2.0 .pos < 0.0 0.0 4.0 > } ] } }
    ]
    .network [ )" +
           network + R"( ]
})";
}

using KX::NetworkDef;
using KX::NodeDef;

// The functions a node of a kind resolves to, by the runtime's registration.
struct TFns {
    // Pairs of a semantic and the function the node must queue for it. Only the semantics listed
    // in a row are compared, so one that a kind gains later has to be added here to be covered.
    std::vector<std::pair<std::uint16_t, KX::TaskQueuingFn>> mQueuing;
    KX::UpdateNodeConnectionsFn mConnections;
    KX::NodeHasQueuingFunctionForSemanticFn mHasQueuing;
    KX::DeleteNodeInstanceFn mDelete;
    // Compared even when it is null: a row that leaves it out expects a node without an init
    // function. The time transit and the state machine are the rows that name one.
    KX::InitNodeInstanceFn mInit = nullptr;
};

using TInit = std::function<KX::AttribData*(QVP::Memory::Resource&)>;
// One piece of definition data expected on a node. The expected bytes are not written out; mInit
// makes them when the row is checked, with the runtime's own code.
struct TAttrib {
    std::uint16_t mSemantic;
    TInit mInit; // what the runtime lays out for the description's values
    // The set the data is filed under, which the lookup in ExpectAttrib has to name. The IK
    // chains, which hold joint indexes, give set 0 instead of this default.
    std::uint16_t mAnimSet = KX::NetworkDef::kAnyAnimSet;
};

// One row of Kinds(): a network to put into Describe, and what the node called mNode must look
// like once the bundle is built and loaded. Rows fill these fields by position, so a new field
// belongs at the end with a default, or every row has to change with it.
struct TKind {
    const char* mName;
    std::string mNetwork;
    const char* mNode;
    // With a name, the node must have exactly one control connection, and it must lead to that
    // control's node. With null, the connections are not looked at.
    const char* mInput; // the control driving it, or null
    TFns mFns;
    // Empty for the play speed and the state machine, whose data is not compared byte by byte
    // here; a test of its own reads the state machine's data.
    std::vector<TAttrib> mAttribs;
    // Rows that leave it out expect the number 0; only the two transits give another.
    std::uint32_t mType = 0; // the node type number the runtime compares
};

// The stored bytes of the node's data of that semantic are those init lays
// out (the located form may differ: locate binds what the data names).
void ExpectAttrib(const tooltest::CLoadedBundle& bundle, std::uint16_t node, const TAttrib& a, const char* kind)
{
    const NetworkDef& net = *bundle.Net();
    // Zeroed, because memcmp also covers padding and any byte init leaves alone. The buffer has
    // the alignment the resource promises to init, so the data can begin at want[0] with nothing
    // skipped in front of it.
    alignas(16) std::uint8_t want[512] = {};
    QVP::Memory::Resource r{want, {sizeof(want), 16}};
    // A failed ASSERT leaves only this helper, so the caller still goes on to the node's next
    // piece of data.
    ASSERT_NE(a.mInit(r), nullptr) << kind;
    // init moves r.ptr past what it has used, which gives the size to compare without knowing the
    // type. A kind whose data needs more than 512 bytes needs a larger buffer above.
    const std::size_t size = std::size_t(r.ptr - want);
    const KX::AttribData* got = net.getAttribData(a.mSemantic, node, a.mAnimSet);
    ASSERT_NE(got, nullptr) << kind << ": no data of semantic " << a.mSemantic;
    // `got` is an address in the located bundle. StoredAt leads from it to the same data in the
    // bytes as they were written, and those are what init's output is held against.
    const std::uint8_t* stored = bundle.StoredAt(got);
    ASSERT_NE(stored, nullptr) << kind;
    EXPECT_EQ(std::memcmp(stored, want, size), 0)
        << kind << ": semantic " << a.mSemantic << " differs from init's bytes";
}

std::vector<float> Floats(std::initializer_list<float> f) { return f; }

TInit FloatArray(std::vector<float> values)
{
    // The values are captured by copy, because the lambda runs later, in ExpectAttrib, when the
    // vector passed in here is gone.
    return [values](QVP::Memory::Resource& r) -> KX::AttribData* {
        return KX::AttribDataFloatArray::init(r, std::uint32_t(values.size()), values.data(), 0);
    };
}

TInit UInt(std::uint32_t v)
{
    return [v](QVP::Memory::Resource& r) -> KX::AttribData* { return KX::AttribDataUInt::init(r, v, 0); };
}

TInit Bool(bool v)
{
    return [v](QVP::Memory::Resource& r) -> KX::AttribData* { return KX::AttribDataBool::init(r, v, 0); };
}

// Two states of machine M (clips A and B) and a transit K from A to B on
// "Move", blending as `blend` says.
std::string Transit(const std::string& blend)
{
    // K is the name of the transit itself, so a row can look up its node by name like any other.
    // `blend` decides the kind that comes out: ".duration 0.3" makes the time transit and ".events
    // 2.0" the sync-event transit. A and B become states of the machine by naming M as their
    // parent.
    return "{ .name M .type statemachine .default A .transits [ { .from A .to B .request Move .name K " + blend +
           " } ] } { .name A .type clip .parent M .clip idle } { .name B .type clip .parent M .clip skate }";
}

// An IK node K over a clip.
std::string IK(const std::string& node)
{
    // `node` holds everything that follows the name, starting with the type, so the same frame
    // serves the two-bone IK and the foot lock. The clip A is the child the IK node stands on.
    return "{ .name K " + node + " } { .name A .type clip .parent K .clip skate }";
}

// Both clips name K as their parent, so a network that uses this text must have a node K. The two
// clips match the two weights of the blend2 row; the blendN row adds a third clip, C, for its
// three weights.
const char kTwoClips[] = "{ .name A .type clip .parent K .clip idle } { .name B .type clip .parent K .clip skate }";

// The state machine must stay the last row, because
// StateMachineTransitsAreHeardFromTheStatesTheyLeave fetches it with back(). New kinds go anywhere
// before it.
std::vector<TKind> Kinds()
{
    using namespace KX;
    // The functions of a row come in the order of TFns: queuing, connections, has-queuing, delete
    // and, where there is one, init. They are the runtime's own addresses and not the numbers a
    // bundle stores, so a row stays right if the registration is renumbered and the writers
    // follow.
    return {
        {"clip",
         "{ .name K .type clip .clip idle }",
         "K",
         nullptr,
         {{{ATTRIB_SEMANTIC_TIME_POS, nodeAnimSyncEventsQueueTimePos},
           {ATTRIB_SEMANTIC_TRANSFORM_BUFFER, nodeAnimSyncEventsQueueSampleTransformsFromAnimSource},
           {ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, nodeAnimSyncEventsQueueTrajectoryDeltaTransform},
           {ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, nodeAnimSyncEventsQueueSyncEventTrack},
           {ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER, nodeAnimSyncEventsQueueSampledEventsBuffer}},
          nodeUpdateConnectionsNULL,
          nodeAnimSyncEventsHasQueuingFunctionForSemantic,
          nodeDeleteInstanceDefaultNoChildren},
         // Names are ids: the clip "idle" is read in the spelling met first,
         // the request's "Idle", and its record id is made from that.
         {{ATTRIB_SEMANTIC_SOURCE_ANIM,
           [](QVP::Memory::Resource& r) -> AttribData* {
               // The id is made from a kind of record and a name, and the name's case counts here:
               // with "idle" the expected bytes would be made from another spelling than the one
               // the build keeps.
               return AttribDataSourceAnim::init(r, 2, RecordId("anim", "Idle"));
           }},
          {ATTRIB_SEMANTIC_LOOP, Bool(false)},
          {ATTRIB_SEMANTIC_PLAY_BACKWARDS, Bool(false)},
          {ATTRIB_SEMANTIC_CLIP_FRACTION,
           [](QVP::Memory::Resource& r) -> AttribData* {
               return AttribDataSourceAnimClipInfo::init(r, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0);
           }}}},
        {"blend2",
         std::string("{ .name K .type blend2 .input Banking .weights < 0.25 0.75 > } ") + kTwoClips,
         "K",
         "Banking",
         {{{ATTRIB_SEMANTIC_UPDATE_TIME_POS, queuePassThroughChild0},
           {ATTRIB_SEMANTIC_TRANSFORM_BUFFER, nodeBlend2QueueBlend2TransformBuffsInterpAttInterpPos},
           {ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, nodeBlend2QueueTrajectoryDeltaTransformInterpAttInterpPos},
           {ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER, nodeBlend2QueueSampledEventsBuffers}},
          nodeBlend2UpdateConnections,
          nodeBlend2HasQueuingFunctionForSemantic,
          nodeDeleteInstanceDefaultWithChildren},
         {{ATTRIB_SEMANTIC_CHILD_NODE_WEIGHTS, FloatArray(Floats({0.25f, 0.75f}))}}},
        {"blendN",
         std::string("{ .name K .type blendN .input Banking .weights < -1.0 0.0 1.0 > } ") + kTwoClips +
             " { .name C .type clip .parent K .clip skate }",
         "K",
         "Banking",
         {{{ATTRIB_SEMANTIC_UPDATE_TIME_POS, queuePassThroughChild0},
           {ATTRIB_SEMANTIC_TRANSFORM_BUFFER, nodeBlendNQueueBlend2TransformBuffsInterpAttInterpPos},
           {ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, nodeBlendNQueueTrajectoryDeltaTransformInterpAttInterpPos},
           {ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER, nodeBlendNQueueSampledEventsBuffers}},
          nodeBlendNUpdateConnections,
          nodeBlendNHasQueuingFunctionForSemantic,
          nodeDeleteInstanceDefaultWithChildren},
         {{ATTRIB_SEMANTIC_CHILD_NODE_WEIGHTS, FloatArray(Floats({-1.0f, 0.0f, 1.0f}))}}},
        {"mirror",
         "{ .name K .type mirror } { .name A .type clip .parent K .clip skate }",
         "K",
         nullptr,
         {{{ATTRIB_SEMANTIC_TIME_POS, nodeMirrorQueueApplySyncOffset},
           {ATTRIB_SEMANTIC_TRANSFORM_BUFFER, nodeMirrorQueueTransformBuff},
           {ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, nodeMirrorQueueTrajectoryDeltaTransform},
           {ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER, nodeMirrorQueueSampledEventsBuffer},
           {ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, nodeMirrorQueueSyncEventsBuffer},
           {ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET, nodeMirrorQueueDurationEventsBuffer}},
          nodeUpdateConnectionsDefaultChildren,
          nodeMirrorHasQueuingFunctionForSemantic,
          nodeDeleteInstanceDefaultWithChildren},
         {{ATTRIB_SEMANTIC_BONE_IDS,
           [](QVP::Memory::Resource& r) -> AttribData* { return AttribDataUIntArray::init(r, 0, 0); }},
          {ATTRIB_SEMANTIC_SYNC_EVENT_OFFSET, UInt(0)}}},
        {"playspeed",
         "{ .name K .type playspeed .input Speed } { .name A .type clip .parent K .clip skate }",
         "K",
         "Speed",
         {{{ATTRIB_SEMANTIC_UPDATE_TIME_POS, nodePlaySpeedModifierQueueUpdateTime},
           {ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, nodePlaySpeedModifierQueueEventTrack},
           {ATTRIB_SEMANTIC_TRANSFORM_BUFFER, queuePassThroughChild0}},
          nodePlaySpeedModifierUpdateConnections,
          nodePlaySpeedModifierHasQueuingFunctionForSemantic,
          nodeDeleteInstanceDefaultWithChildren},
         {}},
        {"time transit",
         Transit(".duration 0.3"),
         "K",
         nullptr,
         {{{ATTRIB_SEMANTIC_UPDATE_TIME_POS, nodeTransitQueueUpdateTimePos},
           {ATTRIB_SEMANTIC_TRANSFORM_BUFFER, nodeTransitQueueTransformBuffs},
           {ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, transitionQueueTrajectoryDeltaInterpAttInterpPos},
           {ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER, nodeTransitBlend2QueueSampledEventsBuffers}},
          nodeTransitUpdateConnections,
          nodeTransitHasQueuingFunctionForSemantic,
          nodeDeleteInstanceDefaultWithChildren,
          nodeTransitInitInstance},
         {{ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF,
           [](QVP::Memory::Resource& r) -> AttribData* {
               // 0.3 is the row's .duration. The description says nothing else about the blend, so
               // the other values are the ones the build has to fall back on. A default changed on
               // one side only shows up as differing bytes.
               return AttribDataTransitDef::init(r, 0.3f, 0, 0.0f, 0.0f, false, 0xFFFF, false, 0, false, false, 0);
           }}},
         kNodeTypeTransit},
        {"sync-event transit",
         Transit(".events 2.0"),
         "K",
         nullptr,
         {{{ATTRIB_SEMANTIC_UPDATE_TIME_POS, nodeTransitSyncEventsQueueUpdateTimePos},
           {ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, nodeTransitSyncEventsQueueSyncEventTrack},
           {ATTRIB_SEMANTIC_TRANSFORM_BUFFER, nodeTransitSynchEventsQueueTransformBuffs},
           {ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER, nodeTransitSynchEventsQueueSampledEventsBuffers}},
          nodeTransitSyncEventsUpdateConnections,
          nodeTransitSyncEventsHasQueuingFunctionForSemantic,
          nodeDeleteInstanceDefaultWithChildren},
         {{ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF,
           [](QVP::Memory::Resource& r) -> AttribData* {
               // 2.0 is the row's .events, and the rest are again the values for a description
               // that says no more. Unlike the time transit, this row also expects loop data on
               // the node, and expects it to be true.
               return AttribDataTransitSyncEventsDef::init(r, 2.0f, 0, 0, false, false, 0xFFFF, false, 0, 0);
           }},
          {ATTRIB_SEMANTIC_LOOP, Bool(true)}},
         kNodeTypeTransitSyncEvents},
        {"two-bone IK",
         IK(".type twoboneik .end leg .axis < 0.0 0.0 2.0 > .target < 0.1 0.2 0.3 >"),
         "K",
         nullptr,
         {{{ATTRIB_SEMANTIC_TRANSFORM_BUFFER, nodeTwoBoneIKQueueTwoBoneIKTransformBuffs},
           {ATTRIB_SEMANTIC_UPDATE_TIME_POS, queuePassThroughChild0}},
          nodeTwoBoneIKUpdateConnections,
          filterNodeHasQueuingFunctionForSemanticTransformsOnly,
          nodeDeleteInstanceDefaultWithChildren},
         {{ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF,
           [](QVP::Memory::Resource& r) -> AttribData* {
               // Fields that are not set below keep what init gave them, so the comparison also
               // holds the build to the runtime's defaults for everything the description leaves
               // out.
               AttribDataTwoBoneIKSetup* s = AttribDataTwoBoneIKSetup::init(r, 0);
               // The description gives < 0 0 2 >, of length 2; divided by its length it is stored
               // as < 0 0 1 >. The target below is a position and is stored as given.
               s->m_midJointRotationAxis = QVP::Vector3(0, 0, 1, 0); // made a unit vector
               s->m_defaultEffectorTarget = QVP::Vector3(0.1f, 0.2f, 0.3f, 0);
               return s;
           }},
          {ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET,
           [](QVP::Memory::Resource& r) -> AttribData* {
               // The description names only the end joint. The other two come from the parents in
               // the rig: leg is 3, its parent knee is 2 and the parent of knee, hips, is 1.
               // Moving a bone in Describe changes these numbers.
               AttribDataTwoBoneIKChain* c = AttribDataTwoBoneIKChain::init(r, 0);
               c->m_endJointIndex = 3; // leg, below knee and hips
               c->m_midJointIndex = 2;
               c->m_rootJointIndex = 1;
               return c;
           },
           0}}},
        {"foot lock",
         IK(".type lockfoot .ankle leg .footfall 7"),
         "K",
         nullptr,
         {{{ATTRIB_SEMANTIC_TRANSFORM_BUFFER, nodeLockFootQueueLockFootTransformBuffs}},
          nodeLockFootUpdateConnections,
          filterNodeHasQueuingFunctionForSemanticTransformsOnly,
          nodeDeleteInstanceDefaultWithChildren},
         {{ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF,
           [](QVP::Memory::Resource& r) -> AttribData* {
               AttribDataLockFootSetup* s = AttribDataLockFootSetup::init(r, 0);
               // The row gives an ankle and a footfall event, and both belong to the chain below.
               // The set-up therefore has nothing from the description in it and must equal
               // init's, with walkingFootLock applied on top.
               kxtest::walkingFootLock(*s);
               return s;
           }},
          {ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET,
           [](QVP::Memory::Resource& r) -> AttribData* {
               // Found as for the two-bone chain: the ankle is the bone named, leg, and the knee
               // and hip are its parent and grandparent. The event id 7 is taken from .footfall
               // unchanged.
               AttribDataLockFootChain* c = AttribDataLockFootChain::init(r, 0);
               c->m_hipIndex = 1;
               c->m_kneeIndex = 2;
               c->m_ankleIndex = 3;
               c->m_footfallEventID = 7;
               return c;
           },
           0}}},
        {"statemachine",
         "{ .name K .type statemachine .default A .transits [ { .from A .to B .request Move } { .from B .to A .request "
         "Idle "
         ".notSet true } ] } " +
             std::string(kTwoClips),
         "K",
         nullptr,
         {{{ATTRIB_SEMANTIC_TRANSFORM_BUFFER, stateMachineNodeQueuePassThrough}},
          nodeStateMachineUpdateConnections,
          nodeStateMachineHasQueuingFunctionForSemantic,
          nodeStateMachineDeleteInstance,
          nodeStateMachineInitInstance},
         {}},
    };
}

} // namespace

// Each row goes the whole way: the text is read, built and loaded, the node is found by name, and
// only then are its functions and data compared. A failed ASSERT in the loop ends the test, so
// rows after one that cannot be built are not reached. A failed EXPECT lets the remaining checks
// and rows run.
TEST(QBundleNodes, EachKindGetsTheRuntimesFunctionsAndTheBytesOfItsInitFunctions)
{
    for (const TKind& k : Kinds()) {
        SCOPED_TRACE(k.mName);
        TBundleDesc desc;
        TBuiltCharacter built;
        TDescError error;
        // BuildCharacter runs only if the reading succeeded, so `error` belongs to whichever of
        // the two steps failed.
        ASSERT_TRUE(ReadBundleDesc(Describe(k.mNetwork), desc, error) && BuildCharacter(desc, built, error))
            << error.mLine << ": " << error.mReason;
        // The bundle is the first of the files the build makes; the loader takes its bytes as a
        // string.
        const std::string bytes(built.mFiles[0].mBytes.begin(), built.mFiles[0].mBytes.end());
        const tooltest::CLoadedBundle bundle(bytes);
        const NetworkDef* net = bundle.Net();
        ASSERT_NE(net, nullptr);
        // Rows name their node because the id depends on how the build numbers the network. An
        // unknown name yields kInvalidNodeID, which must be caught before the id is used to fetch
        // the definition.
        const std::uint16_t id = net->getNodeIDFromNodeName(k.mNode);
        ASSERT_NE(id, NodeDef::kInvalidNodeID);
        const NodeDef* node = net->getNodeDef(id);
        for (const auto& [semantic, fn] : k.mFns.mQueuing)
            EXPECT_EQ(node->getTaskQueuingFn(semantic), fn) << "queuing of semantic " << semantic;
        EXPECT_EQ(node->getUpdateConnectionsFn(), k.mFns.mConnections);
        EXPECT_EQ(node->getHasQueuingFunctionForSemanticFn(), k.mFns.mHasQueuing);
        EXPECT_EQ(node->getDeleteNodeInstanceFn(), k.mFns.mDelete);
        // For most kinds the expected value is null, so this also catches an init function set on
        // a node that should have none.
        EXPECT_EQ(node->getInitNodeInstanceFn(), k.mFns.mInit);
        EXPECT_EQ(node->getNodeTypeID(), k.mType);
        if (k.mInput) {
            // The count is asserted first, since connection 0 can be read only if there is one.
            // Controls are nodes of the network as well, which is why the control's id is looked
            // up by name in the same way as K's.
            ASSERT_EQ(node->getNumInputCPConnections(), 1u);
            EXPECT_EQ(node->getInputCPConnectionNodeID(0), net->getNodeIDFromNodeName(k.mInput));
        }
        for (const TAttrib& a : k.mAttribs) ExpectAttrib(bundle, id, a, k.mName);
    }
}

// The row's network with two more controls: the vector "Reach" and the
// float "Grip".
std::string DescribeWithReach(const std::string& network)
{
    std::string text = Describe(network);
    // This must match the entry in Describe character for character. If it is not found, find
    // returns npos and replace throws std::out_of_range, so a change of spacing or value there has
    // to be repeated here.
    const std::string last = "{ .name Banking .value 0.5 }";
    // The old entry is put back with the two new ones after it, so Speed and Banking keep their
    // places in the list.
    text.replace(text.find(last), last.size(),
                 last + " { .name Reach .value < 0.0 0.3 0.2 > } { .name Grip .value 0.5 }");
    return text;
}

// An IK node's control inputs, slot by slot, are the control-parameter
// nodes its .inputs names (input names, like every name, without regard to
// case); the slots it leaves out stay unconnected, so the set-up's defaults
// hold there.
TEST(QBundleNodes, IKInputsTakeTheControlsTheDescriptionConnects)
{
    struct TCase {
        const char* mWhat;
        std::string mNode;
        // The length counts too: it is the number of slots the node must have, connected or not,
        // five for a two-bone IK and two for a foot lock.
        std::vector<const char*> mSlots; // the control connected to each slot, or null
    };
    // For the two-bone IK the cases fix effectorTarget at slot 0, swivelAngle at 2, blendWeight at
    // 3 and swivelOrientationWeight at 4; slot 1 is empty in all of them. For the foot lock
    // blendWeight is slot 0 and swivelOrientationWeight slot 1. Its last case shows that a second
    // input given alone keeps its own slot and does not move up to slot 0.
    const TCase cases[] = {
        {"every input a two-bone IK has a control for",
         ".type twoboneik .end leg .inputs { .effectorTarget Reach .swivelAngle Banking .blendWeight Grip "
         ".swivelOrientationWeight Speed }",
         {"Reach", nullptr, "Banking", "Grip", "Speed"}},
        {"one input, spelled in another case",
         ".type twoboneik .end leg .inputs { .BLENDWEIGHT grip }",
         {nullptr, nullptr, nullptr, "Grip", nullptr}},
        {"no inputs", ".type twoboneik .end leg", {nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"both inputs of a foot lock",
         ".type lockfoot .ankle leg .inputs { .blendWeight Grip .swivelOrientationWeight Banking }",
         {"Grip", "Banking"}},
        {"the second input of a foot lock alone",
         ".type lockfoot .ankle leg .inputs { .swivelOrientationWeight Banking }",
         {nullptr, "Banking"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mWhat);
        TBundleDesc desc;
        TBuiltCharacter built;
        TDescError error;
        ASSERT_TRUE(ReadBundleDesc(DescribeWithReach(IK(c.mNode)), desc, error) && BuildCharacter(desc, built, error))
            << error.mLine << ": " << error.mReason;
        const std::string bytes(built.mFiles[0].mBytes.begin(), built.mFiles[0].mBytes.end());
        const tooltest::CLoadedBundle bundle(bytes);
        const NetworkDef* net = bundle.Net();
        ASSERT_NE(net, nullptr);
        const NodeDef* node = net->getNodeDef(net->getNodeIDFromNodeName("K"));
        ASSERT_NE(node, nullptr);
        // Asserted before the loop, which reads as many slots as the case lists.
        ASSERT_EQ(node->getNumInputCPConnections(), c.mSlots.size());
        for (std::uint32_t slot = 0; slot < c.mSlots.size(); ++slot) {
            const std::uint16_t want =
                c.mSlots[slot] ? net->getNodeIDFromNodeName(c.mSlots[slot]) : NodeDef::kInvalidNodeID;
            // A control missing from the network would be looked up as the invalid id, and the
            // comparison below would then pass for a slot that is not connected at all. This rules
            // that out for slots with a name. A slot meant to be empty puts 0 in the comparison
            // instead, so it is let through.
            ASSERT_NE(c.mSlots[slot] ? want : std::uint16_t(0), NodeDef::kInvalidNodeID) << c.mSlots[slot];
            EXPECT_EQ(node->getInputCPConnectionNodeID(slot), want) << "slot " << slot;
        }
        // The target's control holds a vector, the weights' a float.
        const std::uint16_t reach = net->getNodeIDFromNodeName("Reach");
        // Checked in every case, also where no input uses these controls: the kind of value a
        // control holds comes from its own .value, a vector for Reach and a single number for
        // Grip, and not from what it is connected to.
        EXPECT_NE(net->getAttribData(KX::ATTRIB_SEMANTIC_CP_VECTOR3, reach, NetworkDef::kAnyAnimSet), nullptr);
        EXPECT_NE(net->getAttribData(KX::ATTRIB_SEMANTIC_CP_FLOAT, net->getNodeIDFromNodeName("Grip"),
                                     NetworkDef::kAnyAnimSet),
                  nullptr);
    }
}

// These networks must be refused while the description is read. BuildCharacter is not called, so a
// check that moved from the reader into the build would fail here.
TEST(QBundleNodes, IKInputsAndBlendsRefuseControlsTheyCannotTake)
{
    struct TCase {
        const char* mWhat;
        std::string mNetwork;
        const char* mReason;
    };
    // A control of the wrong type and one that does not exist share a wording, "needs a known
    // float control", followed by the name as the description spells it. Reach is the vector and
    // Grip the float that DescribeWithReach adds, so each appears where the other type is wanted.
    // The last two cases cover .input, which blends and play speeds use instead of .inputs.
    const TCase cases[] = {
        {"an input no IK node has", IK(".type twoboneik .end leg .inputs { .pull Grip }"), "has no input 'pull'"},
        {"a two-bone input on a foot lock", IK(".type lockfoot .ankle leg .inputs { .effectorTarget Reach }"),
         "has no input 'effectorTarget'"},
        {"the target orientation", IK(".type twoboneik .end leg .inputs { .targetOrientation Reach }"), "quaternion"},
        {"a float for the target", IK(".type twoboneik .end leg .inputs { .effectorTarget Grip }"),
         "needs a known vector control, not 'Grip'"},
        {"a vector for a weight", IK(".type lockfoot .ankle leg .inputs { .blendWeight Reach }"),
         "needs a known float control, not 'Reach'"},
        {"an unknown control", IK(".type twoboneik .end leg .inputs { .swivelAngle Grap }"),
         "needs a known float control, not 'Grap'"},
        {"inputs as a list", IK(".type twoboneik .end leg .inputs [ Grip ]"), "map its inputs"},
        {"a vector for a blend", std::string("{ .name K .type blend2 .input Reach } ") + kTwoClips, "is a vector"},
        {"a vector for a play speed",
         "{ .name K .type playspeed .input Reach } { .name A .type clip .parent K .clip skate }", "is a vector"},
    };
    for (const TCase& c : cases) {
        TBundleDesc desc;
        TDescError error;
        // EXPECT and not ASSERT, here and below, so that one wrong message does not hide the cases
        // after it.
        EXPECT_FALSE(ReadBundleDesc(DescribeWithReach(c.mNetwork), desc, error)) << c.mWhat;
        // A line above 0 shows that the fault was tied to a place in the text and not only given a
        // reason.
        EXPECT_GT(error.mLine, 0u) << c.mWhat;
        EXPECT_NE(error.mReason.find(c.mReason), std::string::npos) << c.mWhat << ": " << error.mReason;
    }
}

// The state machine's transits as the runtime reads them: the default
// state, and each request heard only in the state its transit leaves.
TEST(QBundleNodes, StateMachineTransitsAreHeardFromTheStatesTheyLeave)
{
    // The last row is the state machine. It is copied, since the vector Kinds() returns is gone at
    // the end of this statement and a pointer or reference into it would be left dangling.
    const TKind k = Kinds().back();
    TBundleDesc desc;
    TBuiltCharacter built;
    TDescError error;
    ASSERT_TRUE(ReadBundleDesc(Describe(k.mNetwork), desc, error) && BuildCharacter(desc, built, error))
        << error.mReason;
    const tooltest::CLoadedBundle bundle(std::string(built.mFiles[0].mBytes.begin(), built.mFiles[0].mBytes.end()));
    const NetworkDef* net = bundle.Net();
    ASSERT_NE(net, nullptr);
    const std::uint16_t machine = net->getNodeIDFromNodeName("K");
    // The cast holds only because K is a state machine. Transits and IK nodes file their data
    // under the same semantic but with types of their own, so the semantic alone does not tell
    // what the pointer leads to.
    const auto* def = static_cast<const KX::AttribDataStateMachineDef*>(
        net->getAttribData(KX::ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, machine));
    ASSERT_NE(def, nullptr);
    // The machine numbers its states itself, apart from the node ids of the network, so the ids of
    // A and B are turned into state indexes before they are compared with anything in the
    // definition.
    const std::uint32_t a = def->findStateIndexOfNode(net->getNodeIDFromNodeName("A"));
    const std::uint32_t b = def->findStateIndexOfNode(net->getNodeIDFromNodeName("B"));
    EXPECT_EQ(def->m_defaultStartingStateIndex, a);
    const std::uint32_t move = net->getRequestIDFromRequestName("Move");
    const std::uint32_t idle = net->getRequestIDFromRequestName("Idle");
    // The transits are A to B on Move and B to A on Idle, so each state hears one request and not
    // the other. Idle counts as heard in B even though that transit waits for the request to be
    // cleared: this check is about which request a state listens to, not about the condition on
    // it.
    EXPECT_TRUE(def->isRequestValidFromStateID(a, move));
    EXPECT_FALSE(def->isRequestValidFromStateID(a, idle));
    EXPECT_TRUE(def->isRequestValidFromStateID(b, idle));
    EXPECT_FALSE(def->isRequestValidFromStateID(b, move));
    // The change B -> A waits on "Idle" being cleared.
    const KX::StateChangeDef* back = def->getStateChange(def->getState(b), 0);
    // Only one transit leaves B, so its change number 0 is the one back to A.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_destinationStateIndex, a);
    // The list of condition indexes is resolved against the state change that owns it, hence
    // get(back). Its entries are not conditions but indexes into those the machine's definition
    // holds, and getCondition turns the first one into a pointer.
    const auto* cond =
        static_cast<const KX::TransitConditionDefOnRequest*>(def->getCondition(back->m_conditionIndexes.get(back)[0]));
    // Asserted before the fields below are read, because the cast above does not check the type
    // and a condition of another kind would have other data in their place.
    ASSERT_EQ(cond->m_typeID, KX::TransitConditionDefOnRequest::kTypeID);
    EXPECT_EQ(cond->m_requestID, idle);
    // This is the .notSet true of the row's second transit. Without it the machine would leave B
    // when Idle is set.
    EXPECT_EQ(cond->m_onNotSet, 1);
}

// Every function number the writers store names the function of that name
// in the runtime's registration.
TEST(QBundleNodes, WriterFunctionNumbersNameTheRegisteredFunctions)
{
    using R = KX::NodeFnRegistry;
    namespace fn = kxtest::fn;
    // A number is looked up together with its registry, so each row needs both. The names are
    // written without the KX:: they are registered under; the loop below adds it. A writer
    // function added to kxtest::fn is covered only once it has a row here.
    const struct {
        R registry;
        std::uint32_t id;
        const char* name;
    } table[] = {
        {R::TaskQueuing, fn::kClipTimePos, "nodeAnimSyncEventsQueueTimePos"},
        {R::TaskQueuing, fn::kClipSample, "nodeAnimSyncEventsQueueSampleTransformsFromAnimSource"},
        {R::TaskQueuing, fn::kClipTrajectory, "nodeAnimSyncEventsQueueTrajectoryDeltaTransform"},
        {R::TaskQueuing, fn::kClipSyncTrack, "nodeAnimSyncEventsQueueSyncEventTrack"},
        {R::TaskQueuing, fn::kClipEvents, "nodeAnimSyncEventsQueueSampledEventsBuffer"},
        {R::TaskQueuing, fn::kClipDurationSet, "nodeAnimSyncEventsQueueDurationEventsTrackSet"},
        {R::TaskQueuing, fn::kBlend2InterpInterp, "nodeBlend2QueueBlend2TransformBuffsInterpAttInterpPos"},
        {R::TaskQueuing, fn::kBlend2Events, "nodeBlend2QueueSampledEventsBuffers"},
        {R::TaskQueuing, fn::kBlend2TrajInterpInterp, "nodeBlend2QueueTrajectoryDeltaTransformInterpAttInterpPos"},
        {R::TaskQueuing, fn::kBlend2OptInterpInterp, "nodeBlend2OptQueueBlend2TransformBuffsInterpAttInterpPos"},
        {R::TaskQueuing, fn::kPassThroughChild0, "queuePassThroughChild0"},
        {R::TaskQueuing, fn::kPassThroughChild1, "queuePassThroughChild1"},
        {R::TaskQueuing, fn::kBlendNInterpInterp, "nodeBlendNQueueBlend2TransformBuffsInterpAttInterpPos"},
        {R::TaskQueuing, fn::kBlendNEvents, "nodeBlendNQueueSampledEventsBuffers"},
        {R::TaskQueuing, fn::kBlendNTrajInterpInterp, "nodeBlendNQueueTrajectoryDeltaTransformInterpAttInterpPos"},
        {R::TaskQueuing, fn::kFeatherInterpInterp,
         "nodeFeatherBlend2QueueFeatherBlend2TransformBuffsInterpAttInterpPos"},
        {R::TaskQueuing, fn::kFeatherTrajInterpInterp,
         "nodeFeatherBlend2QueueTrajectoryDeltaTransformInterpAttInterpPos"},
        {R::TaskQueuing, fn::kMirrorPose, "nodeMirrorQueueTransformBuff"},
        {R::TaskQueuing, fn::kMirrorTraj, "nodeMirrorQueueTrajectoryDeltaTransform"},
        {R::TaskQueuing, fn::kMirrorEvents, "nodeMirrorQueueSampledEventsBuffer"},
        {R::TaskQueuing, fn::kMirrorSync, "nodeMirrorQueueSyncEventsBuffer"},
        {R::TaskQueuing, fn::kMirrorDuration, "nodeMirrorQueueDurationEventsBuffer"},
        {R::TaskQueuing, fn::kMirrorTime, "nodeMirrorQueueApplySyncOffset"},
        {R::TaskQueuing, fn::kSyncTime, "nodeBlend2SyncEventsQueueTimePos"},
        {R::TaskQueuing, fn::kSyncTrack0, "nodeBlend2SyncEventsQueueSyncEventTrackControlParam0"},
        {R::TaskQueuing, fn::kSyncEvents, "nodeBlend2SyncEventsQueueSampledEventsBuffers"},
        {R::TaskQueuing, fn::kSyncDuration0, "nodeBlend2SyncEventsQueueBlend2DurationEventTrackSetsControlParam0"},
        {R::TaskQueuing, fn::kFilterPose, "nodeFilterTransformsQueueFilterTransforms"},
        {R::TaskQueuing, fn::kFilterTraj, "nodeFilterTransformsQueueFilterTrajectoryDeltaTransform"},
        {R::TaskQueuing, fn::kBindPose, "nodeApplyBindPoseQueueApplyBindPoseTransforms"},
        {R::TaskQueuing, fn::kGlobalTime, "nodeApplyGlobalTimeQueueUpdateTimePos"},
        {R::TaskQueuing, fn::kSingleFrame, "nodeSingleFrameQueueUpdateTimePos"},
        {R::TaskQueuing, fn::kPlaySpeedTime, "nodePlaySpeedModifierQueueUpdateTime"},
        {R::TaskQueuing, fn::kPlaySpeedTrack, "nodePlaySpeedModifierQueueEventTrack"},
        {R::TaskQueuing, fn::kHeadLook, "nodeHeadLookQueueHeadLookTransformBuffs"},
        {R::TaskQueuing, fn::kGunAim, "nodeGunAimIKQueueGunAimIKTransformBuffs"},
        {R::TaskQueuing, fn::kTwoBoneIK, "nodeTwoBoneIKQueueTwoBoneIKTransformBuffs"},
        {R::TaskQueuing, fn::kLockFoot, "nodeLockFootQueueLockFootTransformBuffs"},
        {R::TaskQueuing, fn::kClosestPose, "nodeClosestAnimQueueTransforms"},
        {R::TaskQueuing, fn::kClosestTrajectory, "nodeClosestAnimQueueTrajectoryDeltaTransform"},
        {R::TaskQueuing, fn::kPhysicsTrajectory, "nodePhysicsQueueUpdateTrajectory"},
        {R::TaskQueuing, fn::kPhysicsUnitSyncTrack, "nodePhysicsQueueInitUnitLengthSyncEventTrack"},
        {R::TaskQueuing, fn::kPhysicsPrePhysics, "nodePhysicsQueueUpdateTransformsPrePhysics"},
        {R::TaskQueuing, fn::kPhysicsPostPhysics, "nodePhysicsQueueUpdateTransformsPostPhysics"},
        {R::TaskQueuing, fn::kPhysicsEvents, "nodePhysicsQueueSampledEventsBuffer"},
        {R::TaskQueuing, fn::kPhysicsDurationSet, "nodePhysicsQueueInitEmptyEventTrackDurationSet"},
        {R::TaskQueuing, fn::kPhysicsMask, "nodePhysicsQueueGetOutputMask"},
        {R::TaskQueuing, fn::kGrouperPassThrough, "nodePhysicsGrouperQueuePassThrough"},
        {R::TaskQueuing, fn::kGrouperFromParent, "nodePhysicsGrouperQueuePassThroughFromParent"},
        {R::TaskQueuing, fn::kGrouperPose, "nodePhysicsGrouperQueueUpdateTransforms"},
        {R::TaskQueuing, fn::kGrouperTrajectory, "nodePhysicsGrouperQueueUpdateTrajectory"},
        {R::TaskQueuing, fn::kGrouperMask, "nodePhysicsGrouperQueueGetOutputMask"},
        {R::TaskQueuing, fn::kGrouperPrePhysics, "nodePhysicsGrouperQueueUpdateTransformsPrePhysics"},
        {R::Immediate, fn::kImmCPFloat, "nodeControlParamFloatImmediateUpdateFloat"},
        {R::Immediate, fn::kImmCPVector3, "nodeControlParamVector3ImmediateUpdateVector3"},
        {R::Immediate, fn::kImmOpFloat, "nodeOperatorFloatImmediateUpdateFloat"},
        {R::Immediate, fn::kImm2Float, "nodeOperator2FloatImmediateUpdateFloat"},
        {R::Immediate, fn::kImmConst, "nodeOperatorConstImmediateUpdateFloat"},
        {R::Immediate, fn::kImmNoise, "nodeOperatorNoiseGenImmediateUpdateFloat"},
        {R::Immediate, fn::kImmSmooth, "nodeOperatorSmoothFloatImmediateUpdateFloat"},
        {R::Immediate, fn::kImmFloatsToVec, "nodeOperatorFloatsToVector3ImmediateUpdateVector3"},
        {R::Immediate, fn::kImmVecToFloat, "nodeOperatorVector3ToFloatImmediateUpdateFloat"},
        {R::DeleteInstance, fn::kDeleteNoChildren, "nodeDeleteInstanceDefaultNoChildren"},
        {R::DeleteInstance, fn::kDeleteWithChildren, "nodeDeleteInstanceDefaultWithChildren"},
        {R::DeleteInstance, fn::kDeleteNetwork, "nodeNetworkDeleteInstance"},
        {R::DeleteInstance, fn::kDeletePhysics, "nodePhysicsDeleteInstance"},
        {R::DeleteInstance, fn::kDeleteClosest, "nodeClosestAnimDeleteInstance"},
        {R::DeleteInstance, fn::kDeleteSwitch, "nodeSwitchDeleteInstance"},
        {R::DeleteInstance, fn::kDeleteSequence, "nodeSequenceDeleteInstance"},
        {R::UpdateConnections, fn::kConnNull, "nodeUpdateConnectionsNULL"},
        {R::UpdateConnections, fn::kConnChildren, "nodeUpdateConnectionsDefaultChildren"},
        {R::UpdateConnections, fn::kConnBlend2, "nodeBlend2UpdateConnections"},
        {R::UpdateConnections, fn::kConnSync0, "nodeBlend2SyncEventsUpdateConnectionsControlParam0"},
        {R::UpdateConnections, fn::kConnBlendN, "nodeBlendNUpdateConnections"},
        {R::UpdateConnections, fn::kConnHeadLook, "nodeHeadLookUpdateConnections"},
        {R::UpdateConnections, fn::kConnGunAim, "nodeGunAimIKUpdateConnections"},
        {R::UpdateConnections, fn::kConnTwoBoneIK, "nodeTwoBoneIKUpdateConnections"},
        {R::UpdateConnections, fn::kConnLockFoot, "nodeLockFootUpdateConnections"},
        {R::UpdateConnections, fn::kConnClosest, "nodeClosestAnimUpdateConnections"},
        {R::UpdateConnections, fn::kConnClosestVelocity, "nodeClosestAnimUpdateConnectionsUseVelocity"},
        {R::UpdateConnections, fn::kConnPhysics, "nodePhysicsUpdateConnections"},
        {R::UpdateConnections, fn::kConnGrouper, "nodePhysicsGrouperUpdateConnections"},
        {R::UpdateConnections, fn::kConnPlaySpeed, "nodePlaySpeedModifierUpdateConnections"},
        {R::UpdateConnections, fn::kConnSingleFrame, "nodeSingleFrameUpdateConnections"},
        {R::UpdateConnections, fn::kConnSwitch, "nodeSwitchUpdateConnections"},
        {R::UpdateConnections, fn::kConnSequence, "nodeSequenceUpdateConnections"},
        {R::HasQueuing, fn::kHasPassThrough, "PassThroughNodeHasQueuingFunctionForSemantic"},
        {R::HasQueuing, fn::kHasTransformsOnly, "filterNodeHasQueuingFunctionForSemanticTransformsOnly"},
        {R::HasQueuing, fn::kHasFilterBoth, "filterNodeHasQueuingFunctionForTransformsAndDeltaTrajectoryOnly"},
        {R::HasQueuing, fn::kHasMirror, "nodeMirrorHasQueuingFunctionForSemantic"},
        {R::HasQueuing, fn::kHasNetwork, "nodeNetworkHasQueuingFunctionForSemantic"},
        {R::HasQueuing, fn::kHasUpdateTimeOnly, "filterNodeHasQueuingFunctionForSemanticUpdateTimeOnly"},
        {R::HasQueuing, fn::kHasPhysics, "nodePhysicsHasQueuingFunctionForSemantic"},
        {R::HasQueuing, fn::kHasGrouper, "nodePhysicsGrouperHasQueuingFunctionForSemantic"},
        {R::HasQueuing, fn::kHasClosest, "nodeClosestAnimHasQueuingFunctionForSemantic"},
        {R::HasQueuing, fn::kHasClip, "nodeAnimSyncEventsHasQueuingFunctionForSemantic"},
        {R::HasQueuing, fn::kHasBlend2, "nodeBlend2HasQueuingFunctionForSemantic"},
        {R::HasQueuing, fn::kHasBlendN, "nodeBlendNHasQueuingFunctionForSemantic"},
        {R::HasQueuing, fn::kHasSync, "nodeBlend2SyncEventsHasQueuingFunctionForSemantic"},
        {R::HasQueuing, fn::kHasSwitch, "nodeSwitchHasQueuingFunctionForSemantic"},
        {R::HasQueuing, fn::kHasSequence, "nodeSequenceHasQueuingFunctionForSemantic"},
        {R::HasQueuing, fn::kHasPlaySpeed, "nodePlaySpeedModifierHasQueuingFunctionForSemantic"},
        {R::HasQueuing, fn::kHasGlobalTime, "nodeApplyGlobalTimeHasQueuingFunctionForSemantic"},
        {R::InitInstance, fn::kInitControlParam, "nodeControlParamInitInstance"},
        {R::InitInstance, fn::kInitClosest, "nodeClosestAnimInitInstance"},
        {R::InitInstance, fn::kInitSwitch, "nodeSwitchInitInstance"},
        {R::InitInstance, fn::kInitSequence, "nodeSequenceInitInstance"},
    };
    // Nothing in the loop stops it, so one run lists every number that has drifted and not just
    // the first.
    for (const auto& t : table) {
        // The result is null for a number with no function behind it. A std::string must not be
        // made from a null pointer, so "(none)" takes its place, fails the comparison and shows in
        // the message.
        const char* registered = KX::getNodeLibraryFnName(t.registry, t.id);
        EXPECT_EQ(std::string(registered ? registered : "(none)"), std::string("KX::") + t.name)
            << "registry " << std::uint32_t(t.registry) << " number " << t.id;
        // And the writers' look-up by name finds the same number.
        EXPECT_EQ(kxtest::libraryFnId(t.registry, t.name), t.id) << t.name;
    }
}
