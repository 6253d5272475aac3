// The contact's solver choices: settings and their defaults, the normal and
// friction rules on one point, warm starting, the solve orders, friction
// models and penetration methods on small scenes, the shares of a position
// correction, the deep push, the shock pass and the tunnelling guard.
#include <cmath>
#include <vector>

#include "dyn_fixture.h"
#include "phy/col/ColVec.h"

namespace {
namespace contact_solver_test {

using namespace qortest;
using namespace qor::phy;
using namespace qor::phy::col::vec;
using qor::phyCRS;
using qor::phyRigid;

using Solver = DynWorld;

// One point between A above and B below (or the floor), normal up.
col::TContactManifold OnePoint(float z, float depth)
{
    col::TContactManifold m{};
    m.mNumPoints = 1;
    m.mNormal = {0, 0, 1};
    m.mDepth = depth;
    // The two witness points lie half the depth on either side of z, with A's below B's because A
    // has sunk down into B. The midpoint therefore stays at z whatever the depth: z 0.99 and depth
    // 0.02 give A's point at 0.98 and B's at 1.0.
    m.mPoints[0] = {{0, 0, z - 0.5f * depth}, {0, 0, z + 0.5f * depth}, {0, 0, 1}, depth};
    return m;
}

// Unit boxes: one resting on the ground, the other above it at (x, 0, z).
struct TBoxOnBox {
    // The order of the fields matters: the tests unpack the pair as [top, low], and the braces in
    // BoxOnBox fill it in that order. The tests that take a pair destroy both bodies themselves.
    phyRigid top, low;
};
// The lower box reaches up to z = 1, so the upper one just touches it at z = 1.5 and the callers'
// 1.49 sinks it by 1 cm. The upper box is created first.
TBoxOnBox BoxOnBox(phyCRS& crs, float x, float z)
{
    return {crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(x, 0, z), kNoOffset),
            crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f), kNoOffset)};
}

