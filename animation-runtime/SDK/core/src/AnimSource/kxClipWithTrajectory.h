// What the ZNA and ZNB clips share: a header followed, at m_trajectory
// (0: none), by an optional trajectory source of their own format. TClip
// has m_trajectory, m_functionTable, m_functionTableId and
// checkLocated(size); TClip::m_trajectory points at a trajectory source
// with m_computeFnId, locate(size) and dislocate().
#pragma once

#include "QVMemory.h"
#include "kxAnimSource.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace KX {

// The clip's locate after the common header's: the function slots are
// written first and the clip checked as it will be sampled, because parts
// of a hostile clip may overlap (a section laid over the header or the
// trajectory can change what the check reads). A refused clip gets its
// words back.
template <class TClip> bool locateClipWithTrajectory(TClip* clip, uint32_t size)
{
    using TTrajectory = std::remove_pointer_t<decltype(clip->m_trajectory.get(clip))>;
    if (!clip->AnimSourceBase::locate(size) || size < TClip::kHeaderSize)
        return false;
    TTrajectory* trajectory = nullptr;
    if (clip->m_trajectory.m_offset != 0) {
        if (!QVP::rangeFits(clip, size, clip->m_trajectory.m_offset, 1, TTrajectory::kHeaderSize, 4))
            return false;
        trajectory = clip->m_trajectory.get(clip);
    }
    const uint32_t savedClipSlot = clip->m_functionTableId;
    const uint32_t savedTrajectorySlot = trajectory ? trajectory->m_computeFnId : 0;
    if (!clip->setFunctionTable(&TClip::m_functionTable))
        return false;
    if ((trajectory && !trajectory->locate(size - clip->m_trajectory.m_offset)) || !clip->checkLocated(size)) {
        if (trajectory)
            std::memcpy(reinterpret_cast<uint8_t*>(trajectory) + 4, &savedTrajectorySlot, 4);
        std::memcpy(reinterpret_cast<uint8_t*>(clip) + 4, &savedClipSlot, 4);
        return false;
    }
    return true;
}

template <class TClip> bool dislocateClipWithTrajectory(TClip* clip)
{
    if (clip->m_trajectory.m_offset != 0)
        clip->m_trajectory.get(clip)->dislocate();
    return clip->AnimSourceBase::dislocate();
}

template <class TClip> const TrajectorySourceBase* trajectoryOfClip(const AnimSourceBase* source)
{
    const TClip* s = static_cast<const TClip*>(source);
    return s->m_trajectory.m_offset ? s->m_trajectory.get(s) : nullptr;
}

} // namespace KX
