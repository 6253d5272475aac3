// Score patches: the group by area, the texture by score, the inclusive
// borders, and the travel along a path with and without a loop.
#include <cmath>

#include "game/WaveRecords.h"
#include "game/entities/ScorePatch.h"
#include "player_fixture.h"

namespace score_patch_test {

namespace {

using namespace qor;
using namespace playertest;

// The patch travels in three dimensions toward points on the ice while it
// rides 0.01 above it, so its places are near, not exact.
::testing::AssertionResult Near(const GVec3<float>& a, const GVec3<float>& b)
{
    if (std::fabs(a.x - b.x) < 1e-2f && std::fabs(a.y - b.y) < 1e-2f && a.z == b.z)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.x << " " << a.y << " " << a.z << " is not near " << b.x << " " << b.y
                                         << " " << b.z;
}

class ScorePatch : public playtest::CPlayTest {
protected:
    void SetUp() override
    {
        playtest::CPlayTest::SetUp();
        if (HasFatalFailure()) return;
        mRink = std::make_unique<CPlayfield>(RinkConfig(), nullptr);
        for (GVec3<float> p : {GVec3<float>(10, 20, 0), GVec3<float>(10, 30, 0), GVec3<float>(20, 30, 0)})
            (void)mPath.mPoints.push_back(p);
    }
    void TearDown() override
    {
        mRink.reset();
        playtest::CPlayTest::TearDown();
    }
    // A patch on the path, starting at its first point.
    std::unique_ptr<CScorePatch> OnPath(float speed, bool loop)
    {
        auto patch = std::make_unique<CScorePatch>();
        patch->mPlayfield = mRink.get();
        patch->SetInitialPos(GVec3<float>(10, 20, 0.01f));
        patch->SetPath(&mPath, patch->mPos);
        patch->mSpeed = speed;
        patch->mLoop = loop;
        return patch;
    }
    std::unique_ptr<CPlayfield> mRink;
    TPolyline mPath;
};

TEST_F(ScorePatch, GroupByAreaAndTextureByScore)
{
    struct {
        float mWidth, mDepth;
        const char* mFile;
    } sizes[] = {{6, 4, "graphics/ScoreCorePatches_Red_500_6x4.grp"},
                 {10, 6.99f, "graphics/ScoreCorePatches_Red_500_6x4.grp"},
                 {10, 7, "graphics/ScoreCorePatches_Red_500_10x7.grp"},
                 {13.9f, 14, "graphics/ScoreCorePatches_Red_500_10x7.grp"},
                 {15, 13, "graphics/ScoreCorePatches_Red_500_15x13.grp"}};
    for (const auto& s : sizes) EXPECT_STREQ(PatchGroupFile(s.mWidth, s.mDepth), s.mFile) << s.mWidth;
    struct {
        unsigned mScore, mIndex;
    } scores[] = {{500, 0}, {200, 1}, {300, 2}, {0, 2}, {1000, 2}};
    for (const auto& s : scores) EXPECT_EQ(PatchTextureIndex(s.mScore), s.mIndex) << s.mScore;
}

TEST_F(ScorePatch, BordersCountAsInside)
{
    CScorePatch patch;
    EXPECT_EQ(patch.mRadius, 0.0f);
    EXPECT_FALSE(patch.mTaken);
    EXPECT_TRUE(patch.GetType() == IEntity::HStrNS("cscorepatch"));
    patch.SetPos(GVec3<float>(10, 20, 0.01f));
    patch.mWidth = 4;
    patch.mDepth = 2;
    struct {
        float mX, mY;
        bool mInside;
    } cases[] = {{10, 20, true},       {8, 19, true},       {12, 21, true},   {12, 19, true},
                 {12.001f, 20, false}, {10, 18.99f, false}, {7.9f, 21, false}};
    for (const auto& c : cases) EXPECT_EQ(patch.IsInsidePatch(c.mX, c.mY), c.mInside) << c.mX << " " << c.mY;
}

TEST_F(ScorePatch, TravelsAlongItsPath)
{
    // 40 units per second: 2 per update; 10 units to the next point.
    auto patch = OnPath(40, false);
    patch->Update(qor::MakeStepRecord(50));
    EXPECT_TRUE(Near(patch->mPos, GVec3<float>(10, 22, 0.01f)));
    for (int i = 0; i < 4; ++i) patch->Update(qor::MakeStepRecord(50));
    EXPECT_TRUE(Near(patch->mPos, GVec3<float>(10, 30, 0.01f)));
    EXPECT_EQ(patch->mPathPos, 0.0f) << "not yet closer than a step";
    patch->Update(qor::MakeStepRecord(50)); // on the point: passes it
    EXPECT_EQ(patch->mPathPos, 1.0f);
    for (int i = 0; i < 6; ++i) patch->Update(qor::MakeStepRecord(50));
    EXPECT_TRUE(Near(patch->mPos, GVec3<float>(20, 30, 0.01f)));
    EXPECT_EQ(patch->mPathPos, 2.0f);
    // Without a loop it stays at its last point.
    for (int i = 0; i < 5; ++i) patch->Update(qor::MakeStepRecord(50));
    EXPECT_TRUE(Near(patch->mPos, GVec3<float>(20, 30, 0.01f)));

    // With a loop it travels from the last point back to the first.
    auto looped = OnPath(40, true);
    looped->mPathPos = 2.0f;
    looped->SetPos(GVec3<float>(20, 30, 0.01f));
    looped->Update(qor::MakeStepRecord(50));
    EXPECT_NEAR(looped->mPos.x, 20 - 2 * 10 / std::sqrt(200.0f), 1e-5f);
    EXPECT_NEAR(looped->mPos.y, 30 - 2 * 10 / std::sqrt(200.0f), 1e-5f);

    // Taken, it stops where it is; a restart frees it and puts it back.
    looped->mTaken = true;
    const GVec3<float> at = looped->mPos;
    looped->Update(qor::MakeStepRecord(50));
    EXPECT_EQ(looped->mPos, at);
    looped->Restart();
    EXPECT_FALSE(looped->mTaken);
    EXPECT_TRUE(Near(looped->mPos, GVec3<float>(10, 20, 0.01f)));
    EXPECT_EQ(looped->mPathPos, 0.0f);
}

TEST_F(ScorePatch, TheStepRecordSetsHowFarAndHowLongItMoves)
{
    // 40 units per second from (10, 20) toward (10, 30): the distance is the
    // step's length in seconds times the speed, and the clock is untouched
    // by a patch (it keeps the record for its interpolator).
    struct {
        std::uint32_t mStepMs;
        float mWantY;
    } cases[] = {{50, 22.0f}, {25, 21.0f}, {100, 24.0f}};
    for (const auto& c : cases) {
        auto patch = OnPath(40, false);
        patch->Update(qor::MakeStepRecord(c.mStepMs, 7, 1234));
        EXPECT_NEAR(patch->mPos.y, c.mWantY, 1e-5f) << c.mStepMs;
        EXPECT_EQ(patch->mStep.mStepMs, c.mStepMs);
        EXPECT_EQ(patch->mStep.mStepNumber, 7u);
        EXPECT_EQ(patch->mStep.mClockMs, 1234u);
    }
}

TEST_F(ScorePatch, AStepLongerThanTheLegOvershootsThenAimsOn)
{
    // 300 units per second: 15 per update, past the point 10 away.
    auto patch = OnPath(300, false);
    patch->Update(qor::MakeStepRecord(50));
    EXPECT_TRUE(Near(patch->mPos, GVec3<float>(10, 35, 0.01f)));
    EXPECT_EQ(patch->mPathPos, 1.0f);
    patch->Update(qor::MakeStepRecord(50)); // now toward (20, 30)
    const float d = std::sqrt(100.0f + 25.0f);
    EXPECT_NEAR(patch->mPos.x, 10 + 15 * 10 / d, 1e-4f);
    EXPECT_NEAR(patch->mPos.y, 35 - 15 * 5 / d, 1e-4f);
    // No path: it never moves.
    CScorePatch still;
    still.SetPos(GVec3<float>(5, 5, 0.01f));
    still.mSpeed = 100;
    still.Update(qor::MakeStepRecord(50));
    EXPECT_EQ(still.mPos, GVec3<float>(5, 5, 0.01f));
    // Without an engine nothing is drawn.
    EXPECT_FALSE(still.LoadVisuals(gfxScene(), gfxManager(), TPatchTextures()));
}

} // namespace

} // namespace score_patch_test
