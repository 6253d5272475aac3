/*
 * Samples wavelet-compressed clips and finds and checks their parts inside one block of memory.
 * Parts have no stored position: channel set, sections and trajectory follow one another, and
 * their offsets are worked out from counts. locate checks this chain, installs the compute
 * functions and checks again; the accessors later walk it without a size limit, so they rely on
 * that check. Sampling picks a section, blends its two nearest aligned keys, adds residuals
 * rebuilt by an inverse wavelet transform, then turns stored rotations into local ones through the
 * rig.
 */
#include "kxAnimSourceZNC.h"

#include "QVFastMath.h"
#include "kxAnimChannels.h"
#include "kxAnimSourceZNB.h"
#include "kxFramePos.h"
#include "kxLocalRotations.h"
#include "kxRig.h"
#include "kxRigToAnimMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KX {

namespace {

using QVP::Quat;
using QVP::Vector3;

// Works for any non-zero step, not just powers of two: roundUp(13, 4) is 16 / 4 * 4 = 16, and a
// multiple is returned unchanged.
constexpr uint64_t roundUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

// The Daubechies-4 scaling filter h and its wavelet g = (h3, -h2, h1, -h0).
constexpr float h[4] = {0.482962906f, 0.836516321f, 0.224143863f, -0.129409522f};
// Built from h by reversing it and alternating signs, which makes the two filters orthogonal; a
// change to h must keep that relation or the synthesis no longer inverts the analysis.
constexpr float g[4] = {h[3], -h[2], h[1], -h[0]};

// Synthesis rows of the eight interior frames between two aligned keys;
// rows 0 and 9 are the keys themselves, whose residual is 0.
struct SynthesisTables {
    float C[10][4];
    float D[10][4];
};
// Row n + 1 holds the filter taps that reach sample n of an eight-sample signal. The filter wraps
// around the ends, so n = 0, k = 3 gives i = -6 mod 8 = 2 and C[1][3] = h[2]. Rows 0 and 9 keep
// the zeros of t{}.
constexpr SynthesisTables makeTables()
{
    SynthesisTables t{};
    for (int n = 0; n < 8; ++n)
        for (int k = 0; k < 4; ++k) {
            // The remainder of a negative number is negative in C++, so 8 is added before the
            // second remainder to keep i in 0..7.
            const int i = ((n - 2 * k) % 8 + 8) % 8;
            t.C[n + 1][k] = i < 4 ? h[i] : 0.0f;
            t.D[n + 1][k] = i < 4 ? g[i] : 0.0f;
        }
    return t;
}
constexpr SynthesisTables kTables = makeTables();

// Maps v = axis * tan(angle / 4) to a quaternion of unit length, since 4k2 + (1 - k2)^2 = (1 +
// k2)^2. A zero vector gives the identity and (1, 0, 0) gives a half turn about x. A sign of -1
// negates all four components: the same rotation in the other hemisphere, which matters when keys
// are blended. The sign divides, so it must not be 0.
Quat signedTanQuarter(float x, float y, float z, float sign)
{
    const float k2 = x * x + y * y + z * z;
    const float e = (1.0f + k2) * sign;
    return Quat(x * 2.0f / e, y * 2.0f / e, z * 2.0f / e, (1.0f - k2) / e);
}

} // namespace

// Before C++17 a static constexpr array that is indexed at run time needs this definition outside
// the class to link.
constexpr uint32_t AnimSectionZNC::kSubBandOffsets[4];

// Channel set ------------------------------------------------------------------

ChannelSetZNCInfo::Layout ChannelSetZNCInfo::layout() const
{
    // The two kind tables hold 2 bytes per channel, so an odd channel count leaves a gap that the
    // rounding fills; the float arrays after them then start on a multiple of 4. Unchanging
    // rotations take 12 bytes like positions, being three-component vectors with no w.
    Layout l;
    l.posKinds = kHeaderSize;
    l.quatKinds = roundUp(l.posKinds + 2u * m_numChannels, 4);
    l.unchangingPos = roundUp(l.quatKinds + 2u * m_numChannels, 4);
    l.unchangingQuat = l.unchangingPos + 12ull * m_numUnchangingPos;
    l.end = roundUp(l.unchangingQuat + 12ull * m_numUnchangingQuat, 4);
    return l;
}

uint16_t ChannelSetZNCInfo::posKind(uint32_t c) const
{
    // Works out the layout on each call and does not test c, which must be below m_numChannels.
    // Loops over many channels are better served by taking layout() once, as the sampling code
    // does.
    return readAt<uint16_t>(bytesOf(this) + layout().posKinds + 2u * c);
}

