// The state facade over a player: queries, settings and the empty facade.
#include <climits>

#include "player_fixture.h"

#include "anm/api/CAnimPlayer.h"
#include "anm/api/anmPlayer.h"
#include "anm/api/anmState.h"

namespace {
namespace state_test {

using namespace playertest;
using qor::anmPlayer;
using qor::anmState;

using StateTest = CodecTest;

// With no player behind it, the facade has to answer each query below with a fixed value:
// finished, zero times and speeds, cleared flags and a default file id.
TEST_F(StateTest, EmptyFacadeAnswersEmpty)
{
    anmState s;
    EXPECT_TRUE(s.IsFinished());
    EXPECT_EQ(s.GetSpeed(), 0.0f);
    EXPECT_FALSE(s.GetLoop());
    EXPECT_FALSE(s.GetSmooth());
    EXPECT_EQ(s.GetTimeToEnd(), 0);
    EXPECT_EQ(s.GetAnimTime(), 0);
    EXPECT_EQ(s.GetAnimAverage(), 0.0f);
    EXPECT_EQ(s.GetDuration(), 0);
    EXPECT_EQ(s.GetNumSamples(), 0);
    EXPECT_EQ(s.GetFile(), qor::resFileId());
    s.SetSpeed(2.0f);
    s.SetLoop(true);
    s.SetAnimAverage(0.5f);
    // Still 0 after SetSpeed(2.0f): a setter on an empty facade has no effect, and the facade
    // keeps no setting of its own.
    EXPECT_EQ(s.GetSpeed(), 0.0f);

    anmState null(static_cast<qor::anm::CAnimPlayer*>(nullptr));
    EXPECT_TRUE(null.IsFinished());
}

TEST_F(StateTest, SpeedChangeHalvesTimeToEndAndKeepsPosition)
{
    CTestAnim anim;
    ASSERT_TRUE(LoadAnim(HipsDoc({}), anim, Parts(), FileOf("walk")));
    qor::CPropTable table = DefaultTable(anim);
    anmPlayer player(RefOf(anim), Info(1.0f, false), table);
    anmState s = player.GetAnimState();
    EXPECT_EQ(s.GetDuration(), 500);
    EXPECT_EQ(s.GetNumSamples(), 5);
    EXPECT_EQ(s.GetFile(), FileOf("walk"));

    player.Update(250);
    s.SetSpeed(2.0f);
    // Position 250 of 500 leaves 250 of animation time, which passes in 125 at double speed. The
    // position itself must not move when the speed changes.
    EXPECT_EQ(s.GetTimeToEnd(), 125);
    EXPECT_FLOAT_EQ(s.GetAnimAverage(), 0.5f);
    EXPECT_EQ(s.GetAnimTime(), 250);
    EXPECT_FALSE(s.IsFinished());

    s.SetSpeed(-1.0f);
    EXPECT_EQ(s.GetTimeToEnd(), 250); // backward: time to the start
    s.SetSpeed(0.0f);
    // At speed 0 neither end is ever reached, so the time left is the largest int, and the clock
    // does not count as finished.
    EXPECT_EQ(s.GetTimeToEnd(), INT_MAX);
    EXPECT_FALSE(s.IsFinished());
}

TEST_F(StateTest, FinishedOnlyAtTheEndWhenNotLooping)
{
    CTestAnim anim;
    ASSERT_TRUE(LoadAnim(HipsDoc({}), anim, Parts(), FileOf("walk")));
    qor::CPropTable table = DefaultTable(anim);
    anmPlayer player(RefOf(anim), Info(), table);
    anmState s = player.GetAnimState();
    player.SetToAverage(1.0f);
    EXPECT_FALSE(s.IsFinished()); // looping at its last sample
    // Only the loop flag changes here while the clock stays at the end, so IsFinished has to
    // depend on both.
    s.SetLoop(false);
    EXPECT_TRUE(s.IsFinished());
    s.SetAnimAverage(0.5f);
    EXPECT_FALSE(s.IsFinished());
    EXPECT_EQ(s.GetAnimTime(), 250);

    // Copies share the player and keep it alive.
    anmState copy = s;
    player = anmPlayer();
    EXPECT_EQ(copy.GetDuration(), 500);
    // Assigning an empty facade detaches only this copy; s still refers to the player.
    copy = anmState();
    EXPECT_EQ(copy.GetDuration(), 0);
}

TEST_F(StateTest, OneSampleAnimationHasNoSampleCount)
{
    CTestAnim anim;
    TAnimSpec spec;
    spec.samples = 1;
    ASSERT_TRUE(LoadAnim(HipsDoc(spec), anim, Parts(), FileOf("pose")));
    qor::CPropTable table = DefaultTable(anim);
    anmPlayer player(RefOf(anim), Info(), table);
    EXPECT_EQ(player.GetAnimState().GetNumSamples(), 0);
    player.SetToSample(0.5f);
    // With one sample there is no next one to mix towards, so position 0.5 yields sample 0
    // unchanged.
    EXPECT_EQ(*Entry<Vec3>(table, "Positions"), HipsPos(0.0f));
}

} // namespace state_test
} // namespace
