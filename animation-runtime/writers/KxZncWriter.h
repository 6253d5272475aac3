// A znc clip writer for the tests, written from the format's description:
// aligned keys every ninth frame of a section, the residual of the eight
// frames between two keys taken through the forward two-level Daubechies-4
// transform (the transpose of the orthogonal synthesis) and quantised per
// subband, unchanging channels stored once, and an optional trajectory.
#pragma once

#include "KxByteWriter.h"
#include "QVVector3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace kxtest {

// Builds a whole znc clip in memory from curves given as functions of time. writeZNC sorts the
// channels into still and wavelet ones, writes the channel set, then each section: keys at every
// ninth frame, quantised against one range per kind, and the residuals of the frames between.
// Residuals are measured from the keys as they decode, not as sampled; writeWavelet transforms
// them with forward and packs them. An optional trajectory comes last. One writer grows
// throughout, so sizes and offsets known late are patched into places reserved earlier.
struct ZncSpec {
    // The two flags are independent, so a channel can have a wavelet position and a still
    // rotation. Its index in channels is the number passed to pos and quat.
    struct Channel {
        bool posWavelet;
        bool quatWavelet;
    };
    struct Section {
        uint32_t startFrame;
        // Keys lie at section frames 0, 9, 18 and so on, so a section covers 9 * (numAlignedKeys -
        // 1) + 1 frames: 3 keys cover frames 0 to 18. A single key has no interval and so no
        // residual.
        uint32_t numAlignedKeys;
    };
    float fps = 30.0f;
    // Goes into the header as given; it is not derived from the sections or fps, so the caller
    // keeps them consistent.
    float duration = 1.0f;
    std::vector<Section> sections;
    std::vector<Channel> channels;
    // Stored values of channel c at time s: rotations of wavelet channels in
    // the storage space, of unchanging ones local.
    std::function<QVP::Vector3(uint32_t, float)> pos;
    std::function<QVP::Quat(uint32_t, float)> quat;
    uint16_t rootRigChannel = 0;
    QVP::Quat rootRotation = QVP::Quat::identity();
    // Must not exceed 15, because each subband's width is stored in a four-bit field.
    uint32_t coefficientBits = 12; // per subband; 0 writes no residual at all
    // Aligned rotation keys whose stored sign is turned over (the decoder
    // then sees the negated quaternion).
    std::vector<uint32_t> flippedQuatKeys;
    // Gates the three members below. When it is set and there are frames, both functions must be
    // filled, since calling an empty std::function throws.
    bool trajectory = false;
    uint32_t trajectoryFrames = 0;
    std::function<QVP::Vector3(float)> trajectoryPos;
    std::function<QVP::Quat(float)> trajectoryQuat;
};

