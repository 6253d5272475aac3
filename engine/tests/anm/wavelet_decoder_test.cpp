// The wavelet decoder on its own: hand-built channels that pin the format
// bit by bit, signals round-tripped through the test encoder, and damaged
// channels that must be refused or decoded in bounds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "anm/codecs/CWaveletDecoder.h"
#include "wavelet_encoder.h"

namespace {

using qor::anm::CWaveletDecoder;
using qor::anm::TWaveletSource;
using PosDecoder = CWaveletDecoder<int, float>;
using RotDecoder = CWaveletDecoder<short, float>;

// A channel written by hand, word by word.
struct THandChannel {
    std::vector<std::uint32_t> data;
    std::vector<std::uint32_t> groups; // four words per group
    std::vector<std::int32_t> codes;
    std::uint32_t channels = 1;
    std::uint32_t approximations = 1;
    std::uint32_t radix = 0;
    std::uint32_t samples = 4;

    TWaveletSource Source() const
    {
        TWaveletSource s;
        s.mData = reinterpret_cast<const unsigned char*>(data.data());
        s.mDataWords = static_cast<std::uint32_t>(data.size());
        s.mHuffSize = reinterpret_cast<const unsigned char*>(groups.data());
        s.mGroupCount = static_cast<std::uint32_t>(groups.size() / 4);
        s.mHuffCode = reinterpret_cast<const unsigned char*>(codes.data());
        s.mCodeCount = static_cast<std::uint32_t>(codes.size());
        s.mChannels = channels;
        s.mApproximations = approximations;
        s.mRadix = radix;
        s.mSampleCount = samples;
        return s;
    }
};

// Code: "0" -> 0, "10" -> 1, "11" -> 3.
THandChannel SmallTree()
{
    THandChannel h;
    h.groups = {0x00000000u, 1, 0, 0, 0x80000000u, 2, 0, 1};
    h.codes = {0, 1, 3};
    h.data = {
        1,               // block 0 at word 1
        3,           10, // root node at word 3, approximation 10
        6,           7,  // root: child for bit 0 at word 6, for bit 1 at word 7
        0xC0000000u,     // root stream: "11" = detail 3
        0x80000000u,     // pair node of samples 0, 1: "10" = 1
        0x00000000u,     // pair node of samples 2, 3: "0" = 0
        0,               // the word after the last stream
    };
    return h;
}

std::vector<float> DecodeAll(PosDecoder& d, std::uint32_t channel, std::uint32_t samples)
{
    std::vector<float> out;
    for (std::uint32_t t = 0; t < samples; t += 2) {
        d.DecodePair(t);
        out.push_back(d.GetChannels()[channel].mEven);
        out.push_back(d.GetChannels()[channel].mOdd);
    }
    return out;
}

TEST(WaveletDecoder, HandBuiltTreeAddsDetailsAlongThePath)
{
    THandChannel h = SmallTree();
    PosDecoder d;
    ASSERT_TRUE(d.Init(h.Source(), 1));
    // Left half: low += 3 gives 7, split by 1 into 6, 8; right half: high
    // += 3 gives 13, split by 0.
    EXPECT_EQ(DecodeAll(d, 0, 4), (std::vector<float>{6, 8, 13, 13}));
    EXPECT_FALSE(d.IsCorrupt());

    h.radix = 1;
    ASSERT_TRUE(d.Init(h.Source(), 1));
    EXPECT_EQ(DecodeAll(d, 0, 4), (std::vector<float>{3, 4, 6.5f, 6.5f}));
}

TEST(WaveletDecoder, RadixZeroKeepsWholeNumbers)
{
    // Zero fraction bits store integers; they decode to themselves, not to 0.
    const THandChannel h = SmallTree();
    PosDecoder d;
    ASSERT_TRUE(d.Init(h.Source(), 1));
    EXPECT_EQ(d.GetScale(), 1.0f);
    EXPECT_EQ(DecodeAll(d, 0, 4)[0], 6.0f);
}

TEST(WaveletDecoder, FinishedChannelLeavesTheListAndLaterLevelsSkipIt)
{
    // Two channels. At the root, channel 0 reads 0 then bit 1 (finished at
    // its approximation); channel 1 reads 3. The pair nodes then hold one
    // symbol each, for channel 1 only.
    THandChannel h = SmallTree();
    h.channels = 2;
    h.data = {
        1,           4, 20, 10, // root at word 4; approximations 20 and 10
        7,           8,         // children
        0x78000000u,            // "0" "1" (channel 0 done), "11" (channel 1: 3)
        0x80000000u,            // "10": 1
        0x00000000u,            // "0": 0
        0,
    };
    PosDecoder d;
    ASSERT_TRUE(d.Init(h.Source(), 1));
    EXPECT_EQ(DecodeAll(d, 0, 4), (std::vector<float>{20, 20, 20, 20}));
    EXPECT_EQ(DecodeAll(d, 1, 4), (std::vector<float>{6, 8, 13, 13}));
    EXPECT_FALSE(d.IsCorrupt());
}

TEST(WaveletDecoder, ZeroOffsetsHoldTheValueReached)
{
    // Root offset 0: the approximation for every sample of the block.
    THandChannel h = SmallTree();
    h.data = {1, 0, 42, 0};
    PosDecoder d;
    ASSERT_TRUE(d.Init(h.Source(), 1));
    EXPECT_EQ(DecodeAll(d, 0, 4), (std::vector<float>{42, 42, 42, 42}));

    // A child offset 0 below a detail: the half keeps approximation +- detail.
    h = SmallTree();
    h.data[3] = 0;
    ASSERT_TRUE(d.Init(h.Source(), 1));
    EXPECT_EQ(DecodeAll(d, 0, 4), (std::vector<float>{7, 7, 13, 13}));
}

TEST(WaveletDecoder, BlockSelectionTakesTheLeadingPathBits)
{
    // 100 samples pad to 128: the top level is 64. With 4 blocks, sample 70
    // (bits 64 and 32: 1, 0) is in block 2. Each block here is a constant.
    THandChannel h;
    h.groups = {0, 1, 0, 0};
    h.codes = {0, 1};
    h.samples = 100;
    h.approximations = 4;
    h.data = {4, 6, 8, 10, 0, 100, 0, 200, 0, 300, 0, 400, 0};
    PosDecoder d;
    ASSERT_TRUE(d.Init(h.Source(), 1));
    const std::pair<std::uint32_t, float> cases[] = {{0, 100},  {31, 100}, {32, 200}, {63, 200}, {64, 300},
                                                     {70, 300}, {95, 300}, {96, 400}, {99, 400}};
    for (auto [sample, value] : cases) {
        ASSERT_TRUE(d.DecodePair(sample));
        EXPECT_EQ(d.GetChannels()[0].mEven, value) << sample;
        EXPECT_EQ(d.GetCachedPair(), sample & ~1u);
    }
}

TEST(WaveletDecoder, EveryGroupOfALongCodeTableIsFound)
{
    // Codes "0", "10", "110", ... ten ones and a zero, eleven ones: eleven
    // groups (one per length, the last holding two symbols); symbol k is 10k.
    // Each stream holds symbol k for the first channel, then symbol 11 for
    // the second, which is read right only when k's length was right.
    THandChannel h;
    h.samples = 2;
    h.channels = 2;
    for (std::uint32_t k = 0; k < 10; ++k) h.groups.insert(h.groups.end(), {k ? ~0u << (32 - k) : 0u, k + 1, 0, k});
    h.groups.insert(h.groups.end(), {0xFFC00000u, 11, 0, 10});
    for (std::int32_t k = 0; k < 12; ++k) h.codes.push_back(10 * k);
    PosDecoder d;
    for (std::uint32_t k = 0; k < 12; ++k) {
        const std::uint32_t length = k == 11 ? 11 : k + 1;
        const std::uint32_t code = k == 11 ? 0xFFE00000u : (k ? ~0u << (32 - k) : 0u);
        const std::uint64_t stream = (std::uint64_t(code) << 32) | (std::uint64_t(0x7FF) << (64 - length - 11));
        h.data = {1, 4, 1000, 2000, std::uint32_t(stream >> 32), std::uint32_t(stream), 0};
        ASSERT_TRUE(d.Init(h.Source(), 1));
        ASSERT_TRUE(d.DecodePair(0)) << k;
        EXPECT_EQ(d.GetChannels()[0].mEven, 1000.0f - 10.0f * k) << k;
        EXPECT_EQ(d.GetChannels()[0].mOdd, 1000.0f + 10.0f * k) << k;
        EXPECT_EQ(d.GetChannels()[1].mEven, 2000.0f - 110.0f) << k;
    }
}

TEST(WaveletDecoder, SumsWrapInThirtyTwoBits)
{
    // Approximation INT32_MAX and a pair detail of 1: v + s wraps, as the
    // format's integer arithmetic does, without undefined behaviour.
    THandChannel h;
    h.samples = 2;
    h.groups = {0, 1, 0, 0};
    h.codes = {1, 1};
    h.data = {1, 3, 0x7FFFFFFFu, 0x00000000u, 0};
    PosDecoder d;
    ASSERT_TRUE(d.Init(h.Source(), 1));
    ASSERT_TRUE(d.DecodePair(0));
    EXPECT_EQ(d.GetChannels()[0].mEven, float(std::numeric_limits<std::int32_t>::max() - 1));
    EXPECT_EQ(d.GetChannels()[0].mOdd, float(std::numeric_limits<std::int32_t>::min()));
}

// ---- Round trips through the encoder ---------------------------------------

enum class ESignal { Ramp, Sine, Steps, Constant, Noise, QuietChannels };

std::vector<std::vector<double>> MakeSignal(ESignal kind, std::uint32_t channels, std::uint32_t samples, double amp)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> noise(-amp, amp);
    std::vector<std::vector<double>> s(channels, std::vector<double>(samples));
    for (std::uint32_t c = 0; c < channels; ++c) {
        for (std::uint32_t t = 0; t < samples; ++t) {
            const double x = double(t);
            switch (kind) {
            case ESignal::Ramp: s[c][t] = amp * (x / samples) - c * 0.25; break;
            case ESignal::Sine: s[c][t] = amp * std::sin(0.07 * x * (c + 1) + c); break;
            case ESignal::Steps: s[c][t] = (t / 7 % 2 ? amp : -amp) + c; break;
            case ESignal::Constant: s[c][t] = amp * 0.5 + c; break;
            case ESignal::Noise: s[c][t] = noise(rng); break;
            case ESignal::QuietChannels: s[c][t] = c == 1 ? amp * std::cos(0.2 * x) : 0.125 * c; break;
            }
        }
    }
    return s;
}

