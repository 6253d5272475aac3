// State machines as the network reaches them: a stored definition of two
// states with two on-request conditions, located inside a network
// definition, a state attribute filed on the machine's node, and the
// control interface's requests and states.
#include "KxNetworkWriter.h"
#include "KxTestHost.h"
#include "kxAttribRegistration.h"
#include "kxDispatcher.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNetworkRestorePoint.h"
#include "kxStateMachine.h"
#include "kxTransitConditions.h"

#include <gtest/gtest.h>

#include <memory>

namespace state_machine_test {

namespace {

using namespace KX;

constexpr uint16_t kMachine = 1, kIdle = 2, kRun = 3;

// Returns a reference into the vector's own bytes, with no bounds check: the caller keeps offset
// plus sizeof(T) within the buffer and the offset aligned for T. A later resize of the vector
// makes the reference dangle.
template <typename T> T& at(std::vector<uint8_t>& b, uint32_t offset)
{
    return *reinterpret_cast<T*>(b.data() + offset);
}

// Two states: idle (node 2) listens to requests 7 and, inverted, 9 and
// changes to run on 7; run (node 3) has no way out.
std::vector<uint8_t> machineDef()
{
    // 208 bytes are exactly what the layout needs: two 20-byte states from 48 to 88, index lists
    // and the one state change up to 112, two condition offsets up to 120, then two 44-byte
    // conditions at 120 and 164. Fields not written below stay zero, so run's counts at 72 and 80
    // mean no exit conditions and no state changes.
    std::vector<uint8_t> b(208, 0);
    at<uint16_t>(b, 0) = ATTRIB_TYPE_STATE_MACHINE_DEF;
    at<uint32_t>(b, 16) = 0;   // default starting state
    at<uint32_t>(b, 20) = 2;   // states
    at<uint32_t>(b, 24) = 48;  // state table
    at<uint32_t>(b, 28) = 2;   // conditions
    at<uint32_t>(b, 32) = 112; // condition offsets
    at<uint16_t>(b, 48) = kIdle;
    at<uint32_t>(b, 52) = 2;  // exit conditions
    // Offsets inside a state count from that state's first byte, not from the attribute: 48 + 40 =
    // 88, where the condition indices 0 and 1 lie.
    at<uint32_t>(b, 56) = 40; // at 88, from the state
    at<uint32_t>(b, 60) = 1;  // state changes
    at<uint32_t>(b, 64) = 48; // at 96
    at<uint16_t>(b, 68) = kRun;
    at<uint32_t>(b, 88) = 0;
    at<uint32_t>(b, 92) = 1;
    at<uint32_t>(b, 96) = 1;   // to run
    at<uint32_t>(b, 100) = 1;  // one condition
    // Counted from the change itself: 96 + 12 = 108, which holds condition index 0, so request 7
    // alone takes the change. Condition 1 is listened to but guards no change.
    at<uint32_t>(b, 104) = 12; // at 108, from the change
    at<uint32_t>(b, 108) = 0;
    // These two offsets count from the start of the attribute, unlike those inside states and
    // changes.
    at<uint32_t>(b, 112) = 120;
    at<uint32_t>(b, 116) = 164;
    at<uint32_t>(b, 120) = TransitConditionDefOnRequest::kTypeID;
    // The request id lies 36 bytes into a condition (120 + 36) and the inverted flag 40 bytes in.
    // Condition 0 leaves its flag at 160 zero; condition 1 sets its own at 164 + 40 = 204.
    at<uint32_t>(b, 156) = 7;
    at<uint32_t>(b, 164) = TransitConditionDefOnRequest::kTypeID;
    at<uint32_t>(b, 200) = 9;
    at<uint8_t>(b, 204) = 1; // satisfied until request 9 is sent
    return b;
}

// Runs a machine definition through its whole life without a network update: build() stores it,
// instantiate() locates it and files a state for it, the tests write indices into that state by
// hand, and TearDown() checks that dislocating restores the stored bytes. build() must come before
// instantiate().
class StateMachineTest : public kxtest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        // Both registrations have to come before locate(), which refuses a definition whose
        // condition type is not registered.
        ASSERT_TRUE(registerAttribDatas());
        ASSERT_TRUE(registerTransitConditionTypes());
    }
    // Replaces the record but not the network, so a test may build several times as long as
    // instantiate() has not run yet. idleIsTransition turns idle's node into a transition that
    // ends in run, while the machine's definition still lists it as a plain state.
    void build(const std::vector<uint8_t>& def, bool idleIsTransition = false)
    {
        kxtest::NetworkSpec s;
        s.nodes.resize(4);
        s.nodes[0].children = {kMachine};
        s.nodes[kMachine].parent = 0;
        s.nodes[kMachine].children = {kIdle, kRun};
        s.nodes[kMachine].flags = NodeDef::kStateMachineNode;
        s.nodes[kIdle].parent = kMachine;
        if (idleIsTransition) {
            // A transition from some source into run, its second child.
            s.nodes[kIdle].flags = NodeDef::kTransitionNode;
            s.nodes[kIdle].children = {kRun, kRun};
        }
        s.nodes[kRun].parent = kMachine;
        s.stateMachineNodes = {kMachine};
        s.ties.push_back({kMachine, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, def});
        // The stored bytes are kept apart from the record, since locate() changes the record in
        // place and the tests later compare the two.
        mStored = kxtest::writeNetworkDef(s);
        mRecord = std::make_unique<kxtest::AlignedRecord>(mStored);
    }
    // Does by hand what brings a machine to life: locates the record, creates the network on it,
    // places the machine's state in a block of the network's persistent allocator and files that
    // block on the machine's node. The order matters, because the definition can be read through
    // getAttribData() once located, and the block's size depends on that definition.
    void instantiate()
    {
        ASSERT_TRUE(mRecord->def()->locate(mRecord->size));
        mDispatcher = DispatcherBasic::createAndInit();
        mNet = Network::createAndInit(mRecord->def(), mDispatcher, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mNet, nullptr);
        mDef = static_cast<const AttribDataStateMachineDef*>(
            mRecord->def()->getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kMachine));
        const QVP::Memory::Format f = AttribDataStateMachine::getMemoryRequirements(mDef);
        void* block = mNet->getPersistentMemoryAllocator()->memAlloc(f.size, f.alignment);
        QVP::Memory::Resource r{static_cast<uint8_t*>(block), f};
        mState = AttribDataStateMachine::init(r, mDef, mNet, 0);
        ASSERT_NE(mState, nullptr);
        // The block records the allocator it came from; the restore test frees a block through
        // this field.
        mState->m_allocator = mNet->getPersistentMemoryAllocator();
        // The entry is valid in every frame and never expires, so the state outlives any number of
        // updates. The format f is filed with it and later gives the block's extent. From here
        // mState is a borrowed pointer to data the network holds.
        ASSERT_TRUE(mNet->addAttribData(
            {kMachine, 0xFFFF, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, 0xFFFF, AttribAddress::kValidEveryFrame},
            {mState, f}, NodeBinEntry::kNeverExpires));
    }
    void TearDown() override
    {
        // The network goes first because it was created on the located definition, which must stay
        // usable until the network is gone.
        if (mNet)
            mNet->release();
        if (mDispatcher)
            mDispatcher->release();
        // mNet is not cleared by the release above; here it serves as a mark that instantiate()
        // located the record. A test that never made a network skips the comparison.
        if (mRecord && mNet) {
            EXPECT_TRUE(mRecord->def()->dislocate());
            std::vector<uint8_t> expected = mStored;
            // The leading 4 * kNumSemantics bytes are zeroed on both sides, so the comparison
            // covers the record from there on.
            std::memset(expected.data(), 0, 4 * NodeDef::kNumSemantics);
            std::vector<uint8_t> got = mRecord->bytes();
            std::memset(got.data(), 0, 4 * NodeDef::kNumSemantics);
            EXPECT_EQ(got, expected) << "dislocate gives back the stored bytes";
        }
        mRecord.reset();
        RuntimeTest::TearDown();
    }
    // Takes an index into the machine's pool of conditions, not a position in a state's exit list.
    bool satisfied(uint32_t condition) const { return mState->m_conditions[condition]->m_satisfied != 0; }

    std::vector<uint8_t> mStored;
    std::unique_ptr<kxtest::AlignedRecord> mRecord;
    DispatcherBasic* mDispatcher = nullptr;
    Network* mNet = nullptr;
    const AttribDataStateMachineDef* mDef = nullptr;
    AttribDataStateMachine* mState = nullptr;
};

