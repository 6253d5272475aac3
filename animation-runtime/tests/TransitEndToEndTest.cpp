// State machines that change state through time-based transits over clip
// states: the transit becomes the machine's child, eases the destination in,
// hands the destination over when it completes (or the source when it was
// reversed), and starts a nested machine where its init data says.
#include "KxNodeFixture.h"
#include "KxStateMachineWriter.h"
#include "kxAttribDataDefs.h"
#include "kxNodeInitData.h"
#include "kxNodeTransit.h"
#include "kxStateMachine.h"
#include "kxTimeTasks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace transit_end_to_end_test {

namespace {

using namespace KX;
using kxtest::NodeNetworkBuilder;
using kxtest::SmState;
using kxtest::TransitSpec;

constexpr float kStep = 0.125f; // exact in binary, so the transit's clock lands on its duration
// Request ids. The outer machine's conditions 0 and 1 wait for them in this order, and its states
// refer to those conditions by index.
constexpr uint32_t kMove = 1, kBack = 2;

// Half a sine wave scaled to run from 0 to 1, with t as the fraction of the transit's duration.
// For example, 0 gives 0, 0.25 gives about 0.146, 0.5 gives 0.5 and 1 gives 1.
float easeWeight(float t) { return 0.5f * (1.0f + std::sin(3.14159265f * (t - 0.5f))); }

// Each test calls build() first, which fills the node ids and creates the network, and then
// alternates requests with step(). The helpers read the state left by the latest step.
class TransitEndToEnd : public kxtest::NodeNetworkTest {
protected:
    // Idle and Move clips, a transit each way; Idle goes on request 1, Move
    // back on request 2. nested: Move is a machine of two clips (M1 its
    // default) and the transit's init data starts it in M2.
    void build(const TransitSpec& forward, bool nested = false)
    {
        NodeNetworkBuilder b;
        // Nodes are created before anything that names them, because the transits and the state
        // list below are written in terms of these ids.
        mMachine = kxtest::stateMachineNode(b, "machine", 0);
        mIdle = b.clip("idle", mMachine, 0, mAssets->rig());
        if (nested) {
            mMove = kxtest::stateMachineNode(b, "move", mMachine);
            mM1 = b.clip("m1", mMove, 1, mAssets->rig());
            mM2 = b.clip("m2", mMove, 2, mAssets->rig());
            // The leading 0 picks the first listed state, M1, as the nested default. Neither state
            // has conditions or ways out, so the nested machine stays wherever it was started.
            kxtest::tieStateMachine(b, mMove, kxtest::writeStateMachineDef(0, {{mM1, {}, {}}, {mM2, {}, {}}}, {}));
        } else {
            mMove = b.clip("move", mMachine, 1, mAssets->rig());
        }
        mReverse = b.controlBool("reverse", false);
        TransitSpec f = forward;
        // A reverseNode of 0 in the caller's spec stands for this fixture's own control, which
        // starts out false. The backward transit gets a plain default spec instead.
        if (f.reverseNode == 0)
            f.reverseNode = mReverse;
        mForward = kxtest::transitNode(b, "forward", mMachine, mIdle, mMove, f);
        mBackward = kxtest::transitNode(b, "backward", mMachine, mMove, mIdle, TransitSpec{});
        // Has to follow transitNode(), which adds the definition that addStartState() searches
        // for, and come before instantiate(), which uses the finished builder.
        if (nested)
            addStartState(b, mForward, mM2);
        // State indices follow this order: 0 Idle, 1 Move, 2 forward, 3 backward. Each way out
        // names a target state and its conditions, so request kMove meets condition 0 and takes
        // Idle to state 2. The transit states list no way out; they are left when the transit
        // completes.
        const std::vector<SmState> states = {
            {mIdle, {0}, {{2, {0}}}}, {mMove, {1}, {{3, {1}}}}, {mForward, {}, {}}, {mBackward, {}, {}}};
        kxtest::tieStateMachine(b, mMachine,
                                kxtest::writeStateMachineDef(
                                    0, states, {kxtest::onRequestCondition(kMove), kxtest::onRequestCondition(kBack)}));
        ASSERT_NO_FATAL_FAILURE(instantiate(b));
        // Asks for the forward transit's weight to be available after an update, which is when
        // weight() reads it.
        ASSERT_TRUE(mNet->addPostUpdateAccessAttrib(
            {mForward, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, AttribAddress::kAnyValidFrame}, 1, true));
    }
    // Rewrites the transit's definition with init data naming state.
    static void addStartState(NodeNetworkBuilder& b, uint16_t transit, uint16_t state)
    {
        for (kxtest::TieSpec& t : b.spec().ties) {
            // Other ties of the same transit, and definitions of other nodes, stay as they are.
            if (t.node != transit || t.semantic != ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF)
                continue;
            // The definition goes at the front and the init data right behind it in one block.
            // Zeroing it keeps the padding between the pieces the same from run to run.
            alignas(16) uint8_t block[256] = {};
            std::memcpy(block, t.attrib.data(), sizeof(AttribDataTransitDef));
            // Covers what remains of the block after the definition, so each piece placed through
            // r lands behind it and moves r.ptr forward.
            QVP::Memory::Resource r{block + sizeof(AttribDataTransitDef),
                                    {uint32_t(sizeof(block) - sizeof(AttribDataTransitDef)), 8}};
            NodeInitDataArray* array = NodeInitDataArray::init(r, 1);
            auto* record = static_cast<StateMachineInitData*>(r.alignAndIncrease({8, 4}));
            record->m_typeID = 0;
            // This is a node id and not an index into the nested machine's states.
            record->m_initialStateNodeID = state;
            array->setEntry(0, record);
            // Stored as a byte distance from the start of the definition, not as an address, so it
            // still holds after the block is copied into the tie below.
            reinterpret_cast<AttribDataTransitDef*>(block)->m_nodeInitData =
                uint32_t(reinterpret_cast<uint8_t*>(array) - block);
            // Rounds the used bytes up to a multiple of 16; 100 bytes, for example, become (100 +
            // 15) / 16 * 16 = 112.
            const size_t size = (size_t(r.ptr - block) + 15) / 16 * 16;
            t.attrib.assign(block, block + size);
        }
    }
    uint16_t current() const { return mNet->getStateMachineCurrentStateNodeId(mMachine); }
    // The child in the machine's slot 0. Tests compare it with current() because the state index
    // and the node connections are separate records that have to agree.
    uint16_t activeChild() const { return mNet->getActiveNodeConnections(mMachine)->getActiveChild(0); }
    float weight() const
    {
        // Reads the entry of the current frame only, so a weight left from an earlier frame can't
        // pass for a new one. If there is none, the result is -1, which lies outside the 0 to 1
        // range of real weights.
        const NodeBinEntry* e = mNet->getAttribDataNodeBinEntry(
            {mForward, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, mNet->getCurrentFrameNo()});
        EXPECT_NE(e, nullptr);
        return e ? static_cast<const AttribDataFloat*>(e->m_attribDataHandle.m_attribData)->m_value : -1.0f;
    }
    // The tests call this between steps; the transit's clock runs the other way from the next step
    // on.
    void setReverse(bool value)
    {
        alignas(16) uint8_t block[32];
        QVP::Memory::Resource r{block, {sizeof(block), 16}};
        ASSERT_TRUE(mNet->setControlParameter(ATTRIB_SEMANTIC_CP_BOOL, mReverse, AttribDataBool::init(r, value, 0)));
    }

