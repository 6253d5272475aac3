// What the network offers node functions and tools beyond an update: the
// active physics and grouper nodes and the stage inputs that follow from
// them, node 0's attachments, partial deletes,
// deletions through the registered delete functions, lookups through filter
// nodes, immediate attributes and node data buffering.
#include "KxNetworkWriter.h"
#include "KxTestHost.h"
#include "kxAttribDataArrays.h"
#include "kxAttribDataPhysics.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxAttribRegistration.h"
#include "kxCommonTasks.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNetworkNodeFns.h"
#include "kxPhysicsNull.h"
#include "kxTaskQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <random>

namespace network_services_test {

namespace {

using namespace KX;

// 0 -> root 1 -> {physics 2 -> 4, grouper 3 -> {5, 6 -> physics 7}}; 8 is a
// filter under 5 with one child 9.
constexpr uint16_t kRoot = 1, kPhysics = 2, kGrouper = 3, kUnderPhysics = 4, kPlain = 5, kMixed = 6, kDeep = 7,
                   kFilter = 8, kLeaf = 9;

// Counts how often the network really called immediateFloat, so a test can tell a freshly made
// value from one that was already filed. SetUp puts it back to zero before each test.
int gImmediateCalls = 0;
// Holds the lifespan of the latest call. SetUp does not reset it, so read it only after
// gImmediateCalls has shown that the function ran in the same test.
uint16_t gImmediateLifespan = 0;
// Immediate function of leaf 9. It makes a float of 4.0, files it under the calling node at the
// current frame with the lifespan the network handed in, and returns that same object. Because the
// filed and the returned pointer are one, the tests can compare pointers to see whether a later
// read was answered from the bin.
AttribData* immediateFloat(NodeDef* node, Network* net, uint16_t lifespan)
{
    ++gImmediateCalls;
    gImmediateLifespan = lifespan;
    AttribDataFloat* f = AttribDataFloat::create(net->getPersistentMemoryAllocator(), 4.0f, 0);
    (void)net->addAttribData({node->getNodeID(), 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, net->getCurrentFrameNo()},
                             AttribDataFloat::handleOf(f), lifespan);
    return f;
}

// Builds one ten-node network for each test and marks all its nodes active, without running an
// update. Tests file attributes by hand through file() and read a bin back through semanticsOf(),
// so what they see comes from the call under test and not from queued tasks.
class NetworkServicesTest : public kxtest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        gImmediateCalls = 0;
        ASSERT_TRUE(registerAttribDatas());
        // The returned ids are asserted because the node specs below refer to these functions by
        // number: immediateIds holds 1, and deleteId holds 1, 2 or 3. Registering in another
        // order, or adding a function in between, would bind nodes to the wrong one.
        ASSERT_EQ(Manager::registerImmediateTask(immediateFloat), 1u);
        ASSERT_EQ(Manager::registerDeleteNodeInstanceFn(nodeDeleteInstanceDefaultWithChildren), 1u);
        ASSERT_EQ(Manager::registerDeleteNodeInstanceFn(nodeDeleteInstanceDefaultNoChildren), 2u);
        ASSERT_EQ(Manager::registerDeleteNodeInstanceFn(nodeNetworkDeleteInstance), 3u);
        kxtest::NetworkSpec s;
        s.nodes.resize(10);
        // Writes both directions of the tree, the parent's child list and each child's parent
        // index. The walks down to children and up to the root both rely on the two agreeing.
        auto link = [&](uint16_t parent, std::vector<uint16_t> children) {
            s.nodes[parent].children = children;
            for (uint16_t c : children)
                s.nodes[c].parent = parent;
        };
        link(0, {kRoot});
        link(kRoot, {kPhysics, kGrouper});
        link(kPhysics, {kUnderPhysics});
        link(kGrouper, {kPlain, kMixed});
        link(kMixed, {kDeep});
        link(kPlain, {kFilter});
        link(kFilter, {kLeaf});
        s.nodes[kPhysics].flags = NodeDef::kPhysicsNode;
        s.nodes[kDeep].flags = NodeDef::kPhysicsNode;
        s.nodes[kGrouper].flags = NodeDef::kPhysicsGrouperNode;
        s.nodes[kFilter].flags = NodeDef::kFilterNode;
        s.nodes[kLeaf].immediateIds[ATTRIB_SEMANTIC_CP_FLOAT] = 1;
        // Node 0 alone gets nodeNetworkDeleteInstance, which is why the loop that follows starts
        // at 1.
        s.nodes[0].deleteId = 3;
        // Must come after the links, since the choice depends on the child lists. Nodes 4, 7 and 9
        // have no children and get id 2; nodes 1, 2, 3, 5, 6 and 8 get id 1, which carries a
        // deletion on to their children.
        for (uint16_t i = 1; i < 10; ++i)
            s.nodes[i].deleteId = s.nodes[i].children.empty() ? 2 : 1;
        // Only physics node 2 gets a setup attribute; node 7 has the physics flag alone. The stage
        // input test later fetches this setup from the definition and edits it in place.
        s.ties.push_back({kPhysics, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, kxtest::attribBytes(112, [](auto& r) {
                              EXPECT_NE(AttribDataPhysicsSetup::init(r, 1, 0), nullptr);
                          })});
        // The value 11 lives in the definition, not in the node's bin. The buffering test reads it
        // back from node 9 while that bin holds no unsigned value of its own.
        s.ties.push_back({kLeaf, ATTRIB_SEMANTIC_CP_UINT, 0, kxtest::attribBytes(32, [](auto& r) {
                              EXPECT_NE(AttribDataUInt::init(r, 11, 0), nullptr);
                          })});
        mRecord = std::make_unique<kxtest::AlignedRecord>(kxtest::writeNetworkDef(s));
        // The record has to be located before its definition is handed to the network, and
        // TearDown undoes this with dislocate before the memory goes.
        ASSERT_TRUE(mRecord->def()->locate(mRecord->size));
        ASSERT_TRUE(CoreTaskIDs::registerQVCoreTasks(DispatcherBasic::registerTask));
        mDispatcher = DispatcherBasic::createAndInit();
        mNet = Network::createAndInit(mRecord->def(), mDispatcher, &mController, &mScene, nullptr, nullptr);
        ASSERT_NE(mNet, nullptr);
        // Every node active, as the connection walk of an update leaves them.
        for (uint16_t i = 0; i < 10; ++i)
            mNet->getNodeBin(i)->m_lastUpdateFrame = mNet->getCurrentFrameNo();
    }
    // Runs even when an assertion in SetUp stopped it half way, hence the null checks. The order
    // matters: the network goes first because it was created with the dispatcher and the
    // definition, then the dispatcher, and the record's memory last.
    void TearDown() override
    {
        if (mNet)
            mNet->release();
        if (mDispatcher)
            mDispatcher->release();
        if (mRecord)
            EXPECT_TRUE(mRecord->def()->dislocate());
        mRecord.reset();
        RuntimeTest::TearDown();
    }
    // Files an unsigned value under whatever semantic is asked, float and state semantics
    // included, with the semantic itself as the value. That is enough for tests which look only at
    // addresses and lifespans. By default the entry has no particular target and is valid every
    // frame. A failed assertion here leaves only this helper, not the calling test.
    void file(uint16_t node, uint16_t semantic, uint16_t lifespan, uint16_t target = 0xFFFF,
              uint32_t frame = AttribAddress::kValidEveryFrame)
    {
        AttribDataUInt* v = AttribDataUInt::create(mNet->getPersistentMemoryAllocator(), semantic, 0);
        ASSERT_TRUE(
            mNet->addAttribData({node, target, semantic, 0xFFFF, frame}, AttribDataUInt::handleOf(v), lifespan));
    }
    std::vector<uint16_t> semanticsOf(uint16_t node)
    {
        std::vector<uint16_t> out;
        // Asks by index until the network returns null, so the result keeps the bin's own order,
        // and an empty bin gives an empty vector.
        for (uint32_t i = 0; const NodeBinEntry* e = mNet->getNodeAttribEntry(node, i); ++i)
            out.push_back(e->m_address.m_semantic);
        return out;
    }

