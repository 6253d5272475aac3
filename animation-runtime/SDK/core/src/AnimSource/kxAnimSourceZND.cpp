#include "kxAnimSourceZND.h"

#include "QVRelocatable.h"
#include "kxRigToAnimMap.h"

#include <cstring>

namespace KX {

const AnimSourceFunctionTable AnimSourceZND::m_functionTable = {
    AnimSourceZND::computeAtTime,           AnimSourceZND::computeAtTimeSingleTransform,
    AnimSourceZND::getDuration,             AnimSourceZND::getNumChannelSets,
    AnimSourceZND::getTrajectorySourceData, AnimSourceZND::getChannelNameTable,
};

namespace {

// Frame and interpolant: no last-frame rule, and an interpolant below 1e-4
// counts as 0 so a key's own value comes back exactly.
FramePos frameAndFraction(float time, float frequency)
{
    FramePos fp = framePosAtTime(time, frequency);
    if (fp.t < 0.0001f)
        fp.t = 0.0f;
    return fp;
}

// The key index and interpolant a channel of n keys can serve.
void holdInside(uint32_t n, uint32_t& index, float& t)
{
    if (n == 0)
        return;
    if (index >= n - 1) {
        if (index > n - 1 || t != 0.0f) {
            index = n - 1;
            t = 0.0f;
        }
    }
}

} // namespace

bool ChannelSetZND::locate(uint8_t** data, const uint8_t* end)
{
    uint8_t* p = QVP::alignPtr(*data, 16);
    if (p > end)
        return false;
    if (!m_quat.locate(&p, end) || !m_pos.locate(&p, end))
        return false;
    *data = p;
    return true;
}

void ChannelSetZND::sample(const ChannelSetZNDInfo& info, uint32_t index, float t, QVP::Quat& q,
                           QVP::Vector3& p) const
{
    uint32_t qi = index, pi = index;
    float qt = t, pt = t;
    holdInside(m_quat.getNumKeys(), qi, qt);
    holdInside(m_pos.getNumKeys(), pi, pt);
    m_quat.getQuat(info.m_defaultQuat, qi, qt, q);
    m_pos.getPos(info.m_defaultPos, pi, pt, p);
}

bool AnimSectionZND::locate(uint8_t** data, const uint8_t* end)
{
    uint8_t* base = reinterpret_cast<uint8_t*>(this);
    if (!QVP::isAligned(base, 16) || end - base < 16)
        return false;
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

void TrajectorySourceZND::computeTrajectoryTransformAtTime(const TrajectorySourceBase* base, float time,
                                                           QVP::Quat& q, QVP::Vector3& p)
{
    const TrajectorySourceZND* s = static_cast<const TrajectorySourceZND*>(base);
    const FramePos fp = frameAndFraction(time, s->m_sampleFrequency);
    s->m_channels.sample(s->m_info, fp.frame, fp.t, q, p);
}

bool AnimSourceZND::locate(uint32_t size)
{
    uint8_t* base = bytes();
    const uint8_t* end = base + size;
    if (!AnimSourceBase::locate(size) || size < kHeaderSize || !QVP::isAligned(base, 128) || m_numSections == 0)
        return false;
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
        m_trajectory = trajectoryOffset;
    }
    // Last: the walk above writes key offsets, which may lie inside a name
    // table placed over them.
    if (m_channelNames.m_offset != 0 &&
        (!QVP::rangeFits(base, size, m_channelNames.m_offset, 1, QVP::StringTable::kHeaderSize, 4) ||
         !m_channelNames.get(this)->locate(size - m_channelNames.m_offset)))
        return false;
    return setFunctionTable(&m_functionTable);
}

bool AnimSourceZND::dislocate()
{
    if (m_trajectory != 0)
        reinterpret_cast<TrajectorySourceZND*>(bytes() + m_trajectory)->dislocate();
    for (uint32_t i = 0; i < m_numSections; ++i)
        const_cast<AnimSectionZND*>(section(i))->dislocate();
    return AnimSourceBase::dislocate();
}

bool AnimSourceZND::locateFn(AnimSourceBase* source, uint32_t size) { return locateSourceAs<AnimSourceZND>(source, size); }

void AnimSourceZND::dislocateFn(AnimSourceBase* source) { dislocateSourceAs<AnimSourceZND>(source); }

uint32_t AnimSourceZND::findSectionIndexFromFrameIndex(uint32_t frame) const
{
    uint32_t index = 0;
    for (uint32_t i = 1; i < m_numSections; ++i) {
        if (frame < sectionInfo(i).m_startFrame)
            break;
        index = i;
    }
    return index;
}

bool AnimSourceZND::decodeSet(uint32_t set, const AnimSectionZND* section, uint32_t key, float t, QVP::Quat& q,
                              QVP::Vector3& p) const
{
    if (set >= section->m_numChannelSets || set >= m_numChannelSets)
        return false;
    section->records()[set].sample(channelSetInfos()[set], key, t, q, p);
    return true;
}

void AnimSourceZND::computeAtTime(const AnimSourceBase* source, float time, const AnimRigDef*,
                                  const RigToAnimMap* map, uint32_t outputSubsetSize, const uint16_t* outputSubset,
                                  QVP::DataBuffer* out, QVP::MemoryAllocator*)
{
    const AnimSourceZND* clip = static_cast<const AnimSourceZND*>(source);
    if (!clip || !map || !out || (outputSubsetSize != 0 && !outputSubset))
        return;
    if (out->getNumElements() < 2 || out->getElementDescriptor(0).m_elementType != QVP::DataBuffer::kElementPos ||
        out->getElementDescriptor(1).m_elementType != QVP::DataBuffer::kElementQuat)
        return;
    const FramePos fp = frameAndFraction(time, clip->m_sampleFrequency);
    const uint32_t index = clip->findSectionIndexFromFrameIndex(fp.frame);
    const uint32_t start = clip->sectionInfo(index).m_startFrame;
    const uint32_t key = fp.frame > start ? fp.frame - start : 0;
    const AnimSectionZND* section = clip->section(index);

    const uint32_t length = out->getLength();
    auto* pos = static_cast<QVP::Vector3*>(out->getElementData(0));
    auto* quat = static_cast<QVP::Quat*>(out->getElementData(1));
    out->getUsedFlags()->clearAll();
    auto decodeEntry = [&](const MapPair& e) {
        if (e.m_rigChannelIndex < length &&
            clip->decodeSet(e.m_animChannelIndex, section, key, fp.t, quat[e.m_rigChannelIndex],
                            pos[e.m_rigChannelIndex]))
            out->setChannelUsed(e.m_rigChannelIndex);
    };
    if (outputSubsetSize == 0) {
        for (uint32_t i = 0; i < map->getNumEntries(); ++i)
            decodeEntry(map->getEntry(i));
        const uint32_t padEnd = uint32_t(QVP::alignUp(length, 4));
        for (uint32_t i = length; i <= padEnd; ++i) {
            pos[i] = QVP::Vector3(0, 0, 0, 0);
            quat[i] = QVP::Quat::identity();
        }
        out->setFullFlag(map->getNumRigChannels() - map->getNumEntries() <= 1);
        return;
    }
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
    const FramePos fp = frameAndFraction(time, clip->m_sampleFrequency);
    const uint32_t index = clip->findSectionIndexFromFrameIndex(fp.frame);
    const uint32_t start = clip->sectionInfo(index).m_startFrame;
    QVP::Quat q;
    QVP::Vector3 p;
    if (clip->decodeSet(set, clip->section(index), fp.frame > start ? fp.frame - start : 0, fp.t, q, p)) {
        *quat = q;
        *pos = p;
    }
}

float AnimSourceZND::getDuration(const AnimSourceBase* source)
{
    return static_cast<const AnimSourceZND*>(source)->m_duration;
}

uint32_t AnimSourceZND::getNumChannelSets(const AnimSourceBase* source)
{
    return static_cast<const AnimSourceZND*>(source)->m_numChannelSets;
}

const TrajectorySourceBase* AnimSourceZND::getTrajectorySourceData(const AnimSourceBase* source)
{
    const AnimSourceZND* s = static_cast<const AnimSourceZND*>(source);
    return s->m_trajectory ? reinterpret_cast<const TrajectorySourceBase*>(s->bytes() + s->m_trajectory) : nullptr;
}

const QVP::StringTable* AnimSourceZND::getChannelNameTable(const AnimSourceBase* source)
{
    const AnimSourceZND* s = static_cast<const AnimSourceZND*>(source);
    return s->m_channelNames.m_offset ? s->m_channelNames.get(s) : nullptr;
}

} // namespace KX