TEST_F(StateMachineTest, RequestsReachTheActiveStatesConditionsOnly)
{
    build(machineDef());
    instantiate();
    // init() enters no state: it leaves the definition's default as the target, and a later
    // connection update makes it active. Until then the current node reads 0xFFFF and requests
    // find no listener.
    EXPECT_EQ(mState->m_activeStateIndex, AttribDataStateMachine::kNone);
    EXPECT_EQ(mState->m_targetStateIndex, 0u) << "the default starting state is pending";
    EXPECT_FALSE(satisfied(0));
    EXPECT_TRUE(satisfied(1)) << "an inverted condition starts satisfied";
    EXPECT_EQ(mNet->getStateMachineCurrentStateNodeId(kMachine), 0xFFFF);
    EXPECT_FALSE(mNet->broadcastRequestToStateMachines(7, true)) << "no state is active yet";

    mState->m_activeStateIndex = 0; // as the machine's first connection update leaves it
    EXPECT_EQ(mNet->getStateMachineCurrentStateNodeId(kMachine), kIdle);
    EXPECT_TRUE(mNet->broadcastRequestToStateMachines(7, true));
    EXPECT_TRUE(satisfied(0));
    EXPECT_FALSE(mNet->sendRequestToStateMachine(kMachine, 8, true)) << "nobody listens to 8";
    EXPECT_FALSE(mNet->sendRequestToStateMachine(kIdle, 7, true)) << "not a state machine";
    // The result tells whether a condition took the request, not whether it became satisfied:
    // request 9 is taken, and being inverted, condition 1 turns from satisfied to unsatisfied.
    EXPECT_TRUE(mNet->sendRequestToStateMachine(kMachine, 9, true));
    EXPECT_FALSE(satisfied(1));
    // Passing false withdraws request 7. That also counts as taken, so the call still returns
    // true.
    EXPECT_TRUE(mNet->broadcastRequestToStateMachines(7, false));
    EXPECT_FALSE(satisfied(0));

    uint32_t ids[4] = {};
    // The ids come from the active state's exit conditions in their stored order, whatever has
    // been sent: request 7 was just withdrawn and is listed all the same.
    ASSERT_EQ(mNet->getActiveRequestIDsFromActiveStateMachine(kMachine, ids, 4), 2u);
    EXPECT_EQ(ids[0], 7u);
    EXPECT_EQ(ids[1], 9u);
    EXPECT_EQ(mNet->getActiveRequestIDsFromActiveStateMachine(kMachine, ids, 1), 1u) << "bounded by the capacity";
    // The call over all machines counts those whose node was updated in the current frame. No
    // update has run, so the frame number is written into the node's bin by hand before the second
    // try.
    EXPECT_EQ(mNet->getActiveRequestIDsFromAllActiveStateMachines(ids, 4), 0u) << "the machine was not updated";
    mNet->getNodeBin(kMachine)->m_lastUpdateFrame = mNet->getCurrentFrameNo();
    EXPECT_EQ(mNet->getActiveRequestIDsFromAllActiveStateMachines(ids, 4), 2u);

    EXPECT_TRUE(mNet->sendRequestToStateMachine(kMachine, 7, true));
    mNet->resetRequestsOnAllStateMachines();
    EXPECT_FALSE(satisfied(0));
    EXPECT_TRUE(satisfied(1)) << "reset to its inverted start";

    mNet->queueSetStateMachineStateByNodeID(kMachine, kRun);
    EXPECT_EQ(mState->m_targetStateIndex, 1u);
    // An unknown node does not keep the earlier choice: the target goes from 1 to kNone.
    mNet->queueSetStateMachineStateByNodeID(kMachine, 99);
    EXPECT_EQ(mState->m_targetStateIndex, AttribDataStateMachine::kNone) << "no state has node 99";

    mState->m_activeStateIndex = 1;
    EXPECT_EQ(mNet->getActiveRequestIDsFromActiveStateMachine(kMachine, ids, 4), 0u) << "run has no way out";
    EXPECT_FALSE(mNet->broadcastRequestToStateMachines(7, true));
    // The output is a four-byte value although node ids have 16 bits, hence the uint32_t it is
    // read into.
    EXPECT_EQ(mNet->getNodeBufferedDataTypeSize(kMachine, Network::kOutputStateMachineState), 4u);
    uint32_t node = 0;
    ASSERT_TRUE(mNet->getNodeBufferedData(kMachine, Network::kOutputStateMachineState, &node, 4));
    EXPECT_EQ(node, kRun);
}

