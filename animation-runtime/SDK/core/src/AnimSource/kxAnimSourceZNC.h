// The "znc" clip format: channels that never change stored once, the others
// as keys at every ninth frame of a section (aligned keys) plus, for the
// eight frames between two aligned keys, a residual coded as the
// coefficients of a two-level Daubechies-4 wavelet. Rotations of animated
// channels are stored in the space of the nearest animated ancestor (or of
// the channel the clip names) and turned into local rotations after decoding.
//
// The block is laid out strictly in order (header, section infos, section
// slots, channel-set record, sections, trajectory) and every part is found
// from the sizes of the parts before it: nothing but the channel-name table
// is reached through a stored offset, and locate writes no pointer.
#pragma once

#include "QVBuffer.h"
#include "QVStringTable.h"
#include "kxAnimChannels.h"
#include "kxAnimSource.h"
#include "kxClipSource.h"

namespace KX {

struct AnimSectionInfoZNC {
    uint32_t m_startFrame; // absolute; never read for section 0
    uint32_t m_sectionSize;
    bool locate() { return true; }
    bool dislocate() { return true; }
};
static_assert(sizeof(AnimSectionInfoZNC) == 8);

// Per animation channel and kind (position, rotation): bit 15 set for a
// wavelet channel, bits 0-14 its index among the channels of its kind.
struct ChannelSetZNCInfo {
    static constexpr uint32_t kHeaderSize = 48;
    static constexpr uint16_t kWaveletBit = 0x8000;

    float m_rootRotation[4];
    uint16_t m_rootRigChannel;
    uint16_t m_numChannels;
    uint32_t m_slotPosKinds; // runtime slots of the stored layout; never written
    uint32_t m_slotQuatKinds;
    uint32_t m_numUnchangingPos;
    uint32_t m_slotUnchangingPos;
    uint32_t m_numUnchangingQuat;
    uint32_t m_slotUnchangingQuat;
    uint32_t m_unused; // the arrays start at 48

    // Byte offsets of the arrays from the record, and its end rounded to 4.
    struct Layout {
        uint64_t posKinds, quatKinds, unchangingPos, unchangingQuat, end;
    };
    Layout layout() const;
    uint16_t posKind(uint32_t c) const;
    uint16_t quatKind(uint32_t c) const;
    const float* unchangingPos(uint32_t k) const;  // x, y, z
    const float* unchangingQuat(uint32_t k) const; // tan-quarter-angle vector
};
static_assert(sizeof(ChannelSetZNCInfo) == ChannelSetZNCInfo::kHeaderSize);

// Shared by every channel of a kind in one interval between aligned keys.
struct DetailInfoZNC {
    uint16_t m_bitsPerChannel;
    uint16_t m_widths[3]; // per component: subband 0 bits 0-3, 1 bits 4-7, 2 bits 8-11
    float m_spans[9];     // x subbands 0, 1, 2, then y, then z
    float m_mins[9];
    bool locate() { return true; }
    bool dislocate() { return true; }
};
static_assert(sizeof(DetailInfoZNC) == 80);

class AnimSectionZNC {
public:
    static constexpr uint32_t kHeaderSize = 104;
    static constexpr uint32_t kKeyInterval = 9;
    static constexpr uint32_t kSubBandOffsets[4] = {0, 2, 4, 8};

    struct KindHeader {
        uint32_t m_keyBytes; // one aligned key record: every wavelet channel of the kind
        float m_scale[3];
        float m_offset[3];
        uint32_t m_slots[4]; // runtime slots of the stored layout; never written
    };
    static_assert(sizeof(KindHeader) == 44);

    uint32_t m_unused;
    uint32_t m_hasPos;
    uint32_t m_hasQuat;
    uint32_t m_numAlignedKeys;
    KindHeader m_pos;
    KindHeader m_quat;

    // Where one kind's blocks lie, in bytes from the section.
    struct Group {
        bool present;
        uint64_t keys, offsets, details, stream;
        uint32_t streamSize;
    };
    struct Layout {
        Group pos, quat;
        uint64_t end; // the data's end rounded up to 4
    };
    // The layout of a section that may use avail bytes; false when a
    // present kind has no aligned key or its blocks pass avail.
    [[nodiscard]] bool layout(uint64_t avail, Layout& out) const;
    // Whether the section's blocks fit size bytes and hold what the
    // channels need: numPos (numQuat) wavelet channels of each kind, every
    // interval's offset inside its stream and every channel's coefficients
    // inside the interval's bytes.
    [[nodiscard]] bool check(uint32_t size, uint32_t numPos, uint32_t numQuat) const;

