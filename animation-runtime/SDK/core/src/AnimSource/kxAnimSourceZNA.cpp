#include "kxAnimSourceZNA.h"
#include "kxClipWithTrajectory.h"

#include "kxAnimChannels.h"
#include "kxLanes.h"
#include "kxLocalRotations.h"
#include "kxRotationBatch.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KX {

namespace {

// One compression table of a map: none when the map does not have it.
struct PairTable {
    const CompToRigPair* pairs = nullptr;
    uint32_t size = 0;
};
PairTable pairTableOf(const RigToAnimMap* map, bool quat, uint32_t table)
{
    if (table >= (quat ? map->getNumQuatTables() : map->getNumPosTables()))
        return {};
    return {quat ? map->getQuatTable(table) : map->getPosTable(table),
            quat ? map->getQuatTableSize(table) : map->getPosTableSize(table)};
}

// forEachCompToRigPair's walk, with the same rules (pairs outside the buffer
// skipped, a component past numComp leaving its rig channel unused and the
// pose not full), inlined into the decode: write's section state then stays
// in registers instead of being loaded again through a closure per pair.
template <class TWrite>
[[gnu::always_inline]] inline void walkPairs(PairTable table, uint32_t numComp, uint32_t length, QVP::DataBuffer* out,
                                             TWrite&& write)
{
    for (uint32_t i = 0; i < table.size; ++i) {
        const uint32_t r = table.pairs[i].m_rigChannelIndex;
        const uint32_t c = table.pairs[i].m_compChannelIndex;
        if (r >= length)
            continue;
        if (c < numComp) {
            write(r, c);
        } else {
            out->setChannelUnused(r);
            out->setFullFlag(false);
        }
    }
}

// Four lanes of four component vectors written out as four 16-byte entries,
// entry i to out[index[i]] for the first count lanes, in lane order.
template <class TEntry>
[[gnu::always_inline]] inline void writeLanes(F4 x, F4 y, F4 z, F4 w, const uint32_t* index, uint32_t count,
                                              TEntry* out)
{
    static_assert(sizeof(TEntry) == sizeof(F4));
    transpose4(x, y, z, w);
    const F4 entries[4] = {x, y, z, w};
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&out[index[i]], &entries[i], sizeof(F4));
}

// Sampled positions decoded four channels at a time: each lane does the
// operations of the channel-at-a-time form (record value of either key, the
// interpolation, the mean added) in the same order, one component per
// vector, so every result keeps its bits.
struct PositionBatch {
    static constexpr uint32_t kLanes = 4;

    // Inputs per lane, filled by the caller (run fills the lanes past the
    // count): the two packed keys, the quantisation record's offset and
    // scale of each component and the mean bytes.
    uint32_t keyA[kLanes], keyB[kLanes];
    float offset[3][kLanes], scale[3][kLanes];
    int32_t meanByte[3][kLanes];
    uint32_t rig[kLanes];

    // Decodes the first lanes and writes each to its rig channel in lane
    // order.
    void run(uint32_t lanes, float t, const float meanOffset[3], const float meanScale[3], QVP::Vector3* pos)
    {
        for (uint32_t i = lanes; i < kLanes; ++i) {
            keyA[i] = keyB[i] = 0;
            for (int k = 0; k < 3; ++k) {
                offset[k][i] = scale[k][i] = 0.0f;
                meanByte[k][i] = 0;
            }
        }
        const U4 a = loadLanes<U4>(keyA), b = loadLanes<U4>(keyB);
        // The 11/11/10 fields, each below 2^11: exact as signed integers.
        const I4 fieldsA[3] = {I4(a >> 21), I4((a >> 10) & 0x7FF), I4(a & 0x3FF)};
        const I4 fieldsB[3] = {I4(b >> 21), I4((b >> 10) & 0x7FF), I4(b & 0x3FF)};
        F4 v[3];
        for (int k = 0; k < 3; ++k) {
            const F4 o = loadLanes<F4>(offset[k]), s = loadLanes<F4>(scale[k]);
            const F4 mean = meanOffset[k] + meanScale[k] * __builtin_convertvector(loadLanes<I4>(meanByte[k]), F4);
            const F4 va = o + s * __builtin_convertvector(fieldsA[k], F4);
            const F4 vb = o + s * __builtin_convertvector(fieldsB[k], F4);
            v[k] = mean + (va + t * (vb - va));
        }
        // Lanes to entries: (x, y, z, 0) each.
        writeLanes(v[0], v[1], v[2], F4{0.0f, 0.0f, 0.0f, 0.0f}, rig, lanes, pos);
    }
};

