// Writing znb clips for the tests and the benchmarks, from the format's
// layout: bit-packed key streams, quantisation ranges and per-channel data,
// and a clip of sampled channels only for any number of bones. Free of the
// test framework so the benchmarks can use it.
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

namespace kxtest::znb {

using QVP::Quat;
using QVP::Vector3;

using Bytes = ByteWriter;

inline void tanQuarter(Quat q, float v[3])
{
    if (q.w < 0)
        q = Quat(-q.x, -q.y, -q.z, -q.w);
    v[0] = q.x / (1 + q.w);
    v[1] = q.y / (1 + q.w);
    v[2] = q.z / (1 + q.w);
}

inline Quat conj(const Quat& q) { return Quat(-q.x, -q.y, -q.z, q.w); }

inline Quat meanOfBytes(uint8_t b)
{
    const float v = float(b) * 0.00784313772f - 1.0f;
    const float k = 3 * v * v;
    return Quat(2 * v / (1 + k), 2 * v / (1 + k), 2 * v / (1 + k), (1 - k) / (1 + k));
}

// Writes fields least significant bit first into a record.
inline void putBits(std::vector<uint8_t>& b, size_t recordAt, uint32_t& bit, uint32_t value, uint32_t width)
{
    for (uint32_t i = 0; i < width; ++i, ++bit)
        if ((value >> i) & 1u)
            b[recordAt + bit / 8] |= uint8_t(1u << (bit % 8));
}

inline uint32_t quantise(float v, float lo, float hi, uint32_t bits)
{
    if (hi <= lo || bits == 0)
        return 0;
    return uint32_t(std::lround((v - lo) / (hi - lo) * float((1u << bits) - 1)));
}

// One kind: a range over all values, then per-channel data for one channel.
struct Kind {
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    void add(const float v[3])
    {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    }
    void writeRange(Bytes& w) const
    {
        const size_t at = w.reserve(24);
        for (int k = 0; k < 3; ++k) {
            w.put(at + 4 * k, lo[k]);
            w.put(at + 12 + 4 * k, hi[k]);
        }
    }
};

inline void writeData(Bytes& w, uint8_t bits, uint8_t mean)
{
    const size_t at = w.reserve(9);
    for (int k = 0; k < 3; ++k) {
        w.b[at + k] = bits;
        w.b[at + 3 + k] = mean;
        w.b[at + 6 + k] = 0;
    }
}

inline void writeStream(Bytes& w, const std::vector<std::array<float, 3>>& records, const Kind& kind, uint32_t bits,
                        uint32_t stride)
{
    w.align(4);
    const size_t at = w.reserve(records.size() * stride);
    for (size_t r = 0; r < records.size(); ++r) {
        uint32_t bit = 0;
        for (int k = 0; k < 3; ++k)
            putBits(w.b, at + r * stride, bit, quantise(records[r][size_t(k)], kind.lo[k], kind.hi[k], bits), bits);
    }
}

constexpr uint8_t kMeanByte = 128;

// A clip whose channels are all sampled, positions and rotations alike:
// channel c's x, y, z use quantisation range c of their kind in each
// section, positions 11, 11 and 10 bits and rotations 16 bits a component
// (the bit budget of a zna key). Rotations are stored around the mean of
// byte kMeanByte, in the storage space (a caller without a rig gets them
// back as they are). Sections of framesPerSection frames (0: one section)
// repeat their boundary frame, so a section's last interval needs nothing
// of the next.
struct SampledSpec {
    uint32_t channels = 1;
    uint32_t frames = 2;
    float fps = 30.0f;
    uint32_t framesPerSection = 0;
    std::function<Vector3(uint32_t, float)> pos;
    std::function<Quat(uint32_t, float)> quat;
};

struct SampledClip {
    std::vector<uint8_t> bytes;
    // The largest error quantisation gives a decoded key: half a step of
    // the coarsest range for a position component, and that of a rotation
    // vector carried through to a quaternion component.
    float posErrorBound = 0;
    float quatErrorBound = 0;
};

inline SampledClip writeSampledZNB(const SampledSpec& spec)
{
    const uint32_t N = spec.channels, F = spec.frames;
    const uint32_t L = spec.framesPerSection ? spec.framesPerSection : F - 1;
    const uint32_t S = (F - 1 + L - 1) / L;
    const uint32_t posBits[3] = {11, 11, 10}, quatBits[3] = {16, 16, 16};
    SampledClip out;
    Bytes w;
    w.reserve(52);
    w.put<float>(16, float(F - 1) / spec.fps);
    w.put<float>(20, spec.fps);
    w.put<uint32_t>(24, N);
    w.put<uint32_t>(28, S);
    w.put<uint32_t>(32, 52);
    w.reserve(8 * S);
    const size_t refs = w.b.size();
    w.put<uint32_t>(40, uint32_t(refs));
    w.reserve(4 * S);
    // Channel-set record: nothing unchanging.
    const size_t csr = w.align(128);
    w.put<uint32_t>(36, uint32_t(csr));
    w.reserve(80);
    w.put(csr, Quat::identity());
    w.put<uint16_t>(csr + 16, 0xFFFF); // no rig channel takes a stored root rotation

    const Quat mean = meanOfBytes(kMeanByte);
    for (uint32_t si = 0; si < S; ++si) {
        const uint32_t first = si * L, n = std::min(first + L, F - 1) - first + 1;
        const size_t sec = w.align(128);
        w.put<uint32_t>(52 + 8 * si, first);
        w.put<uint32_t>(refs + 4 * si, uint32_t(sec));
        w.reserve(156);
        const uint32_t posRecord = (N * 32 + 7) / 8, quatRecord = (N * 48 + 7) / 8;
        const uint16_t header[] = {uint16_t(first),
                                   uint16_t(n),
                                   uint16_t(N),
                                   uint16_t(N),
                                   0,
                                   0,
                                   0,
                                   uint16_t(posRecord),
                                   uint16_t(quatRecord),
                                   0,
                                   0,
                                   0,
                                   0,
                                   uint16_t(N),
                                   uint16_t(N),
                                   0,
                                   0,
                                   0};
        std::memcpy(w.b.data() + sec + 4, header, sizeof(header));

        // values[frame][channel] of one kind, then its ranges, data and
        // stream; the largest half step of its ranges comes back.
        auto kind = [&](const std::vector<std::vector<std::array<float, 3>>>& values, const uint32_t bits[3],
                        uint8_t meanByte, uint32_t record) {
            std::vector<Kind> ranges(N);
            for (const auto& frame : values)
                for (uint32_t c = 0; c < N; ++c)
                    ranges[c].add(frame[c].data());
            w.align(4);
            float halfStep = 0;
            for (const Kind& k : ranges) {
                k.writeRange(w);
                for (int e = 0; e < 3; ++e)
                    halfStep = std::max(halfStep, (k.hi[e] - k.lo[e]) / float((1u << bits[e]) - 1) / 2);
            }
            for (uint32_t c = 0; c < N; ++c) {
                const size_t at = w.reserve(9);
                for (int k = 0; k < 3; ++k) {
                    w.b[at + size_t(k)] = uint8_t(bits[k]);
                    w.b[at + 3 + size_t(k)] = meanByte;
                    w.b[at + 6 + size_t(k)] = uint8_t(c);
                }
            }
            w.align(4);
            const size_t at = w.reserve(size_t(n) * record);
            for (uint32_t f = 0; f < n; ++f) {
                uint32_t bit = 0;
                for (uint32_t c = 0; c < N; ++c)
                    for (int k = 0; k < 3; ++k)
                        putBits(w.b, at + size_t(f) * record, bit,
                                quantise(values[f][c][size_t(k)], ranges[c].lo[k], ranges[c].hi[k], bits[k]), bits[k]);
            }
            return halfStep;
        };
        std::vector<std::vector<std::array<float, 3>>> values(n, std::vector<std::array<float, 3>>(N));
        for (uint32_t f = 0; f < n; ++f)
            for (uint32_t c = 0; c < N; ++c) {
                const Vector3 p = spec.pos(c, float(first + f) / spec.fps);
                values[f][c] = {p.x, p.y, p.z};
            }
        // The section's mean range is zero: positions have no mean.
        out.posErrorBound = std::max(out.posErrorBound, kind(values, posBits, 0, posRecord));
        for (uint32_t f = 0; f < n; ++f)
            for (uint32_t c = 0; c < N; ++c)
                tanQuarter(conj(mean) * spec.quat(c, float(first + f) / spec.fps), values[f][c].data());
        // A quaternion moves at most twice as far as its rotation vector.
        const float vecHalfStep = kind(values, quatBits, kMeanByte, quatRecord);
        out.quatErrorBound = std::max(out.quatErrorBound, 2.0f * std::sqrt(3.0f) * vecHalfStep);
        w.align(4);
        w.put<uint32_t>(52 + 8 * si + 4, uint32_t(w.b.size() - sec));
    }
    out.bytes = std::move(w.b);
    return out;
}

} // namespace kxtest::znb
