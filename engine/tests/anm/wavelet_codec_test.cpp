// The wavelet codecs inside animation documents: the factory, the cached
// pair across positions, interpolation, the key check and refused blocks.

#include <cmath>
#include "NoticeRecorder.h"
#include <random>

#include "codec_fixture.h"

#include "anm/codecs/CWaveletCodec.h"
#include "anm/codecs/CodecFactories.h"
#include "anm/util/PropBlend.h"
#include "vyn/Notify.h"

namespace {
namespace wavelet_codec_test {

using namespace codectest;
namespace anm = qor::anm;

using WaveletCodecTest = CodecTest;

std::vector<std::vector<double>> Signal(std::uint32_t channels, std::uint32_t samples, double amp)
{
    std::vector<std::vector<double>> s(channels, std::vector<double>(samples));
    for (std::uint32_t c = 0; c < channels; ++c)
        for (std::uint32_t t = 0; t < samples; ++t) s[c][t] = amp * std::sin(0.11 * t * (c + 1) + 0.5 * c);
    return s;
}

// A vector slot owns three consecutive channels: slot 1 reads channels 3, 4 and 5 as x, y and z.
// The values come from the encoder's own record of what a decode must give, not from the unrounded
// signal.
Vec3 ExpectedVec(const wavelettest::TEncoded& e, std::uint32_t slot, std::uint32_t t)
{
    return Vec3(e.Expected(3 * slot, t), e.Expected(3 * slot + 1, t), e.Expected(3 * slot + 2, t));
}

// Two vector slots, written to frame elements 2 and 0.
struct TPosChannel {
    wavelettest::TEncoded e;
    CTestAnim anim;
    CResLock block;
    anm::CWaveletPosCodec* codec = nullptr;

