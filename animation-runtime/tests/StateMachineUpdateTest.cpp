// State machines running in a network over clip states: the start-up state,
// the choice of the next state from the conditions, requests, init data,
// states set directly and the attributes the conditions name.
#include "KxNodeFixture.h"
#include "KxStateMachineWriter.h"
#include "kxNodeInitData.h"
#include "kxNodeTransit.h"
#include "kxStateMachine.h"

#include <gtest/gtest.h>

namespace state_machine_update_test {

namespace {

using namespace KX;
using kxtest::NodeNetworkBuilder;
using kxtest::SmState;

// Stands for no state in two places: as the machine's active or target index, and as the target of
// a state change that can never be taken.
constexpr uint32_t kNone = AttribDataStateMachine::kNone;

// Builds a machine over three clips and steps it through real updates, so states change by the
// machine's own choice rather than by writing its indices. Tests name states by index, and mStates
// turns an index into the node id that the network reports.
class StateMachineUpdate : public kxtest::NodeNetworkTest {
protected:
    // A machine (node 1) over clip states A, B, C (nodes 2, 3, 4) with the
    // given states and conditions.
    void build(uint32_t defaultState, std::vector<SmState> states, std::vector<std::vector<uint8_t>> conditions)
    {
        NodeNetworkBuilder b;
        mMachine = kxtest::stateMachineNode(b, "machine", 0);
        for (uint32_t k = 0; k < 3; ++k)
            mStates[k] = b.clip(std::string(1, char('A' + k)), mMachine, k, mAssets->rig());
        // The caller gives each state's node as an index from 0 to 2, and it is replaced by the
        // clip's real id here. This must happen before the definition is written. The states are
        // taken by value, so the caller's list stays as it was.
        for (SmState& s : states)
            s.node = mStates[s.node];
        kxtest::tieStateMachine(b, mMachine, kxtest::writeStateMachineDef(defaultState, states, conditions));
        // A fatal assertion leaves just the function it stands in; the wrapper makes build()
        // return as well when instantiation fails.
        ASSERT_NO_FATAL_FAILURE(instantiate(b));
    }
    // Looked up anew at each call, so the result follows whichever network was built last and
    // never outlives a dropNetwork().
    AttribDataStateMachine* machine() const { return findStateMachineInstance(mNet, mMachine); }
    uint16_t current() const { return mNet->getStateMachineCurrentStateNodeId(mMachine); }
    uint16_t activeChild() const { return mNet->getActiveNodeConnections(mMachine)->getActiveChild(0); }

