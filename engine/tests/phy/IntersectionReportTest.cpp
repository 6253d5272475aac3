// Reports built from two geoms: the entities they name, the kinds, the
// points they keep, and the references they hold.
#include <gtest/gtest.h>

#include "phy/world/CGeom.h"
#include "phy/world/IntersectionReport.h"

namespace {
namespace intersection_report_test {

using namespace qor;
using namespace qor::phy;

// These tests fill a phyIntersectionReport from two sphere geoms and check what it names, keeps
// and holds. A geom carried by a body is reported as that body, a loose one as itself, and for
// each the report takes a counted reference. The second test feeds a contact manifold with more
// points than the report keeps and checks which survive. TFakeRigid supplies just enough of a body
// for the entity handle, so no simulation runs.
const TPosQuatPhy kIdentity{{0, 0, 0}, {0, 0, 0, 1}};

// A rigid body riding on its system's block.
struct TFakeRigid : IGeomCarrier {
    // The body takes one reference on its own block here and gives it back in the destructor, so a
    // count above that comes from handles.
    TFakeRigid() : mSystemBlock(vyn::mem::New<GWeakObj<TFakeRigid>>())
    {
        mSystemBlock->AddRef();
        mSystemBlock->mObject = this;
        mSystemBlock->mEntity = this;
    }
    ~TFakeRigid() override
    {
        // Clear must come before Release: a handle may still keep the block alive after the body,
        // and it must not find a dead pointer there.
        mSystemBlock->Clear();
        mSystemBlock->Release();
    }
    int GetEntityType() const override { return eEntityRigid; }
    phyEntity GetEntityAPI() override { return phyEntity(eEntityRigid, mSystemBlock, this); }
    std::uint32_t GetUID() const override { return 9; }
    bool IsEnabled() const override { return true; }
    const TCollidableObjectParams* GetCOP() const override { return nullptr; }
    TCollidableObjectParams* GetCOP() override { return nullptr; }
    bool IsFrozen() const override { return false; }
    GVec3<float> GetVel() const override { return {0, 0, 0}; }
    GVec3<float> GetVelRot() const override { return {0, 0, 0}; }
    GWeakObj<TFakeRigid>* mSystemBlock;
};

TEST(IntersectionReport, NamesGeomsOrTheirBodiesAndReleasesWhatItHeld)
{
    TFakeRigid rigid;
    CGeomSphere onBody(kIdentity, 0.5f), loose(kIdentity, 0.5f);
    onBody.Init(&rigid, kIdentity, 0);
    loose.Init(nullptr, kIdentity, 0);

    phyIntersectionReport r;
    Make_phyOverlapReport_G2G(r, &onBody, &loose);
    EXPECT_EQ(r.mKind, phyIntersectionReport::eOverlap);
    EXPECT_EQ(r.mTime0, -1.0f);
    EXPECT_EQ(r.mEntityA.GetType(), eEntityRigid);
    EXPECT_EQ(IEntity::GetImp(r.mEntityA), &rigid);
    EXPECT_EQ(r.mEntityB.GetType(), eEntityGeom);
    EXPECT_EQ(IEntity::GetImp(r.mEntityB), &loose);
    // Both counts are read while the report holds its references, so they serve as the baseline
    // for the refill below.
    const int heldRigid = rigid.mSystemBlock->GetRefCount();
    const int heldGeom = loose.mWeak->GetRefCount();
    // One reference is the geom's own and one is the report's; the last check, after the report is
    // reset, sees 1.
    EXPECT_EQ(heldGeom, 2);

    // Filling it again leaves no extra reference.
    col::TContactManifold m{};
    m.mNumPoints = 3;
    Make_phyMultiPointContactReport_G2G(r, &onBody, &loose, m);
    EXPECT_EQ(rigid.mSystemBlock->GetRefCount(), heldRigid);
    EXPECT_EQ(loose.mWeak->GetRefCount(), heldGeom);
    EXPECT_EQ(r.mKind, phyIntersectionReport::eMultiPointContact);
    EXPECT_EQ(r.mMultiPoint.mCount, 3u);
    r = phyIntersectionReport{};
    EXPECT_EQ(loose.mWeak->GetRefCount(), 1);
}

TEST(IntersectionReport, KeepsTheDeepestTenAndCountsTheRest)
{
    CGeomSphere a(kIdentity, 0.5f), b(kIdentity, 0.5f);
    a.Init(nullptr, kIdentity, 0);
    b.Init(nullptr, kIdentity, 0);
    col::TContactManifold m{};
    m.mNormal = {0, 0, 1};
    m.mDepth = 0.3f;
    m.mNumPoints = 12;
    // Since 5 and 12 share no factor, (i * 5) % 12 takes each value from 0 to 11 once, in shuffled
    // order. The depths 0 and 0.01 land on i = 0 and i = 5, so keeping just the first ten points
    // would fail.
    for (unsigned i = 0; i < 12; ++i)
        m.mPoints[i] = {{float(i), 0, 0}, {float(i), 0, 1}, {0, 0, 1}, 0.01f * float((i * 5) % 12)};
    phyIntersectionReport r;
    Make_phyMultiPointContactReport_G2G(r, &a, &b, m);
    const phyMultiPointContactReport& out = r.mMultiPoint;
    EXPECT_EQ(out.mCount, 10u);
    EXPECT_EQ(out.mNumFound, 12u);
    for (unsigned i = 0; i < out.mCount; ++i) {
        EXPECT_GE(out.mDepths[i], 0.02f) << "the two shallowest (0 and 0.01) are the ones left out";
        EXPECT_EQ(out.mPoints[i][1].z, 1.0f);
    }
    // The overall depth comes from the manifold, not from the points, whose deepest is 0.11.
    EXPECT_FLOAT_EQ(out.mDepth, 0.3f);
    EXPECT_EQ(out.mNormal.z, 1.0f);
}

} // namespace intersection_report_test
} // namespace
