// Foot lock: a foot planted during a footfall stays where it landed while the
// character moves on, then catches up with the animation and is freed; the
// leg is bent with the two-bone hinge solve to reach where the foot is held,
// and the toe can be turned up out of the floor.
#include "kxAttribDataEvents.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxEventTrackCurve.h"
#include "kxIKChains.h"
#include "kxIKPose.h"
#include "kxIKTasks.h"
#include "kxTaskAttribs.h"

#include <algorithm>

namespace KX {

namespace {

using namespace ik;

// A writable reference, so the caller can replace one component in place. An u other than 0 or 1
// selects z, so the -1 of verticalAxis has to be ruled out before the call.
float& axisOf(Vector3& v, int u) { return u == 0 ? v.x : (u == 1 ? v.y : v.z); }
float axisOf(const Vector3& v, int u) { return u == 0 ? v.x : (u == 1 ? v.y : v.z); }

// The vertical axis: the lowest of bits 0 to 2; -1 when none is set.
int verticalAxis(uint32_t flags)
{
    // Flags of 6 have bits 1 and 2 set and give axis 1.
    for (int u = 0; u < 3; ++u)
        if (flags & (1u << u))
            return u;
    return -1;
}

// The largest sampled value of the footfall curve; 0 when none is sampled.
float footfallValue(const AttribDataSampledEvents* events, uint32_t footfallEventID)
{
    float f = 0.0f;
    const SampledCurveEventsBuffer* curves =
        events ? const_cast<AttribDataSampledEvents*>(events)->getCurveBuffer() : nullptr;
    if (!curves)
        return f;
    // The sample count is held to the buffer's capacity, so no sample past its end is read.
    const uint32_t count = std::min(curves->getNumSamples(), curves->m_capacity);
    for (uint32_t i = 0; i < count; ++i) {
        const SampledCurveEvent& s = curves->getSample(i);
        if (s.m_sourceEventUserData == footfallEventID)
            f = std::max(f, s.m_value);
    }
    return f;
}

// Rotation and position of the ankle in the lock frame, the space in which the held point stays
// fixed while the trajectory accumulates.
struct TLegFrames {
    TMat3 m_ankleRotation;
    Vector3 m_anklePosition;
};

// The ankle's lock-frame transform from the hip's parent frame (M, p) and the
// local transforms of hip, knee and ankle.
TLegFrames ankleFrame(const TMat3& M, const Vector3& p, const Quat& qhip, const Quat& qknee, const Quat& qankle,
                      const Vector3& kneePos, const Vector3& anklePos)
{
    // p is already the hip joint's own place, so only the knee and ankle offsets are added, each
    // turned by the joints above it.
    const TMat3 Rhip = M * TMat3::of(qhip);
    const Vector3 pk = p + Rhip * kneePos;
    const TMat3 Rk = Rhip * TMat3::of(qknee);
    return TLegFrames{Rk * TMat3::of(qankle), pk + Rk * anklePos};
}

} // namespace

// Carries the held point from frame to frame through the state attribute: the last state is
// brought up to date with the trajectory delta, the held point is chosen, the leg is solved
// towards it, then the toe is checked against the solved leg. The pose is changed only at the hip,
// knee, ankle and ball.
uint32_t TaskLockFootTransforms(Dispatcher::TaskParameters* p)
{
    enum : uint32_t {
        kInPose = 0,
        kInDelta = 1,
        kInWeight = 2,
        kInSwivelOrientationWeight = 3,
        kInSetup = 4,
        kInChain = 5,
        kInRig = 6,
        kInEvents = 7,
        kInTimeUpdate = 8,
        kOutState = 9,
        kInPrevState = 10,
        kOutPose = 11,
    };
    // kOutPose is the highest index used, so this one check also covers the direct access to
    // kOutState below.
    if (p->m_numParameters <= kOutPose)
        return 0;
    Dispatcher* d = p->m_dispatcher;

    TaskParameter& stateOut = p->m_parameters[kOutState];
    const AttribDataHandle stateHandle = AttribDataLockFootState::create(d->allocatorFor(stateOut.m_lifespan), 0);
    auto* state = static_cast<AttribDataLockFootState*>(stateHandle.m_attribData);
    if (!state)
        return 0;
    // Filed before the pose is made, so an early return further down leaves a newly created state
    // here and not last frame's.
    d->overwriteAttribData(stateOut.m_attribAddress, stateHandle, stateOut.m_lifespan);
    stateOut.m_attribDataHandle = stateHandle;

    const AnimRigDef* rig = nullptr;
    const TIKOutput out = createTaskOutputPose(p, kInPose, kInRig, kOutPose, rig);
    if (!out.m_attrib)
        return 0;
    const AttribDataLockFootSetup* setup = paramAs<AttribDataLockFootSetup>(p, kInSetup);
    const AttribDataLockFootChain* chain = paramAs<AttribDataLockFootChain>(p, kInChain);
    TLockFootJoints joints;
    if (!out.m_matchesRig || !setup || !chain || !resolveLockFootChain(rig, *setup, *chain, joints))
        return 1;
    QVP::DataBuffer* pose = out.m_pose;

    const float w = floatParam(p, kInWeight, setup->m_defaultBlendWeight);
    const float s = floatParam(p, kInSwivelOrientationWeight, setup->m_defaultSwivelOrientationWeight);
    const float f = footfallValue(paramAs<AttribDataSampledEvents>(p, kInEvents), chain->m_footfallEventID);
    // A value of 0.4 means a footfall; 0 and 1.5 do not.
    const bool F = f > 0.0f && f <= 1.0f;
    const int u = verticalAxis(setup->m_upAxisFlags);
    const bool useBall = setup->m_useBallJoint != 0;

    // Continue from last frame's state, or start again free.
    const AttribDataLockFootState* prevState = paramAs<AttribDataLockFootState>(p, kInPrevState);
    const AttribDataUpdatePlaybackPos* timeUpdate = paramAs<AttribDataUpdatePlaybackPos>(p, kInTimeUpdate);
    bool footFree = true;
    bool started = false;
    float dt = 0.0f;
    Quat Tq = Quat::identity();
    Vector3 Tp(0, 0, 0);
    Vector3 prev(0, 0, 0);
    Vector3 locked(0, 0, 0);
    // An absolute time update drops the old state: the foot starts free, with an identity
    // trajectory and no footfall start.
    if (prevState && !(timeUpdate && timeUpdate->m_isAbs)) {
        footFree = prevState->m_footFree != 0;
        Tq = prevState->m_accumulatedTrajectory.m_att;
        Tp = prevState->m_accumulatedTrajectory.m_pos;
        prev = prevState->m_previousFootPosition;
        locked = prevState->m_lockedFootPosition;
        dt = timeUpdate ? timeUpdate->m_value : 0.0f;
        started = F && !prevState->m_inFootfall;
    }

    Quat dq;
    Vector3 dp;
    if (trajectoryDeltaParam(p, kInDelta, dq, dp)) {
        // The step is given in the frame before this update's turn, so it is rotated by the old
        // Tq; the rotation has to be updated second.
        Tp = Tp + rotate(Tq, dp);
        Tq = ik::normalisedOrIdentity(Tq * dq);
    }
    // The points are carried over first because they need the old trajectory; resetting Tq and Tp
    // earlier would move them in the world.
    if (started) {
        // A new lock frame: the character space of now. The stored points
        // keep their places in the world.
        prev = rotate(conj(Tq), prev - Tp);
        locked = rotate(conj(Tq), locked - Tp);
        Tq = Quat::identity();
        Tp = Vector3(0, 0, 0);
    }

    // The leg in the lock frame, from the input pose.
    TMat3 M = TMat3::identity();
    // Starts as the hip's local position; the ancestors take it to character space, and the
    // accumulated trajectory then takes both it and M to the lock frame.
    Vector3 hipPos = jointPos(pose, joints.m_hip);
    applyAncestors(rig, pose, joints.m_hip, M, hipPos);
    M = TMat3::of(Tq) * M;
    hipPos = rotate(Tq, hipPos) + Tp;
    const Quat qhip = jointQuat(pose, joints.m_hip);
    const Quat qknee = jointQuat(pose, joints.m_knee);
    const Quat qankle = jointQuat(pose, joints.m_ankle);
    const Vector3 kneePos = jointPos(pose, joints.m_knee);
    const Vector3 anklePos = jointPos(pose, joints.m_ankle);
    const TLegFrames leg = ankleFrame(M, hipPos, qhip, qknee, qankle, kneePos, anklePos);
    const Vector3 ballOffset = useBall ? leg.m_ankleRotation * jointPos(pose, joints.m_ball) : Vector3(0, 0, 0);
    // The tracked point is the ball when it is used, otherwise the ankle. The same offset is taken
    // off again before the leg is solved.
    const Vector3 cur = leg.m_anklePosition + ballOffset;

    // Where the foot is held.
    if (F && !started) {
        // Within a running footfall a held foot keeps its point. A free one, as after a reset in
        // the middle of a footfall, is planted where it is now.
        if (footFree)
            locked = cur;
    } else if (footFree) {
        locked = cur;
    } else {
        // Catching up: the held point moves with the animation's own foot
        // motion and closes the gap by a share; a factor of 1 or more at once.
        const float k = setup->m_catchUpSpeedFactor > 0.0f ? setup->m_catchUpSpeedFactor : 0.0f;
        float a = 1.0f;
        float e = 0.0f;
        // With k = 0.5 and dt = 1/60 the exponent is -0.667, so e is about 0.51 and a about 0.49.
        // A k of 0 gives e = 1 and the gap stays; k of 1 or more skips the division by zero and
        // keeps a = 1. The min holds e to at most 1 if dt is negative.
        if (k < 1.0f) {
            e = std::exp(std::min(-60.0f * dt * k / (1.0f - k * k), 0.0f));
            a = 1.0f - e;
        }
        // What remains of the gap is e times last frame's gap. In one dimension, with prev 2,
        // locked 0, cur 3 and e = 0.5, locked becomes 0 + 1.5 + 0.5 = 2, and the gap falls from 2
        // to 1.
        locked = locked + (cur - locked) * a + (cur - prev) * e;
        const float snap = setup->m_snapToSourceDistance;
        if (length2(cur - locked) < snap * snap) {
            locked = cur;
            footFree = true;
        }
    }
    // During a footfall the height follows the animation and only the other two axes are held;
    // with no vertical axis all three are. This comes after the choice above, so the foot is
    // marked held even on the frame the footfall starts.
    if (F) {
        if (u >= 0)
            axisOf(locked, u) = axisOf(cur, u);
        footFree = false;
    }
    // Taken before the height clamp, since next frame's catch-up needs the animation's own motion
    // and not that of the corrected point.
    prev = cur;
    bool solve = !footFree;
    // This applies to a free foot as well, which is then solved for in this frame too.
    if (setup->m_fixGroundPenetration && u >= 0 && axisOf(locked, u) < setup->m_lowerHeightBound) {
        axisOf(locked, u) = setup->m_lowerHeightBound;
        solve = true;
    }

    if (solve) {
        const Vector3 target = locked - ballOffset;
        // M is a pure rotation, so its transpose undoes it. From here to the new rotations the
        // work is in the hip's parent frame.
        Vector3 dv = M.transposed(target - hipPos);
        float dist = length(dv);
        const Vector3 a = rotate(qhip, kneePos);
        const Vector3 h = rotate(qhip, setup->m_kneeRotationAxis * setup->m_kneeAxisScale);
        const Quat qhk = qhip * qknee;
        const Vector3 b = rotate(qhk, anklePos);
        const float reach = (length(a) + length(b)) * setup->m_straightestLegFactor;
        // Bones of 4 and 4 with a factor of 0.95 reach 7.6; a target at distance 10 is pulled in
        // along the same line by 0.76.
        if (reach < dist) {
            dv = dv * (reach / dist);
            // A foot that catches up is dragged to the reachable point; a held
            // one stays and the foot falls short of it.
            if (!F)
                locked = locked + ((M * dv + hipPos) - target);
            dist = reach;
        }
        const Quat qh = halfTangentRotation(h, hingeHalfTangent(a, b, h, dist));
        // Chosen so that qhip * qkneeNew equals qh * qhk: the bend, found in the hip's parent
        // frame, is rewritten as a local knee rotation.
        const Quat qkneeNew = qknee * conj(qhk) * qh * qhk;
        const Vector3 En = normalisedOr(a + rotate(qh, b), xAxis());
        const Vector3 Dn = normalisedOr(dv, xAxis());
        // Bending sets only the hip to ankle distance; this turns the whole leg so that the line
        // from hip to ankle points at the target.
        Quat qhipNew = rotationBetween(En, Dn) * qhip;
        const Quat Pq = M.toQuat();
        const Quat qG = leg.m_ankleRotation.toQuat();
        if (s > 0.0f) {
            // The turn that would still bring the foot to its input orientation. Only its part
            // about Dn goes to the hip, scaled by s, because a turn about the hip to ankle line
            // leaves the ankle in place.
            const Quat delta = conj(Pq) * qG * conj(qhipNew * qkneeNew * qankle);
            const Vector3 rho2 = rotationVector(delta);
            qhipNew = fromRotationVector(Dn * (s * dot(rho2, Dn))) * qhipNew;
        }
        // The ankle takes up whatever rotation remains, so at full weight the foot keeps the
        // orientation it had in the input pose.
        const Quat qankleNew = conj(Pq * qhipNew * qkneeNew) * qG;
        jointQuat(pose, joints.m_hip) = blendRotation(qhip, qhipNew, w, false);
        jointQuat(pose, joints.m_knee) = blendRotation(qknee, qkneeNew, w, false);
        jointQuat(pose, joints.m_ankle) = blendRotation(qankle, qankleNew, w, false);
        // A free foot that was raised to the height bound counts as held from now on, so it
        // catches up in later frames and does not jump back.
        footFree = false;
    }

    const Vector3 beta = setup->m_ballRotationAxis;
    if (setup->m_fixToeGroundPenetration && useBall && length2(beta) > 0.0f && u >= 0) {
        // Rebuilt from the pose just written, because at a partial weight the leg lies between the
        // input and the full solution.
        const TLegFrames solved = ankleFrame(M, hipPos, jointQuat(pose, joints.m_hip), jointQuat(pose, joints.m_knee),
                                             jointQuat(pose, joints.m_ankle), kneePos, anklePos);
        const Quat qball = jointQuat(pose, joints.m_ball);
        const Vector3 ballPos = solved.m_anklePosition + solved.m_ankleRotation * jointPos(pose, joints.m_ball);
        const TMat3 ballRot = solved.m_ankleRotation * TMat3::of(qball);
        const Vector3 toe = ballPos + ballRot * jointPos(pose, joints.m_toe);
        if (axisOf(toe, u) < setup->m_toeLowerHeightBound) {
            const float lift = setup->m_toeLowerHeightBound - axisOf(toe, u);
            // Row u of the ankle's rotation is the vertical axis seen from the ankle's frame, and
            // the toe offset is turned by the ball into that same frame.
            const float theta =
                toeLiftAngle(solved.m_ankleRotation.row(u), beta, rotate(qball, jointPos(pose, joints.m_toe)), lift);
            const float sh = std::sin(theta * 0.5f);
            // beta goes in unscaled, so it has to be of unit length for qr to be a pure rotation.
            const Quat qr(beta.x * sh, beta.y * sh, beta.z * sh, std::cos(theta * 0.5f));
            jointQuat(pose, joints.m_ball) = blendRotation(qball, qr * qball, w, false);
        }
    }

    // Read back next frame through kInPrevState. The held point is stored with any height clamp or
    // drag to the reachable point included.
    state->m_accumulatedTrajectory.m_att = Tq;
    state->m_accumulatedTrajectory.m_pos = Tp;
    state->m_previousFootPosition = prev;
    state->m_lockedFootPosition = locked;
    state->m_footFree = footFree ? 1 : 0;
    state->m_inFootfall = F ? 1 : 0;
    state->m_footfallStarted = started ? 1 : 0;
    return 1;
}

} // namespace KX
