// The opponents inside the game module: the goalkeeper and the pool of
// defenders made by loading, what a wave takes from them, what a wave
// change gives back, and what the play update tells them.
#include <gtest/gtest.h>

#include <cmath>

#include "game/BrevinarDefenderManager.h"
#include "game/entities/Defender.h"
#include "game/entities/GoalKeeper.h"
#include "game_module_fixture.h"
#include "play_test_access.h"

namespace gametest {
namespace {

// Three defenders: two naming a path written after them in another letter
// case, one naming none; a shot area that keeps the goalkeeper out.
const char* const kOpponentsWave = R"({ .Entities {
    .d0 { .Archetype "defenders" .Primitive { .Position [ 10.0 30.0 ] } .Data { .awarenessRadius 12.0 .interceptionRadius 3.0 .patrolPath "RING" } }
    .d1 { .Archetype "defenders" .Primitive { .Position [ 22.0 95.0 ] } .Data { .awarenessRadius 12.0 .interceptionRadius 3.0 .patrolPath "ring" } }
    .d2 { .Archetype "defenders" .Primitive { .Position [ 30.0 50.0 ] } .Data { .awarenessRadius 12.0 .interceptionRadius 3.0 .patrolPath "nowhere" } }
    .slot { .Archetype "shotAreas" .Primitive { .Position [ 22.0 96.5 ] .Width 12.0 .Depth 6.0 }
            .Data { .score 200 .initialTargetSize 20 .targetMoveSpeed 1.5 .cursorMoveSpeed 2.0 .targetMoveNoise 4 .goalkeeperEnabled 0.0 } }
    .ring { .Archetype "path" .Primitive { .Points [ [ 10.0 30.0 0.0 ] [ 14.0 30.0 0.0 ] [ 14.0 34.0 0.0 ] ] .Closed "True" } .Data { .ID "Ring" } }
} })";

class CGameOpponentsTest : public CGameModuleTest {
protected:
    void SetUp() override
    {
        CGameModuleTest::SetUp();
        if (HasFatalFailure()) return;
        mGame->LoadGoalkeeper();
        mGame->LoadDefenders();
    }
    CGoalKeeper& Keeper() { return *TPlayTestAccess::GoalKeeper(*mGame); }
    CGoalKeeper* GoalKeeper() const { return TPlayTestAccess::GoalKeeper(*mGame); }
    CPuck* Puck() const { return TPlayTestAccess::Puck(*mGame); }
    CBrevinarDefenderManager* Manager() const { return TPlayTestAccess::DefenderManager(*mGame); }
    CDefender* const* Pool() const { return TPlayTestAccess::Defenders(*mGame).data(); }
    std::vector<IEntity*> Entities() const
    {
        const dtl::vector<IEntity*>& entities = TPlayTestAccess::Entities(*mGame);
        return {entities.begin(), entities.end()};
    }
};

TEST_F(CGameOpponentsTest, LoadingMakesTheGoalkeeperAndSixDisabledDefenders)
{
    ASSERT_NE(GoalKeeper(), nullptr);
    EXPECT_EQ(Entities(), (std::vector<IEntity*>{&Player(), Puck(), GoalKeeper()}));
    EXPECT_EQ(Puck()->mGoalKeeper, GoalKeeper()) << "the puck bounces off the goalkeeper";
    EXPECT_EQ(Keeper().mUser, &Player());
    ASSERT_EQ(mGame->Snapshot().mDefenderCount, 6u);
    for (const CDefender* d : TPlayTestAccess::Defenders(*mGame)) EXPECT_FALSE(d->mEnabled);
}

// Loading again without leaving replaces the opponents: the update list
// holds the new goalkeeper and none of the old pool (the old ones are
// deleted; AddressSanitizer sees any later use of them).
TEST_F(CGameOpponentsTest, LoadingAgainWithoutLeavingReplacesTheOpponents)
{
    mGame->LoadNextWaveFromRes(Doc(kOpponentsWave), 2);
    mGame->LoadGoalkeeper();
    mGame->LoadDefenders();
    EXPECT_EQ(Entities(), (std::vector<IEntity*>{&Player(), Puck(), GoalKeeper()}));
    EXPECT_EQ(Puck()->mGoalKeeper, GoalKeeper());
    mGame->LoadNextWaveFromRes(Doc(kOpponentsWave), 2);
    CDefender* const* pool = Pool();
    EXPECT_EQ(Entities(), (std::vector<IEntity*>{&Player(), Puck(), GoalKeeper(), pool[0], pool[1], pool[2]}));
}

