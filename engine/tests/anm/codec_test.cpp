// Raw and identity channel codecs and the factories that choose them.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "codec_fixture.h"

#include "anm/codecs/CRawCodec.h"
#include "anm/codecs/CWaveletCodec.h"
#include "anm/codecs/CodecFactories.h"
#include "anm/api/anmPropRegistry.h"
#include "anm/util/CPropRegistry.h"

namespace {
namespace codec_test {

using namespace codectest;
using qor::anm::IAnimCodec;
using qor::anm::TCodecFactory;
namespace anm = qor::anm;

using RawCodecTest = CodecTest;

// No sample that these tests read equals this value, so an element that still holds it after
// GetFrame was not written.
const Vec3 kUnset(-9, -9, -9);

// Four samples of two vector slots: sample s, slot i = (10s + i, -s, i).
std::vector<Vec3> FourSamples()
{
    std::vector<Vec3> v;
    // The values of one sample lie together, sample after sample: value i of sample s is element
    // 2s + i. Sample 2, slot 1 is therefore element 5 and holds (21, -2, 1).
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 2; ++i) v.push_back(Vec3(10.0f * s + i, -float(s), float(i)));
    return v;
}

// Reads one channel at whole, fractional, negative, not-a-number and too large positions, and
// checks that just the elements named in "Offset" change.
TEST_F(RawCodecTest, InterpolatedVectorsAtWholeAndFractionalPositions)
{
    CTestAnim anim;
    // Eight values over 4 samples make 2 values per sample, which matches the two offsets. Value 0
    // goes to frame element 1 and value 1 to element 3.
    ASSERT_TRUE(LoadDoc(ChannelDoc(4, D({{"Positions", RawBlock("RawFloatSample", FourSamples(), {1, 3})}}), D({})),
                        anim, Parts(), FileOf("a")));
    std::uint32_t count = 0;
    const CResLock block = BlockOf(anim, "AnmData", "Positions");
    // The factory reads the block to choose a codec and set the count, but GetFrame is handed the
    // block again. Codec objects are shared, as the pointer comparisons further down show, so a
    // codec is not tied to the block it was chosen for.
    IAnimCodec* codec = anm::RawFloatInterpFactory(count, Name("Positions"), block, Registry());
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(count, 2u);

    // At 2.25 the result is 0.75 of sample 2 plus 0.25 of sample 3, so x in the first slot is 0.75
    // * 20 + 0.25 * 30 = 22.5. A negative position and one that is not a number both read sample
    // 0.
    const struct {
        float position;
        Vec3 slot1, slot3;
    } cases[] = {
        {2.0f, Vec3(20, -2, 0), Vec3(21, -2, 1)},
        {2.25f, Vec3(22.5f, -2.25f, 0), Vec3(23.5f, -2.25f, 1)},
        {-3.0f, Vec3(0, 0, 0), Vec3(1, 0, 1)},
        {std::numeric_limits<float>::quiet_NaN(), Vec3(0, 0, 0), Vec3(1, 0, 1)},
        // Past the samples, and a fraction on the last one: the last sample.
        {3.5f, Vec3(30, -3, 0), Vec3(31, -3, 1)},
        {1e12f, Vec3(30, -3, 0), Vec3(31, -3, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        // A new frame for each case keeps the result of one position from passing as the result of
        // the next.
        TFrame<Vec3> frame(4, kUnset);
        codec->GetFrame(frame.view, block, c.position);
        EXPECT_EQ(frame[0], kUnset);
        EXPECT_EQ(frame[1], c.slot1);
        EXPECT_EQ(frame[2], kUnset);
        EXPECT_EQ(frame[3], c.slot3);
    }
}

// Bad slots and unusable arrays have to leave the frame alone. The checks compare whole frames
// with their fill value, so a stray write to an element inside the frame shows up too.
TEST_F(RawCodecTest, SlotsOutsideTheFrameAndMisfitArraysWriteNothing)
{
    const std::vector<Vec3> data = FourSamples();
    CTestAnim anim;
    // The three blocks fail in different ways: "Positions" has slots -1 and 7 for a frame of 7
    // elements (0 to 6), "Scales" has no values, and "BonePos" passes 8 as its element size where
    // a vector of three floats takes 12 bytes.
    ASSERT_TRUE(LoadDoc(ChannelDoc(4,
                                   D({{"Positions", RawBlock("RawFloatSample", data, {-1, 7})},
                                      {"Scales", RawBlock("RawFloatSample", std::vector<Vec3>(), {})},
                                      {"BonePos", D({{"Type", Id("RawFloatSample")},
                                                     {"Data", Bin(8, std::vector<unsigned char>(64))},
                                                     {"Offset", Offsets({0, 1})}})}}),
                                   D({})),
                        anim, Parts(), FileOf("a")));
    for (const char* name : {"Positions", "Scales", "BonePos"}) {
        SCOPED_TRACE(name);
        std::uint32_t count = 0;
        const CResLock block = BlockOf(anim, "AnmData", name);
        IAnimCodec* codec = anm::RawFloatInterpFactory(count, Name(name), block, Registry());
        // The factory still returns a codec for these blocks. The misfit is dealt with in
        // GetFrame, so a caller can't take a non-null codec as proof that the frame will be
        // written.
        ASSERT_NE(codec, nullptr);
        TFrame<Vec3> frame(7, kUnset);
        // The fraction makes this a read between two samples, not a plain copy of one.
        codec->GetFrame(frame.view, block, 1.5f);
        for (const Vec3& v : frame.values) EXPECT_EQ(v, kUnset);
    }
    // A frame of another element size is not written either.
    std::uint32_t count = 0;
    const CResLock block = BlockOf(anim, "AnmData", "Positions");
    // With 8 elements slot 7 lies inside this frame, so only the differing element size (four
    // floats against three) can keep the channel from writing it.
    TFrame<Quat> quats(8, Quat(5, 5, 5, 5));
    anm::RawFloatInterpFactory(count, Name("Positions"), block, Registry())->GetFrame(quats.view, block, 0);
    for (const Quat& q : quats.values) EXPECT_EQ(q, Quat(5, 5, 5, 5));
}

// Uses rotations about z alone, where the expected values follow from half the turning angle: z is
// its sine and w its cosine.
TEST_F(RawCodecTest, RotationsMixAlongTheShorterArcAndNormalise)
{
    const float h = std::sqrt(0.5f);
    // Sample 1 is a quarter turn about z and sample 2 is the same rotation with all signs flipped.
    // Sample 3 has length 2, which shows whether a whole position normalises.
    const std::vector<Quat> data = {Quat(0, 0, 0, 1), Quat(0, 0, h, h), Quat(0, 0, -h, -h), Quat(0, 0, 0, 2)};
    CTestAnim anim;
    ASSERT_TRUE(LoadDoc(ChannelDoc(4, D({{"Rotations", RawBlock("RawFloatSample", data, {0})}}), D({})), anim, Parts(),
                        FileOf("a")));
    std::uint32_t count = 0;
    const CResLock block = BlockOf(anim, "AnmData", "Rotations");
    IAnimCodec* codec = anm::RawFloatInterpFactory(count, Name("Rotations"), block, Registry());
    ASSERT_NE(codec, nullptr);
    // Decodes the single slot into a new frame filled with nines, which no expected rotation
    // holds.
    auto at = [&](float position) {
        TFrame<Quat> frame(1, Quat(9, 9, 9, 9));
        codec->GetFrame(frame.view, block, position);
        return frame[0];
    };
    // Halfway to a quarter turn is an eighth turn, with half angle pi/8 = 0.3926991. By numbers:
    // the plain mix is (0, 0, 0.3536, 0.8536) with length 0.9239, and 0.3536 / 0.9239 = 0.3827,
    // the sine of that angle.
    const Quat half = at(0.5f);
    EXPECT_NEAR(half.x * half.x + half.y * half.y + half.z * half.z + half.w * half.w, 1.0f, 1e-6f);
    EXPECT_NEAR(half.z, std::sin(0.3926991f), 1e-5f);
    // q and -q are one rotation: every mix of them is q.
    for (float f : {0.25f, 0.5f, 0.75f}) {
        // Mixed without regard to sign, the two samples would cancel to zero at one half. Taking
        // the shorter arc flips the second one first, so the result keeps the sign of sample 1.
        const Quat q = at(1.0f + f);
        EXPECT_NEAR(q.z, h, 1e-6f);
        EXPECT_NEAR(q.w, h, 1e-6f);
    }
    // Whole samples are copied as stored, not normalised.
    EXPECT_EQ(at(3.0f), Quat(0, 0, 0, 2));
}

// Covers the three stored forms behind the fixed-point factory: vectors, rotations, and a
// registered type that is read as it is stored.
TEST_F(RawCodecTest, FixedPointAndByteVectors)
{
    // "Tint" is not a built-in name. The factory finds its type through the registry, so it must
    // be registered before the factory is asked for a codec.
    ASSERT_TRUE(qor::anmPropRegistry(Parts()).Add(Name("Tint"), qor::PropTypeOf<qor::GVec3<unsigned char>>()));
    // Positions carry 12 fractional bits: 4096 is 1.0, -2048 is -0.5, and 1 is 1/4096 =
    // 0.000244140625, the smallest step.
    const std::vector<anm::TFixedVec3> fixedPos = {{{4096}, {-2048}, {1}}, {{8192}, {0}, {-4096}}};
    // Rotations carry 14 fractional bits in 16-bit integers, so 16384 stands for 1.0 and the first
    // sample is the identity.
    const std::vector<anm::TFixedQuat> fixedRot = {{{0}, {0}, {0}, {16384}}, {{0}, {0}, {16384}, {0}}};
    const std::vector<qor::GVec3<unsigned char>> tint = {{10, 0, 255}, {11, 255, 0}};
    CTestAnim anim;
    ASSERT_TRUE(LoadDoc(ChannelDoc(2,
                                   D({{"Positions", RawBlock("RawFixedSample", fixedPos, {0})},
                                      {"Rotations", RawBlock("RawFixedSample", fixedRot, {0})},
                                      {"Tint", RawBlock("RawFixedSample", tint, {0})}}),
                                   D({})),
                        anim, Parts(), FileOf("a")));
    std::uint32_t count = 0;
    CResLock block = BlockOf(anim, "AnmData", "Positions");
    TFrame<Vec3> pos(1, kUnset);
    anm::RawFixedInterpFactory(count, Name("Positions"), block, Registry())->GetFrame(pos.view, block, 0);
    EXPECT_EQ(pos[0], Vec3(1.0f, -0.5f, 0.000244140625f));

    block = BlockOf(anim, "AnmData", "Rotations");
    TFrame<Quat> rot(1, Quat(9, 9, 9, 9));
    anm::RawFixedInterpFactory(count, Name("Rotations"), block, Registry())->GetFrame(rot.view, block, 0);
    EXPECT_EQ(rot[0], Quat(0, 0, 0, 1));

    // Only positions and rotations have a fixed form: other names decode
    // their registered type as stored, and bytes mix rounding down.
    block = BlockOf(anim, "AnmData", "Tint");
    TFrame<qor::GVec3<unsigned char>> t(1, {1, 1, 1});
    IAnimCodec* codec = anm::RawFixedInterpFactory(count, Name("Tint"), block, Registry());
    ASSERT_NE(codec, nullptr);
    codec->GetFrame(t.view, block, 0.5f);
    // Halfway the exact values are 10.5, 127.5 and 127.5; rounding down gives 10, 127 and 127.
    EXPECT_EQ(t[0], (qor::GVec3<unsigned char>{10, 127, 127}));
}

// Static channels hold one set of values and ignore the position. The identity factories replace
// positions and rotations but hand scales on to the ordinary static codec.
TEST_F(RawCodecTest, StaticAndIdentityCodecs)
{
    const std::vector<Vec3> values = {Vec3(1, 2, 3), Vec3(4, 5, 6)};
    const std::vector<Quat> turns = {Quat(0, 1, 0, 0), Quat(0, 0, 2, 0)};
    CTestAnim anim;
    ASSERT_TRUE(LoadDoc(ChannelDoc(3, D({}),
                                   D({{"Positions", RawBlock("RawFloatSample", values, {1, 0})},
                                      {"Scales", RawBlock("RawFloatSample", values, {0, 1})},
                                      {"Rotations", RawBlock("RawFloatSample", turns, {1, 0})}})),
                        anim, Parts(), FileOf("a")));
    const CResLock positions = BlockOf(anim, "AnmStatic", "Positions");
    const CResLock scales = BlockOf(anim, "AnmStatic", "Scales");
    const CResLock rotations = BlockOf(anim, "AnmStatic", "Rotations");

    std::uint32_t count = 0;
    TFrame<Vec3> frame(2, kUnset);
    // Position 1.7 has no effect here. The offsets {1, 0} swap the two values, so value 0 ends in
    // element 1 and value 1 in element 0, and the count is the full number of values.
    anm::RawFloatStaticFactory(count, Name("Positions"), positions, Registry())->GetFrame(frame.view, positions, 1.7f);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(frame.values, (std::vector<Vec3>{Vec3(4, 5, 6), Vec3(1, 2, 3)}));

    // Identity factories: positions become zero, rotations the identity,
    // and scales keep their stored values.
    for (TCodecFactory identity : {&anm::IdentityFloatFactory, &anm::IdentityFixedFactory}) {
        // Both frames start with values that are not the identity, so the zeros and identity
        // rotations below must have been written by the codec, not left over.
        TFrame<Vec3> p(2, kUnset);
        TFrame<Quat> r(2, Quat(9, 9, 9, 9));
        identity(count, Name("Positions"), positions, Registry())->GetFrame(p.view, positions, 0);
        identity(count, Name("Rotations"), rotations, Registry())->GetFrame(r.view, rotations, 0);
        EXPECT_EQ(p.values, (std::vector<Vec3>{Vec3(0, 0, 0), Vec3(0, 0, 0)}));
        EXPECT_EQ(r.values, (std::vector<Quat>{Quat(0, 0, 0, 1), Quat(0, 0, 0, 1)}));
    }
    TFrame<Vec3> s(2, kUnset);
    anm::IdentityFloatFactory(count, Name("Scales"), scales, Registry())->GetFrame(s.view, scales, 0);
    EXPECT_EQ(s.values, values);
    // This compares pointers, so it holds only if both factories return the very same codec
    // object.
    EXPECT_EQ(anm::IdentityFloatFactory(count, Name("Scales"), scales, Registry()),
              anm::RawFloatStaticFactory(count, Name("Scales"), scales, Registry()));
}

// Fixes what the factories promise: which codec a name gets, how the count is worked out, and that
// a refusal returns null. Codecs are recognised by comparing pointers with what Create() returns.
TEST_F(RawCodecTest, FactoriesChooseByNameAndRefuseWhatTheyCannotDecode)
{
    // Six values give different counts by kind of channel: over 3 samples an interpolated channel
    // has 6 / 3 = 2 per sample, while a static channel counts all 6.
    const std::vector<float> fov = {1, 2, 3, 4, 5, 6};
    const std::vector<Vec3> vecs(6, Vec3(1, 1, 1));
    CTestAnim anim;
    // "Unknown" has good data but no registered type, and "NoData" has no "Data" array. Either
    // reason alone is enough for a refusal.
    ASSERT_TRUE(LoadDoc(ChannelDoc(3,
                                   D({{"Fov", RawBlock("RawFloatSample", fov, {0, 1})},
                                      {"Unknown", RawBlock("RawFloatSample", fov, {0})},
                                      {"Positions", RawBlock("RawFloatSample", vecs, {0, 1})},
                                      {"NoData", D({{"Type", Id("RawFloatSample")}, {"Offset", Offsets({0})}})}}),
                                   D({})),
                        anim, Parts(), FileOf("a")));
    // With a sample count of 0 there is nothing to divide the number of values by, so the
    // interpolating factories must refuse the block.
    CTestAnim empty;
    ASSERT_TRUE(LoadDoc(ChannelDoc(0, D({{"Positions", RawBlock("RawFloatSample", vecs, {0})}}), D({})), empty, Parts(),
                        FileOf("b")));
    // The same block in a document that is no animation.
    CTestDoc plain;
    // The document is only installed, not loaded as an animation. An interpolating factory needs
    // the animation for its sample count; a static one does not.
    ASSERT_TRUE(Install(ChannelDoc(3, D({{"Positions", RawBlock("RawFloatSample", vecs, {0, 1})}}), D({})), plain));

    // The wavelet factory belongs in this list because none of the blocks here has "Properties",
    // and such blocks are read as raw samples.
    const TCodecFactory interp[] = {&anm::RawFloatInterpFactory, &anm::RawFixedInterpFactory,
                                    &anm::WaveletInterpFactory};
    const TCodecFactory statics[] = {&anm::RawFloatStaticFactory, &anm::RawFixedStaticFactory,
                                     &anm::IdentityFloatFactory, &anm::IdentityFixedFactory};
    for (TCodecFactory f : interp) {
        // 77 is not a count that any block here gives, so it shows both that a success sets the
        // count and that a refusal leaves it untouched.
        std::uint32_t count = 77;
        IAnimCodec* fovCodec = f(count, Name("Fov"), BlockOf(anim, "AnmData", "Fov"), Registry());
        EXPECT_EQ(fovCodec, (anm::CRawCodec<float>::Create()));
        EXPECT_EQ(count, 2u) << "the Data count over the sample count";
        // Set back to 77 because the success above stored 2; the refusals that follow are judged
        // by this value.
        count = 77;
        EXPECT_EQ(f(count, Name("Unknown"), BlockOf(anim, "AnmData", "Unknown"), Registry()), nullptr);
        EXPECT_EQ(f(count, Name("NoData"), BlockOf(anim, "AnmData", "NoData"), Registry()), nullptr);
        // An empty lock, meaning no block at all, is refused like unusable data and needs no check
        // by the caller.
        EXPECT_EQ(f(count, Name("Positions"), CResLock(), Registry()), nullptr);
        EXPECT_EQ(f(count, Name("Positions"), BlockOf(empty, "AnmData", "Positions"), Registry()), nullptr)
            << "no samples";
        EXPECT_EQ(f(count, Name("Positions"), BlockOf(plain, "AnmData", "Positions"), Registry()), nullptr)
            << "no animation";
        EXPECT_EQ(count, 77u) << "refusals leave the count";
    }
    for (TCodecFactory f : statics) {
        std::uint32_t count = 0;
        EXPECT_EQ(f(count, Name("Fov"), BlockOf(anim, "AnmData", "Fov"), Registry()),
                  (anm::CRawStaticCodec<float>::Create()));
        EXPECT_EQ(count, 6u) << "the Data count";
        EXPECT_EQ(f(count, Name("Unknown"), BlockOf(anim, "AnmData", "Unknown"), Registry()), nullptr);
        EXPECT_EQ(f(count, Name("NoData"), BlockOf(anim, "AnmData", "NoData"), Registry()), nullptr);
        // Static channels need no animation around them.
        EXPECT_NE(f(count, Name("Positions"), BlockOf(plain, "AnmData", "Positions"), Registry()), nullptr);
    }

    // The built-in names take the built-in codecs whatever the registry says.
    std::uint32_t count = 0;
    // The same block is used below under other names, including rotation names, which shows that
    // the name and the factory choose the codec, not the kind of data in the block.
    const CResLock positions = BlockOf(anim, "AnmData", "Positions");
    EXPECT_EQ(anm::RawFloatInterpFactory(count, Name("Positions"), positions, Registry()),
              (anm::CRawCodec<Vec3>::Create()));
    EXPECT_EQ(anm::RawFloatInterpFactory(count, Name("Scales"), positions, Registry()),
              (anm::CRawCodec<Vec3>::Create()));
    // The first type is the stored one, the second the one written to the frame. Float channels
    // need just one, since both are the same.
    EXPECT_EQ(anm::RawFixedInterpFactory(count, Name("BonePos"), positions, Registry()),
              (anm::CRawCodec<anm::TFixedVec3, Vec3>::Create()));
    EXPECT_EQ(anm::RawFixedStaticFactory(count, Name("BoneRot"), positions, Registry()),
              (anm::CRawStaticCodec<anm::TFixedQuat, Quat>::Create()));
    // A wavelet block without "Properties" holds raw fixed-point samples.
    EXPECT_EQ(anm::WaveletInterpFactory(count, Name("Rotations"), positions, Registry()),
              (anm::CRawCodec<anm::TFixedQuat, Quat>::Create()));
}

TEST_F(RawCodecTest, RegisteredTypesUseTheirOwnCodecs)
{
    // A 4x4 matrix property ("SHr") mixes element by element.
    qor::GMat4x4<float> a{}, b{};
    // Element i runs from i to 2i, so halfway it is 1.5i; element 15 gives 0.5 * 15 + 0.5 * 30 =
    // 22.5. These values are exact in a float, which allows the comparison without a tolerance.
    for (int i = 0; i < 16; ++i) {
        a.m[i] = float(i);
        b.m[i] = float(2 * i);
    }
    CTestAnim anim;
    ASSERT_TRUE(LoadDoc(
        ChannelDoc(2, D({{"SHr", RawBlock("RawFloatSample", std::vector<qor::GMat4x4<float>>{a, b}, {0})}}), D({})),
        anim, Parts(), FileOf("a")));
    std::uint32_t count = 0;
    const CResLock block = BlockOf(anim, "AnmData", "SHr");
    IAnimCodec* codec = anm::RawFloatInterpFactory(count, Name("SHr"), block, Registry());
    ASSERT_NE(codec, nullptr);
    TFrame<qor::GMat4x4<float>> frame(1, qor::GMat4x4<float>{});
    codec->GetFrame(frame.view, block, 0.5f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(frame[0].m[i], 1.5f * i);
}

// Bit patterns, so that NaN results compare too.
template <class T> bool SameBits(const T& a, const T& b)
{
    // Stricter than ==, since 0.0 and -0.0 differ here. Use it only with types that have no
    // padding, because padding bytes would be compared too.
    return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof(T)) == 0;
}

// Mixes a whole run in one call, then each pair on its own, and demands identical bits. The frame
// checks further down rely on this, as they work out their values one by one with TPropMix. b must
// hold at least as many values as a.
template <class T> void ExpectRunMatchesValueByValue(const std::vector<T>& a, const std::vector<T>& b, float w)
{
    const auto m = static_cast<std::uint32_t>(a.size());
    std::vector<T> run(m);
    anm::TPropMixRun<T>::Do(reinterpret_cast<const unsigned char*>(a.data()),
                            reinterpret_cast<const unsigned char*>(b.data()), m, w,
                            reinterpret_cast<unsigned char*>(run.data()));
    for (std::uint32_t j = 0; j < m; ++j)
        EXPECT_TRUE(SameBits(run[j], anm::TPropMix<T>::Do(a[j], b[j], w))) << "value " << j << " of " << m;
}

TEST(PropMixRunTest, RunsMixBitForBitAsValueByValue)
{
    // The fixed seed makes a failure repeatable. The assertions compare two calculations with each
    // other, so they do not depend on which numbers are drawn.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The counts include an empty run, step across a multiple of four with 3, 4 and 5, and go on
    // to 8, which divides evenly by four, and 13, which leaves one over.
    for (std::uint32_t m : {0u, 1u, 3u, 4u, 5u, 8u, 13u}) {
        // Weights outside 0 to 1 and one that is not a number are included: the run has to agree
        // with the single mix there as well, not just in the normal range.
        for (float w : {0.0f, 0.25f, 0.5f, 0.999f, 1.0f, 1.5f, -0.5f, nan}) {
            SCOPED_TRACE(testing::Message() << m << " values, weight " << w);
            std::vector<Quat> qa, qb;
            std::vector<Vec3> va, vb;
            std::vector<qor::GVec3<unsigned char>> ba, bb;
            for (std::uint32_t j = 0; j < m; ++j) {
                Quat x(u(rng), u(rng), u(rng), u(rng)), y(u(rng), u(rng), u(rng), u(rng));
                // Opposite rotations (a zero mix at one half keeps a), a
                // zero value, and a component that is not a number.
                if (j % 5 == 1) y = Quat(-x.x, -x.y, -x.z, -x.w);
                // Zero rotations come at j = 2, 7 and 12 and opposite pairs at 1, 6 and 11, so
                // runs of at least 3 values contain both.
                if (j % 5 == 2) x = Quat(0, 0, 0, 0);
                // Hits j = 3 and 10, so the not-a-number component first appears in runs of 4,
                // next to ordinary values that must not be affected by it.
                if (j % 7 == 3) y.z = nan;
                qa.push_back(x);
                qb.push_back(y);
                va.push_back(Vec3(u(rng), u(rng), j % 6 == 4 ? nan : u(rng)));
                vb.push_back(Vec3(u(rng), u(rng), u(rng)));
                // Random bytes are paired with the extremes 255 and 0, so the mix runs upward in
                // the second component and downward in the third.
                ba.push_back({static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()), 7});
                bb.push_back({static_cast<unsigned char>(rng()), 255, 0});
            }
            ExpectRunMatchesValueByValue(qa, qb, w);
            ExpectRunMatchesValueByValue(va, vb, w);
            ExpectRunMatchesValueByValue(ba, bb, w);
        }
    }
}

// What a raw channel writes, worked out value by value from its samples:
// value i of the mix of the two samples around the position goes to slot
// "Offset"[i] when that lies inside the frame (a later value wins a shared
// slot); other elements keep what they held.
template <class TStored, class T>
std::vector<T> ExpectedFrame(const std::vector<TStored>& data, const std::vector<std::int16_t>& slots,
                             std::uint32_t frameCount, float position, const T& fill)
{
    // slots must not be empty, because its size divides the number of values, and data must hold
    // at least one full sample, or samples - 1 below would wrap around.
    const auto n = static_cast<std::uint32_t>(slots.size());
    const auto samples = static_cast<std::uint32_t>(data.size() / n);
    // The split and the decoding come from the codec's own helpers. What this function works out
    // independently is the clamping, the slot handling and the order of writes; the literal values
    // in the tests above pin the helpers.
    anm::CodecImpl::TSamplePos pos = anm::CodecImpl::SplitPosition(position);
    // A position past the end reads the last sample: with 3 samples, 9.0 becomes index 2 with
    // fraction 0.
    if (pos.mIndex >= samples) pos = {samples - 1, 0.0f};
    // The last sample has no successor to mix with. Position 2.5 of 3 samples would otherwise read
    // sample 3, beyond the data.
    if (pos.mIndex + 1 >= samples) pos.mFraction = 0.0f;
    auto value = [&](std::uint32_t s, std::uint32_t i) {
        return anm::CodecImpl::TDecode<TStored, T>::Do(
            reinterpret_cast<const unsigned char*>(&data[std::size_t(s) * n + i]));
    };
    std::vector<T> frame(frameCount, fill);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (slots[i] < 0 || std::uint32_t(slots[i]) >= frameCount) continue;
        const T a = value(pos.mIndex, i);
        // With no fraction the value is copied, not mixed, since a mix would normalise rotations
        // and change their bits.
        frame[std::uint32_t(slots[i])] =
            pos.mFraction > 0.0f ? anm::TPropMix<T>::Do(a, value(pos.mIndex + 1, i), pos.mFraction) : a;
    }
    return frame;
}

// Slot layouts: in order (written in place), shuffled, with slots outside
// the frame or negative, and with shared slots; runs shorter and longer
// than the codec's run of 64 values.
std::vector<std::vector<std::int16_t>> SlotLayouts(std::mt19937& rng)
{
    std::vector<std::vector<std::int16_t>> layouts;
    // The sizes surround the run of 64: well below it, exactly one run, one run and 6 values, and
    // two runs and 2 values.
    for (int n : {1, 5, 64, 70, 130}) {
        std::vector<std::int16_t> inOrder(n);
        for (int i = 0; i < n; ++i) inOrder[i] = std::int16_t(i);
        layouts.push_back(inOrder);
        std::vector<std::int16_t> shuffled = inOrder;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        layouts.push_back(shuffled);
        std::vector<std::int16_t> outside = inOrder;
        // Slot n + 3 must stay outside the largest frame tested. The frames have at most n + 3
        // elements, so their last index is n + 2; a larger frameExtra would bring this slot
        // inside.
        outside[n / 2] = std::int16_t(n + 3);
        // With a single value n / 2 is also 0, so this line replaces the slot set above. The value
        // then goes to 41, outside every frame tested, and nothing is written.
        outside[0] = n > 1 ? std::int16_t(-2) : std::int16_t(n + 40);
        layouts.push_back(outside);
        std::vector<std::int16_t> shared = inOrder;
        // For n = 5 the slots become 0, 1, 2, 3, 0: the last value overwrites the first in element
        // 0, and element 4 keeps its fill. For n = 1 the layout stays in order.
        shared[n - 1] = 0;
        layouts.push_back(shared);
    }
    return layouts;
}

// Loads a random channel for each slot layout, decodes it at several positions and compares each
// element bit for bit with ExpectedFrame. A failed ASSERT leaves only this function, so the
// calling test still goes on to its next type.
template <class TStored, class T>
void CheckRawChannels(qor::anm::IAnimParts* parts, const char* type, const char* property, TCodecFactory factory,
                      std::uint32_t frameExtra, std::mt19937& rng, const std::function<TStored()>& sample)
{
    constexpr std::uint32_t kSampleCount = 3;
    for (const std::vector<std::int16_t>& slots : SlotLayouts(rng)) {
        const auto n = static_cast<std::uint32_t>(slots.size());
        SCOPED_TRACE(testing::Message() << type << " " << property << ", " << n << " values, slot 0 at " << slots[0]);
        std::vector<TStored> data;
        // One sample after another with n values each, the layout that ExpectedFrame indexes as s
        // * n + i.
        for (std::uint32_t k = 0; k < kSampleCount * n; ++k) data.push_back(sample());
        CTestAnim anim;
        ASSERT_TRUE(LoadDoc(ChannelDoc(kSampleCount, D({{property, RawBlock(type, data, slots)}}), D({})), anim, parts,
                            FileOf("a")));
        std::uint32_t count = 0;
        const CResLock block = BlockOf(anim, "AnmData", property);
        IAnimCodec* codec = factory(count, Name(property), block, parts->GetPropRegistry());
        ASSERT_NE(codec, nullptr);
        // A decoded sample gives a valid fill for whichever type is tested. The expected frame
        // starts from the same value, so elements that no slot names must compare equal.
        const T fill = anm::CodecImpl::TDecode<TStored, T>::Do(reinterpret_cast<const unsigned char*>(&data[0]));
        // In a frame of exactly n elements the in-order layout fills everything; the larger frame
        // adds elements at the end that have to keep their fill.
        for (std::uint32_t frameCount : {n, n + frameExtra}) {
            // Covers whole positions, fractions between samples, a fraction on the last sample
            // (2.5) and a position past the end (9.0).
            for (float position : {0.0f, 0.5f, 1.37f, 1.0f, 2.0f, 2.5f, 9.0f}) {
                TFrame<T> frame(frameCount, fill);
                codec->GetFrame(frame.view, block, position);
                const std::vector<T> want = ExpectedFrame(data, slots, frameCount, position, fill);
                for (std::uint32_t e = 0; e < frameCount; ++e)
                    ASSERT_TRUE(SameBits(frame[e], want[e])) << "element " << e << " at " << position;
            }
        }
    }
}

TEST_F(RawCodecTest, RawChannelsWriteWhatTheirSamplesSayOverAnySlotLayout)
{
    // One generator feeds the samples and the slot shuffles of all four checks in turn, so adding
    // or moving a check changes the data of those after it.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> i16(-16384, 16384);
    CheckRawChannels<Vec3, Vec3>(Parts(), "RawFloatSample", "Positions", anm::RawFloatInterpFactory, 2, rng,
                                 [&] { return Vec3(u(rng), u(rng), u(rng)); });
    CheckRawChannels<Quat, Quat>(Parts(), "RawFloatSample", "Rotations", anm::RawFloatInterpFactory, 1, rng,
                                 [&] { return Quat(u(rng), u(rng), u(rng), u(rng)); });
    CheckRawChannels<anm::TFixedVec3, Vec3>(Parts(), "RawFixedSample", "Positions", anm::RawFixedInterpFactory, 3, rng,
                                            [&] {
                                                // With 12 fractional bits, x reaches 16384 * 8 /
                                                // 4096 = 32 either way, y reaches 4 and z reaches
                                                // 12, so the stored integers also go beyond the
                                                // 16-bit range.
                                                return anm::TFixedVec3{{i16(rng) * 8}, {i16(rng)}, {-i16(rng) * 3}};
                                            });
    CheckRawChannels<anm::TFixedQuat, Quat>(
        Parts(), "RawFixedSample", "Rotations", anm::RawFixedInterpFactory, 2, rng, [&] {
            // The draw lies between -16384 and 16384, which fits the 16-bit storage and means -1.0
            // to 1.0 with 14 fractional bits.
            auto c = [&] { return anm::TFixed<14u, std::int16_t>{std::int16_t(i16(rng))}; };
            return anm::TFixedQuat{c(), c(), c(), c()};
        });
}

} // namespace codec_test
} // namespace