// The inputs of a rotation batch kept as read (keys, quantisation records,
// mean bytes) and turned into its tan-quarter vectors four lanes to a
// vector, with the operations of the channel-at-a-time form in its order.
struct RotationKeys {
    static constexpr uint32_t kLanes = RotationBatch::kLanes;
    // decodeInto fills whole vectors of four lanes.
    static_assert(kLanes % 4 == 0);

    int32_t keyA[3][kLanes], keyB[3][kLanes];
    float offset[3][kLanes], scale[3][kLanes];
    int32_t meanByte[3][kLanes];

    // Fills the batch's inputs of the first lanes (those of the vectors they
    // span; runFor gives the others zeros).
    void decodeInto(uint32_t lanes, RotationBatch& batch)
    {
        const uint32_t width = (lanes + 3) & ~3u;
        for (uint32_t i = lanes; i < width; ++i)
            for (int k = 0; k < 3; ++k) {
                keyA[k][i] = keyB[k][i] = meanByte[k][i] = 0;
                offset[k][i] = scale[k][i] = 0.0f;
            }
        float* const aOut[3] = {batch.ax, batch.ay, batch.az};
        float* const bOut[3] = {batch.bx, batch.by, batch.bz};
        float* const mOut[3] = {batch.mx, batch.my, batch.mz};
        for (uint32_t at = 0; at < width; at += 4)
            for (int k = 0; k < 3; ++k) {
                const F4 o = loadLanes<F4>(offset[k] + at), s = loadLanes<F4>(scale[k] + at);
                storeLanes(aOut[k] + at, o + s * __builtin_convertvector(loadLanes<I4>(keyA[k] + at), F4));
                storeLanes(bOut[k] + at, o + s * __builtin_convertvector(loadLanes<I4>(keyB[k] + at), F4));
                const F4 mean = __builtin_convertvector(loadLanes<I4>(meanByte[k] + at), F4);
                storeLanes(mOut[k] + at, mean * kMeanByteScale - 1.0f);
            }
    }
};

} // namespace

// Section ---------------------------------------------------------------------

namespace {

// Each channel's 6-byte entry ends in the indices of its three components'
// quantisation records: all of them name a record when their largest does,
// so the entries are reduced to their largest index with no branch per byte.
// Eight entries make 48 bytes, taken as three 16-byte words with the other
// bytes masked off; a last group that would run past the entries is taken
// as the last eight instead (an index seen twice changes no maximum).
uint8_t largestQuantIndex(const uint8_t* entries, uint32_t channels)
{
    auto ofEntry = [](const uint8_t* e) {
        const uint8_t a = e[3] > e[4] ? e[3] : e[4];
        return a > e[5] ? a : e[5];
    };
    uint8_t largest = 0;
#if defined(__SSE2__)
    constexpr uint32_t kGroup = 8;
    if (channels >= kGroup) {
        alignas(16) static constexpr uint8_t kIndexBytes[48] = {
            0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF,
            0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF};
        const __m128i* mask = reinterpret_cast<const __m128i*>(kIndexBytes);
        __m128i acc = _mm_setzero_si128();
        for (uint32_t c = 0; c < channels; c += kGroup) {
            const uint32_t at = c + kGroup <= channels ? c : channels - kGroup;
            const __m128i* g = reinterpret_cast<const __m128i*>(entries + 6u * at);
            acc = _mm_max_epu8(acc, _mm_and_si128(_mm_loadu_si128(g), _mm_load_si128(mask)));
            acc = _mm_max_epu8(acc, _mm_and_si128(_mm_loadu_si128(g + 1), _mm_load_si128(mask + 1)));
            acc = _mm_max_epu8(acc, _mm_and_si128(_mm_loadu_si128(g + 2), _mm_load_si128(mask + 2)));
        }
        acc = _mm_max_epu8(acc, _mm_srli_si128(acc, 8));
        acc = _mm_max_epu8(acc, _mm_srli_si128(acc, 4));
        acc = _mm_max_epu8(acc, _mm_srli_si128(acc, 2));
        acc = _mm_max_epu8(acc, _mm_srli_si128(acc, 1));
        return uint8_t(_mm_cvtsi128_si32(acc));
    }
#endif
    for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t b = ofEntry(entries + 6u * c);
        largest = largest > b ? largest : b;
    }
    return largest;
}

bool quantIndicesBelow(const uint8_t* entries, uint32_t channels, uint32_t records)
{
    return channels == 0 || largestQuantIndex(entries, channels) < records;
}

} // namespace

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
    return quantIndicesBelow(base + l.posData, m_numSampledPosChannels, m_numPosQuantRecords) &&
           quantIndicesBelow(base + l.quatData, m_numSampledQuatChannels, m_numQuatQuantRecords);
}

// Trajectory ------------------------------------------------------------------

