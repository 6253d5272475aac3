#include "kxIKAim.h"

#include <algorithm>

namespace KX::ik {

namespace {

constexpr float kTiny = 1e-5f;

// A unit vector across the unit vector tn.
Vector3 across(const Vector3& tn)
{
    const Vector3 n(-tn.y * tn.z, 0.5f * tn.x * tn.z, 0.5f * tn.x * tn.y);
    if (length2(n) != 0.0f)
        return normalisedOr(n, xAxis());
    if (tn.y == 0.0f && tn.z == 0.0f)
        return Vector3(0.0f, 1.0f, 0.0f);
    return xAxis();
}

float clampUnit(float v) { return std::clamp(v, -1.0f, 1.0f); }

// Turns q further about D so that the sight direction (pointing turned by q)
// lines up with the direction from the turned eye to the target, then drops
// the part of the turn about the target direction tn.
Quat alignSight(const Quat& q, const Vector3& D, const Vector3& T, float eyeDist, const Vector3& pn,
                const Vector3& tn)
{
    const Vector3 pTurned = rotate(q, pn);
    const Vector3 eTurned = D * eyeDist;
    const Vector3 toTarget = T - eTurned;
    const Vector3 a = normalisedOr(toTarget - D * dot(toTarget, D), xAxis());
    const Vector3 b = normalisedOr(pTurned - D * dot(pTurned, D), xAxis());
    const Vector3 c = dot(cross(b, a), D) >= 0.0f ? D : -D;
    const float ab = dot(a, b);
    float cos2 = 0.5f;
    float sin2 = 0.5f;
    if (std::fabs(ab) >= 1e-6f) {
        const float r = dot(a, cross(c, b)) / ab;
        const float s = 0.5f / std::sqrt(1.0f + r * r);
        cos2 = r >= 0.0f ? 0.5f + s : 0.5f - s;
        sin2 = r >= 0.0f ? 0.5f - s : 0.5f + s;
    }
    const float sh = std::sqrt(std::max(sin2, 0.0f));
    const Quat qt(c.x * sh, c.y * sh, c.z * sh, std::sqrt(std::max(cos2, 0.0f)));
    const Quat Q = qt * q;
    const float k = Q.x * tn.x + Q.y * tn.y + Q.z * tn.z;
    const Quat rt = normalisedOrIdentity(Quat(-k * tn.x, -k * tn.y, -k * tn.z, Q.w));
    return rt * Q;
}

} // namespace

Quat aimRotation(const Vector3& T, const Vector3& Ej, const TMat3& Re, const Vector3& pointing)
{
    const Vector3 tn = normalisedOr(T, xAxis());
    const Vector3 en = normalisedOr(Ej, xAxis());
    const Vector3 pn = normalisedOr(Re * pointing, xAxis());
    const float ep = dot(en, pn);
    if (length2(Ej) < kTiny || std::fabs(std::fabs(ep) - 1.0f) < kTiny)
        return length2(T) >= kTiny ? rotationBetween(pn, tn) : Quat::identity();

    // The eye sits off the line of sight: the two triangles joint, eye,
    // target with the target on the line give the candidate directions.
    const float eyeDist = length(Ej);
    const float alpha = std::acos(clampUnit(ep));
    const float h = eyeDist * std::sin(alpha);
    const float tLen = length(T);
    const float beta = std::asin(std::min(h / std::max(tLen, h), 1.0f));
    const Vector3 n = across(tn);
    const float theta1 = alpha - beta;
    const Vector3 D1 = tn * std::cos(theta1) + n * std::sin(theta1);
    Quat q = rotationBetween(en, D1);
    Vector3 D = D1;
    float theta = theta1;
    const float theta2 = alpha + beta - 3.14159265358979f;
    if (theta2 > 0.0f) {
        const Vector3 D2 = tn * std::cos(theta2) + n * std::sin(theta2);
        const Quat q2 = rotationBetween(en, D2);
        if (std::fabs(q2.w) > std::fabs(q.w)) {
            q = q2;
            D = D2;
            theta = theta2;
        }
    }
    if (!(std::fabs(theta) > kTiny))
        return q;
    return alignSight(q, D, T, eyeDist, pn, tn);
}

void aimPass(TAimLink* links, uint32_t count, Vector3 t, Vector3 E, TMat3 Re, const Vector3& pointing, float bias)
{
    float remaining = 1.0f;
    for (uint32_t j = 0; j < count; ++j) {
        TAimLink& link = links[j];
        const TMat3 R = TMat3::of(link.m_rotation);
        const Vector3 T = R.transposed(t - link.m_position);
        const Vector3 Ej = R.transposed(E - link.m_position);
        Re = R.transposedTimes(Re);
        if (length2(Ej - T) < kTiny)
            return;
        const Quat q = aimRotation(T, Ej, Re, pointing);
        if (!(remaining > 0.0f))
            return;
        float f = 1.0f;
        if (j + 1 < count) {
            const float w = (1.0f - bias + 2.0f * bias * float(j) / float(count - 1)) / float(count);
            f = w / remaining;
            remaining -= w;
        }
        const Quat qp = aimBlend(Quat::identity(), q, f);
        link.m_rotation = link.m_rotation * qp;
        t = TMat3::of(qp).transposed(T);
        E = Ej;
    }
}

} // namespace KX::ik
