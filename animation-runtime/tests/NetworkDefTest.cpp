// Stored network definitions: their layout, locating them with every
// reference checked, lookups, the network node's fixed functions, the exact
// round trip, and binding an animation set's clips.
#include "KxNetworkWriter.h"
#include "KxTestHost.h"
#include "kxAnimSource.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataPhysics.h"
#include "kxAttribDataValues.h"
#include "kxAttribRegistration.h"
#include "kxNetworkDef.h"
#include "kxNodeInitData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace network_def_test {

namespace {

using namespace KX;
using kxtest::AlignedRecord;

// Writes small network definitions to bytes, lets NetworkDef work on them in place, and checks
// what locate accepts, what the lookups then answer and that dislocate gives the stored bytes
// back. Most cases start from the fixture's spec(), turn it into a record with writeNetworkDef,
// copy that into an AlignedRecord and call locate before using the lookups; damage is done to the
// byte vector before that copy. The stub functions are registered with Manager, and the spec
// stores their ids. The last cases bind clips to animation sets and step through node init data.
Task* leafQueue(NodeDef*, TaskQueue*, Network*, Dependencies*, Task*, TaskParameter*) { return nullptr; }
// Used by its address: the located leaf must answer this very function for its update-connections
// id. The value it returns is not checked.
uint16_t leafUpdateConnections(NodeDef* n, Network*, NodeInitDataArray*) { return n->getNodeID(); }
// Gives the leaf's stored delete id a registered function to name.
void leafDelete(const NodeDef*, Network*, uint16_t) {}

// Records are read in place, so a field that moved would make stored definitions read wrongly. The
// two id arrays have 65 slots of 4 bytes each, which puts the second at 260 and the first single
// id at 520. A NetworkDef begins with its own 572-byte node, so its further fields start there.
TEST(NetworkDefLayout, FieldOffsetsAreTheStoredOnes)
{
    struct Row {
        const char* field;
        size_t offset;
        size_t expected;
    };
    const Row rows[] = {
        {"node: queuing ids", offsetof(NodeDef, m_taskQueuingFnIds), 0},
        {"node: immediate ids", offsetof(NodeDef, m_immediateTaskFnIds), 260},
        {"node: init", offsetof(NodeDef, m_initNodeInstanceFnId), 520},
        {"node: static memory", offsetof(NodeDef, m_staticMemReqsFnId), 524},
        {"node: delete", offsetof(NodeDef, m_deleteNodeInstanceFnId), 528},
        {"node: update connections", offsetof(NodeDef, m_updateConnectionsFnId), 532},
        {"node: has queuing", offsetof(NodeDef, m_hasQueuingFnId), 536},
        {"node: id", offsetof(NodeDef, m_nodeID), 540},
        {"node: parent", offsetof(NodeDef, m_parentNodeID), 542},
        {"node: owner", offsetof(NodeDef, m_owningNetworkDefOffset), 544},
        {"node: type", offsetof(NodeDef, m_nodeTypeID), 548},
        {"node: children", offsetof(NodeDef, m_numChildNodeIDs), 552},
        {"node: child ids", offsetof(NodeDef, m_childNodeIDs), 556},
        {"node: inputs", offsetof(NodeDef, m_numInputCPConnections), 560},
        {"node: input ids", offsetof(NodeDef, m_inputCPNodeIDs), 564},
        {"node: flags", offsetof(NodeDef, m_flags), 568},
        {"node size", sizeof(NodeDef), 572},
        {"net: state machines", offsetof(NetworkDef, m_numStateMachineNodes), 572},
        {"net: state machine ids", offsetof(NetworkDef, m_stateMachineNodeIDs), 576},
        {"net: nodes", offsetof(NetworkDef, m_numNodes), 580},
        {"net: node table", offsetof(NetworkDef, m_nodes), 584},
        {"net: ties", offsetof(NetworkDef, m_tieHeads), 588},
        {"net: anim sets", offsetof(NetworkDef, m_numAnimSets), 592},
        {"net: loaded flags", offsetof(NetworkDef, m_animSetLoaded), 596},
        {"net: node names", offsetof(NetworkDef, m_nodeNames), 600},
        {"net: event names", offsetof(NetworkDef, m_eventNames), 604},
        {"net: request names", offsetof(NetworkDef, m_requestNames), 608},
        {"net size", sizeof(NetworkDef), 612},
        {"tie: next", offsetof(NetworkDef::AttribDataTie, m_next), 0},
        {"tie: address", offsetof(NetworkDef::AttribDataTie, m_address), 4},
        {"tie: attribute", offsetof(NetworkDef::AttribDataTie, m_attribData), 16},
        {"tie: format", offsetof(NetworkDef::AttribDataTie, m_format), 20},
        {"tie size", sizeof(NetworkDef::AttribDataTie), 28},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.offset, r.expected) << r.field;
    // 572 bytes of node, then three child ids and two input ids of 2 bytes each: 572 + 6 + 4 =
    // 582. The size is not rounded up to the alignment of 4.
    EXPECT_EQ(NodeDef::getMemoryRequirements(3, 2), QVP::Memory::Format(582, 4));
}

// Registers what the records refer to and builds those records. The function ids are known only
// once SetUp has run, so spec() has to be called from inside a test, not before.
class NetworkDefTest : public kxtest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        // Locate refuses an attribute whose type is not registered, so the types have to be there
        // before the first record is located.
        ASSERT_TRUE(registerAttribDatas());
        mQueueId = Manager::registerTaskQueuingFn(leafQueue);
        // This is the id that slot 0 of the network node must hold once a record has been located.
        mNetQueueId = Manager::registerTaskQueuingFn(nodeNetworkQueueUpdateTime);
        mConnId = Manager::registerUpdateNodeConnectionsFn(leafUpdateConnections);
        mDeleteId = Manager::registerDeleteNodeInstanceFn(leafDelete);
        // The source clip in spec() names format 2, and locate refuses a clip whose format is
        // unknown. None of the format's functions is needed here, so they stay null.
        ASSERT_NE(Manager::registerAnimationFormat("zna", 2, nullptr, nullptr, nullptr, nullptr), Manager::kInvalidId);
    }

    // Node 0 (the network), one leaf with a source clip and a trajectory in
    // set 0, two control parameters and a float attribute in both sets.
    kxtest::NetworkSpec spec()
    {
        kxtest::NetworkSpec s;
        s.nodes.resize(4);
        s.nodes[0].children = {1};
        s.nodes[0].updateConnectionsId = mConnId;
        s.nodes[0].queuingIds[ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = 777; // ignored: the network node's slots are fixed
        s.nodes[1].parent = 0;
        s.nodes[1].queuingIds[ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = mQueueId;
        s.nodes[1].updateConnectionsId = mConnId;
        s.nodes[1].deleteId = mDeleteId;
        // The second input is left unconnected; 0xFFFF stands for no node, and locate accepts it
        // although it is past the node count.
        s.nodes[1].inputs = {2, 0xFFFF};
        for (uint16_t cp : {2, 3}) {
            // A control parameter has no parent. Any real parent id must be below the node count:
            // 7 is refused in the damaged cases.
            s.nodes[cp].parent = 0xFFFF;
            s.nodes[cp].flags = NodeDef::kControlParamNode;
            s.nodes[cp].type = 20;
        }
        s.numAnimSets = 2;
        s.nodeNames = {"network", "leaf", "speed", "weight"};
        s.requestNames = {"jump", "skate"};
        s.ties.push_back({1, ATTRIB_SEMANTIC_SOURCE_ANIM, 0, kxtest::attribBytes(48, [](auto& r) {
                              EXPECT_NE(AttribDataSourceAnim::init(r, 2, 57), nullptr);
                          })});
        s.ties.push_back({1, ATTRIB_SEMANTIC_SOURCE_TRAJECTORY_CHANNEL, 0, kxtest::attribBytes(32, [](auto& r) {
                              EXPECT_NE(AttribDataTrajectorySource::init(r, nullptr), nullptr);
                          })});
        // The leaf gets the same semantic in sets 0 and 1 with the values 0.25 and 0.75, so the
        // value read back shows which tie a lookup found.
        s.ties.push_back({1, ATTRIB_SEMANTIC_CP_FLOAT, 0, kxtest::attribBytes(32, [](auto& r) {
                              EXPECT_NE(AttribDataFloat::init(r, 0.25f, 0), nullptr);
                          })});
        s.ties.push_back({1, ATTRIB_SEMANTIC_CP_FLOAT, 1, kxtest::attribBytes(32, [](auto& r) {
                              EXPECT_NE(AttribDataFloat::init(r, 0.75f, 0), nullptr);
                          })});
        // This tie is filed under 0xFFFF instead of one of the two sets.
        s.ties.push_back({2, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, kxtest::attribBytes(32, [](auto& r) {
                              EXPECT_NE(AttribDataFloat::init(r, 1.5f, 0), nullptr);
                          })});
        return s;
    }

    // The record of spec() with as many bare nodes more (60 take it past
    // 32 KiB).
    std::vector<uint8_t> withExtraNodes(uint32_t extraNodes)
    {
        kxtest::NetworkSpec s = spec();
        for (uint32_t i = 0; i < extraNodes; ++i) {
            // Node and name are added together, so the name table keeps one name for each node id.
            s.nodes.emplace_back();
            s.nodeNames.push_back("extra" + std::to_string(i));
        }
        return kxtest::writeNetworkDef(s);
    }

    // The record of spec() with as many float attributes more on the last
    // control parameter (300 are more than locate lists as it checks them).
    std::vector<uint8_t> withExtraTies(uint32_t extraTies)
    {
        kxtest::NetworkSpec s = spec();
        // Node 3 has no tie in spec(), so its chain is made up of these alone, each with an
        // attribute of its own.
        for (uint32_t i = 0; i < extraTies; ++i)
            s.ties.push_back({3, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, kxtest::attribBytes(32, [&](auto& r) {
                                  EXPECT_NE(AttribDataFloat::init(r, float(i), 0), nullptr);
                              })});
        return kxtest::writeNetworkDef(s);
    }

    // Ids handed out by Manager in SetUp. A slot holding 0 has no function.
    uint32_t mQueueId = 0, mNetQueueId = 0, mConnId = 0, mDeleteId = 0;
};

// Reads the value with no check of type or null, so it is only for lookups that must hit a float
// attribute.
float floatOf(const AttribDataHandle& h) { return static_cast<AttribDataFloat*>(h.m_attribData)->m_value; }

// Locate comes first, the lookups work on the located record, and dislocate comes last so that the
// whole record can be compared with what was stored.
TEST_F(NetworkDefTest, LocatedDefinitionAnswersLookupsAndDislocatesToItsBytes)
{
    const std::vector<uint8_t> stored = kxtest::writeNetworkDef(spec());
    // The record works on its own copy, which leaves stored unchanged as the reference for the
    // comparison at the end.
    AlignedRecord rec(stored);
    NetworkDef* def = rec.def();
    ASSERT_TRUE(def->locate(rec.size));

    EXPECT_EQ(def->getNumNodeDefs(), 4u);
    const NodeDef* leaf = def->getNodeDef(1);
    ASSERT_NE(leaf, nullptr);
    // Ids run from 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(def->getNodeDef(4), nullptr);
    EXPECT_EQ(leaf->getOwningNetworkDef(), def);
    EXPECT_EQ(leaf->getTaskQueuingFn(ATTRIB_SEMANTIC_TRANSFORM_BUFFER), &leafQueue);
    EXPECT_EQ(leaf->getTaskQueuingFn(ATTRIB_SEMANTIC_TIME_POS), nullptr);
    EXPECT_EQ(leaf->getUpdateConnectionsFn(), &leafUpdateConnections);
    EXPECT_EQ(leaf->getInputCPConnectionNodeID(0), 2);
    EXPECT_EQ(leaf->getInputCPConnectionNodeID(1), 0xFFFF);
    EXPECT_EQ(def->getNodeDef(0)->getChildNodeID(0), 1);
    // Two different cases give the same 0xFFFF: input 1 above exists but is unconnected, while the
    // network has one child and so no child 1 at all.
    EXPECT_EQ(def->getNodeDef(0)->getChildNodeID(1), 0xFFFF);

    // Names, both ways.
    EXPECT_EQ(def->getNodeIDFromNodeName("weight"), 3);
    EXPECT_EQ(def->getNodeIDFromNodeName("nobody"), 0xFFFF);
    EXPECT_STREQ(def->getNodeNameFromNodeID(1), "leaf");
    EXPECT_EQ(def->getRequestIDFromRequestName("skate"), 1u);
    // Node lookups miss with a 16-bit 0xFFFF and request lookups with 32 set bits, so a caller has
    // to compare with the value of the right width.
    EXPECT_EQ(def->getRequestIDFromRequestName("fly"), 0xFFFFFFFFu);
    EXPECT_STREQ(def->getRequestNameFromRequestID(0), "jump");
    // spec() sets no event names, so this one comes with NetworkSpec or its writer. The table has
    // to exist, since a record without it is refused.
    EXPECT_STREQ(def->getEventNameTable()->getStringForID(0), "footstep");

    // Handles: the first tie in chain order; a set index skips other sets.
    EXPECT_EQ(floatOf(def->getAttribDataHandle(ATTRIB_SEMANTIC_CP_FLOAT, 1)), 0.25f);
    // With set 1 asked for, the walk passes over the set 0 tie holding 0.25 and goes on to the
    // next one.
    EXPECT_EQ(floatOf(def->getAttribDataHandle(ATTRIB_SEMANTIC_CP_FLOAT, 1, 1)), 0.75f);
    // The same question put as an address: node 1, set 1, hence 0.75 again.
    EXPECT_EQ(floatOf(def->getAttribDataHandle(AttribAddress{1, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 1, 0})), 0.75f);
    EXPECT_EQ(def->getAttribDataHandle(ATTRIB_SEMANTIC_CP_UINT, 1).m_attribData, nullptr);
    // A node id past the count is a plain miss with a null attribute, not an error the caller has
    // to rule out first.
    EXPECT_EQ(def->getAttribDataHandle(ATTRIB_SEMANTIC_CP_FLOAT, 9).m_attribData, nullptr);
    EXPECT_EQ(def->getAttribDataHandle(ATTRIB_SEMANTIC_CP_FLOAT, 1).m_format, QVP::Memory::Format(32, 16));

    uint16_t ids[4] = {};
    EXPECT_EQ(def->getNumControlParameterNodes(), 2u);
    EXPECT_EQ(def->getControlParameterNodeIDs(ids, 4), 2u);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 3);
    // Two control parameters exist but there is room for one, so the result is the number of ids
    // written and not the number there are.
    EXPECT_EQ(def->getControlParameterNodeIDs(ids, 1), 1u) << "stops at its capacity";

    ASSERT_TRUE(def->dislocate());
    // The only change: the network node's queuing slots now name the
    // registered network functions (semantic 0), 0 elsewhere.
    std::vector<uint8_t> expected = stored;
    // The record starts with node 0's queuing ids, 65 slots of 4 bytes. Clearing bytes 0 to 259
    // also drops the 777 that spec() stored, and slot 0 is then filled with the registered id.
    std::memset(expected.data(), 0, 4 * NodeDef::kNumSemantics);
    std::memcpy(expected.data(), &mNetQueueId, 4);
    EXPECT_EQ(rec.bytes(), expected);
}

