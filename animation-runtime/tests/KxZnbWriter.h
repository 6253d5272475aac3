// The znb fixture clip for the tests, written from the format's layout:
// one section of 21 frames and 3 knots; channel 0 sampled, 1 unchanging
// position and spline rotation, 2 spline position and unchanging rotation;
// a chain rig of four bones and the map that drives rig channels 1..3.
#pragma once

#include "KxClipFixtures.h"
#include "KxZnbEncoding.h"

#include "kxRig.h"
#include "kxRigToAnimMap.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace kxtest::znb {

using QVP::Quat;
using QVP::Vector3;

constexpr float kFps = 20.0f;
constexpr uint32_t kFrames = 21; // 1 s
constexpr uint16_t kKnots[] = {0, 10, 20};
constexpr uint32_t K = 3;

inline Vector3 sampledPos(float s) { return Vector3(std::sin(2 * s), 0.5f * s, -s * s, 0); }
inline Quat sampledRot(float s) { return kxtest::axisAngle(1, 0, 0, 1.2f * s); }
const Quat kSplineRot[K] = {kxtest::axisAngle(0, 0, 1, 0.2f), kxtest::axisAngle(0, 1, 1, 0.9f),
                            kxtest::axisAngle(1, 1, 0, 0.4f)};
const Vector3 kSplineKeys[K] = {Vector3(0, 0, 0), Vector3(1, 2, 0), Vector3(2, 0, 1)};
const Vector3 kTangent1[K - 1] = {Vector3(0.3f, 0.5f, 0), Vector3(1.3f, 2.2f, 0.1f)};
const Vector3 kTangent2[K - 1] = {Vector3(0.7f, 1.8f, 0), Vector3(1.8f, 0.2f, 0.9f)};
const Vector3 kStillPos(0, 1, 0);
const Quat kStillRot = kxtest::axisAngle(0, 1, 0, 0.3f);

// The fixture clip, written from the layout: one section of 21 frames and 3
// knots; channel 0 sampled, 1 unchanging position and spline rotation, 2
// spline position and unchanging rotation. Rotations of animated channels
// are stored in character space.
inline std::vector<uint8_t> writeZNB()
{
    Bytes w;
    w.reserve(52);
    w.put<float>(16, float(kFrames - 1) / kFps);
    w.put<float>(20, kFps);
    w.put<uint32_t>(24, 3);
    w.put<uint32_t>(28, 1);
    w.put<uint32_t>(32, 52);
    w.reserve(8);
    w.put<uint32_t>(40, 60);
    w.reserve(4);
    // Channel-set record.
    const size_t csr = w.align(128);
    w.put<uint32_t>(36, uint32_t(csr));
    w.reserve(80);
    w.put(csr, Quat::identity());
    w.put<uint16_t>(csr + 16, 0);
    w.put<uint16_t>(csr + 20, 1);
    w.put<uint16_t>(csr + 22, 1);
    float still[3];
    tanQuarter(kStillRot, still);
    // Flat ranges of one value: every key decodes to the minimum.
    for (int k = 0; k < 3; ++k) {
        const float p[3] = {kStillPos.x, kStillPos.y, kStillPos.z};
        w.put(csr + 24 + 4 * k, p[k]);
        w.put(csr + 36 + 4 * k, p[k]);
        w.put(csr + 48 + 4 * k, still[k]);
        w.put(csr + 60 + 4 * k, still[k]);
    }
    w.reserve(6);
    w.align(4);
    w.reserve(6);

    const size_t sec = w.align(128);
    w.put<uint32_t>(60, uint32_t(sec));
    w.reserve(156);
    const uint16_t header[] = {0, kFrames, 1, 1, K, 1, 1, 5, 6, 6, 1, 6, 1, 1, 1, 1, 1, 1};
    std::memcpy(w.b.data() + sec + 4, header, sizeof(header));
    // Mean ranges are all zero: position and tangent means add nothing.

    std::vector<std::array<float, 3>> rec;
    Kind kind;
    // Sampled positions, 12 bits a component.
    for (uint32_t f = 0; f < kFrames; ++f) {
        const Vector3 p = sampledPos(float(f) / kFps);
        rec.push_back({p.x, p.y, p.z});
        kind.add(rec.back().data());
    }
    w.align(4);
    kind.writeRange(w);
    writeData(w, 12, 0);
    writeStream(w, rec, kind, 12, 5);
    // Sampled rotations around the mean, 16 bits.
    rec.clear();
    kind = Kind();
    const Quat mean = meanOfBytes(kMeanByte);
    for (uint32_t f = 0; f < kFrames; ++f) {
        float v[3];
        tanQuarter(conj(mean) * sampledRot(float(f) / kFps), v);
        rec.push_back({v[0], v[1], v[2]});
        kind.add(v);
    }
    w.align(4);
    kind.writeRange(w);
    writeData(w, 16, kMeanByte);
    writeStream(w, rec, kind, 16, 6);
    // Knots.
    w.align(4);
    for (uint16_t k : kKnots)
        w.put(w.reserve(2), k);
    // Spline positions: keys, first tangents, second tangents.
    rec.clear();
    kind = Kind();
    for (const Vector3& p : kSplineKeys)
        rec.push_back({p.x, p.y, p.z});
    for (const Vector3& p : kTangent1)
        rec.push_back({p.x, p.y, p.z});
    for (const Vector3& p : kTangent2)
        rec.push_back({p.x, p.y, p.z});
    for (const auto& r : rec)
        kind.add(r.data());
    w.align(4);
    kind.writeRange(w);
    writeData(w, 16, 0);
    writeStream(w, rec, kind, 16, 6);
    // Spline rotations: keys around the mean with their sign bits, zero tangents.
    rec.clear();
    kind = Kind();
    std::vector<uint8_t> signBits;
    for (const Quat& q : kSplineRot) {
        Quat s = conj(mean) * q;
        signBits.push_back(s.w < 0 ? 1 : 0);
        float v[3];
        tanQuarter(s, v);
        rec.push_back({v[0], v[1], v[2]});
        kind.add(v);
    }
    w.align(4);
    kind.writeRange(w);
    writeData(w, 16, kMeanByte);
    w.align(4);
    for (uint8_t s : signBits)
        w.b[w.reserve(1)] = s;
    writeStream(w, rec, kind, 16, 6);
    w.align(4);
    Kind zero;
    const float z[3] = {0, 0, 0};
    zero.add(z);
    zero.writeRange(w);
    writeData(w, 0, 0);
    w.align(4);
    w.reserve(2 * (K - 1));
    w.align(4);
    w.put<uint32_t>(56, uint32_t(w.b.size() - sec));
    return w.b;
}

