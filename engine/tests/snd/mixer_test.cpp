// The software mixer: sampling, gains, export and the voices' render loop.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "snd/soft/mixer/Mixer.h"
#include "snd/soft/mixer/MixerData.h"

using qor::snd::CMixer;
using qor::snd::CMixerChannel;
using qor::snd::CMixerData;

namespace {

// Mixer data over a vector that holds exactly the samples (so a read past
// them is caught by the address sanitizer).
struct TData {
    // mData.mSamples points into this vector's storage, so the vector has to stay alive and keep
    // its size for as long as a voice plays the data.
    std::vector<short> mMono;
    CMixerData mData;
    // Describes the samples as 16-bit mono at the given rate. A loop of 0 means no loop, and a
    // positive value counts the loop's first frame from one, so 3 loops back to frame 2.
    explicit TData(std::vector<short> samples, unsigned int rate = 44100, unsigned int loop = 0)
        : mMono(std::move(samples))
    {
        mData.mBitsPerSample = 16;
        mData.mSampleRate = rate;
        mData.mStereo = false;
        // Mono has one sample per frame, so the frame count is the sample count, while the byte
        // size below is twice that.
        mData.mFrameCount = static_cast<unsigned int>(mMono.size());
        mData.mSamples = reinterpret_cast<unsigned char*>(mMono.data());
        mData.mByteSize = static_cast<unsigned int>(mMono.size() * 2);
        mData.mLoop = loop;
    }
};

// Samples rise by 700 per frame around zero, so a wrong source frame shows up as a wrong value.
// For 64 frames they run from -22400 to 21700. Above 93 frames the ends no longer fit a short.
std::vector<short> Ramp(int count)
{
    std::vector<short> r;
    for (int i = 0; i < count; ++i) r.push_back(static_cast<short>((i - count / 2) * 700));
    return r;
}

// Initialises the caller's mixer as stereo, 32-bit, 44100 Hz with a 4096-frame accumulator and
// returns that same mixer. The check is an EXPECT because gtest's ASSERT macros need a function
// returning void.
CMixer& Stereo32(CMixer& mixer, unsigned int voices = 1, bool interpolation = true)
{
    EXPECT_TRUE(mixer.Init({true, 32, 44100}, voices, interpolation, 4096));
    return mixer;
}

} // namespace

