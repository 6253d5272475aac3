// Sampling clips and blending poses in the animation runtime, against plain
// glm code over uncompressed keys, in one run.
//
// Sampling: the same analytic motion of 30 and 60 bones (61 frames at 30
// fps) as a zna clip (quantised) and as glm arrays of positions and
// quaternions per frame, each sampled into a pose at times that move between
// keys every iteration. Each zna row reports "max_err" (largest position or quaternion component error against
// the analytic curve, measured once outside the timing) and "bytes_per_track_s"
// (clip bytes per bone track and second, a track being a bone's position or
// rotation). The glm row is the uncompressed baseline: its bytes are 28 per
// bone and frame.
//
// The znc row samples the same motion encoded by the test-side znc writer
// (aligned keys every ninth frame, wavelet residuals of 12 bits a subband),
// with the same two counters.
//
// Blending: 64 channels, interpolated rotations and positions, with
// KX::BlendOpsBase::interpQuatInterpPosPartial against a glm loop
// (glm::mix and glm::slerp); the two are compared once outside the timing.
#include "QVBuffer.h"
#include "QVVector3.h"
#include "KxZncWriter.h"
#include "ZnaEncoder.h"
#include "kxAnimSourceZNA.h"
#include "kxAnimSourceZNC.h"
#include "kxBlendOps.h"
#include "kxRigToAnimMap.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr float kFps = 30.0f;
constexpr uint32_t kFrames = 61;

QVP::Vector3 curvePos(uint32_t bone, float s)
{
    return QVP::Vector3(std::sin(s + 0.1f * bone), 0.2f * bone, std::cos(2 * s) * 0.5f, 0);
}

QVP::Quat curveQuat(uint32_t bone, float s)
{
    const float a = 0.5f * (s + 0.05f * bone);
    const float n = std::sqrt(1.0f + 4.0f + 9.0f);
    const float sn = std::sin(a) / n;
    return QVP::Quat(sn, 2 * sn, 3 * sn, std::cos(a));
}

struct Block {
    uint8_t* p = nullptr;
    explicit Block(size_t n)
    {
        p = static_cast<uint8_t*>(std::aligned_alloc(128, (n + 127) / 128 * 128));
        std::memset(p, 0, (n + 127) / 128 * 128);
    }
    ~Block() { std::free(p); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
};

struct ZnaSetup {
    qclip::ZnaClip encoded;
    Block clip;
    Block map;
    Block pose;
    KX::AnimSourceZNA* zna;
    QVP::DataBuffer* buffer;
    float maxErr = 0;

    explicit ZnaSetup(uint32_t bones)
        : encoded(encode(bones)), clip(encoded.bytes.size()),
          map(KX::RigToAnimMap::getMemoryRequirements(bones, bones).size),
          pose(QVP::DataBuffer::getPosQuatMemoryRequirements(bones).size)
    {
        std::memcpy(clip.p, encoded.bytes.data(), encoded.bytes.size());
        zna = reinterpret_cast<KX::AnimSourceZNA*>(clip.p);
        if (!zna->locate(uint32_t(encoded.bytes.size())))
            std::abort();
        QVP::Memory::Resource r{map.p, KX::RigToAnimMap::getMemoryRequirements(bones, bones)};
        KX::RigToAnimMap* m = KX::RigToAnimMap::init(r, bones, bones);
        for (uint32_t b = 0; b < bones; ++b)
            (void)m->setEntry(b, uint16_t(b), uint16_t(b));
        auto table = [&](bool quat, const std::vector<uint16_t>& channels) {
            std::vector<uint16_t> comp(channels.size());
            for (size_t i = 0; i < comp.size(); ++i)
                comp[i] = uint16_t(i);
            (void)(quat ? m->addCompToRigMapTableQuat(uint32_t(comp.size()), channels.data(), comp.data())
                        : m->addCompToRigMapTablePos(uint32_t(comp.size()), channels.data(), comp.data()));
        };
        table(false, encoded.unchangingPos);
        table(false, encoded.sampledPos);
        table(true, encoded.unchangingQuat);
        table(true, encoded.sampledQuat);
        buffer = QVP::DataBuffer::initPosQuat(
            QVP::Memory::Resource{pose.p, QVP::DataBuffer::getPosQuatMemoryRequirements(bones)}, bones);
        // Error against the analytic curve at every key.
        for (uint32_t f = 0; f < kFrames; ++f) {
            const float s = float(f) / kFps;
            zna->animComputeAtTime(s, nullptr, reinterpret_cast<KX::RigToAnimMap*>(map.p), 0, nullptr, buffer,
                                   nullptr);
            const auto* pos = static_cast<const QVP::Vector3*>(buffer->getElementData(0));
            const auto* rot = static_cast<const QVP::Quat*>(buffer->getElementData(1));
            for (uint32_t b = 0; b < bones; ++b) {
                const QVP::Vector3 p = curvePos(b, s);
                QVP::Quat q = curveQuat(b, s);
                if (q.dot(rot[b]) < 0)
                    q = QVP::Quat(-q.x, -q.y, -q.z, -q.w);
                maxErr = std::max({maxErr, std::fabs(p.x - pos[b].x), std::fabs(p.y - pos[b].y),
                                   std::fabs(p.z - pos[b].z), std::fabs(q.x - rot[b].x), std::fabs(q.y - rot[b].y),
                                   std::fabs(q.z - rot[b].z), std::fabs(q.w - rot[b].w)});
            }
        }
    }