    // The network is given pointers to this controller and scene. As fixture members they are
    // destroyed only after TearDown has released the network.
    CharacterController mController;
    PhysicsSceneNull mScene;
    std::unique_ptr<kxtest::AlignedRecord> mRecord;
    DispatcherBasic* mDispatcher = nullptr;
    Network* mNet = nullptr;
};

TEST_F(NetworkServicesTest, NodeZeroHoldsItsAttachmentsNewestFirst)
{
    EXPECT_EQ(semanticsOf(0),
              (std::vector<uint16_t>{ATTRIB_SEMANTIC_ACTIVE_ANIM_SET_INDEX, ATTRIB_SEMANTIC_UPDATE_TIME_POS,
                                     ATTRIB_SEMANTIC_PHYSICS_RIG_AND_RIG_DEF, ATTRIB_SEMANTIC_CHARACTER_CONTROLLER}));
    // Index 3 is the last of the four, the controller attached first. The pointer is kept on
    // purpose: it is read again after the second controller is set, which shows that the same
    // attribute object was changed in place rather than replaced.
    const AttribData* c = mNet->getNodeAttribEntry(0, 3)->m_attribDataHandle.m_attribData;
    EXPECT_EQ(static_cast<const AttribDataCharacterController*>(c)->getCharacterController(), &mController);
    EXPECT_EQ(mNet->getPhysicsScene(), &mScene);
    EXPECT_EQ(mScene.getLastPhysicsTimeStep(), 0.0f);
    // Set twice: still one attribute, now holding the second controller.
    CharacterController other;
    ASSERT_TRUE(mNet->setCharacterController(&other));
    EXPECT_EQ(semanticsOf(0).size(), 4u);
    EXPECT_EQ(static_cast<const AttribDataCharacterController*>(c)->getCharacterController(), &other);
    EXPECT_EQ(mNet->getCharacterController(), &other);
    EXPECT_EQ(mNet->getCurrentTransformCount(), 0u) << "no rig";
    EXPECT_EQ(mNet->getMaxTransformCount(), 0u);
}