TEST(ContactSettings, Defaults)
{
    const TContactSettings s;
    // Integer settings and the friction enumerator are cast to float so that one table can check
    // them together with the real-valued ones.
    struct Case {
        const char* what;
        float value, expected;
    } cases[] = {
        {"linear factor", s.mPosLinearFactor, 0.5f},
        {"angular factor", s.mPosAngularFactor, 0.15f},
        {"correction rate", s.mPosCorrectionRate, 0.2f},
        {"shock factor", s.mShockFactor, 1.0f},
        {"persist distance", s.mPersistDistance, 0.03162f},
        {"persist normal tolerance", s.mPersistNormalTolerance, 0.001f},
        {"allowed penetration", s.mAllowedPenetration, 0.005f},
        {"radius margin", s.mRadiusMargin, 0.1f},
        {"tunnel time", s.mTunnelTimeThreshold, 0.005f},
        {"layer bias", s.mLayerBias, 0.5f},
        {"solve order", static_cast<float>(s.mVelSolveOrder), 2.0f},
        {"friction model", static_cast<float>(s.mFrictionModel), static_cast<float>(eFrictionPyramid)},
        {"penetration method", static_cast<float>(s.mPenetrationMethod), 7.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.value, c.expected) << c.what;
}

// The accumulated impulse becomes max(0, before - mass * (velN + bias)), with the bias counted at
// age 0 only. With unit mass the rows work out as 0 + 2 + 1 = 3, 0 + 2 = 2, 1 - 3 = -2 clamped to
// 0, and 2 - 0.5 = 1.5.
TEST(ContactPointRules, NormalRuleAimsAtTheRestitutionOfNewPointsOnly)
{
    struct Case {
        unsigned age;
        // The approach velocity is negative, and so is the bias: -1 is a restitution of 0.5 times
        // the velocity of -2. Before and after are accumulated impulses, not the change made by
        // one call.
        float velN, bias, before, after;
    } cases[] = {
        {0, -2.0f, -1.0f, 0.0f, 3.0f}, // new: stop the approach and bounce at e v
        {1, -2.0f, -1.0f, 0.0f, 2.0f}, // persisted: no restitution
        {1, 3.0f, 0.0f, 1.0f, 0.0f},   // separating: never pulls
        {1, 0.5f, 0.0f, 2.0f, 1.5f},
    };
    for (const Case& c : cases) {
        TContactPointState p;
        p.mAge = c.age;
        p.mMassN = 1.0f;
        p.mVelN = c.velN;
        p.mRestitutionBias = c.bias;
        p.mImpulseN = c.before;
        const GVec3<float> applied = ComputeCPR_Normal(p, 0, 0, 0);
        EXPECT_FLOAT_EQ(p.mImpulseN, c.after) << c.age << " " << c.velN;
        // The rule returns only the change, which is what the bodies still have to receive. It can
        // be negative although the total cannot: the separating row hands back its held impulse of
        // 1. The point keeps its default normal, so the change shows up in z.
        EXPECT_FLOAT_EQ(applied.z, c.after - c.before);
    }
}

TEST(ContactPointRules, FrictionRulesHoldWithinTheStaticBoundAndSlideBeyond)
{
    // Static 0.5, dynamic 0.3, normal impulse 10: the static bound is 5.
    auto point = [] {
        // With unit masses, and below a unit matrix, an impulse of one changes the velocity by
        // one, so the velocities in the tables can be read directly as the impulses that would
        // stop them.
        TContactPointState p;
        p.mImpulseN = 10.0f;
        p.mTangent1 = {1, 0, 0};
        p.mTangent2 = {0, 1, 0};
        p.mMassT1 = p.mMassT2 = 1.0f;
        for (int i = 0; i < 3; ++i) p.mK[i][i] = 1.0f;
        return p;
    };
    // Pyramid: the accumulated values count against the tangents.
    struct PCase {
        // Each tangent is bounded on its own. A velocity of 4 needs an impulse of 4, within the
        // static 5, and is held; 50 exceeds it and drops to the dynamic 0.3 * 10 = 3, keeping its
        // sign. In the third row the first tangent slides while the second still holds.
        float velT1, velT2, t1, t2;
    } pyramid[] = {{4, -2, 4, -2}, {50, 0, 3, 0}, {-50, 1, -3, 1}, {0, 0, 0, 0}};
    for (const PCase& c : pyramid) {
        TContactPointState p = point();
        p.mVelT1 = c.velT1;
        p.mVelT2 = c.velT2;
        const GVec3<float> applied = ComputeCPR_FrictionPyramid2(p, 0.3f, 0.5f);
        EXPECT_FLOAT_EQ(p.mImpulseT1, c.t1) << c.velT1;
        EXPECT_FLOAT_EQ(p.mImpulseT2, c.t2) << c.velT2;
        // The accumulated value has the sign of the sliding velocity, while the impulse given to
        // the body opposes it, hence the minus.
        EXPECT_FLOAT_EQ(applied.x, -c.t1);
        EXPECT_FLOAT_EQ(applied.y, -c.t2);
    }
    // Cone along the sliding direction: stop it while the held impulse and
    // the stopping one stay within the static bound, else slide at the
    // dynamic bound.
    struct CCase {
        // Held impulses are given as sizes against +x. Holding 2 and needing 2 more makes 4,
        // within 5; holding 4 and needing 10 more makes 14, so it falls to 3. A velocity of -2
        // takes 2 off a held 4.
        float velT1, heldBefore, heldAfter;
        // The diagonal of the collision matrix. At 0 an impulse could not change the velocity at
        // all, and the rule must then give no impulse.
        float diagonal;
    } cone[] = {{2, 0, 2, 1}, {2, 2, 4, 1}, {10, 0, 3, 1}, {10, 4, 3, 1}, {-2, 4, 2, 1}, {10, 0, 0, 0}};
    for (const CCase& c : cone) {
        TContactPointState p = point();
        for (int i = 0; i < 3; ++i) p.mK[i][i] = c.diagonal;
        p.mVelT1 = c.velT1;
        p.mFrictionImpulse = {-c.heldBefore, 0, 0};
        const GVec3<float> applied = ComputeCPR_FrictionCone(p, 0.3f, 0.5f);
        EXPECT_FLOAT_EQ(p.mFrictionImpulse.x, -c.heldAfter) << c.velT1 << " " << c.heldBefore;
        // The change may point along the motion: going from a held 4 to the sliding bound 3
        // returns +1 in x.
        EXPECT_FLOAT_EQ(applied.x, c.heldBefore - c.heldAfter);
    }
}

// Refreshed points match the kept ones through the persistent point set:
// by midpoint within the persist distance and by normal within its
// tolerance; a one-point manifold keeps an unmatched point that still
// touches as footing.
TEST_F(Solver, RefreshedPointsMatchThroughThePersistentSet)
{
    phyCRS crs = MakeCRS();
    phyRigid a = crs.CreateRigidSphere(0.5f, At(0, 0, 0.5f), kNoOffset);
    TContactSettings settings;
    // The contact is given a pointer to the settings, and either a second body or a fixed geometry
    // with the other argument null. Here it is the floor.
    CContact c(&settings, a.Get(), nullptr, floor.Get());
    struct Case {
        const char* what;
        float x;       // where the refreshed point lies
        // Five degrees is beyond the default normal tolerance. On the distance side the default
        // limit is about 3.16 cm, so 2 cm matches and 5 cm does not.
        float tiltDeg; // how far its normal turned
        unsigned points;
        float impulse0;
        unsigned age0;
    } cases[] = {
        {"same place", 0.0f, 0.0f, 1, 1.0f, 2},
        {"2 cm on", 0.02f, 0.0f, 1, 1.0f, 2},
        {"5 cm on: new point, the old one kept as footing", 0.05f, 0.0f, 2, 0.0f, 0},
        {"normal turned 5 degrees: a new point", 0.0f, 5.0f, 1, 0.0f, 0},
    };
    for (const Case& k : cases) {
        // Reset starts the point at age 0 and the first Persist brings it to 1, so a match in the
        // second Persist below shows as age 2, and a new point as age 0.
        c.Reset(OnePoint(0.0f, 0.01f));
        c.Persist(OnePoint(0.0f, 0.01f), settings.mPersistDistance, settings.mPersistNormalTolerance);
        // GetPoint gives only const access. The cast plants a recognisable impulse, so that a
        // point carried over can be told from a fresh one, which starts at 0.
        const_cast<TContactPointState&>(c.GetPoint(0)).mImpulseN = 1.0f;
        col::TContactManifold m = OnePoint(0.0f, 0.01f);
        const float t = k.tiltDeg * 3.14159265f / 180.0f;
        m.mNormal = m.mPoints[0].mNormal = {std::sin(t), 0, std::cos(t)};
        // Both witness points move together, which shifts the midpoint by x and leaves the depth
        // as it was.
        m.mPoints[0].mPointA.x = m.mPoints[0].mPointB.x = k.x;
        c.Persist(m, settings.mPersistDistance, settings.mPersistNormalTolerance);
        ASSERT_EQ(c.GetNumPoints(), k.points) << k.what;
        EXPECT_EQ(c.GetPoint(0).mImpulseN, k.impulse0) << k.what;
        EXPECT_EQ(c.GetPoint(0).mAge, k.age0) << k.what;
        // A matched point keeps its impulse and age but takes its normal from the new manifold.
        EXPECT_NEAR(c.GetPoint(0).mNormal.x, m.mNormal.x, 1e-6f) << k.what;
        // The refreshed point comes first and the kept one after it. The kept one still ages and
        // holds its impulse, just like a matched point.
        if (k.points == 2) {
            EXPECT_EQ(c.GetPoint(1).mImpulseN, 1.0f);
            EXPECT_EQ(c.GetPoint(1).mAge, 2u);
        }
    }
}

// The default pass works on projections PreSolveVel prepared; it must give
// what the rules give on the collision matrix and the bodies' point
// velocities, point by point.
TEST_F(Solver, PyramidPassAgreesWithTheCollisionMatrixRules)
{
    phyCRS crs = MakeCRS();
    // Run once with the second box as B and once with the floor. In the floor run the lower box is
    // no part of the contact, so the comparison also checks that its velocities stay as they were
    // set.
    for (const bool rigidB : {true, false}) {
        auto [top, low] = BoxOnBox(crs, 0.1f, 1.49f);
        CRigid* a = top.Get();
        CRigid* b = low.Get();
        // Unequal masses make a mix-up of the two bodies' inverse masses show in the result.
        ASSERT_TRUE(b->SetMass(3.0f, true));
        TContactSettings settings;
        CContact c(&settings, a, rigidB ? b : nullptr, rigidB ? nullptr : floor.Get());
        col::TContactManifold m{};
        m.mNumPoints = 4;
        m.mNormal = {0, 0, 1};
        m.mDepth = 0.01f;
        // The corners are deliberately uneven. On a symmetric patch the turning effects of the
        // points could cancel and hide an error in one of them.
        const float corners[4][2] = {{0.4f, 0.4f}, {-0.4f, 0.4f}, {-0.4f, -0.35f}, {0.45f, -0.4f}};
        for (unsigned i = 0; i < 4; ++i)
            m.mPoints[i] = {
                {corners[i][0], corners[i][1], 0.99f}, {corners[i][0], corners[i][1], 1.0f}, {0, 0, 1}, 0.01f};
        c.Reset(m);
        // Restitution and friction are set before PreSolveVel, so they are in place when it
        // prepares the points. The two friction values must equal the ones handed to the rule
        // further down.
        c.mRestitution = 0.2f;
        c.mDynamicFriction = 0.3f;
        c.mStaticFriction = 0.5f;
        a->mVel = {1.0f, -0.5f, -2.0f};
        a->mVelRot = {0.3f, 0.7f, -0.2f};
        b->mVel = {0.2f, 0.0f, 0.5f};
        b->mVelRot = {-0.4f, 0.1f, 0.3f};
        // This must come before the points are copied, since the copies need the matrix, tangents
        // and masses that it prepares.
        c.PreSolveVel();

        // The rules, on copies of the points, through the bodies' own calls.
        const GVec3<float> va = a->mVel, wa = a->mVelRot, vb = b->mVel, wb = b->mVelRot;
        std::vector<TContactPointState> expected;
        for (int pass = 0; pass < 2; ++pass)
            for (unsigned i = 0; i < c.GetNumPoints(); ++i) {
                // The first pass copies each point as its turn comes and the second goes on with
                // the same copies, so the impulses accumulate over both passes as they do inside
                // the contact. The contact itself is not touched in this loop.
                if (pass == 0) expected.push_back(c.GetPoint(i));
                // The reference is taken after push_back. Taken earlier, it could be left dangling
                // when the vector grows.
                TContactPointState& p = expected[i];
                // The velocity is read afresh for each point, so a point sees the impulses already
                // applied at the ones before it. The result depends on this order.
                GVec3<float> vrel = a->VelAt(p.mMid) - (rigidB ? b->VelAt(p.mMid) : GVec3<float>{0, 0, 0});
                p.mVelN = Dot(vrel, p.mNormal);
                const GVec3<float> normal = ComputeCPR_Normal(p, 0, 0, 0);
                // Adds the matrix times the normal impulse to the relative velocity, so friction
                // works on the velocity as it is after the normal impulse. The bodies have not
                // received that impulse yet.
                for (int r = 0; r < 3; ++r)
                    vrel = vrel + Unit(r) * (p.mK[r][0] * normal.x + p.mK[r][1] * normal.y + p.mK[r][2] * normal.z);
                p.mVelT1 = Dot(vrel, p.mTangent1);
                p.mVelT2 = Dot(vrel, p.mTangent2);
                const GVec3<float> j = normal + ComputeCPR_FrictionPyramid2(p, 0.3f, 0.5f);
                // Normal and friction impulses go to the bodies as one sum, after both rules have
                // run; B gets the opposite.
                a->ApplyImpulseToVel(j, p.mMid);
                if (rigidB) b->ApplyImpulseToVel(-j, p.mMid);
            }
        // Keep what the rules produced, then put the starting velocities back, so that the
        // contact's own two passes begin from the same state.
        const GVec3<float> ea = a->mVel, ewa = a->mVelRot, eb = b->mVel, ewb = b->mVelRot;
        a->mVel = va;
        a->mVelRot = wa;
        b->mVel = vb;
        b->mVelRot = wb;
        c.SolveVel();
        c.SolveVel();
        for (int k = 0; k < 3; ++k) {
            // Near rather than equal: the two ways do the same sums in a different order and round
            // differently.
            EXPECT_NEAR(Comp(a->mVel, k), Comp(ea, k), 1e-5f) << rigidB << k;
            EXPECT_NEAR(Comp(a->mVelRot, k), Comp(ewa, k), 1e-5f) << rigidB << k;
            EXPECT_NEAR(Comp(b->mVel, k), Comp(eb, k), 1e-5f) << rigidB << k;
            EXPECT_NEAR(Comp(b->mVelRot, k), Comp(ewb, k), 1e-5f) << rigidB << k;
        }
        for (unsigned i = 0; i < c.GetNumPoints(); ++i) {
            EXPECT_NEAR(c.GetPoint(i).mImpulseN, expected[i].mImpulseN, 1e-5f) << i;
            EXPECT_NEAR(c.GetPoint(i).mImpulseT1, expected[i].mImpulseT1, 1e-5f) << i;
            EXPECT_NEAR(c.GetPoint(i).mImpulseT2, expected[i].mImpulseT2, 1e-5f) << i;
        }
        // The system outlives the loop, so the boxes have to be removed before the next run
        // creates its own pair in the same place.
        top.Destroy();
        low.Destroy();
    }
}

// The rigid system lends its contacts rows from one array in solving order
// and takes the default pass without the general checks: a contact solves
// the same on lent rows, placed after another contact's, as on its own, and
// by either call.
TEST_F(Solver, LentRowsAndTheDefaultPassSolveAsTheGeneralPass)
{
    phyCRS crs = MakeCRS();
    auto [top, low] = BoxOnBox(crs, 0.1f, 1.49f);
    CRigid* a = top.Get();
    CRigid* b = low.Get();
    const TContactSettings settings;
    col::TContactManifold m{};
    m.mNumPoints = 3;
    m.mNormal = {0, 0, 1};
    m.mDepth = 0.01f;
    const float corners[3][2] = {{0.4f, 0.4f}, {-0.4f, 0.35f}, {0.1f, -0.4f}};
    for (unsigned i = 0; i < 3; ++i)
        m.mPoints[i] = {{corners[i][0], corners[i][1], 0.99f}, {corners[i][0], corners[i][1], 1.0f}, {0, 0, 1}, 0.01f};
    struct Run {
        // The first run, on the contact's own rows and by the general call, is the reference. The
        // others change the rows, the call, or both.
        bool lent, defaultPass;
    } runs[] = {{false, false}, {true, false}, {true, true}, {false, true}};
    // The whole rows of the other contact come first, then this one's.
    std::vector<TContactPointRows> pool(CContact::kMaxPoints + 3);
    std::vector<GVec3<float>> first;
    std::vector<float> firstImpulses;
    for (const Run& run : runs) {
        CContact c(&settings, a, b, nullptr);
        c.Reset(m);
        c.mDynamicFriction = 0.3f;
        c.mStaticFriction = 0.5f;
        // The rows are lent before PreSolveVel, so preparing and solving both work on them. The
        // offset skips one full contact's worth of rows at the front of the pool.
        if (run.lent) c.UseRows(pool.data() + CContact::kMaxPoints);
        // Each run has to start from the same velocities, because the run before it has changed
        // the bodies.
        a->mVel = {1.0f, -0.5f, -2.0f};
        a->mVelRot = {0.3f, 0.7f, -0.2f};
        b->mVel = {0.2f, 0.0f, 0.5f};
        b->mVelRot = {-0.4f, 0.1f, 0.3f};
        c.PreSolveVel();
        for (int pass = 0; pass < 3; ++pass) run.defaultPass ? c.SolveVelDefaultPass() : c.SolveVel();
        const std::vector<GVec3<float>> got = {a->mVel, a->mVelRot, b->mVel, b->mVelRot};
        std::vector<float> impulses;
        for (unsigned i = 0; i < c.GetNumPoints(); ++i)
            for (float v : {c.GetPoint(i).mImpulseN, c.GetPoint(i).mImpulseT1, c.GetPoint(i).mImpulseT2})
                impulses.push_back(v);
        // The first run only stores its result. Its impulse must be positive, or the later
        // comparisons would merely match zeros.
        if (first.empty()) {
            first = got;
            firstImpulses = impulses;
            EXPECT_GT(impulses[0], 0.0f);
            continue;
        }
        for (std::size_t k = 0; k < got.size(); ++k)
            for (int c3 = 0; c3 < 3; ++c3)
                EXPECT_EQ(Comp(got[k], c3), Comp(first[k], c3)) << run.lent << run.defaultPass << k << c3;
        // Exact equality is meant here and for the velocities: where the rows lie and which call
        // is used must not change the arithmetic at all.
        EXPECT_EQ(impulses, firstImpulses) << run.lent << run.defaultPass;
    }
    // The rows before this contact's are left as they were made.
    for (unsigned i = 0; i < CContact::kMaxPoints; ++i)
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(pool[i].mDir[r][k], 0.0f) << i;
    top.Destroy();
    low.Destroy();
}

TEST(ContactSettings, DefaultPassIsThePyramidPassWithoutVelocityBias)
{
    // The rows that expect false each change one setting from a combination that qualifies: the
    // method to 1 or 2, the model to the cone, or the order to 1, 3 or 0.
    struct Case {
        int order, model, method;
        bool expected;
    } cases[] = {
        {2, eFrictionPyramid, 7, true},  {2, eFrictionPyramid, 3, true},  {2, eFrictionPyramid, 1, false},
        {2, eFrictionPyramid, 2, false}, {2, eFrictionCone, 7, false},    {1, eFrictionPyramid, 7, false},
        {3, eFrictionPyramid, 7, false}, {0, eFrictionPyramid, 7, false},
    };
    for (const Case& c : cases) {
        TContactSettings s;
        s.mVelSolveOrder = c.order;
        s.mFrictionModel = c.model;
        s.mPenetrationMethod = c.method;
        EXPECT_EQ(CContact::IsDefaultPass(s), c.expected) << c.order << " " << c.model << " " << c.method;
    }
}

TEST_F(Solver, CachesClearAndWarmStartByFrictionModel)
{
    phyCRS crs = MakeCRS();
    phyRigid a = crs.CreateRigidSphere(0.5f, At(0, 0, 0.5f), kNoOffset);
    CRigid* r = a.Get();
    TContactSettings settings;
    CContact c(&settings, r, nullptr, floor.Get());
    // Leaves a point of age 1 with known impulses for both friction models: the tangent impulse
    // for the pyramid and the vector for the cone. The values are written after Persist, which may
    // rebuild the points, and the body is brought to rest so that any velocity seen later comes
    // from the warm start.
    auto primed = [&](float z) {
        c.Reset(OnePoint(z, 0.01f));
        c.PreSolveVel();
        // the point is now a persisted one
        c.Persist(OnePoint(z, 0.01f), settings.mPersistDistance, settings.mPersistNormalTolerance);
        auto& p = const_cast<TContactPointState&>(c.GetPoint(0));
        p.mImpulseN = 1.0f;
        p.mImpulseT1 = 0.5f;
        p.mTangent1 = {1, 0, 0};
        p.mTangent2 = {0, 1, 0};
        p.mFrictionImpulse = {0, 0.25f, 0};
        r->mVel = r->mVelRot = {0, 0, 0};
    };

    // Clearing the normal impulse clears friction with it, even when friction is not asked for,
    // while friction can be cleared alone.
    struct Reset {
        bool normal, friction;
        float n, t1, f;
    } resets[] = {
        {true, false, 0, 0, 0}, {true, true, 0, 0, 0}, {false, true, 1, 0, 0}, {false, false, 1, 0.5f, 0.25f}};
    for (const Reset& x : resets) {
        primed(0.0f);
        c.ResetCachedImpulses(x.normal, x.friction);
        EXPECT_EQ(c.GetPoint(0).mImpulseN, x.n) << x.normal << x.friction;
        EXPECT_EQ(c.GetPoint(0).mImpulseT1, x.t1) << x.normal << x.friction;
        EXPECT_EQ(c.GetPoint(0).mFrictionImpulse.y, x.f) << x.normal << x.friction;
    }

    // Only the linear velocities: one unit of inverse mass per unit of impulse.
    struct Warm {
        int model;
        bool friction;
        // The pyramid's tangent impulse of 0.5 along +x pushes towards -x, since it counts against
        // the tangent; the cone's stored vector is applied as it stands. For an unknown model even
        // the normal impulse is left out.
        GVec3<float> vel; // per unit inverse mass
    } warm[] = {
        {eFrictionPyramid, false, {0, 0, 1}},
        {eFrictionPyramid, true, {-0.5f, 0, 1}},
        {eFrictionCone, true, {0, 0.25f, 1}},
        {7, true, {0, 0, 0}}, // no such model: nothing
    };
    for (const Warm& w : warm) {
        // The contact reads the settings through its pointer, so the change takes effect without
        // building a new contact.
        settings.mFrictionModel = w.model;
        primed(0.0f);
        if (w.friction)
            c.ApplyCachedImpulses_Normal_Friction();
        else
            c.ApplyCachedImpulses_Normal();
        const GVec3<float> expected = w.vel * r->mInvMass;
        EXPECT_NEAR(r->mVel.x, expected.x, 1e-6f) << w.model;
        EXPECT_NEAR(r->mVel.y, expected.y, 1e-6f) << w.model;
        EXPECT_NEAR(r->mVel.z, expected.z, 1e-6f) << w.model;
    }
    // A new point is not warm-started.
    c.Reset(OnePoint(0.0f, 0.01f));
    const_cast<TContactPointState&>(c.GetPoint(0)).mImpulseN = 1.0f;
    r->mVel = {0, 0, 0};
    c.ApplyCachedImpulses_Normal_Friction();
    c.ApplyCachedImpulses_Normal();
    EXPECT_EQ(LengthSq(r->mVel), 0.0f);
}

TEST_F(Solver, EveryOrderAndFrictionModelStopsASlidingBox)
{
    // v^2 / (2 mu g) with mu 0.4 and v 4: about 2.04 m.
    SetMaterial(0.0f, 0.4f, 0.4f);
    struct Case {
        int order, model;
        bool stops;
    } cases[] = {
        {1, eFrictionPyramid, true},
        {2, eFrictionPyramid, true},
        {3, eFrictionPyramid, true},
        {1, eFrictionCone, true},
        {2, eFrictionCone, true},
        {3, eFrictionCone, true},
        {2, 5, false}, // no friction model: it slides on
    };
    for (const Case& c : cases) {
        phyCRS crs = MakeCRS();
        crs.Get()->mSettings.mVelSolveOrder = c.order;
        crs.Get()->mSettings.mFrictionModel = c.model;
        phyRigid box = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f), kNoOffset);
        // A quarter of a second to settle on the floor before the push, so that friction has a
        // normal impulse to work with.
        RunWorld(0.25f);
        box.SetVel({4, 0, 0});
        RunWorld(3.0f);
        const GVec3<float> p = box.GetPQ().p;
        if (c.stops) {
            EXPECT_NEAR(p.x, 2.04f, 0.2f) << c.order << " " << c.model;
            EXPECT_LT(Length(box.GetVel()), 0.05f) << c.order << " " << c.model;
        } else {
            // Without friction the box covers about 4 * 3 = 12 m in the three seconds.
            EXPECT_GT(p.x, 10.0f) << c.order << " " << c.model;
        }
        // Checked for the unknown model too: losing friction must not cost the box its support.
        EXPECT_NEAR(p.z, 0.5f, 0.01f) << c.order << " " << c.model;
        crs.Destroy();
    }
}