struct TRoundTrip {
    const char* name;
    ESignal signal;
    std::uint32_t samples;
    std::uint32_t approximations;
    std::uint32_t radix;
    std::uint32_t channels;
    bool rotation;
};

const TRoundTrip kRoundTrips[] = {
    {"hundred_samples_four_blocks", ESignal::Sine, 100, 4, 12, 3, false},
    {"one_sample", ESignal::Ramp, 1, 1, 12, 3, false},
    {"two_samples", ESignal::Ramp, 2, 1, 12, 3, false},
    {"three_samples_two_blocks", ESignal::Sine, 3, 2, 10, 3, false},
    {"power_of_two_one_block", ESignal::Noise, 64, 1, 12, 6, false},
    {"eight_blocks_odd_length", ESignal::Steps, 33, 8, 8, 3, false},
    {"more_blocks_than_pairs", ESignal::Sine, 16, 16, 12, 3, false},
    {"constant", ESignal::Constant, 50, 2, 12, 3, false},
    {"quiet_channels_finish_early", ESignal::QuietChannels, 40, 1, 12, 3, false},
    {"radix_zero", ESignal::Steps, 30, 1, 0, 3, false},
    {"long", ESignal::Sine, 1000, 8, 12, 9, false},
    {"rotation", ESignal::Sine, 77, 2, 14, 4, true},
    {"rotation_noise", ESignal::Noise, 48, 4, 14, 8, true},
};

