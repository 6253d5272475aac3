// How defenders steer: the patrols' orders and the two-point turn, banking,
// the check radius by heading, the wall-check sectors, and paths or
// directions too short to steer by.
#include <cmath>
#include <vector>

#include "defender_fixture.h"

namespace defender_steering_test {

namespace {

using namespace defendertest;

constexpr float kDeg = 3.14159265f / 180.0f;

// Rotation about the z axis, counter-clockwise for positive degrees, built from the half angle as
// quaternions need. An unturned defender heads for -y, so Turn(180) gives z = 1 and w near 0 and
// heads for +y.
TQuatF Turn(float degrees)
{
    return TQuatF(0.0f, 0.0f, std::sin(degrees * kDeg * 0.5f), std::cos(degrees * kDeg * 0.5f));
}

using DefenderSteering = CDefenderTest;

// The distinct path points a defender heads for over `steps` updates.
std::vector<unsigned> Visits(CDefender& d, int steps)
{
    std::vector<unsigned> seen;
    for (int i = 0; i < steps; ++i) {
        d.Update(qor::MakeStepRecord(50));
        // Consecutive repeats are dropped, so staying on one leg for many updates adds one entry,
        // while coming back to a point later adds it again.
        if (seen.empty() || seen.back() != d.mPathPoint) seen.push_back(d.mPathPoint);
    }
    return seen;
}

TEST_F(DefenderSteering, PolylinesArePatrolledOpenBackAndForthClosedRound)
{
    const TPolyline open = Path({{22, 50, 0}, {22, 70, 0}, {36, 70, 0}}, false);
    const TPolyline closed = Path({{22, 50, 0}, {22, 70, 0}, {36, 70, 0}}, true);
    CDefender& a = Add({22, 50, 0}, &open);
    CDefender& b = Add({22, 50, 0}, &closed);
    const std::vector<unsigned> wantOpen{0, 1, 2, 1, 0, 1};
    const std::vector<unsigned> wantClosed{0, 1, 2, 0, 1};
    // 900 updates of 50 ms are 45 seconds of skating, enough for several legs of either path.
    std::vector<unsigned> gotOpen = Visits(a, 900), gotClosed = Visits(b, 900);
    EXPECT_EQ(a.mState, HS_FollowPolyline);
    // The lengths are checked before the resize calls, which would otherwise pad a short list with
    // zeros, and zero is a valid point. Longer lists are cut to the part compared.
    ASSERT_GE(gotOpen.size(), wantOpen.size());
    ASSERT_GE(gotClosed.size(), wantClosed.size());
    gotOpen.resize(wantOpen.size());
    gotClosed.resize(wantClosed.size());
    EXPECT_EQ(gotOpen, wantOpen);
    EXPECT_EQ(gotClosed, wantClosed);
    EXPECT_FLOAT_EQ(a.mMoveStep.y, -a.mSpeedRun);
}

// Starts 3 from point 0 and 9 from point 1 but facing away from the nearer one. The patrol
// therefore makes a half turn, reaches point 0, makes another half turn and reaches point 1.
TEST_F(DefenderSteering, TwoPointPatrolStopsTurnsInTwelveDegreeStepsAndSetsOff)
{
    const TPolyline line = Path({{22, 50, 0}, {22, 62, 0}}, false);
    CDefender& d = Add({22, 53, 0}, &line);
    d.SetRot(Turn(180.0f)); // heading +y, away from point 0
    d.Update(qor::MakeStepRecord(50));
    EXPECT_EQ(d.mState, HS_FollowSegment) << "state 0 with a path leaves at once";
    EXPECT_EQ(d.mPathPoint, 0u) << "the nearer point first";
    int turns = 0, reached = 0;
    bool setOff = false;
    // Ends at the second point reached; 400 updates are the limit if the patrol gets stuck.
    for (int i = 0; i < 400 && reached < 2; ++i) {
        // Taken before the update, so that the turn, the movement and the change of point can be
        // measured across this single step.
        const float before = d.HeadingAngle();
        const GVec3<float> pos = d.mPos;
        const int phase = d.mSegmentPhase;
        const unsigned point = d.mPathPoint;
        d.Update(qor::MakeStepRecord(50));
        if (phase == 2) {
            EXPECT_FLOAT_EQ(d.mPos.y, pos.y) << "turning on the spot";
            float step = std::fabs(d.HeadingAngle() - before);
            // The heading angle wraps round. Going from 174 to -174 degrees looks like 348, which
            // this folds back to the true 12.
            if (step > 3.14159f) step = 2 * 3.14159265f - step;
            // Still turning means that a full step was made. The step that ends the turn may be
            // shorter, because it covers what is left, and it also starts the move animation.
            if (d.mSegmentPhase == 2) {
                EXPECT_NEAR(step, 12.0f * kDeg, 1e-3f);
                ++turns;
            } else {
                EXPECT_LE(step, 12.0f * kDeg + 1e-3f);
                EXPECT_EQ(AnimOf(0).LastRequest(), "Move");
                setOff = true;
            }
        }
        // The target changes on arrival, so the old number in point is the one just reached.
        if (d.mPathPoint != point) {
            ++reached;
            EXPECT_LT(std::hypot(d.mPos.x - line.mPoints[point].x, d.mPos.y - line.mPoints[point].y), 2.0f);
            EXPECT_EQ(d.mMoveStep.y, 0.0f) << "stops at the point";
            EXPECT_EQ(AnimOf(0).LastRequest(), "Idle");
        }
    }
    EXPECT_EQ(reached, 2);
    EXPECT_TRUE(setOff);
    // 180 / 12 = 15 steps for a half turn, the last of which leaves phase 2 and is not counted: 14
    // for each turn, 28 for both.
    EXPECT_GE(turns, 28) << "two half turns of 180 degrees in 12-degree steps";
}

// Beyond 15 degrees the banking goes to 0 for a left turn or 1 for a right one and the speed is
// halved; within that the banking is 0.5 at full speed. The cases at 10 and -14 stay inside the
// limit.
TEST_F(DefenderSteering, BankingFollowsTheTurnBeyondFifteenDegrees)
{
    CDefender& d = Add({22, 60, 0});
    d.SetRot(Turn(0.0f)); // heading -y
    struct {
        float mDegrees;
        float mBanking;
        float mSpeed;
        float mFactor;
    } cases[] = {{20, 0, 0.5f, 0.5f}, {-20, 1, 0.5f, 0.5f}, {10, 0.5f, 1, 1}, {-14, 0.5f, 1, 1}};
    for (const auto& c : cases) {
        // The heading (0, -1) turned by the case's angle, counter-clockwise.
        const float a = c.mDegrees * kDeg;
        GVec3<float> v(0, 0, 0);
        d.SetBankingAndVelocity(GVec3<float>(std::sin(a), -std::cos(a), 0.0f), v);
        EXPECT_EQ(AnimOf(0).Value("Banking"), c.mBanking) << c.mDegrees;
        EXPECT_EQ(AnimOf(0).Value("Speed"), c.mSpeed) << c.mDegrees;
        // Forward is negative y. At 20 degrees the follow speed of 6 is halved, which gives -3.
        EXPECT_FLOAT_EQ(v.y, -d.mSpeedFollowPolyline * c.mFactor) << c.mDegrees;
    }
}

// The squared radius falls in a straight line from 9 at equal headings to 1 at 90 degrees and
// stays there. At 45 degrees that is 5; blending the distances 3 and 1 before squaring would give
// 4. The sign of the angle does not matter.
TEST_F(DefenderSteering, CheckRadiusBlendsByTheAngleBetweenHeadings)
{
    CDefender& d = Add({22, 25, 0});
    ASSERT_TRUE(d.HasCheck());
    // The check of the fixture: DistanceMax 3, DistanceMin 1 at rookie.
    struct {
        float mDegrees;
        float mWant;
    } cases[] = {{0, 9}, {30, 9 * 2.0f / 3 + 1.0f / 3}, {45, 5}, {-45, 5}, {90, 1}, {135, 1}, {180, 1}};
    for (const auto& c : cases) {
        // The turn is applied on top of the player's own direction, so the case's number is the
        // angle between the two headings.
        d.SetRot(QuatMul(Upfield(), Turn(c.mDegrees)));
        EXPECT_NEAR(d.GetSqrCheckRadius(), c.mWant, 1e-4f) << c.mDegrees;
    }
    d.SetRot(Upfield());
    EXPECT_TRUE(d.IsDefenderInBackOfPlayer()) << "at y 25 behind a player at 30 skating up";
    d.SetPos({22, 35, 0});
    EXPECT_FALSE(d.IsDefenderInBackOfPlayer());
}

// The offsets lead from the defender to the player. The last pairs pin the borders: straight to
// the side at (-1, 0) still gives 0.6, but a slight -0.1 in y already gives 1.0.
TEST_F(DefenderSteering, WallCheckAngleBySector)
{
    CDefender& d = Add({22, 60, 0});
    struct {
        float mDx, mDy, mWant;
    } cases[] = {{1, 0, 0},     {1, 1, 0},  {0, 1, 0.2f},   {-1, 2.5f, 0.8f}, {-1, 1, 0.6f},
                 {-1, 0, 0.6f}, {0, -1, 0}, {-1, -1, 1.0f}, {1, -1, 0},       {-1, -0.1f, 1.0f}};
    for (const auto& c : cases) {
        Place({22 + c.mDx, 60 + c.mDy, 0}, Upfield());
        EXPECT_FLOAT_EQ(d.CalculateWallCheckAngle(), c.mWant) << c.mDx << "," << c.mDy;
    }
}

TEST_F(DefenderSteering, TooShortPathsAndDirectionsAreSteeredSafely)
{
    // A path of one point is no path: the patrol states fall back to 0,
    // which faces the player.
    const TPolyline dot = Path({{22, 50, 0}}, false);
    const TPolyline empty = Path({}, true);
    for (const TPolyline* path : {&dot, &empty}) {
        CDefender& d = Add({22, 40, 0}, path);
        EXPECT_FALSE(d.HasPath());
        // Each state that needs a path is forced in turn, and one update has to bring the defender
        // back to idle.
        d.SetState(HS_FollowPolyline);
        d.Update(qor::MakeStepRecord(50));
        EXPECT_EQ(d.mState, HS_Idle);
        d.SetState(HS_FollowSegment);
        d.Update(qor::MakeStepRecord(50));
        EXPECT_EQ(d.mState, HS_Idle);
        d.SetState(HS_Stop);
        d.Update(qor::MakeStepRecord(50));
        EXPECT_EQ(d.mState, HS_Idle);
        // A second update in idle must not start a patrol again, as it would with a usable path.
        d.Update(qor::MakeStepRecord(50));
        EXPECT_EQ(d.mState, HS_Idle);
        EXPECT_NEAR(d.GetAngleBetweenPlayer(), 0.0f, 1e-3f) << "faces the player";
    }
    // On top of the player or the followed point the heading is kept.
    CDefender& d = Add({22, 30, 0});
    // An odd angle, so that a heading reset to some default would be noticed.
    d.SetRot(Turn(33.0f));
    const TQuatF before = d.mRot;
    // The defender stands exactly where the player is, so the direction has no length and dividing
    // by it would give NaN. The same holds for FacePoint with his own position, and the exact
    // comparison shows that the rotation was left alone.
    d.PursuitBehavior();
    d.FacePoint(d.mPos);
    EXPECT_EQ(d.mRot.z, before.z);
    EXPECT_EQ(d.mRot.w, before.w);
    EXPECT_FALSE(std::isnan(d.ISeePlayer()));
    EXPECT_FALSE(std::isnan(d.GetSqrCheckRadius()));
}

} // namespace

} // namespace defender_steering_test