uint16_t ChannelSetZNCInfo::quatKind(uint32_t c) const
{
    return readAt<uint16_t>(bytesOf(this) + layout().quatKinds + 2u * c);
}

const float* ChannelSetZNCInfo::unchangingPos(uint32_t k) const
{
    return reinterpret_cast<const float*>(bytesOf(this) + layout().unchangingPos + 12ull * k);
}

const float* ChannelSetZNCInfo::unchangingQuat(uint32_t k) const
{
    return reinterpret_cast<const float*>(bytesOf(this) + layout().unchangingQuat + 12ull * k);
}

// Section ----------------------------------------------------------------------

bool AnimSectionZNC::layout(uint64_t avail, Layout& out) const
{
    // Lays out the position group and then the rotation group. In a group come B aligned keys, B
    // stream offsets, B - 1 detail records (one per interval between keys) and the bit stream. A
    // group that is not present takes no bytes, so the next one starts at the same cursor.
    uint64_t cursor = kHeaderSize;
    const uint8_t* base = bytesOf(this);
    auto group = [&](uint32_t present, const KindHeader& kh, Group& gr) {
        gr = Group{};
        if (!present)
            return true;
        const uint64_t B = m_numAlignedKeys;
        // Bounded first so that the products below cannot wrap.
        if (B == 0 || B > avail || kh.m_keyBytes > avail)
            return false;
        gr.present = true;
        gr.keys = cursor;
        gr.offsets = cursor + B * kh.m_keyBytes;
        const uint64_t offsetsEnd = gr.offsets + 4 * B;
        if (offsetsEnd > avail)
            return false;
        // The last entry of the offset table belongs to no interval and holds the length of the
        // whole stream. It can be read because the table's end was held against avail just above.
        gr.streamSize = readAt<uint32_t>(base + gr.offsets + 4 * (B - 1));
        gr.details = roundUp(offsetsEnd, 4);
        gr.stream = gr.details + uint64_t(sizeof(DetailInfoZNC)) * (B - 1);
        cursor = roundUp(gr.stream + gr.streamSize, 4);
        return cursor <= avail;
    };
    if (avail < kHeaderSize || !group(m_hasPos, m_pos, out.pos) || !group(m_hasQuat, m_quat, out.quat))
        return false;
    out.end = cursor;
    return true;
}

bool AnimSectionZNC::check(uint32_t size, uint32_t numPos, uint32_t numQuat) const
{
    Layout l;
    if (!layout(size, l))
        return false;
    const uint8_t* base = bytesOf(this);
    // Tests that n channels can be read from a group. The group may hold anything when n is 0, as
    // no channel then reads it.
    auto kind = [&](const Group& gr, const KindHeader& kh, uint32_t n, uint32_t keySize) {
        if (n == 0)
            return true;
        if (!gr.present || uint64_t(n) * keySize > kh.m_keyBytes)
            return false;
        for (uint32_t a = 0; a + 1 < m_numAlignedKeys; ++a) {
            const uint32_t offset = readAt<uint32_t>(base + gr.offsets + 4ull * a);
            if (offset > gr.streamSize)
                return false;
            DetailInfoZNC d;
            std::memcpy(&d, base + gr.details + sizeof(DetailInfoZNC) * uint64_t(a), sizeof d);
            // Counts the bits one channel uses in this interval: for each component two
            // coefficients in each of the first two bands and four in the third. Widths 0x123 mean
            // 3, 2 and 1 bits, so 6 + 4 + 4 = 14 per component and 42 for three such components.
            // With 42 bits per channel, five channels need 210 bits, so at least 27 bytes must
            // follow the offset.
            uint32_t bits = 0;
            for (int c = 0; c < 3; ++c)
                bits +=
                    2u * (d.m_widths[c] & 15u) + 2u * ((d.m_widths[c] >> 4) & 15u) + 4u * ((d.m_widths[c] >> 8) & 15u);
            if (bits > d.m_bitsPerChannel || uint64_t(n) * d.m_bitsPerChannel > 8ull * (gr.streamSize - offset))
                return false;
        }
        return true;
    };
    // The key sizes are one 32-bit word for a position and three 16-bit words for a rotation; they
    // must match the strides in posKey and quatKey.
    return kind(l.pos, m_pos, numPos, 4) && kind(l.quat, m_quat, numQuat, 6);
}

