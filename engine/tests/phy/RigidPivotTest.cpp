// A rigid body's frame is its centre of mass: bodies are placed and read by
// their pivot, turn about the centre of mass, and carry the inertia of their
// shape about it.
#include <cmath>

#include "dyn_fixture.h"
#include "phy/constraints/Rigid.h"
#include "phy/col/ColVec.h"

namespace {
namespace rigid_pivot_test {

using namespace qortest;
using namespace qor::phy::col::vec;
using qor::phyCRS;
using qor::phyRigid;
using qor::phy::CRigid;
using qor::phy::TMat3;
using Q = qor::numeric::TQuaternion<float>;

using Pivot = DynWorld;

const float kHalfTurn = 0.70710678f;
const Q kQuarterZ{0, 0, kHalfTurn, kHalfTurn}; // 90 degrees about z

void ExpectNear(const GVec3<float>& a, const GVec3<float>& b, float tol, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(RigidInertia, TransformInertiaTurnsAndShiftsTheTensor)
{
    const TMat3 box = TMat3::Diagonal(1, 2, 3);
    struct Case {
        const char* what;
        qor::phy::TPosQuatPhy pose;
        float mass;
        float diag[3];
        float xy; // the (0, 1) entry
    } cases[] = {
        {"identity", {{0, 0, 0}, {0, 0, 0, 1}}, 2, {1, 2, 3}, 0},
        {"quarter turn about z swaps x and y", {{0, 0, 0}, kQuarterZ}, 2, {2, 1, 3}, 0},
        {"offset along x adds m x^2 about y and z", {{1, 0, 0}, {0, 0, 0, 1}}, 2, {1, 4, 5}, 0},
        {"offset along x and y couples them", {{1, 1, 0}, {0, 0, 0, 1}}, 2, {3, 4, 7}, -2},
    };
    for (const Case& c : cases) {
        TMat3 out;
        qor::phy::TransformInertia(out, box, c.pose, c.mass);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out.m[i][i], c.diag[i], 1e-5f) << c.what << " " << i;
        EXPECT_NEAR(out.m[0][1], c.xy, 1e-5f) << c.what;
        EXPECT_NEAR(out.m[1][0], c.xy, 1e-5f) << c.what;
    }
}

TEST_F(Pivot, BodiesArePlacedByThePivotAndFramedAtTheCentreOfMass)
{
    phyCRS crs = MakeCRS();
    struct Case {
        const char* what;
        Q rotation;
        GVec3<float> shapeOffset; // the shape's place relative to the pivot
        GVec3<float> com;         // where the centre of mass lands
    } cases[] = {
        {"shape on the pivot", {0, 0, 0, 1}, {0, 0, 0}, {0, 0, 3}},
        {"shape 1 along x", {0, 0, 0, 1}, {1, 0, 0}, {1, 0, 3}},
        {"turned pivot turns the offset", kQuarterZ, {1, 0, 0}, {0, 1, 3}},
    };
    phyRigid plain = crs.CreateRigidBox({0.5f, 0.25f, 0.125f}, At(0, 0, 3), kNoOffset);
    for (const Case& c : cases) {
        const GPosQuat<float> pose{{0, 0, 3}, c.rotation};
        phyRigid r = crs.CreateRigidBox({0.5f, 0.25f, 0.125f}, pose, {c.shapeOffset, {0, 0, 0, 1}});
        const CRigid* body = r.Get();
        ExpectNear(body->mPos, c.com, 1e-5f, c.what);
        ExpectNear(r.GetPQ().p, pose.p, 1e-5f, c.what);
        // The shape sits where it was put, its centre on the centre of mass.
        ExpectNear(ToWorld(body->mGeom->GetTransformS2W(), {0, 0, 0}), c.com, 1e-5f, c.what);
        // About its own centre of mass: the inertia of the plain box.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(body->mLocalInertia.m[i][i], plain.Get()->mLocalInertia.m[i][i], 1e-6f) << c.what;

        // A teleport puts the pivot at the target; the centre follows.
        const GPosQuat<float> target{{5, -2, 4}, kQuarterZ};
        r.SetPQ(target);
        ExpectNear(r.GetPQ().p, target.p, 1e-5f, c.what);
        ExpectNear(body->mPos, target.p + qor::phy::Rotate(kQuarterZ, c.shapeOffset), 1e-5f, c.what);
        r.Destroy();
    }
}

TEST_F(Pivot, MovingTheCentreOfMassKeepsThePivotAndShiftsTheInertia)
{
    phyCRS crs = MakeCRS();
    phyRigid r = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(1, 2, 3), kNoOffset);
    const CRigid* body = r.Get();
    const TMat3 before = body->mLocalInertia;
    const float m = body->mMass;

    // The identity frame: the centre stays on the pivot, nothing changes.
    r.SetCenterOfMassRelativeToPivot({{0, 0, 0}, {0, 0, 0, 1}});
    ExpectNear(r.GetPQ().p, {1, 2, 3}, 1e-6f, "identity");
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(body->mLocalInertia.m[i][i], before.m[i][i], 1e-6f);

    // Half a unit down: the pivot stays, the shape is 0.5 above the centre.
    r.SetCenterOfMassRelativeToPivot({{0, 0, -0.5f}, {0, 0, 0, 1}});
    ExpectNear(r.GetPQ().p, {1, 2, 3}, 1e-6f, "lowered");
    ExpectNear(body->mPos, {1, 2, 2.5f}, 1e-6f, "lowered");
    ExpectNear(body->mPivotOffset, {0, 0, 0.5f}, 1e-6f, "lowered");
    ExpectNear(ToWorld(body->mGeom->GetTransformS2W(), {0, 0, 0}), {1, 2, 3}, 1e-6f, "shape stays");
    EXPECT_NEAR(body->mLocalInertia.m[0][0], before.m[0][0] + m * 0.25f, 1e-5f);
    EXPECT_NEAR(body->mLocalInertia.m[1][1], before.m[1][1] + m * 0.25f, 1e-5f);
    EXPECT_NEAR(body->mLocalInertia.m[2][2], before.m[2][2], 1e-6f);
}

TEST_F(Pivot, ABodySpinsAboutItsCentreOfMassNotItsPivot)
{
    phyCRS crs = MakeCRS();
    crs.SetGravity({0, 0, 0});
    // The shape 1 along x from the pivot: the centre of mass is there.
    phyRigid r = crs.CreateRigidBox({0.25f, 0.25f, 0.25f}, At(0, 0, 5), {{1, 0, 0}, {0, 0, 0, 1}});
    r.SetVelRot({0, 0, 2});
    float farthest = 0.0f;
    for (int i = 0; i < 64; ++i) {
        crs.SingleStep();
        const GVec3<float> centre = ToWorld(r.Get()->mGeom->GetTransformS2W(), {0, 0, 0});
        farthest = std::fmax(farthest, Length(centre - GVec3<float>{1, 0, 5}));
    }
    EXPECT_LT(farthest, 1e-3f);
    // The pivot swings round the centre, 1 away.
    EXPECT_NEAR(Length(r.GetPQ().p - GVec3<float>{1, 0, 5}), 1.0f, 1e-3f);
    EXPECT_GT(Length(r.GetPQ().p - GVec3<float>{0, 0, 5}), 0.5f);
}

} // namespace rigid_pivot_test
} // namespace