void PrintTo(const TRoundTrip& rt, std::ostream* os) { *os << rt.name; }

class WaveletRoundTrip : public ::testing::TestWithParam<TRoundTrip> {};

template <class TInt> void CheckRoundTrip(const TRoundTrip& rt)
{
    const double amp = rt.rotation ? 0.9 : 3.0;
    const auto signal = MakeSignal(rt.signal, rt.channels, rt.samples, amp);
    wavelettest::TEncoded e;
    ASSERT_TRUE(wavelettest::Encode<TInt>(signal, rt.radix, rt.approximations, e));
    CWaveletDecoder<TInt, float> d;
    ASSERT_TRUE(d.Init(e.Source(), rt.rotation ? 4 : 3));

    // The encoder's rounding stays within half a unit per tree level.
    const double levels = std::log2(double(e.paddedSamples)) + 1;
    EXPECT_LE(e.maxErrorUnits, 0.5 * levels);
    const double tolerance = 0.5 * levels * e.Scale() + 1e-6;

    auto check = [&](std::uint32_t t) {
        ASSERT_TRUE(d.DecodePair(t));
        for (std::uint32_t c = 0; c < rt.channels; ++c) {
            const auto& st = d.GetChannels()[c];
            const float got = (t & 1) ? st.mOdd : st.mEven;
            ASSERT_EQ(got, e.Expected(c, t)) << "channel " << c << " sample " << t;
            ASSERT_NEAR(got, signal[c][t], tolerance) << "channel " << c << " sample " << t;
        }
    };
    for (std::uint32_t t = 0; t < rt.samples; ++t) check(t);
    std::mt19937 rng(rt.samples);
    for (int i = 0; i < 200; ++i) check(std::uniform_int_distribution<std::uint32_t>(0, rt.samples - 1)(rng));
    EXPECT_FALSE(d.IsCorrupt());
}