// Rebuilds the residual at two neighbouring frames from eight coefficients, without computing the
// other six samples. c[0..1] are the coarse scaling values, c[2..3] the coarse wavelets and
// c[4..7] the fine wavelets.
void AnimSectionZNC::inverseDWT(uint32_t index, const float* c, float& first, float& second)
{
    // First synthesis step: four low-band values from the coarse pairs, with the filter wrapped
    // over a length of 4. The loop below does the second step, over a length of 8, for the two
    // wanted rows.
    const float L[4] = {
        h[0] * c[0] + h[2] * c[1] + g[0] * c[2] + g[2] * c[3], h[1] * c[0] + h[3] * c[1] + g[1] * c[2] + g[3] * c[3],
        h[2] * c[0] + h[0] * c[1] + g[2] * c[2] + g[0] * c[3], h[3] * c[0] + h[1] * c[1] + g[3] * c[2] + g[1] * c[3]};
    // Row index + 1 is read too, and row 9 is the last one.
    if (index > 8)
        index = 8;
    // At index 0 the first result stays 0 and at index 8 the second does, as rows 0 and 9 are
    // zero. The sampled curve therefore meets the aligned keys exactly, with no jump from one
    // interval to the next.
    first = second = 0.0f;
    for (int k = 0; k < 4; ++k) {
        first += L[k] * kTables.C[index][k] + c[4 + k] * kTables.D[index][k];
        second += L[k] * kTables.C[index + 1][k] + c[4 + k] * kTables.D[index + 1][k];
    }
}

namespace {

// One kind's blocks in a section, read for one call.
struct KindReader {
    const uint8_t* keys;
    // Distance from one aligned key to the next; within a key the channels lie side by side.
    uint32_t keyBytes;
    const float* scale;
    const float* offset;
    const uint8_t* offsets;
    const uint8_t* details;
    const uint8_t* stream;
    uint32_t streamSize;
    // The interval every channel of one call reads: its detail record and
    // where its coefficients start, taken once.
    DetailInfoZNC detail;
    const uint8_t* intervalStream;
    uint32_t intervalSize;

    void init(const AnimSectionZNC* s, const AnimSectionZNC::Group& gr, const AnimSectionZNC::KindHeader& kh)
    {
        const uint8_t* base = bytesOf(s);
        keys = base + gr.keys;
        keyBytes = kh.m_keyBytes;
        scale = kh.m_scale;
        offset = kh.m_offset;
        offsets = base + gr.offsets;
        details = base + gr.details;
        stream = base + gr.stream;
        streamSize = gr.streamSize;
    }
    // Needs a to be below the number of aligned keys less one, as there is one detail record per
    // interval. The caller ensures this by clamping the frame and by skipping the call on aligned
    // frames.
    void selectInterval(uint32_t a)
    {
        std::memcpy(&detail, details + sizeof(DetailInfoZNC) * uint64_t(a), sizeof detail);
        // Checked at locate for a kind whose channels are read; a kind no
        // channel reads may hold anything, so held to the stream here.
        const uint32_t start = std::min(readAt<uint32_t>(offsets + 4ull * a), streamSize);
        intervalStream = stream + start;
        // Runs to the end of the whole stream, not to the next interval's offset; readBitField
        // gives 0 for bytes beyond it.
        intervalSize = streamSize - start;
    }

    void posKey(uint32_t a, uint32_t k, float v[3]) const
    {
        uint32_t bits[3];
        unpackPos111110(readAt<uint32_t>(keys + uint64_t(a) * keyBytes + 4ull * k), bits);
        for (int i = 0; i < 3; ++i)
            v[i] = offset[i] + scale[i] * float(bits[i]);
    }
    Quat quatKey(uint32_t a, uint32_t k) const
    {
        // The top bit of the first word picks the sign, leaving 15 bits for x against 16 for y and
        // z: a word of 0x8003 means x = 3 with the second sign.
        const uint8_t* p = keys + uint64_t(a) * keyBytes + 6ull * k;
        const uint16_t x = readAt<uint16_t>(p), y = readAt<uint16_t>(p + 2), z = readAt<uint16_t>(p + 4);
        return signedTanQuarter(offset[0] + scale[0] * float(x & 0x7FFF), offset[1] + scale[1] * float(y),
                                offset[2] + scale[2] * float(z), kWSigns[x >> 15]);
    }
    // The residuals of channel k at interval frames i and i + 1 of the
    // selected interval, per component.
    void residuals(uint32_t k, uint32_t i, float e0[3], float e1[3]) const
    {
        const DetailInfoZNC& d = detail;
        const uint8_t* s = intervalStream;
        const uint32_t size = intervalSize;
        // Channels have a fixed bit size within an interval, so channel k is reached without
        // decoding those before it. Inside a channel the fields run component by component, then
        // band by band, and must be read in that order because bit moves along with them.
        uint64_t bit = uint64_t(k) * d.m_bitsPerChannel;
        for (int c = 0; c < 3; ++c) {
            float coef[8];
            for (uint32_t band = 0; band < 3; ++band) {
                const uint32_t width = (d.m_widths[c] >> (4 * band)) & 15u;
                const float mn = d.m_mins[3 * c + band];
                // Spreads the field's values over the span with both ends included: minimum -1,
                // span 2 and width 2 give a step of 2/3, so field 3 decodes to 1. A width of 0
                // takes no bits and gives the whole band its minimum; the test also avoids
                // dividing by 0.
                const float step = width ? d.m_spans[3 * c + band] / float((1u << width) - 1u) : 0.0f;
                for (uint32_t n = AnimSectionZNC::kSubBandOffsets[band]; n < AnimSectionZNC::kSubBandOffsets[band + 1];
                     ++n) {
                    coef[n] = width ? mn + float(readBitField(s, size, bit, width)) * step : mn;
                    bit += width;
                }
            }
            AnimSectionZNC::inverseDWT(i, coef, e0[c], e1[c]);
        }
    }
};

} // namespace

