// The ordered registration stored networks rely on: every registry's numbers
// name the same functions in every run, placeholders keep the numbering, and
// a definition that names a placeholder is refused when located, naming it.
#include "KxNetworkWriter.h"
#include "KxTestHost.h"
#include "kxAttribRegistration.h"
#include "kxManager.h"
#include "kxNetworkDef.h"
#include "kxNetworkNodeFns.h"
#include "kxNodeRegistration.h"
#include "kxNodes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace node_registration_test {

namespace {

using namespace KX;
using kxtest::AlignedRecord;
using kxtest::NetworkSpec;

// Each test gets the node library registered on top of the base runtime set-up, so the bodies read
// filled registries and never register anything themselves first.
class NodeRegistration : public kxtest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        // A fatal failure inside SetUp makes googletest skip the test body, so no test goes on to
        // read half-filled registries and report misleading ids.
        ASSERT_TRUE(registerNodeLibrary());
    }
};

TEST_F(NodeRegistration, EachRegistryNumbersItsFunctionsInTheStoredOrder)
{
    // These totals are part of the stored numbering: adding or removing a function changes a count
    // here, and inserting one anywhere but at the end also moves the ids checked in the table
    // below.
    const struct {
        NodeFnRegistry registry;
        uint32_t count;
    } counts[] = {{NodeFnRegistry::TaskQueuing, 102},  {NodeFnRegistry::Immediate, 14},
                  {NodeFnRegistry::DeleteInstance, 9}, {NodeFnRegistry::UpdateConnections, 21},
                  {NodeFnRegistry::HasQueuing, 21},    {NodeFnRegistry::StaticMemReqs, 1},
                  {NodeFnRegistry::InitInstance, 6}};
    // Function ids start at 1, so the count is itself the last valid id, while 0 and count + 1
    // have no name. For StaticMemReqs, with a count of 1, id 1 is named and ids 0 and 2 both give
    // null.
    for (const auto& c : counts) {
        EXPECT_EQ(getNumNodeLibraryFns(c.registry), c.count);
        EXPECT_NE(getNodeLibraryFnName(c.registry, c.count), nullptr);
        EXPECT_EQ(getNodeLibraryFnName(c.registry, c.count + 1), nullptr);
        EXPECT_EQ(getNodeLibraryFnName(c.registry, 0), nullptr);
    }
    // Ids a stored network names, first and last of each list and the
    // boundaries between node families.
    const struct {
        NodeFnRegistry registry;
        uint32_t id;
        const char* name;
    } names[] = {
        {NodeFnRegistry::TaskQueuing, 1, "KX::nodeAnimSyncEventsQueueTimePos"},
        {NodeFnRegistry::TaskQueuing, 7, "KX::nodeBlend2QueueBlend2TransformBuffsAddAttAddPos"},
        {NodeFnRegistry::TaskQueuing, 21, "KX::nodeBlend2OptQueueBlend2TransformBuffsInterpAttInterpPos"},
        {NodeFnRegistry::TaskQueuing, 32, "KX::queuePassThroughChild0"},
        {NodeFnRegistry::TaskQueuing, 44, "KX::nodeFeatherBlend2QueueFeatherBlend2TransformBuffsAddAttAddPos"},
        {NodeFnRegistry::TaskQueuing, 56, "KX::nodeTwoBoneIKQueueTwoBoneIKTransformBuffs"},
        {NodeFnRegistry::TaskQueuing, 84, "KX::stateMachineNodeQueuePassThrough"},
        {NodeFnRegistry::TaskQueuing, 88, "KX::nodeNetworkQueueMergePhysicsRigTransformBuffer"},
        {NodeFnRegistry::TaskQueuing, 102, "KX::nodeTransitSynchEventsQueueBlend2DurationEventTrackSets"},
        {NodeFnRegistry::Immediate, 1, "KX::nodeControlParamFloatImmediateUpdateFloat"},
        {NodeFnRegistry::Immediate, 14, "KX::nodeOperatorVector3ToFloatImmediateUpdateFloat"},
        {NodeFnRegistry::DeleteInstance, 4, "KX::nodeNetworkDeleteInstance"},
        {NodeFnRegistry::DeleteInstance, 9, "KX::nodeSequenceDeleteInstance"},
        {NodeFnRegistry::UpdateConnections, 3, "KX::nodeBlend2UpdateConnections"},
        {NodeFnRegistry::UpdateConnections, 21, "KX::nodeSequenceUpdateConnections"},
        {NodeFnRegistry::HasQueuing, 5, "KX::nodeNetworkHasQueuingFunctionForSemantic"},
        {NodeFnRegistry::HasQueuing, 11, "KX::nodeAnimSyncEventsHasQueuingFunctionForSemantic"},
        {NodeFnRegistry::HasQueuing, 21, "KX::nodeApplyGlobalTimeHasQueuingFunctionForSemantic"},
        {NodeFnRegistry::StaticMemReqs, 1, "KX::nodeStateMachineGetInstanceStaticMemReqs"},
        {NodeFnRegistry::InitInstance, 2, "KX::nodeControlParamInitInstance"},
        {NodeFnRegistry::InitInstance, 6, "KX::nodeSequenceInitInstance"},
    };
    // The non-fatal check lets the loop run on, so a single inserted function shows up as the
    // whole run of ids it displaced. The registry is streamed as a number because the enum has no
    // text form here.
    for (const auto& n : names)
        EXPECT_STREQ(getNodeLibraryFnName(n.registry, n.id), n.name)
            << "registry " << uint32_t(n.registry) << " id " << n.id;
    // The manager hands the same functions back under those numbers.
    EXPECT_EQ(Manager::getTaskQueuingFnID(nodeAnimSyncEventsQueueTimePos), 1u);
    // Ids 33 and 87 are not in the name table but border entries that are: 32 is the pass-through
    // for child 0, and 88 is the physics rig merge. A swap between such neighbours would leave the
    // counts unchanged.
    EXPECT_EQ(Manager::getTaskQueuingFnID(queuePassThroughChild1), 33u);
    EXPECT_EQ(Manager::getTaskQueuingFnID(nodeNetworkQueueUpdateRoot), 87u);
    // This is the last immediate function, so its id equals the registry's count of 14.
    EXPECT_EQ(Manager::getImmediateTaskID(nodeOperatorVector3ToFloatImmediateUpdateFloat), 14u);
    EXPECT_EQ(Manager::getUpdateNodeConnectionsFnID(nodeBlend2UpdateConnections), 3u);
    EXPECT_EQ(Manager::getHasQueuingFunctionForSemanticFnID(nodeBlend2HasQueuingFunctionForSemantic), 12u);
    EXPECT_EQ(Manager::getInitNodeInstanceFnID(nodeControlParamInitInstance), 2u);
    EXPECT_FALSE(isNodeLibraryFnPlaceholder(NodeFnRegistry::TaskQueuing, 64));
    EXPECT_FALSE(isNodeLibraryFnPlaceholder(NodeFnRegistry::TaskQueuing, 1));
}