// One voice of a 16-bit mono ramp at volume 1, centre pan, master 255: each
// output frame is the gain rule's product with the source frame it lands on.
TEST(Mixer, OneVoiceIsTheExactProductOfTheGainRuleOnEachSide)
{
    struct TCase {
        const char* mName;
        unsigned int mRate;
        float mPitch;
        double mSourceStep; // source frames per output frame
    };
    // The step is data rate times pitch over the output rate: 22050 * 1 / 44100 and 44100 * 0.5 /
    // 44100 both give 1/2, so rate and pitch must act alike. The largest step reads up to source
    // frame 38, well inside the 64.
    const TCase cases[] = {
        {"step 1", 44100, 1.0f, 1.0},
        {"step 1/2 by rate", 22050, 1.0f, 0.5},
        {"step 1/2 by pitch", 44100, 0.5f, 0.5},
        {"step 2 by pitch", 44100, 2.0f, 2.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        TData data(Ramp(64), c.mRate);
        CMixer mixer;
        Stereo32(mixer);
        mixer.GetChannel(0)->Play(&data.mData, 1.0f, 0.0f, 0.0f, c.mPitch);
        std::vector<int> out(2 * 20);
        mixer.Process(out.data(), 20);
        for (int n = 0; n < 20; ++n) {
            // A call that starts on a whole frame takes every frame as it is.
            const int s = data.mMono[static_cast<int>(n * c.mSourceStep)];
            // The sides differ slightly even at centre pan. At step 1, output frame 1 lands on
            // sample -21700, which gives -699998600 on the left and -705510400 on the right. At
            // step 1/2, output frames 0 and 1 both repeat source frame 0.
            ASSERT_EQ(out[2 * n], 32258 * s) << n;
            ASSERT_EQ(out[2 * n + 1], 32512 * s) << n;
        }
    }
}

TEST(Mixer, InterpolatesOnlyWhenTheCallStartsOnAFraction)
{
    TData data({1000, 2000, 3000, 4000, 5000, 6000});
    // Positions and steps have 16 fraction bits: 0x10000 is one whole source frame, 0x8000 half of
    // one.
    const unsigned long long half = 0x8000;
    struct TCase {
        unsigned long long mPosition;
        unsigned int mStep;
        std::vector<int> mExpected; // per output frame, before the gain
    };
    // From position 2.5 the first value lies halfway between 3000 and 4000, so 3500. From position
    // 2 with a half step, the positions 2, 2.5 and 3 give 3000, 3000 and 4000. From 5.5 the data
    // runs out after one frame.
    const TCase cases[] = {
        {(2ull << 16) | half, 0x10000, {3500, 4500, 5500}}, // starts on a fraction: every frame interpolated
        {2ull << 16, 0x8000, {3000, 3000, 4000}},           // starts whole: none is, even on the half steps
        {(5ull << 16) | half, 0x10000, {6000}},             // the last frame's partner is itself
    };
    for (const TCase& c : cases) {
        std::vector<int> mix(2 * 3, 0);
        // DoSampling moves the position it is given, so it gets a copy and the table stays
        // constant.
        unsigned long long position = c.mPosition;
        // Gains of 1 on both sides leave the bare sample in the mix, so the table can hold source
        // values.
        const unsigned int n = data.mData.DoSampling(mix.data(), 3, 1, 1, position, c.mStep, true);
        // Stops the test on a wrong count, because the loop below indexes the expected values by
        // n.
        ASSERT_EQ(n, c.mExpected.size());
        for (unsigned int i = 0; i < n; ++i) EXPECT_EQ(mix[2 * i], c.mExpected[i]) << i;
    }
}

TEST(Mixer, NonLoopingDataEndsInsideTheCallAndLoopingDataWraps)
{
    TData plain({1, 2, 3, 4, 5, 6});
    std::vector<int> mix(20, 0);
    // Starting at frame 3 of 6, frames 3, 4 and 5 are left. Ten are asked for, three come back,
    // and the position stops exactly at the end, where the next call returns 0.
    unsigned long long position = 3ull << 16;
    EXPECT_EQ(plain.mData.DoSampling(mix.data(), 10, 1, 1, position, 0x10000, false), 3u);
    EXPECT_EQ(position, 6ull << 16);
    EXPECT_EQ(plain.mData.DoSampling(mix.data(), 10, 1, 1, position, 0x10000, false), 0u);

    TData looped({10, 11, 12, 13, 14, 15}, 44100, 3); // loop start frame 2
    std::vector<int> out(10, 0);
    // From frame 4 the output is 14 and 15, then the position wraps to frame 2 for 12, 13 and 14,
    // so the call fills all five frames without reporting an end.
    position = 4ull << 16;
    EXPECT_EQ(looped.mData.DoSampling(out.data(), 5, 1, 1, position, 0x10000, false), 5u);
    const int expected[] = {14, 15, 12, 13, 14};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[2 * i], expected[i]) << i;
}

TEST(Mixer, ASaturatingChordIsClampedAndExportsAtFullScale)
{
    // Eight frames outlast the four rendered, so no voice ends inside the buffer and lowers the
    // sum.
    TData loud(std::vector<short>(8, 32767));
    CMixer mixer;
    Stereo32(mixer, 4);
    // One voice gives 32767 * 32258 = 1056997886 on the left. Two still fit a signed 32-bit int,
    // but four add up to 4227991544, which would wrap to a wrong value without the clamp.
    for (unsigned int v = 0; v < 4; ++v) mixer.GetChannel(v)->Play(&loud.mData, 1.0f, 0.0f, 0.0f, 1.0f);
    std::vector<int> out(2 * 4);
    mixer.Process(out.data(), 4);
    for (int v : out) EXPECT_EQ(v, CMixer::kMixMax);

    CMixer sixteen;
    ASSERT_TRUE(sixteen.Init({true, 16, 44100}, 4, true, 4096));
    for (unsigned int v = 0; v < 4; ++v) sixteen.GetChannel(v)->Play(&loud.mData, 1.0f, 0.0f, 0.0f, 1.0f);
    // The same chord on a 16-bit output must come out as 32767 on both sides, without wrapping to
    // a negative sample.
    std::vector<short> pcm(2 * 4);
    sixteen.Process(pcm.data(), 4);
    for (short v : pcm) EXPECT_EQ(v, 32767);
}

