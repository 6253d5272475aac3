// The "zna" clip format: per channel one constant key (unchanging) or one key
// per frame (sampled), quantised; positions of sampled channels in 32 bits
// (11/11/10) around a per-channel mean, orientations in 48 bits as the
// tangent of a quarter angle; frames cut into separately addressed sections.
//
// Every reference in the block is a byte offset from the clip start and stays
// one: locate checks the clip and writes only the registry ids of its
// functions into the two function slots, so the runtime-pointer slots of the
// stored layout are never written and positions inside a section are
// computed from its counts.
#pragma once

#include "QVBuffer.h"
#include "QVStringTable.h"
#include "kxAnimSource.h"
#include "kxClipWithTrajectory.h"
#include "kxFramePos.h"

namespace KX {

struct AnimSectionInfoZNA {
    uint32_t m_startFrame;
    uint32_t m_sectionSize;
};
static_assert(sizeof(AnimSectionInfoZNA) == 8);

struct QuantisationInfoZNA {
    float m_offset[3];
    float m_scale[3];
    void clear() { m_offset[0] = m_offset[1] = m_offset[2] = m_scale[0] = m_scale[1] = m_scale[2] = 0.0f; }
};
static_assert(sizeof(QuantisationInfoZNA) == 24);

struct QuantisationDataZNA {
    uint8_t m_mean[3];
    uint8_t m_qSet[3]; // quantisation record per component
};
static_assert(sizeof(QuantisationDataZNA) == 6);

// The unchanging channels of the whole clip.
struct ChannelSetInfoZNA {
    static constexpr uint32_t kHeaderSize = 64;
    uint16_t m_unused0;
    uint16_t m_numUnchangingPosChannels;
    uint16_t m_numUnchangingQuatChannels;
    uint16_t m_unused1;
    float m_posOffset[3];
    float m_posScale[3];
    float m_quatOffset[3];
    float m_quatScale[3];
    uint32_t m_posKeysSlot;  // runtime slot of the stored layout; never written
    uint32_t m_quatKeysSlot; // likewise

    const uint16_t* posKeys() const { return reinterpret_cast<const uint16_t*>(this + 1); }
    const uint16_t* quatKeys() const
    {
        return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(this) +
                                                 QVP::alignUp(kHeaderSize + 6u * m_numUnchangingPosChannels, 4));
    }
    uint32_t byteSize() const
    {
        return uint32_t(QVP::alignUp(kHeaderSize + 6u * m_numUnchangingPosChannels, 4)) +
               6u * m_numUnchangingQuatChannels;
    }
};
static_assert(sizeof(ChannelSetInfoZNA) == ChannelSetInfoZNA::kHeaderSize);

// One section: a 60-byte header, then the position block and the
// orientation block, each quantisation records, per-channel data and keys.
struct AnimSectionZNA {
    static constexpr uint32_t kHeaderSize = 60;
    uint16_t m_unused;
    uint16_t m_numFrames;
    uint16_t m_numSampledPosChannels;
    uint16_t m_numSampledQuatChannels;
    uint16_t m_numPosQuantRecords;
    uint16_t m_numQuatQuantRecords;
    float m_posMeanOffset[3];
    float m_posMeanScale[3];
    uint32_t m_slots[6]; // runtime slots of the stored layout; never written

    // Byte offsets from the section start, computed from the counts.
    struct Layout {
        uint32_t posRecords, posData, posKeys, quatRecords, quatData, quatKeys;
        uint32_t posRowBytes, quatRowBytes;
        uint64_t end;
    };
    Layout layout() const;
    // Whether the section's data fits its size bytes and every quantisation
    // record index is inside the section's records.
    [[nodiscard]] bool check(uint32_t size) const;
};
static_assert(sizeof(AnimSectionZNA) == AnimSectionZNA::kHeaderSize);

class TrajectorySourceZNA : public TrajectorySourceBase {
public:
    static constexpr uint32_t kHeaderSize = 80;
    // Checks the source and its keys against size bytes; installs the
    // compute function id. False, nothing written, otherwise.
    [[nodiscard]] bool locate(uint32_t size);
    // Clears the function slot, as the stored form has it.
    bool dislocate();
    [[nodiscard]] bool relocate(uint32_t size) { return locate(size); }

    // The root transform at time (clamped to the frames held).
    static void computeTrajectoryTransformAtTime(const TrajectorySourceBase* source, float time, QVP::Quat& orientation,
                                                 QVP::Vector3& position);

    float m_sampleFrequency;
    uint16_t m_numFrames;
    uint8_t m_posKind;  // 0 unchanging, 1 sampled
    uint8_t m_quatKind; // likewise
    float m_pos[6];
    float m_quat[6];
    uint32_t m_slots[2]; // runtime slots of the stored layout; never written

    uint32_t keysBytes() const;
    // Whether the kinds are known and the keys fit size bytes.
    bool fits(uint32_t size) const;

protected:
    // locate with the function a format installs (the znb record shares
    // this layout).
    [[nodiscard]] bool locateWith(uint32_t size, ComputeTrajectoryTransformFn fn);
};
static_assert(sizeof(TrajectorySourceZNA) == TrajectorySourceZNA::kHeaderSize);

class AnimSourceZNA : public ClipWithTrajectory<AnimSourceZNA, AnimSectionInfoZNA, AnimSectionZNA, ChannelSetInfoZNA,
                                                TrajectorySourceZNA> {
public:
    static constexpr uint32_t kHeaderSize = 52;

    // Fills the whole pos-quat buffer out from the map's compression tables
    // (0 unchanging, 1 sampled); does nothing for a non-zero subset size or a
    // buffer that is not pos-quat. Map pairs whose rig channel is outside the
    // buffer or whose compressed channel is outside the clip are skipped.
    // Cannot sample one channel (the single-transform entry leaves its
    // outputs unchanged).
    static void computeAtTime(const AnimSourceBase* source, float time, const AnimRigDef* rig, const RigToAnimMap* map,
                              uint32_t outputSubsetSize, const uint16_t* outputSubset, QVP::DataBuffer* out,
                              QVP::MemoryAllocator* allocator);

    // Decodes frameInSection + t of one section into out (checked inputs).
    // Each compression table is walked once with the section's key rows,
    // records and means held aside; sampled rotations are decoded a batch of
    // channels at a time.
    void computeFullAnimTransformSet(const AnimSectionZNA* section, const RigToAnimMap* map, uint32_t frameInSection,
                                     float t, QVP::DataBuffer* out) const;
    // The same decode a channel at a time: what the batched form must equal
    // bit for bit.
    void computeFullAnimTransformSetOneByOne(const AnimSectionZNA* section, const RigToAnimMap* map,
                                             uint32_t frameInSection, float t, QVP::DataBuffer* out) const;

private:
    void decodeSectionBatched(const AnimSectionZNA* section, const RigToAnimMap* map, uint32_t frameInSection, float t,
                              QVP::DataBuffer* out) const;
    void decodeSectionOneByOne(const AnimSectionZNA* section, const RigToAnimMap* map, uint32_t frameInSection, float t,
                               QVP::DataBuffer* out) const;
};
static_assert(sizeof(AnimSourceZNA) == AnimSourceZNA::kHeaderSize);

} // namespace KX
