// The character state machine and its handle: stepping, the pose written
// into the object's hierarchy, root motion, control parameters, tracked
// events, root-only load spreading and the empty cases.
#include <cmath>

#include "ctl_fixture.h"
#include "QVBuffer.h"
#include "QVVector3.h"
#include "gfx/api/CFrameSnapshot.h"
#include "kxAttribData.h"
#include "kxAttribSemantics.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"

namespace ctltest {
namespace {

class Machine : public CMachineTest {
protected:
    KX::Network* Net() const { return SM()->GetNetwork(); }
    // Bone i of the network's last pose.
    QVP::Vector3 Pos(std::uint32_t i) const { return *Net()->getTransforms()->getChannel<QVP::Vector3>(0, i); }
    QVP::Quat Rot(std::uint32_t i) const { return *Net()->getTransforms()->getChannel<QVP::Quat>(1, i); }
};

TEST_F(Machine, EmptyHandlesAndMachinesWithoutNetworkAnswerNeutrally)
{
    gutStateMachine empty;
    EXPECT_EQ(empty.GetSpeed(), 1.0f);
    EXPECT_EQ(empty.GetScale(), 1.0f);
    EXPECT_EQ(empty.GetSnapshotsSpeed(), 0.0f);
    EXPECT_TRUE(empty.IsSnapshotsPlayFinished());
    EXPECT_FALSE(empty.SendRequest("Move"));
    EXPECT_TRUE(empty.GetControlParams().IsEmpty());
    EXPECT_EQ(empty.GetActiveStateList(), nullptr);

    gutStateMachine none{gutStateMachineRes()};
    ASSERT_FALSE(none.IsEmpty());
    unsigned out[2];
    EXPECT_FALSE(none.SendRequest("Move"));
    EXPECT_FALSE(none.SendRequest(0u));
    EXPECT_EQ(none.GetActiveRequests(out, 2), 0);
    EXPECT_FALSE(none.SetActiveState(mRes.GetStateInfo("Idle")));
    EXPECT_EQ(none.Get()->GetActiveAnimSet(), 0u);
    EXPECT_EQ(none.GetActiveStateDepth(), 0u);
    EXPECT_EQ(none.GetScale(), 0.01f);
    none.Update(33);
    GMat3x4<float> m;
    none.Get()->GetRootDisplacement(m);
    EXPECT_EQ(m, (GMat3x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}));