namespace znc {

constexpr float h[4] = {0.482962906f, 0.836516321f, 0.224143863f, -0.129409522f};
// The low-pass filter reversed with alternating signs. It is orthogonal to h and sums to zero, so
// a constant residual leaves nothing in the detail bands.
constexpr float g[4] = {h[3], -h[2], h[1], -h[0]};

// Synthesis row n (0..9), column k, of the approximation (C) or detail (D).
inline float synthesis(bool detail, int n, int k)
{
    // Interval frames 0 and 9 are the aligned keys themselves, which carry no residual.
    if (n < 1 || n > 8)
        return 0.0f;
    // Each column starts two frames after the previous one and wraps around the eight frames. The
    // added 8 is needed because % keeps the sign in C++: n = 1, k = 3 gives -6, then 2, so the tap
    // is h[2].
    const int i = ((n - 1 - 2 * k) % 8 + 8) % 8;
    return i < 4 ? (detail ? g[i] : h[i]) : 0.0f;
}

// The eight coefficients whose synthesis gives x[0..7] at interval frames 1..8.
inline void forward(const float x[8], float c[8])
{
    float L[4];
    for (int k = 0; k < 4; ++k) {
        L[k] = 0;
        c[4 + k] = 0;
        for (int n = 0; n < 8; ++n) {
            L[k] += x[n] * synthesis(false, n + 1, k);
            c[4 + k] += x[n] * synthesis(true, n + 1, k);
        }
    }
    // The second level runs the same filters over the four approximation values, again wrapping,
    // so c[1] and c[3] start at L[2]. The resulting order (0-1 approximation, 2-3 second-level
    // detail, 4-7 first-level detail) is what bandStart in writeWavelet relies on. Eight ones give
    // 1.414 in each L, then c = 2, 2 and six zeros, up to rounding.
    c[0] = h[0] * L[0] + h[1] * L[1] + h[2] * L[2] + h[3] * L[3];
    c[1] = h[2] * L[0] + h[3] * L[1] + h[0] * L[2] + h[1] * L[3];
    c[2] = g[0] * L[0] + g[1] * L[1] + g[2] * L[2] + g[3] * L[3];
    c[3] = g[2] * L[0] + g[3] * L[1] + g[0] * L[2] + g[1] * L[3];
}

using Writer = ByteWriter;

inline QVP::Quat neg(const QVP::Quat& q) { return QVP::Quat(-q.x, -q.y, -q.z, -q.w); }
inline QVP::Quat conj(const QVP::Quat& q) { return QVP::Quat(-q.x, -q.y, -q.z, q.w); }

// The tangent-of-a-quarter-angle vector of q's w >= 0 form.
inline void tanQuarter(QVP::Quat q, float v[3])
{
    // q and -q are the same rotation. Taking the one with w >= 0 keeps the divisor at 1 or more
    // and, for a unit q, the vector no longer than 1.
    if (q.w < 0)
        q = neg(q);
    v[0] = q.x / (1 + q.w);
    v[1] = q.y / (1 + q.w);
    v[2] = q.z / (1 + q.w);
}

// Inverts tanQuarter; sign -1 gives the negated quaternion, which the vector alone cannot express.
// For v = (0.5, 0, 0), k is 0.25, so x = 1 / 1.25 = 0.8 and w = 0.75 / 1.25 = 0.6; tanQuarter
// takes that back to 0.8 / 1.6 = 0.5.
inline QVP::Quat fromTanQuarter(const float v[3], float sign)
{
    const float k = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const float e = (1 + k) * sign;
    return QVP::Quat(2 * v[0] / e, 2 * v[1] / e, 2 * v[2] / e, (1 - k) / e);
}

// Per-component bounds, gathered over all values before any is quantised. The inverted start
// values let the first add set both ends; with nothing added, hi stays below lo and scale yields
// 0.
struct Range {
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    void add(const float v[3])
    {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    }
    // Scale for integers of the given maxima; 0 for a flat component.
    void scale(const uint32_t maxInt[3], float s[3]) const
    {
        for (int k = 0; k < 3; ++k)
            s[k] = hi[k] > lo[k] ? (hi[k] - lo[k]) / float(maxInt[k]) : 0.0f;
    }
};

inline uint32_t quantise(float v, float lo, float scale, uint32_t maxInt)
{
    // A flat component has no step to divide by; integer 0 decodes to lo, which is its value.
    if (scale == 0.0f)
        return 0;
    // Rounding to nearest keeps the error within half a step: v = 0.3 with lo = -1 and scale 0.5
    // gives 2.6, so 3, which decodes to 0.5. The clamp keeps the integer inside its bit field,
    // where an overflow would spill into the neighbouring one.
    const long q = std::lround((v - lo) / scale);
    return uint32_t(std::clamp(q, 0L, long(maxInt)));
}

// One kind's per-interval residual vectors: [interval][channel][frame 1..8] x 3.
using Residuals = std::vector<std::vector<std::array<float, 24>>>;

// Detail records and coefficient streams of one kind in one section. Returns
// how far a decoded residual vector can lie from the written one: the
// synthesis is orthogonal, so a frame's error in one component is at most
// the length of that component's coefficient errors (half a step each), and
// the vector's at most the length over the three components.
inline float writeWavelet(Writer& w, const Residuals& res, uint32_t numChannels, uint32_t B, uint32_t bits,
                          size_t offsetsAt)
{
    // Streams and detail records are collected first and written at the end, because all the
    // records precede all the streams in the clip.
    std::vector<std::vector<uint8_t>> streams;
    std::vector<std::array<uint8_t, 80>> details;
    float errorBound = 0;
    for (uint32_t a = 0; a + 1 < B; ++a) {
        // coefficients[channel][component][8]
        std::vector<std::array<float, 24>> coef(numChannels);
        for (uint32_t k = 0; k < numChannels; ++k)
            for (int c = 0; c < 3; ++c) {
                // Regroups the residuals from frame order (3 * n + c) to one run of eight frames
                // per component, as the transform works on one component over time.
                float x[8], cc[8];
                for (int n = 0; n < 8; ++n)
                    x[n] = res[a][k][size_t(3 * n + c)];
                forward(x, cc);
                for (int n = 0; n < 8; ++n)
                    coef[k][size_t(8 * c + n)] = cc[n];
            }
        std::array<uint8_t, 80> d{};
        float spans[9] = {}, mins[9] = {};
        uint16_t widths[3] = {};
        const uint32_t bandStart[4] = {0, 2, 4, 8};
        uint32_t bpc = 0;
        for (int c = 0; c < 3; ++c)
            for (int band = 0; band < 3; ++band) {
                float lo = 1e30f, hi = -1e30f;
                for (uint32_t k = 0; k < numChannels; ++k)
                    for (uint32_t n = bandStart[band]; n < bandStart[band + 1]; ++n) {
                        lo = std::min(lo, coef[k][8 * size_t(c) + n]);
                        hi = std::max(hi, coef[k][8 * size_t(c) + n]);
                    }
                // A band whose coefficients are all equal takes no bits: its minimum already holds
                // the value. With bits at 0 the minimum is zeroed too, so no residual is stored at
                // all.
                const uint32_t width = bits == 0 ? 0 : (hi > lo ? bits : 0);
                mins[3 * c + band] = bits == 0 ? 0.0f : lo;
                spans[3 * c + band] = width ? hi - lo : 0.0f;
                // Packs the three band widths of a component into one word, four bits each: 12
                // bits in every band gives 0x0CCC.
                widths[c] = uint16_t(widths[c] | (width << (4 * band)));
                bpc += width * (bandStart[band + 1] - bandStart[band]);
            }
        // Channels are packed back to back without byte alignment, and only the interval's stream
        // is rounded up to whole bytes. With 12 bits in every band, bpc is 3 * (2 + 2 + 4) * 12 =
        // 288, or 36 bytes a channel.
        std::vector<uint8_t> stream((size_t(numChannels) * bpc + 7) / 8, 0);
        for (uint32_t k = 0; k < numChannels; ++k) {
            uint64_t bit = uint64_t(k) * bpc;
            for (int c = 0; c < 3; ++c)
                for (int band = 0; band < 3; ++band) {
                    const uint32_t width = (widths[c] >> (4 * band)) & 15u;
                    for (uint32_t n = bandStart[band]; n < bandStart[band + 1]; ++n) {
                        const float step = width ? spans[3 * c + band] / float((1u << width) - 1) : 0.0f;
                        const uint32_t q =
                            quantise(coef[k][8 * size_t(c) + n], mins[3 * c + band], step, (1u << width) - 1);
                        // Least significant bit first, continuing across byte boundaries. The
                        // stream starts zeroed, so only set bits need writing.
                        for (uint32_t i = 0; i < width; ++i, ++bit)
                            if ((q >> i) & 1u)
                                stream[bit / 8] |= uint8_t(1u << (bit % 8));
                    }
                }
        }
        float sumSquares = 0;
        for (int c = 0; c < 3; ++c)
            for (int band = 0; band < 3; ++band) {
                const uint32_t width = (widths[c] >> (4 * band)) & 15u;
                const float half = width ? spans[3 * c + band] / float((1u << width) - 1) / 2 : 0.0f;
                // Each band counts once per coefficient in it, so the sum runs over all 24
                // coefficients of a channel, each off by at most half its band's step.
                sumSquares += float(bandStart[band + 1] - bandStart[band]) * half * half;
            }
        errorBound = std::max(errorBound, std::sqrt(sumSquares));
        const uint16_t bpc16 = uint16_t(bpc);
        // The 80-byte record: bits per channel (2), three width words (6), nine spans (36) and
        // nine minima (36), the last two indexed by 3 * component + band.
        std::memcpy(d.data(), &bpc16, 2);
        std::memcpy(d.data() + 2, widths, 6);
        std::memcpy(d.data() + 8, spans, 36);
        std::memcpy(d.data() + 44, mins, 36);
        details.push_back(d);
        streams.push_back(std::move(stream));
    }
    uint32_t total = 0;
    for (uint32_t a = 0; a < B; ++a) {
        // Entry B - 1 is the stream's whole size.
        w.put<uint32_t>(offsetsAt + 4 * a, total);
        // Offsets count from the start of the first stream. Three keys with two 36-byte streams
        // give 0, 36, 72; the last entry has no stream of its own, hence the guard.
        if (a + 1 < B)
            total += uint32_t(streams[a].size());
    }
    w.align(4);
    for (const auto& d : details) {
        const size_t at = w.reserve(80);
        std::memcpy(w.b.data() + at, d.data(), 80);
    }
    for (const auto& s : streams) {
        const size_t at = w.reserve(s.size());
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (!s.empty())
            std::memcpy(w.b.data() + at, s.data(), s.size());
    }
    w.align(4);
    return errorBound;
}

} // namespace znc

