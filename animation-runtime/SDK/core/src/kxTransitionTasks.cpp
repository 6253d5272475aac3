// The dead-blend tasks: the captured pose advanced and blended into the
// destination (whole or feathered by the physics map), and the captured
// trajectory velocity blended into the destination's trajectory.
#include "kxTransitionTasks.h"

#include "kxAttribDataArrays.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataPhysics.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxBlendOps.h"
#include "kxPhysicsNull.h"
#include "kxTaskIO.h"
#include "QVFastMath.h"

#include <cmath>
#include <cstring>

namespace KX {

using namespace taskio;

namespace {

// Smallest angle turned into a rotation by TaskDeadBlendTrajectory; below it the division by the
// angle is skipped and the rotation stays identity.
constexpr float kMinRotation = 1.19209e-7f;

// The comparisons are ordered so that a NaN gives 0.
float clamp01(float w) { return w > 0.0f ? (w < 1.0f ? w : 1.0f) : 0.0f; }

// Gives null when the parameter holds no transform buffer, so callers need to test only the
// result.
QVP::DataBuffer* bufferAt(Dispatcher::TaskParameters* p, uint32_t index)
{
    AttribDataTransformBuffer* a = inputAs<AttribDataTransformBuffer>(p, index);
    return a ? a->getTransformBuffer() : nullptr;
}

// A pose output of length entries filed under parameter index.
QVP::DataBuffer* createPose(Dispatcher::TaskParameters* p, uint32_t index, uint32_t length, File how)
{
    // The index is checked before the allocator is looked up and the output filed under it.
    if (index >= p->m_numParameters)
        return nullptr;
    AttribDataTransformBuffer* a = AttribDataTransformBuffer::createPosQuat(allocatorFor(p, index), length, 0);
    if (!a)
        return nullptr;
    fileOutput(p, index, a, a->getInstanceMemoryRequirements(), how);
    return a->getTransformBuffer();
}

// A byte copy of the whole buffer object, made only if size, length and element count all agree.
// Otherwise the target keeps what it had, and the caller is not told.
void copyWhole(const QVP::DataBuffer* from, QVP::DataBuffer* to)
{
    if (from->getInstanceMemoryRequirements().size == to->getInstanceMemoryRequirements().size &&
        from->getLength() == to->getLength() && from->getNumElements() == to->getNumElements())
        std::memcpy(static_cast<void*>(to), from, from->getInstanceMemoryRequirements().size);
}

const AttribDataFloatArray* bonesFilter(Dispatcher::TaskParameters* p, uint32_t index)
{
    const auto* m = inputAs<AttribDataAnimToPhysicsMap>(p, index);
    return m ? m->getAnimToPhysicsMap()->getBonesFilter() : nullptr;
}

// Chooses the blend of a whole pose. Mode 1 adds positions, 2 adds rotations and leaves positions,
// 3 adds both; 0 and unknown modes interpolate both.
bool blendByMode(uint32_t mode, QVP::DataBuffer* out, const QVP::DataBuffer* a, QVP::DataBuffer* b, float w)
{
    switch (mode) {
    case 2: return BlendOpsBase::addQuatLeavePosPartial(out, a, b, w);
    case 3: return BlendOpsBase::addQuatAddPosPartial(out, a, b, w);
    case 1: return BlendOpsBase::interpQuatAddPosPartial(out, a, b, w);
    default: return BlendOpsBase::interpQuatInterpPosPartial(out, a, b, w);
    }
}

// The same modes as blendByMode, with a weight for each bone. Without a filter the operations get
// a count of 0 and a null array.
bool featherByMode(uint32_t mode, QVP::DataBuffer* out, const QVP::DataBuffer* a, QVP::DataBuffer* b, float w,
                   const AttribDataFloatArray* weights)
{
    const uint32_t n = weights ? weights->m_numValues : 0;
    const float* v = weights ? weights->getValues() : nullptr;
    switch (mode) {
    case 2: return BlendOpsBase::addQuatLeavePosPartialFeathered(out, a, b, w, n, v);
    case 3: return BlendOpsBase::addQuatAddPosPartialFeathered(out, a, b, w, n, v);
    case 1: return BlendOpsBase::interpQuatAddPosPartialFeathered(out, a, b, w, n, v);
    default: return BlendOpsBase::interpQuatInterpPosPartialFeathered(out, a, b, w, n, v);
    }
}

// Horner's scheme, with c0 as the constant term.
float cubic(float d, float c0, float c1, float c2, float c3) { return c0 + d * (c1 + d * (c2 + d * c3)); }

// A length of 0 or NaN fails the test and gives identity, so there is no division by 0.
QVP::Quat normalisedOrIdentity(const QVP::Quat& q)
{
    const float n = std::sqrt(q.dot(q));
    return n > 0.0f ? QVP::Quat(q.x / n, q.y / n, q.z / n, q.w / n) : QVP::Quat::identity();
}

// Turns the held hip (q0, turning at omega scaled by keep) towards the
// destination's hip T over the time that remains.
QVP::Quat steerHip(const QVP::Quat& q0, const QVP::Vector3& omega, float keep, const QVP::Quat& target, float dt,
                   float remaining)
{
    // One Euler step: the angular velocity as a quaternion with w = 0, times q0, times half of dt,
    // is the change added to q0. The sum is no longer of unit length, hence the normalising.
    const QVP::Quat w(omega.x * keep, omega.y * keep, omega.z * keep, 0.0f);
    const QVP::Quat dq = w * q0;
    const float h = 0.5f * dt;
    const QVP::Quat q1 =
        normalisedOrIdentity(QVP::Quat(q0.x + h * dq.x, q0.y + h * dq.y, q0.z + h * dq.z, q0.w + h * dq.w));
    // The rotation still missing: for unit quaternions, r * q1 gives the target. The caller makes
    // sure that remaining is above 0, so with dt 0.02 and 0.1 remaining, t is 0.2 and a fifth of
    // the turn is made now.
    QVP::Quat r = target * QVP::Quat(-q1.x, -q1.y, -q1.z, q1.w);
    float t = dt / remaining;
    t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    float d = r.w;
    // A quaternion and its negative are the same rotation; the one with w not negative turns the
    // shorter way.
    if (d < 0.0f) {
        r = QVP::Quat(-r.x, -r.y, -r.z, -r.w);
        d = -d;
    }
    // Plain linear weights serve for small angles, where the sine divided by below would come
    // close to 0.
    float k0 = 1.0f - t, k1 = t;
    if (1.0 - double(d) > double(0.05f)) {
        const float n = 1.5070951f + d * (1.1030071f - 2.1440079f * d);
        const float den = 1.5071716f + d * (-0.40897661f + d * (-0.93151999f + d * (0.28361824f - 0.15357800f * d)));
        // Approximates the arc cosine of d without calling it: d = 0.5 gives about 1.0472, a third
        // of pi.
        const float theta = 1.5707964f - (n / den - std::sqrt(1.0f - d * d));
        const float st = QVP::fastSin(theta);
        k0 = QVP::fastSin((1.0f - t) * theta) / st;
        k1 = QVP::fastSin(t * theta) / st;
    }
    // Interpolates from identity to r. Identity has only a w part, so k0 appears there alone. The
    // linear weights shorten the result, which is why it is normalised before it is applied to q1.
    const QVP::Quat s = normalisedOrIdentity(QVP::Quat(k1 * r.x, k1 * r.y, k1 * r.z, k0 + k1 * r.w));
    return s * q1;
}

} // namespace

// Slerp from p to q without trigonometric calls. For an angle a between the two, k(x) approximates
// sin(x * a) / sin(a): at d = 0 and w = 0.5 both weights are about 0.707. The result is not
// normalised again.
QVP::Quat transitionFastSlerp(const QVP::Quat& p, QVP::Quat q, float w)
{
    float d = p.dot(q);
    // Takes the shorter way round, and keeps d at 0 or above so that 1 + d cannot be 0 below and
    // the polynomials stay in the range they fit.
    if (d < 0.0f) {
        q = QVP::Quat(-q.x, -q.y, -q.z, -q.w);
        d = -d;
    }
    const float r = 1.0f / (1.0f + d);
    const float c0 = cubic(d, 1.5709944f, 0.56429297f, -0.17836577f, 0.043199495f);
    const float c1 = cubic(d, -0.64613962f, 0.59456581f, 0.086103238f, -0.034651231f);
    const float c2 = cubic(d, 0.079498239f, -0.17304370f, 0.10792796f, -0.014393978f);
    const float c3 = cubic(d, -0.0043541030f, 0.014189627f, -0.015671898f, 0.0058487062f);
    auto k = [&](float x) {
        const float x2 = x * x;
        return x * (c0 + x2 * (c1 + x2 * (c2 + x2 * c3))) * r;
    };
    const float kp = k(1.0f - w), kq = k(w);
    return QVP::Quat(kp * p.x + kq * q.x, kp * p.y + kq * q.y, kp * p.z + kq * q.z, kp * p.w + kq * q.w);
}

void blend2TrajectoryDeltaTransform(const AttribDataTrajectoryDeltaTransform* a,
                                    const AttribDataTrajectoryDeltaTransform* b, uint32_t blendMode, bool slerp,
                                    float weight, AttribDataTrajectoryDeltaTransform* out)
{
    // Read both inputs before out (which may be a) is written.
    const QVP::Quat aAtt = a->m_deltaAtt, bAtt = b->m_deltaAtt;
    const QVP::Vector3 aPos = a->m_deltaPos, bPos = b->m_deltaPos;
    const bool aOut = a->m_filteredOut != 0, bOut = b->m_filteredOut != 0;
    out->m_filteredOut = 0;
    // A filtered-out side has no say: the other one passes through whole, whatever the weight.
    // Only when both are filtered out is the result identity with no movement, and marked as
    // filtered out itself.
    if (aOut) {
        out->m_deltaAtt = bOut ? QVP::Quat::identity() : bAtt;
        out->m_deltaPos = bOut ? QVP::Vector3(0, 0, 0, 0) : bPos;
        out->m_filteredOut = bOut ? 1 : 0;
        return;
    }
    if (bOut) {
        out->m_deltaAtt = aAtt;
        out->m_deltaPos = aPos;
        return;
    }
    const float w = clamp01(weight);
    // Additive modes scale b's rotation by slerping from identity, then multiply it onto a's; the
    // others slerp from a to b.
    if (blendMode == 2 || blendMode == 3)
        out->m_deltaAtt = transitionFastSlerp(QVP::Quat::identity(), bAtt, w) * aAtt;
    else
        out->m_deltaAtt = transitionFastSlerp(aAtt, bAtt, w);
    // With a at 1, b at 2 and w at 0.5, adding gives 2 and interpolating gives 1.5. Mode 2 adds
    // rotations only, so its position is interpolated here.
    if (blendMode == 1 || blendMode == 3) {
        out->m_deltaPos = QVP::Vector3(aPos.x + w * bPos.x, aPos.y + w * bPos.y, aPos.z + w * bPos.z, 0);
    } else if (slerp) {
        QVP::Vector3 v;
        v.slerp(aPos, bPos, w);
        out->m_deltaPos = v;
    } else {
        out->m_deltaPos = QVP::Vector3(aPos.x + w * (bPos.x - aPos.x), aPos.y + w * (bPos.y - aPos.y),
                                       aPos.z + w * (bPos.z - aPos.z), 0);
    }
}

// Blends the captured pose into the destination and files two poses: the held one for carrying on
// (7) and the blended one (9). If a needed input is missing, neither is created.
uint32_t TaskDeadBlendTransformBuffs(Dispatcher::TaskParameters* p)
{
    QVP::DataBuffer* dest = bufferAt(p, 0);
    const auto* state = inputAs<AttribDataDeadBlendStateDefault>(p, 1);
    const auto* def = inputAs<AttribDataDeadBlendDefDefault>(p, 2);
    QVP::DataBuffer* previous = bufferAt(p, 8);
    if (!dest || !state || !previous || p->m_numParameters < 11)
        return 1;
    // Both new poses take the destination's length, so copyWhole fills the held one only if the
    // previous pose has that length too.
    const uint32_t bones = dest->getLength();
    QVP::DataBuffer* held = createPose(p, 7, bones, File::kOverwrite);
    QVP::DataBuffer* out = createPose(p, 9, bones, File::kAdd);
    if (!held || !out)
        return 1;
    copyWhole(previous, held);
    // The physics rig is what would advance the held pose and steer the
    // hip; without one (always, with the null back end) it is held still.
    const auto* rigAttr = inputAs<AttribDataPhysicsRig>(p, 3);
    const PhysicsRig* rig = rigAttr ? rigAttr->getPhysicsRig() : nullptr;
    const float w = valueOr<AttribDataFloat>(p, 5, 0.0f);
    const auto* map = inputAs<AttribDataAnimToPhysicsMap>(p, 10);
    // A hip channel the map does not have (it answers -1) is not steered.
    const int32_t hip =
        rig && map ? map->getAnimToPhysicsMap()->getAnimIndexFromPhysicsIndex(int32_t(rig->getHipPartIndex())) : -1;
    // The hip index is checked against both poses, because its channel is read from each.
    const bool steer = hip >= 0 && uint32_t(hip) < held->getLength() && uint32_t(hip) < dest->getLength();
    // Read before the blend, as the start of the turn; the held hip itself is overwritten further
    // down.
    const QVP::Quat q0 = steer ? *held->getChannel<QVP::Quat>(1, uint32_t(hip)) : QVP::Quat::identity();
    const float dt = rig ? valueOr<AttribDataUpdatePlaybackPos>(p, 4, 0.0f) : 0.0f;
    const bool toPhysics = state->m_blendingToPhysics != 0;
    // The whole pose is blended unless the destination is physics and the definition does not ask
    // for all bones. The feathered branch swaps the two poses and so passes 1 - w: at w = 0.25 the
    // held pose goes second with 0.75.
    if (!toPhysics || (def && def->m_blendAllBonesToPhysics)) {
        (void)blendByMode(state->m_blendMode, out, held, dest, clamp01(w));
        // The time left according to the weight: a duration of 0.4 at w = 0.25 leaves 0.3. From w
        // = 1 on nothing is left, and the test below keeps steerHip from dividing by it.
        const float remaining = state->m_duration * (1.0f - w);
        QVP::DataBuffer* rates = bufferAt(p, 6);
        if (steer && state->m_duration > 0.0f && remaining > 0.0f && rates && uint32_t(hip) < rates->getLength()) {
            // Has to come after the blend, whose hip rotation it replaces. The held spin fades
            // with 1 - w, and the result goes into the held pose as well, so that the filed pose
            // includes the turn.
            const QVP::Quat s = steerHip(q0, *rates->getChannel<QVP::Vector3>(1, uint32_t(hip)), 1.0f - w,
                                         *dest->getChannel<QVP::Quat>(1, uint32_t(hip)), dt, remaining);
            *out->getChannel<QVP::Quat>(1, uint32_t(hip)) = s;
            *held->getChannel<QVP::Quat>(1, uint32_t(hip)) = s;
        }
    } else {
        (void)featherByMode(state->m_blendMode, out, dest, held, 1.0f - clamp01(w), bonesFilter(p, 10));
    }
    return 1;
}

// Turns the captured velocity into this update's movement in out, then blends the destination's
// movement into it. Without a state or a destination the captured movement goes out unblended.
uint32_t TaskDeadBlendTrajectory(Dispatcher::TaskParameters* p)
{
    const auto* state = inputAs<AttribDataDeadBlendStateDefault>(p, 0);
    const auto* velocity = inputAs<AttribDataVelocity>(p, 1);
    const auto* parent = inputAs<AttribDataUpdatePlaybackPos>(p, 2);
    const auto* dest = inputAs<AttribDataTrajectoryDeltaTransform>(p, 3);
    auto* out = createFixed<AttribDataTrajectoryDeltaTransform>(p, 6, File::kAdd);
    if (!out)
        return 1;
    out->m_deltaAtt = QVP::Quat::identity();
    const float dt = parent ? parent->m_value : 0.0f;
    if (velocity) {
        const QVP::Vector3& av = velocity->m_angularVel;
        const QVP::Vector3 rho(dt * av.x, dt * av.y, dt * av.z, 0);
        // The length of rho is the angle turned and its direction the axis. With dt 0.5 and an
        // angular velocity of 2 about z, h is 1 and the quaternion is about (0, 0, 0.479, 0.878).
        const float h = std::sqrt(rho.x * rho.x + rho.y * rho.y + rho.z * rho.z);
        if (h >= kMinRotation) {
            const float s = std::sin(0.5f * h) / h;
            out->m_deltaAtt = QVP::Quat(rho.x * s, rho.y * s, rho.z * s, std::cos(0.5f * h));
        }
        const QVP::Vector3& lv = velocity->m_linearVel;
        out->m_deltaPos = QVP::Vector3(dt * lv.x, dt * lv.y, dt * lv.z, 0);
    }
    // Set before the blend, which reads this flag from out as its first input and then writes the
    // final one.
    out->m_filteredOut = valueOr<AttribDataBool>(p, 5, false) ? 1 : 0;
    if (state && dest)
        blend2TrajectoryDeltaTransform(out, dest, state->m_blendMode, state->m_slerpTrajectoryPosition != 0,
                                       valueOr<AttribDataFloat>(p, 4, 0.0f), out);
    return 1;
}

// Feathers the source against a physics destination by the map's bone filter. The output takes the
// source's length, and without a state the mode is 0.
uint32_t TaskFeatherBlendToPhysicsTransformBuffs(Dispatcher::TaskParameters* p)
{
    const auto* state = inputAs<AttribDataDeadBlendStateDefault>(p, 0);
    QVP::DataBuffer* source = bufferAt(p, 1);
    QVP::DataBuffer* dest = bufferAt(p, 2);
    if (!source || !dest)
        return 1;
    QVP::DataBuffer* out = createPose(p, 5, source->getLength(), File::kAdd);
    if (!out)
        return 1;
    // The destination is passed first and the source second, so the weight is turned round: 0.25
    // becomes 0.75, and a missing weight gives 1.
    const float alpha = 1.0f - clamp01(valueOr<AttribDataFloat>(p, 3, 0.0f));
    (void)featherByMode(state ? state->m_blendMode : 0, out, dest, source, alpha, bonesFilter(p, 4));
    return 1;
}

} // namespace KX
