// Whole scenes at the default step: bouncing, resting and freezing,
// stacking, sliding, pouring, fast bodies and the contact-response delegate.
#include <cmath>
#include <vector>

#include "dyn_fixture.h"

namespace {
namespace dynamics_scene_test {

using namespace qortest;
using qor::phyCRS;
using qor::phyRigid;

using Scene = DynWorld;

TEST_F(Scene, DroppedSphereBouncesToAboutRestitutionSquaredOfItsHeight)
{
    // Bounce speed is 0.6 of impact speed and height goes with speed squared, so the peak should
    // be 0.6 * 0.6 = 0.36 of the drop.
    SetMaterial(0.6f, 0.5f, 0.5f);
    phyCRS crs = MakeCRS();
    const float h = 2.0f, r = 0.25f;
    phyRigid ball = crs.CreateRigidSphere(r, At(0, 0, r + h), kNoOffset);
    bool touched = false, rising = false;
    float peak = 0.0f;
    // Three seconds is only an upper bound: the fall from 2 m takes about 0.64 s and the rise
    // about 0.38 s.
    for (int i = 0; i < 64 * 3; ++i) {
        world.UpdateStep(1.0f / 64.0f);
        const float z = ball.GetPQ().p.z - r;
        const float vz = ball.GetVel().z;
        // z is the gap under the ball. The 1 cm slack is there because a step rarely ends exactly
        // at contact.
        if (z < 0.01f) touched = true;
        if (touched && vz > 0.0f) rising = true;
        if (rising) {
            peak = std::fmax(peak, z);
            // The first downward velocity after the rise marks the top, so later, lower bounces
            // never enter the peak.
            if (vz < 0.0f) break;
        }
    }
    ASSERT_TRUE(rising);
    EXPECT_NEAR(peak / h, 0.36f, 0.06f);
}

TEST_F(Scene, RestingBoxFreezesAndWakesWhenTouchedOrWhenGravityChanges)
{
    phyCRS crs = MakeCRS();
    phyRigid box = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f), kNoOffset);
    RunWorld(3.0f);
    ASSERT_TRUE(box.IsFrozen());
    EXPECT_NEAR(box.GetPQ().p.z, 0.5f, 0.01f);
    EXPECT_EQ(crs.ComputeFrozenFraction(), 1.0f);

    // Another box dropped on it wakes it through their contact.
    phyRigid top = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 1.6f), kNoOffset);
    // The bottom of the upper box starts at 1.1, 0.1 above the resting one. It falls that far in
    // about 0.14 s, well inside the 64 steps.
    bool woke = false;
    for (int i = 0; i < 64 && !woke; ++i) {
        world.UpdateStep(1.0f / 64.0f);
        woke = !box.IsFrozen();
    }
    EXPECT_TRUE(woke);
    RunWorld(4.0f);
    ASSERT_TRUE(box.IsFrozen());
    ASSERT_TRUE(top.IsFrozen());

    // New gravity pulls sideways harder than friction holds: both wake and move.
    crs.SetGravity({8, 0, -9.8f});
    // No step has run since SetGravity, so the call itself has to wake the bodies. Sideways to
    // downward pull is 8 / 9.8, about 0.82, which friction must stay below for the slide checked
    // next.
    EXPECT_FALSE(box.IsFrozen());
    EXPECT_FALSE(top.IsFrozen());
    RunWorld(1.0f);
    EXPECT_GT(top.GetPQ().p.x, 0.05f);
}

// Heights of the stacked bodies after settling and 10 s later.
void ExpectStands(DynWorld& w, const phyCRS& crs, const std::vector<phyRigid>& bodies)
{
    // The first second absorbs the settling of the contacts, so only later creep counts against
    // the 1 mm limit. Callers check absolute positions themselves.
    w.RunWorld(1.0f);
    std::vector<GVec3<float>> settled;
    for (const phyRigid& b : bodies) settled.push_back(b.GetPQ().p);
    w.RunWorld(10.0f);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const GVec3<float> p = bodies[i].GetPQ().p;
        const float drift =
            std::sqrt((p.x - settled[i].x) * (p.x - settled[i].x) + (p.y - settled[i].y) * (p.y - settled[i].y) +
                      (p.z - settled[i].z) * (p.z - settled[i].z));
        EXPECT_LT(drift, 0.001f) << "body " << i;
    }
    (void)crs;
}

