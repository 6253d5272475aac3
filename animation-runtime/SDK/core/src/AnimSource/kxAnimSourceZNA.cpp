#include "kxAnimSourceZNA.h"
#include "kxClipWithTrajectory.h"

#include "kxAnimChannels.h"
#include "kxLocalRotations.h"
#include "kxRotationBatch.h"

namespace KX {

namespace {

// 2/255: a mean byte b stands for b × 2/255 − 1, so no byte is exactly 0.
constexpr float kMeanByteScale = 0.00784313772f;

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
    const FramePos fp = framePosAtTime(time, s->m_sampleFrequency);
    const uint32_t n = s->m_numFrames;
    // The last-frame rule also holds times past the end on the last key.
    const FramePair fr = framePairWithLastFrameRule(fp.frame, fp.t, n);
    const uint32_t f0 = fr.f0, f1 = fr.f1;
    const float t = fr.t;
    const uint8_t* keys = bytesOf(s) + kHeaderSize;
    if (s->m_posKind == 0) {
        position = QVP::Vector3(s->m_pos[0], s->m_pos[1], s->m_pos[2], 0.0f);
    } else {
        uint32_t a[3], b[3];
        unpackPos111110(readAt<uint32_t>(keys + 4u * f0), a);
        unpackPos111110(readAt<uint32_t>(keys + 4u * f1), b);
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
            q[i] = quatFromTanQuarterVector(s->m_quat[3] + s->m_quat[0] * float(readAt<uint16_t>(k)),
                                            s->m_quat[4] + s->m_quat[1] * float(readAt<uint16_t>(k + 2)),
                                            s->m_quat[5] + s->m_quat[2] * float(readAt<uint16_t>(k + 4)));
        }
        orientation = interpolateShortest(q[0], q[1], t);
    }
}

// Clip ------------------------------------------------------------------------

void AnimSourceZNA::computeAtTime(const AnimSourceBase* source, float time, const AnimRigDef*,
                                  const RigToAnimMap* map, uint32_t outputSubsetSize, const uint16_t*,
                                  QVP::DataBuffer* out, QVP::MemoryAllocator*)
{
    const AnimSourceZNA* clip = static_cast<const AnimSourceZNA*>(source);
    if (!clip || !map || !out || outputSubsetSize != 0 || !isPosQuatBuffer(out))
        return;
    const FramePos fp = framePosAtTime(time, clip->m_sampleFrequency);
    const SectionFrame at = clip->sectionFrameOf(fp.frame);
    clip->computeFullAnimTransformSet(clip->section(at.section), map, at.frame, fp.t, out);
}

void AnimSourceZNA::computeFullAnimTransformSet(const AnimSectionZNA* section, const RigToAnimMap* map,
                                                uint32_t frameInSection, float t, QVP::DataBuffer* out) const
{
    decodeSection<true>(section, map, frameInSection, t, out);
}

void AnimSourceZNA::computeFullAnimTransformSetOneByOne(const AnimSectionZNA* section, const RigToAnimMap* map,
                                                        uint32_t frameInSection, float t, QVP::DataBuffer* out) const
{
    decodeSection<false>(section, map, frameInSection, t, out);
}

