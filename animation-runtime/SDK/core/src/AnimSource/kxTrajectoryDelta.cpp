/*
 * Computes the root motion of one update by sampling a trajectory source at the previous and
 * current times and comparing the two transforms. A looped update is measured in two legs, one on
 * each side of the wrap.
 */
#include "kxTrajectoryDelta.h"

#include "kxIKMath.h"

namespace KX {

namespace {

using ik::conj;

QVP::Vector3 sub(const QVP::Vector3& a, const QVP::Vector3& b)
{
    return QVP::Vector3(a.x - b.x, a.y - b.y, a.z - b.z, 0);
}

} // namespace

// Holds for unit q only. A quarter turn about z, q = (0, 0, 0.707, 0.707), takes v = (1, 0, 0) to
// (0, -1, 0): s and d are 0 and only the cross term remains.
QVP::Vector3 quatInverseRotate(const QVP::Quat& q, const QVP::Vector3& v)
{
    // v (2w² − 1) + 2 (q·v) q − 2w (q × v)
    const float s = 2.0f * q.w * q.w - 1.0f;
    const float d = 2.0f * (q.x * v.x + q.y * v.y + q.z * v.z);
    const float cx = q.y * v.z - q.z * v.y, cy = q.z * v.x - q.x * v.z, cz = q.x * v.y - q.y * v.x;
    return QVP::Vector3(s * v.x + d * q.x - 2.0f * q.w * cx, s * v.y + d * q.y - 2.0f * q.w * cy,
                        s * v.z + d * q.z - 2.0f * q.w * cz, 0.0f);
}

TrajectoryDelta computeTrajectoryDelta(const TrajectoryDeltaInputs& in)
{
    TrajectoryDelta out{QVP::Quat::identity(), QVP::Vector3(0, 0, 0, 0), true};
    TrajectoryTransform prev{}, cur{};
    // Either sample failing leaves the result as it was set up: identity, zero and filtered out.
    if (!in.source ||
        !in.source->computeTrajectoryTransformAtTime(in.previousTime, prev.m_orientation, prev.m_position) ||
        !in.source->computeTrajectoryTransformAtTime(in.currentTime, cur.m_orientation, cur.m_position))
        return out;
    // Cleared before the setWithAbs test, so a position that was set still reports a valid delta
    // of no motion.
    out.m_filteredOut = false;
    if (in.setWithAbs)
        return out;
    const QVP::Quat prevInv = conj(prev.m_orientation);
    if (!in.loopedOnUpdate) {
        out.m_deltaAtt = prevInv * cur.m_orientation;
        out.m_deltaPos = quatInverseRotate(prev.m_orientation, sub(cur.m_position, prev.m_position));
        return out;
    }
    // Forward play leaves at the clip's end and re-enters at its start; backwards swaps them. With
    // identity rotations, a clip from x = 0 to 10 sampled at 9 and then 1 moves (10 - 9) + (1 - 0)
    // = 2, not -8.
    const TrajectoryTransform& e = in.playBackwards ? in.clipStart : in.clipEnd;
    const TrajectoryTransform& s = in.playBackwards ? in.clipEnd : in.clipStart;
    const QVP::Quat a = prevInv * e.m_orientation;                 // previous sample to the wrap point
    const QVP::Quat b = conj(s.m_orientation) * cur.m_orientation; // wrap point to the current sample
    out.m_deltaAtt = b * a;
    const QVP::Vector3 p0 = quatInverseRotate(prev.m_orientation, sub(e.m_position, prev.m_position));
    const QVP::Vector3 p1 = quatInverseRotate(s.m_orientation, sub(cur.m_position, s.m_position));
    out.m_deltaPos = QVP::Vector3(p0.x + p1.x, p0.y + p1.y, p0.z + p1.z, 0.0f);
    return out;
}

} // namespace KX