    static qclip::ZnaClip encode(uint32_t bones)
    {
        qclip::Tracks t;
        t.sampleFrequency = kFps;
        t.numFrames = kFrames;
        t.numChannels = bones;
        for (uint32_t f = 0; f < kFrames; ++f)
            for (uint32_t b = 0; b < bones; ++b) {
                t.positions.push_back(curvePos(b, float(f) / kFps));
                t.orientations.push_back(curveQuat(b, float(f) / kFps));
            }
        qclip::ZnaClip c;
        std::string error;
        if (!qclip::encodeZNA(t, {}, c, error))
            std::abort();
        return c;
    }
};

void BM_SampleZNA(benchmark::State& state)
{
    const uint32_t bones = uint32_t(state.range(0));
    ZnaSetup z(bones);
    const auto* map = reinterpret_cast<const KX::RigToAnimMap*>(z.map.p);
    float time = 0.0f;
    for (auto _ : state) {
        z.zna->animComputeAtTime(time, nullptr, map, 0, nullptr, z.buffer, nullptr);
        benchmark::DoNotOptimize(z.buffer->getElementData(1));
        time += 0.0123f;
        if (time > 2.0f)
            time -= 2.0f;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * bones);
    state.counters["max_err"] = z.maxErr;
    state.counters["bytes_per_track_s"] = float(z.encoded.bytes.size()) / (2.0f * bones * 2.0f);
}
BENCHMARK(BM_SampleZNA)->Arg(30)->Arg(60);

struct ZncSetup {
    std::vector<uint8_t> bytes;
    Block clip;
    Block map;
    Block pose;
    KX::AnimSourceZNC* znc;
    QVP::DataBuffer* buffer;
    float maxErr = 0;

    explicit ZncSetup(uint32_t bones)
        : bytes(encode(bones)), clip(bytes.size()), map(KX::RigToAnimMap::getMemoryRequirements(bones, bones).size),
          pose(QVP::DataBuffer::getPosQuatMemoryRequirements(bones).size)
    {
        std::memcpy(clip.p, bytes.data(), bytes.size());
        znc = reinterpret_cast<KX::AnimSourceZNC*>(clip.p);
        if (!znc->locate(uint32_t(bytes.size())))
            std::abort();
        QVP::Memory::Resource r{map.p, KX::RigToAnimMap::getMemoryRequirements(bones, bones)};
        KX::RigToAnimMap* m = KX::RigToAnimMap::init(r, bones, bones);
        for (uint32_t b = 0; b < bones; ++b)
            (void)m->setEntry(b, uint16_t(b), uint16_t(b));
        buffer = QVP::DataBuffer::initPosQuat(
            QVP::Memory::Resource{pose.p, QVP::DataBuffer::getPosQuatMemoryRequirements(bones)}, bones);
        // Without a rig the stored rotations are the output's.
        for (uint32_t f = 0; f < kFrames; ++f) {
            const float s = float(f) / kFps;
            znc->animComputeAtTime(s, nullptr, m, 0, nullptr, buffer, nullptr);
            const auto* pos = static_cast<const QVP::Vector3*>(buffer->getElementData(0));
            const auto* rot = static_cast<const QVP::Quat*>(buffer->getElementData(1));
            for (uint32_t b = 0; b < bones; ++b) {
                const QVP::Vector3 p = curvePos(b, s);
                QVP::Quat q = curveQuat(b, s);
                if (q.dot(rot[b]) < 0)
                    q = QVP::Quat(-q.x, -q.y, -q.z, -q.w);
                maxErr = std::max({maxErr, std::fabs(p.x - pos[b].x), std::fabs(p.y - pos[b].y),
                                   std::fabs(p.z - pos[b].z), std::fabs(q.x - rot[b].x), std::fabs(q.y - rot[b].y),
                                   std::fabs(q.z - rot[b].z), std::fabs(q.w - rot[b].w)});
            }
        }
    }