    // A controller of another kind gives an empty handle; a state machine
    // made on demand lives with the handle.
    gutStateMachine fromOther(static_cast<gfx::IAnimController*>(nullptr));
    EXPECT_TRUE(fromOther.IsEmpty());
    gutStateMachine made;
    gfx::IAnimController* c = made.GetAnimController();
    EXPECT_EQ(c->GetType(), CStateMachine::GetClassType());
    EXPECT_EQ(c->GetRefCount(), 1);
    EXPECT_EQ(gutStateMachine(c).Get(), made.Get());
    made = made;
    EXPECT_EQ(c->GetRefCount(), 1);
}

TEST_F(Machine, TheStepRunsTheWholeFrameAndOnlyForEnabledObjects)
{
    const std::uint32_t frame = Net()->getCurrentFrameNo();
    mMachine.Update(40);
    EXPECT_FALSE(SM()->HasStepFailed()) << SM()->GetStepFailure();
    EXPECT_EQ(Net()->getCurrentFrameNo(), frame + 1);
    EXPECT_NE(Net()->getTransforms(), nullptr) << "the frame ran to its end";

    mHero->mObj->SetFlags(mHero->mObj->GetFlags() & ~gfx::kFrameEnabled);
    mMachine.Update(40);
    EXPECT_EQ(Net()->getCurrentFrameNo(), frame + 1) << "a disabled object's network stands still";
    mHero->mObj->SetFlags(mHero->mObj->GetFlags() | gfx::kFrameEnabled);
    mMachine.SetSpeed(0.0f);
    mMachine.Update(40);
    EXPECT_EQ(Net()->getCurrentFrameNo(), frame + 2) << "at speed 0 the network still steps";
    // Without a state machine at the top there is no active state.
    EXPECT_EQ(mMachine.GetActiveStateDepth(), 0u);
    EXPECT_EQ(mMachine.GetActiveStateList(), nullptr);
}

// The scene gives a frame's time to its logic update and none to the
// render update that follows; the frame's bridge then writes the pose of
// that step, once, and writes nothing for a machine whose render step has
// written it already or that has not been stepped since.
TEST_F(Machine, TheFrameWritesThePoseOfStepsTheRenderUpdateDidNotTake)
{
    CStateMachineMgr* mgr = Mgr();
    gfx::CHierarchyNode* a = mHero->mBones["a"];
    const gfx::TVec3f mark{7, 7, 7};
    auto expectPose = [&](const char* when) {
        EXPECT_NEAR(a->GetLocalPos().x, 0.01f * Pos(1).x, 1e-5f) << when;
        EXPECT_NEAR(a->GetLocalPos().z, 0.01f * Pos(1).z, 1e-5f) << when;
        EXPECT_NEAR(a->GetLocalRot().w, Rot(1).w, 1e-6f) << when;
    };
    a->SetLocal(mark, gfx::kIdentityQuat);
    mHero->mObj->Update(50, 0);
    mHero->mObj->UpdateForRender(0, 50);
    EXPECT_EQ(a->GetLocalPos(), mark) << "neither scene update writes the pose";
    EXPECT_TRUE(SM()->IsPosePending());
    mgr->WritePendingPoses();
    expectPose("after the frame's bridge");
    EXPECT_FALSE(SM()->IsPosePending());

    a->SetLocal(mark, gfx::kIdentityQuat);
    mgr->WritePendingPoses();
    EXPECT_EQ(a->GetLocalPos(), mark) << "no step since: nothing is written again";
    mHero->mObj->UpdateForRender(50, 0);
    expectPose("the render step writes its own pose");
    a->SetLocal(mark, gfx::kIdentityQuat);
    mgr->WritePendingPoses();
    EXPECT_EQ(a->GetLocalPos(), mark) << "the render step's pose is not written twice";

    // Machines leave the list when they go.
    const std::uint32_t listed = mgr->GetMachineCount();
    {
        gutStateMachine other(mRes);
        EXPECT_EQ(mgr->GetMachineCount(), listed + 1);
        other.Get()->Update(50); // no object: nothing to write to
        mgr->WritePendingPoses();
    }
    EXPECT_EQ(mgr->GetMachineCount(), listed);
    mgr->WritePendingPoses();
}

TEST_F(Machine, AFailedStepIsVisibleAndKeepsTheLastPose)
{
    SM()->UpdateForRender(100);
    ASSERT_FALSE(SM()->HasStepFailed());
    const gfx::TVec3f before = mHero->mBones["a"]->GetLocalPos();
    const gfx::TQuatf turn = mHero->mBones["a"]->GetLocalRot();
    // The clips' time task without a function: the frame fails.
    ASSERT_TRUE(KX::DispatcherBasic::registerTask(nullptr, "none", 0, 0));
    SM()->UpdateForRender(100);
    EXPECT_TRUE(SM()->HasStepFailed());
    EXPECT_NE(SM()->GetStepFailure(), nullptr);
    EXPECT_EQ(mHero->mBones["a"]->GetLocalPos(), before);
    EXPECT_EQ(mHero->mBones["a"]->GetLocalRot(), turn);
    ASSERT_TRUE(KX::CoreTaskIDs::registerQVCoreTasks(KX::DispatcherBasic::registerTask));
    for (int i = 0; i < 2; ++i) SM()->UpdateForRender(100);
    EXPECT_FALSE(SM()->HasStepFailed()) << SM()->GetStepFailure();
    EXPECT_NE(mHero->mBones["a"]->GetLocalRot(), turn) << "the pose moves on again";
}

TEST_F(Machine, ThePoseTurnsIntoSceneAxesBelowTheRootAndScales)
{
    SM()->UpdateForRender(100);
    const gfx::CHierarchyNode* root = mHero->mBones["root"];
    const gfx::CHierarchyNode* a = mHero->mBones["a"];
    // Bone 0 sits right below the hierarchy root: (x, y, z) -> (x, -z, y)
    // and the +90 degree turn about X; deeper bones keep their axes.
    const QVP::Vector3 p0 = Pos(0), p1 = Pos(1);
    EXPECT_NEAR(root->GetLocalPos().x, 0.01f * p0.x, 1e-5f);
    EXPECT_NEAR(root->GetLocalPos().y, -0.01f * p0.z, 1e-5f);
    EXPECT_NEAR(root->GetLocalPos().z, 0.01f * p0.y, 1e-5f);
    EXPECT_NEAR(a->GetLocalPos().x, 0.01f * p1.x, 1e-5f);
    EXPECT_NEAR(a->GetLocalPos().y, 0.01f * p1.y, 1e-5f);
    EXPECT_NEAR(a->GetLocalPos().z, 0.01f * p1.z, 1e-5f);
    const QVP::Quat q0 = Rot(0), q1 = Rot(1);
    const float h = 0.707107f;
    const gfx::TQuatf turned{h * q0.w + h * q0.x, h * q0.y - h * q0.z, h * q0.z + h * q0.y, h * q0.w - h * q0.x};
    const float len = std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z + turned.w * turned.w);
    EXPECT_NEAR(root->GetLocalRot().x, turned.x / len, 1e-5f);
    EXPECT_NEAR(root->GetLocalRot().w, turned.w / len, 1e-5f);
    EXPECT_NEAR(a->GetLocalRot().y, q1.y, 1e-6f);
    EXPECT_NEAR(a->GetLocalRot().w, q1.w, 1e-6f);