    // Filled by build(). mM1 and mM2 stay 0 unless the nested form was asked for.
    uint16_t mMachine = 0, mIdle = 0, mMove = 0, mM1 = 0, mM2 = 0, mReverse = 0, mForward = 0, mBackward = 0;
};

TEST_F(TransitEndToEnd, ARequestEasesTheDestinationInAndHandsItOver)
{
    TransitSpec t;
    t.duration = 0.5f;
    t.startFraction = 0.5f;
    ASSERT_NO_FATAL_FAILURE(build(t));
    // One step before the request lets the machine settle in Idle, the state whose way out listens
    // for kMove.
    step(kStep);
    ASSERT_EQ(current(), mIdle);
    ASSERT_TRUE(mNet->broadcastRequestToStateMachines(kMove, true));

    // The transit's clock runs from one step; its weight follows the ease
    // curve and reaches 1 at the duration.
    const float times[] = {0.25f, 0.5f, 0.75f, 1.0f};
    // A step of 0.125 s is a quarter of the 0.5 s duration, and the step that takes the request
    // already counts. Frame 0 is therefore at 0.25 and frame 3 at 1.0, where the transit is still
    // the current state.
    for (uint32_t f = 0; f < 4; ++f) {
        step(kStep);
        EXPECT_EQ(current(), mForward) << "frame " << f;
        EXPECT_EQ(activeChild(), mForward) << "frame " << f;
        EXPECT_NEAR(weight(), easeWeight(times[f]), 1e-3f) << "frame " << f;
        EXPECT_TRUE(mNet->isNodeActive(mIdle) && mNet->isNodeActive(mMove)) << "both run while blending";
        EXPECT_NE(mNet->getTransforms(), nullptr);
        // Half of 2 s is 1 s. This is checked on the first frame only, before the destination has
        // played on from its start.
        if (f == 0)
            EXPECT_NEAR(sampleTime(mMove), 1.0f, 1e-3f) << "the destination starts half way through its 2 s";
    }
    step(kStep);
    EXPECT_EQ(current(), mMove) << "one update after completion";
    EXPECT_EQ(activeChild(), mMove);
    EXPECT_EQ(mNet->getNodeBin(mForward)->m_attributes, nullptr) << "the finished transit holds nothing";
    EXPECT_FALSE(mNet->isNodeActive(mIdle));
    // While blending, the destination hangs under the transit. After the handover its parent link
    // must lead to the machine again, as the transit is gone.
    EXPECT_EQ(mNet->getActiveNodeConnections(mMove)->m_activeParentNodeID, mMachine);
    // A further step shows that the machine rests in Move and that the handover is not repeated or
    // undone.
    step(kStep);
    EXPECT_EQ(current(), mMove);

    // And back the other way.
    ASSERT_TRUE(mNet->broadcastRequestToStateMachines(kBack, true));
    step(kStep);
    EXPECT_EQ(current(), mBackward);
    // Together with the step above this gives the backward transit 0.75 s, which has to cover its
    // default duration and the extra update for the handover.
    for (uint32_t f = 0; f < 5; ++f)
        step(kStep);
    EXPECT_EQ(current(), mIdle);
}

TEST_F(TransitEndToEnd, AReversedTransitHandsTheSourceBack)
{
    TransitSpec t;
    t.duration = 0.5f;
    t.reverseNode = 0; // the builder's reversing control
    ASSERT_NO_FATAL_FAILURE(build(t));
    step(kStep);
    ASSERT_TRUE(mNet->broadcastRequestToStateMachines(kMove, true));
    // Two steps bring the clock to 0.25 and then to 0.5 of the duration, where the ease curve is
    // exactly half way.
    step(kStep);
    step(kStep);
    EXPECT_NEAR(weight(), 0.5f, 1e-3f);
    setReverse(true);
    // With the control set the clock runs down by the same quarter per step. Landing on 0 does not
    // yet complete the transit, unlike landing on the full duration when running forward; it takes
    // one more step to go past the start.
    const float times[] = {0.25f, 0.0f};
    for (float time : times) {
        step(kStep);
        EXPECT_EQ(current(), mForward);
        EXPECT_NEAR(weight(), easeWeight(time), 1e-3f);
    }
    step(kStep);
    // An exact comparison, since a clock that has gone below 0 must give a weight held at 0 and
    // not a point further along the sine.
    EXPECT_EQ(weight(), 0.0f) << "run back past its start";
    EXPECT_EQ(current(), mForward) << "completion acts one update later";
    step(kStep);
    EXPECT_EQ(current(), mIdle) << "the source survives";
    EXPECT_EQ(activeChild(), mIdle);
    EXPECT_FALSE(mNet->isNodeActive(mMove));
}

TEST_F(TransitEndToEnd, ATransitOfNoDurationCompletesAtOnce)
{
    TransitSpec t;
    t.duration = 0.0f;
    ASSERT_NO_FATAL_FAILURE(build(t));
    step(kStep);
    ASSERT_TRUE(mNet->broadcastRequestToStateMachines(kMove, true));
    // Request, transit and handover all fall within this single step, so the transit is never seen
    // as the current state.
    step(kStep);
    EXPECT_EQ(current(), mMove);
    EXPECT_EQ(activeChild(), mMove);
    // The address under which a destination's start position is kept. SyncTransit below reads the
    // same one and expects to find an entry.
    const NodeBinEntry* start = mNet->getAttribDataNodeBinEntry(
        {mMove, 0xFFFF, ATTRIB_SEMANTIC_PLAYBACK_POS_INIT, 0xFFFF, AttribAddress::kValidEveryFrame});
    EXPECT_EQ(start, nullptr) << "no start placed for the destination";
}

TEST_F(TransitEndToEnd, ANestedMachineStartsWhereTheTransitsInitDataSaysEveryTime)
{
    TransitSpec t;
    t.duration = 0.25f;
    ASSERT_NO_FATAL_FAILURE(build(t, true));
    // Copied after build() has located the definition and before the first step, so the comparison
    // at the end covers only changes made by running.
    const std::vector<uint8_t> located = mRecord->bytes();
    step(kStep);
    // The second round shows that the init data is applied on each entry and not just when the
    // nested machine first becomes active.
    for (uint32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(mNet->broadcastRequestToStateMachines(kMove, true));
        step(kStep);
        ASSERT_EQ(current(), mForward);
        EXPECT_EQ(mNet->getStateMachineCurrentStateNodeId(mMove), mM2) << "not the nested default, M1";
        // The 0.25 s transit needs two steps and the first has already run. Of these three, one
        // completes it, the next hands over and the last is spare.
        for (uint32_t f = 0; f < 3; ++f)
            step(kStep);
        ASSERT_EQ(current(), mMove);
        ASSERT_TRUE(mNet->broadcastRequestToStateMachines(kBack, true));
        // The first of these steps takes the request; the other five run the backward transit out
        // and return the machine to Idle.
        for (uint32_t f = 0; f < 6; ++f)
            step(kStep);
        ASSERT_EQ(current(), mIdle);
    }
    EXPECT_EQ(mRecord->bytes(), located) << "running never writes into the located definition";
}

TEST_F(TransitEndToEnd, ATransitDefinitionIsCheckedWhenLocated)
{
    const struct {
        const char* what;
        // Each case changes one field of a default spec, so a refusal can be put down to that
        // field. The accepted case shows that the rest of the network is valid.
        TransitSpec spec;
        bool ok;
    } cases[] = {
        {"blend mode 3",
         [] {
             TransitSpec t;
             t.blendMode = 3;
             return t;
         }(),
         true},
        {"blend mode 4",
         [] {
             TransitSpec t;
             t.blendMode = 4;
             return t;
         }(),
         false},
        {"reversing control past the nodes",
         [] {
             TransitSpec t;
             t.reverseNode = 300;
             return t;
         }(),
         false},
    };
    for (const auto& c : cases) {
        NodeNetworkBuilder b;
        const uint16_t m = kxtest::stateMachineNode(b, "machine", 0);
        const uint16_t a = b.clip("a", m, 0, mAssets->rig());
        const uint16_t z = b.clip("z", m, 1, mAssets->rig());
        const uint16_t t = kxtest::transitNode(b, "t", m, a, z, c.spec);
        // The network is only located and never stepped, so the way out of a can go without
        // conditions.
        kxtest::tieStateMachine(b, m,
                                kxtest::writeStateMachineDef(0, {{a, {}, {{2, {}}}}, {z, {}, {}}, {t, {}, {}}}, {}));
        // The failure text is printed along with the case, as a wrong outcome alone would not tell
        // which check refused the network.
        EXPECT_EQ(locate(b), c.ok) << c.what << ": " << NetworkDef::getLocateFailure();
        dropNetwork();
    }
}

} // namespace