TEST_F(StateMachineTest, DuringATransitionTheDestinationStateListensToo)
{
    std::vector<uint8_t> def = machineDef();
    // Cutting idle's count to 1 leaves index 0 at 88 as its list. The index 1 at 92 is then free
    // to serve run, whose list offset is 92 - 68 = 24.
    at<uint32_t>(def, 52) = 1; // idle listens to 7 only
    at<uint32_t>(def, 72) = 1; // run listens to 9 (condition 1, at 92)
    at<uint32_t>(def, 76) = 24;
    build(def, true);
    instantiate();
    mState->m_activeStateIndex = 0;
    // Idle no longer lists condition 1. The request gets there because idle's node is a transition
    // whose second child is run's node, so run's exit conditions are searched as well.
    EXPECT_TRUE(mNet->sendRequestToStateMachine(kMachine, 9, true)) << "taken by the destination's condition";
    EXPECT_FALSE(satisfied(1));
    EXPECT_TRUE(mNet->sendRequestToStateMachine(kMachine, 7, true));
    EXPECT_TRUE(satisfied(0));
    uint32_t ids[4];
    ASSERT_EQ(mNet->getActiveRequestIDsFromActiveStateMachine(kMachine, ids, 4), 1u) << "the active state's own";
    EXPECT_EQ(ids[0], 7u);
}