TEST_F(NodeRegistration, FormatsAndAttributeTypesFollowTheFunctions)
{
    // The count is asserted fatally because the loop below looks up indices 0 to 2 and compares
    // each with three parallel arrays.
    ASSERT_EQ(Manager::getNumAnimationFormatRegistryEntries(), 3u);
    const char* names[] = {"znc", "znb", "zna"};
    // Registry index and format type run in opposite directions: index 0 is type 4, index 1 is
    // type 3 and index 2 is type 2. Neither number can stand in for the other.
    const uint32_t ids[] = {4, 3, 2};
    const TaskQueuingFn sample[] = {nodeAnimSyncEventsQueueSampleTransformsFromAnimSourceZNC,
                                    nodeAnimSyncEventsQueueSampleTransformsFromAnimSourceZNB,
                                    nodeAnimSyncEventsQueueSampleTransformsFromAnimSourceZNA};
    for (uint32_t i = 0; i < 3; ++i) {
        const Manager::AnimationFormatRegistryEntry* e = Manager::getAnimationFormatRegistryEntry(i);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->m_name, names[i]);
        EXPECT_EQ(e->m_formatType, ids[i]);
        EXPECT_EQ(e->m_sampleTransformsQueuingFn, sample[i]);
        EXPECT_NE(e->m_trajectoryDeltaQueuingFn, nullptr);
    }
    // Format entries are indexed from 0, unlike function ids, so 3 is the first index past the end
    // and must give null.
    EXPECT_EQ(Manager::getAnimationFormatRegistryEntry(3), nullptr);
    // Types 0 to 61 each need a locate function, apart from the four named in the condition. For
    // those four nothing is asserted either way.
    for (uint16_t t = 0; t < 62; ++t)
        if (t != ATTRIB_TYPE_SYNC_EVENT_TRACK && t != ATTRIB_TYPE_SAMPLED_EVENTS_BUFFER &&
            t != ATTRIB_TYPE_DURATION_EVENT_TRACK_SET && t != ATTRIB_TYPE_STATE_MACHINE)
            EXPECT_NE(Manager::getAttribLocateFn(t), nullptr) << "attribute type " << t;
    EXPECT_NE(Manager::getNodeInitDataLocateFn(0), nullptr);
    // These fourteen types and the three unused ones below together cover 601 to 617 without a
    // gap, so a new condition type in that range has to move from one list to the other.
    for (uint32_t type : {601u, 602u, 603u, 606u, 607u, 608u, 609u, 610u, 611u, 614u, 612u, 613u, 615u, 617u}) {
        const Manager::TransitCondRegistryEntry* e = Manager::getTransitCondRegistryEntry(type);
        ASSERT_NE(e, nullptr) << "condition type " << type;
        // The five pointers collapse into one bool, so a failure names the condition type but not
        // which function is absent.
        EXPECT_TRUE(e->m_initFn && e->m_updateFn && e->m_queueDepsFn && e->m_resetFn && e->m_defLocateFn)
            << "condition type " << type;
    }
    for (uint32_t unused : {604u, 605u, 616u})
        EXPECT_EQ(Manager::getTransitCondRegistryEntry(unused), nullptr) << "condition type " << unused;
}

