/*
 * Decodes a whole pose at a given time from a clip cut into sections whose keys are bit-packed per
 * channel. A section's layout turns its counts into block offsets, and its check must have passed
 * before decoding, because the decoder indexes fixed arrays and packed records without testing
 * them again. computeAtTime picks the section, works out the frame pair and the spline interval,
 * then runs through the unchanging, sampled and spline tables for positions and then for
 * rotations. Stream unpacks the sampled and spline values, and the small quaternion helpers
 * rebuild rotations from three components. With a rig, the decoded rotations are finally converted
 * to local ones.
 */
#include "kxAnimSourceZNB.h"
#include "kxClipWithTrajectory.h"

#include "QVFastMath.h"
#include "QVRelocatable.h"
#include "kxAnimChannels.h"
#include "kxIKMath.h"
#include "kxLocalRotations.h"
#include "kxRig.h"
#include "kxRigToAnimMap.h"

#include <cmath>
#include <cstring>

namespace KX {

namespace {

using QVP::Quat;
using QVP::Vector3;

// Below this length a vector counts as zero, so quatExp and quatLog do not divide by it.
constexpr float kTinyLength = 1.19209e-7f;
using ik::conj;

// Rebuilds a unit quaternion from the rotation axis scaled by the tangent of a quarter of the
// angle, using half-angle identities and no trigonometry. With v = (0, 0, 1), k is 1 and d is 2,
// giving (0, 0, 1, 0), a half turn. A sign of -1 negates all four components: the same rotation,
// but the opposite quaternion, which matters to the spline code.
Quat fromTQA(const float v[3], float sign)
{
    // k is a sum of squares, so 1 + k is at least 1 and the divisions below cannot be by zero.
    const float k = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const float d = (1.0f + k) * sign;
    const float s = 2.0f / d;
    return Quat(v[0] * s, v[1] * s, v[2] * s, (1.0f - k) / d);
}

// Each byte is scaled and shifted so that 0 becomes -1, then the three are read as a quarter-angle
// tangent. The result is multiplied on the left of a channel's decoded deviation.
Quat meanRotation(const uint8_t mean[3])
{
    const float v[3] = {float(mean[0]) * kMeanByteScale - 1.0f, float(mean[1]) * kMeanByteScale - 1.0f,
                        float(mean[2]) * kMeanByteScale - 1.0f};
    return fromTQA(v, 1.0f);
}

// Takes the axis scaled by half the rotation angle: sin of the length goes to the vector part and
// cos to w. The length is non-negative, as fastSinCos needs.
Quat quatExp(const float v[3])
{
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len < kTinyLength)
        return Quat::identity();
    float s, c;
    fastSinCos(len, s, c);
    const float f = s / len;
    return Quat(v[0] * f, v[1] * f, v[2] * f, c);
}

// Inverse of quatExp for unit quaternions. It keeps the sign of q: a negative w gives a half angle
// above a quarter turn, so q and -q have different logs and describe different ways round.
void quatLog(const Quat& q, float out[3])
{
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // With no vector part there is no axis to scale, so the result is zero whether w is 1 or -1.
    if (len < kTinyLength) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    const float f = fastAtan2(len, q.w) / len;
    out[0] = q.x * f;
    out[1] = q.y * f;
    out[2] = q.z * f;
}

// One kind of bit-packed channel: its ranges, per-channel data and stream.
struct Stream {
    // These pointers look straight into the section's memory and own nothing, so the section must
    // outlive the Stream.
    const QuantisationInfoZNB* ranges;
    const QuantisationDataZNB* data;
    const uint8_t* keys;
    uint32_t keysSize;
    // Bytes from one record to the next; a record holds one packed value for each channel of the
    // kind.
    uint32_t stride;
    uint32_t count;
    uint32_t bitOffset[AnimSourceZNB::kMaxBones]; // of each channel within a record

