// The "znb" clip format: unchanging channels as 16-bit keys over clip-wide
// ranges; per section, sampled channels as bit-packed keys per frame and
// spline channels as bit-packed Bezier knots and tangents shared by a run of
// knots. Rotations of animated channels are stored in the space of the rig's
// root (or of the channel the clip names) and turned into local rotations
// through the rig's hierarchy after decoding.
//
// References stay offsets from the clip; the block pointers of sections and
// of the channel-set record are never written but computed from the counts.
#pragma once

#include "QVBuffer.h"
#include "QVStringTable.h"
#include "kxAnimSource.h"
#include "kxAnimSourceZNA.h"
#include "kxClipWithTrajectory.h"
#include "kxFramePos.h"

namespace KX {

struct AnimSectionInfoZNB {
    uint32_t m_startFrame;
    uint32_t m_sectionSize;
};

struct QuantisationInfoZNB {
    float m_min[3];
    float m_max[3];
    void clear() { m_min[0] = m_min[1] = m_min[2] = m_max[0] = m_max[1] = m_max[2] = 0.0f; }
};
static_assert(sizeof(QuantisationInfoZNB) == 24);

struct QuantisationDataZNB {
    uint8_t m_bits[3];
    uint8_t m_mean[3];
    uint8_t m_range[3];
};
static_assert(sizeof(QuantisationDataZNB) == 9);

struct ChannelSetInfoZNB {
    static constexpr uint32_t kHeaderSize = 80;
    float m_rootRotation[4];
    uint16_t m_rootRigChannel;
    uint16_t m_unused;
    uint16_t m_numUnchangingPos;
    uint16_t m_numUnchangingQuat;
    float m_posMin[3];
    float m_posMax[3];
    float m_quatMin[3];
    float m_quatMax[3];
    uint32_t m_slots[2]; // runtime slots of the stored layout; never written

    const uint8_t* posKeys() const { return reinterpret_cast<const uint8_t*>(this) + kHeaderSize; }
    const uint8_t* quatKeys() const
    {
        return reinterpret_cast<const uint8_t*>(this) + QVP::alignUp(kHeaderSize + 6u * m_numUnchangingPos, 4);
    }
    uint32_t byteSize() const
    {
        return uint32_t(QVP::alignUp(kHeaderSize + 6u * m_numUnchangingPos, 4)) + 6u * m_numUnchangingQuat;
    }
};
static_assert(sizeof(ChannelSetInfoZNB) == ChannelSetInfoZNB::kHeaderSize);

class AnimSectionZNB {
public:
    static constexpr uint32_t kHeaderSize = 156;
    enum Block {
        kSampledPosRanges,
        kSampledPosData,
        kSampledPosKeys,
        kSampledQuatRanges,
        kSampledQuatData,
        kSampledQuatKeys,
        kKnots,
        kSplinePosRanges,
        kSplinePosData,
        kSplinePosKeys,
        kSplineQuatKeyRanges,
        kSplineQuatKeyData,
        kSplineQuatSigns,
        kSplineQuatKeys,
        kSplineQuatTangentRanges,
        kSplineQuatTangentData,
        kSplineQuatTangents,
        kNumBlocks
    };

    uint32_t m_unused;
    uint16_t m_startFrame;
    uint16_t m_numFrames;
    uint16_t m_numSampledPos;
    uint16_t m_numSampledQuat;
    uint16_t m_numKnots;
    uint16_t m_numSplinePos;
    uint16_t m_numSplineQuat;
    uint16_t m_sampledPosStride;
    uint16_t m_sampledQuatStride;
    uint16_t m_splinePosStride;
    uint16_t m_splineQuatSignStride;
    uint16_t m_splineQuatKeyStride;
    uint16_t m_splineQuatTangentStride;
    uint16_t m_numSampledPosRanges;
    uint16_t m_numSampledQuatRanges;
    uint16_t m_numSplinePosRanges;
    uint16_t m_numSplineQuatKeyRanges;
    uint16_t m_numSplineQuatTangentRanges;
    float m_posMeanMin[3];
    float m_posMeanMax[3];
    float m_tangentMeanMin[3];
    float m_tangentMeanMax[3];
    uint32_t m_slots[kNumBlocks]; // runtime slots of the stored layout; never written