TEST_F(NetworkServicesTest, PhysicsAndGrouperNodesAndTheStageInputsTheyAdd)
{
    // Fills the lists that the two getters below return, so it has to run first. Walking depth
    // first from the root gives 1, 2, 4, 3, 5, 8, 9, 6, 7, which puts physics node 2 ahead of
    // physics node 7.
    mNet->findPhysicsAndGrouperNodes();
    const uint16_t* ids;
    ASSERT_EQ(mNet->getActivePhysicsNodes(ids), 2u);
    EXPECT_EQ(ids[0], kPhysics);
    EXPECT_EQ(ids[1], kDeep) << "depth first, pre-order";
    ASSERT_EQ(mNet->getActiveGrouperNodes(ids), 1u);
    EXPECT_EQ(ids[0], kGrouper);

    uint32_t count = 0;
    uint16_t one[1];
    // Two physics nodes lie below the root but the array has room for one. The search must stop at
    // the limit passed in, as a second write would land outside the array.
    mNet->findActiveNodesOfTypeInChildHierarchy(kRoot, NodeDef::kPhysicsNode, count, one, 1);
    EXPECT_EQ(count, 1u) << "a full array records no more";

    const NetworkDef* def = mRecord->def();
    EXPECT_TRUE(mNet->isNodePhysical(def->getNodeDef(kPhysics)));
    EXPECT_FALSE(mNet->isNodePhysical(def->getNodeDef(kPlain)));
    EXPECT_TRUE(mNet->isNodePhysical(def->getNodeDef(kGrouper))) << "its child 5 has no physics below it";
    EXPECT_TRUE(mNet->isNodeOrChildPhysical(def->getNodeDef(kMixed)));
    EXPECT_FALSE(mNet->isNodeOrChildPhysical(def->getNodeDef(kPlain)));

    // The merge takes the physics node's child and the grouper's child 5
    // (6 has physics below it): a pose and an output mask each.
    EXPECT_EQ(addPhysicsDependancyOnChildTransforms(nullptr, mNet, nullptr, 2, 0, true), 4u);
    {
        // An empty task whose single input asks for the merged buffer at the current frame. The
        // queue function is given this parameter as the request it has to satisfy.
        Task* parent = mNet->getTaskQueue()->createNewRootTaskOnQueue(CoreTaskIDs::TaskEmptyTask, 0, 1, false, true);
        ASSERT_NE(parent, nullptr);
        parent->params()[0].m_attribAddress = {0, 0xFFFF, ATTRIB_SEMANTIC_MERGED_PHYSICS_TRANS_BUFFER, 0xFFFF,
                                               mNet->getCurrentFrameNo()};
        parent->params()[0].m_taskParamFlags = TaskParameter::kInput;
        Dependencies deps;
        Task* merge = nodeNetworkQueueMergePhysicsRigTransformBuffer(nullptr, mNet->getTaskQueue(), mNet, &deps, parent,
                                                                     &parent->params()[0]);
        ASSERT_NE(merge, nullptr);
        // Six parameters: the rig, the merged output, and a pose and a mask for each of two
        // contributors, so 2 + 2 * 2.
        ASSERT_EQ(merge->m_numParams, 6u);
        const TaskParameter* p = merge->params();
        EXPECT_EQ(p[0].m_attribAddress.m_semantic, ATTRIB_SEMANTIC_RIG);
        // The rig is attached to node 0 and valid every frame, so its dependency is already met
        // when the task is queued and no task has to produce it.
        EXPECT_EQ(p[0].m_taskParamFlags, TaskParameter::kInput | TaskParameter::kDependencyMet);
        EXPECT_EQ(p[0].m_attribAddress.m_validFrame, AttribAddress::kValidEveryFrame);
        EXPECT_TRUE(p[1].isOutput());
        struct Pair {
            uint16_t poseOwner, maskOwner, maskTarget;
        };
        // The two masks are addressed differently. The physics node's mask is owned by node 2 with
        // target 0, while the grouper's is owned by node 3 and targeted at child 5, the child it
        // speaks for. The poses belong to the children 4 and 5 themselves.
        const Pair pairs[] = {{kUnderPhysics, kPhysics, 0}, {kPlain, kGrouper, kPlain}};
        // Slots 0 and 1 are the rig and the output, so pair i sits at 2 + 2i and 3 + 2i: slots 2
        // and 3 for the physics node, 4 and 5 for the grouper.
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(p[2 + 2 * i].m_attribAddress.m_owningNodeID, pairs[i].poseOwner) << i;
            EXPECT_EQ(p[2 + 2 * i].m_attribAddress.m_semantic, ATTRIB_SEMANTIC_TRANSFORM_BUFFER) << i;
            EXPECT_EQ(p[3 + 2 * i].m_attribAddress.m_owningNodeID, pairs[i].maskOwner) << i;
            EXPECT_EQ(p[3 + 2 * i].m_attribAddress.m_targetNodeID, pairs[i].maskTarget) << i;
            EXPECT_EQ(p[3 + 2 * i].m_attribAddress.m_semantic, ATTRIB_SEMANTIC_OUTPUT_MASK) << i;
            EXPECT_EQ(p[3 + 2 * i].m_attribAddress.m_animSetIndex, 0) << i;
        }
    }
    // A physics node handing the root to physics without its flag byte
    // leaves its child out.
    auto* setup = static_cast<AttribDataPhysicsSetup*>(
        mRecord->def()->getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kPhysics));
    ASSERT_NE(setup, nullptr);
    // With the method at 1 and the flag byte still 0, node 2's pose and mask drop out and only the
    // grouper's pair is left, so the count falls from 4 to 2. Setting the byte brings the pair
    // back.
    setup->m_rootControlMethod = 1;
    EXPECT_EQ(addPhysicsDependancyOnChildTransforms(nullptr, mNet, nullptr, 2, 0, true), 2u);
    setup->m_flags[1] = 1;
    EXPECT_EQ(addPhysicsDependancyOnChildTransforms(nullptr, mNet, nullptr, 2, 0, true), 4u);
    // The setup belongs to the definition the network is using, so both fields go back to zero
    // before the stage tasks below are counted.
    setup->m_flags[1] = 0;
    setup->m_rootControlMethod = 0;

    // The stage tasks' parameter counts follow who moves the root.
    struct Case {
        // One way of moving the root, with the number of parameters each of the three stage tasks
        // must then have.
        int32_t method;
        uint32_t controller, physics, root;
    };
    for (const Case c : {Case{0, 2, 5, 2}, Case{1, 4, 2, 3}}) {
        mNet->m_rootControlMethod = c.method;
        mNet->getNodeBin(0)->m_numQueuedTasks = 0; // each method queues its stages afresh
        Task* parent = mNet->getTaskQueue()->createNewRootTaskOnQueue(CoreTaskIDs::TaskEmptyTask, 0, 3, false, true);
        ASSERT_NE(parent, nullptr);
        // Relies on the updated semantics of controller, physics and root being consecutive
        // values. Parameter 0 then asks for the controller stage, 1 for physics and 2 for the
        // root, and each is passed to the matching queue function below.
        for (uint32_t i = 0; i < 3; ++i) {
            parent->params()[i].m_attribAddress = {0, 0xFFFF,
                                                   uint16_t(ATTRIB_SEMANTIC_CHARACTER_CONTROLLER_UPDATED + i), 0xFFFF,
                                                   mNet->getCurrentFrameNo()};
            parent->params()[i].m_taskParamFlags = TaskParameter::kInput;
        }
        // One dependency set is shared by the three calls, and the stages are queued in the order
        // controller, physics, root.
        Dependencies deps;
        Task* cc = nodeNetworkQueueUpdateCharacterController(nullptr, mNet->getTaskQueue(), mNet, &deps, parent,
                                                             &parent->params()[0]);
        Task* ph =
            nodeNetworkQueueUpdatePhysics(nullptr, mNet->getTaskQueue(), mNet, &deps, parent, &parent->params()[1]);
        Task* rt = nodeNetworkQueueUpdateRoot(nullptr, mNet->getTaskQueue(), mNet, &deps, parent, &parent->params()[2]);
        ASSERT_TRUE(cc && ph && rt);
        EXPECT_EQ(cc->m_numParams, c.controller) << "method " << c.method;
        EXPECT_EQ(ph->m_numParams, c.physics) << "method " << c.method;
        EXPECT_EQ(rt->m_numParams, c.root) << "method " << c.method;
    }
}