namespace {

using namespace KX;

// A to B by a transit of type 400 (state 3); B's way on to C by a transit
// (state 4) that may break out of the running one, or, when intoSource, a
// transit back into A, which runs under the first one already.
class Breakout : public kxtest::NodeNetworkTest {
protected:
    // runningType and breakoutType are put on the nodes after creation, so the cases vary the type
    // while both transits keep the same kind of definition and the same duration.
    void build(uint32_t runningType, uint32_t breakoutType, bool breakoutFlag, bool intoSource)
    {
        kxtest::NodeNetworkBuilder b;
        mMachine = kxtest::stateMachineNode(b, "machine", 0);
        mA = b.clip("a", mMachine, 0, mAssets->rig());
        mB = b.clip("b", mMachine, 1, mAssets->rig());
        mC = b.clip("c", mMachine, 2, mAssets->rig());
        kxtest::TransitSpec t;
        // Eight steps of 0.125 s, long enough for the first transit to be still running when the
        // second request comes.
        t.duration = 1.0f;
        mRunning = kxtest::transitNode(b, "ab", mMachine, mA, mB, t);
        b.node(mRunning).type = runningType;
        // With intoSource the second transit leads to A, which is already playing as the source of
        // the first.
        mBreakout = kxtest::transitNode(b, "bc", mMachine, mB, intoSource ? mA : mC, t);
        b.node(mBreakout).type = breakoutType;
        if (breakoutFlag)
            b.node(mBreakout).flags |= NodeDef::kBreakoutTransition;
        // State indices: 0 A, 1 B, 2 C, 3 the running transit, 4 the breakout. The running transit
        // lists no way out of its own, so request 2 can only be picked up through B, its
        // destination.
        const std::vector<kxtest::SmState> states = {
            {mA, {0}, {{3, {0}}}}, {mB, {1}, {{4, {1}}}}, {mC, {}, {}}, {mRunning, {}, {}}, {mBreakout, {}, {}}};
        kxtest::tieStateMachine(
            b, mMachine,
            kxtest::writeStateMachineDef(0, states, {kxtest::onRequestCondition(1), kxtest::onRequestCondition(2)}));
        ASSERT_NO_FATAL_FAILURE(instantiate(b));
    }
    uint16_t current() const { return mNet->getStateMachineCurrentStateNodeId(mMachine); }
    uint16_t mMachine = 0, mA = 0, mB = 0, mC = 0, mRunning = 0, mBreakout = 0;
};

TEST_F(Breakout, ABreakoutInterruptsARunningTransitionWhereTheRulesAllow)
{
    const struct {
        const char* what;
        uint32_t runningType, breakoutType;
        bool flag, intoSource, taken;
    } cases[] = {
        {"a breakout transit", 400, 400, true, false, true},
        {"a transit without the breakout flag", 400, 400, false, false, false},
        {"type 401 never breaks out of 400", 400, 401, true, false, false},
        {"type 401 never breaks out of 402", 402, 401, true, false, false},
        {"type 401 out of another type", 403, 401, true, false, true},
        {"into a node that runs under the running transition", 400, 400, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(build(c.runningType, c.breakoutType, c.flag, c.intoSource));
        step(0.125f);
        ASSERT_TRUE(mNet->broadcastRequestToStateMachines(1, true));
        step(0.125f);
        ASSERT_EQ(current(), mRunning);
        // The request counts as taken in the refused cases too. Whether the machine really moves
        // is decided in the next step, by the types, the flag and the destination.
        EXPECT_TRUE(mNet->broadcastRequestToStateMachines(2, true)) << "taken by the destination's condition";
        step(0.125f);
        EXPECT_EQ(current(), c.taken ? mBreakout : mRunning);
        if (c.taken) {
            // The breakout wraps the transit it interrupts: the machine now holds bc, bc holds ab
            // in slot 0, and ab still holds A and B. The two checks follow that link in both
            // directions.
            const NodeConnections* bc = mNet->getActiveNodeConnections(mBreakout);
            EXPECT_EQ(bc->getActiveChild(0), mRunning) << "the running transition is the new source";
            EXPECT_EQ(mNet->getActiveNodeConnections(mRunning)->m_activeParentNodeID, mBreakout);
            // The breakout needs eight steps, the one above included, and one more for the
            // handover. Ten further steps leave two to spare.
            for (uint32_t f = 0; f < 10; ++f)
                step(0.125f);
            EXPECT_EQ(current(), mC);
            // Once C takes over, the interrupted transit must go together with the two clips below
            // it.
            EXPECT_FALSE(mNet->isNodeActive(mA) || mNet->isNodeActive(mB) || mNet->isNodeActive(mRunning));
        }
        // The same fixture object serves each case, so the network is dropped before the next
        // build().
        dropNetwork();
    }
}

} // namespace

namespace {

using namespace KX;

// Idle (clip 0) to Move (clip 2), both of four even events over 2 s,
// through a transit of two events that starts Move one event on.
class SyncTransit : public kxtest::NodeNetworkTest {
protected:
    void build()
    {
        kxtest::NodeNetworkBuilder b;
        mMachine = kxtest::stateMachineNode(b, "machine", 0);
        mIdle = b.clip("idle", mMachine, 0, mAssets->rig());
        mMove = b.clip("move", mMachine, 2, mAssets->rig());
        // The last two arguments are the length in events, 2, and the event offset for the
        // destination's start, 1.
        mTransit = kxtest::syncTransitNode(b, "transit", mMachine, mIdle, mMove, 2.0f, 1);
        kxtest::tieStateMachine(
            b, mMachine,
            kxtest::writeStateMachineDef(0, {{mIdle, {0}, {{2, {0}}}}, {mMove, {}, {}}, {mTransit, {}, {}}},
                                         {kxtest::onRequestCondition(1)}));
        ASSERT_NO_FATAL_FAILURE(instantiate(b));
        // Both clips' event positions are requested, because the test compares source and
        // destination after the same update.
        for (uint16_t node : {mIdle, mMove})
            ASSERT_TRUE(mNet->addPostUpdateAccessAttrib(
                {node, 0xFFFF, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, 0xFFFF, AttribAddress::kAnyValidFrame}, 1, true));
    }
    const AttribDataUpdateSyncEventPlaybackPos* syncPos(uint16_t node, uint32_t frame) const
    {
        const NodeBinEntry* e =
            mNet->getAttribDataNodeBinEntry({node, 0xFFFF, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, 0xFFFF, frame});
        const AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
        // The type is checked before the cast, so an entry of another kind comes back as null just
        // like a missing one.
        return a && a->m_type == ATTRIB_TYPE_UPDATE_SYNC_EVENT_PLAYBACK_POS
                   ? static_cast<const AttribDataUpdateSyncEventPlaybackPos*>(a)
                   : nullptr;
    }
    float weight() const
    {
        const NodeBinEntry* e = mNet->getAttribDataNodeBinEntry(
            {mTransit, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, mNet->getCurrentFrameNo()});
        // The fallback of -2 lies below the -1 that the test's running comparison starts from, so
        // a missing weight fails even on the first frame.
        return e ? static_cast<const AttribDataFloat*>(e->m_attribDataHandle.m_attribData)->m_value : -2.0f;
    }
    uint16_t current() const { return mNet->getStateMachineCurrentStateNodeId(mMachine); }
    uint16_t mMachine = 0, mIdle = 0, mMove = 0, mTransit = 0;
};

TEST_F(SyncTransit, TheDestinationStartsAtTheChosenEventAndStaysInStep)
{
    ASSERT_NO_FATAL_FAILURE(build());
    for (int f = 0; f < 3; ++f)
        step(0.125f);
    const AttribDataUpdateSyncEventPlaybackPos* before = syncPos(mIdle, mNet->getCurrentFrameNo());
    ASSERT_NE(before, nullptr);
    // Copied by value before the next step, since the pointer belongs to this frame's data and the
    // expected start is worked out from where the source was before the transit.
    const SyncEventPos sourceAt = before->m_absPosAdj;
    ASSERT_TRUE(mNet->broadcastRequestToStateMachines(1, true));
    step(0.125f);
    ASSERT_EQ(current(), mTransit);

    // Started one event on from where the source was (its track starts at
    // event 0).
    const NodeBinEntry* start = mNet->getAttribDataNodeBinEntry(
        {mMove, 0xFFFF, ATTRIB_SEMANTIC_PLAYBACK_POS_INIT, 0xFFFF, AttribAddress::kValidEveryFrame});
    ASSERT_NE(start, nullptr);
    const auto* init = static_cast<const AttribDataPlaybackPosInit*>(start->m_attribDataHandle.m_attribData);
    // The start value is then a position in events and not a fraction of the clip's length, so it
    // may exceed 1.
    EXPECT_FALSE(init->m_initWithDurationFraction);
    EXPECT_EQ(init->m_adjustStartEventIndex, 1);
    // One event for the offset plus the source's own position; a source half way through event 0
    // would give 1 + 0 + 0.5 = 1.5.
    EXPECT_FLOAT_EQ(init->m_startValue, 1.0f + float(sourceAt.m_index) + sourceAt.m_fraction);

    // In step: both sides at the same place within their events, the
    // weight eased by the events run through (a quarter event a step).
    float last = -1.0f;
    // Four events over 2 s make 0.5 s per event, so a step covers a quarter event, or 0.125 of the
    // two-event transit. The step that took the request was the first, hence f + 2 below: frame 0
    // is at 0.25 and frame 6 at 1.0.
    for (int f = 0; f < 7; ++f) {
        step(0.125f);
        ASSERT_EQ(current(), mTransit) << "frame " << f;
        const auto* s = syncPos(mIdle, mNet->getCurrentFrameNo());
        const auto* d = syncPos(mMove, mNet->getCurrentFrameNo());
        ASSERT_TRUE(s && d) << "frame " << f;
        // Only the fractions are compared, because the destination runs one event ahead and the
        // indices differ.
        EXPECT_NEAR(s->m_absPosAdj.m_fraction, d->m_absPosAdj.m_fraction, 1e-4f) << "frame " << f;
        const float w = weight();
        EXPECT_GT(w, last) << "frame " << f;
        EXPECT_NEAR(w, transitionWeight(0.125f * float(f + 2)), 2e-3f) << "frame " << f;
        last = w;
    }
    // Stops as soon as the handover has happened, with at most three steps allowed for it.
    for (int f = 0; f < 3 && current() == mTransit; ++f)
        step(0.125f);
    EXPECT_EQ(current(), mMove) << "the destination survives";
    EXPECT_FALSE(mNet->isNodeActive(mIdle));
    EXPECT_EQ(mNet->getNodeBin(mTransit)->m_attributes, nullptr);
}

TEST_F(SyncTransit, ARunningTransitWithoutAStateCountsAfresh)
{
    ASSERT_NO_FATAL_FAILURE(build());
    step(0.125f);
    ASSERT_TRUE(mNet->broadcastRequestToStateMachines(1, true));
    step(0.125f);
    step(0.125f);
    // Throws away the transit's event count in the middle of its run, after two steps or half an
    // event.
    mNet->deleteAllNodeAttribData(mTransit);
    NodeConnections* c = mNet->getActiveNodeConnections(mTransit);
    // The transit must not look newly started, or the call below would only show the ordinary
    // setup of a fresh transit.
    ASSERT_FALSE(c->m_justBecameActive);
    const auto* def = static_cast<const AttribDataTransitSyncEventsDef*>(
        mRecord->def()->getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, mTransit));
    const AttribDataTransitSyncEvents* state =
        initSyncEventsTransition(mRecord->def()->getNodeDef(mTransit), mNet, def, c);
    ASSERT_NE(state, nullptr);
    // Zero and not 0.5 shows that a new state was made and nothing was carried over from the
    // deleted one.
    EXPECT_EQ(state->m_transitionEventCount, 0.0f);
    step(0.125f);
    EXPECT_EQ(current(), mTransit) << "and runs on";
}

} // namespace