    struct Layout {
        uint32_t at[kNumBlocks]; // byte offsets from the section, 0 for an empty group
        uint32_t size[kNumBlocks];
        uint64_t end;
    };
    Layout layout() const;
    // Whether every block fits size bytes, every bit width is at most 16,
    // every range index names a range of its block, every stream record
    // holds its channels' fields, and the knots a spline needs are there.
    [[nodiscard]] bool check(uint32_t size) const;
};
static_assert(sizeof(AnimSectionZNB) == AnimSectionZNB::kHeaderSize);

// The znb trajectory record: the zna record's layout, keys and sampling
// rules, installed under its own function.
class TrajectorySourceZNB : public TrajectorySourceZNA {
public:
    [[nodiscard]] bool locate(uint32_t size) { return locateWith(size, &computeTrajectoryTransformAtTime); }
    [[nodiscard]] bool relocate(uint32_t size) { return locate(size); }
    static void computeTrajectoryTransformAtTime(const TrajectorySourceBase* source, float time, QVP::Quat& orientation,
                                                 QVP::Vector3& position)
    {
        TrajectorySourceZNA::computeTrajectoryTransformAtTime(source, time, orientation, position);
    }
};

class AnimSourceZNB : public ClipWithTrajectory<AnimSourceZNB, AnimSectionInfoZNB, AnimSectionZNB, ChannelSetInfoZNB,
                                                TrajectorySourceZNB> {
public:
    static constexpr uint32_t kHeaderSize = 52;
    // Bones a pose may have: the per-bone conversion flags live on the stack.
    static constexpr uint32_t kMaxBones = 1024;

    // Full pos-quat buffers only (a subset leaves the buffer untouched);
    // the rig gives the bind-pose rotations and the hierarchy the stored
    // rotations are converted through. Pairs outside the buffer or the clip
    // are skipped; buffers longer than kMaxBones are not written. Not
    // sampled a channel at a time.
    static void computeAtTime(const AnimSourceBase* source, float time, const AnimRigDef* rig, const RigToAnimMap* map,
                              uint32_t outputSubsetSize, const uint16_t* outputSubset, QVP::DataBuffer* out,
                              QVP::MemoryAllocator* allocator);
};
static_assert(sizeof(AnimSourceZNB) == AnimSourceZNB::kHeaderSize);

// The interval c of K knots holding frame: knots[c] <= frame < knots[c + 1]
// for increasing knots; c = 0 for a frame before the first knot and K - 2 at
// or after the last but one. Ends for any knots. 0 when K < 2.
uint32_t knotInterval(uint32_t numKnots, const uint16_t* knots, uint32_t frame);

// Reads a field of width bits (0..16) starting bitPos bits into a stream of
// size bytes, least significant bit first; bytes past the stream read as 0.
inline uint32_t readBitField(const uint8_t* stream, uint32_t size, uint64_t bitPos, uint32_t width)
{
    if (width == 0)
        return 0;
    const uint64_t byte = bitPos / 8;
    uint32_t window = 0;
    // A 24-bit window, cut at the stream's end: a field near the end never
    // reads past it.
    if (byte + 3 <= size) {
        window = uint32_t(stream[byte]) | uint32_t(stream[byte + 1]) << 8 | uint32_t(stream[byte + 2]) << 16;
    } else {
        for (uint32_t i = 0; i < 3; ++i)
            if (byte + i < size)
                window |= uint32_t(stream[byte + i]) << (8 * i);
    }
    return (window >> (bitPos % 8)) & ((1u << width) - 1u);
}

void fastSinCos(float x, float& s, float& c);
float fastAtan2(float y, float x);

} // namespace KX