    // A node that is not animatable keeps its transform.
    mHero->mBones["b"]->SetAnimable(false);
    mHero->mBones["b"]->SetLocal(gfx::TVec3f{7, 7, 7}, gfx::kIdentityQuat);
    SM()->UpdateForRender(100);
    EXPECT_EQ(mHero->mBones["b"]->GetLocalPos().x, 7.0f);

    // A bone moved right below the hierarchy root turns into scene axes
    // from then on, and one made animatable again is written again.
    gfx::CHierarchyNode* moved = mHero->mBones["a"];
    moved->UnLink();
    ASSERT_TRUE(mHero->mRoot->Link(moved));
    mHero->mBones["b"]->SetAnimable(true);
    SM()->UpdateForRender(100);
    const QVP::Vector3 p = Pos(1);
    EXPECT_NEAR(moved->GetLocalPos().x, 0.01f * p.x, 1e-5f);
    EXPECT_NEAR(moved->GetLocalPos().y, -0.01f * p.z, 1e-5f);
    EXPECT_NEAR(moved->GetLocalPos().z, 0.01f * p.y, 1e-5f);
    EXPECT_NE(mHero->mBones["b"]->GetLocalPos().x, 7.0f);
}

TEST_F(Machine, BonesFindTheirNodesByName)
{
    THero hero("HERO", "Skeleton");
    gfx::CHierarchyNode* arm = hero.Bone("Arm", hero.mBones["a"]);
    gfx::CHierarchyNode* hand = hero.Bone("Left Hand", arm);
    gfx::CHierarchyNode* deeper = hero.Bone("HERO", hand);
    gfx::CHierarchyNode* upper = hero.Bone("SPINE1", hero.mBones["b"]);
    gutStateMachine machine(mRes);
    hero.mObj->SetAnimController(machine.GetAnimController());
    struct TCase {
        const char* bone;
        gfx::CHierarchyNode* node;
    } cases[] = {
        {"Hero_Arm", arm},                 // the object's name as a prefix, in any case
        {"hero_spine1", upper},            // and letters in any case
        {"Left_Hand", hand},               // an underscore stands for a space
        {"HERO", hero.mBones["Skeleton"]}, // the object's own name: its "Skeleton" child only
        {"Hero_", nullptr},                // nothing after the prefix
        {"Missing", nullptr},
    };
    for (const TCase& c : cases) EXPECT_EQ(machine.Get()->FindNode(HStrNS(c.bone)), c.node) << c.bone;
    (void)deeper;
}