// Dislocating a definition calls each attribute's own dislocate, once per
// tie, and answers false when one refuses; only the attributes whose type
// uses the header's dislocate (the fixed ones here) are passed over.
int gOwnDislocates = 0;
// The answer ownDislocate gives; the test sets it before each run.
bool gOwnDislocateAnswer = true;
// Registered as a plain function, so it has no place to carry state of its own; the count and the
// answer are kept at namespace scope instead.
bool ownDislocate(AttribData*)
{
    ++gOwnDislocates;
    return gOwnDislocateAnswer;
}

TEST_F(NetworkDefTest, DislocateCallsEveryTypesOwnDislocate)
{
    constexpr uint16_t kOwnType = 200;
    // The type pairs the header's locate with a dislocate of its own, so a definition that went by
    // locate alone would wrongly pass it over.
    ASSERT_TRUE(
        Manager::registerAttrDataType(kOwnType, AttribData::locate, ownDislocate, nullptr, nullptr, nullptr, nullptr));
    kxtest::NetworkSpec s = spec();
    // One tie goes to the leaf, which already has several, and one to node 3, which has none, so
    // the calls must come from two chains.
    for (uint16_t node : {1, 3}) {
        std::vector<uint8_t> bytes =
            kxtest::attribBytes(32, [](auto& r) { EXPECT_NE(AttribDataFloat::init(r, 2.0f, 0), nullptr); });
        // The bytes are a valid float attribute with only the type id rewritten, so locate accepts
        // them and the registered type decides which dislocate runs.
        std::memcpy(bytes.data() + offsetof(AttribData, m_type), &kOwnType, sizeof(kOwnType));
        s.ties.push_back({node, ATTRIB_SEMANTIC_CP_UINT, 0xFFFF, bytes});
    }
    const std::vector<uint8_t> stored = kxtest::writeNetworkDef(s);
    for (const bool answer : {true, false}) {
        // Dislocate works on the record in place, so each answer gets a fresh one.
        AlignedRecord rec(stored);
        ASSERT_TRUE(rec.def()->locate(rec.size));
        gOwnDislocates = 0;
        gOwnDislocateAnswer = answer;
        EXPECT_EQ(rec.def()->dislocate(), answer);
        // Two calls are expected for the answer false as well: one refusal does not end the walk,
        // and the remaining attributes are still dislocated.
        EXPECT_EQ(gOwnDislocates, 2) << "answering " << answer;
    }
}

