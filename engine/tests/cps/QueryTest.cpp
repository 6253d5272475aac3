// Intersection queries: candidate pairs from the broad phase, narrowed pair
// by pair into overlap or contact reports, at once or over a motion.
#include "cps_fixture.h"

#include "phy/helpers/QueryIntersection.h"

using namespace qortest;
using qor::phyIntersectionReport;
using qor::phyQueryIntersectionResults;
using qor::phy::CGeom;

namespace {
Pose At(const V3& p) { return Pose{p, {0, 0, 0, 1}}; }
} // namespace

TEST(Queries, AllPairsAtOnceAsOverlapsOrContacts)
{
    TCPSWorld w;
    const qor::phyGeom a = w.mWorld.CreateGeomSphere(1.0f, At({0, 0, 0}), kIdentityPose, 0);
    const qor::phyGeom b = w.mWorld.CreateGeomSphere(1.0f, At({1.5f, 0, 0}), kIdentityPose, 0);
    (void)w.mWorld.CreateGeomSphere(1.0f, At({10, 0, 0}), kIdentityPose, 0); // alone
    phyQueryIntersectionResults results(16);
    EXPECT_EQ(w.mWorld.QueryIntersection(results, 7), 1u);
    EXPECT_EQ(results.GetFlags(), 7);
    phyIntersectionReport r;
    ASSERT_TRUE(results.First(r));
    EXPECT_EQ(r.mKind, phyIntersectionReport::eOverlap);
    const bool ordered = r.mEntityA.GetBlock() == a.GetBlock();
    EXPECT_EQ(ordered ? r.mEntityB.GetBlock() : r.mEntityA.GetBlock(), b.GetBlock());
    EXPECT_FALSE(results.Next(r));

    // One side wanting contact detail gives the contact points.
    b.GetCOP().SetIntersectionClassReportType(0xFFFFFFFFu);
    EXPECT_EQ(w.mWorld.QueryIntersection(results, 0), 1u);
    ASSERT_TRUE(results.First(r));
    EXPECT_EQ(r.mKind, phyIntersectionReport::eMultiPointContact);
    ASSERT_GE(r.mMultiPoint.mCount, 1u);
    EXPECT_NEAR(r.mMultiPoint.mDepth, 0.5f, 1e-3f);
}

TEST(Queries, ACandidateThatDoesNotMeetIsSkipped)
{
    TCPSWorld w;
    // A sphere off a box's corner: their volumes overlap, the shapes do not.
    (void)w.mWorld.CreateGeomBox({1, 1, 1}, At({0, 0, 0}), kIdentityPose, 0);
    (void)w.mWorld.CreateGeomSphere(0.5f, At({1.4f, 1.4f, 0}), kIdentityPose, 0);
    const qor::phyGeom t = w.mWorld.CreateGeomSphere(0.5f, At({5, 0, 0}), kIdentityPose, 0);
    const qor::phyGeom u = w.mWorld.CreateGeomSphere(0.5f, At({5.5f, 0, 0}), kIdentityPose, 0);
    phyQueryIntersectionResults results(16);
    phyIntersectionReport r;
    EXPECT_EQ(w.mWorld.QueryIntersection(results, 0), 2u);
    ASSERT_TRUE(results.First(r));
    EXPECT_TRUE(r.mEntityA.GetBlock() == t.GetBlock() || r.mEntityA.GetBlock() == u.GetBlock());
    EXPECT_FALSE(results.Next(r));
    EXPECT_FALSE(results.Next(r));
    // One geom against the world: the corner sphere is its only candidate.
    const qor::phyGeom probe = w.mWorld.CreateGeomSphere(0.1f, At({1.7f, 1.7f, 0}), kIdentityPose, 0);
    EXPECT_EQ(w.mWorld.QueryGeomIntersection(results, 0, probe), 1u);
    EXPECT_TRUE(results.First(r));
}

