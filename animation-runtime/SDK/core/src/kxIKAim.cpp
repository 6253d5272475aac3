#include "kxIKAim.h"

#include "kxIKChains.h"
#include "kxIKPose.h"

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
Quat alignSight(const Quat& q, const Vector3& D, const Vector3& T, float eyeDist, const Vector3& pn, const Vector3& tn)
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

TAimLink* gatherChainLinks(QVP::MemoryAllocator* allocator, const AnimRigDef* rig, QVP::DataBuffer* pose, uint32_t end,
                           uint32_t count, uint32_t extra, uint32_t*& jointOf)
{
    const size_t links = size_t(count) + extra;
    void* block =
        allocator ? allocator->memAlloc(links * (sizeof(TAimLink) + sizeof(uint32_t)), alignof(TAimLink)) : nullptr;
    if (!block)
        return nullptr;
    TAimLink* out = static_cast<TAimLink*>(block);
    jointOf = reinterpret_cast<uint32_t*>(out + links);
    uint32_t j = end;
    for (uint32_t k = count; k-- > 0;) {
        jointOf[k] = j;
        out[k].m_rotation = jointQuat(pose, j);
        out[k].m_position = jointPos(pose, j);
        j = ikParentOf(rig, j);
    }
    return out;
}

Quat aimRotation(const Vector3& T, const Vector3& Ej, const Vector3& sight)
{
    const float tLen = length(T);
    const float eyeDist = length(Ej);
    const Vector3 tn = tLen == 0.0f ? xAxis() : T * (1.0f / tLen);
    const Vector3 en = eyeDist == 0.0f ? xAxis() : Ej * (1.0f / eyeDist);
    const Vector3 pn = normalisedOr(sight, xAxis());
    const float ep = dot(en, pn);
    if (length2(Ej) < kTiny || std::fabs(std::fabs(ep) - 1.0f) < kTiny)
        return length2(T) >= kTiny ? rotationBetween(pn, tn) : Quat::identity();

    // The eye sits off the line of sight: the two triangles joint, eye,
    // target with the target on the line give the candidate directions, at
    // angles alpha - beta and alpha + beta - pi from the target direction
    // (alpha between eye and sight, beta the target's angle off the line).
    // Their sines and cosines follow from the sum formulas: no arc or
    // circular function is needed.
    const float ca = clampUnit(ep);
    const float sa = std::sqrt(std::max(1.0f - ca * ca, 0.0f));
    const float h = eyeDist * sa;
    const float sb = std::min(h / std::max(tLen, h), 1.0f);
    const float cb = std::sqrt(std::max(1.0f - sb * sb, 0.0f));
    const Vector3 n = across(tn);
    float c = ca * cb + sa * sb;
    float s = sa * cb - ca * sb;
    Vector3 D = tn * c + n * s;
    Quat q = rotationBetween(en, D);
    // alpha + beta beyond a half turn: the second triangle.
    const float sumSin = sa * cb + ca * sb;
    if (sumSin < 0.0f) {
        const float c2 = -(ca * cb - sa * sb);
        const float s2 = -sumSin;
        const Vector3 D2 = tn * c2 + n * s2;
        const Quat q2 = rotationBetween(en, D2);
        if (std::fabs(q2.w) > std::fabs(q.w)) {
            q = q2;
            D = D2;
            c = c2;
            s = s2;
        }
    }
    // A turn this small already puts the sight on the target.
    if (c > 0.0f && std::fabs(s) <= kTiny)
        return q;
    return alignSight(q, D, T, eyeDist, pn, tn);
}

void aimPass(TAimLink* links, uint32_t count, Vector3 t, Vector3 E, Vector3 sight, float bias)
{
    float remaining = 1.0f;
    for (uint32_t j = 0; j < count; ++j) {
        TAimLink& link = links[j];
        const TMat3 R = TMat3::of(link.m_rotation);
        const Vector3 T = R.transposed(t - link.m_position);
        const Vector3 Ej = R.transposed(E - link.m_position);
        sight = R.transposed(sight);
        if (length2(Ej - T) < kTiny)
            return;
        const Quat q = aimRotation(T, Ej, sight);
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
        t = rotate(conj(qp), T);
        E = Ej;
    }
}

} // namespace KX::ik