TEST_F(Solver, WithoutAMainPassNothingHoldsABoxUp)
{
    phyCRS crs = MakeCRS();
    crs.Get()->mSettings.mVelSolveOrder = 0;
    // The position correction has to be off as well, or it could hold the box by itself. In free
    // fall for 0.25 s the box drops about 0.31 m, to roughly 0.19.
    crs.Get()->mSettings.mPenetrationMethod = 0;
    phyRigid box = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f), kNoOffset);
    RunWorld(0.25f);
    EXPECT_LT(box.GetPQ().p.z, 0.3f);
}

TEST_F(Solver, EachPenetrationMethodLiftsASunkBox)
{
    // 3 cm into the floor, well short of the deep push.
    struct Case {
        int method;
        bool recovers;
    } cases[] = {{1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {6, true}, {7, true}, {0, false}, {9, false}};
    for (const Case& c : cases) {
        phyCRS crs = MakeCRS();
        crs.Get()->mSettings.mPenetrationMethod = c.method;
        // Freezing is off, so the box cannot be put to rest before the correction has done its
        // work.
        crs.Get()->mFreezing = false;
        phyRigid box = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.47f), kNoOffset);
        RunWorld(1.0f);
        const float z = box.GetPQ().p.z;
        if (c.recovers) {
            // Full recovery is not expected, because the default settings allow 5 mm of
            // penetration, which puts the centre near 0.495. The upper limit catches a method that
            // throws the box off the floor.
            EXPECT_GT(z, 0.488f) << c.method;
            EXPECT_LT(z, 0.6f) << c.method;
        } else {
            // With no such method the velocity solver still holds the box, so it neither rises nor
            // sinks further.
            EXPECT_NEAR(z, 0.47f, 0.003f) << c.method;
        }
        crs.Destroy();
    }
}

