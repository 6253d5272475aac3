// The root motion of one update from a clip's trajectory source: the change
// of the trajectory transform from the previous sample time to the current,
// expressed in the previous transform's frame, passing through the clip's
// end and start when the update looped. The delta tasks of every format do
// this arithmetic.
#pragma once

#include "QVVector3.h"
#include "kxAnimSource.h"

namespace KX {

struct TrajectoryTransform {
    QVP::Quat m_orientation;
    QVP::Vector3 m_position;
};

struct TrajectoryDelta {
    QVP::Quat m_deltaAtt;
    QVP::Vector3 m_deltaPos;
    bool m_filteredOut;
};

// v rotated by the inverse of the unit quaternion q.
QVP::Vector3 quatInverseRotate(const QVP::Quat& q, const QVP::Vector3& v);

struct TrajectoryDeltaInputs {
    const TrajectorySourceBase* source; // null: no motion, filtered out
    TrajectoryTransform clipStart;      // the trajectory at the clip's start
    TrajectoryTransform clipEnd;        // and at its end
    bool playBackwards;
    float previousTime;
    float currentTime;
    bool setWithAbs;     // the position was set, not advanced: no motion
    bool loopedOnUpdate; // the update wrapped past an end of the clip
};

// Identity and zero position when there is no located source (filtered
// out) or the position was set absolutely; otherwise the delta, going
// through the end and the start (start and end when playing backwards)
// when the update looped.
TrajectoryDelta computeTrajectoryDelta(const TrajectoryDeltaInputs& in);

} // namespace KX