    // Binds the stream to one kind's three blocks and precomputes where each channel's bits begin.
    // n must not exceed kMaxBones, the size of bitOffset, which the section's check ensures.
    void init(const AnimSectionZNB* s, const AnimSectionZNB::Layout& l, int rangesBlock, int dataBlock, int keysBlock,
              uint32_t n, uint32_t recordStride)
    {
        const uint8_t* base = reinterpret_cast<const uint8_t*>(s);
        ranges = reinterpret_cast<const QuantisationInfoZNB*>(base + l.at[rangesBlock]);
        data = reinterpret_cast<const QuantisationDataZNB*>(base + l.at[dataBlock]);
        keys = base + l.at[keysBlock];
        keysSize = l.size[keysBlock];
        stride = recordStride;
        count = n;
        uint32_t bits = 0;
        // Widths differ between channels, so starts are a running sum: if channel 0 uses 5, 6 and
        // 5 bits, channel 1 starts at bit 16.
        for (uint32_t c = 0; c < n; ++c) {
            bitOffset[c] = bits;
            bits += data[c].m_bits[0] + data[c].m_bits[1] + data[c].m_bits[2];
        }
    }

    // Channel c of record r as range values.
    void values(uint32_t record, uint32_t c, float v[3]) const
    {
        const QuantisationDataZNB& qd = data[c];
        // The stride is in bytes, hence the 8; the 64-bit product keeps long streams from
        // overflowing a 32-bit bit position.
        uint64_t bit = uint64_t(record) * stride * 8u + bitOffset[c];
        for (int k = 0; k < 3; ++k) {
            const uint32_t w = qd.m_bits[k];
            const uint32_t q = readBitField(keys, keysSize, bit, w);
            bit += w;
            const QuantisationInfoZNB& r = ranges[qd.m_range[k]];
            // The full code range maps onto min to max: width 4, code 5 and a range of -1 to 2
            // give -1 + 5 * 3 / 15 = 0. A width of 0 stores no bits and yields the minimum, which
            // also avoids dividing by zero.
            v[k] = w == 0 ? r.m_min[k] : r.m_min[k] + float(q) * (r.m_max[k] - r.m_min[k]) / float((1u << w) - 1u);
        }
    }
};

// Spreads a byte over lo to hi with both ends reachable: byte 51 between 0 and 10 gives 2.
void meanOf(const float lo[3], const float hi[3], const uint8_t bytes[3], float out[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = lo[k] + float(bytes[k]) * (hi[k] - lo[k]) / 255.0f;
}

// Checks what Stream later relies on: widths of at most 16 bits, range indices inside the table,
// and all channels of a record fitting in its stride. It reads the per-channel data itself, so the
// caller must first know that the block lies inside the section.
bool dataInside(const uint8_t* base, uint32_t at, uint32_t n, uint32_t numRanges, uint32_t stride, uint32_t& bits)
{
    bits = 0;
    for (uint32_t c = 0; c < n; ++c) {
        const QuantisationDataZNB* d = reinterpret_cast<const QuantisationDataZNB*>(base + at + 9u * c);
        for (int k = 0; k < 3; ++k) {
            if (d->m_bits[k] > 16 || d->m_range[k] >= numRanges)
                return false;
            bits += d->m_bits[k];
        }
    }
    return uint64_t(bits) <= 8ull * stride;
}

} // namespace

// Finds the spline interval holding frame by binary search over ascending knots. The result is
// capped at numKnots - 2 so that the knot after it exists. For knots 0, 4, 10, 16 and frame 7 the
// result is 1, the interval from 4 to 10.
uint32_t knotInterval(uint32_t numKnots, const uint16_t* knots, uint32_t frame)
{
    if (numKnots < 2)
        return 0;
    auto knot = [&](uint32_t i) { return uint32_t(readAt<uint16_t>(reinterpret_cast<const uint8_t*>(knots + i))); };
    const uint32_t last = numKnots - 2;
    if (frame >= knot(last))
        return last;
    // The last interval whose knot is at or below frame; 0 when even the
    // first knot is above it. Halving [low, high) always ends.
    uint32_t low = 0, high = last;
    while (low < high) {
        // Rounding up matters: with high one above low, a mid rounded down would equal low and the
        // loop would stop advancing.
        const uint32_t mid = (low + high + 1) / 2;
        if (knot(mid) <= frame)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

// Approximates sine and cosine together with short polynomials on a reduced angle. x must not be
// negative, because the quadrant number comes from an unsigned truncation.
void fastSinCos(float x, float& s, float& c)
{
    static const uint32_t quadMap[4] = {0, 1, 1, 0};
    static const float angOffset[4] = {0.0f, -1.57079637f, 0.0f, -1.57079637f};
    static const float sinCoefs[2][3] = {{1.0f, -0.166134119f, 0.00766729703f}, {-1.0f, 0.166134119f, -0.00766729703f}};
    static const float cosCoefs[2][4] = {{1.0f, -0.500058115f, 0.0416572578f, -0.00131822447f},
                                         {-1.0f, 0.500058115f, -0.0416572578f, 0.00131822447f}};
    const uint32_t n = QVP::truncToUnsigned(x * 0.636619747f);
    const uint32_t quadrant = n % 4;
    // Moves the angle to within a quarter turn of zero; odd quadrants take one more quarter turn
    // off, and quadrants 1 and 2 then use the negated coefficients. For x = 2, n is 1 and y is
    // about -1.14, so s is about 0.91 and c about -0.42.
    const float y = x + float(n) * -1.57079637f + angOffset[quadrant];
    const float sq = y * y;
    const uint32_t i = quadMap[quadrant];
    s = y * (sinCoefs[i][0] + sq * (sinCoefs[i][1] + sq * sinCoefs[i][2]));
    c = cosCoefs[i][0] + sq * (cosCoefs[i][1] + sq * (cosCoefs[i][2] + sq * cosCoefs[i][3]));
}

// Approximates atan2 by a polynomial in the smaller argument over the larger, so the ratio stays
// within -1 to 1 where the fit is good. The row supplies the constant to add: 0, half a turn or a
// quarter turn, with the sign of y.
float fastAtan2(float y, float x)
{
    static const float coefs[3][5] = {
        {0.0f, 0.999314725f, -0.322266698f, 0.148980781f, -0.040826574f},
        {3.14159274f, 0.999314725f, -0.322266698f, 0.148980781f, -0.040826574f},
        {1.57079637f, -0.999314725f, 0.322266698f, -0.148980781f, 0.040826574f},
    };
    if (x == 0.0f && y == 0.0f)
        return 0.0f; // the polynomial's 0 / 0
    float a;
    uint32_t row;
    if (std::fabs(x) > std::fabs(y)) {
        // For y = 1 and x = -2 the ratio is -0.5; row 1 adds half a turn to about -0.46, giving
        // about 2.68.
        a = y / x;
        row = x >= 0.0f ? 0 : 1;
    } else {
        // Here the angle is a quarter turn minus the arctangent of x / y, which is why row 2 has
        // its coefficients negated. Equal magnitudes come this way too.
        a = x / y;
        row = 2;
    }
    const float a2 = a * a;
    const float* r = coefs[row];
    return a * (r[1] + a2 * (r[2] + a2 * (r[3] + a2 * r[4]))) + (y >= 0.0f ? r[0] : -r[0]);
}

// Section ---------------------------------------------------------------------

AnimSectionZNB::Layout AnimSectionZNB::layout() const
{
    // Blocks that are absent keep offset and size 0, so callers must test the matching count
    // before using them. The order of the calls below is the storage order and cannot be changed
    // alone.
    Layout l{};
    // The running offset is 64-bit, so a section too large for the 32-bit fields still shows its
    // true size in end, which check compares.
    uint64_t at = kHeaderSize;
    auto block = [&](int b, uint64_t size, bool align4) {
        if (align4)
            at = (at + 3) & ~uint64_t(3);
        l.at[b] = uint32_t(at);
        l.size[b] = uint32_t(size);
        at += size;
    };
    const uint64_t K = m_numKnots;
    if (m_numSampledPos) {
        block(kSampledPosRanges, 24ull * m_numSampledPosRanges, true);
        block(kSampledPosData, 9ull * m_numSampledPos, false);
        block(kSampledPosKeys, uint64_t(m_numFrames) * m_sampledPosStride, true);
    }
    if (m_numSampledQuat) {
        block(kSampledQuatRanges, 24ull * m_numSampledQuatRanges, true);
        block(kSampledQuatData, 9ull * m_numSampledQuat, false);
        block(kSampledQuatKeys, uint64_t(m_numFrames) * m_sampledQuatStride, true);
    }
    if (K)
        block(kKnots, 2 * K, true);
    if (m_numSplinePos) {
        block(kSplinePosRanges, 24ull * m_numSplinePosRanges, true);
        block(kSplinePosData, 9ull * m_numSplinePos, false);
        // K knot values, then K - 1 first and K - 1 second inner control points, make 3K - 2
        // records. For K = 4 those are records 0-3, 4-6 and 7-9. The K test stops the unsigned
        // subtraction from wrapping.
        block(kSplinePosKeys, K >= 1 ? (3 * K - 2) * m_splinePosStride : 0, true);
    }
    if (m_numSplineQuat) {
        block(kSplineQuatKeyRanges, 24ull * m_numSplineQuatKeyRanges, true);
        block(kSplineQuatKeyData, 9ull * m_numSplineQuat, false);
        // One bit per channel for each knot, telling which of the two opposite quaternions the key
        // stands for.
        block(kSplineQuatSigns, K * m_splineQuatSignStride, true);
        block(kSplineQuatKeys, K * m_splineQuatKeyStride, true);
        block(kSplineQuatTangentRanges, 24ull * m_numSplineQuatTangentRanges, true);
        block(kSplineQuatTangentData, 9ull * m_numSplineQuat, false);
        // Each of the K - 1 intervals has a tangent at its start and one at its end, stored as two
        // runs: all the starts, then all the ends.
        block(kSplineQuatTangents, K >= 1 ? 2 * (K - 1) * m_splineQuatTangentStride : 0, true);
    }
    l.end = at;
    return l;
}

bool AnimSectionZNB::check(uint32_t size) const
{
    // The order of tests matters: the header must fit before its counts are read, and the computed
    // end must fit before dataInside reads any block.
    if (size < kHeaderSize)
        return false;
    const Layout l = layout();
    if (l.end > size)
        return false;
    // The decoder keeps bit offsets and flags in arrays of kMaxBones, so larger counts must be
    // refused here.
    const uint32_t maxCount = AnimSourceZNB::kMaxBones;
    if (m_numSampledPos > maxCount || m_numSampledQuat > maxCount || m_numSplinePos > maxCount ||
        m_numSplineQuat > maxCount)
        return false;
    if ((m_numSampledPos || m_numSampledQuat) && m_numFrames == 0)
        return false;
    // A spline needs a knot at both ends of an interval.
    if ((m_numSplinePos || m_numSplineQuat) && m_numKnots < 2)
        return false;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(this);
    uint32_t bits;
    if (m_numSampledPos &&
        !dataInside(base, l.at[kSampledPosData], m_numSampledPos, m_numSampledPosRanges, m_sampledPosStride, bits))
        return false;
    if (m_numSampledQuat &&
        !dataInside(base, l.at[kSampledQuatData], m_numSampledQuat, m_numSampledQuatRanges, m_sampledQuatStride, bits))
        return false;
    if (m_numSplinePos &&
        !dataInside(base, l.at[kSplinePosData], m_numSplinePos, m_numSplinePosRanges, m_splinePosStride, bits))
        return false;
    // Keys and tangents have separate widths, ranges and strides, so both are checked; the sign
    // rows also need at least one bit per channel.
    if (m_numSplineQuat && (!dataInside(base, l.at[kSplineQuatKeyData], m_numSplineQuat, m_numSplineQuatKeyRanges,
                                        m_splineQuatKeyStride, bits) ||
                            !dataInside(base, l.at[kSplineQuatTangentData], m_numSplineQuat,
                                        m_numSplineQuatTangentRanges, m_splineQuatTangentStride, bits) ||
                            8u * m_splineQuatSignStride < m_numSplineQuat))
        return false;
    return true;
}

// Clip ------------------------------------------------------------------------

void AnimSourceZNB::computeAtTime(const AnimSourceBase* source, float time, const AnimRigDef* rig,
                                  const RigToAnimMap* map, uint32_t outputSubsetSize, const uint16_t*,
                                  QVP::DataBuffer* out, QVP::MemoryAllocator*)
{
    const AnimSourceZNB* clip = static_cast<const AnimSourceZNB*>(source);
    // A refused request returns before anything is written, so the output buffer keeps its
    // contents.
    if (!clip || !map || !out || outputSubsetSize != 0 || !isPosQuatBuffer(out))
        return;
    const uint32_t length = out->getLength();
    // The flags array below holds kMaxBones entries and is indexed by output channel.
    if (length > kMaxBones)
        return;
    const FramePos fp = framePosAtTime(time, clip->m_sampleFrequency);
    const AnimSectionZNB* section = clip->section(clip->findSectionIndexFromFrameIndex(fp.frame));
    const AnimSectionZNB::Layout l = section->layout();
    const ChannelSetInfoZNB* info = clip->channelSetInfo();
    Vector3* pos = static_cast<Vector3*>(out->getElementData(0));
    Quat* rot = static_cast<Quat*>(out->getElementData(1));
    const uint8_t* sbase = reinterpret_cast<const uint8_t*>(section);

    // Frames of the sampled channels, with the last-frame rule; a frame
    // past the section holds its last key.
    const uint32_t r = fp.frame > section->m_startFrame ? fp.frame - section->m_startFrame : 0;
    // r is the frame counted from the section's start, held at 0 for a frame before it so the
    // unsigned subtraction cannot wrap.
    const FramePair fr = framePairWithLastFrameRule(r, fp.t, section->m_numFrames);
    const uint32_t r0 = fr.f0, r1 = fr.f1;
    const float t = fr.t;
    // The spline interval and parameter.
    const uint32_t K = section->m_numKnots;
    const uint16_t* knots = reinterpret_cast<const uint16_t*>(sbase + l.at[AnimSectionZNB::kKnots]);
    uint32_t c = 0;
    float u = 0.0f;
    if (K >= 2) {
        // Knots are compared with the clip's frame number, not with the section-relative r used
        // for sampled keys.
        c = knotInterval(K, knots, fp.frame);
        const int32_t k0 = readAt<uint16_t>(sbase + l.at[AnimSectionZNB::kKnots] + 2 * c);
        const int32_t k1 = readAt<uint16_t>(sbase + l.at[AnimSectionZNB::kKnots] + 2 * (c + 1));
        // Position within the interval, fraction of a frame included: knots 4 and 10, frame 7 and
        // t 0.5 give 3.5 / 6, about 0.58. Equal knots leave u at 0 instead of dividing by zero.
        if (k1 != k0)
            u = (float(int64_t(fp.frame) - k0) + fp.t) / float(k1 - k0);
    }
    const float iu = 1.0f - u;
    // Cubic Bezier weights for the four position control points; they sum to 1.
    const float bez[4] = {iu * iu * iu, 3 * u * iu * iu, 3 * u * u * iu, u * u * u};
    // Sums of the last three, last two and last one of those weights, used to scale successive
    // rotation steps. At u = 0.5 they are 0.875, 0.5 and 0.125; at u = 1 all are 1.
    const float cum[3] = {1.0f - iu * iu * iu, 3 * u * u - 2 * u * u * u, u * u * u};

    uint8_t flags[kMaxBones];
    std::memset(flags, 0, length);
    const uint32_t numBones = rig ? rig->getNumBones() : 0;
    // Bind rotations go in before any table is decoded, so decoded channels overwrite them.
    // Without a rig the flags stay zero and the conversion to local rotations at the end is
    // skipped as well.
    if (rig)
        loadBindRotations(rig, numBones, rot, flags, length);

    // Each table's loop stays a function of its own: inlined, the six make
    // this one too large for the compiler to keep its values in registers,
    // and sampling gets slower.
    beginPoseFromMap(out, map);
    // Tables are numbered 0 unchanging, 1 sampled and 2 spline. The writer gets j, the output
    // channel, and k, the channel within the compressed kind.
    auto eachPair = [&](bool quatTable, uint32_t table, uint32_t numComp, auto&& write) __attribute__((noinline))
    {
        forEachCompToRigPair(map, quatTable, table, numComp, length, write, out);
    };
    // Unchanging keys take three 16-bit codes, 6 bytes a channel, with 0 at lo and 65535 at hi.
    auto unchanging = [&](const uint8_t* keys, uint32_t ch, const float lo[3], const float hi[3], float v[3]) {
        for (int k = 0; k < 3; ++k)
            v[k] = lo[k] + float(readAt<uint16_t>(keys + 6u * ch + 2u * k)) * (hi[k] - lo[k]) / 65535.0f;
    };

    eachPair(false, 0, info->m_numUnchangingPos, [&](uint32_t j, uint32_t k) {
        float v[3];
        unchanging(info->posKeys(), k, info->m_posMin, info->m_posMax, v);
        pos[j] = Vector3(v[0], v[1], v[2], 0.0f);
    });
    // One Stream serves all kinds in turn, so init must come before each table that reads it; the
    // writers hold it by reference and run at once.
    Stream stream;
    if (section->m_numSampledPos) {
        stream.init(section, l, AnimSectionZNB::kSampledPosRanges, AnimSectionZNB::kSampledPosData,
                    AnimSectionZNB::kSampledPosKeys, section->m_numSampledPos, section->m_sampledPosStride);
        eachPair(false, 1, stream.count, [&](uint32_t j, uint32_t k) {
            float a[3], b[3], m[3];
            stream.values(r0, k, a);
            stream.values(r1, k, b);
            meanOf(section->m_posMeanMin, section->m_posMeanMax, stream.data[k].m_mean, m);
            pos[j] = Vector3(m[0] + a[0] + t * (b[0] - a[0]), m[1] + a[1] + t * (b[1] - a[1]),
                             m[2] + a[2] + t * (b[2] - a[2]), 0.0f);
        });
    } else {
        // A kind this section does not sample: the map's channels of it stay
        // unfilled.
        eachPair(false, 1, 0, [](uint32_t, uint32_t) {});
    }
    // With fewer than two knots there is no record c + 1 to read.
    if (section->m_numSplinePos && K >= 2) {
        stream.init(section, l, AnimSectionZNB::kSplinePosRanges, AnimSectionZNB::kSplinePosData,
                    AnimSectionZNB::kSplinePosKeys, section->m_numSplinePos, section->m_splinePosStride);
        eachPair(false, 2, stream.count, [&](uint32_t j, uint32_t k) {
            float p[4][3], m[3];
            stream.values(c, k, p[0]);
            // The four control points lie in three runs. With K = 4 and c = 1 the records read are
            // 1, 5, 8 and 2.
            stream.values(K + c, k, p[1]);
            stream.values(2 * K - 1 + c, k, p[2]);
            stream.values(c + 1, k, p[3]);
            meanOf(section->m_posMeanMin, section->m_posMeanMax, stream.data[k].m_mean, m);
            float v[3];
            for (int e = 0; e < 3; ++e)
                v[e] = m[e] + p[0][e] * bez[0] + p[1][e] * bez[1] + p[2][e] * bez[2] + p[3][e] * bez[3];
            pos[j] = Vector3(v[0], v[1], v[2], 0.0f);
        });
    } else {
        // A kind this section does not sample: the map's channels of it stay
        // unfilled.
        eachPair(false, 2, 0, [](uint32_t, uint32_t) {});
    }
    eachPair(true, 0, info->m_numUnchangingQuat, [&](uint32_t j, uint32_t k) {
        float v[3];
        unchanging(info->quatKeys(), k, info->m_quatMin, info->m_quatMax, v);
        // The flag of j stays as it was here, while the sampled and spline writers clear theirs;
        // rootedToLocalRotations is given the result.
        rot[j] = fromTQA(v, 1.0f);
    });
    if (section->m_numSampledQuat) {
        stream.init(section, l, AnimSectionZNB::kSampledQuatRanges, AnimSectionZNB::kSampledQuatData,
                    AnimSectionZNB::kSampledQuatKeys, section->m_numSampledQuat, section->m_sampledQuatStride);
        eachPair(true, 1, stream.count, [&](uint32_t j, uint32_t k) {
            float a[3], b[3];
            stream.values(r0, k, a);
            stream.values(r1, k, b);
            const Quat q0 = fromTQA(a, 1.0f);
            Quat q1 = fromTQA(b, 1.0f);
            // A quaternion and its negative are the same rotation; flipping one makes the blend
            // take the shorter way.
            if (q0.dot(q1) < 0.0f)
                q1 = Quat(-q1.x, -q1.y, -q1.z, -q1.w);
            Quat q((1 - t) * q0.x + t * q1.x, (1 - t) * q0.y + t * q1.y, (1 - t) * q0.z + t * q1.z,
                   (1 - t) * q0.w + t * q1.w);
            // A linear blend of unit quaternions comes out shorter than 1: about 0.71 halfway
            // between two with a zero dot product.
            q = normalisedOrIdentity(q);
            rot[j] = meanRotation(stream.data[k].m_mean) * q;
            flags[j] = 0;
        });
    } else {
        // A kind this section does not sample: the map's channels of it stay
        // unfilled.
        eachPair(true, 1, 0, [](uint32_t, uint32_t) {});
    }
    if (section->m_numSplineQuat && K >= 2) {
        // Keys and tangents are read together for each channel, so a second Stream is needed.
        Stream tangents;
        stream.init(section, l, AnimSectionZNB::kSplineQuatKeyRanges, AnimSectionZNB::kSplineQuatKeyData,
                    AnimSectionZNB::kSplineQuatKeys, section->m_numSplineQuat, section->m_splineQuatKeyStride);
        tangents.init(section, l, AnimSectionZNB::kSplineQuatTangentRanges, AnimSectionZNB::kSplineQuatTangentData,
                      AnimSectionZNB::kSplineQuatTangents, section->m_numSplineQuat,
                      section->m_splineQuatTangentStride);
        const uint8_t* signs = sbase + l.at[AnimSectionZNB::kSplineQuatSigns];
        const uint32_t signStride = section->m_splineQuatSignStride;
        eachPair(true, 2, stream.count, [&](uint32_t j, uint32_t k) {
            float a[3], b[3], w1[3], w3[3], tm[3];
            stream.values(c, k, a);
            stream.values(c + 1, k, b);
            // Channel 10 has its sign in byte 1, bit 2 of the knot's row. There is no shorter-way
            // flip here: the stored signs decide which way round the curve turns.
            const uint32_t s0 = (signs[c * signStride + k / 8] >> (k % 8)) & 1u;
            const uint32_t s1 = (signs[(c + 1) * signStride + k / 8] >> (k % 8)) & 1u;
            const Quat q0 = fromTQA(a, kWSigns[s0]);
            const Quat q1 = fromTQA(b, kWSigns[s1]);
            tangents.values(c, k, w1);
            // End tangents follow the K - 1 start tangents, so with K = 4 and c = 1 this is record
            // 4.
            tangents.values(K - 1 + c, k, w3);
            meanOf(section->m_tangentMeanMin, section->m_tangentMeanMax, tangents.data[k].m_mean, tm);
            for (int e = 0; e < 3; ++e) {
                w1[e] += tm[e];
                w3[e] += tm[e];
            }
            float w2[3];
            // Solves for the middle step so that q0 * exp(w1) * exp(w2) * exp(w3) equals q1. The
            // conjugates act as inverses, and the factor order must match the product below.
            quatLog(conj(q0 * quatExp(w1)) * (q1 * conj(quatExp(w3))), w2);
            float v1[3], v2[3], v3[3];
            for (int e = 0; e < 3; ++e) {
                v1[e] = cum[0] * w1[e];
                v2[e] = cum[1] * w2[e];
                v3[e] = cum[2] * w3[e];
            }
            // Each step is scaled by its cumulative weight, so the curve starts at q0 for u = 0
            // and reaches q1 for u = 1, before the channel's mean is applied on the left.
            rot[j] = meanRotation(stream.data[k].m_mean) * q0 * quatExp(v1) * quatExp(v2) * quatExp(v3);
            flags[j] = 0;
        });
    } else {
        // A kind this section does not sample: the map's channels of it stay
        // unfilled.
        eachPair(true, 2, 0, [](uint32_t, uint32_t) {});
    }

    // Stored rotations to local ones: each animated channel is taken out of
    // the space of its nearest animated (or named) ancestor, the local
    // rotations of bones in between counting as part of that space.
    if (rig)
        rootedToLocalRotations(info->m_rootRotation, info->m_rootRigChannel, rot, flags, length, numBones, rig, map);

    // Comes after the last writes to pos and rot in this method, so nothing here can undo it.
    clearPosePadding(pos, rot, length);
}

} // namespace KX
