// End to end: a bundle whose network is a state machine of two states
// joined by a request, loaded through the manager, stepped on a scene
// object; a request changes the active state.
#include "ctl_fixture.h"

namespace ctltest {
namespace {

using Requests = CCtlTest;

TEST_F(Requests, ARequestChangesTheActiveState)
{
    gutStateMachineRes res = mMachines.GetRes(PutSkater("machine.kxb", TSkater::eMachine));
    ASSERT_TRUE(res.IsValid());
    THero hero;
    gutStateMachine machine(res);
    hero.mObj->SetAnimController(machine.GetAnimController());
    const HStrNS sounds("Sounds");
    machine.TrackEvents(sounds, true);

    machine.Update(40);
    ASSERT_EQ(machine.GetActiveStateDepth(), 1u);
    EXPECT_STREQ(machine.GetActiveStateList()[0].GetName(), "Idle");
    unsigned positions[4] = {};
    ASSERT_EQ(machine.GetActiveRequests(positions, 4), 1);
    EXPECT_EQ(positions[0], 0u) << "Idle waits for \"Move\", first in the request table";

    EXPECT_TRUE(machine.SendRequest("Move"));
    machine.Update(40);
    ASSERT_EQ(machine.GetActiveStateDepth(), 1u);
    EXPECT_STREQ(machine.GetActiveStateList()[machine.GetActiveStateDepth() - 1].GetName(), "Move");
    EXPECT_EQ(machine.GetActiveRequests(positions, 4), 0);

    // Forcing a state goes through the network's next update.
    EXPECT_TRUE(machine.SetActiveState(res.GetStateInfo("Idle")));
    machine.Update(40);
    EXPECT_STREQ(machine.GetActiveStateList()[0].GetName(), "Idle");

    // The idle clip's events reach the tracked buffer.
    for (int i = 0; i < 20; ++i) machine.Update(100);
    EXPECT_GT(machine.GetEventBufferSize(sounds), 0u);
}

TEST_F(Requests, ForcingAStateInAnInactiveMachineActivatesTheMachineFirst)
{
    gutStateMachineRes res = mMachines.GetRes(PutSkater("nested.kxb", TSkater::eNested));
    ASSERT_TRUE(res.IsValid());
    THero hero;
    gutStateMachine machine(res);
    hero.mObj->SetAnimController(machine.GetAnimController());
    machine.Update(40);
    ASSERT_EQ(machine.GetActiveStateDepth(), 1u);
    EXPECT_STREQ(machine.GetActiveStateList()[0].GetName(), "Idle");

    EXPECT_TRUE(machine.SetActiveState(res.GetStateInfo("Move")));
    machine.Update(40);
    ASSERT_EQ(machine.GetActiveStateDepth(), 2u) << "outermost first";
    EXPECT_STREQ(machine.GetActiveStateList()[0].GetName(), "Skating");
    EXPECT_STREQ(machine.GetActiveStateList()[1].GetName(), "Move");
    EXPECT_FALSE(machine.SetActiveState(res.GetStateInfo("Locomotion"))) << "the top machine has no machine above it";
}

} // namespace
} // namespace ctltest