// Writes the pose at frame r of this section plus a fraction of the next frame. Positions come
// first, then bind rotations, then the clip's rotations over them, and last the conversion to
// local space, which needs the rotations of the whole hierarchy in place.
void AnimSectionZNC::computeFullAnimTransformSet(const ChannelSetZNCInfo* channels, const AnimRigDef* rig,
                                                 const RigToAnimMap* map, uint32_t r, float fraction,
                                                 QVP::DataBuffer* out) const
{
    if (!channels || !map || !out || !isPosQuatBuffer(out))
        return;
    const uint32_t length = out->getLength();
    if (length > AnimSourceZNC::kMaxBones)
        return;
    Layout l;
    // The limit is left open here, so this depends on the bounds having been checked when the clip
    // was located.
    if (!layout(UINT64_MAX, l))
        return;
    // A frame past the last aligned key holds it: a later key is not there.
    const uint64_t lastFrame = m_numAlignedKeys ? uint64_t(kKeyInterval) * (m_numAlignedKeys - 1) : 0;
    if (r > lastFrame || (r == lastFrame && fraction != 0.0f)) {
        r = uint32_t(lastFrame);
        fraction = 0.0f;
    }
    // On an aligned key neither the next key nor a detail record is read. The last key needs this,
    // having neither, and so does a section with a single key.
    const bool aligned = fraction == 0.0f && r % kKeyInterval == 0;
    const uint32_t a = r / kKeyInterval, i = r % kKeyInterval;
    // Position between the two keys, while fraction is the position between two frames. With nine
    // frames from key to key, r = 13 and fraction 0.5 give a = 1, i = 4 and s = 4.5 / 9 = 0.5.
    const float s = (float(i) + fraction) / float(kKeyInterval);
    KindReader posR{}, quatR{};
    if (l.pos.present) {
        posR.init(this, l.pos, m_pos);
        if (!aligned)
            posR.selectInterval(a);
    }
    if (l.quat.present) {
        quatR.init(this, l.quat, m_quat);
        if (!aligned)
            quatR.selectInterval(a);
    }

    const ChannelSetZNCInfo::Layout cl = channels->layout();
    const uint8_t* cbase = bytesOf(channels);
    const uint32_t C = channels->m_numChannels;
    Vector3* pos = static_cast<Vector3*>(out->getElementData(0));
    Quat* rot = static_cast<Quat*>(out->getElementData(1));
    QVP::BitArray* used = out->getUsedFlags();
    // Used bits are set in the position loop alone; the rotation loop skips the same map entries,
    // so the bits hold for both.
    used->clearAll();

    // A map entry naming a channel the clip does not have (a map made for
    // another clip) leaves its rig channel unused: the pose is then not full.
    bool skipped = false;
    for (uint32_t e = 0; e < map->getNumEntries(); ++e) {
        const uint32_t j = map->getEntry(e).m_rigChannelIndex, c = map->getEntry(e).m_animChannelIndex;
        if (j >= length || c >= C) {
            skipped = skipped || j < length;
            continue;
        }
        const uint16_t kind = readAt<uint16_t>(cbase + cl.posKinds + 2u * c);
        const uint32_t k = kind & 0x7FFFu;
        float v[3];
        if (!(kind & ChannelSetZNCInfo::kWaveletBit)) {
            std::memcpy(v, cbase + cl.unchangingPos + 12ull * k, sizeof v);
        } else if (aligned) {
            posR.posKey(a, k, v);
        } else {
            float p0[3], p1[3], e0[3], e1[3];
            posR.posKey(a, k, p0);
            posR.posKey(a + 1, k, p1);
            posR.residuals(k, i, e0, e1);
            // Straight line between the keys plus the residual blended between two frames. With
            // keys 0 and 9, s = 0.5, fraction 0.5 and residuals 0.2 and 0.4, the value is 4.5 +
            // 0.3 = 4.8.
            for (int n = 0; n < 3; ++n)
                v[n] = p0[n] + s * (p1[n] - p0[n]) + e0[n] + fraction * (e1[n] - e0[n]);
        }
        pos[j] = Vector3(v[0], v[1], v[2], 0.0f);
        used->setBit(j);
    }

    // 1: the bone's rotation is local (bind pose or unchanging channel).
    uint8_t flags[AnimSourceZNC::kMaxBones];
    // Clears just the entries in use; the length test at the top keeps this within the array.
    std::memset(flags, 0, length);
    // Without a rig or its hierarchy the count is 0 and no bind rotations are loaded. The load has
    // to come before the loop below, which replaces the bind rotation of mapped bones with the
    // clip's.
    const uint32_t numBones = rig && rig->getHierarchy() ? rig->getNumBones() : 0;
    if (numBones)
        loadBindRotations(rig, numBones, rot, flags, length);

    for (uint32_t e = 0; e < map->getNumEntries(); ++e) {
        const uint32_t j = map->getEntry(e).m_rigChannelIndex, c = map->getEntry(e).m_animChannelIndex;
        if (j >= length || c >= C)
            continue;
        const uint16_t kind = readAt<uint16_t>(cbase + cl.quatKinds + 2u * c);
        const uint32_t k = kind & 0x7FFFu;
        if (!(kind & ChannelSetZNCInfo::kWaveletBit)) {
            float v[3];
            std::memcpy(v, cbase + cl.unchangingQuat + 12ull * k, sizeof v);
            rot[j] = signedTanQuarter(v[0], v[1], v[2], 1.0f);
            continue;
        }
        // Marks the rotation as stored in the root's space, so that rootedToLocalRotations
        // converts it; unchanging rotations are local already and skip this.
        flags[j] = 0;
        if (aligned) {
            rot[j] = quatR.quatKey(a, k);
            continue;
        }
        const Quat q0 = quatR.quatKey(a, k), q1 = quatR.quatKey(a + 1, k);
        const float d = q0.dot(q1);
        Quat q;
        if (d >= 0.0f) {
            q = Quat::fastSlerp(q0, q1, s, d);
        } else {
            // Keys in opposite hemispheres are blended the long way round,
            // as they were encoded, and renormalised.
            float a0 = 1.0f - s, a1 = s;
            // Near d = -1 the sine of the angle goes to 0, so below d = -0.95 the plain weights 1
            // - s and s stay in use. Otherwise theta is arccos(d), worked out from the positive
            // -d. For d = -0.5 theta is 120 degrees, and s = 0.5 gives both weights sin 60 / sin
            // 120 = 1.
            if (1.0f + d > 0.05f) {
                const float theta = QVP::fastmath::kPi - QVP::fastArccos(-d);
                const float sinTheta = QVP::fastSin(theta);
                a0 = QVP::fastSin((1.0f - s) * theta) / sinTheta;
                a1 = QVP::fastSin(s * theta) / sinTheta;
            }
            q = Quat(a0 * q0.x + a1 * q1.x, a0 * q0.y + a1 * q1.y, a0 * q0.z + a1 * q1.z, a0 * q0.w + a1 * q1.w);
            // Opposite keys (d = -1) at s = 0.5 cancel to a zero quaternion, which has no length
            // to divide by.
            q = normalisedOrIdentity(q);
        }
        float e0[3], e1[3];
        quatR.residuals(k, i, e0, e1);
        const Quat R = signedTanQuarter(e0[0] + fraction * (e1[0] - e0[0]), e0[1] + fraction * (e1[1] - e0[1]),
                                        e0[2] + fraction * (e1[2] - e0[2]), 1.0f);
        // The residual is a small rotation applied after the blended one, in the stored space; a
        // zero residual is the identity and leaves q as it is. The order of the product matters.
        rot[j] = R * q;
    }

    // Stored rotations to local ones: each animated channel is taken out of
    // the space of its nearest animated (or named) ancestor, the local
    // rotations of bones in between counting as part of that space.
    rootedToLocalRotations(channels->m_rootRotation, channels->m_rootRigChannel, rot, flags, length, numBones, rig,
                           map);

    clearPosePadding(pos, rot, length);
    out->setFullFlag(mapCoversRig(map) && !skipped);
}

