// A znd clip of the analytic curves for the tests, written from the layout
// alone: channel set 0 has no keys (its defaults are its constant
// transform), the others a key per frame; sections of framesPerSection
// frames repeat their boundary frame. With a trajectory of the analytic root
// motion.
#pragma once

#include "KxByteWriter.h"
#include "KxClipFixtures.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kxtest::znd {

using QVP::Quat;
using QVP::Vector3;

constexpr float kFps = 30.0f;
constexpr uint32_t kFrames = 31; // 1 s
constexpr uint32_t kSets = 4;
constexpr uint32_t kRigChannels = kSets + 1;

using Bytes = kxtest::ByteWriter;

inline std::vector<uint8_t> writeZND(uint32_t framesPerSection)
{
    const uint32_t S = (kFrames - 1 + framesPerSection - 1) / framesPerSection;
    Bytes w;
    w.reserve(64);
    w.put<float>(16, float(kFrames - 1) / kFps);
    w.put<float>(20, kFps);
    w.put<uint32_t>(24, S);
    w.put<uint32_t>(36, kSets);
    w.put<uint32_t>(44, 1);
    const size_t infos = w.reserve(8 * S);
    w.align(16);
    w.reserve(4 * S);
    const size_t sets = w.align(128);
    w.reserve(32 * kSets);
    for (uint32_t c = 0; c < kSets; ++c) {
        w.put(sets + 32 * c, kxtest::curvePos(c, 0));
        w.put(sets + 32 * c + 16, kxtest::curveQuat(c, 0));
    }
    auto channelKeys = [&](size_t record, uint32_t first, uint32_t n, auto quatAt, auto posAt) {
        w.put<uint32_t>(record, n);
        w.put<uint32_t>(record + 8, n);
        w.align(16);
        for (uint32_t f = 0; f < n; ++f)
            w.put(w.reserve(16), quatAt(float(first + f) / kFps));
        w.align(16);
        for (uint32_t f = 0; f < n; ++f)
            w.put(w.reserve(16), posAt(float(first + f) / kFps));
    };
    for (uint32_t s = 0; s < S; ++s) {
        const uint32_t first = s * framesPerSection;
        const uint32_t n = std::min(first + framesPerSection, kFrames - 1) - first + 1;
        const size_t sec = w.align(128);
        w.put<uint32_t>(infos + 8 * s, first);
        w.reserve(16);
        w.put<uint32_t>(sec, kSets);
        const size_t records = w.reserve(16 * kSets);
        for (uint32_t c = 1; c < kSets; ++c)
            channelKeys(
                records + 16 * c, first, n, [c](float t) { return kxtest::curveQuat(c, t); },
                [c](float t) { return kxtest::curvePos(c, t); });
        w.put<uint32_t>(infos + 8 * s + 4, uint32_t(w.b.size() - sec));
    }
    const size_t traj = w.align(128);
    w.reserve(80);
    w.put<float>(traj + 16, kFps);
    w.put(traj + 32, Vector3(0, 0, 0, 0));
    w.put(traj + 48, Quat::identity());
    channelKeys(traj + 64, 0, kFrames, kxtest::trajectoryQuat, kxtest::trajectoryPos);
    return w.b;
}

} // namespace kxtest::znd
