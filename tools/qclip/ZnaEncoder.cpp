/*
 * Packs the transforms of a clip into one block of bytes: a header, the channels that never
 * change, sections of consecutive frames for the others and, if given, the root trajectory. Values
 * are stored as small integers over a measured range: Range collects the extremes, scale turns
 * them into a step, and quantise counts steps from the low end. Rotations first become
 * three-component vectors through tanQuarter. All places in the block are byte offsets, so the
 * buffer may grow while it is filled. The result and its error bounds are built in a local clip
 * and handed over only on success.
 */
#include "ZnaEncoder.h"

#include "ByteWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qclip {

namespace {

using QVP::Quat;
using QVP::Vector3;

// Close to 2/255, so the bytes 0 to 255 span -1 to 1, the range of a tanQuarter component.
constexpr float kMeanByteScale = 0.00784313772f;

using Writer = ByteWriter;

Quat conj(const Quat& q) { return Quat(-q.x, -q.y, -q.z, q.w); }

// The tangent of a quarter angle times the axis, from the hemisphere w >= 0
// so its length stays at most 1.
void tanQuarter(Quat q, float v[3])
{
    // q and -q are the same rotation, and choosing w >= 0 keeps the divisor at 1 or more. The
    // input must be of unit length. A quarter turn about z, (0, 0, 0.7071, 0.7071), gives 0.7071 /
    // 1.7071 = 0.4142, the tangent of 22.5 degrees.
    if (q.w < 0) q = Quat(-q.x, -q.y, -q.z, -q.w);
    const float f = 1.0f / (1.0f + q.w);
    v[0] = q.x * f;
    v[1] = q.y * f;
    v[2] = q.z * f;
}

// offset/scale over [lo, hi] for a field of `steps` steps; scale 0 for a flat range.
struct Range {
    float lo = 0, hi = 0;
    bool any = false;
    void add(float v)
    {
        // The first value sets both ends, so the initial zeros never widen the range: 5 and 7 give
        // 5 to 7, not 0 to 7.
        if (!any) {
            lo = hi = v;
            any = true;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    float scale(float steps) const { return hi > lo ? (hi - lo) / steps : 0.0f; }
};

// Rounds to the nearest step: v 2.5 with offset 1 and scale 0.5 gives 3. A flat range has scale 0
// and gives 0, which decodes to the offset itself. The clamp stops a rounding excess from spilling
// into the neighbouring bits of a packed key.
uint32_t quantise(float v, float offset, float scale, uint32_t maxBits)
{
    if (scale == 0.0f) return 0;
    const float q = std::round((v - offset) / scale);
    return uint32_t(std::clamp(q, 0.0f, float(maxBits)));
}

bool sameVec(const Vector3& a, const Vector3& b, float tol)
{
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

bool sameQuat(const Quat& a, const Quat& b, float tol)
{
    // Flips b when the two lie in opposite hemispheres, as q and -q must count as equal.
    const float s = a.dot(b) < 0 ? -1.0f : 1.0f;
    return std::fabs(a.x - s * b.x) <= tol && std::fabs(a.y - s * b.y) <= tol && std::fabs(a.z - s * b.z) <= tol &&
           std::fabs(a.w - s * b.w) <= tol;
}

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const Quat& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Worst quaternion component error of a rotation vector quantised with
// per-component steps: the map from vector to quaternion stretches by at most 2.
float quatBound(const float scale[3])
{
    // Rounding is off by at most half a step per component; the length of those half steps,
    // doubled for the stretch, is the bound, with a little added for float error.
    return 2.0f * 0.5f * std::sqrt(scale[0] * scale[0] + scale[1] * scale[1] + scale[2] * scale[2]) + 1e-6f;
}

} // namespace

bool encodeZNA(const Tracks& tr, const ZnaOptions& opt, ZnaClip& clip, std::string& error)
{
    const uint32_t N = tr.numFrames, C = tr.numChannels;
    if (N < 2) {
        error = "a clip needs at least two frames";
        return false;
    }
    if (C > 0xFFFF) {
        error = "more than 65535 channels";
        return false;
    }
    if (tr.positions.size() != size_t(N) * C || tr.orientations.size() != size_t(N) * C) {
        error = "the transform tables do not hold frames × channels entries";
        return false;
    }
    const bool hasTrajectory = !tr.trajectoryPositions.empty() || !tr.trajectoryOrientations.empty();
    if (hasTrajectory && (tr.trajectoryPositions.size() != N || tr.trajectoryOrientations.size() != N || N > 0xFFFF)) {
        error = "the trajectory does not hold one transform per frame";
        return false;
    }
    if (!(tr.sampleFrequency > 0.0f) || !std::isfinite(tr.sampleFrequency)) {
        error = "the sample frequency must be positive";
        return false;
    }
    // A NaN would pass through the clamp in quantise, and converting it to an integer is
    // undefined.
    for (const Vector3& v : tr.positions)
        if (!finite(v)) {
            error = "a position is not finite";
            return false;
        }
    for (const Quat& q : tr.orientations)
        if (!finite(q)) {
            error = "an orientation is not finite";
            return false;
        }
    // A section holds up to K + 1 frames, since it shares its last frame with the next one. The
    // upper limit 0xFFFE keeps that count within its 16-bit field.
    const uint32_t K = std::clamp<uint32_t>(opt.framesPerSection, 1, 0xFFFE);

    ZnaClip out;
    auto P = [&](uint32_t f, uint32_t c) -> const Vector3& { return tr.positions[size_t(f) * C + c]; };
    auto Q = [&](uint32_t f, uint32_t c) -> const Quat& { return tr.orientations[size_t(f) * C + c]; };
    for (uint32_t c = 0; c < C; ++c) {
        bool constPos = true, constQuat = true;
        for (uint32_t f = 1; f < N; ++f) {
            // Each frame is compared with frame 0, not with the one before, so a slow drift still
            // adds up to a change.
            constPos = constPos && sameVec(P(f, c), P(0, c), opt.constantTolerance);
            constQuat = constQuat && sameQuat(Q(f, c), Q(0, c), opt.constantTolerance);
        }
        (constPos ? out.unchangingPos : out.sampledPos).push_back(uint16_t(c));
        (constQuat ? out.unchangingQuat : out.sampledQuat).push_back(uint16_t(c));
    }
    // A sampled channel's place in its list is stored in one byte further down, so 255 is the
    // highest index possible.
    if (out.sampledPos.size() > 256 || out.sampledQuat.size() > 256) {
        error = "more than 256 sampled channels of one kind";
        return false;
    }
    const uint32_t Pu = uint32_t(out.unchangingPos.size()), Qu = uint32_t(out.unchangingQuat.size());
    const uint32_t Ps = uint32_t(out.sampledPos.size()), Qs = uint32_t(out.sampledQuat.size());
    // Rounds (N - 1) / K up, counting intervals rather than frames. With N = 31 and K = 10 it is
    // 39 / 10 = 3: frames 0 to 10, 10 to 20 and 20 to 30. With N = 32 a fourth section holds
    // frames 30 and 31.
    const uint32_t S = (N - 1 + K - 1) / K;

    Writer w;
    w.reserve(52);
    const size_t infos = w.reserve(8u * S);
    const size_t refs = w.reserve(4u * S);
    // Time runs between frames, so 31 frames at 30 per second last 1 second.
    w.put<float>(16, float(N - 1) / tr.sampleFrequency);
    w.put<float>(20, tr.sampleFrequency);
    w.put<uint32_t>(24, C);
    w.put<uint32_t>(28, S);
    w.put<uint32_t>(32, uint32_t(infos));
    w.put<uint32_t>(40, uint32_t(refs));

    // Unchanging channels.
    const size_t csi = w.align(128);
    w.put<uint32_t>(36, uint32_t(csi));
    w.reserve(64);
    w.put<uint16_t>(csi + 2, uint16_t(Pu));
    w.put<uint16_t>(csi + 4, uint16_t(Qu));
    {
        Range r[3], rq[3];
        std::vector<float> vq(3u * Qu);
        for (uint32_t i = 0; i < Pu; ++i) {
            const Vector3& p = P(0, out.unchangingPos[i]);
            r[0].add(p.x), r[1].add(p.y), r[2].add(p.z);
        }
        for (uint32_t i = 0; i < Qu; ++i) {
            // The vectors are kept in vq because the range over all channels must be known before
            // the first one can be quantised.
            tanQuarter(Q(0, out.unchangingQuat[i]), &vq[3u * i]);
            for (int k = 0; k < 3; ++k) rq[k].add(vq[3u * i + k]);
        }
        float ps[3], qs[3];
        for (int k = 0; k < 3; ++k) {
            ps[k] = r[k].scale(65535.0f);
            qs[k] = rq[k].scale(65535.0f);
            // Low ends come before scales here; the trajectory block has them the other way round.
            w.put<float>(csi + 8 + 4 * k, r[k].lo);
            w.put<float>(csi + 20 + 4 * k, ps[k]);
            w.put<float>(csi + 32 + 4 * k, rq[k].lo);
            w.put<float>(csi + 44 + 4 * k, qs[k]);
            out.posErrorBound = std::max(out.posErrorBound, 0.5f * ps[k]);
        }
        out.quatErrorBound = std::max(out.quatErrorBound, quatBound(qs));
        const size_t pk = w.reserve(6u * Pu);
        for (uint32_t i = 0; i < Pu; ++i) {
            const Vector3& p = P(0, out.unchangingPos[i]);
            const float v[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k)
                w.put<uint16_t>(pk + 6u * i + 2 * k, uint16_t(quantise(v[k], r[k].lo, ps[k], 65535)));
        }
        // Each position takes 6 bytes, so an odd count ends 2 bytes off a multiple of 4.
        w.align(4);
        const size_t qk = w.reserve(6u * Qu);
        for (uint32_t i = 0; i < Qu; ++i)
            for (int k = 0; k < 3; ++k)
                w.put<uint16_t>(qk + 6u * i + 2 * k, uint16_t(quantise(vq[3u * i + k], rq[k].lo, qs[k], 65535)));
    }

    // Sections: section s holds frames sK .. min(sK + K, N - 1).
    for (uint32_t s = 0; s < S; ++s) {
        // The last section may be shorter, but first stays below N - 1, so it has at least two
        // frames.
        const uint32_t first = s * K, last = std::min(first + K, N - 1), F = last - first + 1;
        const size_t sec = w.align(128);
        w.put<uint32_t>(infos + 8u * s, first);
        w.put<uint32_t>(refs + 4u * s, uint32_t(sec));
        w.reserve(60);
        w.put<uint16_t>(sec + 2, uint16_t(F));
        // The header holds counts but no offsets to the arrays behind it, so their order and
        // padding are part of the format. Positions come first, then rotations, and a kind with no
        // sampled channels takes no space.
        w.put<uint16_t>(sec + 4, uint16_t(Ps));
        w.put<uint16_t>(sec + 6, uint16_t(Qs));
        w.put<uint16_t>(sec + 8, uint16_t(Ps));
        w.put<uint16_t>(sec + 10, uint16_t(Qs));

        if (Ps > 0) {
            // Channel means (middle of each channel's range), quantised to
            // bytes over the section's range of means.
            std::vector<float> mean(3u * Ps);
            Range mr[3];
            for (uint32_t i = 0; i < Ps; ++i) {
                Range cr[3];
                for (uint32_t f = first; f <= last; ++f) {
                    const Vector3& p = P(f, out.sampledPos[i]);
                    cr[0].add(p.x), cr[1].add(p.y), cr[2].add(p.z);
                }
                for (int k = 0; k < 3; ++k) {
                    // The middle of the range, not the average of the frames: the values 1, 1 and
                    // 3 give 2.
                    mean[3u * i + k] = 0.5f * (cr[k].lo + cr[k].hi);
                    mr[k].add(mean[3u * i + k]);
                }
            }
            float ms[3];
            for (int k = 0; k < 3; ++k) {
                ms[k] = mr[k].scale(255.0f);
                w.put<float>(sec + 12 + 4 * k, mr[k].lo);
                w.put<float>(sec + 24 + 4 * k, ms[k]);
            }
            const size_t recs = w.reserve(24u * Ps);
            const size_t data = w.reserve(6u * Ps);
            w.align(4);
            const size_t keys = w.reserve(size_t(F) * 4u * Ps);
            for (uint32_t i = 0; i < Ps; ++i) {
                float meanQ[3];
                for (int k = 0; k < 3; ++k) {
                    const uint32_t b = quantise(mean[3u * i + k], mr[k].lo, ms[k], 255);
                    w.put<uint8_t>(data + 6u * i + k, uint8_t(b));
                    // The index is the channel's place in sampledPos, not its channel number, and
                    // is repeated for each axis.
                    w.put<uint8_t>(data + 6u * i + 3 + k, uint8_t(i));
                    // Decodes the mean from its byte again. Offsets are measured from this value,
                    // so the rounding of the mean adds no error to the keys.
                    meanQ[k] = mr[k].lo + ms[k] * float(b);
                }
                Range rr[3];
                for (uint32_t f = first; f <= last; ++f) {
                    const Vector3& p = P(f, out.sampledPos[i]);
                    rr[0].add(p.x - meanQ[0]), rr[1].add(p.y - meanQ[1]), rr[2].add(p.z - meanQ[2]);
                }
                // The largest values of 11, 11 and 10 bits, which together fill one 32-bit key.
                const float steps[3] = {2047.0f, 2047.0f, 1023.0f};
                float sc[3];
                for (int k = 0; k < 3; ++k) {
                    sc[k] = rr[k].scale(steps[k]);
                    w.put<float>(recs + 24u * i + 4 * k, rr[k].lo);
                    w.put<float>(recs + 24u * i + 12 + 4 * k, sc[k]);
                    out.posErrorBound = std::max(out.posErrorBound, 0.5f * sc[k]);
                }
                for (uint32_t f = first; f <= last; ++f) {
                    const Vector3& p = P(f, out.sampledPos[i]);
                    const uint32_t x = quantise(p.x - meanQ[0], rr[0].lo, sc[0], 2047);
                    const uint32_t y = quantise(p.y - meanQ[1], rr[1].lo, sc[1], 2047);
                    const uint32_t z = quantise(p.z - meanQ[2], rr[2].lo, sc[2], 1023);
                    // Keys lie frame by frame, with all channels of a frame side by side. The
                    // steps x = 1, y = 2, z = 3 pack to 2097152 + 2048 + 3 = 2099203.
                    w.put<uint32_t>(keys + size_t(f - first) * 4u * Ps + 4u * i, (x << 21) | (y << 10) | z);
                }
            }
        }
        if (Qs > 0) {
            const size_t recs = w.reserve(24u * Qs);
            const size_t data = w.reserve(6u * Qs);
            w.align(4);
            // Pads each frame's keys to a multiple of 4 bytes: three channels need 18 bytes and
            // take 20.
            const uint32_t row = (6u * Qs + 3u) & ~3u;
            const size_t keys = w.reserve(size_t(F) * row);
            for (uint32_t i = 0; i < Qs; ++i) {
                const uint16_t c = out.sampledQuat[i];
                // The mean: the middle frame's rotation, quantised to bytes.
                float u[3];
                tanQuarter(Q((first + last) / 2, c), u);
                uint8_t mb[3];
                for (int k = 0; k < 3; ++k) {
                    // Maps -1 to 0 and 1 to 255. A component of 0.5 gives 191.25, stored as 191,
                    // which decodes to about 0.498.
                    mb[k] = uint8_t(std::clamp(std::round((u[k] + 1.0f) / kMeanByteScale), 0.0f, 255.0f));
                    w.put<uint8_t>(data + 6u * i + k, mb[k]);
                    w.put<uint8_t>(data + 6u * i + 3 + k, uint8_t(i));
                }
                float mu[3] = {float(mb[0]) * kMeanByteScale - 1.0f, float(mb[1]) * kMeanByteScale - 1.0f,
                               float(mb[2]) * kMeanByteScale - 1.0f};
                const float m = mu[0] * mu[0] + mu[1] * mu[1] + mu[2] * mu[2];
                // The inverse of tanQuarter. It gives a unit quaternion for any vector, so the
                // rounded mean is still a proper rotation.
                const Quat M(2 * mu[0] / (1 + m), 2 * mu[1] / (1 + m), 2 * mu[2] / (1 + m), (1 - m) / (1 + m));
                std::vector<float> v(3u * F);
                Range rr[3];
                for (uint32_t f = first; f <= last; ++f) {
                    // What remains of the frame's rotation once the mean is taken off from the
                    // left; M times it gives the frame back. Frames near the mean leave short
                    // vectors, so the ranges are narrow and the steps fine.
                    tanQuarter(conj(M) * Q(f, c), &v[3u * (f - first)]);
                    for (int k = 0; k < 3; ++k) rr[k].add(v[3u * (f - first) + k]);
                }
                float sc[3];
                for (int k = 0; k < 3; ++k) {
                    sc[k] = rr[k].scale(65535.0f);
                    w.put<float>(recs + 24u * i + 4 * k, rr[k].lo);
                    w.put<float>(recs + 24u * i + 12 + 4 * k, sc[k]);
                }
                out.quatErrorBound = std::max(out.quatErrorBound, quatBound(sc));
                for (uint32_t f = 0; f < F; ++f)
                    for (int k = 0; k < 3; ++k)
                        w.put<uint16_t>(keys + size_t(f) * row + 6u * i + 2 * k,
                                        uint16_t(quantise(v[3u * f + k], rr[k].lo, sc[k], 65535)));
            }
        }
        w.align(4);
        // The size includes the padding to 4 bytes but not the gap before the next 128-byte
        // boundary.
        w.put<uint32_t>(infos + 8u * s + 4, uint32_t(w.b.size() - sec));
    }

    if (hasTrajectory) {
        const size_t t = w.align(128);
        // Written only here, so the field stays 0 in a clip without a trajectory.
        w.put<uint32_t>(44, uint32_t(t));
        w.reserve(80);
        w.put<float>(t + 16, tr.sampleFrequency);
        w.put<uint16_t>(t + 20, uint16_t(N));
        w.put<uint8_t>(t + 22, 1);
        w.put<uint8_t>(t + 23, 1);
        // The trajectory is not cut into sections and has no means: one range per axis covers all
        // frames, so a long path gets coarser position steps.
        Range pr[3], qr[3];
        std::vector<float> v(3u * N);
        for (uint32_t f = 0; f < N; ++f) {
            const Vector3& p = tr.trajectoryPositions[f];
            pr[0].add(p.x), pr[1].add(p.y), pr[2].add(p.z);
            tanQuarter(tr.trajectoryOrientations[f], &v[3u * f]);
            for (int k = 0; k < 3; ++k) qr[k].add(v[3u * f + k]);
        }
        const float steps[3] = {2047.0f, 2047.0f, 1023.0f};
        float ps[3], qs[3];
        for (int k = 0; k < 3; ++k) {
            ps[k] = pr[k].scale(steps[k]);
            qs[k] = qr[k].scale(65535.0f);
            w.put<float>(t + 24 + 4 * k, ps[k]);
            w.put<float>(t + 36 + 4 * k, pr[k].lo);
            w.put<float>(t + 48 + 4 * k, qs[k]);
            w.put<float>(t + 60 + 4 * k, qr[k].lo);
            out.posErrorBound = std::max(out.posErrorBound, 0.5f * ps[k]);
        }
        out.quatErrorBound = std::max(out.quatErrorBound, quatBound(qs));
        const size_t pk = w.reserve(4u * N);
        for (uint32_t f = 0; f < N; ++f) {
            const Vector3& p = tr.trajectoryPositions[f];
            // The same 11, 11 and 10 bit packing as the section keys, here one word per frame.
            w.put<uint32_t>(pk + 4u * f, (quantise(p.x, pr[0].lo, ps[0], 2047) << 21) |
                                             (quantise(p.y, pr[1].lo, ps[1], 2047) << 10) |
                                             quantise(p.z, pr[2].lo, ps[2], 1023));
        }
        const size_t qk = w.reserve(6u * N);
        for (uint32_t f = 0; f < N; ++f)
            for (int k = 0; k < 3; ++k)
                w.put<uint16_t>(qk + 6u * f + 2 * k, uint16_t(quantise(v[3u * f + k], qr[k].lo, qs[k], 65535)));
    }
    w.align(4);
    out.bytes = std::move(w.b);
    clip = std::move(out);
    return true;
}

} // namespace qclip