// Filed in this order, the bin reads unsigned, float, state from newest to oldest. The first
// delete takes only the float, whose lifespan of 2 is limited; the second spares the one semantic
// it is given. The survivors must keep their order.
TEST_F(NetworkServicesTest, PartialDeletesKeepWhatTheyMust)
{
    file(kLeaf, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, NodeBinEntry::kNeverExpires);
    file(kLeaf, ATTRIB_SEMANTIC_CP_FLOAT, 2);
    file(kLeaf, ATTRIB_SEMANTIC_CP_UINT, NodeBinEntry::kNeverExpires);
    mNet->deleteNodeAttribDataWithLimitedLifespan(kLeaf);
    EXPECT_EQ(semanticsOf(kLeaf),
              (std::vector<uint16_t>{ATTRIB_SEMANTIC_CP_UINT, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE}));
    mNet->deleteAllNodeAttribDataExcluding(kLeaf, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE);
    EXPECT_EQ(semanticsOf(kLeaf), (std::vector<uint16_t>{ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE}));
}

// Look-ups skip bins that hold no entry of the semantic asked for; the bins'
// record of what they hold must follow every way entries come and go, or an
// entry would be missed. Random filing and removal on two bins, each
// look-up compared with a plain walk of the bin.
TEST_F(NetworkServicesTest, LookupsFindWhatAWalkOfTheBinFindsWhateverCameAndWent)
{
    // A fixed seed lets the same build repeat the same run, so a step number printed by a failure
    // can be reached again.
    std::mt19937 rng(41);
    auto pick = [&](std::initializer_list<uint32_t> from) { return *(from.begin() + rng() % from.size()); };
    // Semantics past the stored range share one bit of the record.
    const std::initializer_list<uint32_t> semantics = {ATTRIB_SEMANTIC_CP_FLOAT,
                                                       ATTRIB_SEMANTIC_CP_UINT,
                                                       ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE,
                                                       64,
                                                       126,
                                                       127,
                                                       200,
                                                       0xFFFE};
    // No update runs in this test, so the frame number stays the same throughout and the addresses
    // built from it remain comparable.
    const uint32_t frame = mNet->getCurrentFrameNo();
    // The reference answer: the first entry in list order that matches. Results are compared by
    // pointer, so when several entries fit, the look-up must return this very one and not merely
    // an equal one.
    auto walk = [&](const AttribAddress& a) -> NodeBinEntry* {
        for (NodeBinEntry* e = mNet->getNodeBin(a.m_owningNodeID)->m_attributes; e; e = e->m_next)
            if (e->matches(a))
                return e;
        return nullptr;
    };
    // The same walk without the frame. An entry filed with target 0xFFFF answers for any target
    // asked, while any other entry needs the exact target.
    auto walkIgnoringFrame = [&](const AttribAddress& a) -> NodeBinEntry* {
        for (NodeBinEntry* e = mNet->getNodeBin(a.m_owningNodeID)->m_attributes; e; e = e->m_next)
            if (e->m_address.m_semantic == a.m_semantic && e->m_address.m_animSetIndex == a.m_animSetIndex &&
                (e->m_address.m_targetNodeID == a.m_targetNodeID || e->m_address.m_targetNodeID == 0xFFFF))
                return e;
        return nullptr;
    };
    // Four draws in eight file an entry and three remove some. The last clears the whole bin only
    // one time in four, so about once in 32 steps; clearing more often would leave the bins too
    // empty to test much.
    for (uint32_t step = 0; step < 2000; ++step) {
        const uint16_t node = uint16_t(pick({kLeaf, kPlain}));
        switch (rng() % 8) {
        case 0:
        case 1:
        case 2:
        case 3:
            file(node, uint16_t(pick(semantics)), uint16_t(pick({1, 2, 3, NodeBinEntry::kNeverExpires})),
                 uint16_t(pick({0xFFFF, kRoot})), pick({frame, AttribAddress::kValidEveryFrame}));
            break;
        // Setting the bin's last pass back by one frame makes another pass due without advancing
        // the network's own frame, which the addresses in this test are built from.
        case 4:
            // A new frame's lifespan pass.
            mNet->getNodeBin(node)->m_lastLifespanUpdateFrame = frame - 1;
            mNet->updateAttribDataLifespans(node);
            break;
        case 5: mNet->deleteNodeAttribDataWithLimitedLifespan(node); break;
        // The semantic to keep is drawn from the same list and may not be in the bin at all, in
        // which case nothing there is spared.
        case 6: mNet->deleteAllNodeAttribDataExcluding(node, uint16_t(pick(semantics))); break;
        default:
            if (rng() % 4 == 0)
                mNet->deleteAllNodeAttribData(node);
            break;
        }
        // Both bins are asked after each step although only one was changed, so a change that
        // disturbed the other bin's record would show. Two nodes, eight semantics, two targets and
        // two frames make 64 addresses, each looked up in two ways.
        for (uint16_t n : {kLeaf, kPlain})
            for (uint32_t semantic : semantics)
                for (uint16_t target : {uint16_t(0xFFFF), kRoot})
                    for (uint32_t validFrame : {frame, AttribAddress::kAnyValidFrame}) {
                        const AttribAddress a{n, target, uint16_t(semantic), 0xFFFF, validFrame};
                        // Null is compared as well: where the walk finds nothing, the look-up must
                        // find nothing, even if another semantic sharing the same bit of the
                        // record is present.
                        ASSERT_EQ(mNet->getAttribDataNodeBinEntry(a), walk(a))
                            << "step " << step << ", node " << n << ", semantic " << semantic;
                        ASSERT_EQ(mNet->findIgnoringValidFrame(a), walkIgnoringFrame(a))
                            << "step " << step << ", node " << n << ", semantic " << semantic;
                    }
    }
}

