// Contacts over several steps: what the contact-response delegate's bits
// do and the statuses it sees, warm-started impulses carried by persisting
// points, and systems switched off or given a world geom as a body.
#include <cmath>
#include <vector>

#include "dyn_fixture.h"

namespace {
namespace dynamics_contact_test {

using namespace qortest;
using namespace qor::phy;
using qor::phyCRS;
using qor::phyRigid;

using Contacts = DynWorld;

// Target of the contact-response delegate: it logs the status and contact time of each call and
// gives back a preset answer. The delegate is bound to the object's address, so the object must be
// alive whenever the system steps.
struct TAnswer {
    int Respond(const TContactStatus& s, const qor::phyIntersectionReport&, TContactResponseParams& params)
    {
        statuses.push_back(s.mStatus);
        times.push_back(s.mTimeInContact);
        params.mNormal = normal;
        params.mRestitution = 1.0f;
        return answer;
    }
    int answer = 0;
    GVec3<float> normal{0, 0, 1};
    std::vector<unsigned> statuses;
    std::vector<float> times;
};

// The ball's centre starts at 0.75, half a metre above its resting height of 0.25. Free fall for
// one second covers about 4.9 m and ends near -4.1, so an upper limit of -1 shows that the floor
// did not hold it. The sideways row gets there too, because a contact pushing along x cannot carry
// weight.
TEST_F(Contacts, DelegateBitsShapeTheContact)
{
    SetMaterial(1.0f, 0.5f, 0.5f); // a bouncy floor unless a bit says otherwise
    struct Case {
        const char* what;
        int answer;
        GVec3<float> normal;
        bool kinematic;   // the ball ends kinematic
        float minZ, maxZ; // where the ball is after a second
    } cases[] = {
        {"plain", 0, {0, 0, 1}, false, 0.2f, 3.0f},
        {"veto", eResponseNoContact, {0, 0, 1}, false, -100.0f, -1.0f},
        {"first kinematic", eResponseFirstKinematic, {0, 0, 1}, true, 0.0f, 0.3f},
        {"stop first", eResponseStopFirst, {0, 0, 1}, false, 0.2f, 0.3f},
        {"sideways normal", eResponseOwnNormal, {1, 0, 0}, false, -100.0f, -1.0f},
    };
    for (const Case& c : cases) {
        phyCRS crs = MakeCRS();
        crs.Get()->mFreezing = false;
        TAnswer answer;
        answer.answer = c.answer;
        answer.normal = c.normal;
        crs.SetContactResponseDelegate(qor::dtl::bind_method<&TAnswer::Respond>(&answer));
        phyRigid ball = crs.CreateRigidSphere(0.25f, At(0, 0, 0.75f), kNoOffset);
        RunWorld(1.0f);
        EXPECT_EQ(ball.IsKinematic(), c.kinematic) << c.what;
        EXPECT_GE(ball.GetPQ().p.z, c.minZ) << c.what;
        EXPECT_LE(ball.GetPQ().p.z, c.maxZ) << c.what;
        ASSERT_FALSE(answer.statuses.empty()) << c.what;
        // Holds for the veto row as well: the delegate is asked before the contact can be refused.
        EXPECT_EQ(answer.statuses.front(), TContactStatus::eStarts) << c.what;
        // Removes this row's ball before the next one is created in the same place, and ends the
        // use of the delegate while its target still exists.
        crs.Destroy();
    }
}

TEST_F(Contacts, StatusesRunFromStartThroughPersistToEnd)
{
    phyCRS crs = MakeCRS();
    TAnswer answer;
    crs.SetContactResponseDelegate(qor::dtl::bind_method<&TAnswer::Respond>(&answer));
    phyRigid box = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f), kNoOffset);
    RunWorld(0.25f);
    // Gravity takes about 2.45 m/s off in the quarter second that follows, so the box is still
    // rising when the run ends and does not land again.
    box.SetVel({0, 0, 6}); // thrown up and away from the floor
    RunWorld(0.25f);
    ASSERT_GE(answer.statuses.size(), 3u);
    EXPECT_EQ(answer.statuses.front(), TContactStatus::eStarts);
    EXPECT_EQ(answer.times.front(), 0.0f);
    // Index of the first end status. The assertion after the search keeps the later reads by this
    // index within the vectors.
    std::size_t end = 0;
    while (end < answer.statuses.size() && answer.statuses[end] != TContactStatus::eEnds) ++end;
    ASSERT_LT(end, answer.statuses.size());
    for (std::size_t i = 1; i < end; ++i) {
        EXPECT_EQ(answer.statuses[i], TContactStatus::ePersists) << i;
        // The first persisting report still has time 0, and each later one adds a step: entry 1
        // gives 0, entry 2 gives 1/64. The end report continues the same count.
        EXPECT_FLOAT_EQ(answer.times[i], static_cast<float>(i - 1) / 64.0f) << i;
    }
    EXPECT_FLOAT_EQ(answer.times[end], static_cast<float>(end - 1) / 64.0f);
}