TEST_F(Solver, PositionCorrectionSharesFollowMassOrLayer)
{
    phyCRS crs = MakeCRS();
    phyRigid top = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 1.48f), kNoOffset);
    phyRigid low = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f), kNoOffset);
    CRigid* a = top.Get();
    CRigid* b = low.Get();
    // The upper box keeps its default mass of 1, so the inverse masses are 1 and 1/2 and the
    // equal-layer shares come to 2/3 and 1/3. Once the layers differ, the masses no longer count.
    ASSERT_TRUE(b->SetMass(2.0f, true));
    TContactSettings settings;
    settings.mPenetrationMethod = 4; // one correction along the manifold normal
    struct Case {
        std::uint32_t layerA, layerB;
        float bias;
        float wA, wB;
    } cases[] = {
        {1, 1, 0.5f, 2.0f / 3.0f, 1.0f / 3.0f}, // equal layers: by inverse mass
        {1, 0, 0.5f, 0.75f, 0.25f},             // the upper body takes (1 + b) / 2
        {0, 1, 0.5f, 0.25f, 0.75f},
        {2, 1, 1.0f, 1.0f, 0.0f},
        {2, 1, 0.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        settings.mLayerBias = c.bias;
        a->mLayer = c.layerA;
        b->mLayer = c.layerB;
        CContact contact(&settings, a, b, nullptr);
        contact.Reset(OnePoint(0.99f, 0.02f));
        float wA = 0, wB = 0;
        contact.PositionShares(wA, wB);
        EXPECT_FLOAT_EQ(wA, c.wA) << c.layerA << c.layerB << c.bias;
        EXPECT_FLOAT_EQ(wB, c.wB) << c.layerA << c.layerB << c.bias;
        // The corrections add up on the bodies, so what the previous case left must be cleared.
        a->mPosCorrection = b->mPosCorrection = a->mRotCorrection = b->mRotCorrection = {0, 0, 0};
        contact.PreSolvePos();
        contact.SolvePos();
        // The two moves split the correction in the same shares, apart.
        const float up = a->mPosCorrection.z, down = -b->mPosCorrection.z;
        EXPECT_GE(up, 0.0f);
        EXPECT_GE(down, 0.0f);
        EXPECT_GT(up + down, 0.0f);
        // The contact lies straight below both centres, so the correction turns neither box and
        // the linear moves alone show the shares. Only the ratio is checked; the size depends on
        // the other settings.
        EXPECT_NEAR(up / (up + down), c.wA, 1e-5f) << c.layerA << c.layerB << c.bias;
    }
    // Against the floor the body takes all of it.
    CContact ground(&settings, b, nullptr, floor.Get());
    float wA = 0, wB = 0;
    ground.PositionShares(wA, wB);
    EXPECT_EQ(wA, 1.0f);
    EXPECT_EQ(wB, 0.0f);
}