// A kept output written into its entry's spare takes the spare and retires
// the value it replaces; the one-step swap must either leave the entry alone
// or leave exactly what those two steps leave, and must take every case in
// which the two steps come down to a plain swap. Random entries: a spare or
// none, retired in this update or before, of the type, format and allocator
// asked or not; the value at its last reference or not, from the persistent
// allocator, another or none, or the spare itself; reuse on or off.
TEST_F(NetworkServicesTest, SwappingInTheSpareLeavesWhatTakingItAndRetiringTheValueLeave)
{
    std::mt19937 rng(19);
    // Gives a number from 0 to n - 1, so pick(4) == 0 holds one time in four.
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    QVP::MemoryAllocator* persistent = mNet->getPersistentMemoryAllocator();
    // Allocators are only compared, never called, on these paths.
    alignas(16) uint8_t otherAllocatorBytes[64] = {};
    auto* other = reinterpret_cast<QVP::MemoryAllocator*>(otherAllocatorBytes);
    // The persistent allocator has to stay at index 0. The draws below use index 0 three times in
    // four and otherwise 1 + pick(2), which is the other allocator or none.
    QVP::MemoryAllocator* const allocators[] = {persistent, other, nullptr};
    const QVP::Memory::Format format = AttribDataUInt::getMemoryRequirements();
    // The stamp of the current update. A spare marked with it was retired in this update; one
    // marked a step lower was retired before.
    const uint32_t generation = mNet->getTempDataGeneration();
    uint32_t swapped = 0, refused = 0;
    for (uint32_t round = 0; round < 4000; ++round) {
        const bool reuse = pick(6) != 0;
        // Half the spares are as asked, so the plain swap comes up often.
        const uint32_t spareKind = pick(2) ? 1 : pick(4); // none, the type asked, a float, the value itself
        const bool spareNow = pick(4) == 0;
        const uint32_t spareFormatKind = pick(2) ? 0 : pick(4); // as asked, larger, other alignment, empty
        QVP::MemoryAllocator* const spareAllocator = allocators[pick(4) == 0 ? 1 + pick(2) : 0];
        const bool value = pick(8) != 0;
        QVP::MemoryAllocator* const valueAllocator = allocators[pick(4) == 0 ? 1 + pick(2) : 0];
        // Four times in five the count is 1, the entry's last reference. Otherwise it is 0, 2 or
        // 4, none of which allows a plain swap.
        const uint16_t valueRefs = uint16_t(pick(5) == 0 ? pick(3) * 2 : 1);
        // Two worlds alike: one takes the swap, the other the two steps.
        struct World {
            alignas(16) uint8_t spareBytes[64];
            alignas(16) uint8_t valueBytes[64];
            NodeBinEntry entry;
            AttribData* spare = nullptr;
            AttribData* value = nullptr;
        } worlds[2];
        // All random choices are drawn before this loop, so the two worlds differ only in the
        // addresses of their storage. Drawing inside it would give them different entries and make
        // the comparison meaningless.
        for (World& w : worlds) {
            w.entry = NodeBinEntry{};
            w.entry.m_spareGeneration = spareNow ? generation : generation - 1;
            // Set to an older generation, so that a refused swap which still touched the entry
            // would show in the comparison below.
            w.entry.m_touchGeneration = generation - 1;
            if (value) {
                QVP::Memory::Resource r{w.valueBytes, format};
                w.value = AttribDataUInt::init(r, 5, valueRefs);
                ASSERT_NE(w.value, nullptr);
                // The attribute is built in local bytes, so the allocator it claims to come from
                // is written by hand. It only has to compare equal or unequal to the one asked
                // for.
                w.value->m_allocator = valueAllocator;
                w.entry.m_attribDataHandle = {w.value, format};
            }
            if (spareKind == 1 || spareKind == 2) {
                QVP::Memory::Resource r{w.spareBytes, format};
                // The float is built with its own memory requirements, but the entry records the
                // unsigned type's format for it below. With an unaltered format, then, only the
                // type tells this spare from the one asked.
                QVP::Memory::Resource f{w.spareBytes, AttribDataFloat::getMemoryRequirements()};
                w.spare = spareKind == 1 ? static_cast<AttribData*>(AttribDataUInt::init(r, 9, 0))
                                         : static_cast<AttribData*>(AttribDataFloat::init(f, 9.0f, 0));
                ASSERT_NE(w.spare, nullptr);
                w.spare->m_allocator = spareAllocator;
            } else if (spareKind == 3) {
                // The spare and the value are one object here, so swapping them would be no swap.
                // If there is no value either, the spare stays null and the entry simply has none.
                w.spare = w.value;
            }
            QVP::Memory::Format spareFormat = format;
            if (spareFormatKind == 1)
                spareFormat.size += 16;
            else if (spareFormatKind == 2)
                spareFormat.alignment = format.alignment == 16 ? 8 : 16;
            else if (spareFormatKind == 3)
                spareFormat = {};
            if (w.spare)
                w.entry.m_spare = {w.spare, spareFormat};
        }
        mNet->setSpareReuse(reuse);
        const std::string what = "round " + std::to_string(round);
        World& one = worlds[0];
        World& two = worlds[1];
        // A copy taken before either call, against which a refused entry is compared field by
        // field.
        const NodeBinEntry before = one.entry;
        // Both worlds use one network and so one counter. Reading it before the two calls lets the
        // checks below split the increase between them.
        const uint32_t taken = mNet->getNumSparesTaken();
        AttribData* a = mNet->swapInSpare(one.entry, ATTRIB_TYPE_UINT, format, persistent);
        void* b = mNet->takeSpare(two.entry, ATTRIB_TYPE_UINT, format, persistent);
        AttribData* old = two.entry.m_attribDataHandle.m_attribData;
        // The swap is expected exactly when the two steps would have handed out the spare and the
        // entry holds a different value, at its last reference, from the persistent allocator. The
        // assertion below checks both directions: no swap too many and none missed.
        const bool plainSwap =
            b && old && old != b && old->m_refCount == 1 && old->m_allocator && old->m_allocator == persistent;
        ASSERT_EQ(a != nullptr, plainSwap) << what;
        if (!a) {
            ++refused;
            const NodeBinEntry& e = one.entry;
            ASSERT_TRUE(e.m_attribDataHandle.m_attribData == before.m_attribDataHandle.m_attribData &&
                        e.m_spare.m_attribData == before.m_spare.m_attribData &&
                        e.m_spare.m_format.size == before.m_spare.m_format.size &&
                        e.m_spare.m_format.alignment == before.m_spare.m_format.alignment &&
                        e.m_spareGeneration == before.m_spareGeneration &&
                        e.m_touchGeneration == before.m_touchGeneration)
                << what << ": a refusal changes nothing";
            if (one.value)
                ASSERT_EQ(one.value->m_refCount, valueRefs) << what;
            // After a refusal the increase can come only from takeSpare in the other world, which
            // adds one if it handed out its spare and nothing otherwise.
            ASSERT_EQ(mNet->getNumSparesTaken(), taken + (b ? 1u : 0u)) << what;
            continue;
        }
        ++swapped;
        // Finishes the two-step way by hand: the last reference is dropped, 1 to 0, and only then
        // is the value retired into the entry. The swap has to do both by itself.
        --old->m_refCount;
        ASSERT_TRUE(mNet->retireAttribData(two.entry, old, two.entry.m_attribDataHandle.m_format)) << what;
        ASSERT_EQ(a, one.spare) << what;
        ASSERT_EQ(b, static_cast<void*>(two.spare)) << what;
        // One for the swap and one for takeSpare, so a swap counts as a spare taken.
        ASSERT_EQ(mNet->getNumSparesTaken(), taken + 2) << what;
        // Until the caller files the new value, the entry's handle and its spare both point to the
        // old one. Code running between the swap and the filing must not treat the two as separate
        // objects.
        for (World* w : {&one, &two}) {
            ASSERT_EQ(w->entry.m_spare.m_attribData, w->value) << what;
            ASSERT_EQ(w->entry.m_spare.m_format.size, format.size) << what;
            ASSERT_EQ(w->entry.m_spare.m_format.alignment, format.alignment) << what;
            ASSERT_EQ(w->entry.m_spareGeneration, generation) << what;
            ASSERT_EQ(w->entry.m_attribDataHandle.m_attribData, w->value) << what << ": the caller files the new value";
            ASSERT_EQ(w->value->m_refCount, 0) << what;
        }
    }
    // The switch belongs to the network and keeps the last round's random setting, so it is turned
    // on again.
    mNet->setSpareReuse(true);
    // Guards the test itself. If a changed draw made swaps or refusals rare, the rounds above
    // could pass while hardly checking one of the two paths.
    EXPECT_GT(swapped, 100u);
    EXPECT_GT(refused, 100u);
}

