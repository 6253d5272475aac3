/*
 * Attaches and samples clips whose sections hold orientation and position keys per channel set.
 * Locating moves one cursor through the block: the clip starts each section on a 128-byte
 * boundary, the section passes the cursor to its sets, and each set moves it past its keys.
 * Sampling turns a time into a frame and a fraction, finds the section and decodes the mapped
 * sets, sharing ChannelSetZND::sample with the trajectory. It follows offsets that locate writes
 * into the block, so a clip must be located before it is sampled or dislocated.
 */
#include "kxAnimSourceZND.h"

#include "kxLocalRotations.h"

namespace KX {

bool ChannelSetZND::locate(uint8_t** data, const uint8_t* end)
{
    // Rounding up can carry the cursor past end, hence the test before any key is attached.
    uint8_t* p = QVP::alignPtr(*data, 16);
    if (p > end)
        return false;
    // The order is that of the stored keys: the position keys are looked for where the orientation
    // keys stop.
    if (!m_quat.locate(&p, end) || !m_pos.locate(&p, end))
        return false;
    *data = p;
    return true;
}

void ChannelSetZND::sample(const ChannelSetZNDInfo& info, uint32_t index, float t, QVP::Quat& q, QVP::Vector3& p) const
{
    // Each channel gets its own index and fraction because their key counts may differ. At index
    // 5, t 0.5, with 4 orientation and 10 position keys, the orientation holds key 3 while the
    // position still lies between keys 5 and 6.
    uint32_t qi = index, pi = index;
    float qt = t, pt = t;
    holdLastKey(m_quat.getNumKeys(), qi, qt);
    holdLastKey(m_pos.getNumKeys(), pi, pt);
    m_quat.getQuat(info.m_defaultQuat, qi, qt, q);
    m_pos.getPos(info.m_defaultPos, pi, pt, p);
}

bool AnimSectionZND::locate(uint8_t** data, const uint8_t* end)
{
    // The walk starts from this; the incoming *data is not read, only replaced on success.
    uint8_t* base = reinterpret_cast<uint8_t*>(this);
    if (!QVP::isAligned(base, 16) || end - base < 16)
        return false;
    // Summed in 64 bits: in 32 bits a count of 0x10000000 would wrap to a recordsEnd of 16 and
    // pass the test.
    const uint64_t recordsEnd = 16ull + 16ull * m_numChannelSets;
    if (recordsEnd > uint64_t(end - base))
        return false;
    uint8_t* p = base + recordsEnd;
    ChannelSetZND* sets = reinterpret_cast<ChannelSetZND*>(base + 16);
    for (uint32_t i = 0; i < m_numChannelSets; ++i)
        if (!sets[i].locate(&p, end))
            return false;
    *data = p;
    return true;
}

bool AnimSectionZND::dislocate()
{
    ChannelSetZND* sets = reinterpret_cast<ChannelSetZND*>(reinterpret_cast<uint8_t*>(this) + 16);
    for (uint32_t i = 0; i < m_numChannelSets; ++i)
        sets[i].dislocate();
    return true;
}

bool TrajectorySourceZND::locate(uint32_t size)
{
    if (!TrajectorySourceBase::locate(size) || size < kHeaderSize || !QVP::isAligned(this, 16))
        return false;
    // The header's 80 bytes are a multiple of 16, so on an aligned record the first keys follow
    // without a gap.
    uint8_t* p = reinterpret_cast<uint8_t*>(this) + kHeaderSize;
    if (!m_channels.locate(&p, reinterpret_cast<uint8_t*>(this) + size))
        return false;
    return setComputeFn(&computeTrajectoryTransformAtTime);
}

bool TrajectorySourceZND::dislocate()
{
    m_channels.dislocate();
    clearComputeFn();
    return true;
}

void TrajectorySourceZND::computeTrajectoryTransformAtTime(const TrajectorySourceBase* base, float time, QVP::Quat& q,
                                                           QVP::Vector3& p)
{
    const TrajectorySourceZND* s = static_cast<const TrajectorySourceZND*>(base);
    const FramePos fp = framePosAtTimeSnapped(time, s->m_sampleFrequency);
    s->m_channels.sample(s->m_info, fp.frame, fp.t, q, p);
}

bool AnimSourceZND::locate(uint32_t size)
{
    uint8_t* base = bytes();
    const uint8_t* end = base + size;
    // A clip without sections is refused because sampling reads section 0 whatever the count.
    if (!AnimSourceBase::locate(size) || size < kHeaderSize || !QVP::isAligned(base, 128) || m_numSections == 0)
        return false;
    // The section infos are tested first, as the later offsets grow from the same count and are
    // cut to 32 bits. Two sections put the infos at 64, the section slots at 80 and the
    // channel-set infos at 128.
    if (!QVP::rangeFits(base, size, sectionInfosOffset(), m_numSections, 8) ||
        !QVP::rangeFits(base, size, sectionRefsOffset(), m_numSections, 4) ||
        !QVP::rangeFits(base, size, channelSetInfosOffset(), m_numChannelSets, sizeof(ChannelSetZNDInfo)))
        return false;
    // Walk the sections in order, each at the next 128-byte boundary.
    uint8_t* p = base + channelSetInfosOffset() + size_t(m_numChannelSets) * sizeof(ChannelSetZNDInfo);
    uint32_t* refs = reinterpret_cast<uint32_t*>(base + sectionRefsOffset());
    for (uint32_t i = 0; i < m_numSections; ++i) {
        p = QVP::alignPtr(p, 128);
        if (p >= end)
            return false;
        auto* section = reinterpret_cast<AnimSectionZND*>(p);
        if (!section->locate(&p, end))
            return false;
        // Taken from section, since p has already moved past its keys. Being relative to base, the
        // slot does not depend on where the block lies.
        refs[i] = uint32_t(reinterpret_cast<uint8_t*>(section) - base);
    }
    uint32_t trajectoryOffset = 0;
    if (m_trajectory != 0) {
        p = QVP::alignPtr(p, 128);
        if (p >= end)
            return false;
        trajectoryOffset = uint32_t(p - base);
        if (!reinterpret_cast<TrajectorySourceZND*>(p)->locate(size - trajectoryOffset))
            return false;
        // Sections come before the trajectory, so the offset is never 0 and the word still reads
        // as "present" at the next locate.
        m_trajectory = trajectoryOffset;
    }
    // Last: the walk above writes key offsets, which may lie inside a name
    // table placed over them.
    if (!channelNamesFit(size))
        return false;
    return setFunctionTable(&m_functionTable);
}

bool AnimSourceZND::dislocate()
{
    // Before a locate this word is only a presence mark; followed as an offset it would lead to
    // the wrong bytes.
    if (m_trajectory != 0)
        reinterpret_cast<TrajectorySourceZND*>(bytes() + m_trajectory)->dislocate();
    for (uint32_t i = 0; i < m_numSections; ++i)
        const_cast<AnimSectionZND*>(section(i))->dislocate();
    return AnimSourceBase::dislocate();
}

bool AnimSourceZND::decodeSet(uint32_t set, const AnimSectionZND* section, uint32_t key, float t, QVP::Quat& q,
                              QVP::Vector3& p) const
{
    // The set indexes two arrays with separate counts, the section's records and the clip's infos,
    // so it must be below both. On false, q and p are untouched.
    if (set >= section->m_numChannelSets || set >= m_numChannelSets)
        return false;
    section->records()[set].sample(channelSetInfos()[set], key, t, q, p);
    return true;
}

void AnimSourceZND::computeAtTime(const AnimSourceBase* source, float time, const AnimRigDef*, const RigToAnimMap* map,
                                  uint32_t outputSubsetSize, const uint16_t* outputSubset, QVP::DataBuffer* out,
                                  QVP::MemoryAllocator*)
{
    const AnimSourceZND* clip = static_cast<const AnimSourceZND*>(source);
    if (!clip || !map || !out || (outputSubsetSize != 0 && !outputSubset) || !isPosQuatBuffer(out))
        return;
    const FramePos fp = framePosAtTimeSnapped(time, clip->m_sampleFrequency);
    const SectionFrame at = clip->sectionFrameOf(fp.frame);
    const uint32_t key = at.frame;
    const AnimSectionZND* section = clip->section(at.section);

    const uint32_t length = out->getLength();
    auto* pos = static_cast<QVP::Vector3*>(out->getElementData(0));
    auto* quat = static_cast<QVP::Quat*>(out->getElementData(1));
    // Cleared first, so a rig channel ends up marked used only if an entry decoded into it.
    out->getUsedFlags()->clearAll();
    // An entry that does not decode (a map made for another clip) leaves its
    // rig channel unused: the pose is then not full.
    bool skipped = false;
    auto decodeEntry = [&](const MapPair& e) {
        if (e.m_rigChannelIndex >= length)
            return;
        if (clip->decodeSet(e.m_animChannelIndex, section, key, fp.t, quat[e.m_rigChannelIndex],
                            pos[e.m_rigChannelIndex]))
            out->setChannelUsed(e.m_rigChannelIndex);
        else
            skipped = true;
    };
    if (outputSubsetSize == 0) {
        for (uint32_t i = 0; i < map->getNumEntries(); ++i)
            decodeEntry(map->getEntry(i));
        clearPosePadding(pos, quat, length);
        out->setFullFlag(mapCoversRig(map) && !skipped);
        return;
    }
    // One forward pass serves the whole list. With entries for rig channels 0, 2, 5 and a subset
    // of 2, 1, 5, channel 2 moves from to 2, channel 1 finds nothing and leaves it there, and
    // channel 5 still matches. A subset of 5, 2 would decode only 5.
    uint32_t from = 0;
    for (uint32_t s = 0; s < outputSubsetSize; ++s) {
        for (uint32_t i = from; i < map->getNumEntries(); ++i) {
            if (map->getEntry(i).m_rigChannelIndex == outputSubset[s]) {
                decodeEntry(map->getEntry(i));
                from = i + 1;
                break;
            }
        }
    }
}

void AnimSourceZND::computeAtTimeSingleTransform(const AnimSourceBase* source, float time, uint32_t rigChannel,
                                                 const AnimRigDef*, const RigToAnimMap* map, QVP::Vector3* pos,
                                                 QVP::Quat* quat, QVP::MemoryAllocator*)
{
    const AnimSourceZND* clip = static_cast<const AnimSourceZND*>(source);
    if (!clip || !map || !pos || !quat)
        return;
    uint32_t entry = 0, set = 0;
    if (map->findEntryIndexForRigChannelIndex(rigChannel, entry))
        set = map->getEntry(entry).m_animChannelIndex;
    const FramePos fp = framePosAtTimeSnapped(time, clip->m_sampleFrequency);
    const SectionFrame at = clip->sectionFrameOf(fp.frame);
    // Decoded into locals, so pos and quat change together and only when the set decodes.
    QVP::Quat q;
    QVP::Vector3 p;
    if (clip->decodeSet(set, clip->section(at.section), at.frame, fp.t, q, p)) {
        *quat = q;
        *pos = p;
    }
}

const TrajectorySourceBase* AnimSourceZND::getTrajectorySourceData(const AnimSourceBase* source)
{
    const AnimSourceZND* s = static_cast<const AnimSourceZND*>(source);
    return s->m_trajectory ? reinterpret_cast<const TrajectorySourceBase*>(s->bytes() + s->m_trajectory) : nullptr;
}

} // namespace KX