TEST_F(CGameOpponentsTest, AWaveTakesDefendersFromThePoolAndAChangeGivesThemBack)
{
    mGame->LoadNextWaveFromRes(Doc(kOpponentsWave), 2);
    CDefender* const* pool = Pool();
    // Player, puck, goalkeeper, then the wave's defenders in file order.
    EXPECT_EQ(Entities(), (std::vector<IEntity*>{&Player(), Puck(), GoalKeeper(), pool[0], pool[1], pool[2]}));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pool[i]->mEnabled, i < 3) << i;
    EXPECT_EQ(pool[0]->mAwarenessRadius, 12.0f);
    EXPECT_EQ(pool[0]->mUser, &Player());
    // Paths are linked by name after every entity is read; no such path:
    // none.
    EXPECT_EQ(pool[0]->mPath, &TPlayTestAccess::Paths(*mGame)[0]);
    EXPECT_EQ(pool[1]->mPath, &TPlayTestAccess::Paths(*mGame)[0]);
    EXPECT_EQ(pool[2]->mPath, nullptr);
    // The manager runs the wave's defenders, who know the goalkeeper, who
    // knows the puck.
    ASSERT_NE(Manager(), nullptr);
    ASSERT_EQ(Manager()->mDefenders.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Manager()->mDefenders[i], pool[i]);
        EXPECT_EQ(pool[i]->mGoalKeeper, GoalKeeper());
    }
    EXPECT_EQ(Keeper().mPuck, Puck());
    // The shot area kept the goalkeeper out, placed by the goal.
    EXPECT_FALSE(Keeper().mEnabled);
    const float w = TPlayTestAccess::Playfield(*mGame)->mWidth, l = TPlayTestAccess::Playfield(*mGame)->mLength;
    EXPECT_FLOAT_EQ(Keeper().mInitialPos.x, w * 0.5f);
    EXPECT_FLOAT_EQ(Keeper().mInitialPos.y, l * 0.9f);

    mGame->LoadNextWaveFromRes(res::CResLock(), 3);
    EXPECT_EQ(Entities(), (std::vector<IEntity*>{&Player(), Puck(), GoalKeeper()}));
    for (const CDefender* d : TPlayTestAccess::Defenders(*mGame)) EXPECT_FALSE(d->mEnabled);
    EXPECT_TRUE(Manager()->mDefenders.empty());
    EXPECT_TRUE(Keeper().mEnabled) << "every wave enables the goalkeeper again";
    EXPECT_FLOAT_EQ(Keeper().mInitialPos.y, l * 0.9f) << "but leaves where the last wave put it";
}

TEST_F(CGameOpponentsTest, TheUpdateTellsDefendersTheShotAreaAndThePlayerItsNearestDefender)
{
    mGame->LoadNextWaveFromRes(Doc(kOpponentsWave), 2);
    ASSERT_EQ(mGame->Snapshot().mShootAreaCount, 1u);
    const float minY = TPlayTestAccess::ShootAreas(*mGame)[0].mMinY;
    mGame->SetState(qor::EPlayState::Skating);
    mGame->Step(50);
    CDefender* const* pool = Pool();
    // Read before they move: d1 stands in the area, d0 and d2 below it.
    EXPECT_TRUE(pool[1]->mInShotArea);
    EXPECT_FALSE(pool[0]->mInShotArea);
    EXPECT_FLOAT_EQ(pool[0]->mDistanceToShotArea, std::fabs(std::trunc(30.0f - minY)));
    EXPECT_FALSE(pool[3]->mInShotArea) << "a defender the wave did not take is left alone";
    EXPECT_EQ(Player().mNearestDefender, Manager()->NearestDefenderToPlayer());
    EXPECT_EQ(Player().mNearestDefender, pool[0]);

    // Without shot areas every defender is far from one.
    mGame->LoadNextWaveFromRes(
        Doc(R"({ .Entities { .d { .Archetype "defenders" .Primitive { .Position [ 5.0 5.0 ] } .Data { .awarenessRadius 12.0 .interceptionRadius 3.0 .patrolPath "none" } } } })"),
        3);
    ASSERT_TRUE(pool[0]->mEnabled);
    mGame->Step(50);
    EXPECT_EQ(pool[0]->mDistanceToShotArea, 999999.0f);
}

// The goal's achievements read the goalkeeper once per wave: beaten while
// it stood, idled or sprinted (7), after its check landed (8), with no
// defender within 20 yards of the player (6).
TEST_F(CGameOpponentsTest, GoalAchievementsReadTheGoalkeeperOncePerWave)
{
    struct Row {
        EZFHumanState keeper;
        bool landed;
        std::vector<int> achievements;
    };
    const Row rows[] = {
        {HS_Ready, true, {7, 8, 6}},
        {HS_Check, false, {6}},
    };
    for (const Row& r : rows) {
        mServices.mAchievements.clear();
        mGame->LoadNextWaveFromRes(res::CResLock(), 2);
        mGame->SetState(qor::EPlayState::Goal);
        Keeper().SetState(r.keeper);
        Keeper().mCheckLanded = r.landed;
        mGame->Step(50);
        mGame->Step(50);
        EXPECT_EQ(mServices.mAchievements, r.achievements) << r.keeper;
    }
}

} // namespace
} // namespace gametest