TEST_F(Solver, DeepContactsArePushedWithoutTurning)
{
    phyCRS crs = MakeCRS();
    phyRigid box = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0.3f, 0, 0.5f), kNoOffset);
    CRigid* r = box.Get();
    TContactSettings settings;
    CContact c(&settings, r, nullptr, floor.Get());
    // Inner radius 0.5 less the margin 0.1: deeper than 0.4 is deep.
    struct Case {
        float depth;
        bool deep;
    } cases[] = {{0.45f, true}, {0.3f, false}};
    // The limit applies to the depth alone. In the deep case the push is the correction rate times
    // the depth beyond the allowed 5 mm, 0.2 * 0.445 = 0.089, without the linear factor.
    for (const Case& k : cases) {
        col::TContactManifold m = OnePoint(0.0f, k.depth);
        // The box's centre is at x = 0.3 and the contact at 0.6, which gives the correction a
        // lever arm of 0.3.
        m.mPoints[0].mPointA = {0.6f, 0, -0.5f * k.depth}; // off centre: a correction here would turn
        m.mPoints[0].mPointB = {0.6f, 0, 0.5f * k.depth};
        c.Reset(m);
        r->mPosCorrection = r->mRotCorrection = {0, 0, 0};
        c.PreSolvePos();
        c.SolvePos();
        if (k.deep) {
            EXPECT_FLOAT_EQ(r->mPosCorrection.z, 0.2f * (k.depth - 0.005f));
            EXPECT_EQ(LengthSq(r->mRotCorrection), 0.0f);
        } else {
            EXPECT_GT(LengthSq(r->mRotCorrection), 0.0f);
        }
    }
}

