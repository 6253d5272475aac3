#include "kxAnimSourceZNA.h"
#include "kxClipWithTrajectory.h"

#include "QVRelocatable.h"
#include "kxAnimChannels.h"
#include "kxRigToAnimMap.h"

#include <cstring>

namespace KX {

const AnimSourceFunctionTable AnimSourceZNA::m_functionTable = {
    AnimSourceZNA::computeAtTime,      AnimSourceZNA::computeAtTimeSingleTransform,
    AnimSourceZNA::getDuration,        AnimSourceZNA::getNumChannelSets,
    AnimSourceZNA::getTrajectoryChannelData, AnimSourceZNA::getChannelNameTable,
};

namespace {

// 2/255: a mean byte b stands for b × 2/255 − 1, so no byte is exactly 0.
constexpr float kMeanByteScale = 0.00784313772f;

uint16_t readU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

uint32_t readU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

const uint8_t* bytesOf(const void* p) { return static_cast<const uint8_t*>(p); }

} // namespace

// Section ---------------------------------------------------------------------

AnimSectionZNA::Layout AnimSectionZNA::layout() const
{
    Layout l{};
    const uint64_t frames = m_numFrames;
    uint64_t at = kHeaderSize;
    l.posRowBytes = 4u * m_numSampledPosChannels;
    l.quatRowBytes = uint32_t(QVP::alignUp(6u * m_numSampledQuatChannels, 4));
    // 64-bit sums: frames × row bytes alone can pass 2^32. Offsets are kept
    // as 32 bits only once check has bounded the end by the section size.
    if (m_numSampledPosChannels > 0) {
        l.posRecords = uint32_t(at);
        at += 24ull * m_numPosQuantRecords;
        l.posData = uint32_t(at);
        at = (at + 6ull * m_numSampledPosChannels + 3) & ~uint64_t(3);
        l.posKeys = uint32_t(at);
        at += frames * l.posRowBytes;
    }
    if (m_numSampledQuatChannels > 0) {
        l.quatRecords = uint32_t(at);
        at += 24ull * m_numQuatQuantRecords;
        l.quatData = uint32_t(at);
        at = (at + 6ull * m_numSampledQuatChannels + 3) & ~uint64_t(3);
        l.quatKeys = uint32_t(at);
        at += frames * l.quatRowBytes;
    }
    l.end = at;
    return l;
}

bool AnimSectionZNA::check(uint32_t size) const
{
    if (size < kHeaderSize)
        return false;
    const Layout l = layout();
    if (l.end > size)
        return false;
    if ((m_numSampledPosChannels > 0 || m_numSampledQuatChannels > 0) && m_numFrames == 0)
        return false;
    const uint8_t* base = bytesOf(this);
    for (uint32_t c = 0; c < m_numSampledPosChannels; ++c)
        for (int k = 0; k < 3; ++k)
            if (base[l.posData + 6u * c + 3u + k] >= m_numPosQuantRecords)
                return false;
    for (uint32_t c = 0; c < m_numSampledQuatChannels; ++c)
        for (int k = 0; k < 3; ++k)
            if (base[l.quatData + 6u * c + 3u + k] >= m_numQuatQuantRecords)
                return false;
    return true;
}

// Trajectory ------------------------------------------------------------------

uint32_t TrajectorySourceZNA::keysBytes() const
{
    return (m_posKind ? 4u * m_numFrames : 0u) + (m_quatKind ? 6u * m_numFrames : 0u);
}

bool TrajectorySourceZNA::fits(uint32_t size) const
{
    return size >= kHeaderSize && m_posKind <= 1 && m_quatKind <= 1 && (!(m_posKind || m_quatKind) || m_numFrames != 0) &&
           keysBytes() <= size - kHeaderSize;
}

bool TrajectorySourceZNA::locateWith(uint32_t size, ComputeTrajectoryTransformFn fn)
{
    return TrajectorySourceBase::locate(size) && fits(size) && setComputeFn(fn);
}

bool TrajectorySourceZNA::locate(uint32_t size) { return locateWith(size, &computeTrajectoryTransformAtTime); }

bool TrajectorySourceZNA::dislocate()
{
    clearComputeFn();
    return true;
}

void TrajectorySourceZNA::computeTrajectoryTransformAtTime(const TrajectorySourceBase* base, float time,
                                                           QVP::Quat& orientation, QVP::Vector3& position)
{
    const TrajectorySourceZNA* s = static_cast<const TrajectorySourceZNA*>(base);
    FramePos fp = framePosAtTime(time, s->m_sampleFrequency);
    const uint32_t n = s->m_numFrames;
    // Last-frame rule, which also holds times past the end on the last key.
    uint32_t f0 = fp.frame, f1 = fp.frame + 1;
    float t = fp.t;
    if (n <= 1) {
        f0 = f1 = 0;
        t = 0.0f;
    } else if (fp.frame >= n - 1) {
        f0 = n - 2;
        f1 = n - 1;
        t = 1.0f;
    }
    const uint8_t* keys = bytesOf(s) + kHeaderSize;
    if (s->m_posKind == 0) {
        position = QVP::Vector3(s->m_pos[0], s->m_pos[1], s->m_pos[2], 0.0f);
    } else {
        uint32_t a[3], b[3];
        unpackPos111110(readU32(keys + 4u * f0), a);
        unpackPos111110(readU32(keys + 4u * f1), b);
        float v[3];
        for (int k = 0; k < 3; ++k) {
            const float va = s->m_pos[3 + k] + s->m_pos[k] * float(a[k]);
            const float vb = s->m_pos[3 + k] + s->m_pos[k] * float(b[k]);
            v[k] = va + t * (vb - va);
        }
        position.x = v[0];
        position.y = v[1];
        position.z = v[2];
        keys += 4u * n;
    }
    if (s->m_quatKind == 0) {
        orientation = QVP::Quat(s->m_quat[0], s->m_quat[1], s->m_quat[2], s->m_quat[3]);
    } else {
        QVP::Quat q[2];
        const uint32_t fr[2] = {f0, f1};
        for (int i = 0; i < 2; ++i) {
            const uint8_t* k = keys + 6u * fr[i];
            q[i] = quatFromTanQuarterVector(s->m_quat[3] + s->m_quat[0] * float(readU16(k)),
                                            s->m_quat[4] + s->m_quat[1] * float(readU16(k + 2)),
                                            s->m_quat[5] + s->m_quat[2] * float(readU16(k + 4)));
        }
        orientation = interpolateShortest(q[0], q[1], t);
    }
}

// Clip ------------------------------------------------------------------------

bool AnimSourceZNA::locate(uint32_t size) { return locateClipWithTrajectory(this, size); }

bool AnimSourceZNA::checkLocated(uint32_t size) const
{
    if (m_numSections == 0)
        return false;
    if (!QVP::rangeFits(this, size, m_sectionInfos.m_offset, m_numSections, sizeof(AnimSectionInfoZNA), 4) ||
        !QVP::rangeFits(this, size, m_sectionRefs.m_offset, m_numSections, sizeof(uint32_t), 4))
        return false;
    if (!QVP::rangeFits(this, size, m_channelSetInfo.m_offset, 1, ChannelSetInfoZNA::kHeaderSize, 4) ||
        channelSetInfo()->byteSize() > size - m_channelSetInfo.m_offset)
        return false;
    for (uint32_t i = 0; i < m_numSections; ++i) {
        const uint32_t offset = m_sectionRefs.get(this)[i];
        const uint32_t sectionSize = sectionInfo(i).m_sectionSize;
        if (!QVP::rangeFits(this, size, offset, 1, sectionSize, 4) || !section(i)->check(sectionSize))
            return false;
    }
    if (m_trajectory.m_offset != 0) {
        // Checked again here: writing the function slots of an overlapping
        // clip may have changed the offset since locate looked at it.
        if (!QVP::rangeFits(this, size, m_trajectory.m_offset, 1, TrajectorySourceZNA::kHeaderSize, 4))
            return false;
        const TrajectorySourceZNA* t = m_trajectory.get(this);
        const uint32_t left = size - m_trajectory.m_offset;
        const ComputeTrajectoryTransformFn fn = TrajectorySourceBase::getComputeFn(t->m_computeFnId);
        if (fn != &TrajectorySourceZNA::computeTrajectoryTransformAtTime || !t->fits(left))
            return false;
    }
    if (m_channelNames.m_offset != 0) {
        if (!QVP::rangeFits(this, size, m_channelNames.m_offset, 1, QVP::StringTable::kHeaderSize, 4) ||
            !m_channelNames.get(this)->locate(size - m_channelNames.m_offset))
            return false;
    }
    return functionTable() == &m_functionTable;
}

bool AnimSourceZNA::dislocate() { return dislocateClipWithTrajectory(this); }

bool AnimSourceZNA::locateFn(AnimSourceBase* source, uint32_t size) { return locateSourceAs<AnimSourceZNA>(source, size); }

void AnimSourceZNA::dislocateFn(AnimSourceBase* source) { dislocateSourceAs<AnimSourceZNA>(source); }

uint32_t AnimSourceZNA::findSectionIndexFromFrameIndex(uint32_t frame) const
{
    if (m_numSections <= 1)
        return 0;
    // A linear walk: it ends for any order of start frames.
    uint32_t index = 0;
    for (uint32_t i = 1; i < m_numSections; ++i) {
        if (frame < sectionInfo(i).m_startFrame)
            break;
        index = i;
    }
    return index;
}

float AnimSourceZNA::getDuration(const AnimSourceBase* source)
{
    return static_cast<const AnimSourceZNA*>(source)->m_duration;
}

uint32_t AnimSourceZNA::getNumChannelSets(const AnimSourceBase* source)
{
    return static_cast<const AnimSourceZNA*>(source)->m_numChannelSets;
}

const TrajectorySourceBase* AnimSourceZNA::getTrajectoryChannelData(const AnimSourceBase* source)
{
    return trajectoryOfClip<AnimSourceZNA>(source);
}

const QVP::StringTable* AnimSourceZNA::getChannelNameTable(const AnimSourceBase* source)
{
    const AnimSourceZNA* s = static_cast<const AnimSourceZNA*>(source);
    return s->m_channelNames.m_offset ? s->m_channelNames.get(s) : nullptr;
}

void AnimSourceZNA::computeAtTime(const AnimSourceBase* source, float time, const AnimRigDef*,
                                  const RigToAnimMap* map, uint32_t outputSubsetSize, const uint16_t*,
                                  QVP::DataBuffer* out, QVP::MemoryAllocator*)
{
    const AnimSourceZNA* clip = static_cast<const AnimSourceZNA*>(source);
    if (!clip || !map || !out || outputSubsetSize != 0)
        return;
    if (out->getNumElements() < 2 || out->getElementDescriptor(0).m_elementType != QVP::DataBuffer::kElementPos ||
        out->getElementDescriptor(1).m_elementType != QVP::DataBuffer::kElementQuat)
        return;
    const FramePos fp = framePosAtTime(time, clip->m_sampleFrequency);
    const uint32_t index = clip->findSectionIndexFromFrameIndex(fp.frame);
    const uint32_t start = clip->sectionInfo(index).m_startFrame;
    const uint32_t frameInSection = fp.frame > start ? fp.frame - start : 0;
    clip->computeFullAnimTransformSet(clip->section(index), map, frameInSection, fp.t, out);
}

void AnimSourceZNA::computeFullAnimTransformSet(const AnimSectionZNA* section, const RigToAnimMap* map,
                                                uint32_t frameInSection, float t, QVP::DataBuffer* out) const
{
    const AnimSectionZNA::Layout l = section->layout();
    const uint8_t* sbase = bytesOf(section);
    const uint32_t frames = section->m_numFrames;
    // Last-frame rule: the last stored frame is read as the one before it at
    // interpolant 1, so f + 1 never passes the section; frames past the end
    // (a time past the duration) hold the last key the same way.
    uint32_t f0 = frameInSection, f1 = frameInSection + 1;
    if (frames <= 1) {
        f0 = f1 = 0;
        t = 0.0f;
    } else if (frameInSection >= frames - 1) {
        f0 = frames - 2;
        f1 = frames - 1;
        t = 1.0f;
    }

    const uint32_t length = out->getLength();
    QVP::Vector3* pos = static_cast<QVP::Vector3*>(out->getElementData(QVP::DataBuffer::m_posQuatBufferPosElementIndex));
    QVP::Quat* quat = static_cast<QVP::Quat*>(out->getElementData(QVP::DataBuffer::m_posQuatBufferQuatElementIndex));
    const ChannelSetInfoZNA* info = channelSetInfo();

    auto eachPair = [&](bool quatTable, uint32_t table, uint32_t numComp, auto&& write) {
        if (table >= (quatTable ? map->getNumQuatTables() : map->getNumPosTables()))
            return;
        const uint32_t n = quatTable ? map->getQuatTableSize(table) : map->getPosTableSize(table);
        const CompToRigPair* pairs = quatTable ? map->getQuatTable(table) : map->getPosTable(table);
        for (uint32_t i = 0; i < n; ++i)
            if (pairs[i].m_rigChannelIndex < length && pairs[i].m_compChannelIndex < numComp)
                write(pairs[i].m_rigChannelIndex, pairs[i].m_compChannelIndex);
    };

    // Unchanging positions.
    eachPair(false, 0, info->m_numUnchangingPosChannels, [&](uint32_t r, uint32_t c) {
        const uint16_t* k = info->posKeys() + 3u * c;
        pos[r] = QVP::Vector3(info->m_posOffset[0] + info->m_posScale[0] * float(readU16(bytesOf(k))),
                              info->m_posOffset[1] + info->m_posScale[1] * float(readU16(bytesOf(k + 1))),
                              info->m_posOffset[2] + info->m_posScale[2] * float(readU16(bytesOf(k + 2))), 0.0f);
    });

    // Sampled positions: record value plus the channel's mean.
    eachPair(false, 1, section->m_numSampledPosChannels, [&](uint32_t r, uint32_t c) {
        const QuantisationInfoZNA* records = reinterpret_cast<const QuantisationInfoZNA*>(sbase + l.posRecords);
        const uint8_t* data = sbase + l.posData + 6u * c;
        uint32_t a[3], b[3];
        unpackPos111110(readU32(sbase + l.posKeys + f0 * l.posRowBytes + 4u * c), a);
        unpackPos111110(readU32(sbase + l.posKeys + f1 * l.posRowBytes + 4u * c), b);
        float v[3];
        for (int k = 0; k < 3; ++k) {
            const QuantisationInfoZNA& q = records[data[3 + k]];
            const float mean = section->m_posMeanOffset[k] + section->m_posMeanScale[k] * float(data[k]);
            const float va = q.m_offset[k] + q.m_scale[k] * float(a[k]);
            const float vb = q.m_offset[k] + q.m_scale[k] * float(b[k]);
            v[k] = mean + (va + t * (vb - va));
        }
        pos[r] = QVP::Vector3(v[0], v[1], v[2], 0.0f);
    });

    // Unchanging orientations.
    eachPair(true, 0, info->m_numUnchangingQuatChannels, [&](uint32_t r, uint32_t c) {
        const uint16_t* k = info->quatKeys() + 3u * c;
        quat[r] = quatFromTanQuarterVector(info->m_quatOffset[0] + info->m_quatScale[0] * float(readU16(bytesOf(k))),
                                           info->m_quatOffset[1] + info->m_quatScale[1] * float(readU16(bytesOf(k + 1))),
                                           info->m_quatOffset[2] + info->m_quatScale[2] * float(readU16(bytesOf(k + 2))));
    });

    // Sampled orientations: the mean rotation applied on the left of the
    // interpolated residual.
    eachPair(true, 1, section->m_numSampledQuatChannels, [&](uint32_t r, uint32_t c) {
        const QuantisationInfoZNA* records = reinterpret_cast<const QuantisationInfoZNA*>(sbase + l.quatRecords);
        const uint8_t* data = sbase + l.quatData + 6u * c;
        const uint8_t* ka = sbase + l.quatKeys + f0 * l.quatRowBytes + 6u * c;
        const uint8_t* kb = sbase + l.quatKeys + f1 * l.quatRowBytes + 6u * c;
        float va[3], vb[3];
        for (int k = 0; k < 3; ++k) {
            const QuantisationInfoZNA& q = records[data[3 + k]];
            va[k] = q.m_offset[k] + q.m_scale[k] * float(readU16(ka + 2 * k));
            vb[k] = q.m_offset[k] + q.m_scale[k] * float(readU16(kb + 2 * k));
        }
        const QVP::Quat mean = quatFromTanQuarterVector(float(data[0]) * kMeanByteScale - 1.0f,
                                                        float(data[1]) * kMeanByteScale - 1.0f,
                                                        float(data[2]) * kMeanByteScale - 1.0f);
        const QVP::Quat residual = interpolateShortest(quatFromTanQuarterVector(va[0], va[1], va[2]),
                                                       quatFromTanQuarterVector(vb[0], vb[1], vb[2]), t);
        quat[r] = mean * residual;
    });

    // The entries past the length that the buffer reserves for vector loops.
    const uint32_t padEnd = uint32_t(QVP::alignUp(length, 4));
    for (uint32_t i = length; i <= padEnd; ++i) {
        pos[i] = QVP::Vector3(0, 0, 0, 0);
        quat[i] = QVP::Quat::identity();
    }

    QVP::BitArray* used = out->getUsedFlags();
    const QVP::BitArray* mapUsed = map->getUsedChannels();
    for (uint32_t w = 0; w < used->m_numWords; ++w)
        used->m_data[w] = w < mapUsed->m_numWords ? mapUsed->m_data[w] : 0u;
    // Full when the map covers every rig channel or all but one.
    out->setFullFlag(map->getNumRigChannels() - map->getNumEntries() <= 1);
}

} // namespace KX