// Ties further attribute types to several nodes, resolves them through the definition's own
// getters, checks the round trip, and then damages one nested array to see the whole record
// refused.
TEST_F(NetworkDefTest, NodeLibraryAndPhysicsAttributesLocateWithTheDefinition)
{
    kxtest::NetworkSpec s = spec();
    auto tie = [&](uint16_t node, uint16_t semantic, uint16_t set, std::vector<uint8_t> bytes) {
        s.ties.push_back({node, semantic, set, std::move(bytes)});
    };
    // Id 90 is never registered, while 91 is registered before locate, so the two getters show
    // both outcomes.
    tie(0, ATTRIB_SEMANTIC_PHYSICS_RIG_DEF, 0,
        kxtest::attribBytes(32, [](auto& r) { EXPECT_NE(AttribDataPhysicsRigDef::init(r, 90, 0), nullptr); }));
    tie(0, ATTRIB_SEMANTIC_CHARACTER_CONTROLLER_DEF, 0,
        kxtest::attribBytes(32, [](auto& r) { EXPECT_NE(AttribDataCharacterControllerDef::init(r, 91, 0), nullptr); }));
    // The map's size depends on its counts, here 4 animation channels and 2 physics parts, so it
    // is asked for instead of written as a number.
    const uint32_t mapSize = AttribDataAnimToPhysicsMap::getMemoryRequirements(4, 2).size;
    tie(0, ATTRIB_SEMANTIC_ANIM_TO_PHYSICS_MAP, 0, kxtest::attribBytes(mapSize, [](auto& r) {
            AnimToPhysicsMap* m = AttribDataAnimToPhysicsMap::init(r, 4, 2, 0)->getAnimToPhysicsMap();
            EXPECT_TRUE(m->makeMappingBetweenPhysicsAndAnim(1, 3));
            // The filter is filled from the mapping, so it has to come after it: channel 3, which
            // part 1 maps to, gets 0, while channel 0 has no part and gets 1.
            m->initializeBonesFilter();
        }));
    tie(1, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF,
        kxtest::attribBytes(112, [](auto& r) { EXPECT_NE(AttribDataTwoBoneIKSetup::init(r, 0), nullptr); }));
    tie(1, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, 0,
        kxtest::attribBytes(128, [](auto& r) { EXPECT_NE(AttribDataGunAimIKChain::init(r, 0), nullptr); }));
    tie(1, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, 0xFFFF,
        kxtest::attribBytes(112, [](auto& r) { EXPECT_NE(AttribDataLockFootState::init(r, 0), nullptr); }));
    tie(1, ATTRIB_SEMANTIC_DEAD_BLEND_DEF, 0xFFFF,
        kxtest::attribBytes(32, [](auto& r) { EXPECT_NE(AttribDataDeadBlendDefDefault::init(r, 0), nullptr); }));
    tie(3, ATTRIB_SEMANTIC_CHARACTER_CONTROLLER, 0xFFFF, kxtest::attribBytes(32, [](auto& r) {
            EXPECT_NE(AttribDataCharacterController::init(r, nullptr, 0), nullptr);
        }));
    const std::vector<uint8_t> stored = kxtest::writeNetworkDef(s);
    int controller = 0;
    // Registered before locate so that id 91 can be resolved. The registry holds a pointer to a
    // local variable, so the entry must be taken out again before the test ends.
    ASSERT_TRUE(Manager::registerObject(&controller, Manager::kAsset_CharacterControllerDef, 91));
    {
        AlignedRecord rec(stored);
        NetworkDef* def = rec.def();
        ASSERT_TRUE(def->locate(rec.size));
        // An object id that resolves to nothing does not refuse the record; the getter answers
        // null.
        EXPECT_EQ(def->getPhysicsRigDef(0), nullptr) << "90 is not registered";
        EXPECT_EQ(static_cast<const void*>(def->getCharacterControllerDef(0)), &controller);
        const AnimToPhysicsMap* map = def->getAnimToPhysicsMap(0);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->getAnimIndexFromPhysicsIndex(1), 3);
        EXPECT_EQ(map->getBonesFilter()->getValues()[3], 0.0f);
        EXPECT_EQ(map->getBonesFilter()->getValues()[0], 1.0f);
        EXPECT_EQ(def->getAnimToPhysicsMap(1), nullptr) << "the map is set 0's";
        const AttribData* state = def->getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, 1);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(static_cast<const AttribDataLockFootState*>(state)->m_footFree, 1);
        // Whatever locate resolved has to be turned back into stored form: apart from the network
        // node's queuing slots, the bytes must be the ones written.
        ASSERT_TRUE(def->dislocate());
        std::vector<uint8_t> expected = stored;
        std::memset(expected.data(), 0, 4 * NodeDef::kNumSemantics);
        std::memcpy(expected.data(), &mNetQueueId, 4);
        EXPECT_EQ(rec.bytes(), expected);
    }
    // A damaged map refuses the whole definition: a part index naming channel 4 of 4.
    std::vector<uint8_t> damaged = stored;
    const uint8_t* mapBytes = nullptr;
    {
        // An undamaged copy is located only to learn where the map lies. Its distance from the
        // start of the record is the same in damaged, since both have the same layout.
        AlignedRecord rec(stored);
        ASSERT_TRUE(rec.def()->locate(rec.size));
        mapBytes = reinterpret_cast<const uint8_t*>(rec.def()->getAnimToPhysicsMap(0));
        // The part indices follow 20 bytes of fields and 4 channel entries of 4 bytes, so they
        // start 36 bytes into the map.
        const size_t partsAt = size_t(mapBytes - rec.data) + 20 + 4 * 4;
        ASSERT_TRUE(rec.def()->dislocate());
        // Channels are numbered 0 to 3, so 4 is the smallest index that is out of range.
        const int32_t four = 4;
        std::memcpy(damaged.data() + partsAt, &four, 4);
    }
    AlignedRecord bad(damaged);
    EXPECT_FALSE(bad.def()->locate(bad.size));
    EXPECT_TRUE(Manager::unregisterObject(91));
}

