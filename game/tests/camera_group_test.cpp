// Camera groups: the order of the records by condition, the start camera,
// timed stays, named and random hand-overs, and forced changes.
#include <limits>
#include <set>
#include <string>

#include "game/BrevinarCameraGroup.h"
#include "play_fixture.h"

namespace {

using G = qor::CBrevinarCameraGroup;
using playtest::HStr;

class CameraGroup : public playtest::CPlayTest {
protected:
    void SetUp() override
    {
        playtest::CPlayTest::SetUp();
        mContext.Seed(11u);
    }
    static std::string Names(const G& g)
    {
        std::string s;
        for (const G::TCamera& c : g.mCameraRecords) s += std::string(c.mName.c_str()) + " ";
        return s;
    }
    static bool Add(G& g, const char* name, const char* cond, const char* next = "Random", float time = 1.0f)
    {
        return g.AddCamera(HStr(name), time, HStr(next), HStr(cond), 0, HStr("None"));
    }
    static std::string Current(G& g) { return g.GetCurrentCamera()->mName.c_str(); }
};

TEST_F(CameraGroup, RecordsStandTogetherByConditionLastAddedFirst)
{
    G g(HStr("g"), &mContext);
    ASSERT_TRUE(Add(g, "A", "None"));
    ASSERT_TRUE(Add(g, "B", "None"));
    ASSERT_TRUE(Add(g, "C", "NearWalls"));
    ASSERT_TRUE(Add(g, "D", "None"));
    ASSERT_TRUE(Add(g, "E", "Whatever")); // counts as None
    EXPECT_FALSE(Add(g, "B", "Shoot"));   // a name already held
    EXPECT_EQ(Names(g), "E D B A C ");
    ASSERT_TRUE(g.AddCamera(HStr("F"), 1.0f, HStr("Random"), HStr("FarWalls"), 30, HStr("Check")));
    EXPECT_EQ(g.mCameraRecords[5].mActivationCondition, G::FarWalls);
    EXPECT_EQ(g.mCameraRecords[5].mVibrationTime, 30u);
    EXPECT_EQ(g.mCameraRecords[5].mActiveVibration, G::eVibrationCheck);
    unsigned int start = 9, count = 9;
    g.GetRangeOfCamerasAndStartPosition(G::NearWalls, start, count);
    EXPECT_EQ(start, 4u);
    EXPECT_EQ(count, 1u);
    g.GetRangeOfCamerasAndStartPosition(G::Shoot, start, count);
    EXPECT_EQ(start, 6u);
    EXPECT_EQ(count, 0u);
    G empty(HStr("e"), &mContext);
    empty.GetRangeOfCamerasAndStartPosition(G::None, start, count);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(count, 0u);
}

TEST_F(CameraGroup, AConditionWithoutCamerasFallsBackToIndexZeroEveryFrame)
{
    G g(HStr("g"), &mContext);
    ASSERT_TRUE(Add(g, "A", "None"));
    ASSERT_TRUE(Add(g, "B", "None"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(g.Update(50, G::NearWalls));
        EXPECT_EQ(g.mCurrentIndex, 0);
        EXPECT_EQ(g.mElapsed, 0u);
    }
}

TEST_F(CameraGroup, StartCameraNamedRandomOrMissing)
{
    G g(HStr("g"), &mContext);
    ASSERT_TRUE(Add(g, "A", "NearWalls"));
    ASSERT_TRUE(Add(g, "B", "None"));
    ASSERT_TRUE(Add(g, "C", "None")); // order: A, C, B
    g.mStartCamera = HStr("B");
    EXPECT_EQ(Current(g), "B");
    G missing(HStr("m"), &mContext);
    ASSERT_TRUE(Add(missing, "A", "None", "Nowhere"));
    ASSERT_TRUE(Add(missing, "B", "NearWalls"));
    missing.mStartCamera = HStr("A"); // not a camera of condition NearWalls
    EXPECT_FALSE(missing.Update(0, G::NearWalls));
    EXPECT_EQ(missing.mCurrentIndex, 0);
    std::set<std::string> drawn;
    for (int i = 0; i < 40; ++i) {
        g.mCurrentIndex = -1;
        g.mStartCamera = HStr("");
        drawn.insert(Current(g));
    }
    EXPECT_EQ(drawn, (std::set<std::string>{"B", "C"}));
}

TEST_F(CameraGroup, ACameraStaysWhileItsTimeIsNotExceeded)
{
    G g(HStr("g"), &mContext);
    ASSERT_TRUE(Add(g, "A", "None", "B", 0.1f));
    ASSERT_TRUE(Add(g, "B", "None", "A", 2.0f));
    g.mStartCamera = HStr("A");
    (void)g.GetCurrentCamera();
    std::string trace;
    for (int i = 0; i < 4; ++i) trace += g.Update(50, G::None) ? "S" : "-";
    // 0, 50, 100 ms do not exceed 100; the fourth update switches.
    EXPECT_EQ(trace, "---S");
    EXPECT_EQ(Current(g), "B");
    EXPECT_EQ(g.mElapsed, 0u);
    EXPECT_EQ(g.mPreviousIndex, 1);
    g.mElapsed = 2000;
    EXPECT_FALSE(g.HasFinishedCamera());
    EXPECT_FALSE(g.Update(50, G::None));
    EXPECT_TRUE(g.HasFinishedCamera());
    EXPECT_TRUE(g.Update(50, G::None));
    EXPECT_EQ(Current(g), "A");
}

TEST_F(CameraGroup, AnIndexOutsideTheListIsNeverReadAndStartsTheRunAgain)
{
    G g(HStr("g"), &mContext);
    ASSERT_TRUE(Add(g, "A", "NearWalls", "B", 5.0f));
    ASSERT_TRUE(Add(g, "B", "None", "C", 5.0f));
    ASSERT_TRUE(Add(g, "C", "None", "B", 5.0f)); // order: A, C, B; the None run starts at 1
    for (const int index : {-2, -1000, std::numeric_limits<int>::min(), 3, 4, 1000, std::numeric_limits<int>::max()}) {
        g.mCurrentIndex = index;
        g.mElapsed = 70;
        EXPECT_TRUE(g.Update(50, G::None)) << index;
        EXPECT_EQ(g.mCurrentIndex, 1) << index;
        EXPECT_EQ(g.mElapsed, 0u) << index;
        EXPECT_FALSE(g.Update(50, G::None)) << index; // and the camera then stays
        EXPECT_EQ(g.mElapsed, 50u) << index;
    }
}

TEST_F(CameraGroup, UnknownNextCameraKeepsTheCurrentOneAndRestartsItsTime)
{
    G g(HStr("g"), &mContext);
    ASSERT_TRUE(Add(g, "A", "None", "Nowhere", 0.0f));
    (void)g.GetCurrentCamera();
    EXPECT_FALSE(g.Update(50, G::None)); // 0 ms is not more than 0
    EXPECT_FALSE(g.Update(50, G::None)); // switch attempted: no such camera
    EXPECT_EQ(g.mElapsed, 0u);
    EXPECT_EQ(Current(g), "A");
}

TEST_F(CameraGroup, RandomHandOvers)
{
    // A single camera of the condition keeps itself and reports a switch.
    G one(HStr("one"), &mContext);
    ASSERT_TRUE(Add(one, "A", "None", "Random", 0.0f));
    (void)one.GetCurrentCamera();
    one.ForceCameraChange();
    EXPECT_EQ(one.mElapsed, 1u);
    EXPECT_TRUE(one.Update(50, G::None));
    EXPECT_EQ(one.mCurrentIndex, 0);

    // Never the current camera; off None never the previous one either.
    for (const char* cond : {"None", "Shoot"}) {
        G g{HStr(cond), &mContext};
        for (const char* n : {"A", "B", "C"}) ASSERT_TRUE(Add(g, n, cond, "Random", 0.0f));
        const G::EActivationCondition c = G::ConditionFromName(HStr(cond));
        (void)g.Update(0, c);
        bool sawPrevious = false;
        for (int i = 0; i < 60; ++i) {
            const int current = g.mCurrentIndex, previous = g.mPreviousIndex;
            g.ForceCameraChange();
            ASSERT_TRUE(g.Update(50, c));
            EXPECT_NE(g.mCurrentIndex, current);
            if (c != G::None && previous >= 0) EXPECT_NE(g.mCurrentIndex, previous) << cond;
            sawPrevious = sawPrevious || g.mCurrentIndex == previous;
        }
        EXPECT_EQ(sawPrevious, c == G::None) << cond;
    }

    // Two cameras off None: avoiding both is impossible, so only the
    // current one is avoided and the hand-over still happens.
    G two(HStr("two"), &mContext);
    ASSERT_TRUE(Add(two, "A", "Shoot", "Random", 0.0f));
    ASSERT_TRUE(Add(two, "B", "Shoot", "Random", 0.0f));
    (void)two.Update(0, G::Shoot);
    for (int i = 0; i < 6; ++i) {
        const int current = two.mCurrentIndex;
        two.ForceCameraChange();
        ASSERT_TRUE(two.Update(50, G::Shoot));
        EXPECT_EQ(two.mCurrentIndex, 1 - current);
    }
}

TEST_F(CameraGroup, AChangedConditionSwitchesThroughTheCurrentNextCamera)
{
    G g(HStr("g"), &mContext);
    ASSERT_TRUE(Add(g, "A", "None", "C", 100.0f));
    ASSERT_TRUE(Add(g, "B", "NearWalls", "A", 100.0f));
    ASSERT_TRUE(Add(g, "C", "NearWalls", "A", 100.0f)); // order: A, C, B
    (void)g.Update(0, G::None);
    EXPECT_TRUE(g.Update(50, G::NearWalls));
    EXPECT_EQ(Current(g), "C");
}

TEST_F(CameraGroup, NamedHandOversFindTheNamedCameraOfTheConditionAsTheListGrows)
{
    // Each addition moves the records behind it; a hand-over still reaches
    // the camera named, and only when it belongs to the condition reported.
    G g(HStr("g"), &mContext);
    ASSERT_TRUE(Add(g, "A", "None", "B", 0.0f));
    ASSERT_TRUE(Add(g, "B", "None", "S", 0.0f));
    ASSERT_TRUE(Add(g, "S", "Shoot", "A", 0.0f));
    ASSERT_TRUE(Add(g, "C", "None", "A", 0.0f));
    ASSERT_EQ(Names(g), "C B A S ");
    g.mStartCamera = HStr("A");
    ASSERT_EQ(Current(g), "A");
    const struct {
        G::EActivationCondition condition;
        bool switched;
        const char* current;
    } steps[] = {
        {G::None, true, "B"},   // named, in the run
        {G::None, false, "B"},  // S is not a camera of None: B stays
        {G::Shoot, true, "S"},  // the condition changed: B's next is of Shoot
        {G::Shoot, false, "S"}, // A is not a camera of Shoot
        {G::None, true, "A"},
    };
    for (const auto& step : steps) {
        g.ForceCameraChange();
        EXPECT_EQ(g.Update(50, step.condition), step.switched) << step.current;
        EXPECT_EQ(Current(g), step.current);
        EXPECT_EQ(g.mElapsed, 0u);
    }
}

} // namespace