TEST_F(Solver, ShockMovesOnlyTheUpperBodyWhenItApproaches)
{
    phyCRS crs = MakeCRS();
    phyRigid top = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 1.5f), kNoOffset);
    phyRigid low = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f), kNoOffset);
    CRigid* a = low.Get(); // A below, so the normal points down, at A
    CRigid* b = top.Get();
    TContactSettings settings;
    col::TContactManifold m{};
    m.mNumPoints = 1;
    m.mNormal = {0, 0, -1};
    m.mDepth = 0.01f;
    m.mPoints[0] = {{0, 0, 1.005f}, {0, 0, 0.995f}, {0, 0, -1}, 0.01f};
    CContact c(&settings, a, b, nullptr);
    c.Reset(m);
    struct Case {
        std::uint32_t layerA, layerB;
        float velA, velB;
        // The upper body takes on the lower one's velocity along the normal. In the last row the
        // bodies close at 1 + 2 = 3 and A, being higher in layers, takes it all: 1 - 3 = -2, the
        // same as B. Layers decide here, not the actual heights.
        float expectA, expectB;
    } cases[] = {
        {0, 1, 0.0f, -2.0f, 0.0f, 0.0f},   // B, above, approaching: stopped along -n
        {0, 1, 0.0f, 2.0f, 0.0f, 2.0f},    // separating: nothing
        {1, 1, 0.0f, -2.0f, 0.0f, -2.0f},  // equal layers: nothing
        {1, 0, 1.0f, -2.0f, -2.0f, -2.0f}, // A above in layers: A takes it all
    };
    for (const Case& k : cases) {
        a->mLayer = k.layerA;
        b->mLayer = k.layerB;
        a->mVel = {0, 0, k.velA};
        b->mVel = {0, 0, k.velB};
        a->mVelRot = b->mVelRot = {0, 0, 0};
        c.SolveShock();
        EXPECT_NEAR(a->mVel.z, k.expectA, 1e-5f) << k.layerA << k.layerB << k.velB;
        EXPECT_NEAR(b->mVel.z, k.expectB, 1e-5f) << k.layerA << k.layerB << k.velB;
    }
}