TEST_F(Scene, StackOfThreeBoxesStands)
{
    // With freezing on, sleeping bodies could hide a creeping stack; with it off the contact
    // solver has to hold the stack alone.
    for (bool freezing : {true, false}) {
        phyCRS crs = MakeCRS();
        crs.Get()->mFreezing = freezing;
        std::vector<phyRigid> boxes;
        for (int i = 0; i < 3; ++i)
            boxes.push_back(crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f + 1.0f * i), kNoOffset));
        ExpectStands(*this, crs, boxes);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(boxes[i].GetPQ().p.z, 0.5f + 1.0f * i, 0.02f) << "freezing " << freezing;
        // The next pass builds its boxes at the same places, so these must be gone first or the
        // two stacks would overlap.
        crs.Destroy();
    }
}

TEST_F(Scene, PyramidOfTenBoxesStands)
{
    phyCRS crs = MakeCRS();
    crs.Get()->mFreezing = false;
    std::vector<phyRigid> boxes;
    // Rows of 4, 3, 2 and 1 boxes are centred on x = 0. The 1.02 spacing leaves 0.02 between unit
    // boxes. The bottom row starts at 1.02 * -1.5 = -1.53 and the next at -1.02, midway over two
    // boxes.
    int row = 0;
    for (int n = 4; n >= 1; --n, ++row)
        for (int i = 0; i < n; ++i)
            boxes.push_back(crs.CreateRigidBox({0.5f, 0.5f, 0.5f},
                                               At(1.02f * (i - 0.5f * (n - 1)), 0, 0.5f + 1.0f * row), kNoOffset));
    ASSERT_EQ(boxes.size(), 10u);
    ExpectStands(*this, crs, boxes);
}

TEST_F(Scene, SlidingBoxStopsNearTheFrictionDistance)
{
    const float mu = 0.4f, v = 4.0f;
    SetMaterial(0.0f, mu, mu);
    phyCRS crs = MakeCRS();
    phyRigid box = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f), kNoOffset);
    // Lets the box settle on its contact before it is pushed.
    RunWorld(0.25f);
    box.SetVel({v, 0, 0});
    // Friction slows the box by 0.4 * 9.8 = 3.92 per second, so it stops after about 1.02 s,
    // having gone 16 / 7.84 = 2.04 m. The tolerance is a tenth of that.
    RunWorld(3.0f);
    EXPECT_NEAR(box.GetVel().x, 0.0f, 1e-3f);
    EXPECT_NEAR(box.GetPQ().p.x, v * v / (2 * mu * 9.8f), 0.1f * v * v / (2 * mu * 9.8f));
}

TEST_F(Scene, ThousandSpheresPouredIntoABoxStayInIt)
{
    // Four walls around the floor; sweep and prune keeps the pairs few.
    for (int k = 0; k < 4; ++k) {
        // k = 0..3 gives the walls at +x, +y, -x and -y. Centre 3.25 less half thickness 0.25 puts
        // each inner face at 3.0, the limit checked at the end.
        const float s = k < 2 ? 1.0f : -1.0f;
        const bool alongX = (k & 1) == 0;
        world.CreateGeomBox(alongX ? GVec3<float>{0.25f, 3.5f, 4} : GVec3<float>{3.5f, 0.25f, 4},
                            alongX ? At(s * 3.25f, 0, 4) : At(0, s * 3.25f, 4), kNoOffset, qor::phy::CGeom::eStatic);
    }
    qor::phy::TCRSParams p;
    // Exactly the 10 * 10 * 10 balls created below; raise both together.
    p.mRigidCapacity = 1000;
    p.mPairCapacity = 8000;
    p.mBroadPhase = 2;
    phyCRS crs = MakeCRS(p);
    // No ball starts in a wall or a neighbour: the farthest centre is -2.5 + 4.95 + 0.27 = 2.72,
    // or 2.92 with the radius, and the spacing exceeds the 0.4 diameter. The shift per layer keeps
    // the columns from standing straight.
    std::vector<phyRigid> balls;
    for (int layer = 0; layer < 10; ++layer)
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
                balls.push_back(crs.CreateRigidSphere(
                    0.2f, At(-2.5f + 0.55f * i + 0.03f * layer, -2.5f + 0.55f * j, 1.0f + 0.5f * layer), kNoOffset));
    RunWorld(4.0f);
    for (const phyRigid& b : balls) {
        const GVec3<float> q = b.GetPQ().p;
        ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
        // A resting ball has its centre at 0.2, so this allows overlap up to half the radius.
        EXPECT_GT(q.z, 0.1f);
        EXPECT_LT(std::fabs(q.x), 3.0f);
        EXPECT_LT(std::fabs(q.y), 3.0f);
    }
}

