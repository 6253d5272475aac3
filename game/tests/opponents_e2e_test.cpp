// The opponents end to end on the packed "brevinar.config": a wave of
// defenders on open, closed and two-point paths and one waiting without a
// path, the goalkeeper and the defender manager, with the player skating up
// the rink under scripted keys, 50 ms per update and the play context's
// generator seeded. The same seed replays the same run exactly.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "defender_fixture.h"
#include "game/BrevinarDefenderManager.h"
#include "game/GameDocs.h"
#include "game/entities/GoalKeeper.h"
#include "packed_fixture.h"

namespace opponents_e2e_test {

namespace {

using namespace qor;
using namespace playertest;

class OpponentsEndToEnd : public TPlayerTest<playtest::CPackedData> {
protected:
    struct TRun {
        std::vector<std::string> mTrace;
        std::vector<std::vector<int>> mStates; // per defender, distinct states in order
        std::vector<int> mKeeperStates;
    };

    TRun Play(unsigned seed, int steps)
    {
        mContext.Seed(seed);
        mRink = std::make_unique<CPlayfield>(&mResManager, nullptr);
        mPlayer->mPlayfield = mRink.get();
        mPlayer->LoadConstants(&mResManager);
        mPlayer->Restart();
        Place({22, 20, 0}, Upfield());
        mPlayer->SetState(HS_Skate);
        const TDefenderSection section = LoadDefenderSection(&mResManager);
        const TGoalKeeperSection keeperSection = LoadGoalKeeperSection(&mResManager);
        TPolyline open, closed, line;
        for (const GVec3<float>& p : {GVec3<float>(8, 50, 0), GVec3<float>(8, 65, 0), GVec3<float>(18, 70, 0)})
            (void)open.mPoints.push_back(p);
        for (const GVec3<float>& p : {GVec3<float>(30, 55, 0), GVec3<float>(38, 62, 0), GVec3<float>(30, 70, 0)})
            (void)closed.mPoints.push_back(p);
        closed.mClosed = true;
        for (const GVec3<float>& p : {GVec3<float>(20, 80, 0), GVec3<float>(26, 80, 0)})
            (void)line.mPoints.push_back(p);
        const TPolyline* paths[] = {&open, &closed, &line, nullptr};
        const GVec3<float> starts[] = {{8, 50, 0}, {30, 55, 0}, {21, 80, 0}, {22, 90, 0}};

        CGoalKeeper keeper;
        keeper.SetContext(&mContext);
        keeper.mPlayfield = mRink.get();
        keeper.SetPlayer(mPlayer.get());
        keeper.mPuck = mPuck.get();
        keeper.LoadConstants(1, keeperSection);
        keeper.Restart();
        std::vector<std::unique_ptr<CDefender>> defenders;
        CBrevinarDefenderManager manager;
        manager.mPlayer = mPlayer.get();
        manager.mPlayfield = mRink.get();
        for (int i = 0; i < 4; ++i) {
            auto d = std::make_unique<CDefender>();
            d->SetContext(&mContext);
            d->mPlayfield = mRink.get();
            d->SetPlayer(mPlayer.get());
            d->mGoalKeeper = &keeper;
            d->mPath = const_cast<TPolyline*>(paths[i]);
            d->mAwarenessRadius = 25.0f;
            d->mInterceptionRadius = 8.0f;
            d->SetInitialPos(starts[i]);
            d->LoadConstants(1, section);
            d->Restart();
            manager.AddDefender(d.get());
            defenders.push_back(std::move(d));
        }
        manager.LoadConstants(&mResManager, 1);
        manager.Init();
        manager.InitWave();
        (void)mPlayer->OnVirtualKeyEvent(HStr("up"), HStr("Press"), 1.0f);

        TRun run;
        run.mStates.resize(defenders.size());
        for (int step = 0; step < steps; ++step) {
            // A deke now and then past whoever is near.
            if (step % 40 == 20) (void)mPlayer->OnVirtualKeyEvent(HStr("ldeke"), HStr("Press"), 1.0f);
            if (step % 40 == 21) (void)mPlayer->OnVirtualKeyEvent(HStr("ldeke"), HStr("Release"), 1.0f);
            manager.Update(qor::MakeStepRecord(50));
            keeper.Update(qor::MakeStepRecord(50));
            mPlayer->Update(qor::MakeStepRecord(50));
            CDefender* nearest = manager.NearestDefenderToPlayer();
            mPlayer->SetNearestDefender(nearest, nearest);
            std::string line = std::to_string(mPlayer->mState);
            for (std::size_t i = 0; i < defenders.size(); ++i) {
                const CDefender& d = *defenders[i];
                line +=
                    " " + std::to_string(d.mState) + "@" + std::to_string(d.mPos.x) + "," + std::to_string(d.mPos.y);
                if (run.mStates[i].empty() || run.mStates[i].back() != d.mState) run.mStates[i].push_back(d.mState);
            }
            line += " k" + std::to_string(keeper.mState);
            if (run.mKeeperStates.empty() || run.mKeeperStates.back() != keeper.mState)
                run.mKeeperStates.push_back(keeper.mState);
            run.mTrace.push_back(line);
        }
        mPlayer->SetNearestDefender(nullptr, nullptr);
        return run;
    }
};

bool Contains(const std::vector<int>& states, int s)
{
    for (int x : states)
        if (x == s) return true;
    return false;
}

TEST_F(OpponentsEndToEnd, PatrolsChasesAndTheSameSeedGivesTheSameRun)
{
    const TRun a = Play(1234, 300);
    const TRun b = Play(1234, 300);
    ASSERT_EQ(a.mTrace.size(), b.mTrace.size());
    for (std::size_t i = 0; i < a.mTrace.size(); ++i) ASSERT_EQ(a.mTrace[i], b.mTrace[i]) << "step " << i;
    // Each defender leaves idle at once for its patrol; the one without a
    // path waits facing the player.
    EXPECT_EQ(a.mStates[0].front(), HS_FollowPolyline);
    EXPECT_EQ(a.mStates[1].front(), HS_FollowPolyline);
    EXPECT_EQ(a.mStates[2].front(), HS_FollowSegment);
    EXPECT_EQ(a.mStates[3].front(), HS_Idle);
    // Somebody was sent after the player and went for a check.
    bool chased = false, attempted = false;
    for (const auto& s : a.mStates) {
        chased = chased || Contains(s, HS_Skate) || Contains(s, HS_TurnToAttack);
        attempted = attempted || Contains(s, HS_Check) || Contains(s, HS_WallCheck);
    }
    EXPECT_TRUE(chased);
    EXPECT_TRUE(attempted);
    EXPECT_TRUE(Contains(a.mKeeperStates, HS_Ready)) << "the player crossed the middle of the rink";
    // A chase runs to an attempt, a miss, the get-up and back to the patrol.
    bool fullChase = false;
    for (const auto& s : a.mStates)
        for (std::size_t i = 0; i + 4 < s.size(); ++i)
            fullChase =
                fullChase || (s[i] == HS_Skate && s[i + 1] == HS_Check && s[i + 2] == HS_CheckMissed &&
                              s[i + 3] == HS_GetUp && (s[i + 4] == HS_FollowPolyline || s[i + 4] == HS_FollowSegment));
    EXPECT_TRUE(fullChase);
    const TRun c = Play(99, 300);
    EXPECT_NE(c.mTrace, a.mTrace) << "another seed plays differently";
}

} // namespace

} // namespace opponents_e2e_test