// Trajectory -------------------------------------------------------------------

uint64_t TrajectorySourceZNC::byteSize() const
{
    // Each key array is padded to a multiple of 4. The products are made in 64 bits so that a
    // large key count cannot wrap and pass the size test in locate.
    return kHeaderSize + roundUp(uint64_t(m_pos.getNumKeys()) * ChannelPosQuantised::kKeySize, 4) +
           roundUp(uint64_t(m_quat.getNumKeys()) * ChannelRotVecQuantised::kKeySize, 4);
}

bool TrajectorySourceZNC::locate(uint32_t size)
{
    // The order of the tests matters: byteSize reads the key counts from the header, so the header
    // must be known to fit first.
    if (!TrajectorySourceBase::locate(size) || size < kHeaderSize || byteSize() > size)
        return false;
    uint8_t* cursor = reinterpret_cast<uint8_t*>(this) + kHeaderSize;
    const uint8_t* end = reinterpret_cast<const uint8_t*>(this) + size;
    const uint32_t savedPos = m_pos.m_keysOffset;
    if (!m_pos.locate(&cursor, end))
        return false;
    // The rotation keys are looked for where the position channel left the cursor. The compute
    // function is installed last, once both channels have their keys.
    if (!m_quat.locate(&cursor, end) || !setComputeFn(&computeTrajectoryTransformAtTime)) {
        m_pos.m_keysOffset = savedPos;
        return false;
    }
    return true;
}

