// Sampling clips and blending poses in the animation runtime, against a
// third-party skeleton animation library and plain glm code over
// uncompressed keys, in one run.
//
// Sampling: the same analytic motion of 30 and 60 bones (61 frames at 30
// fps, 2 s) as a zna clip (the clip encoder), a znb clip of sampled channels
// and a znc clip (the tests' writers), each sampled into a pose at times that
// move between keys every iteration. Each clip row reports "max_err"
// (largest position or quaternion component error against the analytic
// curve at every key, measured once outside the timing) and
// "bytes_per_track_s" (clip bytes per bone track and second, a track being a
// bone's position or rotation). The zna and znb keys carry 80 bits a bone
// and frame (11/11/10-bit positions, 16-bit rotation components); znc keeps
// such keys every ninth frame and 12-bit wavelet residuals in between.
//
// Peers of the sampling rows:
// - Cal3D (Debian libcal3d12-dev; its rows are left out without it): the same keys at full precision in a core
//   animation of one track per bone, played as a cycle; a skeleton update is
//   the mixer's animation update and its skeleton update, which also turns
//   the local transforms into absolute ones through the hierarchy; the
//   BM_Sample*Absolute rows give the runtime's side that work too.
// - glm: positions and quaternions per frame, mixed and slerped between two
//   frames; its bytes are 28 per bone and frame.
// Before timing, every side's pose at one time between keys is checked once:
// as many bones as the clip, finite values, and close to the analytic motion,
// so the two sides of each pair compute the same poses.
//
// Blending: 64 channels, interpolated rotations and positions, with
// KX::BlendOpsBase::interpQuatInterpPosPartial against a glm loop
// (glm::mix and glm::slerp); the two are compared once outside the timing.
#include "KxZnbEncoding.h"
#include "KxZncWriter.h"
#include "QVBuffer.h"
#include "QVVector3.h"
#include "ZnaEncoder.h"
#include "kxAnimSourceZNA.h"
#include "kxAnimSourceZNB.h"
#include "kxAnimSourceZNC.h"
#include "kxBlendOps.h"
#include "kxManager.h"
#include "kxRigToAnimMap.h"

#include <benchmark/benchmark.h>

#if QOR_HAVE_CAL3D
#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>
#endif
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kFps = 30.0f;
constexpr uint32_t kFrames = 61;
constexpr float kDuration = float(kFrames - 1) / kFps;
constexpr float kStep = 0.0123f;    // time added per iteration
constexpr float kCheckTime = 0.71f; // between keys, for the check before timing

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

[[noreturn]] void fail(const char* what, const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n", what, why.c_str());
    std::abort();
}

// Largest component error of a pose against the analytic motion at time s.
float poseError(float s, uint32_t bones, const QVP::Vector3* pos, const QVP::Quat* rot)
{
    float worst = 0;
    for (uint32_t b = 0; b < bones; ++b) {
        const QVP::Vector3 p = curvePos(b, s);
        QVP::Quat q = curveQuat(b, s);
        if (q.dot(rot[b]) < 0) q = QVP::Quat(-q.x, -q.y, -q.z, -q.w);
        worst = std::max({worst, std::fabs(p.x - pos[b].x), std::fabs(p.y - pos[b].y), std::fabs(p.z - pos[b].z),
                          std::fabs(q.x - rot[b].x), std::fabs(q.y - rot[b].y), std::fabs(q.z - rot[b].z),
                          std::fabs(q.w - rot[b].w)});
    }
    return worst;
}