namespace {

using namespace KX;
using FinishedTransit = kxtest::NodeNetworkTest;

TEST_F(FinishedTransit, ASurvivorThatIsNoStateLeavesTheActiveStateInRange)
{
    // X hangs under the machine but is none of its states.
    kxtest::NodeNetworkBuilder b;
    const uint16_t m = kxtest::stateMachineNode(b, "machine", 0);
    const uint16_t a = b.clip("a", m, 0, mAssets->rig());
    const uint16_t x = b.clip("x", m, 1, mAssets->rig());
    kxtest::TransitSpec t;
    t.duration = 0.25f;
    const uint16_t transit = kxtest::transitNode(b, "t", m, a, x, t);
    // Two states only, a at index 0 and the transit at index 1. Node x is the transit's
    // destination but has no index to switch to.
    kxtest::tieStateMachine(
        b, m,
        kxtest::writeStateMachineDef(0, {{a, {0}, {{1, {0}}}}, {transit, {}, {}}}, {kxtest::onRequestCondition(1)}));
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    step(0.125f);
    ASSERT_TRUE(mNet->broadcastRequestToStateMachines(1, true));
    // The first step takes the request, the second completes the 0.25 s transit and the third
    // hands over; the last two show that the machine keeps running afterwards.
    for (int f = 0; f < 5; ++f)
        step(0.125f);
    const AttribDataStateMachine* sm = findStateMachineInstance(mNet, m);
    ASSERT_NE(sm, nullptr);
    // Index 1 is still a valid entry in a list of two, so later updates can look up the active
    // state although x is what plays.
    EXPECT_EQ(sm->m_activeStateIndex, 1u) << "the transit's state stays: no state has node x";
    EXPECT_EQ(mNet->getActiveNodeConnections(m)->getActiveChild(0), x) << "x plays in the transit's place";
    EXPECT_TRUE(mNet->isNodeActive(x));
}

} // namespace

} // namespace transit_end_to_end_test