bool TrajectorySourceZNC::dislocate()
{
    // A function left installed over keys no longer attached would read the
    // channel records as keys.
    m_pos.dislocate();
    m_quat.dislocate();
    clearComputeFn();
    return true;
}

void TrajectorySourceZNC::computeTrajectoryTransformAtTime(const TrajectorySourceBase* base, float time,
                                                           QVP::Quat& orientation, QVP::Vector3& position)
{
    const TrajectorySourceZNC* s = static_cast<const TrajectorySourceZNC*>(base);
    const FramePos fp = framePosAtTimeSnapped(time, s->m_sampleFrequency);
    // Past the last key (or on it) the last key holds.
    uint32_t frame = fp.frame;
    float t = fp.t;
    holdLastKey(s->m_pos.getNumKeys(), frame, t);
    position.w = 0.0f;
    s->m_pos.getPos(s->m_posInfo, frame, t, position);
    // Starts again from the sampled frame, because the position channel may have been held at its
    // last key. The two channels can differ in key count: with one position key and thirty
    // rotation keys the position stands still while the rotation goes on.
    frame = fp.frame;
    t = fp.t;
    holdLastKey(s->m_quat.getNumKeys(), frame, t);
    s->m_quat.getQuat(s->m_quatInfo, frame, t, orientation);
}

// Clip -------------------------------------------------------------------------

uint64_t AnimSourceZNC::channelSetOffset() const
{
    // Each section has an 8-byte info record and a 4-byte slot ahead of the channel set. The slots
    // are stepped over, not read.
    const uint64_t infosEnd = kHeaderSize + 8ull * m_numSections;
    const uint64_t slotsEnd = roundUp(infosEnd, 4) + 4ull * m_numSections;
    return roundUp(slotsEnd, kSectionAlign);
}

const AnimSectionInfoZNC& AnimSourceZNC::sectionInfo(uint32_t i) const
{
    return reinterpret_cast<const AnimSectionInfoZNC*>(bytesOf(this) + sectionInfosOffset())[i];
}

const ChannelSetZNCInfo* AnimSourceZNC::channelSet() const
{
    return reinterpret_cast<const ChannelSetZNCInfo*>(bytesOf(this) + channelSetOffset());
}

// Finds where section index starts by adding up the sizes of those before it, so the cost grows
// with index. An index equal to the section count is allowed and gives the end of the last
// section.
bool AnimSourceZNC::sectionOffset(uint64_t size, uint32_t index, uint64_t& offset) const
{
    // Counts are untrusted: each section takes at least its header, so a
    // count the block cannot hold ends the walk before it starts.
    if (m_numSections > size / AnimSectionZNC::kHeaderSize || index > m_numSections)
        return false;
    const uint64_t cs = channelSetOffset();
    if (cs + ChannelSetZNCInfo::kHeaderSize > size)
        return false;
    uint64_t cursor = cs + channelSet()->layout().end;
    if (cursor > size)
        return false;
    for (uint32_t i = 0; i < index; ++i) {
        cursor = roundUp(cursor, kSectionAlign);
        // A section's counts are read by its layout, so its header must be within the block before
        // that call.
        if (cursor + AnimSectionZNC::kHeaderSize > size)
            return false;
        AnimSectionZNC::Layout l;
        if (!reinterpret_cast<const AnimSectionZNC*>(bytesOf(this) + cursor)->layout(size - cursor, l))
            return false;
        cursor += l.end;
    }
    // The start of a section is aligned and its header must fit; the end of the last one is
    // returned as it is, and trajectoryOffset rounds it up itself.
    if (index < m_numSections) {
        cursor = roundUp(cursor, kSectionAlign);
        if (cursor + AnimSectionZNC::kHeaderSize > size)
            return false;
    }
    offset = cursor;
    return true;
}