// The check each side passes once before its timing: the pose sampled at
// kCheckTime has the clip's bone count, is finite, and lies near the motion
// (within quantisation and the interpolation between keys).
void requireComparable(const char* what, uint32_t bones, const std::vector<QVP::Vector3>& pos,
                       const std::vector<QVP::Quat>& rot)
{
    if (pos.size() != bones || rot.size() != bones)
        fail(what, "pose of " + std::to_string(pos.size()) + " bones, clip of " + std::to_string(bones));
    for (uint32_t b = 0; b < bones; ++b)
        for (float v : {pos[b].x, pos[b].y, pos[b].z, rot[b].x, rot[b].y, rot[b].z, rot[b].w})
            if (!std::isfinite(v)) fail(what, "bone " + std::to_string(b) + " is not finite");
    const float err = poseError(kCheckTime, bones, pos.data(), rot.data());
    if (err > 1e-2f) fail(what, "pose differs from the motion by " + std::to_string(err));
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

// A clip of any format located in a block of its own, a map driving rig
// channel b from animation channel b (and the given compression tables),
// and a pose buffer.
struct ClipSetup {
    std::vector<uint8_t> bytes;
    uint32_t bones;
    Block clip, map, pose;
    const KX::AnimSourceBase* source = nullptr;
    const KX::RigToAnimMap* rigMap = nullptr;
    QVP::DataBuffer* buffer = nullptr;
    float maxErr = 0;

    ClipSetup(const char* what, std::vector<uint8_t> clipBytes, uint32_t numBones, KX::AnimLocateFn locate,
              const std::vector<std::vector<uint16_t>>& posTables, const std::vector<std::vector<uint16_t>>& quatTables)
        : bytes(std::move(clipBytes)), bones(numBones), clip(bytes.size()),
          map(KX::RigToAnimMap::getMemoryRequirements(numBones, numBones).size),
          pose(QVP::DataBuffer::getPosQuatMemoryRequirements(numBones).size)
    {
        std::memcpy(clip.p, bytes.data(), bytes.size());
        auto* s = reinterpret_cast<KX::AnimSourceBase*>(clip.p);
        if (!locate(s, uint32_t(bytes.size()))) fail(what, "the clip does not locate");
        source = s;
        QVP::Memory::Resource r{map.p, KX::RigToAnimMap::getMemoryRequirements(bones, bones)};
        KX::RigToAnimMap* m = KX::RigToAnimMap::init(r, bones, bones);
        for (uint32_t b = 0; b < bones; ++b) (void)m->setEntry(b, uint16_t(b), uint16_t(b));
        auto table = [&](bool quat, const std::vector<uint16_t>& channels) {
            std::vector<uint16_t> comp(channels.size());
            for (size_t i = 0; i < comp.size(); ++i) comp[i] = uint16_t(i);
            (void)(quat ? m->addCompToRigMapTableQuat(uint32_t(comp.size()), channels.data(), comp.data())
                        : m->addCompToRigMapTablePos(uint32_t(comp.size()), channels.data(), comp.data()));
        };
        for (const auto& t : posTables) table(false, t);
        for (const auto& t : quatTables) table(true, t);
        rigMap = m;
        buffer = QVP::DataBuffer::initPosQuat(
            QVP::Memory::Resource{pose.p, QVP::DataBuffer::getPosQuatMemoryRequirements(bones)}, bones);
        for (uint32_t f = 0; f < kFrames; ++f) {
            sampleAt(float(f) / kFps);
            maxErr = std::max(maxErr, poseError(float(f) / kFps, bones, positions(), rotations()));
        }
        sampleAt(kCheckTime);
        requireComparable(what, buffer->getLength(),
                          std::vector<QVP::Vector3>(positions(), positions() + buffer->getLength()),
                          std::vector<QVP::Quat>(rotations(), rotations() + buffer->getLength()));
    }

    // Without a rig the stored rotations are the output's.
    // The clip was located in setup, so the call always reaches its format.
    void sampleAt(float s) const { (void)source->animComputeAtTime(s, nullptr, rigMap, 0, nullptr, buffer, nullptr); }
    const QVP::Vector3* positions() const { return static_cast<const QVP::Vector3*>(buffer->getElementData(0)); }
    const QVP::Quat* rotations() const { return static_cast<const QVP::Quat*>(buffer->getElementData(1)); }
};

std::vector<uint16_t> allChannels(uint32_t bones)
{
    std::vector<uint16_t> v(bones);
    for (uint32_t b = 0; b < bones; ++b) v[b] = uint16_t(b);
    return v;
}

// Model-space transforms of a sampled pose through the bench's skeleton
// (bone b under bone (b - 1) / 2): what Cal3D's skeleton update does after
// blending, so that its rows compare the same work.
void absolutePose(const QVP::Vector3* pos, const QVP::Quat* rot, uint32_t bones, float* out)
{
    for (uint32_t b = 0; b < bones; ++b) {
        float* o = out + 7 * b;
        const float lx = pos[b].x, ly = pos[b].y, lz = pos[b].z;
        const float qx = rot[b].x, qy = rot[b].y, qz = rot[b].z, qw = rot[b].w;
        if (b == 0) {
            o[0] = lx, o[1] = ly, o[2] = lz, o[3] = qx, o[4] = qy, o[5] = qz, o[6] = qw;
            continue;
        }
        const float* p = out + 7 * ((b - 1) / 2);
        const float px = p[3], py = p[4], pz = p[5], pw = p[6];
        // The parent's rotation applied to the local position, then added.
        const float tx = 2 * (py * lz - pz * ly), ty = 2 * (pz * lx - px * lz), tz = 2 * (px * ly - py * lx);
        o[0] = p[0] + lx + pw * tx + (py * tz - pz * ty);
        o[1] = p[1] + ly + pw * ty + (pz * tx - px * tz);
        o[2] = p[2] + lz + pw * tz + (px * ty - py * tx);
        o[3] = pw * qx + px * qw + py * qz - pz * qy;
        o[4] = pw * qy - px * qz + py * qw + pz * qx;
        o[5] = pw * qz + px * qy - py * qx + pz * qw;
        o[6] = pw * qw - px * qx - py * qy - pz * qz;
    }
}

void runSampling(benchmark::State& state, const ClipSetup& z, bool absolute)
{
    float time = 0.0f;
    std::vector<float> model(7 * z.bones);
    for (auto _ : state) {
        z.sampleAt(time);
        if (absolute) absolutePose(z.positions(), z.rotations(), z.bones, model.data());
        benchmark::DoNotOptimize(z.buffer->getElementData(1));
        benchmark::DoNotOptimize(model.data());
        time += kStep;
        if (time > kDuration) time -= kDuration;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * z.bones);
    state.counters["max_err"] = z.maxErr;
    state.counters["bytes_per_track_s"] = float(z.bytes.size()) / (2.0f * float(z.bones) * kDuration);
}

void sampleZNA(benchmark::State& state, bool absolute)
{
    const uint32_t bones = uint32_t(state.range(0));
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
    if (!qclip::encodeZNA(t, {}, c, error)) fail("zna", error);
    // zna reads unchanging channels from tables 0, sampled ones from tables 1.
    const ClipSetup z("zna", c.bytes, bones, KX::AnimSourceZNA::locateFn, {c.unchangingPos, c.sampledPos},
                      {c.unchangingQuat, c.sampledQuat});
    runSampling(state, z, absolute);
}
void BM_SampleZNA(benchmark::State& state) { sampleZNA(state, false); }
void BM_SampleZNAAbsolute(benchmark::State& state) { sampleZNA(state, true); }
BENCHMARK(BM_SampleZNA)->Arg(30)->Arg(60);
BENCHMARK(BM_SampleZNAAbsolute)->Arg(30)->Arg(60);

void sampleZNB(benchmark::State& state, bool absolute)
{
    const uint32_t bones = uint32_t(state.range(0));
    kxtest::znb::SampledSpec spec;
    spec.channels = bones;
    spec.frames = kFrames;
    spec.fps = kFps;
    spec.framesPerSection = 30; // as the zna encoder cuts its sections by default
    spec.pos = curvePos;
    spec.quat = curveQuat;
    // znb reads sampled channels from tables 1; tables 0 (unchanging) are empty.
    const ClipSetup z("znb", kxtest::znb::writeSampledZNB(spec).bytes, bones, KX::AnimSourceZNB::locateFn,
                      {{}, allChannels(bones)}, {{}, allChannels(bones)});
    runSampling(state, z, absolute);
}
void BM_SampleZNB(benchmark::State& state) { sampleZNB(state, false); }
void BM_SampleZNBAbsolute(benchmark::State& state) { sampleZNB(state, true); }
BENCHMARK(BM_SampleZNB)->Arg(30)->Arg(60);
BENCHMARK(BM_SampleZNBAbsolute)->Arg(30)->Arg(60);

void sampleZNC(benchmark::State& state, bool absolute)
{
    const uint32_t bones = uint32_t(state.range(0));
    kxtest::ZncSpec spec;
    spec.fps = kFps;
    spec.duration = kDuration;
    spec.sections = {{0, (kFrames - 1 + 8) / 9 + 1}}; // aligned keys up to or past the last frame
    spec.channels.assign(bones, {true, true});
    spec.pos = curvePos;
    spec.quat = curveQuat;
    spec.rootRigChannel = 0xFFFF; // no channel takes the clip's root rotation
    // znc finds each channel's kind in the clip: the map needs entries only.
    const ClipSetup z("znc", kxtest::writeZNC(spec), bones, KX::AnimSourceZNC::locateFn, {}, {});
    runSampling(state, z, absolute);
}
void BM_SampleZNC(benchmark::State& state) { sampleZNC(state, false); }
void BM_SampleZNCAbsolute(benchmark::State& state) { sampleZNC(state, true); }
BENCHMARK(BM_SampleZNC)->Arg(30)->Arg(60);
BENCHMARK(BM_SampleZNCAbsolute)->Arg(30)->Arg(60);

#if QOR_HAVE_CAL3D
// The peer library's model: a skeleton of the same bone count (bone b under
// bone (b - 1) / 2) and one animation of a full-precision track per bone
// holding the same keys, played as a cycle at weight 1.
struct Cal3dSetup {
    CalCoreModel core{"kx_clip_bench"};
    std::unique_ptr<CalModel> model; // destroyed before the core model it uses
    uint32_t bones;

    explicit Cal3dSetup(uint32_t numBones) : bones(numBones)
    {
        auto* skeleton = new CalCoreSkeleton();
        core.setCoreSkeleton(skeleton);
        for (uint32_t b = 0; b < bones; ++b) {
            auto* bone = new CalCoreBone("b" + std::to_string(b));
            bone->setParentId(b == 0 ? -1 : int((b - 1) / 2));
            bone->setCoreSkeleton(skeleton);
            const QVP::Vector3 p = curvePos(b, 0.0f);
            const QVP::Quat q = curveQuat(b, 0.0f);
            bone->setTranslation(CalVector(p.x, p.y, p.z));
            bone->setRotation(CalQuaternion(q.x, q.y, q.z, q.w));
            const int id = skeleton->addCoreBone(bone);
            if (b > 0) skeleton->getCoreBone(int((b - 1) / 2))->addChildId(id);
        }
        skeleton->calculateState();
        auto* animation = new CalCoreAnimation();
        animation->setDuration(kDuration);
        for (uint32_t b = 0; b < bones; ++b) {
            auto* track = new CalCoreTrack();
            track->create();
            track->setCoreBoneId(int(b));
            for (uint32_t f = 0; f < kFrames; ++f) {
                auto* key = new CalCoreKeyframe();
                key->create();
                key->setTime(float(f) / kFps);
                const QVP::Vector3 p = curvePos(b, float(f) / kFps);
                const QVP::Quat q = curveQuat(b, float(f) / kFps);
                key->setTranslation(CalVector(p.x, p.y, p.z));
                key->setRotation(CalQuaternion(q.x, q.y, q.z, q.w));
                track->addCoreKeyframe(key);
            }
            animation->addCoreTrack(track);
        }
        const int id = core.addCoreAnimation(animation);
        model = std::make_unique<CalModel>(&core);
        if (id < 0 || !model->getMixer()->blendCycle(id, 1.0f, 0.0f)) fail("cal3d", "the animation does not play");
        model->getMixer()->updateAnimation(0.0f);

        // The bones' local transforms at the check time.
        model->getMixer()->setAnimationTime(kCheckTime);
        model->getMixer()->updateSkeleton();
        std::vector<CalBone*>& skel = model->getSkeleton()->getVectorBone();
        std::vector<QVP::Vector3> pos;
        std::vector<QVP::Quat> rot;
        for (CalBone* bone : skel) {
            const CalVector& t = bone->getTranslation();
            const CalQuaternion& r = bone->getRotation();
            pos.emplace_back(t.x, t.y, t.z, 0.0f);
            rot.emplace_back(r.x, r.y, r.z, r.w);
        }
        requireComparable("cal3d", bones, pos, rot);
        model->getMixer()->setAnimationTime(0.0f);
    }
};

void BM_SampleCal3d(benchmark::State& state)
{
    Cal3dSetup c(uint32_t(state.range(0)));
    CalMixer* mixer = c.model->getMixer();
    CalSkeleton* skeleton = c.model->getSkeleton();
    for (auto _ : state) {
        mixer->updateAnimation(kStep);
        mixer->updateSkeleton();
        benchmark::DoNotOptimize(skeleton->getVectorBone().back());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * c.bones);
    state.counters["bytes_per_track_s"] =
        float(sizeof(CalCoreKeyframe) * kFrames) / (2.0f * kDuration); // one keyframe object per bone and frame
}
BENCHMARK(BM_SampleCal3d)->Arg(30)->Arg(60);
#endif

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
    auto sample = [&](float time) {
        const float x = time * kFps;
        const uint32_t f = std::min(uint32_t(x), kFrames - 2);
        const float t = x - float(f);
        const glm::vec3* p0 = &pos[size_t(f) * bones];
        const glm::quat* q0 = &rot[size_t(f) * bones];
        for (uint32_t b = 0; b < bones; ++b) {
            outPos[b] = glm::mix(p0[b], p0[b + bones], t);
            outRot[b] = glm::slerp(q0[b], q0[b + bones], t);
        }
    };
    sample(kCheckTime);
    std::vector<QVP::Vector3> checkPos;
    std::vector<QVP::Quat> checkRot;
    for (uint32_t b = 0; b < bones; ++b) {
        checkPos.emplace_back(outPos[b].x, outPos[b].y, outPos[b].z, 0.0f);
        checkRot.emplace_back(outRot[b].x, outRot[b].y, outRot[b].z, outRot[b].w);
    }
    requireComparable("glm keys", bones, checkPos, checkRot);
    float time = 0.0f;
    for (auto _ : state) {
        sample(time);
        benchmark::DoNotOptimize(outRot.data());
        time += kStep;
        if (time > kDuration) time -= kDuration;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * bones);
    state.counters["bytes_per_track_s"] = float(28 * kFrames) / (2.0f * kDuration);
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
    // Once, outside the timing: both sides agree, positions and rotations.
    if (!KX::BlendOpsBase::interpQuatInterpPosPartial(s.bo, s.ba, s.bb, 0.4f))
        fail("blend", "the blend refused its buffers");
    float worst = 0;
    for (uint32_t i = 0; i < kBlendChannels; ++i) {
        const glm::quat g = glm::slerp(q0[i], q1[i], 0.4f);
        const glm::vec3 m = glm::mix(p0[i], p1[i], 0.4f);
        const QVP::Quat k = static_cast<const QVP::Quat*>(s.bo->getElementData(1))[i];
        const QVP::Vector3 kp = static_cast<const QVP::Vector3*>(s.bo->getElementData(0))[i];
        worst = std::max({worst, std::fabs(g.x - k.x), std::fabs(g.y - k.y), std::fabs(g.z - k.z), std::fabs(g.w - k.w),
                          std::fabs(m.x - kp.x), std::fabs(m.y - kp.y), std::fabs(m.z - kp.z)});
    }
    if (!(worst <= 1e-3f)) fail("blend", "results differ by " + std::to_string(worst));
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
