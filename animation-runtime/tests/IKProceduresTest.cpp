// The rotation procedures the IK solves share: shortest rotation between two
// vectors, rotation vectors both ways, matrix to quaternion, the fast
// interpolation by a weight, 3x4 products and the hinge angle's guards.
#include "KxIKFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ik_procedures_test {

namespace {

using namespace KX::ik;
using kxtest::axisAngle;
using kxtest::near3;
using kxtest::sameRotation;

bool isUnit(const Quat& q) { return std::isfinite(q.dot(q)) && std::fabs(q.dot(q) - 1.0f) < 1e-4f; }

TEST(IKProcedures, ShortestRotationCarriesDirections)
{
    const Vector3 cases[][2] = {
        {Vector3(1, 0, 0), Vector3(0, 1, 0)},     {Vector3(1, 2, 3), Vector3(-2, 0.5f, 1)},
        {Vector3(0, 0, 2), Vector3(0, 0.1f, -3)}, {Vector3(1, 0, 0), Vector3(-1, 0, 0)},
        {Vector3(0, 0, 1), Vector3(0, 0, -5)},    {Vector3(0.3f, -0.2f, 0.9f), Vector3(-0.6f, 0.4f, -1.8f)},
    };
    for (const auto& c : cases) {
        const Quat q = rotationBetween(c[0], c[1]);
        EXPECT_TRUE(isUnit(q));
        EXPECT_TRUE(near3(rotate(q, normalisedOr(c[0], xAxis())), normalisedOr(c[1], xAxis()), 1e-5f))
            << c[0].x << " " << c[0].y << " " << c[0].z;
    }
    // Opposite vectors: a half turn about an axis across them.
    const Quat half = rotationBetween(Vector3(1, 0, 0), Vector3(-1, 0, 0));
    EXPECT_NEAR(half.w, 0.0f, 1e-6f);
    EXPECT_NEAR(half.x, 0.0f, 1e-6f);
    // Equal and too short: the identity.
    for (const Quat& q :
         {rotationBetween(Vector3(1, 2, 3), Vector3(1, 2, 3)), rotationBetween(Vector3(1e-8f, 0, 0), Vector3(0, 1, 0)),
          rotationBetween(Vector3(0, 0, 0), Vector3(0, 0, 0))})
        EXPECT_TRUE(sameRotation(q, Quat::identity(), 1e-6f));
}

TEST(IKProcedures, RotationVectorsRoundTripTheShorterWay)
{
    for (const Quat& q : {axisAngle(Vector3(1, 0, 0), 0.3f), axisAngle(Vector3(1, 2, -1), 2.9f),
                          axisAngle(Vector3(0, 0, 1), -1.2f), axisAngle(Vector3(-1, 1, 0), 3.1f)}) {
        const Vector3 v = rotationVector(q);
        EXPECT_LE(length(v), 3.1416f);
        EXPECT_TRUE(sameRotation(fromRotationVector(v), q, 1e-5f));
        // The negated quaternion is the same rotation and gives the same vector.
        EXPECT_TRUE(near3(rotationVector(negated(q)), v, 1e-5f));
    }
    EXPECT_TRUE(near3(rotationVector(Quat::identity()), Vector3(0, 0, 0), 0.0f));
    EXPECT_TRUE(near3(rotationVector(Quat(0.1f, 0.2f, 0.0f, -1.0f)), Vector3(0, 0, 0), 0.0f));
    EXPECT_TRUE(sameRotation(fromRotationVector(Vector3(1e-8f, 0, 0)), Quat::identity(), 1e-7f));
}

TEST(IKProcedures, MatrixToQuaternionTakesEveryBranch)
{
    struct Case {
        const char* name;
        Quat q;
    } cases[] = {
        {"identity (trace)", Quat::identity()},
        {"half turn x", Quat(1, 0, 0, 0)},
        {"half turn y", Quat(0, 1, 0, 0)},
        {"half turn z", Quat(0, 0, 1, 0)},
        {"general", axisAngle(Vector3(0.2f, -0.7f, 0.4f), 2.5f)},
        {"small", axisAngle(Vector3(1, 1, 1), 0.01f)},
    };
    for (const Case& c : cases) {
        const Quat q = TMat3::of(c.q).toQuat();
        EXPECT_TRUE(sameRotation(q, c.q, 1e-5f)) << c.name;
    }
    // The x branch of a half turn about x gives (1, 0, 0, 0) exactly.
    QVP::Matrix34 m{};
    m.r[0] = Vector3(1, 0, 0);
    m.r[1] = Vector3(0, -1, 0);
    m.r[2] = Vector3(0, 0, -1);
    const Quat q = m.toQuat();
    EXPECT_EQ(q.x, 1.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 0.0f);
}

TEST(IKProcedures, Matrix34MultiplyAppliesThisFirst)
{
    const TMat3 ra = TMat3::of(axisAngle(Vector3(0, 0, 1), 0.7f));
    const TMat3 rb = TMat3::of(axisAngle(Vector3(1, 0.5f, 0), -1.1f));
    QVP::Matrix34 a{}, b{};
    for (int i = 0; i < 3; ++i) {
        a.r[i] = ra.c[i];
        b.r[i] = rb.c[i];
    }
    a.r[3] = Vector3(1, 2, 3, 9);
    b.r[3] = Vector3(-4, 0.5f, 2);
    const Vector3 pt(0.3f, -0.8f, 1.5f);
    const Vector3 expected = QVP::vTransform(QVP::vTransform(pt, a), b);
    a.multiply(b);
    EXPECT_TRUE(near3(QVP::vTransform(pt, a), expected, 1e-5f));
    for (const Vector3& r : a.r)
        EXPECT_EQ(r.w, 0.0f);
}

TEST(IKProcedures, FastInterpolationEndsBranchesAndWeightsOutOfRange)
{
    const Quat q0 = axisAngle(Vector3(0, 1, 0), 0.2f);
    const Quat q1 = axisAngle(Vector3(1, 0, 1), 1.7f);
    // Ends: q0 and q1, the first negated when the dot product is negative.
    EXPECT_TRUE(near3(Vector3(blendRotation(q0, q1, 0.0f, true).x, 0, 0), Vector3(q0.x, 0, 0), 1e-5f));
    EXPECT_TRUE(sameRotation(blendRotation(q0, q1, 1.0f, true), q1, 1e-5f));
    const Quat flipped = blendRotation(negated(q0), q1, 0.0f, true);
    EXPECT_NEAR(flipped.w, q0.w, 1e-5f) << "q0 negated back onto q1's side";
    const Quat keep = blendRotation(negated(q0), q1, 0.0f, false);
    EXPECT_NEAR(keep.w, -q0.w, 1e-5f) << "the variant negates q1 and keeps q0";
    // The middle follows the exact spherical interpolation closely.
    for (float t : {0.25f, 0.5f, 0.8f}) {
        const Quat exact = q0 * axisAngle(Vector3(1, 0, 0), 0) * fromRotationVector(rotationVector(conj(q0) * q1) * t);
        EXPECT_TRUE(sameRotation(blendRotation(q0, q1, t, true), exact, 1e-4f)) << t;
    }
    // Nearly equal rotations take the straight blend: the raw result is the
    // weighted sum itself.
    const Quat n1 = axisAngle(Vector3(0, 1, 0), 0.25f);
    const Quat lin = fastInterpolate(q0, n1, 0.5f, true);
    EXPECT_NEAR(lin.y, 0.5f * (q0.y + n1.y), 1e-7f);
    // Weights far out of range, and weights that are not numbers, give
    // finite unit rotations.
    const float inf = std::numeric_limits<float>::infinity();
    for (float t : {37.5f, -12.0f, 1e6f, -1e30f, inf, -inf, std::nanf("")}) {
        EXPECT_TRUE(isUnit(blendRotation(q0, q1, t, true))) << t;
        EXPECT_TRUE(isUnit(blendRotation(q0, n1, t, false))) << t;
    }
}

TEST(IKProcedures, HingeAngleGuardsZeroDivisors)
{
    const Vector3 a(0, -0.5f, 0);
    // A lower bone along the hinge has no part across it: no bend.
    EXPECT_EQ(hingeAngle(a, Vector3(0.4f, 0, 0), Vector3(1, 0, 0), 0.6f), 0.0f);
    // A + r = 0 makes the denominator 0: with a = b = (0, 0.5, 0) and hinge
    // x, A = 0.5, k = 0.5 and r = dist^2 - 0.5, which is -A at distance 0.
    EXPECT_EQ(hingeAngle(Vector3(0, 0.5f, 0), Vector3(0, 0.5f, 0), Vector3(1, 0, 0), 0.0f), 0.0f);
    // An ordinary bend reaches the distance.
    const float theta = hingeAngle(a, Vector3(0, -0.4f, 0), Vector3(1, 0, 0), 0.6f);
    const Vector3 b = rotate(axisAngle(Vector3(1, 0, 0), theta), Vector3(0, -0.4f, 0));
    EXPECT_NEAR(length(a + b), 0.6f, 1e-5f);
}

} // namespace

} // namespace ik_procedures_test
