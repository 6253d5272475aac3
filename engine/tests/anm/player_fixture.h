#pragma once
// Animations for the player, state, fade and root-motion tests: one head
// node "Hips" under "Root" with a position and a rotation channel (and,
// for character animations, a "Character" node with the root channels),
// keyed so that every sample has a value known in closed form.

#include <cmath>
#include <cstdint>
#include <vector>

#include "anm/CAnimRes.h"
#include "anm/api/CHeadManager.h"
#include "anm/api/anmAPI.h"
#include "anm/api/anmHeadChunk.h"
#include "anm/api/CTimeController.h"
#include "codec_fixture.h"
#include "res/CResRef.h"

namespace playertest {

using namespace codectest;

// Sample k of the hips position: (k, 10k, -k) + base.
inline Vec3 HipsPos(float k, float base = 0.0f) { return {k + base, 10.0f * k + base, -k + base}; }

struct TAnimSpec {
    std::uint32_t samples = 5;
    std::uint32_t framerate = 10; // 5 samples at 10 per second: 500 ms
    float base = 0.0f;            // added to every position
    std::vector<Quat> rotations;  // hips rotation per sample; identity when empty
    bool fixed = false;           // positions stored as 12-bit fixed point
};

inline std::vector<unsigned char> FixedPositions(const std::vector<Vec3>& v)
{
    std::vector<std::int32_t> words;
    for (const Vec3& p : v)
        for (float c : {p.x, p.y, p.z}) words.push_back(static_cast<std::int32_t>(std::lround(c * 4096.0f)));
    return BytesOf(words);
}

inline CDoc HipsDoc(const TAnimSpec& s)
{
    std::vector<Vec3> pos;
    std::vector<Quat> rot;
    for (std::uint32_t k = 0; k < s.samples; ++k) {
        pos.push_back(HipsPos(float(k), s.base));
        rot.push_back(s.rotations.empty() ? Quat(0, 0, 0, 1) : s.rotations[k % s.rotations.size()]);
    }
    const CDoc posBlock =
        s.fixed ? D({{"Type", Id("RawFixedSample")}, {"Data", Bin(12, FixedPositions(pos))}, {"Offset", Offsets({0})}})
                : RawBlock<Vec3>("RawFloatSample", pos, {0});
    const HNode head{"Root", {}, {HNode{"Hips", {{"Positions", U(0)}, {"Rotations", U(0)}}}}};
    return AnimDoc(Props(s.framerate, s.samples), HeadArray({head}),
                   D({{"Positions", posBlock}, {"Rotations", RawBlock<Quat>("RawFloatSample", rot, {0})}}), D({}));
}

// Root motion of the character animation: position (10k, 0, 2k) and a turn
// of 0.2k radians about z at sample k (none when not turning); scale 1.
inline Vec3 RootPos(float k) { return {10.0f * k, 0.0f, 2.0f * k}; }
inline Quat RootRot(float k, bool turning = true)
{
    const float h = turning ? 0.1f * k : 0.0f;
    return Quat(0.0f, 0.0f, std::sin(h), std::cos(h));
}

// A character animation: "Root" > "Character" (root channels, slot 0) >
// "Skeleton" > "Hips" (slot 1), flagged as character animation.
inline CDoc CharDoc(std::uint32_t samples = 5, bool turning = true, float base = 0.0f, std::uint32_t framerate = 10)
{
    std::vector<Vec3> pos, scl;
    std::vector<Quat> rot;
    for (std::uint32_t k = 0; k < samples; ++k) {
        pos.push_back(RootPos(float(k)));
        pos.push_back(HipsPos(float(k), base));
        rot.push_back(RootRot(float(k), turning));
        rot.push_back(Quat(0, 0, 0, 1));
        scl.push_back(Vec3{1.0f, 1.0f, 1.0f});
    }
    const HNode hips{"Hips", {{"Positions", U(1)}, {"Rotations", U(1)}}};
    const HNode skeleton{"Skeleton", {}, {hips}};
    const HNode character{
        "Character", {{"Positions", U(0)}, {"Rotations", U(0)}, {"Scales", U(0)}}, {skeleton}, "Character"};
    const anmtest::CTree props =
        anmtest::D({{"Version", U(7)}, {"framerate", U(framerate)}, {"duration", U(samples)}, {"Character", U(1)}});
    return AnimDoc(props, HeadArray({HNode{"Root", {}, {character}}}),
                   D({{"Positions", RawBlock<Vec3>("RawFloatSample", pos, {0, 1})},
                      {"Rotations", RawBlock<Quat>("RawFloatSample", rot, {0, 1})},
                      {"Scales", RawBlock<Vec3>("RawFloatSample", scl, {0})}}),
                   D({}));
}

// Writes `doc` with the binarizer and parses it into `anim` under `file`,
// handed `parts`.
inline bool LoadAnim(const CDoc& doc, qor::anm::CAnimRes& anim, qor::anm::IAnimParts* parts, const qor::resFileId& file)
{
    return LoadDoc(doc, anim, parts, file);
}

// The table entry of `name` under "Hips" in a default table.
template <class T> const T* Entry(const qor::CPropTableConst& table, const char* name)
{
    const std::uint32_t i = table.Find(Name(name), qor::PropTypeOf<T>());
    return i == qor::CPropTableConst::INVALID_PROPERTY ? nullptr : table.GetValueAs<T>(i);
}

inline qor::CPropTable DefaultTable(const qor::anm::CAnimRes& anim)
{
    // Through the module whose parts the animation was handed.
    return qor::anm::ModuleOf(anim.GetParts())->mHeadManager->CreateDefaultTable(CResLock(&anim));
}

inline qor::res::CResRef RefOf(qor::anm::CAnimRes& anim) { return qor::res::CResRef(&anim); }

inline qor::anmSourceInfo Info(float speed = 1.0f, bool loop = true, bool smooth = true, float average = 0.0f)
{
    qor::anmSourceInfo i;
    i.mAverage = average;
    i.mSpeed = speed;
    i.mLoop = loop;
    i.mSmooth = smooth;
    return i;
}

#define EXPECT_VEC3_NEAR(v, e, tol)                                                                                    \
    do {                                                                                                               \
        EXPECT_NEAR((v).x, (e).x, tol);                                                                                \
        EXPECT_NEAR((v).y, (e).y, tol);                                                                                \
        EXPECT_NEAR((v).z, (e).z, tol);                                                                                \
    } while (0)

} // namespace playertest