uint32_t TrajectorySourceZNA::keysBytes() const
{
    return (m_posKind ? 4u * m_numFrames : 0u) + (m_quatKind ? 6u * m_numFrames : 0u);
}

bool TrajectorySourceZNA::fits(uint32_t size) const
{
    return size >= kHeaderSize && m_posKind <= 1 && m_quatKind <= 1 &&
           (!(m_posKind || m_quatKind) || m_numFrames != 0) && keysBytes() <= size - kHeaderSize;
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

void AnimSourceZNA::computeAtTime(const AnimSourceBase* source, float time, const AnimRigDef*, const RigToAnimMap* map,
                                  uint32_t outputSubsetSize, const uint16_t*, QVP::DataBuffer* out,
                                  QVP::MemoryAllocator*)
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
    decodeSectionBatched(section, map, frameInSection, t, out);
}

void AnimSourceZNA::computeFullAnimTransformSetOneByOne(const AnimSectionZNA* section, const RigToAnimMap* map,
                                                        uint32_t frameInSection, float t, QVP::DataBuffer* out) const
{
    decodeSectionOneByOne(section, map, frameInSection, t, out);
}

void AnimSourceZNA::decodeSectionBatched(const AnimSectionZNA* section, const RigToAnimMap* map,
                                         uint32_t frameInSection, float tIn, QVP::DataBuffer* out) const
{
    // Every value a channel's decode reads besides its own bytes is taken
    // into a local here once: reached through the section or the closure,
    // the compiler loads it again per channel, as any store into the pose
    // may alias it. The float operations per channel are those of the
    // channel-at-a-time decode, in the same order.
    const AnimSectionZNA::Layout l = section->layout();
    const uint8_t* const sbase = bytesOf(section);
    // Frames past the end (a time past the duration) hold the last key.
    const FramePair fr = framePairWithLastFrameRule(frameInSection, tIn, section->m_numFrames);
    const uint32_t f0 = fr.f0, f1 = fr.f1;
    const float t = fr.t;

    const uint32_t length = out->getLength();
    QVP::Vector3* const pos =
        static_cast<QVP::Vector3*>(out->getElementData(QVP::DataBuffer::m_posQuatBufferPosElementIndex));
    QVP::Quat* const quat =
        static_cast<QVP::Quat*>(out->getElementData(QVP::DataBuffer::m_posQuatBufferQuatElementIndex));
    const ChannelSetInfoZNA* const info = channelSetInfo();

    beginPoseFromMap(out, map);

    // Unchanging positions.
    {
        const uint8_t* const keys = bytesOf(info->posKeys());
        const float o0 = info->m_posOffset[0], o1 = info->m_posOffset[1], o2 = info->m_posOffset[2];
        const float s0 = info->m_posScale[0], s1 = info->m_posScale[1], s2 = info->m_posScale[2];
        walkPairs(
            pairTableOf(map, false, 0), info->m_numUnchangingPosChannels, length, out, [=](uint32_t r, uint32_t c) {
                const uint8_t* k = keys + 6u * c;
                pos[r] = QVP::Vector3(o0 + s0 * float(readAt<uint16_t>(k)), o1 + s1 * float(readAt<uint16_t>(k + 2)),
                                      o2 + s2 * float(readAt<uint16_t>(k + 4)), 0.0f);
            });
    }

    // Sampled positions: record value plus the channel's mean, a batch of
    // channels at a time, written in pair order.
    {
        const QuantisationInfoZNA* const records = reinterpret_cast<const QuantisationInfoZNA*>(sbase + l.posRecords);
        const uint8_t* const data = sbase + l.posData;
        const uint8_t* const rowA = sbase + l.posKeys + f0 * l.posRowBytes;
        const uint8_t* const rowB = sbase + l.posKeys + f1 * l.posRowBytes;
        const float meanOffset[3] = {section->m_posMeanOffset[0], section->m_posMeanOffset[1],
                                     section->m_posMeanOffset[2]};
        const float meanScale[3] = {section->m_posMeanScale[0], section->m_posMeanScale[1], section->m_posMeanScale[2]};
        PositionBatch batch;
        uint32_t lanes = 0;
        walkPairs(pairTableOf(map, false, 1), section->m_numSampledPosChannels, length, out,
                  [&](uint32_t r, uint32_t c) {
                      const uint8_t* d = data + 6u * c;
                      batch.keyA[lanes] = readAt<uint32_t>(rowA + 4u * c);
                      batch.keyB[lanes] = readAt<uint32_t>(rowB + 4u * c);
                      for (int k = 0; k < 3; ++k) {
                          const QuantisationInfoZNA& q = records[d[3 + k]];
                          batch.offset[k][lanes] = q.m_offset[k];
                          batch.scale[k][lanes] = q.m_scale[k];
                          batch.meanByte[k][lanes] = d[k];
                      }
                      batch.rig[lanes++] = r;
                      if (lanes == PositionBatch::kLanes) {
                          batch.run(lanes, t, meanOffset, meanScale, pos);
                          lanes = 0;
                      }
                  });
        if (lanes)
            batch.run(lanes, t, meanOffset, meanScale, pos);
    }

    // Unchanging orientations.
    {
        const uint8_t* const keys = bytesOf(info->quatKeys());
        const float o0 = info->m_quatOffset[0], o1 = info->m_quatOffset[1], o2 = info->m_quatOffset[2];
        const float s0 = info->m_quatScale[0], s1 = info->m_quatScale[1], s2 = info->m_quatScale[2];
        walkPairs(pairTableOf(map, true, 0), info->m_numUnchangingQuatChannels, length, out,
                  [=](uint32_t r, uint32_t c) {
                      const uint8_t* k = keys + 6u * c;
                      quat[r] = quatFromTanQuarterVector(o0 + s0 * float(readAt<uint16_t>(k)),
                                                         o1 + s1 * float(readAt<uint16_t>(k + 2)),
                                                         o2 + s2 * float(readAt<uint16_t>(k + 4)));
                  });
    }

    // Sampled orientations: the mean rotation applied on the left of the
    // interpolated residual. The batch collects the decoded vectors of its
    // channels and writes their rotations in pair order when full and at the
    // end, so a rig channel named twice still ends with its last pair's.
    {
        const QuantisationInfoZNA* const records = reinterpret_cast<const QuantisationInfoZNA*>(sbase + l.quatRecords);
        const uint8_t* const data = sbase + l.quatData;
        const uint8_t* const rowA = sbase + l.quatKeys + f0 * l.quatRowBytes;
        const uint8_t* const rowB = sbase + l.quatKeys + f1 * l.quatRowBytes;
        RotationBatch batch;
        RotationKeys keys;
        uint32_t batchRig[RotationBatch::kLanes];
        uint32_t lanes = 0;
        auto flush = [&] {
            keys.decodeInto(lanes, batch);
            batch.runFor(lanes, t);
            for (uint32_t at = 0; at < lanes; at += 4)
                writeLanes(loadLanes<F4>(batch.ox + at), loadLanes<F4>(batch.oy + at), loadLanes<F4>(batch.oz + at),
                           loadLanes<F4>(batch.ow + at), batchRig + at, std::min(lanes - at, 4u), quat);
            lanes = 0;
        };
        walkPairs(pairTableOf(map, true, 1), section->m_numSampledQuatChannels, length, out,
                  [&](uint32_t r, uint32_t c) {
                      const uint8_t* d = data + 6u * c;
                      const uint8_t* ka = rowA + 6u * c;
                      const uint8_t* kb = rowB + 6u * c;
                      for (int k = 0; k < 3; ++k) {
                          const QuantisationInfoZNA& q = records[d[3 + k]];
                          keys.offset[k][lanes] = q.m_offset[k];
                          keys.scale[k][lanes] = q.m_scale[k];
                          keys.keyA[k][lanes] = readAt<uint16_t>(ka + 2 * k);
                          keys.keyB[k][lanes] = readAt<uint16_t>(kb + 2 * k);
                          keys.meanByte[k][lanes] = d[k];
                      }
                      batchRig[lanes++] = r;
                      if (lanes == RotationBatch::kLanes)
                          flush();
                  });
        if (lanes)
            flush();
    }

    // The entries past the length that the buffer reserves for vector loops.
    clearPosePadding(pos, quat, length);
}

void AnimSourceZNA::decodeSectionOneByOne(const AnimSectionZNA* section, const RigToAnimMap* map,
                                          uint32_t frameInSection, float t, QVP::DataBuffer* out) const
{
    const AnimSectionZNA::Layout l = section->layout();
    const uint8_t* sbase = bytesOf(section);
    const uint32_t frames = section->m_numFrames;
    // Frames past the end (a time past the duration) hold the last key.
    const FramePair fr = framePairWithLastFrameRule(frameInSection, t, frames);
    const uint32_t f0 = fr.f0, f1 = fr.f1;
    t = fr.t;

    const uint32_t length = out->getLength();
    QVP::Vector3* pos =
        static_cast<QVP::Vector3*>(out->getElementData(QVP::DataBuffer::m_posQuatBufferPosElementIndex));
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
    // interpolated residual.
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
        quat[r] = meanTimesShortest(va, vb, mean, t);
    });

    // The entries past the length that the buffer reserves for vector loops.
    clearPosePadding(pos, quat, length);
}

} // namespace KX