    // Encodes six channels, three for each of the two slots, stores them in a document and makes
    // the codec through the factory. On an early return codec stays null, which the destructor
    // allows for.
    bool Load(qor::anm::IAnimParts* parts, std::uint32_t samples, std::uint32_t blocks)
    {
        if (!wavelettest::Encode<int>(Signal(6, samples, 2.5), 12, blocks, e)) return false;
        if (!LoadDoc(ChannelDoc(samples, D({{"Positions", WaveletBlock(e, {2, 0}, 4)}}), D({})), anim, parts,
                     FileOf("w")))
            return false;
        // The lock is kept as a member because GetFrame has to be handed the same data the codec
        // was made from; with another block it writes nothing.
        block = BlockOf(anim, "AnmData", "Positions");
        std::uint32_t count = 0;
        codec = static_cast<anm::CWaveletPosCodec*>(
            anm::WaveletInterpFactory(count, Name("Positions"), block, parts->GetPropRegistry()));
        return codec && count == 2;
    }
    // The destructor body runs before the members are destroyed, so the codec is released while
    // its block and animation still exist.
    ~TPosChannel()
    {
        if (codec) codec->Release();
    }
};

TEST_F(WaveletCodecTest, EveryPositionMatchesTheEncodedSamples)
{
    TPosChannel ch;
    ASSERT_TRUE(ch.Load(Parts(), 100, 4));
    // Decodes one position into a fresh frame and compares both slots with a mix computed here
    // from the two neighbouring samples. Position 4.375, for example, mixes samples 4 and 5 with
    // weight 0.375.
    auto expectAt = [&](float position) {
        // The signal stays within 2.5, so -9 marks an element the codec has not written.
        TFrame<Vec3> frame(3, Vec3(-9, -9, -9));
        ch.codec->GetFrame(frame.view, ch.block, position);
        const auto c = static_cast<std::uint32_t>(position);
        const float f = position - float(c);
        for (std::uint32_t slot = 0; slot < 2; ++slot) {
            const Vec3 a = ExpectedVec(ch.e, slot, c);
            // A whole position takes its sample alone. At 99 this also keeps the expectation from
            // asking for sample 100, which does not exist.
            const Vec3 want = f > 0 ? qor::anm::TPropMix<Vec3>::Do(a, ExpectedVec(ch.e, slot, c + 1), f) : a;
            const Vec3 got = frame[slot == 0 ? 2 : 0];
            ASSERT_NEAR(got.x, want.x, 1e-5f) << position;
            ASSERT_NEAR(got.y, want.y, 1e-5f) << position;
            ASSERT_NEAR(got.z, want.z, 1e-5f) << position;
        }
        // No slot names element 1, so it must keep its marker.
        EXPECT_EQ(frame[1], Vec3(-9, -9, -9));
    };
    for (std::uint32_t t = 0; t < 100; ++t) expectAt(float(t));
    // Stops at 98.375, the last of these positions that still has a following sample to mix with.
    for (std::uint32_t t = 0; t < 99; ++t) expectAt(t + 0.375f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> any(0.0f, 99.0f);
    for (int i = 0; i < 300; ++i) expectAt(any(rng));
    // Sample 70 of 100 lies in block 2 of 4.
    expectAt(70.0f);
    // The odd half of the pair that the call for sample 70 has just decoded.
    expectAt(71.0f);

    // Past the samples, and between the last one and nothing: the last sample.
    for (float past : {99.5f, 150.0f, 1e20f}) {
        // 99.5 has a fraction but no sample 100 to mix towards, and 1e20 is too large for a 32-bit
        // sample index; both must end at sample 99.
        TFrame<Vec3> frame(3, Vec3(-9, -9, -9));
        ch.codec->GetFrame(frame.view, ch.block, past);
        EXPECT_EQ(frame[2], ExpectedVec(ch.e, 0, 99)) << past;
    }
}

TEST_F(WaveletCodecTest, ThePairStaysCachedAcrossPositions)
{
    TPosChannel ch;
    ASSERT_TRUE(ch.Load(Parts(), 20, 1));
    // Held by reference, so each later query shows the state the latest GetFrame left in the
    // codec's decoder.
    const auto& decoder = ch.codec->GetDecoder();
    TFrame<Vec3> frame(3, Vec3(0, 0, 0));
    const struct {
        float position;
        std::int64_t pairAfter;
    } steps[] = {
        {4.5f, 4}, // decodes pair 4
        {4.0f, 4}, // within the pair: nothing decoded
        {5.5f, 6}, // odd sample with a fraction: sample 5, then pair 6 towards sample 6
        {6.0f, 6}, // the pair decoded by the step before
        {5.0f, 4}, // back: pair 4 again
        {11.0f, 10},
    };
    // The order of the steps matters, since each one starts from the pair the previous one left. A
    // pair is named by its even sample: sample 11 belongs to pair 10.
    for (const auto& s : steps) {
        ch.codec->GetFrame(frame.view, ch.block, s.position);
        EXPECT_EQ(decoder.GetCachedPair(), s.pairAfter) << s.position;
    }
    // Pair 10 is cached at this point, so both pairs are needed afresh. Sample 5 comes from pair 4
    // and must survive the decoding of pair 6, which supplies sample 6.
    ch.codec->GetFrame(frame.view, ch.block, 5.5f);
    const Vec3 want = qor::anm::TPropMix<Vec3>::Do(ExpectedVec(ch.e, 0, 5), ExpectedVec(ch.e, 0, 6), 0.5f);
    EXPECT_NEAR(frame[2].x, want.x, 1e-6f);
    EXPECT_NEAR(frame[2].z, want.z, 1e-6f);

    // Ending play drops the decoded channels along with the pair, and -1 stands for no pair.
    ch.codec->OnEndPlay();
    EXPECT_EQ(decoder.GetCachedPair(), -1);
    EXPECT_EQ(decoder.GetChannels(), nullptr);
}

TEST_F(WaveletCodecTest, RotationsAreShortArcMixedButStoredSamplesStayAsTheyAre)
{
    // q, -q, q, -q ... and one sample that is not of unit length.
    const double h = std::sqrt(0.5);
    std::vector<std::vector<double>> s(4, std::vector<double>(8));
    // Neighbouring samples are the same rotation with opposite signs. A plain mix halfway between
    // q and -q would cancel to zero, so only a mix that first flips one of them keeps the length.
    for (std::uint32_t t = 0; t < 8; ++t) {
        const double sign = t % 2 ? -1.0 : 1.0;
        s[0][t] = 0;
        s[1][t] = 0;
        s[2][t] = sign * h;
        s[3][t] = sign * h;
    }
    // Sample 6 becomes (0, 0, 0, 0.5), whose length of 0.5 would reveal any normalising of a
    // stored sample.
    s[2][6] = 0;
    s[3][6] = 0.5;
    wavelettest::TEncoded e;
    ASSERT_TRUE(wavelettest::Encode<short>(s, 14, 1, e));
    CTestAnim anim;
    ASSERT_TRUE(LoadDoc(ChannelDoc(8, D({{"Rotations", WaveletBlock(e, {0}, 2)}}), D({})), anim, Parts(), FileOf("r")));
    const CResLock block = BlockOf(anim, "AnmData", "Rotations");
    std::uint32_t count = 0;
    anm::IAnimCodec* codec = anm::WaveletInterpFactory(count, Name("Rotations"), block, Registry());
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(count, 1u);

    TFrame<Quat> frame(1, Quat(0, 0, 0, 0));
    // These positions use samples 0 to 4 only, so the short sample 6 never enters a mix.
    for (float p : {0.5f, 1.25f, 2.75f, 3.5f}) {
        codec->GetFrame(frame.view, block, p);
        // The result may carry either sign, hence the absolute value; z and w must still agree, as
        // they do in q and -q.
        EXPECT_NEAR(std::fabs(frame[0].z), h, 1e-4) << p;
        EXPECT_NEAR(frame[0].z, frame[0].w, 1e-6) << p;
    }
    codec->GetFrame(frame.view, block, 6.0f);
    // At a whole position the stored sample is handed out exactly, with w near 0.5 rather than
    // scaled up to 1.
    EXPECT_EQ(frame[0], Quat(0, 0, e.Expected(2, 6), e.Expected(3, 6)));
    EXPECT_NEAR(frame[0].w, 0.5f, 1e-4f);
    codec->Release();
}

TEST_F(WaveletCodecTest, BlocksTheDecoderRefusesGiveNoCodec)
{
    wavelettest::TEncoded e;
    ASSERT_TRUE(wavelettest::Encode<int>(Signal(3, 10, 1.0), 12, 1, e));
    const CDoc good = WaveletBlock(e, {0}, 4);
    // Works on a copy of the good block, so each case differs from it in one property only.
    auto withProps = [&](auto change) {
        CDoc b = good;
        change(b["Properties"]);
        return b;
    };
    // Properties are reached by position, not by key. As the cases use them, 0 is the channel
    // count, 1 the block count, 2 the code groups, 3 the Huffman codes and 4 the radix.
    auto propValue = [](CDoc& props, std::uint32_t pair) -> CDoc& { return props.values[pair]; };
    const struct {
        const char* name;
        CDoc block;
    } cases[] = {
        {"radix 40", withProps([&](CDoc& p) { propValue(p, 4) = U(40); })},
        {"four channels for vectors", withProps([&](CDoc& p) { propValue(p, 0) = U(4); })},
        {"three blocks", withProps([&](CDoc& p) { propValue(p, 1) = U(3); })},
        {"float channel count", withProps([&](CDoc& p) { propValue(p, 0) = F(3); })},
        {"no radix", withProps([&](CDoc& p) { propValue(p, 4) = Id("x"); })},
        {"code groups cut short",
         withProps([&](CDoc& p) { propValue(p, 2) = Bin(4, std::vector<unsigned char>(12)); })},
        {"no Huffman codes", withProps([&](CDoc& p) { propValue(p, 3) = Id("none"); })},
    };
    std::vector<std::pair<std::string, CDoc>> blocks;
    for (const auto& c : cases) blocks.push_back({c.name, c.block});
    CTestAnim anim;
    // The damaged blocks share one document, each under its case name. Loading must succeed,
    // because the refusal is expected only when a codec is made from a block.
    ASSERT_TRUE(LoadDoc(ChannelDoc(10, D(blocks), D({})), anim, Parts(), FileOf("bad")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A factory that makes no codec must leave the caller's count alone, which 99 makes
        // visible.
        std::uint32_t count = 99;
        // Stored under a position name, so that the wavelet codec is asked for.
        EXPECT_EQ(anm::CWaveletPosCodec::Create(BlockOf(anim, "AnmData", c.name), 10), nullptr);
        EXPECT_EQ(anm::WaveletInterpFactory(count, Name("Positions"), BlockOf(anim, "AnmData", c.name), Registry()),
                  nullptr);
        EXPECT_EQ(count, 99u);
    }
}

// Both channels hold the same signal in the same layout, so the codec can tell the blocks apart
// only by which data the lock refers to, not by their content.
TEST_F(WaveletCodecTest, ALockOnOtherDataWritesNothing)
{
    TPosChannel a, b;
    ASSERT_TRUE(a.Load(Parts(), 12, 1));
    ASSERT_TRUE(b.Load(Parts(), 12, 1));
    TFrame<Vec3> frame(3, Vec3(-9, -9, -9));
    a.codec->GetFrame(frame.view, b.block, 3.0f);
    a.codec->GetFrame(frame.view, CResLock(), 3.0f);
    for (const Vec3& v : frame.values) EXPECT_EQ(v, Vec3(-9, -9, -9));
    // Still no pair: the mismatch has to be noticed before anything is decoded, not just before
    // the frame is written.
    EXPECT_EQ(a.codec->GetDecoder().GetCachedPair(), -1);
}

TEST_F(WaveletCodecTest, MovedKeysRaiseTheNoticeUntilIgnoredAndStillDecode)
{
    wavelettest::TEncoded e;
    ASSERT_TRUE(wavelettest::Encode<int>(Signal(3, 6, 1.0), 12, 1, e));
    CDoc moved = WaveletBlock(e, {0}, 4);
    // Keys and values are swapped together, so each key keeps its own value and only the order of
    // the entries changes.
    std::swap(moved.keys[0], moved.keys[1]); // "Data" first, "Type" second
    std::swap(moved.values[0], moved.values[1]);
    CTestAnim anim;
    ASSERT_TRUE(LoadDoc(ChannelDoc(6, D({{"Positions", WaveletBlock(e, {0}, 4)}, {"BonePos", moved}}), D({})), anim,
                        Parts(), FileOf("k")));

    qortest::CNoticeRecorder notices;
    qortest::CNoticeRecorder::sSilenceFrom = 1; // the receiver silences the site at its first notice
    std::uint32_t count = 0;
    const CResLock good = BlockOf(anim, "AnmData", "Positions");
    // The codec is made from the well-ordered block; the same codec is later handed the other one
    // to trigger the key check.
    anm::IAnimCodec* codec = anm::WaveletInterpFactory(count, Name("Positions"), good, Registry());
    ASSERT_NE(codec, nullptr);
    TFrame<Vec3> frame(1, Vec3(0, 0, 0));
    codec->GetFrame(frame.view, good, 1.0f);
    EXPECT_EQ(qortest::CNoticeRecorder::sCount, 0);
    EXPECT_EQ(frame[0], ExpectedVec(e, 0, 1));

    // Moved keys: the block's "Data" is not where the codec reads it, so
    // this one cannot be made; the check runs on any block it is handed.
    const CResLock bad = BlockOf(anim, "AnmData", "BonePos");
    codec->GetFrame(frame.view, bad, 2.0f);
    EXPECT_EQ(qortest::CNoticeRecorder::sCount, 1);
    EXPECT_EQ(qortest::CNoticeRecorder::sFile, "src/anm/codecs/CWaveletPosCodec");
    // The notice is pinned to its file, line and expression text, so moving or rewording the check
    // in the codec means updating these values too.
    EXPECT_EQ(qortest::CNoticeRecorder::sLine, 24);
    EXPECT_EQ(qortest::CNoticeRecorder::sExpression,
              "aLock.DictKey(eData).Val<StrId>() == StrId(\"Data\") && aLock.DictKey(eOffset).Val<StrId>() == "
              "StrId(\"Offset\")");
    EXPECT_EQ(qortest::CNoticeRecorder::sMessage, "Assertion failed!");
    // The same call again must leave the count at 1, since the site was silenced at its first
    // notice.
    codec->GetFrame(frame.view, bad, 2.0f);
    EXPECT_EQ(qortest::CNoticeRecorder::sCount, 1) << "the receiver chose to ignore the site";
    codec->Release();
}

} // namespace wavelet_codec_test
} // namespace