TEST_F(Solver, ShockPassesKeepAStackFromSinking)
{
    // The stack must hold within 2 cm both without shock passes and with two of them.
    for (unsigned shock : {0u, 2u}) {
        phyCRS crs = MakeCRS();
        crs.Get()->mSettings.mShockIterations = shock;
        // A frozen stack would hold without the solver, so freezing is off and the contacts carry
        // the boxes for the whole three seconds.
        crs.Get()->mFreezing = false;
        std::vector<phyRigid> boxes;
        for (int i = 0; i < 4; ++i)
            boxes.push_back(crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f + 1.0f * i), kNoOffset));
        RunWorld(3.0f);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(boxes[i].GetPQ().p.z, 0.5f + 1.0f * i, 0.02f) << shock << " " << i;
        crs.Destroy();
    }
}

TEST_F(Solver, AlternateDirectionStillSettlesAStack)
{
    phyCRS crs = MakeCRS();
    crs.Get()->mSettings.mAlternateDirection = true;
    std::vector<phyRigid> boxes;
    for (int i = 0; i < 3; ++i)
        boxes.push_back(crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f + 1.0f * i), kNoOffset));
    RunWorld(3.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(boxes[i].GetPQ().p.z, 0.5f + 1.0f * i, 0.01f) << i;
        // Reversing the solving direction must not push the stack sideways either, hence the tight
        // limit in x.
        EXPECT_NEAR(boxes[i].GetPQ().p.x, 0.0f, 0.001f) << i;
    }
}