    uint16_t mMachine = 0;
    uint16_t mStates[3] = {};
};

// A listens to requests 1 and 2: a change that never fires, one to B on
// both, one to C on 2. C goes back to A whenever it is examined.
std::vector<SmState> choiceStates()
{
    // Traced for A: request 1 alone meets the first change, which has no target, and the second
    // still lacks request 2, so A stays. Request 2 alone meets the third and leads to C. With both
    // set, the second change comes before the third and B wins.
    return {{0, {0, 1}, {{kNone, {0}}, {1, {0, 1}}, {2, {1}}}}, {1, {}, {}}, {2, {}, {{0, {}}}}};
}

TEST_F(StateMachineUpdate, TheFirstSatisfiedChangeWins)
{
    const struct {
        const char* what;
        std::vector<uint32_t> requests;
        uint32_t state; // after the update that follows the requests
    } cases[] = {
        {"no request keeps the state", {}, 0},  {"the never-firing change is passed over", {1}, 0},
        {"the change on request 2", {2}, 2},    {"both: the change stored first", {1, 2}, 1},
        {"both in the other order", {2, 1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(
            build(0, choiceStates(), {kxtest::onRequestCondition(1), kxtest::onRequestCondition(2)}));
        // The first update enters the default state, and A has to be active before the requests
        // are sent, since a machine without an active state takes none.
        step();
        ASSERT_EQ(current(), mStates[0]) << "the default state, entered at the first update";
        for (uint32_t r : c.requests)
            EXPECT_TRUE(mNet->broadcastRequestToStateMachines(r, true));
        step();
        // C has a change without conditions, yet it is still current here: a state reached through
        // a change has its own changes examined from the next update on.
        EXPECT_EQ(current(), mStates[c.state]);
        EXPECT_EQ(activeChild(), mStates[c.state]) << "the state's node is the machine's one active child";
        // In the cases that stay in A nothing was left, so the conditions keep what the requests
        // gave them and are not checked.
        if (c.state != 0) {
            EXPECT_FALSE(machine()->isConditionSatisfied(0, machine()->m_stateMachineDef)) << "reset on leaving";
            EXPECT_FALSE(machine()->isConditionSatisfied(1, machine()->m_stateMachineDef)) << "reset on leaving";
        }
        dropNetwork();
    }
}

TEST_F(StateMachineUpdate, AChangeWithoutConditionsFiresWhenItsStateIsExamined)
{
    // Unlike a state reached by a change, the starting state is entered before the changes are
    // examined, so C as the default is already left within the same update.
    ASSERT_NO_FATAL_FAILURE(build(2, choiceStates(), {kxtest::onRequestCondition(1), kxtest::onRequestCondition(2)}));
    step();
    EXPECT_EQ(current(), mStates[0]) << "C, entered and examined in the first update, hands on to A at once";
    EXPECT_FALSE(mNet->sendRequestToStateMachine(mMachine, 3, true)) << "nobody listens to 3";
    uint32_t ids[4];
    // Both ids are listed although neither request was sent: they are what A listens to. The
    // machine counts because the step has just updated it.
    ASSERT_EQ(mNet->getActiveRequestIDsFromAllActiveStateMachines(ids, 4), 2u);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[1], 2u);
}

TEST_F(StateMachineUpdate, RequestsMoveTheMachineBackAndForthOverRunningClips)
{
    // A to B on 5, B to A on 6; the pose is sampled from the active clip.
    ASSERT_NO_FATAL_FAILURE(build(0, {{0, {0}, {{1, {0}}}}, {1, {1}, {{0, {1}}}}, {2, {}, {}}},
                                  {kxtest::onRequestCondition(5), kxtest::onRequestCondition(6)}));
    // Expected state per frame. Request 5 goes out before the step of frame 2, so B is current in
    // that same frame; request 6 brings A back in frame 4. Frame 5 must stay in A: had request 5
    // survived the leaving of A, or been stored while B was active, the machine would move to B
    // again.
    const uint16_t order[] = {0, 0, 1, 1, 0, 0};
    for (uint32_t f = 0; f < 6; ++f) {
        if (f == 2)
            EXPECT_TRUE(mNet->broadcastRequestToStateMachines(5, true));
        if (f == 4) {
            EXPECT_FALSE(mNet->broadcastRequestToStateMachines(5, true)) << "B does not listen to 5";
            EXPECT_TRUE(mNet->broadcastRequestToStateMachines(6, true));
        }
        step();
        EXPECT_EQ(current(), mStates[order[f]]) << "frame " << f;
        EXPECT_TRUE(mNet->isNodeActive(mStates[order[f]])) << "frame " << f;
        EXPECT_NE(mNet->getTransforms(), nullptr) << "frame " << f;
    }
    EXPECT_FALSE(machine()->isConditionSatisfied(0, machine()->m_stateMachineDef))
        << "request 5, taken in A, was reset when A was left";
}

TEST_F(StateMachineUpdate, InitDataNamingNoStateLeavesThePendingStart)
{
    // The connection update is called directly with an array holding one init record. A record of
    // type 0 that names a state's node overrides the pending start; in the other cases the default
    // or queued state is entered as if there were no record.
    struct Case {
        const char* what;
        bool record;
        uint16_t type;
        uint16_t initialNode; // index into the states, or a node id past them
        bool queued;          // C queued before the update
        uint32_t state;
    };
    const Case cases[] = {
        {"init data names B", true, 0, 1, false, 1},
        {"a node that is no state: the default stays", true, 0, 99, false, 0},
        {"a node that is no state: the queued state stays", true, 0, 99, true, 2},
        {"an empty entry", false, 0, 1, false, 0},
        {"a record of another type", true, 7, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(
            build(0, choiceStates(), {kxtest::onRequestCondition(1), kxtest::onRequestCondition(2)}));
        // One aligned block backs both the array and its record: init() takes the array's part
        // from the front of the resource, and the record is then cut from what remains.
        alignas(8) uint8_t block[64] = {};
        QVP::Memory::Resource r{block, {sizeof(block), 8}};
        NodeInitDataArray* array = NodeInitDataArray::init(r, 1);
        ASSERT_NE(array, nullptr);
        auto* d = static_cast<StateMachineInitData*>(r.alignAndIncrease({8, 4}));
        d->m_typeID = c.type;
        // Values below 3 pick one of the machine's states; 99 goes through unchanged as a node id
        // that belongs to no state.
        d->m_initialStateNodeID = c.initialNode < 3 ? mStates[c.initialNode] : c.initialNode;
        if (c.record)
            array->setEntry(0, d);
        if (c.queued)
            mNet->queueSetStateMachineStateByNodeID(mMachine, mStates[2]);
        // The update is called on the node itself rather than through step(), so the test advances
        // the frame number.
        ++mNet->m_currentFrameNo;
        EXPECT_EQ(mNet->updateNodeInstanceConnections(mMachine, array), mMachine);
        // The machine uses up its place in the array even when the entry is empty or of another
        // type, so later readers stay aligned with their own records.
        EXPECT_EQ(array->takeNext(), nullptr) << "the machine took its one record";
        ASSERT_NE(machine()->m_activeStateIndex, kNone);
        // C hands on to A when examined; the state entered is what counts.
        const uint32_t entered = c.state == 2 ? 0 : c.state;
        EXPECT_EQ(current(), mStates[entered]);
        // Entering a state clears the pending target, otherwise the next update would enter it
        // again.
        EXPECT_EQ(machine()->m_targetStateIndex, kNone);
        dropNetwork();
    }
}

TEST_F(StateMachineUpdate, AStateSetDirectlyStaysSet)
{
    ASSERT_NO_FATAL_FAILURE(build(0, choiceStates(), {kxtest::onRequestCondition(1), kxtest::onRequestCondition(2)}));
    step();
    // Sets condition 0 so that the reset on leaving A can be seen; request 1 alone does not move
    // the machine.
    ASSERT_TRUE(mNet->sendRequestToStateMachine(mMachine, 1, true));
    AttribDataStateMachine* sm = machine();
    NodeDef* node = mRecord->def()->getNodeDef(mMachine);
    NodeConnections* c = mNet->getActiveNodeConnections(mMachine);
    // The two setters answer in different terms: by state index the result is the node id, or
    // 0xFFFF on failure; by node id the result is the state index, or kNone.
    EXPECT_EQ(sm->setStateByStateID(1, node, mNet, c), mStates[1]);
    EXPECT_FALSE(sm->isConditionSatisfied(0, sm->m_stateMachineDef)) << "the state left has its conditions reset";
    step();
    EXPECT_EQ(current(), mStates[1]) << "not back to the default state";
    step();
    EXPECT_EQ(current(), mStates[1]);

    EXPECT_EQ(sm->setStateByNodeID(mStates[0], sm->m_stateMachineDef, node, mNet, c), 0u);
    EXPECT_EQ(sm->setStateByNodeID(99, sm->m_stateMachineDef, node, mNet, c), kNone) << "no state has node 99";
    EXPECT_EQ(sm->setStateByStateID(3, node, mNet, c), 0xFFFF) << "past the states";
    // The two refused calls before this step changed nothing: A, set by the last successful call,
    // is still current. Its conditions were reset, so no change is due either.
    step();
    EXPECT_EQ(current(), mStates[0]);

    mNet->queueSetStateMachineStateByNodeID(mMachine, mStates[1]);
    EXPECT_EQ(current(), mStates[0]) << "a queued state waits for the next update";
    step();
    EXPECT_EQ(current(), mStates[1]);
}

TEST_F(StateMachineUpdate, ConditionAddressesStayWithinTheCapacityGiven)
{
    // A watches the fraction positions of A, B and C.
    ASSERT_NO_FATAL_FAILURE(build(0, {{0, {0, 1, 2}, {{1, {0, 1, 2}}}}, {1, {}, {}}, {2, {}, {}}},
                                  {kxtest::crossedFractionCondition(2, 0.5f), kxtest::crossedFractionCondition(3, 0.5f),
                                   kxtest::crossedFractionCondition(4, 0.5f)}));
    // The conditions above name nodes 2, 3 and 4 as plain numbers, which match clips A, B and C in
    // the order build() creates them. Adding a node before the clips would shift these ids.
    step();
    AttribDataStateMachine* sm = machine();
    // Capacities below, at and above the three addresses the state's conditions name. Each round
    // refills the array with a marker node id, so a write past the returned count shows up.
    for (uint32_t capacity : {0u, 1u, 2u, 3u, 8u}) {
        AttribAddress out[8];
        for (AttribAddress& a : out)
            a = {0xABCD, 0, 0, 0, 0};
        uint32_t count = 0;
        sm->queueConditionDeps(0, sm->m_stateMachineDef, mNet, capacity, out, count);
        EXPECT_LE(count, capacity);
        for (uint32_t i = count; i < 8; ++i)
            EXPECT_EQ(out[i].m_owningNodeID, 0xABCD) << "capacity " << capacity << ": nothing written past the count";
    }
    // A crossing of one half by all three clips takes the change.
    for (uint32_t f = 0; f < 12 && current() == mStates[0]; ++f)
        step();
    // The change needs all three conditions at once. A's position may cross one half, but the
    // other two never receive a value, so the loop uses up its twelve steps.
    EXPECT_EQ(current(), mStates[0]) << "B and C are not active: their positions are never produced";
}

TEST_F(StateMachineUpdate, ALocatedDefinitionMustNameExistingStates)
{
    // Uses its own builder because build() demands that instantiation succeeds, while here
    // locating is meant to fail.
    NodeNetworkBuilder b;
    const uint16_t m = kxtest::stateMachineNode(b, "machine", 0);
    const uint16_t a = b.clip("A", m, 0, mAssets->rig());
    kxtest::tieStateMachine(b, m, kxtest::writeStateMachineDef(0, {{a, {}, {}}, {77, {}, {}}}, {}));
    EXPECT_FALSE(locate(b)) << "state 1 names node 77";
    dropNetwork();
    // Removes the refused definition, so that the next tie takes its place instead of adding a
    // second definition to the same node.
    b.spec().ties.pop_back();
    kxtest::tieStateMachine(b, m, kxtest::writeStateMachineDef(0, {{a, {}, {}}, {0, {}, {}}}, {}));
    EXPECT_FALSE(locate(b)) << "state 1 names the network node, above the machine";
    dropNetwork();

    NodeNetworkBuilder noDef;
    const uint16_t m2 = kxtest::stateMachineNode(noDef, "machine", 0);
    (void)noDef.clip("A", m2, 0, mAssets->rig());
    EXPECT_FALSE(locate(noDef)) << "no definition";
    EXPECT_NE(std::string(NetworkDef::getLocateFailure()).find("state machine"), std::string::npos);
}

} // namespace

} // namespace state_machine_update_test