TEST_F(NodeRegistration, RegisteringTwiceIsRefusedSinceTheNumbersWouldShift)
{
    // SetUp has already registered the library, which makes this the second registration even
    // though it is the only call in the body.
    EXPECT_FALSE(registerQueuingFnsAndImmediateTasks());
}

// Every slot of every registry holds a built function, so no stored
// definition can name a placeholder; a node naming built functions only is
// taken.
TEST_F(NodeRegistration, EverySlotIsBuiltAndADefinitionOfBuiltFunctionsIsTaken)
{
    for (uint32_t r = 0; r < uint32_t(NodeFnRegistry::Count); ++r) {
        const auto registry = NodeFnRegistry(r);
        // An empty registry would let the inner loop pass without checking a single slot, hence
        // the fatal check on the count first.
        ASSERT_GT(getNumNodeLibraryFns(registry), 0u) << "registry " << r;
        // The upper bound is inclusive because ids run from 1 to the count.
        for (uint32_t id = 1; id <= getNumNodeLibraryFns(registry); ++id)
            EXPECT_FALSE(isNodeLibraryFnPlaceholder(registry, id)) << getNodeLibraryFnName(registry, id);
    }
    // The same node with built functions only is taken.
    NetworkSpec s;
    // The parent and child links are written separately and have to agree: node 0 lists node 1 as
    // its child, and node 1 names node 0 as its parent.
    s.nodes.resize(2);
    s.nodes[0].children = {1};
    s.nodes[1].parent = 0;
    // Both ids lie inside their registries, 1 of 21 for updating connections and 2 of 9 for
    // deleting, so locating the definition finds a built function for each.
    s.nodes[1].updateConnectionsId = 1;
    s.nodes[1].deleteId = 2;
    AlignedRecord record(kxtest::writeNetworkDef(s));
    EXPECT_TRUE(record.def()->locate(record.size)) << NetworkDef::getLocateFailure();
    EXPECT_STREQ(NetworkDef::getLocateFailure(), "");
    // With the library's functions registered, each of the network node's
    // slots holds its fixed function's id, and 0 where there is none (or it
    // is not registered).
    const NodeDef* net = record.def()->getNodeDef(0);
    // Counts the semantics that have a fixed function, so the check after the loop can tell that
    // real ids were compared and not just zeros with zeros.
    uint32_t fixed = 0;
    for (uint32_t semantic = 0; semantic < NodeDef::kNumSemantics; ++semantic) {
        const TaskQueuingFn fn = NetworkDef::getNetworkNodeQueuingFn(semantic);
        fixed += fn != nullptr;
        // Two cases end up as 0 in the slot: no fixed function at all, and a function whose lookup
        // gives kInvalidId. Since ids start at 1, 0 cannot be mistaken for a registered function.
        const uint32_t id = fn ? Manager::getTaskQueuingFnID(fn) : 0u;
        EXPECT_EQ(net->m_taskQueuingFnIds[semantic], id == Manager::kInvalidId ? 0u : id) << semantic;
    }
    EXPECT_EQ(fixed, 5u);
}

} // namespace

} // namespace node_registration_test