// For node 0 the functions follow from its being the network, not from its stored slots: the 777
// in the record neither stops locate nor shows up in an answer.
TEST_F(NetworkDefTest, NetworkNodeAnswersItsFixedFunctionsWhateverItsRecordHolds)
{
    AlignedRecord rec(kxtest::writeNetworkDef(spec()));
    ASSERT_TRUE(rec.def()->locate(rec.size));
    const NodeDef* net = rec.def()->getNodeDef(0);
    struct Row {
        uint32_t semantic;
        TaskQueuingFn fn;
    };
    const Row rows[] = {
        {ATTRIB_SEMANTIC_UPDATE_TIME_POS, &nodeNetworkQueueUpdateTime},
        {ATTRIB_SEMANTIC_CHARACTER_CONTROLLER_UPDATED, &nodeNetworkQueueUpdateCharacterController},
        {ATTRIB_SEMANTIC_PHYSICS_UPDATED, &nodeNetworkQueueUpdatePhysics},
        {ATTRIB_SEMANTIC_ROOT_UPDATED, &nodeNetworkQueueUpdateRoot},
        {ATTRIB_SEMANTIC_MERGED_PHYSICS_TRANS_BUFFER, &nodeNetworkQueueMergePhysicsRigTransformBuffer},
        {ATTRIB_SEMANTIC_TRANSFORM_BUFFER, nullptr}, // the record said 777
        {ATTRIB_SEMANTIC_TIME_POS, nullptr},
        {ATTRIB_SEMANTIC_MAX, nullptr},
    };
    for (const Row& r : rows)
        EXPECT_EQ(net->getTaskQueuingFn(r.semantic), r.fn) << r.semantic;
    // Locate itself writes these slots, putting the registered id in slot 0 and 0 in place of the
    // 777. That is why they count as written bytes in the range checks further down.
    EXPECT_EQ(net->m_taskQueuingFnIds[0], mNetQueueId);
    EXPECT_EQ(net->m_taskQueuingFnIds[ATTRIB_SEMANTIC_TRANSFORM_BUFFER], 0u);
}