// The largest error a decoded value of a wavelet channel can have against
// the written curve at a frame: at an aligned frame that of the key's
// quantisation; between them the residual's, which also carries what the
// keys lost (it is taken against the decoded keys). Rotations as quaternion
// components, which move at most twice as far as their rotation vectors.
// Meaningful with coefficient bits.
struct ZncErrorBounds {
    float pos = 0;
    float quat = 0;
};

inline std::vector<uint8_t> writeZNC(const ZncSpec& spec, ZncErrorBounds* bounds = nullptr)
{
    ZncErrorBounds b;
    using namespace znc;
    using QVP::Quat;
    using QVP::Vector3;
    Writer w;
    const uint32_t N = uint32_t(spec.sections.size());
    const uint32_t C = uint32_t(spec.channels.size());
    w.reserve(52);
    w.put<float>(16, spec.duration);
    w.put<float>(20, spec.fps);
    w.put<uint32_t>(24, N);
    w.put<uint32_t>(36, 1);
    w.put<uint32_t>(44, spec.trajectory ? 1u : 0u);
    for (const auto& s : spec.sections) {
        w.push<uint32_t>(s.startFrame);
        w.push<uint32_t>(0); // size, filled below
    }
    w.align(4);
    w.reserve(4 * N);

    // Channel set.
    std::vector<uint16_t> posKinds(C), quatKinds(C);
    std::vector<uint32_t> posWavelet, quatWavelet; // animation channels of each wavelet kind
    std::vector<Vector3> stillPos;
    std::vector<Quat> stillQuat;
    for (uint32_t c = 0; c < C; ++c) {
        if (spec.channels[c].posWavelet) {
            // The top bit marks a wavelet channel and the low 15 bits index the list of its kind.
            // Position channels that are wavelet, still, wavelet get 0x8000, 0, 0x8001. The order
            // of posWavelet is also the order of keys and residuals in each section.
            posKinds[c] = uint16_t(0x8000 | posWavelet.size());
            posWavelet.push_back(c);
        } else {
            posKinds[c] = uint16_t(stillPos.size());
            stillPos.push_back(spec.pos(c, 0.0f));
        }
        if (spec.channels[c].quatWavelet) {
            quatKinds[c] = uint16_t(0x8000 | quatWavelet.size());
            quatWavelet.push_back(c);
        } else {
            quatKinds[c] = uint16_t(stillQuat.size());
            stillQuat.push_back(spec.quat(c, 0.0f));
        }
    }
    const size_t cs = w.align(128);
    w.reserve(48);
    w.put(cs, spec.rootRotation);
    w.put<uint16_t>(cs + 16, spec.rootRigChannel);
    w.put<uint16_t>(cs + 18, uint16_t(C));
    w.put<uint32_t>(cs + 28, uint32_t(stillPos.size()));
    w.put<uint32_t>(cs + 36, uint32_t(stillQuat.size()));
    for (uint16_t k : posKinds)
        w.push(k);
    w.align(4);
    for (uint16_t k : quatKinds)
        w.push(k);
    w.align(4);
    for (const Vector3& p : stillPos) {
        w.push(p.x);
        w.push(p.y);
        w.push(p.z);
    }
    for (const Quat& q : stillQuat) {
        float v[3];
        // Only three floats are kept, so the sign of a still quaternion is lost, though not its
        // rotation.
        tanQuarter(q, v);
        for (float f : v)
            w.push(f);
    }
    w.align(4);

    const float dt = 1.0f / spec.fps;
    for (uint32_t si = 0; si < N; ++si) {
        const ZncSpec::Section& s = spec.sections[si];
        const uint32_t B = s.numAlignedKeys;
        const size_t sec = w.align(128);
        w.reserve(104);
        w.put<uint32_t>(sec + 4, posWavelet.empty() ? 0u : 1u);
        w.put<uint32_t>(sec + 8, quatWavelet.empty() ? 0u : 1u);
        w.put<uint32_t>(sec + 12, B);
        auto frameTime = [&](uint32_t sectionFrame) { return float(s.startFrame + sectionFrame) * dt; };
        if (!posWavelet.empty()) {
            const uint32_t n = uint32_t(posWavelet.size());
            Range r;
            for (uint32_t a = 0; a < B; ++a)
                for (uint32_t c : posWavelet) {
                    // One range serves the keys of all wavelet position channels in the section,
                    // so a channel with a wide range of values coarsens the step for the others.
                    const Vector3 p = spec.pos(c, frameTime(9 * a));
                    const float v[3] = {p.x, p.y, p.z};
                    r.add(v);
                }
            const uint32_t maxInt[3] = {2047, 2047, 1023};
            float scale[3];
            r.scale(maxInt, scale);
            w.put<uint32_t>(sec + 16, 4 * n);
            for (int k = 0; k < 3; ++k) {
                w.put(sec + 20 + 4 * k, scale[k]);
                w.put(sec + 32 + 4 * k, r.lo[k]);
            }
            // Keys, and their decoded values the residuals are taken from.
            std::vector<std::vector<std::array<float, 3>>> dec(B, std::vector<std::array<float, 3>>(n));
            for (uint32_t a = 0; a < B; ++a)
                for (uint32_t k = 0; k < n; ++k) {
                    // Samples the same times as the range pass, so pos has to return equal values
                    // for equal arguments; otherwise a key could fall outside the range and be
                    // clamped.
                    const Vector3 p = spec.pos(posWavelet[k], frameTime(9 * a));
                    const float v[3] = {p.x, p.y, p.z};
                    uint32_t q[3];
                    for (int e = 0; e < 3; ++e) {
                        q[e] = quantise(v[e], r.lo[e], scale[e], maxInt[e]);
                        dec[a][k][size_t(e)] = r.lo[e] + scale[e] * float(q[e]);
                    }
                    // Packs 11, 11 and 10 bits with x highest, matching maxInt: (2047, 0, 1023)
                    // becomes 0xFFE003FF.
                    w.push<uint32_t>(q[0] << 21 | q[1] << 10 | q[2]);
                }
            // Reserved right after the keys and filled by writeWavelet, which appends its records
            // and streams behind it.
            const size_t offsetsAt = w.reserve(4 * B);
            // The test for zero keys stops the unsigned B - 1 from wrapping to a huge size.
            Residuals res(B ? B - 1 : 0, std::vector<std::array<float, 24>>(n));
            for (uint32_t a = 0; a + 1 < B; ++a)
                for (uint32_t k = 0; k < n; ++k)
                    for (int i = 1; i <= 8; ++i) {
                        // The residual is what remains after a straight line between the decoded
                        // keys. With keys decoding to 0 and 9, frame 3 interpolates to 3, so a
                        // sample of 3.5 leaves 0.5.
                        const Vector3 p = spec.pos(posWavelet[k], frameTime(9 * a + uint32_t(i)));
                        const float v[3] = {p.x, p.y, p.z};
                        for (int e = 0; e < 3; ++e)
                            res[a][k][size_t(3 * (i - 1) + e)] =
                                v[e] - (dec[a][k][size_t(e)] +
                                        float(i) / 9.0f * (dec[a + 1][k][size_t(e)] - dec[a][k][size_t(e)]));
                    }
            const float residual = writeWavelet(w, res, n, B, spec.coefficientBits, offsetsAt);
            for (int k = 0; k < 3; ++k)
                b.pos = std::max(b.pos, scale[k] / 2);
            b.pos = std::max(b.pos, residual);
        }
        if (!quatWavelet.empty()) {
            const uint32_t n = uint32_t(quatWavelet.size());
            // Keys kept in one hemisphere from one to the next, the sign of
            // w in the sign bit.
            std::vector<std::vector<Quat>> keys(B, std::vector<Quat>(n));
            Range r;
            for (uint32_t k = 0; k < n; ++k)
                for (uint32_t a = 0; a < B; ++a) {
                    Quat q = spec.quat(quatWavelet[k], frameTime(9 * a));
                    // Negating when the dot product is below zero makes neighbouring keys
                    // interpolate along the shorter arc. Each key is compared with the already
                    // adjusted one before it, so the choice carries through the section.
                    if (a > 0 && q.dot(keys[a - 1][k]) < 0)
                        q = neg(q);
                    keys[a][k] = q;
                    float v[3];
                    tanQuarter(q, v);
                    r.add(v);
                }
            // x gets 15 bits because bit 15 of its word holds the sign of w; y and z use all 16.
            const uint32_t maxInt[3] = {32767, 65535, 65535};
            float scale[3];
            r.scale(maxInt, scale);
            w.put<uint32_t>(sec + 60, 6 * n);
            for (int k = 0; k < 3; ++k) {
                w.put(sec + 64 + 4 * k, scale[k]);
                w.put(sec + 76 + 4 * k, r.lo[k]);
            }
            std::vector<std::vector<Quat>> dec(B, std::vector<Quat>(n));
            for (uint32_t a = 0; a < B; ++a)
                for (uint32_t k = 0; k < n; ++k) {
                    float v[3], dv[3];
                    tanQuarter(keys[a][k], v);
                    uint16_t q[3];
                    for (int e = 0; e < 3; ++e) {
                        q[e] = uint16_t(quantise(v[e], r.lo[e], scale[e], maxInt[e]));
                        dv[e] = r.lo[e] + scale[e] * float(q[e]);
                    }
                    bool negative = keys[a][k].w < 0;
                    // The list holds key indices within a section, so an entry turns over that key
                    // in every section and for every wavelet rotation channel.
                    if (std::find(spec.flippedQuatKeys.begin(), spec.flippedQuatKeys.end(), a) !=
                        spec.flippedQuatKeys.end())
                        negative = !negative;
                    q[0] = uint16_t(q[0] | (negative ? 0x8000 : 0));
                    // The decoded key takes the stored sign, flipped or not, so the residuals
                    // below are measured from the quaternion that the written bits describe.
                    dec[a][k] = fromTanQuarter(dv, negative ? -1.0f : 1.0f);
                    for (uint16_t x : q)
                        w.push(x);
                }
            const size_t offsetsAt = w.reserve(4 * B);
            Residuals res(B ? B - 1 : 0, std::vector<std::array<float, 24>>(n));
            for (uint32_t a = 0; a + 1 < B; ++a)
                for (uint32_t k = 0; k < n; ++k) {
                    const Quat q0 = dec[a][k], q1 = dec[a + 1][k];
                    // The same for all eight frames of the interval, so it is computed once and
                    // passed to each fastSlerp call.
                    const float d = q0.dot(q1);
                    for (int i = 1; i <= 8; ++i) {
                        // The interpolation the decoder makes (keys in one
                        // hemisphere), and the rotation that takes it to
                        // the frame's value.
                        const Quat base = QVP::Quat::fastSlerp(q0, q1, float(i) / 9.0f, d);
                        const Quat target = spec.quat(quatWavelet[k], frameTime(9 * a + uint32_t(i)));
                        float v[3];
                        // The correction is applied from the left: for a unit base, (target *
                        // conj(base)) * base gives target again. Swapping the factors would store
                        // a different rotation. tanQuarter drops the sign, so target is recovered
                        // up to negation.
                        tanQuarter(target * conj(base), v);
                        for (int e = 0; e < 3; ++e)
                            res[a][k][size_t(3 * (i - 1) + e)] = v[e];
                    }
                }
            const float residual = writeWavelet(w, res, n, B, spec.coefficientBits, offsetsAt);
            const float keyHalfStep = std::max({scale[0], scale[1], scale[2]}) / 2;
            // A key can be off by half a step in each of three components, so its vector by
            // sqrt(3) times that; a half step of 0.001 gives about 0.00346 after doubling. The
            // residual is already a vector length and is only doubled.
            b.quat = std::max({b.quat, 2.0f * std::sqrt(3.0f) * keyHalfStep, 2.0f * residual});
        }
        w.align(4);
        // Patches the size left at 0 in the section table. It is taken after the alignment, so it
        // includes the padding.
        w.put<uint32_t>(52 + 8 * si + 4, uint32_t(w.b.size() - sec));
    }

    if (spec.trajectory) {
        const size_t t = w.align(128);
        w.reserve(100);
        const uint32_t F = spec.trajectoryFrames;
        w.put<float>(t + 16, spec.fps);
        Range rp, rq;
        std::vector<Quat> qs(F);
        for (uint32_t f = 0; f < F; ++f) {
            const Vector3 p = spec.trajectoryPos(float(f) * dt);
            const float v[3] = {p.x, p.y, p.z};
            rp.add(v);
            // Kept for the second pass, so the rotation function runs once per frame, while
            // trajectoryPos is called again when the keys are written and must repeat its values.
            qs[f] = spec.trajectoryQuat(float(f) * dt);
            float tq[3];
            tanQuarter(qs[f], tq);
            rq.add(tq);
        }
        // Rotations use the full 16 bits in x as well, unlike the section keys: no sign is stored,
        // so q and -q are written alike.
        const uint32_t pMax[3] = {2047, 2047, 1023}, qMax[3] = {65535, 65535, 65535};
        float ps[3], qsc[3];
        rp.scale(pMax, ps);
        rq.scale(qMax, qsc);
        for (int k = 0; k < 3; ++k) {
            w.put(t + 20 + 4 * k, ps[k]);
            w.put(t + 36 + 4 * k, rp.lo[k]);
            w.put(t + 60 + 4 * k, qsc[k]);
            w.put(t + 76 + 4 * k, rq.lo[k]);
        }
        w.put<uint32_t>(t + 52, F);
        w.put<uint32_t>(t + 92, F);
        for (uint32_t f = 0; f < F; ++f) {
            const Vector3 p = spec.trajectoryPos(float(f) * dt);
            const float v[3] = {p.x, p.y, p.z};
            uint32_t q[3];
            for (int e = 0; e < 3; ++e)
                q[e] = quantise(v[e], rp.lo[e], ps[e], pMax[e]);
            w.push<uint32_t>(q[0] << 21 | q[1] << 10 | q[2]);
        }
        // Rotations follow as a separate block after all positions, not interleaved by frame.
        for (uint32_t f = 0; f < F; ++f) {
            float v[3];
            tanQuarter(qs[f], v);
            for (int e = 0; e < 3; ++e)
                w.push<uint16_t>(uint16_t(quantise(v[e], rq.lo[e], qsc[e], qMax[e])));
        }
        w.align(4);
    }
    if (bounds)
        *bounds = b;
    return w.b;
}

} // namespace kxtest
