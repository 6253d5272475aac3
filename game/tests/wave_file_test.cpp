// Wave files: every read kind, the wave-time rules, defenders, patches,
// barriers, shot areas with the goalkeeper's values, paths, and the
// entities a damaged file refuses.
#include "GIDs/GameGID.h"
#include "game/WaveFile.h"
#include "play_fixture.h"

namespace {

using playtest::HStr;
using qor::TWaveData;

// Shared by the tests below: each builds entity text with the helpers, has Read parse it into a
// fresh TWaveData and checks the fields. The helpers only join strings, so a value is an integer,
// a real or text purely by how the test spells it, and much of what is tested depends on that
// spelling.
class WaveFile : public playtest::CPlayTest {
protected:
    // A document of the given entities, each "name { ... }".
    TWaveData Read(const std::string& entities, bool expectOk = true)
    {
        TWaveData wave;
        // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a
        // value. The wave is returned even after a refusal, which lets the tests of damaged files
        // look at what was still read.
        EXPECT_EQ(qor::ReadWaveFile(Doc("{ .Layers [] .Entities { " + entities + " } }"), "test.wave", wave), expectOk)
            << entities;
        return wave;
    }
    // The primitive and data texts go in as they are, so callers write the quotes of text values
    // themselves. Both blocks are written even when empty, and the trailing space lets entities be
    // joined with +. For example ("w", "wave", "", ".wavetime 30.0") gives .w with archetype
    // "wave", an empty Primitive and the one value in Data.
    static std::string Entity(const char* name, const char* archetype, const std::string& primitive,
                              const std::string& data)
    {
        return std::string(".") + name + " { .Archetype \"" + archetype + "\" .Primitive { " + primitive +
               " } .Data { " + data + " } } ";
    }
    // A defender the reader accepts with no extra text; extra is added at the end of its Data
    // block, so a test names only the values it is about.
    static std::string Defender(const char* name, const std::string& extra = "")
    {
        return Entity(name, "defenders", ".Position [3.0 4.0]",
                      ".awarenessRadius 8.0 .interceptionRadius 2.0 .patrolPath \"loop\" " + extra);
    }
    // The position is the centre of the rectangle, not its corner. Pass different names when one
    // document holds two areas.
    static std::string ShotArea(const char* archetype, const std::string& extra, const char* name = "area")
    {
        return Entity(name, archetype, ".Position [10.0 20.0] .Width 4.0 .Depth 2.0",
                      ".score 100 .initialTargetSize 20 .targetMoveSpeed 1.5 .cursorMoveSpeed 2.5 .targetMoveNoise 3 " +
                          extra);
    }
};

TEST_F(WaveFile, WaveTimeRules)
{
    const struct {
        const char* name;
        std::string entities;
        // Expected time in milliseconds; the file gives seconds, so 12.5 becomes 12500. Without a
        // wave entity the time is 25000, while a wave entity lacking a usable time gives 250, so
        // the two defaults must not be merged.
        std::uint32_t ms;
    } cases[] = {
        {"no wave entity", "", 25000},
        {"a real", Entity("w", "wave", "", ".wavetime 30.0"), 30000},
        {"an integer counts as absent", Entity("w", "wave", "", ".wavetime 30"), 250},
        {"absent", Entity("w", "wave", "", ""), 250},
        {"negative", Entity("w", "wave", "", ".wavetime -2.0"), 0},
        {"the last one counts", Entity("a", "wave", "", ".wavetime 10.0") + Entity("b", "wave", "", ".wavetime 12.5"),
         12500},
        {"capitalised archetype is skipped", Entity("w", "Wave", "", ".wavetime 30.0"), 25000},
    };
    // Read expects success here, so an integer, a missing or a negative time and an unknown
    // archetype are all accepted without the file counting as damaged.
    for (const auto& c : cases) EXPECT_EQ(Read(c.entities).mWaveTime, c.ms) << c.name;
    TWaveData none;
    // Called directly because Read would wrap the text in an Entities block, and this case is a
    // document that has none. That is still a success with the default time.
    EXPECT_TRUE(qor::ReadWaveFile(Doc("{ .Other 1 }"), "empty.wave", none));
    EXPECT_EQ(none.mWaveTime, 25000u);
    EXPECT_TRUE(none.mDefenders.empty() && none.mShootAreas.empty() && none.mPaths.empty());
}

TEST_F(WaveFile, DefenderValuesAndDifficultyRows)
{
    // One row of each kind: too few reals, integers in place of reals, reals to be made whole, and
    // a complete row of reals.
    const TWaveData wave = Read(Defender(
        "d", ".Probability_CanEnterIntoArea [1.0 2.0] .Speed_ReachArea [1 2 3] .Counter_AttemptsToCheck [2.7 -1.0 4.0] "
             ".Time_GetUp [3.0 3.5 4.0] .Boolean_DifficultyValuesCustomized 1.0"));
    // ASSERT, because the next line takes element 0 and would read past an empty list.
    ASSERT_EQ(wave.mDefenders.size(), 1u);
    const qor::TWaveDefender& d = wave.mDefenders[0];
    EXPECT_EQ(d.mPosition, qor::GVec3<float>(3, 4, 0));
    EXPECT_FLOAT_EQ(d.mAwarenessRadius, 8.0f);
    EXPECT_FLOAT_EQ(d.mInterceptionRadius, 2.0f);
    // The file says "loop", so this also holds that names compare without regard to case.
    EXPECT_EQ(d.mPatrolPath, HStr("LOOP"));
    EXPECT_TRUE(d.mHasOwnDifficultyValues);
    // Two reals keep the hardcore default; integers take every default.
    const float* enter = d.mDifficultyValues[qor::eRowCanEnterIntoArea];
    // The row is filled number by number: 1 and 2 come from the file, and the third, which the
    // file leaves out, stays at 100.
    EXPECT_EQ((std::vector<float>{enter[0], enter[1], enter[2]}), (std::vector<float>{1, 2, 100}));
    const float* reach = d.mDifficultyValues[qor::eRowReachAreaSpeed];
    EXPECT_EQ((std::vector<float>{reach[0], reach[1], reach[2]}), (std::vector<float>{9, 10, 10}));
    // Attempts are whole numbers, never negative.
    EXPECT_EQ(d.AttemptsToCheck(0), 2u);
    // The row was [2.7 -1.0 4.0]: 2.7 is cut to 2, not rounded to 3, and -1.0 becomes 0 instead of
    // wrapping to a huge unsigned number.
    EXPECT_EQ(d.AttemptsToCheck(1), 0u);
    EXPECT_EQ(d.AttemptsToCheck(2), 4u);
    EXPECT_FLOAT_EQ(d.mDifficultyValues[qor::eRowGetUpTime][1], 3.5f);
    // Every other row keeps its defaults.
    EXPECT_FLOAT_EQ(d.mDifficultyValues[qor::eRowApproachWhenRun][0], 7.8f);
    EXPECT_FLOAT_EQ(d.mDifficultyValues[qor::eRowHardStopMinRadius][2], 1.58f);
    EXPECT_FLOAT_EQ(d.mDifficultyValues[qor::eRowStumbleWhenTackle][1], 50.0f);
}

TEST_F(WaveFile, FlagIsOnlyTheReal1)
{
    const struct {
        const char* value;
        bool flag;
    } cases[] = {{"1.0", true}, {"1", false}, {"+1", false}, {"2.0", false}, {"true", false}, {"\"1.0\"", false}};
    for (const auto& c : cases) {
        // A value that doesn't set the flag isn't damage: Read still expects success and the
        // defender is kept.
        const TWaveData wave = Read(Defender("d", std::string(".Boolean_DifficultyValuesCustomized ") + c.value));
        ASSERT_EQ(wave.mDefenders.size(), 1u) << c.value;
        EXPECT_EQ(wave.mDefenders[0].mHasOwnDifficultyValues, c.flag) << c.value;
    }
    EXPECT_FALSE(Read(Defender("d")).mDefenders[0].mHasOwnDifficultyValues) << "absent";
}

TEST_F(WaveFile, SixDefendersAtMost)
{
    std::string eight;
    for (int i = 0; i < 8; ++i) eight += Defender(("d" + std::to_string(i)).c_str());
    // The surplus defenders are dropped without failing the read. Only the number kept is checked,
    // not which ones.
    EXPECT_EQ(Read(eight).mDefenders.size(), 6u);
}

TEST_F(WaveFile, ScorePatchesWithPlainConversions)
{
    const TWaveData wave = Read(Entity("p", "scorePatches", ".Position [5.0 6.0] .Width 2 .Depth 3.0",
                                       ".score 250.7 .movementPath \"Lane\" .speed 4 .doMoveLoop \"true\"") +
                                Entity("q", "scorePatches", ".Position [1.0 1.0] .Width 1.0 .Depth 1.0",
                                       ".score -4 .movementPath \"Lane\" .speed 1.0 .doMoveLoop \"False\""));
    ASSERT_EQ(wave.mScorePatches.size(), 2u);
    const qor::TWaveScorePatch& p = wave.mScorePatches[0];
    EXPECT_FLOAT_EQ(p.mWidth, 2.0f) << "an integer where a real is required is converted";
    EXPECT_FLOAT_EQ(p.mDepth, 3.0f);
    // The file gives two numbers; the reader supplies the height of 0.01, where a defender's
    // position gets 0.
    EXPECT_EQ(p.mPosition, qor::GVec3<float>(5, 6, 0.01f));
    EXPECT_EQ(p.mScore, 250u) << "a real where an unsigned is required is truncated";
    EXPECT_EQ(p.mMovementPath, HStr("lane"));
    EXPECT_FLOAT_EQ(p.mSpeed, 4.0f);
    EXPECT_TRUE(p.mLoop) << "compared as a case-insensitive name";
    EXPECT_EQ(wave.mScorePatches[1].mScore, 0u) << "a negative integer as unsigned is 0, not its bits";
    EXPECT_FALSE(wave.mScorePatches[1].mLoop);
}

TEST_F(WaveFile, BarriersAreClosedByTheirFirstPoint)
{
    const TWaveData wave = Read(Entity("b", "barriers", ".Points [[0.0 0.0] [4.0 0.0] [4 3.0]]", "") +
                                Entity("one", "barriers", ".Points [[2.0 2.0]]", ""));
    ASSERT_EQ(wave.mBarriers.size(), 2u);
    const auto& ring = wave.mBarriers[0].mPoints;
    // Three points in the file make four, the last a copy of the first. A single point likewise
    // becomes two equal ones.
    ASSERT_EQ(ring.size(), 4u);
    EXPECT_EQ(ring[2], qor::GVec3<float>(4, 3, 0));
    EXPECT_EQ(ring[3], ring[0]);
    // The entity's own name, "b", is not carried over to the barrier.
    EXPECT_TRUE(wave.mBarriers[0].mName.IsEmpty());
    ASSERT_EQ(wave.mBarriers[1].mPoints.size(), 2u);
    EXPECT_EQ(wave.mBarriers[1].mPoints[1], qor::GVec3<float>(2, 2, 0));
}

TEST_F(WaveFile, ShotAreasWithDefaultsAndTheGoalkeeper)
{
    // The three archetypes must read alike, so the same checks run on each.
    for (const char* archetype : {"shotAreas", "shotAreas2", "shotAreas3"}) {
        const TWaveData wave = Read(ShotArea(archetype, ""));
        ASSERT_EQ(wave.mShootAreas.size(), 1u) << archetype;
        const qor::TShootArea& a = wave.mShootAreas[0];
        // Half the size is taken off the centre: 10 - 4 / 2 = 8 here, and 20 - 2 / 2 = 19 for y.
        EXPECT_FLOAT_EQ(a.mMinX, 8.0f);
        EXPECT_FLOAT_EQ(a.mMinY, 19.0f);
        EXPECT_FLOAT_EQ(a.mWidth, 4.0f);
        EXPECT_FLOAT_EQ(a.mDepth, 2.0f);
        EXPECT_EQ(a.mScore, 100u);
        EXPECT_EQ(a.mInitialTargetPos, 50u);
        EXPECT_EQ(a.mInitialTargetSize, 20u);
        EXPECT_EQ(a.mInitialTrickShotPos, 50u);
        EXPECT_EQ(a.mInitialTrickShotSize, 5u);
        EXPECT_FLOAT_EQ(a.mTargetMoveSpeed, 1.5f);
        EXPECT_FLOAT_EQ(a.mTrickShotMoveSpeed, 0.0f);
        EXPECT_FLOAT_EQ(a.mCursorMoveSpeed, 2.5f);
        EXPECT_FLOAT_EQ(a.mTargetMoveNoise, 3.0f);
        EXPECT_EQ(a.mTrickShotMoveNoise, 0u);
        EXPECT_FLOAT_EQ(a.mSaveProbability, 0.0f);
        // Reading creates no scene object; GenerateShootAreaVisuals does that later.
        EXPECT_FALSE(a.mVisual.IsOk());
        const qor::TWaveGoalkeeper& k = wave.mGoalkeeper;
        EXPECT_EQ((std::vector<float>(k.mWaveStopChance, k.mWaveStopChance + 3)), (std::vector<float>{0, 50, 100}));
        EXPECT_EQ((std::vector<float>(k.mWaveSprintChance, k.mWaveSprintChance + 3)), (std::vector<float>{0, 50, 100}));
        EXPECT_FLOAT_EQ(k.mWaveApproachSpeed, 0.1f);
        EXPECT_FALSE(k.mUseWaveValues);
        EXPECT_TRUE(k.mEnabled);
    }
    // Given values; an unsigned written as a real counts as absent.
    const TWaveData given =
        Read(ShotArea("shotAreas", ".initialTargetPos 30 .initialTrickShotPos 12.0 "
                                   ".initialTrickShotSize 9 .trickShotMoveSpeed 0.5 "
                                   ".trickShotMoveNoise 2 .saveProbability 0.25 "
                                   ".stopProbability [5.0 6.0 7.0] .difficultyvaluescustomized 1.0"));
    const qor::TShootArea& a = given.mShootAreas[0];
    EXPECT_EQ(a.mInitialTargetPos, 30u);
    // The file says 12.0, yet the default of 50 stands. A score patch's score is converted instead
    // (250.7 gives 250), so the two kinds of read can't be swapped.
    EXPECT_EQ(a.mInitialTrickShotPos, 50u);
    EXPECT_EQ(a.mInitialTrickShotSize, 9u);
    EXPECT_FLOAT_EQ(a.mTrickShotMoveSpeed, 0.5f);
    EXPECT_EQ(a.mTrickShotMoveNoise, 2u);
    EXPECT_FLOAT_EQ(a.mSaveProbability, 0.25f);
    EXPECT_FLOAT_EQ(given.mGoalkeeper.mWaveStopChance[2], 7.0f);
    EXPECT_TRUE(given.mGoalkeeper.mUseWaveValues);
}

TEST_F(WaveFile, TheLastShotAreaDecidesTheGoalkeeper)
{
    const TWaveData speed = Read(ShotArea("shotAreas", ".goalieSpeed 0.5", "a1") + ShotArea("shotAreas2", "", "a2"));
    EXPECT_FLOAT_EQ(speed.mGoalkeeper.mWaveApproachSpeed, 0.1f) << "the second area writes the default";
    // The order matters: the area that switches the goalkeeper off comes first, so a plain
    // last-one-wins rule would leave him enabled.
    const TWaveData off = Read(ShotArea("shotAreas", ".goalkeeperEnabled 0.0", "a1") +
                               ShotArea("shotAreas", ".goalkeeperEnabled 1.0", "a2"));
    EXPECT_FALSE(off.mGoalkeeper.mEnabled) << "once off, off for the wave";
    EXPECT_EQ(off.mShootAreas.size(), 2u);
}

TEST_F(WaveFile, PathsNamedAndClosedExactly)
{
    const TWaveData wave = Read(
        Entity("a", "path", ".Points [[1.0 2.0 0.0] [3.0 4.0 0.5]] .Closed \"True\"", ".ID \"Loop\"") +
        Entity("b", "path", ".Closed \"true\"", ".ID \"open\"") + Entity("c", "Path", ".Closed \"True\"", ".ID \"x\""));
    ASSERT_EQ(wave.mPaths.size(), 2u) << "\"Path\" is not an archetype";
    // A path takes its name from .ID, not from the entity, which is called "a" here.
    EXPECT_EQ(wave.mPaths[0].mName, HStr("LOOP"));
    EXPECT_TRUE(wave.mPaths[0].mClosed);
    ASSERT_EQ(wave.mPaths[0].mPoints.size(), 2u);
    EXPECT_EQ(wave.mPaths[0].mPoints[1], qor::GVec3<float>(3, 4, 0.5f));
    EXPECT_FALSE(wave.mPaths[1].mClosed) << "\"true\" is not \"True\"";
    EXPECT_TRUE(wave.mPaths[1].mPoints.empty()) << "no points is allowed for a path";
}

TEST_F(WaveFile, DamagedEntitiesAreRefusedNamedAndNeverReadPast)
{
    const struct {
        const char* name;
        std::string entity;
        // The key the log message must name, beside the file and the entity.
        const char* key;
    } cases[] = {
        {"text where a real is required",
         Entity("bad", "defenders", ".Position [3.0 4.0]",
                ".awarenessRadius \"far\" .interceptionRadius 2.0 .patrolPath \"p\""),
         "awarenessRadius"},
        {"missing patrol path",
         Entity("bad", "defenders", ".Position [3.0 4.0]", ".awarenessRadius 1.0 .interceptionRadius 2.0"),
         "patrolPath"},
        {"patrol path as an id",
         Entity("bad", "defenders", ".Position [3.0 4.0]",
                ".awarenessRadius 1.0 .interceptionRadius 2.0 .patrolPath p"),
         "patrolPath"},
        {"short position",
         Entity("bad", "shotAreas", ".Position [10.0] .Width 4.0 .Depth 2.0",
                ".score 1 .initialTargetSize 2 .targetMoveSpeed 1.0 .cursorMoveSpeed 1.0 "
                ".targetMoveNoise 1"),
         "Position"},
        {"missing score",
         Entity("bad", "scorePatches", ".Position [1.0 1.0] .Width 1.0 .Depth 1.0",
                ".movementPath \"m\" .speed 1.0 .doMoveLoop \"true\""),
         "score"},
        {"barrier without points", Entity("bad", "barriers", ".Points []", ""), "Points"},
        {"barrier point of one number", Entity("bad", "barriers", ".Points [[1.0 2.0] [3.0]]", ""), "Points"},
        {"path point of two numbers", Entity("bad", "path", ".Points [[1.0 2.0]] .Closed \"True\"", ".ID \"x\""),
         "Points"},
        {"no archetype", ".bad { .Data { } }", "Archetype"},
    };
    for (const auto& c : cases) {
        // Made anew for each case and before the read, so the message found belongs to this case.
        playtest::CLogCapture log;
        // The wave entity follows the bad one on purpose: its 5000 ms shows that reading went on,
        // since stopping early would leave 25000.
        const TWaveData wave = Read(c.entity + Entity("w", "wave", "", ".wavetime 5.0"), false);
        EXPECT_TRUE(log.Has({"test.wave", "\"bad\"", c.key})) << c.name;
        // A refused entity must leave nothing behind, not even a half-filled element.
        EXPECT_TRUE(wave.mDefenders.empty() && wave.mShootAreas.empty() && wave.mScorePatches.empty() &&
                    wave.mBarriers.empty() && wave.mPaths.empty())
            << c.name;
        EXPECT_EQ(wave.mWaveTime, 5000u) << c.name << ": the rest of the file is read";
    }
    // A refused shot area leaves the goalkeeper's values alone.
    const TWaveData keeper =
        Read(ShotArea("shotAreas", ".goalieSpeed 0.7") + Entity("bad", "shotAreas", ".Width 1.0", ".goalieSpeed 0.9"),
             false);
    // The bad area comes last and would set 0.9 if its values were written before the whole entity
    // had been checked.
    EXPECT_FLOAT_EQ(keeper.mGoalkeeper.mWaveApproachSpeed, 0.7f);
}

} // namespace