    // Residuals at interval frames index and index + 1 (index 0..8) from
    // the eight coefficients of one component.
    static void inverseDWT(uint32_t index, const float* coefficients, float& first, float& second);

    // Decodes section frame sectionFrame + fraction into a pos-quat buffer
    // (see AnimSourceZNC::computeAtTime). A frame past the last aligned key
    // holds that key.
    void computeFullAnimTransformSet(const ChannelSetZNCInfo* channels, const AnimRigDef* rig, const RigToAnimMap* map,
                                     uint32_t sectionFrame, float fraction, QVP::DataBuffer* out) const;
};
static_assert(sizeof(AnimSectionZNC) == AnimSectionZNC::kHeaderSize);

// Root motion of a znc clip: one quantised position channel and one
// quantised rotation channel, their keys following the 100-byte record.
class TrajectorySourceZNC : public TrajectorySourceBase {
public:
    static constexpr uint32_t kHeaderSize = 100;
    // Attaches the two channels' keys, which must fit size bytes, and
    // installs the compute function id. False, nothing written, otherwise.
    [[nodiscard]] bool locate(uint32_t size);
    // Back to the stored form: no function id, no key offsets.
    bool dislocate();
    [[nodiscard]] bool relocate(uint32_t size) { return locate(size); }
    // Bytes the record and its keys take (64-bit: counts are untrusted).
    uint64_t byteSize() const;

    // The root transform at time; times past the last key hold it.
    static void computeTrajectoryTransformAtTime(const TrajectorySourceBase* source, float time, QVP::Quat& orientation,
                                                 QVP::Vector3& position);

    float m_sampleFrequency;
    chanPosQuantisedInfo m_posInfo;
    ChannelPosQuantised m_pos;
    chanRotVecQuantisedInfo m_quatInfo;
    ChannelRotVecQuantised m_quat;
};
static_assert(sizeof(TrajectorySourceZNC) == TrajectorySourceZNC::kHeaderSize);

class AnimSourceZNC : public ClipSource<AnimSourceZNC> {
public:
    static constexpr uint32_t kHeaderSize = 52;
    static constexpr uint32_t kSectionAlign = 128;
    // Bones a pose may have: the per-bone conversion flags live on the stack.
    static constexpr uint32_t kMaxBones = 1024;

    // Checks the whole block against the size bytes read: the layout, every
    // section's blocks and coefficients, every channel kind's index, the
    // trajectory's keys and the name table; then installs the function
    // table and the trajectory's function. False, nothing written, otherwise.
    [[nodiscard]] bool locate(uint32_t size);
    // A located clip only: detaches the trajectory's keys and function.
    bool dislocate();

    // Full pos-quat buffers only (a subset leaves the buffer untouched); the
    // rig gives the bind-pose rotations and the hierarchy the stored
    // rotations are converted through. Map entries outside the buffer or
    // the clip's channels are skipped; buffers longer than kMaxBones are not
    // written. Allocates nothing. Not sampled a channel at a time.
    static void computeAtTime(const AnimSourceBase* source, float time, const AnimRigDef* rig, const RigToAnimMap* map,
                              uint32_t outputSubsetSize, const uint16_t* outputSubset, QVP::DataBuffer* out,
                              QVP::MemoryAllocator* allocator);
    static const TrajectorySourceBase* getTrajectorySourceData(const AnimSourceBase* source);

    uint32_t m_numSections;
    uint32_t m_slotSections; // runtime slots of the stored layout; never written
    uint32_t m_slotSectionInfos;
    uint32_t m_numChannelSets;
    uint32_t m_slotChannelSet;
    uint32_t m_trajectory; // 0: none
    QVP::Offset32<QVP::StringTable> m_channelNames;

    // Offsets from the block, computed from the sizes of the parts. The
    // walks below trust the layout: a located clip only.
    uint64_t sectionInfosOffset() const { return kHeaderSize; }
    uint64_t channelSetOffset() const;
    const AnimSectionInfoZNC& sectionInfo(uint32_t i) const;
    const ChannelSetZNCInfo* channelSet() const;
    // Null past the sections.
    const AnimSectionZNC* section(uint32_t i) const;
    const TrajectorySourceZNC* trajectory() const;

private:
    // The offset of section index from the block; index m_numSections
    // gives the end of the last section's data. False when the parts before
    // it do not fit size bytes.
    bool sectionOffset(uint64_t size, uint32_t index, uint64_t& offset) const;
    bool trajectoryOffset(uint64_t size, uint64_t& offset) const;
    // Everything locate checks; with located, also the words it writes.
    bool checkParts(uint32_t size, bool located) const;
};
static_assert(sizeof(AnimSourceZNC) == AnimSourceZNC::kHeaderSize);

} // namespace KX