// The node and request names are optional: a definition without them still locates, and each
// lookup gives its usual miss.
TEST_F(NetworkDefTest, WithoutNameTablesLookupsAnswerTheirMisses)
{
    kxtest::NetworkSpec s = spec();
    // Only these two tables are left out; a record with no event-name table is refused.
    s.nodeNames.clear();
    s.requestNames.clear();
    AlignedRecord rec(kxtest::writeNetworkDef(s));
    ASSERT_TRUE(rec.def()->locate(rec.size));
    EXPECT_EQ(rec.def()->getNodeIDFromNodeName("leaf"), 0xFFFF);
    // The miss is a printable string and not null, so a caller that only wants to show a name
    // needs no check.
    EXPECT_STREQ(rec.def()->getNodeNameFromNodeID(1), "Unknown");
    EXPECT_EQ(rec.def()->getRequestIDFromRequestName("jump"), 0xFFFFFFFFu);
    EXPECT_STREQ(rec.def()->getRequestNameFromRequestID(0), "Unknown");
}

// Each case damages a copy of a record that is otherwise accepted, then expects a refusal and
// unchanged bytes. Locate must therefore either finish its checks before it writes or undo what it
// wrote.
TEST_F(NetworkDefTest, DamagedRecordsAreRefusedAndLeftAsTheyWere)
{
    const std::vector<uint8_t> good = kxtest::writeNetworkDef(spec());
    const auto* gdef = reinterpret_cast<const NetworkDef*>(good.data());
    // Both tables hold one 32-bit offset from the start of the record per node, so entry 1 belongs
    // to the leaf. The second one gives the first tie of its chain.
    const uint32_t leafAt = reinterpret_cast<const uint32_t*>(good.data() + gdef->m_nodes.m_offset)[1];
    const uint32_t leafTie = reinterpret_cast<const uint32_t*>(good.data() + gdef->m_tieHeads.m_offset)[1];
    // Values are copied bytewise because a case may write at any offset, whatever its alignment.
    auto put32 = [](std::vector<uint8_t>& b, uint32_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    auto put16 = [](std::vector<uint8_t>& b, uint32_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
    // An attribute laid inside another node's record, where its zero slots
    // read as a header of a registered type: only the check of written
    // ranges against the structure refuses it.
    const uint32_t node3At = reinterpret_cast<const uint32_t*>(good.data() + gdef->m_nodes.m_offset)[3];
    // Rounding down to 16 keeps the attribute aligned, and the result is at most 15 bytes below
    // node3At + 32, so it still falls within that node's queuing slots.
    auto moveLeafAttribIntoNode3 = [&](std::vector<uint8_t>& b) { put32(b, leafTie + 16, (node3At + 32) & ~15u); };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        // Bytes taken off the end once the damage is done; 0 keeps the full length.
        uint32_t cut = 0;
    };
    // The plain numbers are the offsets from the layout test. In a node, 4 * n is queuing slot n,
    // 260 + 4 * n immediate slot n, 532 the update-connections id, 540 its id, 542 its parent, 544
    // its owner and 556 its child ids. In the network, 580 is the node count, 584 the node table,
    // 588 the tie heads, 592 the set count, 596 the loaded flags and 604 the event names. In a
    // tie, 4 is the node id, 16 the attribute's offset and 20 its size.
    const Case cases[] = {
        {"unknown queuing function id", [&](auto& b) { put32(b, leafAt + 4 * 6, 999); }},
        {"unknown immediate task id", [&](auto& b) { put32(b, leafAt + 260 + 4 * 2, 5); }},
        // Slots at the ends of the runs the check may pass over together.
        {"unknown queuing function id, slot 7", [&](auto& b) { put32(b, leafAt + 4 * 7, 999); }},
        {"unknown queuing function id, slot 8", [&](auto& b) { put32(b, leafAt + 4 * 8, 999); }},
        {"unknown queuing function id, slot 63", [&](auto& b) { put32(b, leafAt + 4 * 63, 999); }},
        {"unknown queuing function id, last slot", [&](auto& b) { put32(b, leafAt + 4 * 64, 999); }},
        {"unknown immediate task id, slot 56", [&](auto& b) { put32(b, leafAt + 260 + 4 * 56, 5); }},
        {"unknown immediate task id, last slot", [&](auto& b) { put32(b, leafAt + 260 + 4 * 64, 5); }},
        {"unknown update-connections id", [&](auto& b) { put32(b, leafAt + 532, 42); }},
        {"no nodes", [&](auto& b) { put32(b, 580, 0); }},
        {"node table outside", [&](auto& b) { put32(b, 584, 0xFFFFFFF0); }},
        {"node outside", [&](auto& b) { put32(b, gdef->m_nodes.m_offset + 4, uint32_t(b.size()) - 100); }},
        {"node 0 not the record", [&](auto& b) { put32(b, gdef->m_nodes.m_offset, leafAt); }},
        {"node id not its index", [&](auto& b) { put16(b, leafAt + 540, 3); }},
        {"child id past the nodes", [&](auto& b) { put16(b, gdef->m_networkNode.m_childNodeIDs.m_offset, 9); }},
        {"parent id past the nodes", [&](auto& b) { put16(b, leafAt + 542, 7); }},
        {"owner elsewhere", [&](auto& b) { put32(b, leafAt + 544, 0); }},
        {"child array outside", [&](auto& b) { put32(b, leafAt + 556, 0x7FFFFFFF); }},
        {"state machine id past the nodes",
         [&](auto& b) {
             put32(b, 572, 1);
             put32(b, 576, gdef->m_nodes.m_offset);
             put16(b, gdef->m_nodes.m_offset, 77);
         }},
        {"no event-name table", [&](auto& b) { put32(b, 604, 0); }},
        {"string table damaged", [&](auto& b) { put32(b, gdef->m_nodeNames.m_offset + 4, 0xFFFFFFF0); }},
        {"tie outside", [&](auto& b) { put32(b, gdef->m_tieHeads.m_offset + 4, uint32_t(b.size()) - 8); }},
        {"tie chain loops", [&](auto& b) { put32(b, leafTie, leafTie); }},
        {"tie filed under another node", [&](auto& b) { put16(b, leafTie + 4, 2); }},
        {"attribute outside", [&](auto& b) { put32(b, leafTie + 16, uint32_t(b.size()) - 16); }},
        {"attribute misaligned",
         [&](auto& b) { put32(b, leafTie + 16, reinterpret_cast<const uint32_t*>(b.data() + leafTie)[4] + 4); }},
        {"attribute smaller than a header", [&](auto& b) { put32(b, leafTie + 20, 8); }},
        {"attribute over its tie",
         [&](auto& b) {
             // Rounding up to 16 leaves the start aligned and less than 16 bytes into the 28-byte
             // tie, so an attribute of 48 bytes covers the rest of its own tie.
             put32(b, leafTie + 16, (leafTie + 15) & ~15u);
             put32(b, leafTie + 20, 48);
         }},
        {"attribute over the header", [&](auto& b) { put32(b, leafTie + 16, 0); }},
        {"unregistered attribute type",
         [&](auto& b) { put16(b, reinterpret_cast<const uint32_t*>(b.data() + leafTie)[4], 45); }},
        {"clip format not registered",
         [&](auto& b) { put32(b, reinterpret_cast<const uint32_t*>(b.data() + leafTie)[4] + 28, 9); }},
        {"too few animation sets for a wildcard", [&](auto& b) { put32(b, 592, 0xFFFF); }},
        {"attribute inside a node's record", moveLeafAttribIntoNode3},
        {"tie heads over the slots locate rewrites", [&](auto& b) { put32(b, 588, 8); }},
        {"loaded flags over a tie", [&](auto& b) { put32(b, 596, leafTie); }},
        {"truncated", [&](auto&) {}, 4},
        {"shorter than the header", [&](auto&) {}, uint32_t(good.size()) - 600},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        // The cut comes last, so the damage functions can count from the full size. A cut of the
        // size less 600 leaves 600 bytes, fewer than the 612 of a NetworkDef.
        bytes.resize(bytes.size() - c.cut);
        AlignedRecord rec(bytes);
        EXPECT_FALSE(rec.def()->locate(rec.size)) << c.what;
        // The comparison is with the damaged bytes, not the good ones: locate must not repair
        // anything either.
        EXPECT_EQ(rec.bytes(), bytes) << c.what << ": a refused record is left as it was";
    }
}

// A tie is taken wherever a whole 4-aligned tie lies inside the record, up
// to its last 28 bytes: the leaf's first tie copied there is followed; the
// same tie two or four bytes on, or the record a word shorter, is refused.
TEST_F(NetworkDefTest, ATieIsTakenUpToTheRecordsLastBytesAndNoFurther)
{
    std::vector<uint8_t> moved = kxtest::writeNetworkDef(spec());
    const auto* gdef = reinterpret_cast<const NetworkDef*>(moved.data());
    // Heads are 4 bytes per node, so the leaf's is the second. Writing another offset here moves
    // the start of its chain.
    const uint32_t headAt = gdef->m_tieHeads.m_offset + 4;
    uint32_t leafTie = 0;
    std::memcpy(&leafTie, moved.data() + headAt, 4);
    ASSERT_NE(leafTie, 0u);
    const uint32_t end = uint32_t(moved.size());
    // Bytes appended at end are aligned to a word only if the record's size is a multiple of 4.
    ASSERT_EQ(end % 4, 0u);
    moved.insert(moved.end(), moved.begin() + leafTie, moved.begin() + leafTie + sizeof(NetworkDef::AttribDataTie));
    // The same tie two bytes further on, padded so that it fits whole in a
    // record of a whole number of words: only its alignment is wrong.
    std::vector<uint8_t> shifted = moved;
    // Two zero bytes before the tie and two after it: the tie starts at end + 2 and the record is
    // end + 32 bytes long.
    shifted.insert(shifted.begin() + end, 2, uint8_t(0));
    shifted.insert(shifted.end(), 2, uint8_t(0));
    // Points the leaf's chain at head and then drops cut bytes from the end of the chosen record.
    auto withHead = [&](uint32_t head, uint32_t cut, bool shift) {
        std::vector<uint8_t> b = shift ? shifted : moved;
        std::memcpy(b.data() + headAt, &head, 4);
        b.resize(b.size() - cut);
        return b;
    };
    // The unshifted record is end + 28 bytes long, so a tie at end fits exactly, at end + 2 or end
    // + 4 it runs over by 2 or 4 bytes, and with a word cut off only 24 of its 28 bytes are left.
    // In the shifted record a tie at end + 2 stops at end + 30 of end + 32, so length is not what
    // refuses it.
    const struct {
        const char* what;
        uint32_t head, cut;
        bool shift;
        bool taken;
    } cases[] = {
        {"in the last 28 bytes", end, 0, false, true},       {"two bytes on", end + 2, 0, false, false},
        {"four bytes on", end + 4, 0, false, false},         {"the record a word shorter", end, 4, false, false},
        {"whole but off its word", end + 2, 0, true, false},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = withHead(c.head, c.cut, c.shift);
        AlignedRecord rec(bytes);
        ASSERT_EQ(rec.def()->locate(rec.size), c.taken) << c.what << ": " << NetworkDef::getLocateFailure();
        if (c.taken) {
            // The copied tie now heads the leaf's chain, so looking up its semantic on node 1 must
            // find an attribute.
            EXPECT_NE(
                rec.def()->getAttribData(
                    reinterpret_cast<const NetworkDef::AttribDataTie*>(bytes.data() + end)->m_address.m_semantic, 1),
                nullptr)
                << c.what;
            EXPECT_TRUE(rec.def()->dislocate()) << c.what;
        } else {
            EXPECT_EQ(rec.bytes(), bytes) << c.what << ": a refused record is left as it was";
        }
    }
}

// The sets' loaded flags (written when a set loads, two bytes here) moved
// byte by byte across the tie heads, the gap after them and the node-name
// table: taken only where they meet neither table, in a small record and in
// one of more than 32 KiB.
TEST_F(NetworkDefTest, LoadedFlagsAreTakenOnlyBetweenTheTablesByTheByte)
{
    for (uint32_t extraNodes : {0u, 60u}) {
        const std::vector<uint8_t> good = withExtraNodes(extraNodes);
        // Confirms that the two records lie on different sides of 32 KiB; 60 more nodes of 572
        // bytes are 34320 bytes by themselves.
        ASSERT_EQ(extraNodes > 0, good.size() > 32768u);
        const auto* gdef = reinterpret_cast<const NetworkDef*>(good.data());
        const uint32_t headsEnd = gdef->m_tieHeads.m_offset + 4 * gdef->getNumNodeDefs();
        const uint32_t namesAt = gdef->m_nodeNames.m_offset;
        // The sweep relies on this order in the record: tie heads, then the flags, then the node
        // names, with at least two bytes between the two tables.
        ASSERT_EQ(gdef->m_animSetLoaded.m_offset, headsEnd);
        ASSERT_GE(namesAt, headsEnd + 2);
        // Starts 9 bytes before the heads end and stops 9 bytes into the names, so every position
        // within a word is tried at both edges.
        for (uint32_t at = headsEnd - 9; at <= namesAt + 9; ++at) {
            std::vector<uint8_t> bytes = good;
            std::memcpy(bytes.data() + offsetof(NetworkDef, m_animSetLoaded), &at, 4);
            AlignedRecord rec(bytes);
            // The flags take one byte for each of the two sets, so they cover at and at + 1.
            // Touching a table is allowed: starting right at headsEnd or ending right at namesAt
            // is accepted.
            const bool between = at >= headsEnd && at + 2 <= namesAt;
            EXPECT_EQ(rec.def()->locate(rec.size), between) << extraNodes << " extra nodes, flags at " << at;
            if (between)
                EXPECT_TRUE(rec.def()->dislocate());
        }
    }
}

// The rule on written bytes as plain lists of ranges: no range locate or
// loading writes (the network node's slots, the loaded flags, every
// attribute) meets another or any structural one (the rest of the header,
// the tables, each other node's record and id lists, each tie, the string
// tables); structural ranges may share bytes. Ranges are clamped to the
// record. Only for records whose offsets hold otherwise.
bool writtenRangesApart(const NetworkDef* d, uint32_t size)
{
    using Range = std::pair<uint64_t, uint64_t>;
    std::vector<Range> written, structural;
    // Adds a half-open range, cut off at the record's end. The sums are 64-bit so that an offset
    // near the top of 32 bits does not wrap, and an empty range is dropped, so an array with a
    // count of 0 can meet nothing.
    auto add = [size](std::vector<Range>& to, uint64_t at, uint64_t bytes) {
        const uint64_t end = std::min<uint64_t>(at + bytes, size);
        if (at < end)
            to.emplace_back(at, end);
    };
    const uint8_t* base = reinterpret_cast<const uint8_t*>(d);
    // The network node's queuing slots are bytes 0 to 259 of the record, which locate fills in.
    add(written, 0, 4ull * NodeDef::kNumSemantics);
    add(written, d->m_animSetLoaded.m_offset, d->m_numAnimSets);
    // The rest of the header, 612 - 260 = 352 bytes, is only read.
    add(structural, 4ull * NodeDef::kNumSemantics, NetworkDef::kSize - 4ull * NodeDef::kNumSemantics);
    add(structural, d->m_nodes.m_offset, 4ull * d->m_numNodes);
    add(structural, d->m_tieHeads.m_offset, 4ull * d->m_numNodes);
    add(structural, d->m_stateMachineNodeIDs.m_offset, 2ull * d->m_numStateMachineNodes);
    for (uint32_t i = 0; i < d->m_numNodes; ++i) {
        const uint64_t at = d->m_nodes.get(d)[i];
        const NodeDef* n = d->getNodeDef(i);
        // Node 0 is the header itself, already split above into its written slots and the rest.
        // Adding it whole would make it meet its own slots.
        if (i != 0)
            add(structural, at, NodeDef::kSize);
        // A node's id lists are placed relative to the node, whereas the tables above are relative
        // to the start of the record.
        add(structural, at + n->m_childNodeIDs.m_offset, 2ull * n->m_numChildNodeIDs);
        add(structural, at + n->m_inputCPNodeIDs.m_offset, 2ull * n->m_numInputCPConnections);
        for (const NetworkDef::AttribDataTie* t = d->firstTie(i); t; t = d->nextTie(t)) {
            add(structural, uint64_t(reinterpret_cast<const uint8_t*>(t) - base), sizeof(*t));
            // The range is as long as the tie says the attribute is, so a tie that overstates the
            // size can make it meet its neighbour.
            add(written, t->m_attribData, t->m_format.size);
        }
    }
    // An offset of 0 means that the table is absent.
    for (const QVP::Offset32<QVP::StringTable>* t : {&d->m_nodeNames, &d->m_requestNames, &d->m_eventNames})
        if (t->m_offset)
            add(structural, t->m_offset, t->get(d)->getExtent());
    // With half-open ranges, neighbours such as 0 to 4 and 4 to 8 do not meet.
    auto meet = [](const Range& a, const Range& b) { return a.first < b.second && b.first < a.second; };
    for (size_t i = 0; i < written.size(); ++i) {
        // Starting at i + 1 compares each pair once and no range with itself. Two ties that share
        // an attribute add its range twice, so they meet and the record is refused.
        for (size_t j = i + 1; j < written.size(); ++j)
            if (meet(written[i], written[j]))
                return false;
        for (const Range& r : structural)
            if (meet(written[i], r))
                return false;
    }
    return true;
}

// Locate's check of written bytes against the plain lists, over records
// whose loaded flags move anywhere, whose attributes grow across word and
// record ends and whose ties share attributes: accepted and refused alike,
// in a record small enough for the stack's marks, in one past 32 KiB and in
// one of more ties than locate lists as it checks them.
TEST_F(NetworkDefTest, WrittenBytesAreRefusedAsPlainRangeListsRefuseThem)
{
    // The fixed seed gives the same sequence of records on each run, so a failing round can be
    // repeated.
    std::mt19937 rng(44);
    const std::pair<const char*, std::vector<uint8_t>> records[] = {
        {"small", withExtraNodes(0)}, {"60 extra nodes", withExtraNodes(60)}, {"300 extra ties", withExtraTies(300)}};
    for (const auto& [what, good] : records) {
        const auto* gdef = reinterpret_cast<const NetworkDef*>(good.data());
        // Tie positions are kept as offsets into good, so they hold for each round's copy.
        std::vector<uint32_t> ties;
        for (uint32_t i = 0; i < gdef->getNumNodeDefs(); ++i)
            for (const NetworkDef::AttribDataTie* t = gdef->firstTie(i); t; t = gdef->nextTie(t))
                ties.push_back(uint32_t(reinterpret_cast<const uint8_t*>(t) - good.data()));
        ASSERT_GE(ties.size(), 3u);
        uint32_t accepted = 0, refused = 0;
        for (int round = 0; round < 600; ++round) {
            std::vector<uint8_t> bytes = good;
            auto get32 = [&](uint32_t at) {
                uint32_t v;
                std::memcpy(&v, bytes.data() + at, 4);
                return v;
            };
            auto put32 = [&](uint32_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
            const uint32_t size = uint32_t(bytes.size());
            if (rng() % 2) // the loaded flags anywhere they fit
                put32(offsetof(NetworkDef, m_animSetLoaded), rng() % (size - 1));
            for (uint32_t k = rng() % 3; k > 0; --k) { // a tie takes another's attribute
                const uint32_t from = ties[rng() % ties.size()], to = ties[rng() % ties.size()];
                // Only the offset is taken over; the receiving tie keeps its own size. If both
                // picks are the same tie, nothing changes.
                put32(to + 16, get32(from + 16));
            }
            for (uint32_t k = rng() % 3; k > 0; --k) { // an attribute grows, up to past the record's end
                const uint32_t t = ties[rng() % ties.size()];
                // One time in four the growth may be nearly the whole record, which often runs
                // past the end; otherwise it stays below 200 bytes and tends to reach only what
                // lies close by.
                const uint32_t grow = rng() % 4 == 0 ? rng() % size : rng() % 200;
                put32(t + 20, get32(t + 20) + grow);
            }
            AlignedRecord rec(bytes);
            const NetworkDef* def = rec.def();
            // An attribute running past the end has to be caught here, because writtenRangesApart
            // cuts ranges off at the record's end and would not notice it.
            bool fits = true;
            for (uint32_t t : ties)
                fits = fits && uint64_t(get32(t + 16)) + get32(t + 20) <= size;
            // Worked out before locate is called, since locate writes to the same record.
            const bool expected = fits && writtenRangesApart(def, size);
            ASSERT_EQ(rec.def()->locate(rec.size), expected) << what << ", round " << round;
            if (expected) {
                ++accepted;
                EXPECT_TRUE(rec.def()->dislocate());
            } else {
                ++refused;
            }
        }
        // Both answers are reached often.
        EXPECT_GT(accepted, 20u) << what;
        // Without enough of both answers, a locate that gave the same one each time could pass
        // unnoticed.
        EXPECT_GT(refused, 20u) << what;
    }
}

// Follows set 0 through a failed load, a successful one and an unload, watching the host's
// reference count for clip 57 and the pointers held in the attributes.
TEST_F(NetworkDefTest, AnimationSetsBindTheirClipsOrFailToLoad)
{
    // The trajectory stands right behind the base because the function table below finds it at s +
    // 1.
    alignas(16) struct {
        AnimSourceBase base;
        TrajectorySourceBase trajectory;
    } clip{};
    // The 5 here and the 9 further down are marks: loading copies them into the attributes, where
    // they show which object was read.
    clip.base.m_word0 = 5;
    // Only the entry that finds a clip's trajectory is filled in. The table is static, so the
    // pointer the clip is given stays good for the whole test.
    static const AnimSourceFunctionTable table = {
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        [](const AnimSourceBase* s) { return reinterpret_cast<const TrajectorySourceBase*>(s + 1); },
        nullptr};
    ASSERT_TRUE(clip.base.setFunctionTable(&table));
    clip.trajectory.m_word0 = 9;

    AlignedRecord rec(kxtest::writeNetworkDef(spec()));
    NetworkDef* def = rec.def();
    ASSERT_TRUE(def->locate(rec.size));

    // No clip 57 yet: the load fails and asks nothing more of the host.
    EXPECT_FALSE(def->loadAnimations(0, &mHost));
    EXPECT_FALSE(def->isAnimSetLoaded(0));
    // A failed load must leave no reference behind.
    EXPECT_EQ(mHost.mRefs[57], 0);

    // The same set is loaded again once the clip exists, so the earlier failure must not have
    // marked it in any lasting way.
    mHost.mClips[57] = &clip.base;
    ASSERT_TRUE(def->loadAnimations(0, &mHost));
    EXPECT_TRUE(def->isAnimSetLoaded(0));
    EXPECT_EQ(mHost.mRefs[57], 1);
    auto* src = static_cast<AttribDataSourceAnim*>(def->getAttribData(ATTRIB_SEMANTIC_SOURCE_ANIM, 1, 0));
    EXPECT_EQ(src->getAnimation(), &clip.base);
    EXPECT_EQ(src->m_clipWord0, 5u);
    auto* traj =
        static_cast<AttribDataTrajectorySource*>(def->getAttribData(ATTRIB_SEMANTIC_SOURCE_TRAJECTORY_CHANNEL, 1, 0));
    // The attribute was stored with a null source, so this pointer was filled in by the load, from
    // the clip's function table.
    EXPECT_EQ(traj->getTrajectorySource(), &clip.trajectory);
    EXPECT_EQ(traj->m_word0, 9u);

    // A set without clips loads too; a set past the count does not.
    EXPECT_TRUE(def->loadAnimations(1, &mHost));
    EXPECT_FALSE(def->loadAnimations(2, &mHost));

    ASSERT_TRUE(def->unloadAnimations(0, &mHost));
    EXPECT_FALSE(def->isAnimSetLoaded(0));
    EXPECT_EQ(mHost.mRefs[57], 0);
    // Unloading clears the pointer as well as giving the reference back, so the attribute no
    // longer points at a clip the definition has let go.
    EXPECT_EQ(src->getAnimation(), nullptr);
    // Dislocated only after set 0 is unloaded, when its attributes hold no clip pointer any more.
    ASSERT_TRUE(def->dislocate());
}

} // namespace

namespace {

// Builds an array of two entries and one typed record in a single block, checks locating and
// stepping through it, then breaks one thing at a time.
TEST_F(NetworkDefTest, NodeInitDataArraysLocateTheirTypedRecords)
{
    // Locate looks up each record's type, so type 0 has to be registered first.
    ASSERT_TRUE(Manager::registerNodeInitDataType(0, NodeInitData::locate, NodeInitData::dislocate));
    alignas(8) uint8_t block[64] = {};
    QVP::Memory::Resource r{block, {sizeof(block), 8}};
    NodeInitDataArray* a = NodeInitDataArray::init(r, 2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(NodeInitDataArray::getMemoryRequirements(2), QVP::Memory::Format(16, 8));
    // Taken from the same resource as the array, so the record lies behind it and within the bytes
    // given to locate.
    auto* rec = static_cast<NodeInitData*>(r.alignAndIncrease({4, 4}));
    rec->m_typeID = 0;
    // Entry 0 is left unset, to show that an empty entry is passed on as null and does not end the
    // walk.
    a->setEntry(1, rec);
    // The bytes used so far, up to the record's end, so that one byte fewer cuts into the record.
    const uint32_t size = uint32_t(r.ptr - block);
    ASSERT_TRUE(a->locate(size));
    EXPECT_EQ(a->takeNext(), nullptr) << "entry 0 is empty";
    EXPECT_EQ(a->takeNext(), rec);
    // Null has two meanings here, an empty entry or the end of the array, so a caller must know
    // the count to tell them apart.
    EXPECT_EQ(a->takeNext(), nullptr) << "the cursor stops at the count";
    EXPECT_TRUE(a->dislocate());

    EXPECT_FALSE(a->locate(size - 1)) << "the record would end past the bytes";
    rec->m_typeID = 5;
    EXPECT_FALSE(a->locate(size)) << "an unregistered type";
    // The valid type is put back first, so that the entry count is the only thing wrong in the
    // last check.
    rec->m_typeID = 0;
    a->m_numEntries = 100;
    EXPECT_FALSE(a->locate(size)) << "the entry array past the bytes";
}

} // namespace

} // namespace network_def_test
