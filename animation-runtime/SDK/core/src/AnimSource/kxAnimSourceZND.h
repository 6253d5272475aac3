// The "znd" clip format: full-precision keys per channel set (an orientation
// and a position channel), cut into sections; a channel without keys stands
// for its set's default. The runtime carries it but the host registers no
// format for it.
//
// Positions inside the block follow from the counts. Locate checks the whole
// walk against the clip's size and keeps what it finds as offsets from the
// clip: each section's in the section address slots, the trajectory's in the
// header's trajectory word (stored non-zero for "present").
#pragma once

#include "QVBuffer.h"
#include "QVStringTable.h"
#include "kxAnimChannels.h"
#include "kxAnimSource.h"
#include "kxClipSource.h"
#include "kxFramePos.h"

namespace KX {

struct AnimSectionInfoZND {
    uint32_t m_startFrame;
    uint32_t m_sectionSize;
    bool locate() { return true; }
    bool dislocate() { return true; }
};
static_assert(sizeof(AnimSectionInfoZND) == 8);

struct ChannelSetZNDInfo {
    QVP::Vector3 m_defaultPos;
    QVP::Quat m_defaultQuat;
};
static_assert(sizeof(ChannelSetZNDInfo) == 32);

struct ChannelSetZND {
    ChannelQuat m_quat;
    ChannelPos m_pos;
    // Rounds *data up to 16, then attaches the orientation keys and the
    // position keys; false when they pass end.
    [[nodiscard]] bool locate(uint8_t** data, const uint8_t* end);
    bool dislocate()
    {
        m_quat.dislocate();
        m_pos.dislocate();
        return true;
    }
    // Orientation and position at key index + t; an index at or past the
    // last key holds the last key.
    void sample(const ChannelSetZNDInfo& info, uint32_t index, float t, QVP::Quat& q, QVP::Vector3& p) const;
};
static_assert(sizeof(ChannelSetZND) == 16);

class AnimSectionZND {
public:
    static constexpr uint32_t kHeaderSize = 8;
    uint32_t m_numChannelSets;
    uint32_t m_recordsSlot; // runtime slot of the stored layout; never written

    const ChannelSetZND* records() const
    {
        return reinterpret_cast<const ChannelSetZND*>(reinterpret_cast<const uint8_t*>(this) + 16);
    }
    // Attaches every channel set's keys, walking *data from the records;
    // false when anything passes end.
    [[nodiscard]] bool locate(uint8_t** data, const uint8_t* end);
    bool dislocate();
};

class TrajectorySourceZND : public TrajectorySourceBase {
public:
    static constexpr uint32_t kHeaderSize = 80;
    float m_sampleFrequency;
    uint8_t m_unused[12];
    ChannelSetZNDInfo m_info;
    ChannelSetZND m_channels;

    [[nodiscard]] bool locate(uint32_t size);
    bool dislocate();
    static void computeTrajectoryTransformAtTime(const TrajectorySourceBase* source, float time, QVP::Quat& q,
                                                 QVP::Vector3& p);
};
static_assert(sizeof(TrajectorySourceZND) == TrajectorySourceZND::kHeaderSize);

class AnimSourceZND : public ClipSource<AnimSourceZND> {
public:
    static constexpr uint32_t kHeaderSize = 64;

    // Checks the clip against the size bytes read, walking every section's
    // keys; on success attaches them and installs the function ids. False,
    // with the function slots and section slots as they were, otherwise
    // (channel key offsets of sections already walked may have been set).
    [[nodiscard]] bool locate(uint32_t size);
    // Clears every key reference and the trajectory's function slot; the
    // section and trajectory offsets stay, as the next locate recomputes them.
    bool dislocate();

    // Full buffer (subset size 0) or the listed rig channels, which must
    // follow the map's entry order (members not found after the previous
    // one are skipped). Pairs outside the buffer or the clip are skipped.
    static void computeAtTime(const AnimSourceBase* source, float time, const AnimRigDef* rig, const RigToAnimMap* map,
                              uint32_t outputSubsetSize, const uint16_t* outputSubset, QVP::DataBuffer* out,
                              QVP::MemoryAllocator* allocator);
    static void computeAtTimeSingleTransform(const AnimSourceBase* source, float time, uint32_t rigChannel,
                                             const AnimRigDef* rig, const RigToAnimMap* map, QVP::Vector3* pos,
                                             QVP::Quat* quat, QVP::MemoryAllocator* allocator);
    static const TrajectorySourceBase* getTrajectorySourceData(const AnimSourceBase* source);

    uint32_t m_numSections;
    uint32_t m_sectionRefsSlot;
    uint32_t m_sectionInfosSlot;
    uint32_t m_numChannelSets;
    uint32_t m_channelSetInfosSlot;
    uint32_t m_trajectory; // stored: non-zero when present; located: its offset
    QVP::Offset32<QVP::StringTable> m_channelNames;
    uint8_t m_pad[12];

    // Positions that follow from the counts.
    uint32_t sectionInfosOffset() const { return kHeaderSize; }
    uint32_t sectionRefsOffset() const { return uint32_t(QVP::alignUp(kHeaderSize + 8ull * m_numSections, 16)); }
    uint32_t channelSetInfosOffset() const
    {
        return uint32_t(QVP::alignUp(sectionRefsOffset() + 4ull * m_numSections, 128));
    }
    const AnimSectionInfoZND& sectionInfo(uint32_t i) const
    {
        return reinterpret_cast<const AnimSectionInfoZND*>(bytes() + sectionInfosOffset())[i];
    }
    uint32_t sectionOffset(uint32_t i) const
    {
        return reinterpret_cast<const uint32_t*>(bytes() + sectionRefsOffset())[i];
    }
    const AnimSectionZND* section(uint32_t i) const
    {
        return reinterpret_cast<const AnimSectionZND*>(bytes() + sectionOffset(i));
    }
    const ChannelSetZNDInfo* channelSetInfos() const
    {
        return reinterpret_cast<const ChannelSetZNDInfo*>(bytes() + channelSetInfosOffset());
    }

private:
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this); }
    bool decodeSet(uint32_t set, const AnimSectionZND* section, uint32_t key, float t, QVP::Quat& q,
                   QVP::Vector3& p) const;
};
static_assert(sizeof(AnimSourceZND) == AnimSourceZND::kHeaderSize);

} // namespace KX
