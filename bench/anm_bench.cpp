// Animation playback: one player sampling a frame and copying it into a
// property table, for heads of 8 to 128 bones with a position and a rotation
// channel each, stored as raw floats or raw fixed point. Each iteration
// advances the clock by 16 ms (a new frame position every time) and writes.
// Items are channels, so items per second read as tracks x samples per second.
//  - Player_RawFloat / Player_RawFixed: the engine's player, codecs and binds;
//  - Peer_Lerp: a hand-written loop that interpolates the same keys straight
//    into a flat array (no table, no binds): the floor for the same work.
#include "BenchAnimDoc.h"
#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../engine/tests/res/node_fixture.h"
#include "anm/CAnimRes.h"
#include "anm/api/CAnimPlayer.h"
#include "anm/api/CHeadManager.h"
#include "anm/api/anmAPI.h"
#include "anm/api/anmPlayer.h"
#include "anm/codecs/AnimCodecLayer.h"
#include "anm/util/IAnimParts.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace restest;
using Vec3 = qor::GVec3<float>;
using Quat = qor::numeric::TQuaternion<float>;

constexpr std::uint32_t kSamples = 60;

using benchanim::Bytes;
using benchanim::CBenchAnim;
using benchanim::CRawDoc;
using benchanim::StartModule;

Vec3 KeyPos(std::uint32_t bone, std::uint32_t k) { return {float(bone) + 0.1f * k, 0.5f * k, -0.25f * k}; }
Quat KeyRot(std::uint32_t bone, std::uint32_t k)
{
    const float h = 0.01f * float(k + bone);
    return Quat(0.0f, std::sin(h), 0.0f, std::cos(h));
}

CTree Doc(std::uint32_t bones, bool fixed)
{
    std::vector<Vec3> pos;
    std::vector<Quat> rot;
    std::vector<std::int32_t> fpos;
    std::vector<std::int16_t> frot;
    for (std::uint32_t k = 0; k < kSamples; ++k)
        for (std::uint32_t b = 0; b < bones; ++b) {
            const Vec3 p = KeyPos(b, k);
            const Quat q = KeyRot(b, k);
            pos.push_back(p);
            rot.push_back(q);
            for (float c : {p.x, p.y, p.z}) fpos.push_back(std::int32_t(std::lround(c * 4096.0f)));
            for (float c : {q.x, q.y, q.z, q.w}) frot.push_back(std::int16_t(std::lround(c * 16384.0f)));
        }
    std::vector<std::int16_t> slots;
    for (std::uint32_t b = 0; b < bones; ++b) slots.push_back(std::int16_t(b));
    const char* type = fixed ? "RawFixedSample" : "RawFloatSample";
    const CTree posBlock = D({{"Type", Id(type)},
                              {"Data", fixed ? Bin(12, Bytes(fpos)) : Bin(12, Bytes(pos))},
                              {"Offset", Bin(2, Bytes(slots))}});
    const CTree rotBlock = D({{"Type", Id(type)},
                              {"Data", fixed ? Bin(8, Bytes(frot)) : Bin(16, Bytes(rot))},
                              {"Offset", Bin(2, Bytes(slots))}});
    // Head: "Root" then one node per bone, all children of the root.
    std::vector<CTree> head;
    auto node = [&](const std::string& name, std::uint32_t parent, std::uint32_t size,
                    std::vector<std::pair<std::string, CTree>> offsets) {
        const auto id = static_cast<std::uint32_t>(head.size());
        head.push_back(Id(name));
        head.push_back(D({{"Type", Id("Bone")},
                          {"NodeId", U(id)},
                          {"ParentId", U(parent)},
                          {"TreeSize", U(size)},
                          {"Offset", D(offsets)}}));
    };
    node("Root", 0xFFFFFFFFu, bones + 1, {});
    for (std::uint32_t b = 0; b < bones; ++b)
        node("Bone" + std::to_string(b), 0, 1, {{"Positions", U(b)}, {"Rotations", U(b)}});
    return D({{"Properties", D({{"Version", U(7)}, {"framerate", U(30)}, {"duration", U(kSamples)}})},
              {"AnmHeader", A(head)},
              {"AnmData", D({{"Positions", posBlock}, {"Rotations", rotBlock}})},
              {"AnmStatic", D({})}});
}

bool SameAsPeer(qor::anmPlayer& player, const qor::CPropTable& table, std::uint32_t bones, float tolerance);