TEST_P(WaveletRoundTrip, EverySampleInOrderAndAtRandom)
{
    const TRoundTrip& rt = GetParam();
    if (rt.rotation)
        CheckRoundTrip<short>(rt);
    else
        CheckRoundTrip<int>(rt);
}

INSTANTIATE_TEST_SUITE_P(Signals, WaveletRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Damaged channels ---------------------------------------------------------

enum class EOutcome {
    Refused, // Init refuses the channel
    Corrupt, // Init accepts it; the decode finds the damage and says so
    Bounded, // well-formed enough to decode: the decode ends, in bounds
};

struct TDamage {
    const char* name;
    void (*apply)(THandChannel&);
    EOutcome outcome;
};

const TDamage kDamages[] = {
    {"no_channels", [](THandChannel& h) { h.channels = 0; }, EOutcome::Refused},
    // More slots than 16-bit offsets can address.
    {"too_many_slots", [](THandChannel& h) { h.channels = 0x8001; }, EOutcome::Refused},
    {"radix_32", [](THandChannel& h) { h.radix = 32; }, EOutcome::Refused},
    {"radix_huge", [](THandChannel& h) { h.radix = 0xFFFFFFFFu; }, EOutcome::Refused},
    {"three_blocks", [](THandChannel& h) { h.approximations = 3; }, EOutcome::Refused},
    {"no_blocks", [](THandChannel& h) { h.approximations = 0; }, EOutcome::Refused},
    {"more_blocks_than_words", [](THandChannel& h) { h.approximations = 16; }, EOutcome::Refused},
    {"block_offset_past_data", [](THandChannel& h) { h.data[0] = 1000; }, EOutcome::Refused},
    {"approximations_past_data", [](THandChannel& h) { h.channels = 9; }, EOutcome::Refused},
    {"root_past_data", [](THandChannel& h) { h.data[1] = 9; }, EOutcome::Refused},
    {"first_code_not_zero", [](THandChannel& h) { h.groups[0] = 1; }, EOutcome::Refused},
    {"length_zero", [](THandChannel& h) { h.groups[5] = 0; }, EOutcome::Refused},
    {"length_33", [](THandChannel& h) { h.groups[1] = 33; }, EOutcome::Refused},
    {"groups_descending",
     [](THandChannel& h) {
         h.groups.insert(h.groups.end(), {0x40000000u, 2, 0, 0});
     },
     EOutcome::Refused},
    {"no_groups", [](THandChannel& h) { h.groups.clear(); }, EOutcome::Refused},
    {"no_symbols", [](THandChannel& h) { h.codes.clear(); }, EOutcome::Refused},
    {"child_past_data", [](THandChannel& h) { h.data[3] = 500; }, EOutcome::Corrupt},
    {"child_in_last_word", [](THandChannel& h) { h.data[3] = 8; }, EOutcome::Corrupt},
    {"stream_without_next_word", [](THandChannel& h) { h.data.pop_back(); }, EOutcome::Corrupt},
    {"symbol_past_codes", [](THandChannel& h) { h.codes.pop_back(); }, EOutcome::Corrupt},
    // A node that is its own child, under a 2^31-sample signal: every one of
    // the 30 levels comes back to it, and the walk still ends.
    {"child_is_its_parent",
     [](THandChannel& h) {
         h.data[3] = 3;
         h.data[4] = 3;
         h.samples = 0x80000000u;
     },
     EOutcome::Bounded},
};

void PrintTo(const TDamage& d, std::ostream* os) { *os << d.name; }

class WaveletDamage : public ::testing::TestWithParam<TDamage> {};

TEST_P(WaveletDamage, RefusedOrDecodedInBounds)
{
    THandChannel h = SmallTree();
    GetParam().apply(h);
    // Copies sized exactly, so that the sanitizer sees any read past them.
    std::vector<std::uint32_t> data(h.data), groups(h.groups);
    std::vector<std::int32_t> codes(h.codes);
    TWaveletSource src = h.Source();
    src.mData = reinterpret_cast<const unsigned char*>(data.data());
    src.mHuffSize = reinterpret_cast<const unsigned char*>(groups.data());
    src.mHuffCode = reinterpret_cast<const unsigned char*>(codes.data());
    if (codes.empty()) src.mHuffCode = nullptr;

    PosDecoder d;
    const EOutcome outcome = GetParam().outcome;
    ASSERT_EQ(d.Init(src, 1), outcome != EOutcome::Refused);
    if (outcome == EOutcome::Refused) {
        EXPECT_FALSE(d.IsInitialised());
        return;
    }
    bool allOk = true;
    for (std::uint32_t t = 0; t < 4; t += 2) {
        allOk = d.DecodePair(t) && allOk;
        for (std::uint32_t c = 0; c < h.channels; ++c) {
            EXPECT_TRUE(std::isfinite(d.GetChannels()[c].mEven));
            EXPECT_TRUE(std::isfinite(d.GetChannels()[c].mOdd));
        }
        EXPECT_EQ(d.GetCachedPair(), t);
    }
    EXPECT_EQ(allOk, outcome == EOutcome::Bounded);
    EXPECT_EQ(d.IsCorrupt(), outcome == EOutcome::Corrupt);
}

INSTANTIATE_TEST_SUITE_P(Channels, WaveletDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaveletDecoder, ResetDropsStatesAndCachedPair)
{
    const THandChannel h = SmallTree();
    PosDecoder d;
    ASSERT_TRUE(d.Init(h.Source(), 1));
    EXPECT_EQ(d.GetChannels(), nullptr);
    ASSERT_TRUE(d.DecodePair(3));
    EXPECT_EQ(d.GetCachedPair(), 2);
    d.Reset();
    EXPECT_EQ(d.GetCachedPair(), -1);
    EXPECT_EQ(d.GetChannels(), nullptr);
    ASSERT_TRUE(d.DecodePair(0));
    EXPECT_EQ(d.GetChannels()[0].mEven, 6.0f);
}

TEST(WaveletDecoder, RefusedInitKeepsTheDecoder)
{
    const THandChannel h = SmallTree();
    PosDecoder d;
    ASSERT_TRUE(d.Init(h.Source(), 1));
    ASSERT_TRUE(d.DecodePair(0));
    THandChannel bad = SmallTree();
    bad.radix = 40;
    EXPECT_FALSE(d.Init(bad.Source(), 1));
    EXPECT_EQ(d.GetCachedPair(), 0);
}

} // namespace
