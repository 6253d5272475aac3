// What the ZNA and ZNB clips share: a header of offsets (section infos,
// section references, one channel-set record, an optional trajectory source
// of the format's own at m_trajectory (0: none) and an optional name table),
// checked and located the same way. The format supplies its section type
// (kHeaderSize, check(size)), its section info (m_startFrame,
// m_sectionSize), its channel-set record (kHeaderSize, byteSize()) and its
// trajectory type (kHeaderSize, m_computeFnId, fits(size), locate(size),
// dislocate(), computeTrajectoryTransformAtTime).
#pragma once

#include "QVMemory.h"
#include "QVRelocatable.h"
#include "kxAnimSource.h"
#include "kxClipSource.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace KX {

// Every check of the clip's locate, on the clip as it is once its function
// slots are written.
template <class TClip> bool checkClipWithTrajectory(const TClip* clip, uint32_t size)
{
    using TChannelSetInfo = std::remove_cv_t<std::remove_pointer_t<decltype(clip->channelSetInfo())>>;
    using TTrajectory = std::remove_cv_t<std::remove_pointer_t<decltype(clip->m_trajectory.get(clip))>>;
    const uint32_t numSections = clip->m_numSections;
    if (numSections == 0)
        return false;
    if (!QVP::rangeFits(clip, size, clip->m_sectionInfos.m_offset, numSections,
                        sizeof(std::remove_cvref_t<decltype(clip->sectionInfo(0))>), 4) ||
        !QVP::rangeFits(clip, size, clip->m_sectionRefs.m_offset, numSections, 4, 4) ||
        !QVP::rangeFits(clip, size, clip->m_channelSetInfo.m_offset, 1, TChannelSetInfo::kHeaderSize, 4) ||
        clip->channelSetInfo()->byteSize() > size - clip->m_channelSetInfo.m_offset)
        return false;
    for (uint32_t i = 0; i < numSections; ++i) {
        const uint32_t offset = clip->m_sectionRefs.get(clip)[i];
        const uint32_t sectionSize = clip->sectionInfo(i).m_sectionSize;
        if (!QVP::rangeFits(clip, size, offset, 1, sectionSize, 4) || !clip->section(i)->check(sectionSize))
            return false;
    }
    if (clip->m_trajectory.m_offset != 0) {
        // Checked again here: writing the function slots of an overlapping
        // clip may have changed the offset or the record since locate looked.
        if (!QVP::rangeFits(clip, size, clip->m_trajectory.m_offset, 1, TTrajectory::kHeaderSize, 4))
            return false;
        const TTrajectory* t = clip->m_trajectory.get(clip);
        if (TrajectorySourceBase::getComputeFn(t->m_computeFnId) != &TTrajectory::computeTrajectoryTransformAtTime ||
            !t->fits(size - clip->m_trajectory.m_offset))
            return false;
    }
    return clip->channelNamesFit(size) && clip->functionTable() == &TClip::m_functionTable;
}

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
    if ((trajectory && !trajectory->locate(size - clip->m_trajectory.m_offset)) ||
        !checkClipWithTrajectory(clip, size)) {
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

template <class TClip, class TSectionInfo, class TSection, class TChannelSetInfo, class TTrajectory>
class ClipWithTrajectory : public ClipSource<TClip> {
public:
    // Checks the whole clip against the size bytes the loader read: header,
    // section infos and references, channel-set record, every section, the
    // trajectory source and the channel-name table. On success installs the
    // function-table id (and the trajectory's); on failure returns false and
    // writes nothing.
    [[nodiscard]] bool locate(uint32_t size) { return locateClipWithTrajectory(clip(), size); }
    // The stored form: the trajectory's function slot cleared; the clip's own
    // function-table id stays.
    bool dislocate() { return dislocateClipWithTrajectory(clip()); }
    static const TrajectorySourceBase* getTrajectorySourceData(const AnimSourceBase* source)
    {
        return trajectoryOfClip<TClip>(source);
    }

    uint32_t m_numChannelSets;
    uint32_t m_numSections;
    QVP::Offset32<TSectionInfo> m_sectionInfos;
    QVP::Offset32<TChannelSetInfo> m_channelSetInfo;
    QVP::Offset32<uint32_t> m_sectionRefs;          // per section, its offset from the clip
    QVP::Offset32<TTrajectory> m_trajectory;        // 0: none
    QVP::Offset32<QVP::StringTable> m_channelNames; // 0: none

    const TSectionInfo& sectionInfo(uint32_t i) const { return m_sectionInfos.get(this)[i]; }
    const TSection* section(uint32_t i) const
    {
        return reinterpret_cast<const TSection*>(reinterpret_cast<const uint8_t*>(this) + m_sectionRefs.get(this)[i]);
    }
    const TChannelSetInfo* channelSetInfo() const { return m_channelSetInfo.get(this); }

private:
    TClip* clip() { return static_cast<TClip*>(this); }
};

} // namespace KX