TEST_F(Machine, TheJointMapFollowsTheHierarchy)
{
    gfx::CHierarchyNode** map = SM()->GetJointMaps();
    ASSERT_EQ(SM()->GetJointMapSize(), 5u);
    EXPECT_EQ(map[0], mHero->mBones["root"]);
    EXPECT_EQ(map[4], mHero->mBones["d"]);
    // A node linked later is found once the structure counter moved.
    gfx::CHierarchyNode* late = mHero->Bone("late", mHero->mBones["d"]);
    (void)late;
    mHero->mBones["d"]->SetAnimable(false);
    map = SM()->GetJointMaps();
    EXPECT_EQ(map[4], mHero->mBones["d"]);
}

TEST_F(Machine, RootMotionComesInSceneAxesAndScale)
{
    mMachine.Update(100);
    GMat3x4<float> m;
    SM()->GetRootDisplacement(m);
    const QVP::Vector3 t = Net()->getTranslationChange();
    EXPECT_NEAR(m(0, 3), 0.01f * t.x, 1e-6f);
    EXPECT_NEAR(m(1, 3), -0.01f * t.z, 1e-6f);
    EXPECT_NEAR(m(2, 3), 0.01f * t.y, 1e-6f);
    // The rotation stays a rotation.
    for (unsigned r = 0; r < 3; ++r) {
        const float len = m(r, 0) * m(r, 0) + m(r, 1) * m(r, 1) + m(r, 2) * m(r, 2);
        EXPECT_NEAR(len, 1.0f, 1e-4f);
    }
}

TEST_F(Machine, ControlParametersReachTheNetworkOfThisMachineOnly)
{
    CPropTable params = mMachine.GetControlParams();
    ASSERT_EQ(params.GetSize(), 1u);
    EXPECT_EQ(params.GetName(0), HStrNS("Blend")) << "the name after the first '|'";
    float* blend = params.GetValueAs<float>(0);
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(*blend, 0.0f);

    // The entry points at this network's own value, never at the
    // definition that every machine of the bundle shares.
    const KX::AttribData* shared =
        mRes.Get()->GetNetworkDef()->getAttribData(KX::ATTRIB_SEMANTIC_CP_FLOAT, mSkater->mBlendParam);
    ASSERT_NE(shared, nullptr);
    *blend = 0.75f;
    gutStateMachine other(mRes);
    EXPECT_EQ(*other.GetControlParams().GetValueAs<float>(0), 0.0f);
    const auto* own = Net()->getControlParameter(KX::ATTRIB_SEMANTIC_CP_FLOAT, mSkater->mBlendParam);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    float value = 0;
    std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(own) + 16, 4);
    EXPECT_EQ(value, 0.75f);
    mMachine.Update(40);
    EXPECT_EQ(*params.GetValueAs<float>(0), 0.75f);

    // A copy of the table that outlives its machine holds nothing.
    CPropTable kept = other.GetControlParams();
    other = gutStateMachine();
    EXPECT_EQ(kept.GetSize(), 0u);
}

TEST_F(Machine, TrackedEventsQueueByTrackAndDrainOldestFirst)
{
    float* blend = mMachine.GetControlParams().GetValueAs<float>(0);
    *blend = 0.5f; // both clips play, so both tracks fire
    const HStrNS sounds("Sounds"), particles("particles");
    mMachine.TrackEvents(sounds, true);
    mMachine.TrackEvents(HStrNS("SOUNDS"), true);
    EXPECT_EQ(SM()->FindEventBuffer(particles), 1u) << "tracking twice keeps one buffer";
    mMachine.TrackEvents(particles, true);
    for (int i = 0; i < 10; ++i) mMachine.Update(100);
    const unsigned waiting = mMachine.GetEventBufferSize(sounds);
    ASSERT_GT(waiting, 2u);
    EXPECT_GT(mMachine.GetEventBufferSize(particles), 0u);
    gutSMEvent out[64];
    ASSERT_EQ(mMachine.ResetEventBuffer(out, 2, sounds), 2);
    EXPECT_EQ(out[0].mName, sounds);
    EXPECT_EQ(out[0].mTrackId, 0u);
    EXPECT_EQ(out[0].mTrackUserData, 1000u);
    EXPECT_EQ(out[0].mEventUserData, 1u) << "the oldest event first";
    EXPECT_EQ(out[1].mEventUserData, 2u);
    EXPECT_EQ(mMachine.GetEventBufferSize(sounds), waiting - 2);
    EXPECT_EQ(mMachine.ResetEventBuffer(out, 0, sounds), 0);
    const int fired = int(mMachine.GetEventBufferSize(particles));
    ASSERT_LE(fired, 64);
    EXPECT_EQ(mMachine.ResetEventBuffer(out, 64, particles), fired);
    EXPECT_EQ(out[0].mTrackId, 1u);
    EXPECT_EQ(out[0].mTrackUserData, 1001u);
    EXPECT_EQ(mMachine.GetEventBufferSize(particles), 0u);
    EXPECT_EQ(mMachine.ResetEventBuffer(out, 64, HStrNS("Voices")), 0);

    // Untracking a tracked name stops any recording; another name changes nothing.
    ASSERT_TRUE(SM()->RecordSnapshots(4, 50));
    mMachine.TrackEvents(HStrNS("Voices"), false);
    EXPECT_EQ(SM()->GetSnapshotMode(), CStateMachine::eRecording);
    mMachine.TrackEvents(particles, false);
    EXPECT_EQ(SM()->GetSnapshotMode(), CStateMachine::eIdle);
    EXPECT_FALSE(mMachine.IsEventTracked(particles));
}

