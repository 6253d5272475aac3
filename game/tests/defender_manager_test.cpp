// The defender manager: its section, the candidates and their exclusions,
// the attack modes, the pacing of launches and the nearest defender.
#include <cmath>
#include <string>
#include <vector>

#include "defender_fixture.h"
#include "game/BrevinarDefenderManager.h"
#include "packed_fixture.h"

namespace defender_manager_test {

namespace {

using namespace defendertest;

// Adds a manager to the defender fixture and wires it by hand to the same player and rink, so
// tests can call its steps one at a time and read its lists directly.
class DefenderManager : public CDefenderTest {
protected:
    void SetUp() override
    {
        CDefenderTest::SetUp();
        if (HasFatalFailure()) return;
        mManager.mPlayer = mPlayer.get();
        mManager.mPlayfield = mRink.get();
        // The player must be in an ordinary skating state, since some of his states hold the
        // manager's timer still.
        mPlayer->SetState(HS_Skate);
    }
    // A defender ready to be chosen (long enough in its state).
    CDefender& Ready(GVec3<float> pos, EZFHumanState state = HS_Idle, const TPolyline* path = nullptr)
    {
        CDefender& d = Add(pos, path);
        d.SetState(state);
        // Written after SetState so that this value stands whatever the state change did to it.
        // Being chosen takes at least 200, so 1000 is well past that.
        d.mTimeInState = 1000;
        // The manager numbers defenders by order of adding, and the indices in the tests refer to
        // that order.
        mManager.AddDefender(&d);
        return d;
    }
    CBrevinarDefenderManager mManager;
};

TEST_F(DefenderManager, SectionKeysAndWhatAFaultyOneKeeps)
{
    mManager.ReadConstants(Doc("{ .defender_manager { .Time_BetweenAttacks [ 1.0 2.0 3.0 ] "
                               ".Choose_AttackMode allbutchecknearest .Boolean_DefendersCanAvoidDefenders Yes } }")(
                               HStr("defender_manager")),
                           1);
    // Difficulty 1 picks the second of 1.0, 2.0 and 3.0.
    EXPECT_EQ(mManager.mTimeBetweenAttacks, 2.0f);
    EXPECT_EQ(mManager.mAttackMode, CBrevinarDefenderManager::AllButCheckNearest) << "names compare without case";
    EXPECT_TRUE(mManager.mDefendersCanAvoidDefenders);
    playtest::CLogCapture log;
    // Four faults in one read: a list that is too short, an unknown mode, a missing switch and a
    // difficulty out of range. The values of the first read must survive, and each fault must be
    // named in the log.
    mManager.ReadConstants(
        Doc("{ .defender_manager { .Time_BetweenAttacks [ 5.0 ] .Choose_AttackMode Some } }")(HStr("defender_manager")),
        7);
    EXPECT_EQ(mManager.mTimeBetweenAttacks, 2.0f);
    EXPECT_EQ(mManager.mAttackMode, CBrevinarDefenderManager::AllButCheckNearest);
    EXPECT_TRUE(mManager.mDefendersCanAvoidDefenders);
    for (const char* key :
         {"Time_BetweenAttacks", "Choose_AttackMode", "Boolean_DefendersCanAvoidDefenders", "difficulty"})
        EXPECT_TRUE(log.Has({"defender_manager", key})) << key;
}

TEST_F(DefenderManager, CandidatesSkipBusyAndFreshDefenders)
{
    // The player at (22, 30) skates up: larger y is in front of him.
    struct {
        EZFHumanState mState;
        unsigned mTime;
        bool mCandidate;
    } cases[] = {{HS_Idle, 1000, true},         {HS_WallHit, 1000, false}, {HS_Stop, 1000, false},
                 {HS_CheckMissed, 1000, false}, {HS_GetUp, 1000, false},   {HS_Idle, 199, false},
                 {HS_Idle, 200, true},          {HS_Wait, 1000, true}};
    CDefender& d = Ready({22, 35, 0});
    for (const auto& c : cases) {
        // Passes through another state first, so that two cases in a row with the same state still
        // make a real change.
        d.SetState(HS_TimeUp);
        d.SetState(c.mState);
        d.mTimeInState = c.mTime;
        // -2 is neither an index nor the -1 for no candidate, so an output that was not written
        // shows up.
        int back = -2, front = -2;
        mManager.GetDefenderCandidatesToAttack(back, front);
        // The one defender has index 0. The pair 199 and 200 pins the limit: 200 already counts.
        EXPECT_EQ(front, c.mCandidate ? 0 : -1) << c.mState << " " << c.mTime;
        EXPECT_EQ(back, -1);
        EXPECT_EQ(mManager.IsDefenderInsideAttackArea(), c.mCandidate);
    }
    // In front only within its awareness radius; behind at any distance.
    d.mAwarenessRadius = 4.0f;
    d.mTimeInState = 1000;
    int back = -2, front = -2;
    mManager.GetDefenderCandidatesToAttack(back, front);
    // The defender is 5 ahead, outside the radius of 4.
    EXPECT_EQ(front, -1);
    // Now 25 behind, far outside the same radius, and yet a candidate.
    d.SetPos({22, 5, 0});
    mManager.GetDefenderCandidatesToAttack(back, front);
    EXPECT_EQ(back, 0);
}

// First lets Update choose between two defenders at equal distance, 10 ahead and 10 behind, then
// calls ExchangeEntities directly to test the handover. The attack mode is left as the manager was
// constructed.
TEST_F(DefenderManager, OneDefenderSendsTheFrontCandidateAndHandsOverFromBehind)
{
    const TPolyline path = Path({{5, 60, 0}, {10, 70, 0}, {15, 60, 0}}, false);
    CDefender& behind = Ready({22, 20, 0});
    CDefender& front = Ready({22, 40, 0}, HS_FollowPolyline, &path);
    mManager.Update(qor::MakeStepRecord(50));
    EXPECT_EQ(front.mState, HS_TurnToAttack) << "with a path it turns to attack";
    EXPECT_EQ(behind.mState, HS_Idle);
    // The attacker falls behind the player out of check range: the attack
    // goes to the front candidate, the old attacker back to its state.
    mManager.mDefenders.clear();
    CDefender& chaser = Ready({22, 20, 0}, HS_Skate);
    CDefender& next = Ready({22, 45, 0});
    // Index 0 is the present attacker, 1 the defender ahead, and -1 means no further candidate.
    // The attacker is 10 behind, while the fixture's check reaches 3 at most.
    mManager.ExchangeEntities(0, 1, -1);
    EXPECT_EQ(chaser.mState, HS_Idle) << "without a path back to idle";
    EXPECT_EQ(next.mState, HS_Skate);
    // Within check range it keeps the attack.
    mManager.mDefenders.clear();
    CDefender& close = Ready({22, 29.5f, 0}, HS_Skate);
    CDefender& other = Ready({22, 45, 0});
    // Facing the same way as the player gives the widest check radius, 9 when squared. The
    // defender is 0.5 behind, and 0.25 lies well within that.
    close.SetRot(Upfield());
    mManager.ExchangeEntities(0, 1, -1);
    EXPECT_EQ(close.mState, HS_Skate);
    EXPECT_EQ(other.mState, HS_Idle);
}

TEST_F(DefenderManager, AllModesSendTheFarthestAndAllowOnlyTheNearestToCheck)
{
    for (auto mode : {CBrevinarDefenderManager::All, CBrevinarDefenderManager::AllButCheckNearest}) {
        // The manager's pointers go first, then the defenders they point to, then the animation
        // pointers, so that AnimOf indices would match again for the next round.
        mManager.mDefenders.clear();
        mDefenders.clear();
        mDefenderAnims.clear();
        mManager.mAttackMode = mode;
        mManager.InitWave();
        CDefender& nearD = Ready({22, 33, 0});
        CDefender& farD = Ready({22, 40, 0});
        CDefender& tie = Ready({22, 40, 0});
        // The distances are 3, 10 and 10. The list is ordered from far to near, but one call
        // starts one attack: the first of the two at distance 10 skates and its tie stays idle.
        mManager.DoAllEntitiesAttack();
        ASSERT_EQ(mManager.mAttackingFront.size(), 3u);
        EXPECT_EQ(mManager.mAttackingFront[0].second, &farD) << "farthest first, ties in order";
        EXPECT_EQ(mManager.mAttackingFront[1].second, &tie);
        EXPECT_EQ(mManager.mAttackingFront[2].second, &nearD);
        EXPECT_EQ(farD.mState, HS_Skate);
        EXPECT_EQ(tie.mState, HS_Idle);
        // In the limited mode just the defender at distance 3 may check; in the other mode all
        // three may.
        const bool limited = mode == CBrevinarDefenderManager::AllButCheckNearest;
        EXPECT_TRUE(nearD.mMayCheck);
        EXPECT_EQ(farD.mMayCheck, !limited);
        EXPECT_EQ(tie.mMayCheck, !limited);
    }
    // Behind the player only defenders that missed before and have no path;
    // the farthest attacks, the others wait.
    mManager.mDefenders.clear();
    mManager.mAttackMode = CBrevinarDefenderManager::All;
    CDefender& b1 = Ready({22, 20, 0});
    CDefender& b2 = Ready({22, 10, 0});
    CDefender& fresh = Ready({22, 5, 0});
    // At 10 and 20 behind, these two qualify by an ended attempt. The third is farther away, at
    // 25, but has none, so the farthest that counts is b2.
    b1.mEndedAttempts = b2.mEndedAttempts = 1;
    b1.SetState(HS_Flee);
    b1.mTimeInState = 1000;
    mManager.DoAllEntitiesAttack();
    ASSERT_EQ(mManager.mAttacking.size(), 2u);
    EXPECT_EQ(b2.mState, HS_Skate);
    EXPECT_EQ(b1.mState, HS_Wait);
    EXPECT_EQ(fresh.mState, HS_Idle);
}

TEST_F(DefenderManager, PacingReturnsOnlyWhenThePauseIsStrictlyExceeded)
{
    mManager.mAttackMode = CBrevinarDefenderManager::All;
    mManager.mTimeBetweenAttacks = 0.1f;
    CDefender& d = Ready({22, 60, 0}, HS_Skate);
    // Stands for an attack already under way, so the first update closes the manager for new
    // attacks and starts the pause from zero.
    d.mAttacking = true;
    mManager.Update(qor::MakeStepRecord(50));
    EXPECT_FALSE(mManager.mReadyToAttack);
    EXPECT_EQ(mManager.mTimeSinceAttack, 0.0f);
    // The pause is 0.1 s and a step 50 ms. These two steps bring the timer to 0.1, which is not
    // enough; the fourth update makes it 0.15 and opens the manager again.
    mManager.Update(qor::MakeStepRecord(50));
    mManager.Update(qor::MakeStepRecord(50));
    EXPECT_FALSE(mManager.mReadyToAttack) << "0.1 s is not more than 0.1 s";
    mManager.Update(qor::MakeStepRecord(50));
    EXPECT_TRUE(mManager.mReadyToAttack);
    // In the player's pause states the timer stands still.
    mManager.InitWave();
    mManager.Update(qor::MakeStepRecord(50));
    mPlayer->SetState(HS_Checked);
    const float t = mManager.mTimeSinceAttack;
    // The step is five times the whole pause, so a timer that still ran would be plain to see.
    mManager.Update(qor::MakeStepRecord(500));
    EXPECT_EQ(mManager.mTimeSinceAttack, t);
}

TEST_F(DefenderManager, NearestDefenderFirstOnTiesAndNeverBeyondTheLimit)
{
    EXPECT_EQ(mManager.NearestDefenderToPlayer(), nullptr);
    // With no defender known the answer is a very large squared distance, so comparisons with a
    // limit read it as far away.
    EXPECT_EQ(mManager.GetNearestDefenderSquareDistance(), 1e8f);
    // This one is getting up and could not be a candidate to attack, but nearness ignores that.
    // Both stand 5 from the player, so the order of adding decides.
    CDefender& a = Ready({22, 35, 0}, HS_GetUp);
    CDefender& b = Ready({22, 25, 0});
    EXPECT_EQ(mManager.NearestDefenderToPlayer(), &a) << "whatever its state; the first on ties";
    mPlayer->SetNearestDefender(&b, &b);
    // Distances are squared here: 5 yards give 25. The limit in the next check is in plain yards,
    // and 5 is more than 4.
    EXPECT_FLOAT_EQ(mManager.GetNearestDefenderSquareDistance(), 25.0f);
    EXPECT_TRUE(mPlayer->IsNearestDefenderAwayFromXYards(4.0f));
}

// PlayerSide must give the same answer as the player's angle: 1 below 180 degrees and -1 from
// there on. The positions lie on a circle of radius 3, in quarter turns from the player's heading
// with small offsets either way, where rounding could make the two disagree.
TEST_F(DefenderManager, PlayerSideAgreesWithThePlayersAngleAtEveryTurn)
{
    // Defenders all round the player, turned each way, including straight
    // ahead, straight behind and a hair off either; and one on the player.
    CDefender& d = Ready({22, 35, 0});
    const float offsets[] = {0.0f, 1e-6f, -1e-6f, 1e-3f, -1e-3f, 0.5f, -0.5f};
    for (const float turn : {0.0f, 0.3f, 1.9f, 3.14159265f, -2.2f}) {
        mPlayer->SetRot(TQuatF(0.0f, 0.0f, std::sin(turn * 0.5f), std::cos(turn * 0.5f)));
        // Depends on the player's rotation alone, so it is taken once per turn and passed in.
        const GVec3<float> right = mPlayer->Right();
        for (int k = 0; k < 4; ++k)
            for (const float o : offsets) {
                const float a = turn + static_cast<float>(k) * 1.5707963f + o;
                d.mPos = GVec3<float>(22.0f + 3.0f * std::cos(a), 30.0f + 3.0f * std::sin(a), 0.0f);
                const float angle = mPlayer->GetAngleBetweenMeAndDefender(d.mPos);
                EXPECT_EQ(mManager.PlayerSide(&d, right), angle < 180.0f ? 1 : -1)
                    << "turn " << turn << " at " << a << ": angle " << angle;
            }
    }
    // With no direction between the two, the test fixes no side of its own and asks just for
    // agreement with the angle.
    d.mPos = mPlayer->mPos;
    EXPECT_EQ(mManager.PlayerSide(&d, mPlayer->Right()),
              mPlayer->GetAngleBetweenMeAndDefender(d.mPos) < 180.0f ? 1 : -1);
    // Comparisons with NaN are false, so a plain test against 180 would answer -1; the expected
    // result is 0.
    d.mPos = GVec3<float>(std::nanf(""), 30.0f, 0.0f);
    EXPECT_EQ(mManager.PlayerSide(&d, mPlayer->Right()), 0) << "no angle, no side";
}

} // namespace

namespace {

using PackedManager = playertest::TPlayerTest<playtest::CPackedData>;

// Loads the section from the packaged data at difficulty 0. Since a faulty or absent key is
// logged, an empty log shows that the section has all the manager reads.
TEST_F(PackedManager, TheShippedSectionIsComplete)
{
    qor::CBrevinarDefenderManager m;
    playtest::CLogCapture log;
    m.LoadConstants(&mResManager, 0);
    EXPECT_TRUE(log.mLines.empty());
    EXPECT_EQ(m.mTimeBetweenAttacks, 3.0f);
    EXPECT_EQ(m.mAttackMode, qor::CBrevinarDefenderManager::OneDefender);
}

} // namespace

} // namespace defender_manager_test