TEST(Queries, ParticleSystemPairsAreOverlapsWithTheSystemFirst)
{
    TCPSDoc doc(TwoParticles());
    TCPSWorld w;
    const qor::phyCPS cps = w.mWorld.CreateCPS(doc.Dict());
    ASSERT_TRUE(cps.IsOk());
    (void)w.mWorld.CreateGeomSphere(0.5f, At({0, 0, -1.2f}), kIdentityPose, 0);
    phyQueryIntersectionResults results(16);
    EXPECT_EQ(w.mWorld.QueryIntersection(results, 0), 1u);
    phyIntersectionReport r;
    ASSERT_TRUE(results.First(r));
    EXPECT_EQ(r.mKind, phyIntersectionReport::eOverlap);
    EXPECT_EQ(r.mEntityA.GetType(), qor::phy::eEntityCPS);
    EXPECT_EQ(r.mEntityA.GetBlock(), cps.GetBlock());
    EXPECT_EQ(r.mEntityB.GetType(), qor::phy::eEntityGeom);
    EXPECT_EQ(r.mTime0, -1.0f);
}

// A small sphere crossing a thin box within the span: met only when the
// test runs over the motion.
TEST(Queries, ContinuousPairsOverAMotion)
{
    TCPSWorld w;
    const qor::phyGeom wall = w.mWorld.CreateGeomBox({0.05f, 2, 2}, At({0, 0, 0}), kIdentityPose, 0);
    const qor::phyGeom bullet = w.mWorld.CreateGeomSphere(0.1f, At({-2, 0, 0}), kIdentityPose, CGeom::eContinuous);
    bullet.MovePQ(At({2, 0, 0}), 1.0f);
    phyQueryIntersectionResults results(16);
    phyIntersectionReport r;
    EXPECT_EQ(w.mWorld.QueryIntersection(results, 0), 1u) << "the swept volume crosses the wall";
    EXPECT_FALSE(results.First(r)) << "at rest where it starts: no meeting";
    EXPECT_EQ(w.mWorld.QueryIntersectionCCD(results, 0, 1.0f, 0.001f, 0.01f), 1u);
    ASSERT_TRUE(results.First(r));
    EXPECT_EQ(r.mKind, phyIntersectionReport::eOverlap);
    EXPECT_GE(r.mTime0, 0.0f);
    EXPECT_LE(r.mTime0, r.mTime1);
    // First touch when the sphere's front reaches the wall: x = -0.15.
    EXPECT_NEAR(r.mTime1, (2.0f - 0.15f) / 4.0f, 0.01f);
    const Pose& moved = r.mEntityA.GetBlock() == bullet.GetBlock() ? r.mPoseA : r.mPoseB;
    EXPECT_NEAR(moved.p.x, -0.15f, 0.05f);
    (void)wall;
}

TEST(Queries, ShapeQueriesAndTheirGroups)
{
    TCPSWorld w;
    const qor::phyGeom g = w.mWorld.CreateGeomSphere(0.5f, At({0, 0, 0}), kIdentityPose, 0);
    phyQueryIntersectionResults results(16);
    phyIntersectionReport r;
    const unsigned all = 0xFFFFFFFFu;
    EXPECT_EQ(w.mWorld.QuerySphereIntersection(results, 0, {0.8f, 0, 0}, 0.5f, 12345u, all, all, 0), 1u);
    ASSERT_TRUE(results.First(r));
    EXPECT_EQ(w.mWorld.QueryBoxIntersection(results, 0, At({0, 0, 0.9f}), {1, 1, 0.5f}, 12345u, all, all, 0), 1u);
    EXPECT_TRUE(results.First(r));
    EXPECT_EQ(w.mWorld.QueryCapsuleIntersection(results, 0, At({3, 0, 0}), 0.2f, 1.0f, 12345u, all, all, 0), 0u);
    EXPECT_FALSE(results.First(r));
    // The geom's own intersection group: never paired with it.
    const unsigned group = g.GetCOP().GetIntersectionGroup();
    EXPECT_EQ(w.mWorld.QuerySphereIntersection(results, 0, {0.8f, 0, 0}, 0.5f, group, all, all, 0), 0u);
    // An expired world answers 0 and leaves the results as they were.
    EXPECT_EQ(w.mWorld.QuerySphereIntersection(results, 0, {0.8f, 0, 0}, 0.5f, 1u, all, all, 0), 1u);
    EXPECT_EQ(qor::phyUniverse().QueryIntersection(results, 3), 0u);
    EXPECT_EQ(results.GetFlags(), 0);
    EXPECT_TRUE(results.First(r));
}
