// What every clip format shares around its own decoding: the function table
// the runtime samples a clip through, the format registry's entries, the
// queries every header answers the same way, the section search, the
// channel-name check and the parts of a sampling pass that do not depend on
// how keys are coded.
//
// ClipSource is a base the format names itself to (class AnimSourceZNC :
// public ClipSource<AnimSourceZNC>), so every call resolves at compile time:
// the only indirect call of a sampling pass stays the one through the
// function table. Every format's header goes on, after the common 16 bytes, with
// the duration and the sample frequency; the format's own members follow.
// TClip supplies computeAtTime, getTrajectorySourceData, locate(size),
// dislocate(), m_numChannelSets, m_numSections, sectionInfo(i).m_startFrame
// and m_channelNames.
#pragma once

#include "QVBuffer.h"
#include "QVRelocatable.h"
#include "QVStringTable.h"
#include "kxAnimSource.h"
#include "kxFramePos.h"
#include "kxRigToAnimMap.h"

#include <cstdint>
#include <cstring>

namespace KX {

// Unaligned reads from clip bytes.
template <typename T> inline T readAt(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
inline const uint8_t* bytesOf(const void* p) { return static_cast<const uint8_t*>(p); }

template <class TClip> class ClipSource : public AnimSourceBase {
public:
    static const AnimSourceFunctionTable m_functionTable;

    ClipSource()
    {
        m_word0 = 0;
        m_word1 = 0;
    }

    // References are offsets or computed: a clip moved as a block is
    // checked again.
    [[nodiscard]] bool relocate(uint32_t size) { return static_cast<TClip*>(this)->locate(size); }

    // Registry wrappers; a null source does nothing.
    static bool locateFn(AnimSourceBase* source, uint32_t size) { return locateSourceAs<TClip>(source, size); }
    static void dislocateFn(AnimSourceBase* source) { dislocateSourceAs<TClip>(source); }

    // Formats that are not sampled a channel at a time leave the outputs
    // unchanged; a format that is hides this with its own.
    static void computeAtTimeSingleTransform(const AnimSourceBase*, float, uint32_t, const AnimRigDef*,
                                             const RigToAnimMap*, QVP::Vector3*, QVP::Quat*, QVP::MemoryAllocator*)
    {}
    static float getDuration(const AnimSourceBase* source) { return clipOf(source)->m_duration; }
    static uint32_t getNumChannelSets(const AnimSourceBase* source) { return clipOf(source)->m_numChannelSets; }
    // Null when the clip carries no name table.
    static const QVP::StringTable* getChannelNameTable(const AnimSourceBase* source)
    {
        const TClip* s = clipOf(source);
        return s->m_channelNames.m_offset ? s->m_channelNames.get(s) : nullptr;
    }

    // 0 with one section; else the last section whose first frame is at or
    // below frame (section 0 below section 1's first frame). Never more than
    // the last section's index. A linear walk: it ends for any order of
    // start frames.
    uint32_t findSectionIndexFromFrameIndex(uint32_t frame) const
    {
        const TClip& s = self();
        uint32_t index = 0;
        for (uint32_t i = 1; i < s.m_numSections; ++i) {
            if (frame < s.sectionInfo(i).m_startFrame)
                break;
            index = i;
        }
        return index;
    }

    // The section holding a frame position and the frame within it (0 for a
    // frame before the section's first).
    struct SectionFrame {
        uint32_t section;
        uint32_t frame;
    };
    SectionFrame sectionFrameOf(uint32_t frame) const
    {
        const uint32_t index = findSectionIndexFromFrameIndex(frame);
        const uint32_t start = self().sectionInfo(index).m_startFrame;
        return {index, frame > start ? frame - start : 0};
    }

    // Whether the name table, if the clip has one, lies inside size bytes
    // and holds together.
    [[nodiscard]] bool channelNamesFit(uint32_t size) const
    {
        const TClip& s = self();
        const uint32_t at = s.m_channelNames.m_offset;
        return at == 0 || (QVP::rangeFits(&s, size, at, 1, QVP::StringTable::kHeaderSize, 4) &&
                           s.m_channelNames.get(&s)->locate(size - at));
    }

    float m_duration;
    float m_sampleFrequency;

private:
    static const TClip* clipOf(const AnimSourceBase* source) { return static_cast<const TClip*>(source); }
    const TClip& self() const { return static_cast<const TClip&>(*this); }
};

template <class TClip>
const AnimSourceFunctionTable ClipSource<TClip>::m_functionTable = {
    TClip::computeAtTime,     TClip::computeAtTimeSingleTransform, TClip::getDuration,
    TClip::getNumChannelSets, TClip::getTrajectorySourceData,      TClip::getChannelNameTable,
};

// Whether out is a buffer a whole pose is sampled into: at least two
// elements, positions first and rotations second.
inline bool isPosQuatBuffer(const QVP::DataBuffer* out)
{
    return out->getNumElements() >= 2 && out->getElementDescriptor(0).m_elementType == QVP::DataBuffer::kElementPos &&
           out->getElementDescriptor(1).m_elementType == QVP::DataBuffer::kElementQuat;
}

// Calls write(rigChannel, compChannel) for each pair of the map's position
// (quat false) or orientation compression table number table whose rig
// channel is below length and whose compressed channel is below numComp. A
// table the map does not have gives no calls.
template <class TWrite>
inline void forEachCompToRigPair(const RigToAnimMap* map, bool quat, uint32_t table, uint32_t numComp, uint32_t length,
                                 TWrite&& write, QVP::DataBuffer* out)
{
    if (table >= (quat ? map->getNumQuatTables() : map->getNumPosTables()))
        return;
    const uint32_t n = quat ? map->getQuatTableSize(table) : map->getPosTableSize(table);
    const CompToRigPair* pairs = quat ? map->getQuatTable(table) : map->getPosTable(table);
    for (uint32_t i = 0; i < n; ++i)
        if (pairs[i].m_rigChannelIndex < length) {
            if (pairs[i].m_compChannelIndex < numComp) {
                write(pairs[i].m_rigChannelIndex, pairs[i].m_compChannelIndex);
            } else {
                // A component the clip does not have (a map made for another
                // clip): nothing fills the channel, so it is left unused, for
                // the rig's bind pose to stand in, instead of passing on
                // whatever the buffer held as sampled.
                out->setChannelUnused(pairs[i].m_rigChannelIndex);
                out->setFullFlag(false);
            }
        }
}

// A pose is full when the map covers every rig channel or all but one.
inline bool mapCoversRig(const RigToAnimMap* map) { return map->getNumRigChannels() - map->getNumEntries() <= 1; }

// The start of a sampling pass that fills every channel the map uses: the
// buffer's used flags become the map's, and its full flag follows the map;
// the pass then takes back the channels it cannot fill.
inline void beginPoseFromMap(QVP::DataBuffer* out, const RigToAnimMap* map)
{
    QVP::BitArray* used = out->getUsedFlags();
    const QVP::BitArray* mapUsed = map->getUsedChannels();
    for (uint32_t w = 0; w < used->m_numWords; ++w)
        used->m_data[w] = w < mapUsed->m_numWords ? mapUsed->m_data[w] : 0u;
    out->setFullFlag(mapCoversRig(map));
}

} // namespace KX