TEST(Mixer, ExportsEveryWidthAndClearsTheAccumulator)
{
    struct TCase {
        bool mStereo;
        unsigned int mBits;
        int mLeft;
        int mRight;
        std::vector<long long> mExpected; // the output's samples, read at the output's width
    };
    const int top = CMixer::kMixMax;
    const int bottom = CMixer::kMixMin;
    // Mono output is twice the left side and ignores the right: 1000 with 77 gives 2000. At 16
    // bits a full-scale left gives 32766, one less than in stereo, and the bottom stays at -32768.
    // 8-bit samples are unsigned, with silence at 128.
    const TCase cases[] = {
        {true, 32, top, bottom, {top, bottom}},
        {true, 16, top, bottom, {32767, -32768}},
        {true, 8, 0, top, {128, 255}},
        {true, 8, bottom, 0, {0, 128}},
        {false, 32, 1000, 77, {2000}},
        {false, 16, top, 77, {32766}},
        {false, 16, bottom, 0, {-32768}},
        {false, 8, 0, 77, {128}},
        {false, 8, bottom, 0, {0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.mBits) + (c.mStereo ? " stereo" : " mono"));
        int mix[2] = {c.mLeft, c.mRight};
        // Eight bytes hold one frame of the widest format, two 32-bit sides.
        unsigned char out[8] = {};
        qor::snd::_exportBuffer(out, 1, c.mStereo, c.mBits, mix);
        for (std::size_t i = 0; i < c.mExpected.size(); ++i) {
            long long v = 0;
            if (c.mBits == 8) {
                v = out[i];
            } else if (c.mBits == 16) {
                short s;
                // Copying the bytes reads the sample without an aligned or typed access into the
                // byte buffer.
                std::memcpy(&s, out + 2 * i, 2);
                v = s;
            } else {
                int s;
                std::memcpy(&s, out + 4 * i, 4);
                v = s;
            }
            EXPECT_EQ(v, c.mExpected[i]) << i;
        }
        // Both sides must be zero after the export, including the right side that a mono output
        // ignores, or old sound would leak into the next mix.
        EXPECT_EQ(mix[0], 0);
        EXPECT_EQ(mix[1], 0);
    }
}

TEST(Mixer, RefusedInitWritesSilenceOfTheRequestedSize)
{
    struct TCase {
        unsigned int mVoices;
        int mRate;
        int mBits;
    };
    // Each row breaks one limit and keeps the other values valid: voices 0 and 33, rates 5999 and
    // 48001, and a width of 24 bits.
    const TCase cases[] = {{0, 44100, 16}, {33, 44100, 16}, {1, 5999, 16}, {1, 48001, 16}, {1, 44100, 24}};
    for (const TCase& c : cases) {
        CMixer mixer;
        EXPECT_FALSE(mixer.Init({true, c.mBits, c.mRate}, c.mVoices, true, 4096));
        EXPECT_TRUE(mixer.IsDisabled());
        // 100 stereo frames at 16 bits take 400 bytes. The buffer is pre-filled with 0xAB, so the
        // zeros must have been written, and the 16 spare bytes show a write past the end.
        std::vector<unsigned char> out(400 + 16, 0xAB);
        mixer.Process(out.data(), 100);
        for (int i = 0; i < 400; ++i) ASSERT_EQ(out[i], 0) << i;
        EXPECT_EQ(out[400], 0xAB) << "nothing past the buffer";
    }
}

TEST(Mixer, ABufferLongerThanTheAccumulatorIsRenderedInBlocks)
{
    TData data(Ramp(64));
    CMixer mixer;
    // With a 16-frame accumulator, 40 frames need blocks of 16, 16 and 8. The voice has to carry
    // its position over from block to block, or frame 16 would not continue the ramp.
    ASSERT_TRUE(mixer.Init({true, 32, 44100}, 1, true, 16));
    mixer.GetChannel(0)->Play(&data.mData, 1.0f, 0.0f, 0.0f, 1.0f);
    std::vector<int> out(2 * 40);
    mixer.Process(out.data(), 40);
    for (int n = 0; n < 40; ++n) ASSERT_EQ(out[2 * n], 32258 * data.mMono[n]) << n;
}