TEST_F(StateMachineTest, ARestoredStateMachineKeepsItsConditionsInItsOwnBlock)
{
    build(machineDef());
    instantiate();
    mState->m_activeStateIndex = 0;
    ASSERT_TRUE(mNet->sendRequestToStateMachine(kMachine, 7, true));
    NetworkRestorePoint* point = NetworkRestorePoint::create(mRecord->def());
    ASSERT_NE(point, nullptr);
    // Saved with idle active and request 7 set; the two changes that follow make the live state
    // differ in both, so that the restore can be told from doing nothing.
    ASSERT_TRUE(point->setFromNetwork(*mNet));
    mNet->resetRequestsOnStateMachine(kMachine);
    mState->m_activeStateIndex = 1;
    ++mState->m_refCount; // kept alive, so the restored copy lands elsewhere
    ASSERT_TRUE(point->applyToNetwork(*mNet));

    const NodeBinEntry* e = mNet->getNodeAttribEntry(kMachine, 0);
    ASSERT_NE(e, nullptr);
    auto* restored = static_cast<AttribDataStateMachine*>(e->m_attribDataHandle.m_attribData);
    // The static_cast above checks nothing, so the type tag is confirmed before the state's fields
    // are relied on.
    ASSERT_EQ(restored->m_type, ATTRIB_TYPE_STATE_MACHINE);
    EXPECT_NE(restored, mState) << "a copy in the network's memory";
    EXPECT_EQ(mNet->getStateMachineCurrentStateNodeId(kMachine), kIdle);
    const uint8_t* begin = restored->bytes();
    const uint8_t* end = begin + e->m_attribDataHandle.m_format.size;
    // The machine reaches its conditions through pointers into its own block. A plain byte copy
    // would keep pointing into the old block, so each pointer is checked against the range of the
    // restored one.
    for (uint32_t i = 0; i < 2; ++i) {
        const uint8_t* c = reinterpret_cast<const uint8_t*>(restored->m_conditions[i]);
        EXPECT_TRUE(c >= begin && c < end) << "condition " << i << " re-pointed into the copy";
    }
    EXPECT_TRUE(restored->m_conditions[0]->m_satisfied) << "the request as saved";
    EXPECT_EQ(mState->m_activeStateIndex, 1u) << "the old block is left alone";
    point->release();
    QVP::Memory::memFree(point);
    // The extra reference taken before the restore kept this block from being freed, so the test
    // frees it itself and moves mState on to the copy the network now holds.
    mState->m_allocator->memFree(mState);
    mState = restored;
}

