// Read-only answers of a network: the address matching rules with their
// wildcards, and the transform counts of the animation sets' rigs; and a
// deletion through children that loop, which must end.
#include "KxBundle.h"
#include "KxNetworkWriter.h"
#include "KxTestHost.h"
#include "kxAttribRegistration.h"
#include "kxDispatcher.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNetworkNodeFns.h"
#include "kxRig.h"

#include <gtest/gtest.h>

#include <memory>

namespace network_queries_test {

namespace {

using namespace KX;

// Each row asks an entry whether it matches a lookup. The frame rule is not symmetric: an entry
// valid every frame answers a lookup of frame 5, but a lookup of every frame does not find an
// entry valid only for frame 4.
TEST(NetworkQueries, TheMatchingRuleAndItsWildcards)
{
    constexpr uint16_t kAny = 0xFFFF;
    constexpr uint32_t kEvery = AttribAddress::kValidEveryFrame, kAnyFrame = AttribAddress::kAnyValidFrame;
    struct Case {
        const char* what;
        AttribAddress entry;
        AttribAddress lookup;
        bool matches;
    };
    // In each address the second number is the target, the third the semantic, the fourth the
    // animation set and the fifth the valid frame, as the labels show. The first is 1 throughout,
    // so no row tests a mismatch there.
    const Case cases[] = {
        {"same address", {1, 2, 6, 0, 5}, {1, 2, 6, 0, 5}, true},
        {"other semantic", {1, 2, 6, 0, 5}, {1, 2, 7, 0, 5}, false},
        {"lookup untargeted", {1, 2, 6, 0, 5}, {1, kAny, 6, 0, 5}, true},
        {"entry untargeted", {1, kAny, 6, 0, 5}, {1, 2, 6, 0, 5}, true},
        {"other target", {1, 3, 6, 0, 5}, {1, 2, 6, 0, 5}, false},
        {"entry valid every frame", {1, 2, 6, 0, kEvery}, {1, 2, 6, 0, 5}, true},
        {"lookup of any frame", {1, 2, 6, 0, 4}, {1, 2, 6, 0, kAnyFrame}, true},
        {"other frame", {1, 2, 6, 0, 4}, {1, 2, 6, 0, 5}, false},
        {"lookup of every frame finds only such entries", {1, 2, 6, 0, 4}, {1, 2, 6, 0, kEvery}, false},
        {"entry of any set", {1, 2, 6, kAny, 5}, {1, 2, 6, 1, 5}, true},
        {"lookup of any set", {1, 2, 6, 1, 5}, {1, 2, 6, kAny, 5}, true},
        {"other set", {1, 2, 6, 1, 5}, {1, 2, 6, 0, 5}, false},
    };
    for (const Case& c : cases) {
        NodeBinEntry e{};
        e.m_address = c.entry;
        EXPECT_EQ(e.matches(c.lookup), c.matches) << c.what;
    }
}

class TransformCountTest : public kxtest::RuntimeTest {};

TEST_F(TransformCountTest, CountsFollowTheActiveSetsRig)
{
    ASSERT_TRUE(registerAttribDatas());
    const char* const names[] = {"a", "b", "c", "d", "e"};
    // A plain chain in which each parent comes before its child. Both rigs read these arrays, and
    // the first three entries form a complete chain of their own, so the 3-bone rig needs no
    // separate tables.
    const uint32_t parents[] = {AnimRigDef::kNoParent, 0, 1, 2, 3};
    kxtest::AlignedBlock blocks[2];
    const uint32_t bones[2] = {3, 5};
    AnimRigDef* rigs[2];
    for (int i = 0; i < 2; ++i) {
        // The size depends on the bone count and names, so it is asked for first; init then builds
        // the rig inside the block, which has to outlive the rig's use and registration.
        const QVP::Memory::Format f = AnimRigDef::getMemoryRequirements(bones[i], names);
        blocks[i].assign(nullptr, f.size);
        QVP::Memory::Resource r{blocks[i].data(), f};
        rigs[i] = AnimRigDef::init(r, bones[i], parents, names, 0, 0);
        ASSERT_NE(rigs[i], nullptr);
        ASSERT_TRUE(Manager::registerObject(rigs[i], Manager::kAsset_Rig, 80 + i));
    }
    kxtest::NetworkSpec s;
    s.nodes.resize(2);
    s.nodes[0].children = {1};
    s.nodes[1].parent = 0;
    // One set more than there are rigs: sets 0 and 1 get a tie below, set 2 gets none and must
    // count 0 transforms.
    s.numAnimSets = 3;
    for (uint16_t set = 0; set < 2; ++set)
        s.ties.push_back({0, ATTRIB_SEMANTIC_RIG, set, kxtest::attribBytes(32, [&](auto& r) {
                              EXPECT_NE(AttribDataRig::init(r, rigs[set]), nullptr);
                          })});
    kxtest::AlignedRecord record(kxtest::writeNetworkDef(s));
    ASSERT_TRUE(record.def()->locate(record.size));
    DispatcherBasic* d = DispatcherBasic::createAndInit();
    Network* net = Network::createAndInit(record.def(), d, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(net, nullptr);
    const uint32_t expected[] = {3, 5, 0};
    for (uint16_t set = 0; set < 3; ++set) {
        ASSERT_TRUE(net->setActiveAnimSetIndex(set));
        EXPECT_EQ(net->getCurrentTransformCount(), expected[set]) << "set " << set;
    }
    // Set 2 is still active here and its own count is 0, so the 5 has to come from comparing the
    // sets (3, 5, 0).
    EXPECT_EQ(net->getMaxTransformCount(), 5u);
    // The rig goes with the registry: taken out, the set has none; put back
    // under its id, it is found again.
    ASSERT_TRUE(net->setActiveAnimSetIndex(1));
    EXPECT_EQ(net->getCurrentTransformCount(), 5u);
    // Id 81 is rigs[1], the rig of active set 1. The count was read as 5 just before, so an answer
    // kept from that call would show up as a failure.
    ASSERT_TRUE(Manager::unregisterObject(81));
    EXPECT_EQ(net->getActiveRig(), nullptr);
    EXPECT_EQ(net->getCurrentTransformCount(), 0u);
    ASSERT_TRUE(Manager::registerObject(rigs[1], Manager::kAsset_Rig, 81));
    EXPECT_EQ(net->getActiveRig(), rigs[1]);
    EXPECT_EQ(net->getCurrentTransformCount(), 5u);
    // The network goes before the dispatcher and the record it was created from; the record is
    // dislocated only once nothing runs on it.
    net->release();
    d->release();
    EXPECT_TRUE(record.def()->dislocate());
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(Manager::unregisterObject(80 + i));
}

TEST_F(TransformCountTest, ADeletionThroughLoopingChildrenEndsAndFailsTheFrame)
{
    ASSERT_TRUE(registerAttribDatas());
    // The id returned must be 1 because the nodes below store 1 as their deleteId.
    ASSERT_EQ(Manager::registerDeleteNodeInstanceFn(nodeDeleteInstanceDefaultWithChildren), 1u);
    kxtest::NetworkSpec s;
    s.nodes.resize(3);
    s.nodes[0].children = {1};
    s.nodes[1].parent = 0;
    s.nodes[1].children = {2};
    s.nodes[2].parent = 1;
    s.nodes[2].children = {1}; // back up again
    for (auto& n : s.nodes)
        n.deleteId = 1;
    kxtest::AlignedRecord record(kxtest::writeNetworkDef(s));
    ASSERT_TRUE(record.def()->locate(record.size));
    DispatcherBasic* d = DispatcherBasic::createAndInit();
    Network* net = Network::createAndInit(record.def(), d, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(net, nullptr);
    // Deletion starts inside the loop and would go 1, 2, 1, 2 without end if it only followed
    // children. It has to stop by a limit and leave the reason in the network's update failure.
    record.def()->getNodeDef(1)->deleteNodeInstance(net, 0, 1);
    ASSERT_NE(net->getUpdateFailure(), nullptr);
    // Both counters must be back at 0 even after the deletion was cut short, or leftovers would
    // carry into the next one.
    EXPECT_EQ(net->m_deleteCallsLeft, 0u) << "the next deletion starts afresh";
    EXPECT_EQ(net->m_deleteDepth, 0u);
    net->release();
    d->release();
    EXPECT_TRUE(record.def()->dislocate());
}

} // namespace

} // namespace network_queries_test
