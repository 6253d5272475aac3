// A skater over the engine's state machine on a small bundle written with
// the runtime's writers: requests the network knows and does not, forced
// states, float controls, speed, and the machine given to the shown level.
#include "ctl_fixture.h"
#include "game/entities/HumanEntity.h"
#include "game/entities/StateMachineAnimation.h"

namespace skater_machine_test {

namespace {

using namespace qor;
using ctltest::CCtlTest;
using ctltest::TSkater;

// A skater is given a real state machine and one level, then driven through its own calls, while
// the test reads the results back from the machine. The test advances the machine itself through a
// second handle, so requests are followed by an update before the state is read. Pausing,
// recording, replay and restart come last, because the record count is checked first and restart
// empties it.
class CMachineSkater : public CHumanEntity {
public:
    HStrNS GetType() const override { return HStrNS("CMachineSkater"); }
};

// A body without a pose of its own: it ignores frame changes and reports the origin with no
// rotation. Only the animation controller has an effect.
class CLevel : public ISkaterBody {
public:
    void SetEnabled(bool) override {}
    // Kept for comparison with the machine's controller, and passed on so that the hero's object
    // is animated by it.
    void SetAnimController(gfx::IAnimController* controller) override
    {
        mAnim = controller;
        mHero.mObj->SetAnimController(controller);
    }
    GVec3<float> GetFramePos() const override { return GVec3<float>(0, 0, 0); }
    TQuatF GetFrameRot() const override { return TQuatF(0, 0, 0, 1); }
    void SetFramePos(const GVec3<float>&) override {}
    void SetFrameRot(const TQuatF&) override {}
    void SetRootController(gfx::IRootController*) override {}
    gfxScnObj GetObject() const override { return gfxScnObj(); }
    gfx::IAnimController* mAnim = nullptr;
    ctltest::THero mHero;
};

using SkaterMachine = CCtlTest;

TEST_F(SkaterMachine, RequestsStatesAndControlsReachTheNetwork)
{
    const gutStateMachineRes res = mMachines.GetRes(PutSkater("skater.kxb", TSkater::eMachine));
    ASSERT_TRUE(res.IsValid());
    {
        // Declared before the skater and so destroyed after it, since the skater is handed its
        // plain address.
        CLevel level;
        ASSERT_NE(level.mHero.mObj, nullptr);
        CMachineSkater skater;
        auto animation = std::make_unique<CStateMachineAnimation>(gutStateMachine(res));
        // Taken before the move, which leaves the unique pointer empty. The skater holds the
        // animation from then on.
        CStateMachineAnimation* anim = animation.get();
        skater.LoadAnimations(std::move(animation), nullptr);
        skater.AddLOD(&level);
        skater.SetCurrentLOD(0);
        EXPECT_EQ(level.mAnim, anim->GetAnimController());
        EXPECT_FLOAT_EQ(anim->GetMachine().GetScale(), 0.01f);
        skater.StartupTracks();
        // This copy is a handle to the same machine: updating it changes the state name the skater
        // reports.
        gutStateMachine machine = anim->GetMachine();
        machine.Update(40);
        EXPECT_STREQ(skater.SMCurrentStateName(), "Idle");
        EXPECT_NE(skater.SMCurrentStateID(), 0u);

        EXPECT_TRUE(skater.SendStateMachineRequest("Move", false));
        machine.Update(40);
        EXPECT_STREQ(skater.SMCurrentStateName(), "Move");
        EXPECT_FALSE(skater.SendStateMachineRequest("Jump", true));
        // Two requests were sent but one record exists, so sending a request does not store one in
        // every case.
        EXPECT_EQ(skater.mRecords.size(), 1u);
        EXPECT_FALSE(skater.SetStateMachineState("Locomotion|Nowhere"));

        skater.SetStateMachineValue(CHumanEntity::HStrNS("Blend"), 0.5f);
        CPropTable params = anim->GetMachine().GetControlParams();
        // Stops the test before slot 0 of an empty table is read.
        ASSERT_GT(params.GetSize(), 0u);
        EXPECT_FLOAT_EQ(*params.GetValueAs<float>(0), 0.5f);

        // Pausing works through the machine's speed, 0 while paused and 1 afterwards.
        skater.SetPaused(true);
        EXPECT_FLOAT_EQ(anim->GetMachine().GetSpeed(), 0.0f);
        skater.SetPaused(false);
        EXPECT_FLOAT_EQ(anim->GetMachine().GetSpeed(), 1.0f);
        skater.StartReplayRecord();
        // Five steps of 50 give 250 ms of play, so the replay at 50 falls within it.
        for (int i = 0; i < 5; ++i) skater.Update(qor::MakeStepRecord(50));
        skater.StartReplay(0.0f);
        skater.ReplayUpdate(50.0f);
        skater.StopReplay();
        skater.Restart();
        EXPECT_EQ(skater.mRecords.size(), 0u);
    }
}

} // namespace

} // namespace skater_machine_test
