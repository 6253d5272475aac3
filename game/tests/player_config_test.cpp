// Section "player" of "brevinar.config": defaults, the per-update scaling,
// reals only, and the whole count of updates between tricks.
#include "game/entities/PlayerConfig.h"
#include "player_setup.h"

namespace player_config_test {

namespace {

using namespace qor;
using namespace playertest;

// Works on the parsed constants alone and so needs no skater from the fixture; the test that wants
// one makes its own.
class PlayerConfig : public playtest::CPlayTest {
protected:
    // Parses the text, takes its "player" section and reads it for updates of 50 ms. Speeds and
    // steers come back per update, that is times 0.05.
    TPlayerConstants Read(const std::string& text)
    {
        TPlayerConstants c;
        ReadPlayerConfig(Doc(text)(HStr("player")), qor::MakeStepRecord(50), c);
        return c;
    }
};

TEST_F(PlayerConfig, AnEmptySectionGivesTheStoredDefaults)
{
    // An empty section, no section at all, and a section that is a list instead of named values
    // must all give the same result.
    for (const char* text : {"{ .player { } }", "{ }", "{ .player [ 1 2 ] }"}) {
        SCOPED_TRACE(text);
        const TPlayerConstants c = Read(text);
        EXPECT_FLOAT_EQ(c.mDamping, 0.0460517f);
        for (float v : {c.mWalkSpeed, c.mWalkSteer, c.mRunStrafe, c.mShootGameSpeed}) EXPECT_FLOAT_EQ(v, 0.005f);
        for (float v : {c.mRunSpeed, c.mDekeStrafe, c.mSpinSpeed}) EXPECT_FLOAT_EQ(v, 0.01f);
        for (float v : {c.mSprintSpeed, c.mShowboatSpeed}) EXPECT_FLOAT_EQ(v, 0.02f);
        for (float v : {c.mRunSteer, c.mSprintSteer, c.mShowboatSteer, c.mShootGameSteer}) EXPECT_FLOAT_EQ(v, 0.0005f);
        // Times are kept as written and not scaled, so they can be compared exactly.
        EXPECT_EQ(c.mDekeTime, 5.0f);
        EXPECT_EQ(c.mSpinTime, 30.0f);
        EXPECT_EQ(c.mNearMissTime, 30.0f);
        EXPECT_EQ(c.mDodgeWait, 20u);
    }
}

TEST_F(PlayerConfig, RealsAreScaledIntegersIgnored)
{
    const TPlayerConstants c =
        Read("{ .player { .runspeed 9.0 .sprintsteer 2.0 .deketicks 400.0 .damping 1.0 .walkspeed 5 .nearmissticks -1 "
             ".RUNSTRAFEE 4.0 } }");
    // 9.0 * 0.05 = 0.45, and in the same way 2.0 gives 0.1 for the sprint steer.
    EXPECT_FLOAT_EQ(c.mRunSpeed, 0.45f);
    EXPECT_FLOAT_EQ(c.mSprintSteer, 0.1f);
    EXPECT_EQ(c.mDekeTime, 400.0f);
    // Damping has its own factor, 0.460517 for 1.0, so the default 0.0460517 matches a configured
    // 0.1.
    EXPECT_FLOAT_EQ(c.mDamping, 0.4605170f);
    EXPECT_FLOAT_EQ(c.mWalkSpeed, 0.005f) << "an integer value takes the default";
    EXPECT_FLOAT_EQ(c.mNearMissTime, 30.0f);
    EXPECT_FLOAT_EQ(c.mRunStrafe, 0.2f) << "keys compare without letter case";
}

// The fraction is cut off, a negative value becomes 0, and the integer 7 gives the default 20. A
// value too large is held at 4294967040, the largest float below 2^32, because converting a float
// outside the range of unsigned is undefined.
TEST_F(PlayerConfig, DodgeWaitIsAWholeCount)
{
    struct {
        const char* mValue;
        unsigned mWant;
    } cases[] = {{"20.9", 20}, {"0.5", 0}, {"-3.0", 0}, {"7", 20}, {"99999999999.0", 4294967040u}};
    for (const auto& c : cases)
        EXPECT_EQ(Read(std::string("{ .player { .dodgewait ") + c.mValue + " } }").mDodgeWait, c.mWant) << c.mValue;
}

// The time in state is compared before the step is added. The first update sees 0, below 5, and
// stays in the deke; the second sees 50 and leaves it.
TEST_F(PlayerConfig, DekeTicksOfFiveEndsTheDekeOnTheSecondUpdate)
{
    CPlayer player;
    player.mConstants = Read("{ .player { .deketicks 5.0 } }");
    // The trick key is taken only while skating, so this has to come before the key press.
    player.SetState(HS_Skate);
    ASSERT_TRUE(player.OnVirtualKeyEvent(HStr("rdeke"), HStr("Press"), 1.0f));
    player.Update(qor::MakeStepRecord(50));
    EXPECT_EQ(player.mState, HS_DekeRight);
    player.Update(qor::MakeStepRecord(50));
    EXPECT_EQ(player.mState, HS_Skate);
    // Without a manager every default is used.
    player.LoadConstants(nullptr);
    EXPECT_EQ(player.mConstants.mDekeTime, 5.0f);
}

} // namespace

} // namespace player_config_test