bool AnimSourceZNC::trajectoryOffset(uint64_t size, uint64_t& offset) const
{
    // Returns true with offset 0 when the clip has no trajectory, so callers must test the offset
    // as well as the result. m_trajectory serves as a yes or no flag here; the position comes from
    // the walk.
    offset = 0;
    if (m_trajectory == 0)
        return true;
    uint64_t end;
    if (!sectionOffset(size, m_numSections, end))
        return false;
    offset = roundUp(end, kSectionAlign);
    return offset + TrajectorySourceZNC::kHeaderSize <= size;
}

const AnimSectionZNC* AnimSourceZNC::section(uint32_t i) const
{
    uint64_t offset;
    if (i >= m_numSections || !sectionOffset(UINT64_MAX, i, offset))
        return nullptr;
    return reinterpret_cast<const AnimSectionZNC*>(bytesOf(this) + offset);
}

const TrajectorySourceZNC* AnimSourceZNC::trajectory() const
{
    uint64_t offset;
    if (m_trajectory == 0 || !trajectoryOffset(UINT64_MAX, offset))
        return nullptr;
    return reinterpret_cast<const TrajectorySourceZNC*>(bytesOf(this) + offset);
}

bool AnimSourceZNC::checkParts(uint32_t size, bool located) const
{
    // No section would leave the section search nowhere to point.
    if (m_numSections == 0 || m_numSections > size / 8)
        return false;
    const uint64_t cs = channelSetOffset();
    if (cs + ChannelSetZNCInfo::kHeaderSize > size)
        return false;
    const ChannelSetZNCInfo* set = channelSet();
    const ChannelSetZNCInfo::Layout cl = set->layout();
    if (cs + cl.end > size)
        return false;
    // Every kind entry names a value its kind holds: an unchanging array
    // entry, or a wavelet channel every section must carry.
    uint32_t numPos = 0, numQuat = 0;
    for (uint32_t c = 0; c < set->m_numChannels; ++c) {
        const uint16_t pk = set->posKind(c), qk = set->quatKind(c);
        const uint32_t pi = pk & 0x7FFFu, qi = qk & 0x7FFFu;
        // Keeps the highest wavelet index plus one, as that many channels must be in each section:
        // a kind of 0x8004 asks for 5. Unchanging entries are tested against their array at once.
        if (pk & ChannelSetZNCInfo::kWaveletBit)
            numPos = pi + 1 > numPos ? pi + 1 : numPos;
        else if (pi >= set->m_numUnchangingPos)
            return false;
        if (qk & ChannelSetZNCInfo::kWaveletBit)
            numQuat = qi + 1 > numQuat ? qi + 1 : numQuat;
        else if (qi >= set->m_numUnchangingQuat)
            return false;
    }
    // One walk over the sections (sectionOffset would start again for each).
    uint64_t cursor = cs + cl.end;
    for (uint32_t i = 0; i < m_numSections; ++i) {
        cursor = roundUp(cursor, kSectionAlign);
        if (cursor + AnimSectionZNC::kHeaderSize > size)
            return false;
        const AnimSectionZNC* sec = reinterpret_cast<const AnimSectionZNC*>(bytesOf(this) + cursor);
        AnimSectionZNC::Layout l;
        if (!sec->check(uint32_t(size - cursor), numPos, numQuat) || !sec->layout(size - cursor, l))
            return false;
        cursor += l.end;
    }
    uint64_t t;
    if (!trajectoryOffset(size, t))
        return false;
    if (t != 0) {
        const TrajectorySourceZNC* tr = reinterpret_cast<const TrajectorySourceZNC*>(bytesOf(this) + t);
        if (tr->byteSize() > size - t)
            return false;
        // After locate has written its words they are read back and compared with what the counts
        // give. The key offsets count from the channel records at bytes 52 and 92, and the word
        // holding them lies 4 bytes in, at 56 and 96. A channel without keys must hold 0.
        if (located) {
            const uint32_t posAt = 52, quatAt = 92;
            const uint64_t posKeys = tr->m_pos.getNumKeys() ? TrajectorySourceZNC::kHeaderSize - posAt : 0;
            const uint64_t quatKeys =
                tr->m_quat.getNumKeys()
                    ? TrajectorySourceZNC::kHeaderSize +
                          roundUp(uint64_t(tr->m_pos.getNumKeys()) * ChannelPosQuantised::kKeySize, 4) - quatAt
                    : 0;
            if (TrajectorySourceBase::getComputeFn(tr->m_computeFnId) !=
                    &TrajectorySourceZNC::computeTrajectoryTransformAtTime ||
                readAt<uint32_t>(bytesOf(tr) + posAt + 4) != posKeys ||
                readAt<uint32_t>(bytesOf(tr) + quatAt + 4) != quatKeys)
                return false;
        }
    }
    return channelNamesFit(size) && (!located || functionTable() == &m_functionTable);
}