TEST_F(Machine, AnUndrainedBufferKeepsTheNewestEvents)
{
    const HStrNS sounds("Sounds");
    mMachine.TrackEvents(sounds, true);
    unsigned updates = 0;
    while (SM()->GetDroppedEventCount(sounds) == 0 && updates < 2000) {
        mMachine.Update(500);
        ++updates;
    }
    EXPECT_EQ(mMachine.GetEventBufferSize(sounds), CStateMachine::kMaxBufferedEvents);
    EXPECT_GT(SM()->GetDroppedEventCount(sounds), 0u);
    gutSMEvent first;
    ASSERT_EQ(mMachine.ResetEventBuffer(&first, 1, sounds), 1);
    // Four events a cycle, user data 1 to 4 in turn: the oldest kept is the
    // one right after the last dropped.
    EXPECT_EQ(first.mEventUserData, SM()->GetDroppedEventCount(sounds) % 4 + 1);
}

TEST_F(Machine, RootOnlyMachinesShareFrameSlots)
{
    CStateMachineMgr* mgr = Mgr();
    mMachine.SetUpdateRootOnly(true);
    mMachine.SetUpdateRootOnly(true);
    EXPECT_EQ(mgr->GetReservedOffsetCount(), 1u);
    const std::uint32_t slot = SM()->GetFrameSlot();
    // Until a pose is written every update is full.
    EXPECT_TRUE(SM()->ExecuteTransforms());
    SM()->UpdateForRender(20);
    unsigned full = 0;
    for (unsigned i = 0; i < 10; ++i) {
        full += SM()->ExecuteTransforms() ? 1 : 0;
        EXPECT_EQ(SM()->ExecuteTransforms(), mgr->GetUpdateCounter() % 5 == slot % 5);
        mgr->AdvanceUpdateCounter();
    }
    EXPECT_EQ(full, 2u);
    mMachine.SetUpdateRootOnly(false);
    EXPECT_EQ(mgr->GetReservedOffsetCount(), 0u);
    gutStateMachine next(mRes);
    next.SetUpdateRootOnly(true);
    EXPECT_EQ(next.Get()->GetFrameSlot(), slot) << "the slot given back goes to the next machine";
}

TEST_F(Machine, RequestsWithoutAStateMachineAreRefused)
{
    EXPECT_FALSE(mMachine.SendRequest("Move")) << "no state machine takes it";
    EXPECT_FALSE(mMachine.SendRequest("Nothing"));
    EXPECT_FALSE(mMachine.SendRequest(5u));
    EXPECT_FALSE(SM()->SendRequestFromID(0xFFFFFFFFu));
    EXPECT_FALSE(mMachine.SetActiveState(mRes.GetStateInfo("Idle"))) << "its parent is no state machine";
    EXPECT_FALSE(mMachine.SetActiveState(gutStateInfo()));
    unsigned out[2] = {9, 9};
    EXPECT_EQ(mMachine.GetActiveRequests(out, 2), 0);
}

} // namespace
} // namespace ctltest