TEST_F(NetworkServicesTest, DeletingAnInstanceCleansTheSubtreeThroughItsDeleteFunctions)
{
    for (uint16_t n : {kRoot, kGrouper, kPlain, kFilter, kLeaf})
        file(n, ATTRIB_SEMANTIC_CP_UINT, NodeBinEntry::kNeverExpires);
    // Node 3 has the delete function that visits children, so the deletion runs down 3, 5, 8, 9
    // and ends at the leaf's own function, which visits none.
    mRecord->def()->getNodeDef(kGrouper)->deleteNodeInstance(mNet, kRoot, kGrouper);
    for (uint16_t n : {kGrouper, kPlain, kFilter, kLeaf}) {
        EXPECT_TRUE(semanticsOf(n).empty()) << n;
        EXPECT_EQ(mNet->getNodeBin(n)->m_lastUpdateFrame, 0xFFFFFFFF) << n;
    }
    EXPECT_EQ(semanticsOf(kRoot).size(), 1u) << "above the deleted node";

    // A node deleted only through its active parent stays when the deletion
    // comes from elsewhere.
    file(kLeaf, ATTRIB_SEMANTIC_CP_UINT, NodeBinEntry::kNeverExpires);
    // The flag is set in the definition while the network is using it, and is cleared again before
    // the whole network is deleted below.
    mRecord->def()->getNodeDef(kLeaf)->m_flags |= NodeDef::kDeleteViaActiveParent;
    // Neither deletion comes by way of filter 8, the leaf's parent: the first names the leaf
    // itself, the second starts from node 2 in the other branch. The entry filed above must
    // survive both.
    mRecord->def()->getNodeDef(kLeaf)->deleteNodeInstance(mNet, kLeaf, kLeaf);
    mRecord->def()->getNodeDef(kLeaf)->deleteNodeInstance(mNet, kPhysics, kRoot);
    EXPECT_EQ(semanticsOf(kLeaf).size(), 1u);
    mRecord->def()->getNodeDef(kLeaf)->deleteNodeInstance(mNet, kPlain, kRoot);
    EXPECT_EQ(semanticsOf(kLeaf).size(), 1u) << "the walk from 5 reaches the root before the leaf's parent";
    // Starting from node 8, the walk meets the leaf's parent at once, so this time the deletion
    // goes through.
    mRecord->def()->getNodeDef(kLeaf)->deleteNodeInstance(mNet, kFilter, kRoot);
    EXPECT_TRUE(semanticsOf(kLeaf).empty());
    mRecord->def()->getNodeDef(kLeaf)->m_flags &= ~NodeDef::kDeleteViaActiveParent;

    // The network node's deletion takes everything and marks node 0 never updated.
    file(kPhysics, ATTRIB_SEMANTIC_CP_UINT, NodeBinEntry::kNeverExpires);
    // Node 0 uses the third registered function. Its bin loses the four attachments made when the
    // network was created, so the network cannot be used further in this test.
    mRecord->def()->getNodeDef(0)->deleteNodeInstance(mNet, 0, 0);
    EXPECT_TRUE(semanticsOf(kPhysics).empty());
    EXPECT_TRUE(semanticsOf(0).empty());
    EXPECT_EQ(mNet->getNodeBin(0)->m_lastUpdateFrame, 0xFFFFFFFF);
}

