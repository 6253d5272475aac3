// The events of the built skater bundles reach the state machine's buffers
// under their own track names: the player's shot clip frees the puck on
// "PuckFree" (user 0) while its sound goes to "Sounds", and skating only
// sounds. A bundle whose tracks all arrive under the first name of its
// event list never lets the puck go.
#include <string>
#include <vector>

#include "built_bundle_fixture.h"

namespace skater_events_test {

namespace {

using namespace qor;
using ctltest::HStrNS;

class SkaterEvents : public builtbundletest::CBuiltBundleTest {
protected:
    static std::vector<unsigned> Drain(gutStateMachine& m, const char* track)
    {
        gutSMEvent out[32];
        const int n = m.ResetEventBuffer(out, 32, HStrNS(track));
        std::vector<unsigned> users;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].mName, HStrNS(track));
            users.push_back(out[i].mEventUserData);
        }
        return users;
    }
};

TEST_F(SkaterEvents, TheShotFreesThePuckAndSkatingOnlySounds)
{
    const gutStateMachineRes res = mMachines.GetRes(PutBuilt("player"));
    ASSERT_TRUE(res.IsValid()) << "the data build makes skater/player.bundle";
    gutStateMachine m(res);
    ctltest::THero hero;
    hero.mObj->SetAnimController(m.GetAnimController());
    for (const char* t : {"Sounds", "PuckFree"}) m.TrackEvents(HStrNS(t), true);
    auto run = [&](int steps) {
        for (int i = 0; i < steps; ++i) m.Update(50);
    };
    run(3);
    ASSERT_TRUE(m.SendRequest("Move"));
    run(25);
    EXPECT_TRUE(Drain(m, "PuckFree").empty()) << "skating keeps the puck";
    const std::vector<unsigned> steps = Drain(m, "Sounds");
    ASSERT_FALSE(steps.empty());
    for (unsigned u : steps) EXPECT_TRUE(u == 10 || u == 11) << u;
    ASSERT_TRUE(m.SendRequest("Raise"));
    run(10);
    ASSERT_TRUE(m.SendRequest("Shot"));
    run(20);
    EXPECT_EQ(Drain(m, "PuckFree"), std::vector<unsigned>{0u});
    EXPECT_EQ(Drain(m, "Sounds"), std::vector<unsigned>{15u});
}

} // namespace

} // namespace skater_events_test