TEST_F(Scene, FastSphereStopsAtAThinWallOnlyWithContinuousCollision)
{
    for (bool continuous : {true, false}) {
        qor::phyGeomBox wall = world.CreateGeomBox({0.025f, 2, 2}, At(10, 0, 2), kNoOffset, qor::phy::CGeom::eStatic);
        qor::phy::TCRSParams p;
        p.mContinuous = continuous;
        phyCRS crs = MakeCRS(p);
        crs.SetGravity({0, 0, 0});
        phyRigid ball = crs.CreateRigidSphere(0.1f, At(0, 0, 1), kNoOffset);
        // Asked for in both passes, so the system's own parameter is the only difference between
        // them.
        ball.SetContinuous(true);
        // At 1/64 s a step covers 3.125 m: the third ends at x = 9.375 and the fourth at 12.5,
        // clean past the 0.05 thick wall. Testing positions only at step ends misses it.
        ball.SetVel({200, 0, 0});
        RunWorld(0.5f);
        if (continuous)
            EXPECT_LT(ball.GetPQ().p.x, 10.0f);
        else
            EXPECT_GT(ball.GetPQ().p.x, 10.0f);
        crs.Destroy();
        wall.Destroy();
    }
}

// Records what the delegate sees and answers a fixed value.
struct TRecorder {
    int Respond(const qor::phy::TContactStatus& s, const qor::phyIntersectionReport& r,
                qor::phy::TContactResponseParams& params)
    {
        statuses.push_back(s.mStatus);
        if (s.mStatus == qor::phy::TContactStatus::eEnds) {
            endTime = s.mTimeInContact;
            endKind = r.mKind;
        }
        // Written whatever the answer is; the returned value decides whether the material matters.
        params.mRestitution = 1.0f;
        params.mDynamicFriction = params.mStaticFriction = 0.0f;
        return answer;
    }
    int answer = 0;
    std::vector<unsigned> statuses;
    float endTime = -1.0f;
    int endKind = -1;
};

TEST_F(Scene, ContactResponseDelegateVetoesReshapesAndSeesSeparation)
{
    phyCRS crs = MakeCRS();
    TRecorder rec;
    // The delegate keeps the address of rec, so rec must stay in place while the system steps.
    // Resetting it by assignment below keeps the binding valid.
    crs.SetContactResponseDelegate(qor::dtl::bind_method<&TRecorder::Respond>(&rec));

    // Veto: the ball falls through the floor, asked again every step.
    rec.answer = qor::phy::eResponseNoContact;
    phyRigid ball = crs.CreateRigidSphere(0.25f, At(0, 0, 0.3f), kNoOffset);
    // Half a second of free fall is about 1.2 m, from 0.3 down to roughly -0.9.
    RunWorld(0.5f);
    EXPECT_LT(ball.GetPQ().p.z, -0.5f);
    ASSERT_GE(rec.statuses.size(), 2u);
    for (unsigned s : rec.statuses) EXPECT_EQ(s, 0u);
    ball.Destroy();

    // Its own material: a perfectly elastic bounce that then separates.
    rec = TRecorder{};
    rec.answer = qor::phy::eResponseOwnMaterial;
    ball = crs.CreateRigidSphere(0.25f, At(0, 0, 1.25f), kNoOffset);
    // The ball drops 1 m in about 0.45 s and would land again only after 1.36 s. The 52 steps end
    // at 0.81 s with it still in the air, so the separation is the last status recorded.
    float up = 0.0f;
    for (int i = 0; i < 52; ++i) {
        world.UpdateStep(1.0f / 64.0f);
        up = std::fmax(up, ball.GetVel().z);
    }
    EXPECT_GT(up, 0.9f * std::sqrt(2 * 9.8f * 1.0f)); // thrown back up at nearly its impact speed
    ASSERT_FALSE(rec.statuses.empty());
    EXPECT_EQ(rec.statuses.front(), 0u);
    EXPECT_EQ(rec.statuses.back(), 2u);
    // endTime and endKind start at -1 and are set only on eEnds, so these checks also prove that
    // the end was reported.
    EXPECT_GE(rec.endTime, 0.0f);
    EXPECT_EQ(rec.endKind, static_cast<int>(qor::phyIntersectionReport::eNone));
}

} // namespace dynamics_scene_test
} // namespace
