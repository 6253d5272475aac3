/*
 * Checks the vector, matrix and quaternion arithmetic against values worked out by hand, and the
 * fast approximations against the standard library's functions in double. The approximations are
 * swept densely over their range and held to a maximum error, then given arguments outside it,
 * such as NaN, infinities and huge values, where the result must stay defined. The tests share no
 * state and can run in any order.
 */
#include "QVFastMath.h"
#include "QVVector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vector_test {

namespace {

using QVP::Matrix34;
using QVP::Quat;
using QVP::Vector3;

// Vectors multiply as rows: r[0] to r[2] are where x, y and z end up, and r[3] is added last. So
// (1, 2, 3) rotates to (-2, 1, 3) and transforms to (8, 21, 33).
Matrix34 rotZ90Translate()
{
    Matrix34 m;
    m.r[0] = Vector3(0, 1, 0);
    m.r[1] = Vector3(-1, 0, 0);
    m.r[2] = Vector3(0, 0, 1);
    m.r[3] = Vector3(10, 20, 30);
    return m;
}

TEST(QVPVector, MatrixTransformsAndTheirInverses)
{
    const Matrix34 m = rotZ90Translate();
    const Vector3 v(1, 2, 3);
    struct Case {
        const char* name;
        Vector3 got;
        Vector3 want;
    };
    const Case cases[] = {
        {"transform", QVP::vTransform(v, m), Vector3(8, 21, 33)},
        {"rotate", QVP::vRotate(v, m), Vector3(-2, 1, 3)},
        {"inverseRotate", QVP::vInverseRotate(Vector3(-2, 1, 3), m), v},
        {"inverseTransform", QVP::vInverseTransform(Vector3(8, 21, 33), m), v},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Vector3::compare(c.got, c.want, 1e-6f)) << c.name;
    // The same round trip through the member functions, with a fourth word of 7 to see that it
    // survives.
    Vector3 inPlace(1, 2, 3, 7);
    inPlace.transform(m);
    inPlace.inverseTransform(m);
    EXPECT_TRUE(Vector3::compare(inPlace, v, 1e-6f));
    EXPECT_EQ(inPlace.w, 7.0f) << "member forms leave the fourth word";
}

TEST(QVPVector, ValidityComparisonAndBounds)
{
    // Validity looks for NaN in x, y and z: infinity passes, and so does a NaN in the fourth word.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(Vector3(nan, 0, 0).isValid());
    EXPECT_TRUE(Vector3(inf, 0, 0).isValid());
    EXPECT_TRUE(Vector3(0, 0, 0, nan).isValid());
    // The tolerance is inclusive. Because a difference fails only by being greater, NaN compares
    // as equal, so a caller who must reject NaN needs isValid as well.
    EXPECT_TRUE(Vector3::compare(Vector3(0, 0, 0), Vector3(0.1f, 0, 0), 0.1f));
    EXPECT_FALSE(Vector3::compare(Vector3(0, 0, 0), Vector3(0.1f, 0, 0), 0.09f));
    EXPECT_TRUE(Vector3::compare(Vector3(nan, 0, 0), Vector3(0, 0, 0), 0.0f)) << "NaN is not greater";

    Vector3 lo, hi;
    const Vector3 one[] = {Vector3(1, -2, 3, 9)};
    QVP::vBounds(1, one, lo, hi);
    // With one point both corners are that point. The compare ignores the fourth word, so the
    // checks below show that the 9 is not carried over.
    EXPECT_TRUE(Vector3::compare(lo, one[0], 0) && Vector3::compare(hi, one[0], 0));
    EXPECT_EQ(lo.w, 0.0f);
    EXPECT_EQ(hi.w, 0.0f);
    const Vector3 pts[] = {Vector3(0, 0, 0), Vector3(-1, 5, 2), Vector3(3, -4, 1)};
    QVP::vBounds(3, pts, lo, hi);
    EXPECT_TRUE(Vector3::compare(lo, Vector3(-1, -4, 0), 0));
    EXPECT_TRUE(Vector3::compare(hi, Vector3(3, 5, 2), 0));
}

TEST(QVPVector, SlerpInterpolatesDirectionAndLength)
{
    Vector3 r;
    r.slerp(Vector3(1, 0, 0), Vector3(0, 2, 0), 0.5f);
    // The length goes from 1 to 2 and is 1.5 halfway, and the direction is at 45 degrees, so x and
    // y are both 1.5 * sqrt(0.5), about 1.06.
    const float h = 1.5f * std::sqrt(0.5f);
    EXPECT_TRUE(Vector3::compare(r, Vector3(h, h, 0), 1e-5f)) << r.x << " " << r.y << " " << r.z;

    struct Case {
        const char* name;
        Vector3 from, to;
    };
    // Pairs with no usable arc: a zero vector has no direction, opposite ones no single plane, and
    // parallel ones no angle. The result must be the straight line, which for the opposite pair
    // passes through zero at 0.25.
    const Case straight[] = {
        {"zero start", Vector3(0, 0, 0), Vector3(2, 4, 6)},
        {"opposite", Vector3(1, 0, 0), Vector3(-3, 0, 0)},
        {"parallel", Vector3(0, 1, 0), Vector3(0, 5, 0)},
    };
    for (const Case& c : straight) {
        r.slerp(c.from, c.to, 0.25f);
        const Vector3 lin(c.from.x + 0.25f * (c.to.x - c.from.x), c.from.y + 0.25f * (c.to.y - c.from.y),
                          c.from.z + 0.25f * (c.to.z - c.from.z));
        EXPECT_TRUE(Vector3::compare(r, lin, 1e-6f)) << c.name;
    }
}

TEST(QVPVector, HamiltonProductOrder)
{
    const Quat i(1, 0, 0, 0), j(0, 1, 0, 0);
    const Quat k = i * j;
    // i * j is k and j * i is -k, so the sign of z shows an exchanged order.
    EXPECT_EQ(k.z, 1.0f);
    EXPECT_EQ((j * i).z, -1.0f);
    const Quat id = Quat::identity() * k;
    EXPECT_EQ(id.z, 1.0f);
}

// Maximum errors over dense sweeps against the exact functions in double.
TEST(QVPFastApproximations, SinWithinBoundOverItsRange)
{
    double maxErr = 0;
    const int n = 1 << 20;
    for (int i = 0; i <= n; ++i) {
        // Rounded to float before both calls, so the error measured is the approximation's and not
        // that of the argument.
        const float x = float(-M_PI + 2.0 * M_PI * i / n);
        maxErr = std::max(maxErr, std::fabs(double(QVP::fastSin(x)) - std::sin(double(x))));
    }
    EXPECT_LT(maxErr, 1e-5);
    EXPECT_NEAR(QVP::fastSin(1.5707964f), 1.0f, 1e-5f);
    EXPECT_NEAR(QVP::fastSin(-3.1415927f), 0.0f, 1e-6f);
    EXPECT_NEAR(QVP::fastSin(3.1415927f), 0.0f, 1e-6f);
}

TEST(QVPFastApproximations, SinStaysInItsTablesForAnyArgument)
{
    // Outside -π..π the index would have run past the five-entry tables.
    double maxErr = 0;
    for (int i = 0; i <= 200000; ++i) {
        const float x = -1000.0f + 0.01f * float(i);
        maxErr = std::max(maxErr, std::fabs(double(QVP::fastSin(x)) - std::sin(double(x))));
    }
    EXPECT_LT(maxErr, 1e-4);
    // Neighbouring floats near 1e30 lie far more than a full turn apart, so these values are
    // checked for range and not for accuracy.
    for (float x : {1e30f, -1e30f, 4.7124f, std::numeric_limits<float>::max()}) {
        const float s = QVP::fastSin(x);
        EXPECT_TRUE(s >= -1.001f && s <= 1.001f) << x;
    }
    for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        EXPECT_TRUE(std::isnan(QVP::fastSin(x)));
    // The index is held to 0..4, the entries of a five-entry table.
    EXPECT_EQ(QVP::fastmath::sinIndex(-1e9f), 0u);
    EXPECT_EQ(QVP::fastmath::sinIndex(1e9f), 4u);
}

TEST(QVPFastApproximations, FloatToUnsignedIsHeldForEveryValue)
{
    struct Case {
        float in;
        uint32_t out;
    };
    // 4294967040 is the largest float below 2^32 and converts exactly; from 2^32 up the result
    // stays at the maximum. Negative values and NaN give 0. A plain cast of such values would be
    // undefined.
    const Case cases[] = {
        {-1.5f, 0},
        {-0.0f, 0},
        {0.0f, 0},
        {0.99f, 0},
        {3.7f, 3},
        {4294967040.0f, 4294967040u},
        {4294967296.0f, 0xFFFFFFFFu},
        {1e30f, 0xFFFFFFFFu},
        {-1e30f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVP::truncToUnsigned(c.in), c.out) << c.in;
    EXPECT_EQ(QVP::wrapBelow(5.5f, 4.0f), 1.5f);
    EXPECT_EQ(QVP::wrapNonNegative(-0.5f, 4.0f), 3.5f);
    // At 3e9 taking 4 off once would not be enough, so the result is checked for lying in the
    // range.
    const float big = QVP::wrapBelow(3e9f, 4.0f);
    EXPECT_TRUE(big >= 0.0f && big < 4.0f);
}

TEST(QVPFastApproximations, ArccosWithinBound)
{
    double maxErr = 0;
    const int n = 1 << 20;
    for (int i = 0; i <= n; ++i) {
        const float c = float(double(i) / n);
        maxErr = std::max(maxErr, std::fabs(double(QVP::fastArccos(c)) - std::acos(double(c))));
    }
    EXPECT_LT(maxErr, 1e-4);
    EXPECT_NEAR(QVP::fastArccos(1.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(QVP::fastArccos(0.0f), 1.5707964f, 1e-4f);
    // Outside the domain, where std::acos returns NaN, the fast version must still give a number.
    EXPECT_FALSE(std::isnan(QVP::fastArccos(1.5f)));
}

TEST(QVPFastApproximations, SlerpWeightsWithinBound)
{
    // With q0 = x and q1 = y the result's x and y are the two weights.
    const Quat q0(1, 0, 0, 0), q1(0, 1, 0, 0);
    double maxErr = 0, maxErrAtZero = 0;
    // The dot product is passed separately from the quaternions, so one perpendicular pair serves
    // for the whole sweep of d.
    for (int di = 0; di <= 1000; ++di) {
        const double d = di / 1000.0;
        const double theta = std::acos(d);
        const double s = std::sin(theta);
        for (int ti = 0; ti <= 1000; ++ti) {
            const double t = ti / 1000.0;
            const Quat r = Quat::fastSlerp(q0, q1, float(t), float(d));
            const double w0 = s < 1e-9 ? 1.0 - t : std::sin((1.0 - t) * theta) / s;
            const double w1 = s < 1e-9 ? t : std::sin(t * theta) / s;
            maxErr = std::max({maxErr, std::fabs(r.x - w0), std::fabs(r.y - w1)});
        }
        // At t = 0 the bound is much tighter, so a blend starts almost exactly at q0.
        const Quat r0 = Quat::fastSlerp(q0, q1, 0.0f, float(d));
        maxErrAtZero = std::max({maxErrAtZero, std::fabs(r0.x - 1.0), std::fabs(double(r0.y))});
    }
    EXPECT_LT(maxErr, 1e-4);
    EXPECT_LT(maxErrAtZero, 2e-6);
    // The expected 0.70718 is the approximation's own value: the exact weight, 0.70711, lies
    // outside this tolerance. A change of the formula therefore shows here even when it stays
    // within the bound above.
    const Quat half = Quat::fastSlerp(q0, q1, 0.5f, 0.0f);
    EXPECT_NEAR(half.x, 0.70718f, 2e-5f);
    EXPECT_NEAR(half.y, 0.70718f, 2e-5f);
}

} // namespace

} // namespace vector_test