void RunPlayer(benchmark::State& state, bool fixed)
{
    StartModule();
    const auto bones = static_cast<std::uint32_t>(state.range(0));
    auto anim = std::make_unique<CBenchAnim>();
    {
        CImage image(Doc(bones, fixed));
        CRawDoc raw;
        const qor::resFileId file("anims/", "bench", "qdf");
        const qor::anm::TAnimSource source{file, &StartModule()};
        if (!image.Install(raw) || !anim->Parse(raw, qor::dtl::any_ptr(&source))) {
            state.SkipWithError("animation did not load");
            return;
        }
        if (anim->GetBlock() != raw.GetBlock()) raw.FreeData();
    }
    {
        qor::CPropTable table =
            qor::anm::ModuleOf(anim->GetParts())->mHeadManager->CreateDefaultTable(qor::res::CResLock(anim.get()));
        qor::anmSourceInfo info;
        qor::anmPlayer player(qor::res::CResRef(anim.get()), info, table);
        if (!SameAsPeer(player, table, bones, fixed ? 2e-3f : 1e-4f)) {
            state.SkipWithError("the player and the hand-written loop disagree");
            return;
        }
        player.SetToTime(0);
        for (auto _ : state) {
            player.Update(16);
            benchmark::DoNotOptimize(table.GetImp()->mValueCounter);
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * bones * 2);
}

void Player_RawFloat(benchmark::State& state) { RunPlayer(state, false); }
void Player_RawFixed(benchmark::State& state) { RunPlayer(state, true); }

// The floor's work for one frame position f (in samples): interpolate every
// bone's keys i and i + 1 (the last key held), positions linearly, rotations
// by normalised linear blend along the shorter arc.
void PeerFrame(const std::vector<Vec3>& pos, const std::vector<Quat>& rot, std::uint32_t bones, float f,
               std::vector<Vec3>& outPos, std::vector<Quat>& outRot)
{
    const auto i = static_cast<std::uint32_t>(f);
    const float t = f - float(i), s = 1.0f - t;
    const Vec3* a = &pos[i * bones];
    const Vec3* b = &pos[(i + 1 < kSamples ? i + 1 : i) * bones];
    const Quat* qa = &rot[i * bones];
    const Quat* qb = &rot[(i + 1 < kSamples ? i + 1 : i) * bones];
    for (std::uint32_t k = 0; k < bones; ++k) {
        outPos[k] = {s * a[k].x + t * b[k].x, s * a[k].y + t * b[k].y, s * a[k].z + t * b[k].z};
        const float d = qa[k].x * qb[k].x + qa[k].y * qb[k].y + qa[k].z * qb[k].z + qa[k].w * qb[k].w;
        const float u = d < 0.0f ? -t : t;
        Quat q(s * qa[k].x + u * qb[k].x, s * qa[k].y + u * qb[k].y, s * qa[k].z + u * qb[k].z,
               s * qa[k].w + u * qb[k].w);
        const float inv = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        outRot[k] = Quat(q.x * inv, q.y * inv, q.z * inv, q.w * inv);
    }
}

struct TKeys {
    std::vector<Vec3> pos;
    std::vector<Quat> rot;
};

TKeys KeysOf(std::uint32_t bones)
{
    TKeys k;
    for (std::uint32_t s = 0; s < kSamples; ++s)
        for (std::uint32_t b = 0; b < bones; ++b) {
            k.pos.push_back(KeyPos(b, s));
            k.rot.push_back(KeyRot(b, s));
        }
    return k;
}

// The player's table and the floor must hold the same values at the same
// animation times before any figure is worth reading (within the fixed-point
// step for the fixed-point codec). Both place time t at sample
// t / duration * (samples - 1).
bool SameAsPeer(qor::anmPlayer& player, const qor::CPropTable& table, std::uint32_t bones, float tolerance)
{
    const TKeys keys = KeysOf(bones);
    std::vector<Vec3> outPos(bones);
    std::vector<Quat> outRot(bones);
    const float duration = kSamples * 1000.0f / 30.0f;
    for (int ms : {0, 16, 250, 1000, 1984}) {
        player.SetToTime(ms);
        PeerFrame(keys.pos, keys.rot, bones, float(ms) / duration * float(kSamples - 1), outPos, outRot);
        std::uint32_t p = 0, r = 0;
        for (std::uint32_t i = 0; i < table.GetSize(); ++i) {
            if (const Vec3* v = table.GetValueAs<Vec3>(i)) {
                if (p >= bones) return false;
                const Vec3& w = outPos[p++];
                if (std::fabs(v->x - w.x) > tolerance || std::fabs(v->y - w.y) > tolerance ||
                    std::fabs(v->z - w.z) > tolerance)
                    return false;
            } else if (const Quat* q = table.GetValueAs<Quat>(i)) {
                if (r >= bones) return false;
                const Quat& w = outRot[r++];
                // q and -q are one rotation.
                const float d = q->x * w.x + q->y * w.y + q->z * w.z + q->w * w.w;
                if (std::fabs(std::fabs(d) - 1.0f) > tolerance) return false;
            }
        }
        if (p != bones || r != bones) return false;
    }
    return true;
}

void Peer_Lerp(benchmark::State& state)
{
    const auto bones = static_cast<std::uint32_t>(state.range(0));
    const TKeys keys = KeysOf(bones);
    std::vector<Vec3> outPos(bones);
    std::vector<Quat> outRot(bones);
    const float duration = kSamples * 1000.0f / 30.0f;
    int time = 0;
    for (auto _ : state) {
        time = (time + 16) % int(duration);
        PeerFrame(keys.pos, keys.rot, bones, float(time) / duration * float(kSamples - 1), outPos, outRot);
        benchmark::DoNotOptimize(outPos.data());
        benchmark::DoNotOptimize(outRot.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * bones * 2);
}

BENCHMARK(Player_RawFloat)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(Player_RawFixed)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(Peer_Lerp)->Arg(8)->Arg(32)->Arg(128);

} // namespace

BENCHMARK_MAIN();