template <bool kBatched>
void AnimSourceZNA::decodeSection(const AnimSectionZNA* section, const RigToAnimMap* map, uint32_t frameInSection,
                                  float t, QVP::DataBuffer* out) const
{
    const AnimSectionZNA::Layout l = section->layout();
    const uint8_t* sbase = bytesOf(section);
    const uint32_t frames = section->m_numFrames;
    // Frames past the end (a time past the duration) hold the last key.
    const FramePair fr = framePairWithLastFrameRule(frameInSection, t, frames);
    const uint32_t f0 = fr.f0, f1 = fr.f1;
    t = fr.t;

    const uint32_t length = out->getLength();
    QVP::Vector3* pos = static_cast<QVP::Vector3*>(out->getElementData(QVP::DataBuffer::m_posQuatBufferPosElementIndex));
    QVP::Quat* quat = static_cast<QVP::Quat*>(out->getElementData(QVP::DataBuffer::m_posQuatBufferQuatElementIndex));
    const ChannelSetInfoZNA* info = channelSetInfo();

    beginPoseFromMap(out, map);
    auto eachPair = [&](bool quatTable, uint32_t table, uint32_t numComp, auto&& write) {
        forEachCompToRigPair(map, quatTable, table, numComp, length, write, out);
    };

    auto key16 = [](const uint16_t* k) { return float(readAt<uint16_t>(bytesOf(k))); };

    // Unchanging positions.
    eachPair(false, 0, info->m_numUnchangingPosChannels, [&](uint32_t r, uint32_t c) {
        const uint16_t* k = info->posKeys() + 3u * c;
        pos[r] = QVP::Vector3(info->m_posOffset[0] + info->m_posScale[0] * key16(k),
                              info->m_posOffset[1] + info->m_posScale[1] * key16(k + 1),
                              info->m_posOffset[2] + info->m_posScale[2] * key16(k + 2), 0.0f);
    });

    // Sampled positions: record value plus the channel's mean.
    eachPair(false, 1, section->m_numSampledPosChannels, [&](uint32_t r, uint32_t c) {
        const QuantisationInfoZNA* records = reinterpret_cast<const QuantisationInfoZNA*>(sbase + l.posRecords);
        const uint8_t* data = sbase + l.posData + 6u * c;
        uint32_t a[3], b[3];
        unpackPos111110(readAt<uint32_t>(sbase + l.posKeys + f0 * l.posRowBytes + 4u * c), a);
        unpackPos111110(readAt<uint32_t>(sbase + l.posKeys + f1 * l.posRowBytes + 4u * c), b);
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
        quat[r] = quatFromTanQuarterVector(info->m_quatOffset[0] + info->m_quatScale[0] * key16(k),
                                           info->m_quatOffset[1] + info->m_quatScale[1] * key16(k + 1),
                                           info->m_quatOffset[2] + info->m_quatScale[2] * key16(k + 2));
    });

    // Sampled orientations: the mean rotation applied on the left of the
    // interpolated residual. The batch collects the decoded vectors of its
    // channels and writes their rotations in pair order when full and at the
    // end, so a rig channel named twice still ends with its last pair's.
    RotationBatch batch;
    uint32_t batchRig[RotationBatch::kLanes];
    uint32_t lanes = 0;
    auto flush = [&] {
        batch.runFor(lanes, t);
        for (uint32_t i = 0; i < lanes; ++i)
            quat[batchRig[i]] = QVP::Quat(batch.ox[i], batch.oy[i], batch.oz[i], batch.ow[i]);
        lanes = 0;
    };
    eachPair(true, 1, section->m_numSampledQuatChannels, [&](uint32_t r, uint32_t c) {
        const QuantisationInfoZNA* records = reinterpret_cast<const QuantisationInfoZNA*>(sbase + l.quatRecords);
        const uint8_t* data = sbase + l.quatData + 6u * c;
        const uint8_t* ka = sbase + l.quatKeys + f0 * l.quatRowBytes + 6u * c;
        const uint8_t* kb = sbase + l.quatKeys + f1 * l.quatRowBytes + 6u * c;
        float va[3], vb[3];
        for (int k = 0; k < 3; ++k) {
            const QuantisationInfoZNA& q = records[data[3 + k]];
            va[k] = q.m_offset[k] + q.m_scale[k] * float(readAt<uint16_t>(ka + 2 * k));
            vb[k] = q.m_offset[k] + q.m_scale[k] * float(readAt<uint16_t>(kb + 2 * k));
        }
        const float mean[3] = {float(data[0]) * kMeanByteScale - 1.0f, float(data[1]) * kMeanByteScale - 1.0f,
                               float(data[2]) * kMeanByteScale - 1.0f};
        if constexpr (!kBatched) {
            quat[r] = meanTimesShortest(va, vb, mean, t);
        } else {
            batch.ax[lanes] = va[0], batch.ay[lanes] = va[1], batch.az[lanes] = va[2];
            batch.bx[lanes] = vb[0], batch.by[lanes] = vb[1], batch.bz[lanes] = vb[2];
            batch.mx[lanes] = mean[0], batch.my[lanes] = mean[1], batch.mz[lanes] = mean[2];
            batchRig[lanes++] = r;
            if (lanes == RotationBatch::kLanes)
                flush();
        }
    });
    if (lanes)
        flush();

    // The entries past the length that the buffer reserves for vector loops.
    clearPosePadding(pos, quat, length);
}

} // namespace KX
