// A restart of play puts every skater of the built bundles back at "Idle",
// whatever state the last attempt left its network in: the player, the
// defender and the goalkeeper each made to leave "Idle" first. A network
// whose machine of play is its top node cannot be re-entered, and the
// skater would start the next attempt where the last one ended. And the
// defender's entry into the rink, a state forced by its path.
#include <strings.h>

#include "built_bundle_fixture.h"
#include "game/entities/StateMachineAnimation.h"

namespace skater_restart_test {

namespace {

using namespace qor;

using SkaterRestart = builtbundletest::CBuiltBundleTest;

// Names are ids: they read in the spelling the process first met.
::testing::AssertionResult InState(const CStateMachineAnimation& anim, const char* state)
{
    if (strcasecmp(anim.CurrentStateName(), state) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "in " << anim.CurrentStateName() << ", not " << state;
}

TEST_F(SkaterRestart, ARestartPutsEverySkaterBackAtIdle)
{
    const struct {
        const char* mBundle;
        const char* mRequest; // leads away from "Idle"
        const char* mAway;    // the state it leads to
    } cases[] = {
        {"player", "Move", "Move"},
        {"defender", "Move", "Skate"},
        {"goalkeeper", "Sprint", "Sprint"},
    };
    for (const auto& c : cases) {
        const gutStateMachineRes res = mMachines.GetRes(PutBuilt(c.mBundle));
        ASSERT_TRUE(res.IsValid()) << "the data build makes skater/" << c.mBundle << ".bundle";
        CStateMachineAnimation anim{gutStateMachine(res), 1.0f};
        ctltest::THero hero;
        hero.mObj->SetAnimController(anim.GetAnimController());
        gutStateMachine machine = anim.GetMachine();
        const auto run = [&](int steps) {
            for (int i = 0; i < steps; ++i) machine.Update(50);
        };
        run(2);
        EXPECT_TRUE(InState(anim, "Idle")) << c.mBundle;
        ASSERT_TRUE(anim.SendRequest(c.mRequest)) << c.mBundle;
        run(10);
        EXPECT_TRUE(InState(anim, c.mAway)) << c.mBundle;
        anim.CancelAllRequests();
        anim.RestartState();
        run(2);
        EXPECT_TRUE(InState(anim, "Idle")) << c.mBundle << ": the restart starts the network over";
    }
}

// A defender entering the rink is forced into its entry clip by the path of
// its machines, from wherever it stands; the path's names are its nodes'.
TEST_F(SkaterRestart, TheDefenderEntersTheRinkByThePathOfItsEntryState)
{
    const gutStateMachineRes res = mMachines.GetRes(PutBuilt("defender"));
    ASSERT_TRUE(res.IsValid()) << "the data build makes skater/defender.bundle";
    CStateMachineAnimation anim{gutStateMachine(res), 1.0f};
    ctltest::THero hero;
    hero.mObj->SetAnimController(anim.GetAnimController());
    gutStateMachine machine = anim.GetMachine();
    for (const char* from : {"", "Check"}) {
        if (*from) ASSERT_TRUE(anim.SendRequest(from));
        for (int i = 0; i < 4; ++i) machine.Update(50);
        ASSERT_TRUE(anim.SetActiveState("NoCheck|Movement|EnterRink")) << from;
        for (int i = 0; i < 2; ++i) machine.Update(50);
        EXPECT_TRUE(InState(anim, "EnterRink")) << from;
    }
    EXPECT_FALSE(anim.SetActiveState("Movement|NoCheck|EnterRink"));
}

} // namespace

} // namespace skater_restart_test