TEST_F(Contacts, PersistingPointsCarryTheirImpulses)
{
    phyCRS crs = MakeCRS();
    // A box at rest could otherwise freeze, while the impulses read below have to come from a
    // contact that is still being solved.
    crs.Get()->mFreezing = false;
    phyRigid box = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f), kNoOffset);
    ASSERT_TRUE(box.SetMass(2.0f));
    RunWorld(1.0f);
    ASSERT_EQ(crs.Get()->mContacts.size(), 1u);
    const CContact& c = *crs.Get()->mContacts.front();
    ASSERT_EQ(c.GetNumPoints(), 4u);
    float total = 0.0f;
    for (unsigned i = 0; i < c.GetNumPoints(); ++i) {
        // Points that were replaced instead of matched from step to step would stay young and fail
        // here.
        EXPECT_GT(c.GetPoint(i).mAge, 10u) << i;
        // Only the sum is fixed by the weight, 2 * 9.8 / 64 or about 0.306; how the four corners
        // share it is left open.
        total += c.GetPoint(i).mImpulseN;
    }
    // The floor carries the box's weight over each step.
    EXPECT_NEAR(total, 2.0f * 9.8f / 64.0f, 0.01f * 2.0f * 9.8f / 64.0f);
}

TEST_F(Contacts, DisabledSystemsStandStillAndWorldGeomsBecomeBodies)
{
    phyCRS crs = MakeCRS();
    qor::phyGeomSphere geom = world.CreateGeomSphere(0.25f, At(0, 0, 3), kNoOffset, 0);
    // Taken after the geom is created, so the count includes it and drops by one when the body
    // takes it over.
    const unsigned geomsBefore = world.Get()->mNumGeoms;
    phyRigid ball = crs.CreateRigidGeom(geom);
    ASSERT_TRUE(ball.IsOk());
    EXPECT_EQ(world.Get()->mNumGeoms, geomsBefore - 1);
    EXPECT_TRUE(geom.IsOk()); // the same geom, now carried by the body
    EXPECT_EQ(ball.GetGeom().Get(), geom.Get());
    EXPECT_FALSE(crs.CreateRigidGeom(geom).IsOk()); // already a body's

    crs.SetEnabled(false);
    RunWorld(0.5f);
    // An exact comparison works because a disabled system does not move the ball at all.
    EXPECT_EQ(ball.GetPQ().p.z, 3.0f);
    crs.SetEnabled(true);
    // The fall of 2.75 m takes about 0.75 s, which leaves over a second to settle at the height of
    // the radius.
    RunWorld(2.0f);
    EXPECT_NEAR(ball.GetPQ().p.z, 0.25f, 0.01f);
}

} // namespace dynamics_contact_test
} // namespace
