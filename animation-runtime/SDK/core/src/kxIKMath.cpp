/*
 * Converts between quaternions, column matrices and rotation vectors, blends rotations, and solves
 * in closed form for a limb's hinge bend and a toe's lift. Both solvers write the angle as the
 * tangent of its half, which turns the trigonometric condition into a quadratic with two roots to
 * choose from. hingeHalfTangent returns that tangent and halfTangentRotation makes a quaternion of
 * it, while toeLiftAngle returns the angle itself. The functions keep no state, and the solvers
 * return 0 where no finite answer comes out.
 */
#include "kxIKMath.h"

#include "QVFastMath.h"

#include <algorithm>

namespace KX::ik {

Quat normalisedOrIdentity(const Quat& q)
{
    const float n2 = q.dot(q);
    // Written as a negated comparison so that NaN fails it along with zero.
    if (!(n2 > 0.0f) || !std::isfinite(n2))
        return Quat::identity();
    return scaled(q, 1.0f / std::sqrt(n2));
}

Quat rotationBetween(const Vector3& u, const Vector3& v)
{
    Quat q;
    q.forRotation(u, v);
    return q;
}

TMat3 TMat3::of(const Quat& q)
{
    // Each column is the image of one axis. For z = w = 0.7071 the first is (0, 1, 0), a quarter
    // turn from x to y. The quaternion has to be of unit length, or the matrix is scaled by its
    // squared length.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return TMat3{{Vector3(w * w + x * x - y * y - z * z, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y),
                  Vector3(2 * x * y - 2 * w * z, w * w - x * x + y * y - z * z, 2 * y * z + 2 * w * x),
                  Vector3(2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, w * w - x * x - y * y + z * z)}};
}

Quat TMat3::toQuat() const
{
    QVP::Matrix34 m;
    m.r[0] = c[0];
    m.r[1] = c[1];
    m.r[2] = c[2];
    m.r[3] = Vector3(0, 0, 0);
    return m.toQuat();
}

Vector3 rotationVector(const Quat& q)
{
    const Vector3 v(q.x, q.y, q.z);
    const float l = length(v);
    if (!(l >= kEpsilon) || std::fabs(q.w) >= 1.0f)
        return Vector3(0, 0, 0);
    // Takes the short way round, so q and its negative give the same vector. With z = 0.866 and w
    // = -0.5 the result is -120 degrees about z, not 240.
    const double angle =
        q.w >= 0.0f ? 2.0 * std::atan2(double(l), double(q.w)) : -2.0 * std::atan2(double(l), -double(q.w));
    return Vector3(float(q.x * angle / l), float(q.y * angle / l), float(q.z * angle / l));
}

Quat fromRotationVector(const Vector3& s)
{
    const float a = length(s);
    if (!(a >= kEpsilon))
        return Quat::identity();
    const float f = std::sin(a * 0.5f) / a;
    return Quat(s.x * f, s.y * f, s.z * f, std::cos(a * 0.5f));
}

float heldWeight(float t)
{
    // Only NaN differs from itself, and clamp would let it through.
    if (t != t)
        return 0.0f;
    return std::clamp(t, -kMaxBlendWeight, kMaxBlendWeight);
}

Quat fastInterpolate(const Quat& q0In, const Quat& q1In, float tIn, bool negateFirst)
{
    Quat q0 = q0In;
    Quat q1 = q1In;
    const float t = heldWeight(tIn);
    float c = q1.dot(q0);
    // q and its negative are the same rotation; flipping one keeps the blend on the shorter arc.
    // negateFirst decides which one, and so the sign of the result.
    if (c < 0.0f) {
        if (negateFirst)
            q0 = negated(q0);
        else
            q1 = negated(q1);
        c = -c;
    }
    // Near-equal inputs are mixed linearly, as the sine divided by below nears zero. The result is
    // not rescaled: halfway at c = 0.95 its length is about 0.987.
    if (1.0 - double(c) <= 0.05) {
        const float s = 1.0f - t;
        return Quat(t * q1.x + s * q0.x, t * q1.y + s * q0.y, t * q1.z + s * q0.z, t * q1.w + s * q0.w);
    }
    const float theta = QVP::fastArccos(c);
    const float inv = 1.0f / QVP::fastSin(theta);
    const float w1 = QVP::fastSin(t * theta) * inv;
    const float w0 = QVP::fastSin((1.0f - t) * theta) * inv;
    return Quat(w1 * q1.x + w0 * q0.x, w1 * q1.y + w0 * q0.y, w1 * q1.z + w0 * q0.z, w1 * q1.w + w0 * q0.w);
}