TEST(MixerVoice, StartOffsetTimesAndMasterVolume)
{
    // 22050 frames at 22050 Hz last one second, which makes the offsets below easy to check.
    TData second(std::vector<short>(22050, 1), 22050);
    CMixer mixer;
    Stereo32(mixer);
    CMixerChannel* voice = mixer.GetChannel(0);
    EXPECT_EQ(mixer.GetChannel(1), nullptr);

    voice->Play(&second.mData, 1.0f, 0.5f, 0.0f, 1.0f);
    // Half a second into the sound is 0.5 * 22050 = frame 11025, and the step is 22050 / 44100 of
    // 65536, so 32768.
    EXPECT_EQ(voice->mPosition >> 16, 11025u);
    EXPECT_EQ(voice->mStep, 32768u);
    voice->Play(&second.mData, 1.0f, 2.0f, 0.0f, 1.0f);
    EXPECT_EQ(voice->mPosition, 0u) << "an offset beyond the sound starts at its beginning";

    TData two(std::vector<short>(44100, 1), 22050);
    // The sound lasts two seconds and starts at one. At pitch 2 the remaining second takes 500 ms
    // to play, and the second already behind it also counts as 500 ms, so both times are in played
    // milliseconds.
    voice->Play(&two.mData, 1.0f, 1.0f, 0.0f, 2.0f);
    EXPECT_EQ(voice->GetTimeLeft(), 500u);
    EXPECT_EQ(voice->GetCurrentTime(), 500u);

    // A master volume change reaches the gains of a voice that is already playing, without another
    // Play, and going back to 255 restores the exact centre gains.
    mixer.SetVolume(0);
    EXPECT_EQ(voice->mLeftGain, 0u);
    EXPECT_EQ(voice->mRightGain, 0u);
    mixer.SetVolume(255);
    EXPECT_EQ(voice->mLeftGain, 32258u);
    EXPECT_EQ(voice->mRightGain, 32512u);

    voice->Play(nullptr, 1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(voice->GetTimeLeft(), 0u);
    EXPECT_TRUE(voice->IsDone());
}

TEST(MixerVoice, AMonoOutputOfAVoicePannedFullyRightIsSilent)
{
    TData data(std::vector<short>(8, 20000));
    CMixer mixer;
    ASSERT_TRUE(mixer.Init({false, 16, 44100}, 1, true, 4096));
    // Mono output is taken from the left side, and a pan of 1 leaves nothing there.
    mixer.GetChannel(0)->Play(&data.mData, 1.0f, 0.0f, 1.0f, 1.0f);
    // The 99s make sure the silence is really written into the buffer.
    std::vector<short> out(8, 99);
    mixer.Process(out.data(), 8);
    for (short v : out) EXPECT_EQ(v, 0);
}

namespace {

struct TCallbacks {
    CMixerChannel* mVoice = nullptr;
    const CMixerData* mNext = nullptr;
    int mCalls = 0;
    bool mKeep = true;
    // A finished voice with a next sound is restarted and reported as alive. A finished voice
    // without one is stopped when mKeep is false, and otherwise the answer is simply mKeep.
    bool OnUpdate()
    {
        ++mCalls;
        if (mVoice->IsDone() && mNext) {
            mVoice->Play(mNext, 1.0f, 0.0f, 0.0f, 1.0f);
            // Forgetting the next sound makes the restart happen once, so the second sound's end
            // is not followed by itself again.
            mNext = nullptr;
            return true;
        }
        if (mVoice->IsDone() && !mKeep) mVoice->Stop();
        return mKeep;
    }
};

} // namespace

TEST(MixerVoice, TheOnUpdateCallbackCanContinueInTheSameBufferAndNeverSpins)
{
    TData first({1, 2, 3});
    TData second({7, 8});
    CMixer mixer;
    Stereo32(mixer);
    CMixerChannel* voice = mixer.GetChannel(0);
    TCallbacks calls;
    calls.mVoice = voice;
    calls.mNext = &second.mData;
    calls.mKeep = false;
    voice->SetOnUpdate(CMixerChannel::TOnUpdate(&calls, &TCallbacks::OnUpdate));
    voice->Play(&first.mData, 1.0f, 0.0f, 0.0f, 1.0f);
    std::vector<int> mix(2 * 10, 0);
    // Called directly, without the mixer's Process. The first sound gives 3 frames and the
    // callback's sound 2 more, so 5 of the 10 are rendered and the sixth frame keeps its zero.
    EXPECT_EQ(voice->_renderAudio(mix.data(), 10, false), 5u);
    const int expected[] = {1, 2, 3, 7, 8, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mix[2 * i], 32258 * expected[i]) << i;

    // A callback that keeps a voice alive that never advances ends the call.
    TCallbacks stuck;
    // With no next sound and mKeep left true, this callback asks to go on each time but never
    // gives the stopped voice anything to play. The render loop has to give up by itself after a
    // few calls, or it would never return.
    stuck.mVoice = voice;
    voice->SetOnUpdate(CMixerChannel::TOnUpdate(&stuck, &TCallbacks::OnUpdate));
    voice->Stop();
    EXPECT_EQ(voice->_renderAudio(mix.data(), 10, false), 0u);
    EXPECT_LE(stuck.mCalls, 3);
}