    static std::vector<uint8_t> encode(uint32_t bones)
    {
        kxtest::ZncSpec spec;
        spec.fps = kFps;
        spec.duration = float(kFrames - 1) / kFps;
        spec.sections = {{0, (kFrames - 1 + 8) / 9 + 1}}; // aligned keys up to or past the last frame
        spec.channels.assign(bones, {true, true});
        spec.pos = curvePos;
        spec.quat = curveQuat;
        spec.rootRigChannel = 0xFFFF; // no channel takes the clip's root rotation
        return kxtest::writeZNC(spec);
    }
};

void BM_SampleZNC(benchmark::State& state)
{
    const uint32_t bones = uint32_t(state.range(0));
    ZncSetup z(bones);
    const auto* map = reinterpret_cast<const KX::RigToAnimMap*>(z.map.p);
    float time = 0.0f;
    for (auto _ : state) {
        z.znc->animComputeAtTime(time, nullptr, map, 0, nullptr, z.buffer, nullptr);
        benchmark::DoNotOptimize(z.buffer->getElementData(1));
        time += 0.0123f;
        if (time > 2.0f)
            time -= 2.0f;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * bones);
    state.counters["max_err"] = z.maxErr;
    state.counters["bytes_per_track_s"] = float(z.bytes.size()) / (2.0f * bones * 2.0f);
}
BENCHMARK(BM_SampleZNC)->Arg(30)->Arg(60);

void BM_SampleGlmKeys(benchmark::State& state)
{
    const uint32_t bones = uint32_t(state.range(0));
    std::vector<glm::vec3> pos(size_t(kFrames) * bones);
    std::vector<glm::quat> rot(size_t(kFrames) * bones);
    for (uint32_t f = 0; f < kFrames; ++f)
        for (uint32_t b = 0; b < bones; ++b) {
            const QVP::Vector3 p = curvePos(b, float(f) / kFps);
            const QVP::Quat q = curveQuat(b, float(f) / kFps);
            pos[size_t(f) * bones + b] = glm::vec3(p.x, p.y, p.z);
            rot[size_t(f) * bones + b] = glm::quat(q.w, q.x, q.y, q.z);
        }
    std::vector<glm::vec3> outPos(bones);
    std::vector<glm::quat> outRot(bones);
    float time = 0.0f;
    for (auto _ : state) {
        const float x = time * kFps;
        const uint32_t f = std::min(uint32_t(x), kFrames - 2);
        const float t = x - float(f);
        const glm::vec3* p0 = &pos[size_t(f) * bones];
        const glm::quat* q0 = &rot[size_t(f) * bones];
        for (uint32_t b = 0; b < bones; ++b) {
            outPos[b] = glm::mix(p0[b], p0[b + bones], t);
            outRot[b] = glm::slerp(q0[b], q0[b + bones], t);
        }
        benchmark::DoNotOptimize(outRot.data());
        time += 0.0123f;
        if (time > 2.0f)
            time -= 2.0f;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * bones);
    state.counters["bytes_per_track_s"] = float(28 * kFrames) / (2.0f * 2.0f);
}
BENCHMARK(BM_SampleGlmKeys)->Arg(30)->Arg(60);

constexpr uint32_t kBlendChannels = 64;

struct BlendSetup {
    Block a, b, out;
    QVP::DataBuffer *ba, *bb, *bo;
    BlendSetup()
        : a(QVP::DataBuffer::getPosQuatMemoryRequirements(kBlendChannels).size),
          b(QVP::DataBuffer::getPosQuatMemoryRequirements(kBlendChannels).size),
          out(QVP::DataBuffer::getPosQuatMemoryRequirements(kBlendChannels).size)
    {
        const QVP::Memory::Format f = QVP::DataBuffer::getPosQuatMemoryRequirements(kBlendChannels);
        ba = QVP::DataBuffer::initPosQuat(QVP::Memory::Resource{a.p, f}, kBlendChannels);
        bb = QVP::DataBuffer::initPosQuat(QVP::Memory::Resource{b.p, f}, kBlendChannels);
        bo = QVP::DataBuffer::initPosQuat(QVP::Memory::Resource{out.p, f}, kBlendChannels);
        for (uint32_t i = 0; i < kBlendChannels; ++i) {
            static_cast<QVP::Vector3*>(ba->getElementData(0))[i] = curvePos(i, 0.3f);
            static_cast<QVP::Vector3*>(bb->getElementData(0))[i] = curvePos(i, 1.1f);
            static_cast<QVP::Quat*>(ba->getElementData(1))[i] = curveQuat(i, 0.3f);
            static_cast<QVP::Quat*>(bb->getElementData(1))[i] = curveQuat(i, 1.1f);
        }
    }
};

void BM_BlendInterp64(benchmark::State& state)
{
    BlendSetup s;
    float w = 0.25f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KX::BlendOpsBase::interpQuatInterpPosPartial(s.bo, s.ba, s.bb, w));
        w = w > 0.9f ? 0.1f : w + 0.01f;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlendChannels);
}
BENCHMARK(BM_BlendInterp64);