TEST_F(Solver, TunnellingGuardSlowsOnlyPairsAboutToPass)
{
    phyCRS crs = MakeCRS();
    phyRigid ball = crs.CreateRigidSphere(0.5f, At(0, 0, 0.6f), kNoOffset);
    phyRigid other = crs.CreateRigidSphere(0.5f, At(0, 0, -0.6f), kNoOffset);
    CRigid* a = ball.Get();
    CRigid* b = other.Get();
    TContactSettings settings;
    CContact ground(&settings, a, nullptr, floor.Get());
    ground.Reset(OnePoint(0.1f, 0.0f));
    struct Case {
        float velZ, predictedZ;
        // The fallback time is the time to contact where that is short but not critical: 0.1 m at
        // 1 m/s gives 0.1 s. In the first row the velocity is cut instead and the fallback stays
        // at 1.
        float velAfter, fallback;
    } cases[] = {
        {-100.0f, 0.6f, -10.0f, 1.0f}, // gap 0.1 closes in 1 ms: 90 % of the approach goes
        {-1.0f, 0.6f, -1.0f, 0.1f},    // closes in 0.1 s: only the fallback time drops
        {2.0f, 0.6f, 2.0f, 1.0f},      // separating: nothing but the step time
    };
    for (const Case& c : cases) {
        a->mVel = {0, 0, c.velZ};
        a->mVelRot = {1, 0, 0};
        // Both times start above anything the guard would set, so a lowered value is plainly its
        // doing.
        a->mStepTime = a->mFallbackTime = 1.0f;
        ground.PreventTunnelingVel(1.0f / 64.0f, 0.25f, {0, 0, c.predictedZ}, {0, 0, 0});
        EXPECT_FLOAT_EQ(a->mStepTime, 0.25f);
        EXPECT_FLOAT_EQ(a->mVel.z, c.velAfter) << c.velZ;
        // The spin is cut far less than the approach: it loses a tenth where the velocity loses
        // nine tenths, and it stays whole when the guard does not step in.
        EXPECT_FLOAT_EQ(a->mVelRot.x, c.velAfter == c.velZ ? 1.0f : 0.9f) << c.velZ;
        EXPECT_NEAR(a->mFallbackTime, c.fallback, 1e-5f) << c.velZ;
    }
    // Two bodies share the cut: 45 % of the approach each.
    CContact pair(&settings, a, b, nullptr);
    pair.Reset(OnePoint(0.0f, 0.0f));
    // The bodies close at 100, and 90 of that has to go. With equal masses each loses 45, which
    // leaves 5 on either side.
    a->mVel = {0, 0, -50};
    b->mVel = {0, 0, 50};
    a->mStepTime = b->mStepTime = 1.0f;
    pair.PreventTunnelingVel(1.0f / 64.0f, 0.5f, {0, 0, 0}, {0, 0, 0});
    EXPECT_FLOAT_EQ(a->mVel.z, -5.0f);
    EXPECT_FLOAT_EQ(b->mVel.z, 5.0f);
    EXPECT_FLOAT_EQ(b->mStepTime, 0.5f);
    // Shared by inverse mass: the light body loses most of the approach.
    ASSERT_TRUE(a->SetMass(1.0f, true));
    ASSERT_TRUE(b->SetMass(9.0f, true));
    a->mVel = {0, 0, -50};
    b->mVel = {0, 0, 50};
    pair.PreventTunnelingVel(1.0f / 64.0f, 0.5f, {0, 0, 0}, {0, 0, 0});
    // The cut of 90 is split 9 to 1, so A changes by 81 to 31 and B by 9 to 41. A is even turned
    // round, yet the closing speed left is again 41 - 31 = 10.
    EXPECT_FLOAT_EQ(a->mVel.z, 31.0f);
    EXPECT_FLOAT_EQ(b->mVel.z, 41.0f);
}

} // namespace contact_solver_test
} // namespace
