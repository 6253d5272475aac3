// Writes the channel seeds of the animation loader's fuzz target with the
// engine's own writer: a raw float, a fixed-point, a pose's static (which the
// target also decodes with the identity codecs) and wavelet channels of
// positions and of rotations. Runs
// only when QOR_ANMRES_SEEDS names a folder:
//   QOR_ANMRES_SEEDS=fuzz/corpus/anmres build/check/engine/tests/test_anm --gtest_filter='*CodecSeeds*'
// A seed is a saved document without its last 16 bytes (the digest, which
// the target appends).
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "codec_fixture.h"

#include "res/ResFormat.h"
#include "res/util_io.h"
#include "vyn/streams/DynamicMemOutputStream.h"

namespace {
namespace codec_seed_test {

using namespace codectest;
namespace anm = qor::anm;

void WriteSeed(qor::anm::IAnimParts* parts, const std::string& folder, const char* name, const CDoc& doc)
{
    CTestDoc res;
    ASSERT_TRUE(Install(doc, res)) << name;
    CTestAnim anim;
    ASSERT_TRUE(LoadDoc(doc, anim, parts, FileOf(name))) << name << " parses as an animation";
    qor::vyn::CDynamicMemOutputStream out;
    ASSERT_TRUE(qor::res::SaveRes(&out, res, qor::res::eCompressionNone, true));
    ASSERT_GT(out.mSize, qor::res::kResDigestSize);
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.mData), std::streamsize(out.mSize - qor::res::kResDigestSize));
}

// Two nodes whose offsets name the channels' slots, so that samples taken by
// node and property reach the decoded frames.
CDoc Head()
{
    return HeadArray({HNode{"Root",
                            {{"Positions", U(0)}, {"Rotations", U(0)}, {"Scales", U(0)}},
                            {HNode{"Hips", {{"Positions", U(1)}, {"Rotations", U(1)}}}}}});
}

CDoc Doc(anmtest::CTree props, CDoc data, CDoc statics)
{
    return codectest::AnimDoc(std::move(props), Head(), std::move(data), std::move(statics));
}

using CodecSeeds = CodecTest;

TEST_F(CodecSeeds, WriteFuzzSeeds)
{
    const char* folder = std::getenv("QOR_ANMRES_SEEDS");
    if (!folder || !*folder) GTEST_SKIP() << "set QOR_ANMRES_SEEDS to a folder to write the seeds";

    const std::vector<Vec3> moving = {Vec3(1, 2, 3), Vec3(-1, 0, 4), Vec3(2, 2, 2), Vec3(0, 5, -1)};
    const std::vector<Quat> turning = {Quat(0, 0, 0, 1), Quat(0, 1, 0, 0), Quat(0, 0, 1, 0), Quat(1, 0, 0, 0)};
    WriteSeed(Parts(), folder, "channels_raw",
              Doc(Props(30, 2),
                  D({{"Positions", RawBlock("RawFloatSample", moving, {0, 1})},
                     {"Rotations", RawBlock("RawFloatSample", turning, {1, 0})}}),
                  D({{"Scales", RawBlock("RawFloatSample", std::vector<Vec3>{Vec3(1, 1, 1)}, {0})}})));

    const std::vector<anm::TFixedVec3> fixedPos = {{{4096}, {-2048}, {1}}, {{8192}, {0}, {-4096}}};
    const std::vector<anm::TFixedQuat> fixedRot = {{{0}, {0}, {0}, {16384}}, {{0}, {0}, {16384}, {0}}};
    WriteSeed(Parts(), folder, "channels_fixed",
              Doc(Props(30, 2),
                  D({{"Positions", RawBlock("RawFixedSample", fixedPos, {0})},
                     {"Rotations", RawBlock("RawFixedSample", fixedRot, {1})}}),
                  D({{"Positions", RawBlock("RawFixedSample", fixedPos, {1})}})));

    // A pose: its static channels are what the identity codecs read.
    WriteSeed(Parts(), folder, "channels_identity_pose",
              Doc(anmtest::D({{"Version", U(7)}, {"duration", U(1)}, {"Pose", U(1)}}), D({}),
                  D({{"Positions", RawBlock("RawFloatSample", moving, {0, 1})},
                     {"Rotations", RawBlock("RawFloatSample", turning, {1, 0})},
                     {"Scales", RawBlock("RawFixedSample", fixedPos, {0})}})));

    std::vector<std::vector<double>> signals(6, std::vector<double>(8));
    for (std::size_t c = 0; c < signals.size(); ++c)
        for (std::size_t t = 0; t < 8; ++t) signals[c][t] = 2.0 * std::sin(0.3 * double(t) * double(c + 1));
    wavelettest::TEncoded e;
    ASSERT_TRUE(wavelettest::Encode<int>(signals, 12, 1, e));
    WriteSeed(Parts(), folder, "channels_wavelet",
              Doc(Props(30, 8), D({{"Positions", WaveletBlock(e, {0, 1}, 4)}}), D({})));

    // Rotations through the 16-bit wavelet codec: one quaternion turning
    // about z, two slots.
    std::vector<std::vector<double>> turns(4, std::vector<double>(8));
    for (std::size_t t = 0; t < 8; ++t) {
        turns[2][t] = std::sin(0.1 * double(t));
        turns[3][t] = std::cos(0.1 * double(t));
    }
    wavelettest::TEncoded r;
    ASSERT_TRUE(wavelettest::Encode<short>(turns, 14, 1, r));
    WriteSeed(Parts(), folder, "channels_wavelet_rotations",
              Doc(Props(30, 8), D({{"Rotations", WaveletBlock(r, {0, 1}, 2)}}), D({})));

    // Properties of the document's own types, raw and static.
    WriteSeed(Parts(), folder, "channels_own_properties",
              D({{"Properties", Props(30, 2)},
                 {"AnmProperties", D({{"Glow", Id("float")}, {"Tint", Id("Vec3f")}})},
                 {"AnmHeader", HeadArray({HNode{"Root", {{"Glow", U(0)}, {"Tint", U(0)}}}})},
                 {"AnmData", D({{"Glow", RawBlock("RawFloatSample", std::vector<float>{0.5f, 1.5f}, {0})}})},
                 {"AnmStatic", D({{"Tint", RawBlock("RawFloatSample", std::vector<Vec3>{Vec3(1, 0.5f, 0)}, {0})}})}}));
}

} // namespace codec_seed_test
} // namespace