// Both look-ups name filter 8 as the owner, and the last argument chooses the direction: true goes
// down to child 9, false goes up to parent 5. In each case the entry found was filed with the
// filter as its target, though the look-up itself asks for no particular target.
TEST_F(NetworkServicesTest, LookupsPassThroughFilterNodes)
{
    const uint32_t f = mNet->getCurrentFrameNo();
    file(kLeaf, ATTRIB_SEMANTIC_CP_UINT, 1, kFilter, f);
    // From the parent side, the filter's single child answers for it.
    const NodeBinEntry* e =
        mNet->getAttribDataNodeBinEntryRecurseFilterNodes(ATTRIB_SEMANTIC_CP_UINT, kFilter, 0xFFFF, f, 0xFFFF, true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_address.m_owningNodeID, kLeaf);
    // Node 5 also has a single child, so this shows that the filter flag, and not the shape of the
    // tree, lets a look-up pass through.
    EXPECT_EQ(
        mNet->getAttribDataNodeBinEntryRecurseFilterNodes(ATTRIB_SEMANTIC_CP_UINT, kPlain, 0xFFFF, f, 0xFFFF, true),
        nullptr)
        << "5 is no filter";
    // From a child: up to the filter's parent, targeted at the filter.
    file(kPlain, ATTRIB_SEMANTIC_CP_FLOAT, 1, kFilter, f);
    e = mNet->getAttribDataNodeBinEntryRecurseFilterNodes(ATTRIB_SEMANTIC_CP_FLOAT, kFilter, 0xFFFF, f, 0xFFFF, false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_address.m_owningNodeID, kPlain);

    // A post-update request on the filter passes on to its child once.
    ASSERT_TRUE(
        mNet->addPostUpdateAccessAttrib({kFilter, 0xFFFF, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF, 0}, 2, true));
    // The request passed on has child 9 as its owner and filter 8 as its target, and keeps the
    // lifespan of 2 from the original.
    const PostUpdateAccessAttribEntry* passed =
        mNet->findPostUpdateAccessAttrib({kLeaf, kFilter, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF, 0});
    ASSERT_NE(passed, nullptr);
    EXPECT_EQ(passed->m_lifespan, 2);
}

TEST_F(NetworkServicesTest, ImmediateAttributesAreComputedOnlyWhenMissing)
{
    const AttribAddress a{kLeaf, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, mNet->getCurrentFrameNo()};
    // The node is marked as never updated so that being active afterwards can only be the work of
    // the immediate update.
    mNet->getNodeBin(kLeaf)->m_lastUpdateFrame = 0xFFFFFFFF;
    AttribData* first = mNet->updateAttributeImmediate(a, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gImmediateCalls, 1);
    EXPECT_TRUE(mNet->isNodeActive(kLeaf));
    // The address carries the current frame, the same one immediateFloat filed its value under, so
    // the second request finds that value and the call count stays at 1.
    EXPECT_EQ(mNet->updateAttributeImmediate(a, 1), first) << "the filed one answers";
    EXPECT_EQ(gImmediateCalls, 1);
    EXPECT_EQ(mNet->updateAttributeImmediate({kPlain, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, 0}, 1), nullptr)
        << "no immediate function";
}