bool AnimSourceZNC::locate(uint32_t size)
{
    // Nothing in the clip's own parts is checked against stored offsets yet, as locate has still
    // to write them; hence the false.
    if (!AnimSourceBase::locate(size) || size < kHeaderSize || !checkParts(size, false))
        return false;
    uint64_t t = 0;
    if (!trajectoryOffset(size, t))
        return false;
    TrajectorySourceZNC* tr =
        t ? reinterpret_cast<TrajectorySourceZNC*>(reinterpret_cast<uint8_t*>(this) + t) : nullptr;
    // The words locate writes, kept to be given back when the check after
    // writing refuses the clip: a name table may overlap the trajectory.
    uint32_t savedClip = m_functionTableId, savedTrajectory[3] = {};
    // Byte positions in the trajectory of its function id and of the key offsets of its two
    // channels; they must stay in step with posAt and quatAt in checkParts.
    const uint32_t slots[3] = {4, 56, 96};
    for (int k = 0; tr && k < 3; ++k)
        savedTrajectory[k] = readAt<uint32_t>(bytesOf(tr) + slots[k]);
    auto restore = [&]() {
        for (int k = 0; tr && k < 3; ++k)
            std::memcpy(reinterpret_cast<uint8_t*>(tr) + slots[k], &savedTrajectory[k], 4);
        std::memcpy(reinterpret_cast<uint8_t*>(this) + 4, &savedClip, 4);
    };
    // The second checkParts runs over the block as changed, so a part that shares bytes with a
    // written word is found out. On failure the four words get their old values back.
    if (!setFunctionTable(&m_functionTable) || (tr && !tr->locate(uint32_t(size - t))) || !checkParts(size, true)) {
        restore();
        return false;
    }
    return true;
}

bool AnimSourceZNC::dislocate()
{
    // The trajectory has its own installed function and key offsets, so it is detached along with
    // the clip. The const_cast is sound because the record lies inside this non-const clip.
    if (m_trajectory != 0)
        if (const TrajectorySourceZNC* tr = trajectory())
            const_cast<TrajectorySourceZNC*>(tr)->dislocate();
    return AnimSourceBase::dislocate();
}

const TrajectorySourceBase* AnimSourceZNC::getTrajectorySourceData(const AnimSourceBase* s)
{
    return static_cast<const AnimSourceZNC*>(s)->trajectory();
}

void AnimSourceZNC::computeAtTime(const AnimSourceBase* source, float time, const AnimRigDef* rig,
                                  const RigToAnimMap* map, uint32_t outputSubsetSize, const uint16_t*,
                                  QVP::DataBuffer* out, QVP::MemoryAllocator*)
{
    const AnimSourceZNC* clip = static_cast<const AnimSourceZNC*>(source);
    // Returns with the buffer untouched when a subset of channels is asked for; just the full pose
    // is computed.
    if (!clip || !map || !out || outputSubsetSize != 0)
        return;
    const FramePos fp = framePosAtTimeSnapped(time, clip->m_sampleFrequency);
    const uint32_t s = clip->findSectionIndexFromFrameIndex(fp.frame);
    const AnimSectionZNC* section = clip->section(s);
    if (!section)
        return;
    // Makes the frame relative to its section: with sections starting at 0 and 90, frame 100
    // becomes frame 10 of the second. The first section counts from 0 whatever its record says, so
    // the unsigned subtraction cannot wrap there.
    const uint32_t start = s == 0 ? 0 : clip->sectionInfo(s).m_startFrame;
    section->computeFullAnimTransformSet(clip->channelSet(), rig, map, fp.frame - start, fp.t, out);
}

} // namespace KX