void BM_BlendGlm64(benchmark::State& state)
{
    BlendSetup s;
    std::vector<glm::vec3> p0(kBlendChannels), p1(kBlendChannels), po(kBlendChannels);
    std::vector<glm::quat> q0(kBlendChannels), q1(kBlendChannels), qo(kBlendChannels);
    for (uint32_t i = 0; i < kBlendChannels; ++i) {
        const QVP::Vector3 a = curvePos(i, 0.3f), b = curvePos(i, 1.1f);
        const QVP::Quat qa = curveQuat(i, 0.3f), qb = curveQuat(i, 1.1f);
        p0[i] = glm::vec3(a.x, a.y, a.z);
        p1[i] = glm::vec3(b.x, b.y, b.z);
        q0[i] = glm::quat(qa.w, qa.x, qa.y, qa.z);
        q1[i] = glm::quat(qb.w, qb.x, qb.y, qb.z);
    }
    // Once, outside the timing: both sides agree.
    if (!KX::BlendOpsBase::interpQuatInterpPosPartial(s.bo, s.ba, s.bb, 0.4f))
        std::abort();
    float worst = 0;
    for (uint32_t i = 0; i < kBlendChannels; ++i) {
        const glm::quat g = glm::slerp(q0[i], q1[i], 0.4f);
        const QVP::Quat k = static_cast<const QVP::Quat*>(s.bo->getElementData(1))[i];
        worst = std::max({worst, std::fabs(g.x - k.x), std::fabs(g.y - k.y), std::fabs(g.z - k.z),
                          std::fabs(g.w - k.w)});
    }
    if (worst > 1e-3f) {
        std::fprintf(stderr, "blend results differ by %g\n", double(worst));
        std::abort();
    }
    float w = 0.25f;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kBlendChannels; ++i) {
            po[i] = glm::mix(p0[i], p1[i], w);
            qo[i] = glm::slerp(q0[i], q1[i], w);
        }
        benchmark::DoNotOptimize(qo.data());
        w = w > 0.9f ? 0.1f : w + 0.01f;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlendChannels);
    state.counters["max_err"] = worst;
}
BENCHMARK(BM_BlendGlm64);

} // namespace

BENCHMARK_MAIN();