inline AlignedBlock chainRig()
{
    static const char* const names[] = {"root", "b1", "b2", "b3"};
    static const uint32_t parents[] = {KX::AnimRigDef::kNoParent, 0, 1, 0};
    const QVP::Memory::Format f = KX::AnimRigDef::getMemoryRequirements(4, names);
    AlignedBlock b(nullptr, f.size);
    QVP::Memory::Resource r{b.data(), f};
    EXPECT_NE(KX::AnimRigDef::init(r, 4, parents, names, 0, 0), nullptr);
    return b;
}

inline AlignedBlock znbMap()
{
    const QVP::Memory::Format f = KX::RigToAnimMap::getMemoryRequirements(3, 4);
    AlignedBlock b(nullptr, f.size);
    QVP::Memory::Resource r{b.data(), f};
    KX::RigToAnimMap* m = KX::RigToAnimMap::init(r, 3, 4);
    for (uint16_t c = 0; c < 3; ++c)
        EXPECT_TRUE(m->setEntry(c, uint16_t(c + 1), c));
    const uint16_t zero[] = {0}, r1[] = {1}, r2[] = {2}, r3[] = {3};
    EXPECT_TRUE(m->addCompToRigMapTablePos(1, r2, zero));
    EXPECT_TRUE(m->addCompToRigMapTablePos(1, r1, zero));
    EXPECT_TRUE(m->addCompToRigMapTablePos(1, r3, zero));
    EXPECT_TRUE(m->addCompToRigMapTableQuat(1, r3, zero));
    EXPECT_TRUE(m->addCompToRigMapTableQuat(1, r1, zero));
    EXPECT_TRUE(m->addCompToRigMapTableQuat(1, r2, zero));
    return b;
}

// Appends a znb trajectory record (the zna layout) of frames keys sampled
// from the two functions and points the clip's offset 44 at it.
inline void appendTrajectory(std::vector<uint8_t>& clip, uint32_t frames, float fps, Vector3 (*pos)(float),
                             Quat (*rot)(float))
{
    clip.resize((clip.size() + 15) / 16 * 16, 0);
    const uint32_t at = uint32_t(clip.size());
    clip.resize(at + 80 + 4 * frames + 6 * frames, 0);
    auto put = [&](size_t off, const auto& v) { std::memcpy(clip.data() + off, &v, sizeof(v)); };
    put(44, at);
    put(at + 16, fps);
    put(at + 20, uint16_t(frames));
    clip[at + 22] = 1;
    clip[at + 23] = 1;
    float lo[6] = {1e9f, 1e9f, 1e9f, 1e9f, 1e9f, 1e9f}, hi[6] = {-1e9f, -1e9f, -1e9f, -1e9f, -1e9f, -1e9f};
    std::vector<std::array<float, 6>> v(frames);
    for (uint32_t f = 0; f < frames; ++f) {
        const Vector3 p = pos(float(f) / fps);
        float t[3];
        tanQuarter(rot(float(f) / fps), t);
        v[f] = {p.x, p.y, p.z, t[0], t[1], t[2]};
        for (int k = 0; k < 6; ++k) {
            lo[k] = std::min(lo[k], v[f][size_t(k)]);
            hi[k] = std::max(hi[k], v[f][size_t(k)]);
        }
    }
    const float maxInt[6] = {2047, 2047, 1023, 65535, 65535, 65535};
    float scale[6];
    for (int k = 0; k < 6; ++k)
        scale[k] = hi[k] > lo[k] ? (hi[k] - lo[k]) / maxInt[k] : 0.0f;
    for (int k = 0; k < 3; ++k) {
        put(at + 24 + 4 * k, scale[k]);
        put(at + 36 + 4 * k, lo[k]);
        put(at + 48 + 4 * k, scale[3 + k]);
    }
    put(at + 60, lo[3]);
    put(at + 64, lo[4]);
    put(at + 68, lo[5]);
    auto q = [&](uint32_t f, int k) {
        return scale[k] == 0.0f ? 0u : uint32_t(std::lround((v[f][size_t(k)] - lo[k]) / scale[k]));
    };
    for (uint32_t f = 0; f < frames; ++f) {
        put(at + 80 + 4 * f, uint32_t(q(f, 0) << 21 | q(f, 1) << 10 | q(f, 2)));
        for (int k = 0; k < 3; ++k)
            put(at + 80 + 4 * frames + 6 * f + 2 * k, uint16_t(q(f, 3 + k)));
    }
}

} // namespace kxtest::znb