// Uses the form of the call that takes no lifespan. The network then looks in the list of
// post-update requests, where the leaf's float is entered with 3, and hands that number to the
// node function.
TEST_F(NetworkServicesTest, ImmediateReadTakesTheListedLifespanOnlyToMakeTheValue)
{
    ASSERT_TRUE(mNet->addPostUpdateAccessAttrib({kLeaf, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, 0}, 3, false));
    const AttribAddress a{kLeaf, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, mNet->getCurrentFrameNo()};
    NodeBin* bin = mNet->getNodeBin(kLeaf);
    bin->m_lastUpdateFrame = 0xFFFFFFFF;
    AttribData* first = mNet->updateAttributeImmediate(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gImmediateCalls, 1);
    EXPECT_EQ(gImmediateLifespan, 3) << "the node function files it for the listed reader";
    EXPECT_TRUE(mNet->isNodeActive(kLeaf));

    // Marked as never updated once more, because the first read had already made the node active
    // and would hide whether the second one does so too.
    bin->m_lastUpdateFrame = 0xFFFFFFFF;
    EXPECT_EQ(mNet->updateAttributeImmediate(a), first) << "the filed one answers";
    EXPECT_EQ(gImmediateCalls, 1);
    EXPECT_TRUE(mNet->isNodeActive(kLeaf)) << "a read of the filed one counts the node active too";
    EXPECT_EQ(mNet->updateAttributeImmediate({kPlain, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, 0}), nullptr)
        << "no immediate function";
    // The network has nodes 0 to 9 only. An owner outside that range has to give null.
    EXPECT_EQ(mNet->updateAttributeImmediate({0xFFFE, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, 0}), nullptr)
        << "no such node";
}

TEST_F(NetworkServicesTest, NodeDataBufferingByOutputType)
{
    // One output type with the semantic it stands for and the bytes node 9 needs for it. The last
    // row is a number with no semantic, which must give 0xFFFF and size 0.
    struct Row {
        uint32_t type;
        uint16_t semantic;
        uint32_t size;
    };
    // Sizes of a pose, a track and an update position follow what the node
    // holds: none here.
    const Row rows[] = {
        {Network::kOutputTransforms, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0},
        {Network::kOutputTrajectoryDelta, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, 32},
        {Network::kOutputSyncEventPos, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, 0},
        {Network::kOutputSyncEventTrack, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, 0},
        {Network::kOutputCPFloat, ATTRIB_SEMANTIC_CP_FLOAT, 4},
        {Network::kOutputCPVector3, ATTRIB_SEMANTIC_CP_VECTOR3, 16},
        {Network::kOutputCPVector4, ATTRIB_SEMANTIC_CP_VECTOR4, 16},
        {Network::kOutputCPBool, ATTRIB_SEMANTIC_CP_BOOL, 1},
        {Network::kOutputStateMachineState, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, 4},
        {Network::kOutputCPUInt, ATTRIB_SEMANTIC_CP_UINT, 4},
        {2, 0xFFFF, 0},
    };
    // A three-part vector takes 16 bytes, as many as a four-part one, so callers have to size
    // their buffers by this function and not by counting components.
    for (const Row& r : rows) {
        EXPECT_EQ(Network::getSemanticOfOutputType(r.type), r.semantic) << r.type;
        EXPECT_EQ(mNet->getNodeBufferedDataTypeSize(kLeaf, r.type), r.size) << r.type;
        // Back from the semantic, except the state machine's state.
        if (r.semantic != 0xFFFF && r.semantic != ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE)
            EXPECT_EQ(Network::getOutputTypeOfSemantic(r.semantic), r.type) << r.type;
    }
    // The state semantic has an output type in one direction only. Asking for the way back must
    // give the invalid type, which is why the loop leaves that row out.
    EXPECT_EQ(Network::getOutputTypeOfSemantic(ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE), Network::kInvalidOutputType);
    uint32_t types[4];
    // Only the float is reported. The unsigned value tied to node 9 in the definition can be read
    // through the same interface but does not count as one of its outputs.
    ASSERT_EQ(mNet->getNodeNodeOutputDataTypes(kLeaf, types, 4), 1u);
    EXPECT_EQ(types[0], uint32_t(Network::kOutputCPFloat));

    // The definition's value answers when the node holds none; a short buffer is refused.
    uint32_t value = 0;
    ASSERT_TRUE(mNet->getNodeBufferedData(kLeaf, Network::kOutputCPUInt, &value, 4));
    EXPECT_EQ(value, 11u);
    // The vector needs 16 bytes and the unsigned value 4, so buffers of 4 and 2 bytes are too
    // small for them.
    EXPECT_FALSE(mNet->getNodeBufferedData(kLeaf, Network::kOutputCPVector3, &value, 4));
    EXPECT_FALSE(mNet->getNodeBufferedData(kLeaf, Network::kOutputCPUInt, &value, 2));

    // Requests are counted: enabling twice makes two, and each disabling takes one back. The
    // listed access has to last until the second is gone, so that one reader switching off does
    // not end buffering for another.
    ASSERT_TRUE(mNet->enableNodeDataBuffering(kLeaf, Network::kOutputCPFloat, true));
    ASSERT_TRUE(mNet->enableNodeDataBuffering(kLeaf, Network::kOutputCPFloat, true));
    const AttribAddress a{kLeaf, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, 0};
    EXPECT_EQ(mNet->getPostUpdateAccessAttribLifespan(a, 0), 1);
    EXPECT_TRUE(mNet->enableNodeDataBuffering(kLeaf, Network::kOutputCPFloat, false));
    EXPECT_NE(mNet->findPostUpdateAccessAttrib(a), nullptr) << "one request remains";
    EXPECT_TRUE(mNet->enableNodeDataBuffering(kLeaf, Network::kOutputCPFloat, false));
    EXPECT_EQ(mNet->findPostUpdateAccessAttrib(a), nullptr);
    EXPECT_TRUE(mNet->enableNodeDataBuffering(kLeaf, Network::kOutputCPFloat, false)) << "nothing left: still true";
}

} // namespace

} // namespace network_services_test