TEST_F(StateMachineTest, AWatchingConditionTakesItsLargerInstanceInTheMachinesBlock)
{
    // The inverted request (condition 1) becomes a crossed-fraction
    // condition watching run's playback position; it needs 52 bytes.
    std::vector<uint8_t> def = machineDef();
    // The new condition starts at 164 and ends at 216: the watched address fills 200 to 212 and
    // the fraction 212 to 216. That is 8 bytes past the 208 of the plain definition, which is why
    // the first build below, cut back to 208, is refused.
    def.resize(224, 0);
    at<uint32_t>(def, 164) = TransitConditionDefCrossedDurationFraction::kTypeID;
    at<AttribAddress>(def, 200) = {kRun, 0xFFFF, ATTRIB_SEMANTIC_TIME_POS, 0xFFFF, 0};
    at<float>(def, 212) = 0.5f;
    build(std::vector<uint8_t>(def.begin(), def.begin() + 208));
    EXPECT_FALSE(mRecord->def()->locate(mRecord->size)) << "the condition's data runs past the attribute";
    build(def);
    instantiate();
    auto* watching = static_cast<TransitConditionWithLastValue*>(mState->m_conditions[1]);
    EXPECT_EQ(watching->m_typeID, TransitConditionDefCrossedDurationFraction::kTypeID);
    // The last value starts at -1, which lies outside the 0 to 1 range of a fraction.
    EXPECT_EQ(watching->m_lastValue, -1.0f);
    EXPECT_EQ(mState->m_conditions[0]->m_typeID, TransitConditionDefOnRequest::kTypeID);
    const uint8_t* begin = mState->bytes();
    const uint8_t* end = begin + AttribDataStateMachine::getMemoryRequirements(mDef).size;
    EXPECT_LE(reinterpret_cast<const uint8_t*>(watching) + sizeof(TransitConditionWithLastValue), end)
        << "the 12-byte instance fits the block";
    EXPECT_EQ(mNet->getPostUpdateAccessAttribLifespan({kRun, 0xFFFF, ATTRIB_SEMANTIC_TIME_POS, 0xFFFF, 0}, 0), 2u)
        << "run's position is kept for the next update";
}

// Overwrites one 32-bit word of the good definition per case. Each value is just outside or far
// past its limit: with two conditions and two states the valid indices are 0 and 1, and a state
// table at 200 would need 40 bytes where 8 remain.
TEST_F(StateMachineTest, ADamagedDefinitionIsRefusedWhole)
{
    struct Case {
        const char* what;
        uint32_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        {"condition index past the pool", 92, 2},          {"state change to a state past the table", 96, 5},
        {"unregistered condition type", 164, 604},         {"state table past the attribute", 24, 200},
        {"condition offset past the attribute", 116, 400}, {"default starting state past the table", 16, 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> def = machineDef();
        at<uint32_t>(def, c.offset) = c.value;
        build(def);
        EXPECT_FALSE(mRecord->def()->locate(mRecord->size)) << c.what;
        // mStored already contains the damaged word, so equality means that locate() left no
        // half-converted offsets behind. The whole record is compared here, its leading bytes
        // included.
        EXPECT_EQ(mRecord->bytes(), mStored) << c.what << ": a refused record is left as it was";
    }
    mRecord.reset();
}

} // namespace

} // namespace state_machine_test
