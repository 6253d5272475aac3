// Section "defenders": scaling per step, squared and unsquared bands, the
// attempts and get-up time, the random flags in order, the wave's own
// values, and what a faulty section falls back to.
#include <cstdlib>
#include <string>

#include "defender_fixture.h"
#include "game/GameDocs.h"
#include "game/WaveFile.h"
#include "packed_fixture.h"

namespace defender_constants_test {

namespace {

using namespace defendertest;

// Each test edits the text of kSection, reads it and loads the outcome into a defender, so the
// reader's fallbacks and the scaling in LoadConstants are seen together.
class DefenderConstants : public CDefenderTest {
protected:
    // wantOk is the result expected from the reader. The section is returned even when reading
    // failed, because the tests then look at the values it fell back to.
    TDefenderSection Read(const std::string& text, bool wantOk = true)
    {
        TDefenderSection s;
        EXPECT_EQ(ReadDefenderSection(Doc(text)(HStr("defenders")), s), wantOk) << text;
        return s;
    }
    // kSection with `from` replaced by `to`.
    static std::string Edit(const std::string& from, const std::string& to)
    {
        // Replaces the first occurrence only. Text that is not found fails the test, but the
        // section comes back unchanged and no exception is thrown.
        std::string s = kSection;
        const std::size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    }
};

TEST_F(DefenderConstants, ValuesAreScaledSquaredOrKeptPerKey)
{
    CDefender& d = Add({22, 60, 0});
    // Difficulty 2 takes the last value of each list. Speeds are written per second and kept per
    // step of 50 ms: 8.0 * 0.05 = 0.4 for running, 10.0 * 0.05 = 0.5 for the tackle.
    d.LoadConstants(2, mSection);
    EXPECT_FLOAT_EQ(d.mSpeedRun, 0.4f);
    EXPECT_FLOAT_EQ(d.mSpeedTackle, 0.5f);
    EXPECT_FLOAT_EQ(d.mSpeedFollowLine, 0.2f);
    EXPECT_FLOAT_EQ(d.mSpeedFollowPolyline, 0.3f);
    EXPECT_FLOAT_EQ(d.mSpeedShootGame, 0.15f);
    EXPECT_FLOAT_EQ(d.mSpeedApproachRun, 0.45f);
    EXPECT_FLOAT_EQ(d.mSpeedApproachSprint, 0.6f);
    EXPECT_FLOAT_EQ(d.mSpeedApproachShowboating, 0.55f);
    EXPECT_FLOAT_EQ(d.mSpeedReachArea, 0.3f);
    EXPECT_FLOAT_EQ(d.mDampingFactor, 0.0460517f);
    // A distance of 3.16, squared.
    EXPECT_FLOAT_EQ(d.mMinDistanceToForcePatrolAttackSq, 9.9856f);
    EXPECT_EQ(d.mAttemptsToCheck, 3u) << "2.7 truncated, plus one";
    EXPECT_EQ(d.mAttemptsLeft, 3u);
    // The list value counts seconds on top of 2400 ms: 1.5 gives 2400 + 1500 = 3900, and 0.5, for
    // difficulty 0 below, gives 2900.
    EXPECT_FLOAT_EQ(d.mTimeGetUp, 3900.0f);
    EXPECT_FLOAT_EQ(d.mSpinMinRadiusSq, 4.0f);
    EXPECT_FLOAT_EQ(d.mSpinMaxRadiusSq, 9.0f);
    EXPECT_FLOAT_EQ(d.mDekeMaxRadiusSq, 4.0f);
    EXPECT_FLOAT_EQ(d.mToAreaWhereDefendersCannotCheckSq, 9.0f);
    EXPECT_FLOAT_EQ(d.mToBeKeptWithPlayerSq, 2.25f);
    // The hard-stop band stays as written: it bounds squared distances, so
    // [4, 9] holds a player 2 to 3 units away, as the squared spin band does.
    EXPECT_FLOAT_EQ(d.mHardStopMinRadius, 4.0f);
    EXPECT_FLOAT_EQ(d.mHardStopMaxRadius, 9.0f);
    ASSERT_EQ(d.mChecks.size(), 1u);
    EXPECT_FLOAT_EQ(d.mChecks[0].mSqrDistanceMax, 9.0f);
    EXPECT_FLOAT_EQ(d.mChecks[0].mSqrDistanceMin, 4.0f) << "DistanceMin of difficulty 2, squared";
    // Loading again on the same defender must overwrite everything. The count for difficulty 0 is
    // 0.0, which still makes one attempt.
    d.LoadConstants(0, mSection);
    EXPECT_FLOAT_EQ(d.mTimeGetUp, 2900.0f);
    EXPECT_EQ(d.mAttemptsToCheck, 1u);
    EXPECT_EQ(d.mChecks.size(), 1u) << "a second load replaces the checks";
}

TEST_F(DefenderConstants, PlainKeysCountOnlyAsReals)
{
    // Read expects success here: a plain key of the wrong type, or a missing one as below, takes
    // its default without making the section faulty.
    const TDefenderSection s = Read(Edit(".Speed_Tackle 10.0", ".Speed_Tackle 10") + "");
    CDefender& d = Add({22, 60, 0});
    d.LoadConstants(0, s);
    // The default is scaled like a written value: 0.02 is 0.4 * 0.05, where 10 would have given
    // 0.5.
    EXPECT_FLOAT_EQ(d.mSpeedTackle, 0.02f) << "an integer takes the default, scaled";
    const TDefenderSection none = Read(Edit(".Speed_Run 8.0", ""));
    d.LoadConstants(0, none);
    EXPECT_FLOAT_EQ(d.mSpeedRun, 0.01f);
}

TEST_F(DefenderConstants, FlagsAreDrawnInOrderFromThePlayGenerator)
{
    // Percentages 100, 0 and 50/100 at difficulties 1 and 2: the draws
    // follow the context's sequence.
    CDefender& d = Add({22, 60, 0});
    for (unsigned difficulty : {1u, 2u}) {
        // Seeded twice with the same value: first to read the four draws in order, then to let
        // LoadConstants make them again. Adding a draw there or changing their order would break
        // these expectations.
        mContext.Seed(11);
        const int can = mContext.Draw() % 100, inside = mContext.Draw() % 100, stumble = mContext.Draw() % 100;
        const int check = mContext.Draw();
        mContext.Seed(11);
        d.LoadConstants(difficulty, mSection);
        // Draws run from 0 to 99, so 100 percent always holds and 0 never does, yet each flag
        // still takes its draw and shifts those after it.
        EXPECT_EQ(d.mCanEnterIntoArea, can < 100);
        EXPECT_EQ(d.mCheckInsideArea, inside < 0);
        EXPECT_EQ(d.mStumbleWhenTackle, stumble < (difficulty == 1 ? 50 : 100));
        // The check is chosen by a draw modulo the number of checks; with a single one in the list
        // the index is 0.
        EXPECT_EQ(d.mCurrentCheck, static_cast<unsigned>(check) % 1u);
    }
}

TEST_F(DefenderConstants, WaveValuesReplaceTheLists)
{
    CDefender& d = Add({22, 60, 0});
    d.mHasOwnDifficultyValues = true;
    // Only column 1 is filled, since the load below asks for difficulty 1. Every row gets 1.0,
    // then the attempts get 4.0, which makes 4 + 1 = 5.
    for (auto& row : d.mDifficultyValues) row[1] = 1.0f;
    d.mDifficultyValues[eRowAttemptsToCheck][1] = 4.0f;
    d.LoadConstants(1, mSection);
    EXPECT_EQ(d.mAttemptsToCheck, 5u);
    EXPECT_FLOAT_EQ(d.mTimeGetUp, 3400.0f);
    // The wave's value is scaled like the section's, 1.0 * 0.05.
    EXPECT_FLOAT_EQ(d.mSpeedApproachRun, 0.05f);
    EXPECT_FLOAT_EQ(d.mSpeedRun, 0.4f) << "the plain keys still come from the section";
    // The checks are not among the wave's values: 2.25 is the section's DistanceMin of 1.5,
    // squared.
    EXPECT_FLOAT_EQ(d.mChecks[0].mSqrDistanceMin, 2.25f);
}

TEST_F(DefenderConstants, FaultySectionsAreReportedAndFallBack)
{
    struct {
        const char* mName;
        std::string mText;
        const char* mReport;
    } cases[] = {
        {"short list", Edit("[ 0.5 1.0 1.5 ]", "[ 0.5 ]"), "Time_GetUp"},
        {"missing list", Edit(".Time_GetUp [ 0.5 1.0 1.5 ]", ""), "Time_GetUp"},
        {"list of strings", Edit("[ 0.5 1.0 1.5 ]", "[ \"a\" \"b\" \"c\" ]"), "Time_GetUp"},
        {"list as a dictionary", Edit("[ 0.5 1.0 1.5 ]", "{ .a 1.0 }"), "Time_GetUp"},
    };
    for (const auto& c : cases) {
        // Set up before Read so that it catches what the reader reports.
        playtest::CLogCapture log;
        const TDefenderSection s = Read(c.mText, false);
        EXPECT_TRUE(log.Has({"defenders", c.mReport})) << c.mName;
        // The whole row must be the default, also for the short list, whose one value is not mixed
        // with defaults for the rest.
        for (unsigned d = 0; d < 3; ++d)
            EXPECT_FLOAT_EQ(s.mRows[eRowGetUpTime][d], DefenderRowDefault(eRowGetUpTime, d)) << c.mName;
    }
    // Whole numbers are read by their node type, not their bits.
    const TDefenderSection ints = Read(Edit("[ 0.5 1.0 1.5 ]", "[ 1 2 3 ]"));
    EXPECT_FLOAT_EQ(ints.mRows[eRowGetUpTime][2], 3.0f);
    // A difficulty beyond hardcore reads hardcore.
    CDefender& d = Add({22, 60, 0});
    // 3900 is the value of difficulty 2, so 7 was cut down to the last column instead of reading
    // past it.
    d.LoadConstants(7, mSection);
    EXPECT_FLOAT_EQ(d.mTimeGetUp, 3900.0f);
}

TEST_F(DefenderConstants, WithoutChecksADefenderNeverChecks)
{
    // An empty list, an entry without its DistanceMin, a number in place of the list, and no key
    // at all. Each must be reported and must leave no check behind.
    for (const char* checks : {".checks [ ]", ".checks [ { .Type 0.0 .DistanceMax 3.0 } ]", ".checks 4.0", ""}) {
        playtest::CLogCapture log;
        const TDefenderSection s =
            Read(Edit(".checks [ { .Type 0.0 .DistanceMax 3.0 .DistanceMin [ 1.0 1.5 2.0 ] } ]", checks), false);
        EXPECT_TRUE(log.Has({"defenders.checks"})) << checks;
        CDefender& d = Add({22, 34, 0});
        d.LoadConstants(0, s);
        EXPECT_FALSE(d.HasCheck()) << checks;
        EXPECT_EQ(d.GetSqrCheckRadius(), 0.0f);
        // The check is otherwise picked by a draw modulo the number of checks, which must not be
        // computed for a count of zero.
        d.Restart();
        EXPECT_FALSE(d.HasCheck()) << "a restart draws no check from an empty list";
        // Right behind the player, within any radius: the chase never
        // starts an attempt.
        d.mPath = nullptr;
        d.SetState(HS_Skate);
        mPlayer->SetState(HS_Skate);
        // Twenty steps of 50 ms, one second of chase, with the state looked at after each one.
        for (int i = 0; i < 20; ++i) {
            d.Update(qor::MakeStepRecord(50));
            EXPECT_NE(d.mState, HS_Check) << checks;
        }
    }
}

} // namespace

namespace {

using namespace defendertest;
using PackedDefenders = TPlayerTest<playtest::CPackedData>;

// Runs on the packed game data instead of kSection, so it guards the values themselves: the
// section must read without a single report, and a chasing defender must be faster than the
// player.
TEST_F(PackedDefenders, TheShippedSectionIsCompleteAndCatchesARunningPlayer)
{
    TDefenderSection s;
    playtest::CLogCapture log;
    ASSERT_TRUE(ReadDefenderSection(LoadGameConfigSection(&mResManager, "defenders"), s));
    EXPECT_TRUE(log.mLines.empty());
    EXPECT_EQ(s.mChecks.size(), 2u);
    // Loaded for the same 50 ms step, so these speeds are already per step, while the rows of the
    // section are still per second and need the factor 0.05 below.
    const TPlayerConstants p = LoadPlayerConstants(&mResManager, qor::MakeStepRecord(50));
    for (unsigned d = 0; d < 3; ++d) {
        // Strictly greater, at each difficulty: at equal speed a defender behind the player would
        // never close the gap.
        EXPECT_GT(s.mRows[eRowApproachWhenRun][d] * 0.05f, p.mRunSpeed) << d;
        EXPECT_GT(s.mRows[eRowApproachWhenSprint][d] * 0.05f, p.mSprintSpeed) << d;
    }
}

} // namespace

} // namespace defender_constants_test