namespace {

// Past this the half tangent's square overflows: the bend is a half turn.
constexpr float kHalfTurnTangent = 1e18f;

// cos and sin of the angle whose half tangent is x.
void fromHalfTangent(float x, float& c, float& s)
{
    if (std::fabs(x) > kHalfTurnTangent) {
        c = -1.0f;
        s = 0.0f;
        return;
    }
    const float d = 1.0f / (1.0f + x * x);
    c = (1.0f - x * x) * d;
    s = 2.0f * x * d;
}

} // namespace

Quat halfTangentRotation(const Vector3& h, float x)
{
    if (std::fabs(x) > kHalfTurnTangent)
        return Quat(h.x, h.y, h.z, 0.0f);
    // Cosine and sine of the half angle without trigonometry: x = 1 gives 0.7071 for both, a
    // quarter turn. h has to be of unit length.
    const float c = 1.0f / std::sqrt(1.0f + x * x);
    const float s = x * c;
    return Quat(h.x * s, h.y * s, h.z * s, c);
}

// Finds the bend about h that puts the end of b at dist from the start of a. With a = (4,0,0), b =
// (3,0,0), h = (0,0,1) and dist = 5, k is 3, r is 0 and the roots are 1 and -1; the side test
// keeps 1, a quarter turn that ends at (4,3,0).
float hingeHalfTangent(const Vector3& a, const Vector3& b, const Vector3& h, float dist)
{
    const Vector3 bn = normalisedOr(b, xAxis());
    const Vector3 c = cross(h, bn);
    const Vector3 ePerp = cross(c, h);
    const float k = dot(b, ePerp);
    // Without a part of the lower bone across the hinge no bend changes the
    // distance: keep the limb as it is.
    if (k == 0.0f)
        return 0.0f;
    const Vector3 P = a + h * dot(b, h);
    const float r = (dist * dist - length2(P) - k * k) / (2.0f * k);
    const float A = dot(a, ePerp);
    const float B = dot(a, c);
    // A cos(t) + B sin(t) = r through x = tan(t / 2).
    float disc = (-2.0f * B) * (-2.0f * B) - 4.0f * (A + r) * (r - A);
    // Negative when no bend gives this distance; zero keeps the root real.
    if (disc < 0.0f)
        disc = 0.0f;
    const float s = std::sqrt(disc);
    const float denom = 2.0f * (A + r);
    if (denom == 0.0f)
        return 0.0f;
    const float x1 = (s + 2.0f * B) / denom;
    const float x2 = (2.0f * B - s) / denom;
    // The smaller bend first (the half tangent grows with the angle).
    float x = x2;
    float alt = x1;
    if (std::fabs(x1) < std::fabs(x2)) {
        x = x1;
        alt = x2;
    }
    float cosT, sinT;
    fromHalfTangent(x, cosT, sinT);
    const Vector3 Q = P + ePerp * (k * cosT) + c * (k * sinT);
    // A bend that puts the end on the negative side of the hinge would fold the limb backwards, so
    // the other root is taken.
    if (dot(h, cross(a, Q)) < 0.0f)
        x = alt;
    return std::isfinite(x) ? x : 0.0f;
}

// Finds the turn about beta that raises v by lift along U. With U = (0,1,0), beta = (0,0,1), v =
// (2,0,0) and lift = 1, P is 1, B is -4 and the smaller root is 0.268, a turn of 30 degrees that
// lifts the tip by 2 * 0.5 = 1.
float toeLiftAngle(const Vector3& U, const Vector3& beta, const Vector3& v, float lift)
{
    const Vector3 vPerp = v - beta * dot(beta, v);
    const float rho = length(vPerp);
    const Vector3 n = normalisedOr(vPerp, xAxis());
    const float P = 2.0f * rho * dot(U, n) + lift;
    const float B = -2.0f * rho * dot(U, cross(beta, n));
    if (P == 0.0f)
        return 0.0f;
    const float disc = std::max(B * B - 4.0f * P * lift, 0.0f);
    const float r = std::sqrt(disc);
    const float x1 = (r - B) / (2.0f * P);
    const float x2 = (-B - r) / (2.0f * P);
    const float x = std::fabs(x1) <= std::fabs(x2) ? x1 : x2;
    const float theta = 2.0f * std::atan(x);
    return std::isfinite(theta) ? theta : 0.0f;
}

} // namespace KX::ik
