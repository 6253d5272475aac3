// The software device and its channels: queues, policies, times, loops and
// what reaches the mixer, with the test rendering every buffer itself.
#include <gtest/gtest.h>

#include "snd_fixture.h"
#include "snd/base/ChannelBase.h"
#include "snd/base/Instance.h"
#include "snd/soft/Channel.h"
#include "vyn/time/ManualTimeSource.h"
#include "vyn/time/clock.h"

using namespace sndtest;
using qor::sndChannel;
using qor::sndInstance;
using qor::sndSound;
using qor::snd::CChannelBase;
using qor::snd::CInstance;

namespace {

class SoftChannel : public SoundDevice {
protected:
    void SetUp() override
    {
        SoundDevice::SetUp();
        mChannel = mDevice.GetChannel();
        ASSERT_TRUE(mChannel.IsOk());
    }
    void TearDown() override
    {
        mChannel = sndChannel();
        SoundDevice::TearDown();
    }
    CChannelBase* Ch() const { return mChannel.Get(); }
    // A sound of `frames` frames of one value at `rate`.
    static sndSound Flat(unsigned int frames, int value, unsigned int rate = 44100)
    {
        TFormat f;
        f.mRate = rate;
        return SoundOf(Wave(f, Chunk("data", Flat16(frames, value))));
    }

    sndChannel mChannel;
};

} // namespace

TEST_F(SoftChannel, AQueuedSoundStartsAtTheNextBufferAndTheNextContinuesWithoutAGap)
{
    const sndSound a = Flat(100, 1000);
    const sndSound b = Flat(50, -2000);
    const sndInstance ia = mChannel.Play(a, sndChannel::ePolicyQueue, 0.0f);
    const sndInstance ib = mChannel.Play(b, sndChannel::ePolicyQueue, 0.0f);
    EXPECT_EQ(Ch()->GetState(), CChannelBase::eWaiting);
    EXPECT_EQ(ia.GetState(), CInstance::eQueued);

    const std::vector<int> out = Render(256);
    for (int n = 0; n < 256; ++n) {
        const long long s = n < 100 ? 1000 : (n < 150 ? -2000 : 0);
        ASSERT_EQ(out[2 * n], kLeftGain * s) << n;
        ASSERT_EQ(out[2 * n + 1], kRightGain * s) << n;
    }
    EXPECT_EQ(ia.GetState(), CInstance::eStopped);
    EXPECT_EQ(ib.GetState(), CInstance::eStopped);
    EXPECT_EQ(Ch()->GetState(), CChannelBase::eIdle);
    EXPECT_FALSE(mChannel.IsPlaying());

    const sndInstance ic = mChannel.Play(Flat(1000, 5), sndChannel::ePolicyQueue, 0.0f);
    Render(10);
    EXPECT_EQ(Ch()->GetState(), CChannelBase::ePlaying);
    EXPECT_EQ(ic.GetState(), CInstance::ePlaying);
    EXPECT_TRUE(mChannel.IsPlaying());
}

TEST_F(SoftChannel, PoliciesQueueResetOrRefuse)
{
    const sndSound s = Flat(1000, 1);
    const sndInstance first = mChannel.Play(s, sndChannel::ePolicyQueue, 0.0f);
    const sndInstance second = mChannel.Play(s, sndChannel::ePolicyQueue, 0.0f);
    const sndInstance third = mChannel.Play(s, sndChannel::ePolicyQueue, 0.0f);
    EXPECT_EQ(Ch()->GetQueueLength(), 3);

    // Only queued, nothing started: refusing policy still queues.
    const sndInstance fourth = mChannel.Play(s, sndChannel::ePolicyRefuseIfPlaying, 0.0f);
    EXPECT_FALSE(fourth.IsEmpty());
    Render(16);
    EXPECT_TRUE(mChannel.IsPlaying());
    EXPECT_TRUE(mChannel.Play(s, sndChannel::ePolicyRefuseIfPlaying, 0.0f).IsEmpty());
    EXPECT_EQ(Ch()->GetQueueLength(), 4);

    const sndInstance fresh = mChannel.Play(s, sndChannel::ePolicyReset, 0.0f);
    EXPECT_EQ(Ch()->GetQueueLength(), 1);
    EXPECT_EQ(Ch()->GetQueued(0), fresh.Get());
    for (const sndInstance* old : {&first, &second, &third, &fourth}) EXPECT_EQ(old->GetState(), CInstance::eStopped);

    // A paused channel refuses through its handle; an empty sound never plays.
    mChannel.Pause();
    EXPECT_TRUE(mChannel.Play(s, sndChannel::ePolicyQueue, 0.0f).IsEmpty());
    mChannel.Resume();
    EXPECT_TRUE(mChannel.Play(sndSound(), sndChannel::ePolicyQueue, 0.0f).IsEmpty());
}

TEST_F(SoftChannel, FinishAndPendingTimesFollowTheQueueAndPauses)
{
    // The channel goes by the time its device's update hands it (the
    // frame's clock reading), not by the clock: the clock reads far off.
    qor::vyn::time::CManualTimeSource clock(5000000000ull);
    qor::vyn::time::CScopedTimeSource scoped(clock);
    qor::vyn::time::GetCurrentSec(); // the clock starts at its first reading
    clock.AdvanceMili(777000);
    mDevice.Update(3.0);
    const sndSound twoSeconds = Flat(16000, 1, 8000);
    const sndSound oneSecond = Flat(8000, 1, 8000);
    const sndInstance a = mChannel.Play(twoSeconds, sndChannel::ePolicyQueue, 0.0f);
    const double start = Ch()->GetStartTime();
    EXPECT_DOUBLE_EQ(start, 3.0);
    EXPECT_DOUBLE_EQ(Ch()->GetFinishTime(), 5.0);
    const sndInstance b = mChannel.Play(oneSecond, sndChannel::ePolicyQueue, 0.0f);
    EXPECT_DOUBLE_EQ(Ch()->GetStartTime(), 3.0);
    EXPECT_DOUBLE_EQ(Ch()->GetFinishTime(), 6.0);
    EXPECT_FLOAT_EQ(mChannel.Get()->GetPendingTime(), 3.0f) << "nothing plays yet: every duration";

    // 0.5 s into the first sound: its time left plus what waits behind it.
    Render(22050);
    EXPECT_FLOAT_EQ(Ch()->GetPendingTime(), 2.5f);
    EXPECT_FLOAT_EQ(a.GetPendingTime(), 2.5f);
    EXPECT_FLOAT_EQ(b.GetPendingTime(), 0.0f) << "only a playing instance has a pending time";
    EXPECT_NEAR(Ch()->GetCurrentTime(), 0.5f, 0.002f);

    const double finish = Ch()->GetFinishTime();
    mChannel.Pause();
    EXPECT_EQ(Ch()->GetState(), CChannelBase::ePlaying);
    mDevice.Update(5.0);
    clock.AdvanceMili(9000);
    const std::vector<int> silent = Render(64);
    for (int v : silent) ASSERT_EQ(v, 0);
    mChannel.Resume();
    EXPECT_DOUBLE_EQ(Ch()->GetFinishTime(), finish + 2.0);
    const std::vector<int> again = Render(4);
    EXPECT_EQ(again[0], kLeftGain) << "continues where it stopped";

    // Skipping the queued one: the start time plus what is still queued.
    b.Stop();
    EXPECT_DOUBLE_EQ(Ch()->GetFinishTime(), Ch()->GetStartTime() + 2.0);
    EXPECT_EQ(b.GetState(), CInstance::eStopped);
    EXPECT_EQ(Ch()->GetQueueLength(), 1);

    // On an idle channel pause and resume only toggle the flag.
    mChannel.Stop();
    mChannel.Pause();
    mDevice.Update(6.0);
    mChannel.Resume();
    EXPECT_DOUBLE_EQ(Ch()->GetFinishTime(), 0.0);
}

// A channel advanced by a given time goes by that time alone: a play on an
// empty queue starts at it, the audio thread starts the next instance at
// it, and a channel made later starts at its device's time. The clock is
// never read: it stands still here, far from every time handed.
// A clock that counts its readings and always reads the same.
class CCountingClock final : public qor::vyn::time::ITimeSource {
public:
    unsigned long long ReadMonotonic() override
    {
        ++mReads;
        return 5000000000ull;
    }
    void GetTimebase(unsigned int& numer, unsigned int& denom) override { numer = denom = 1; }
    long long ReadCalendarSeconds() override { return 0; }
    int mReads = 0;
};

TEST_F(SoftChannel, AChannelGoesByTheTimeItIsHandedWithoutReadingTheClock)
{
    CCountingClock clock;
    qor::vyn::time::CScopedTimeSource scoped(clock);
    EXPECT_DOUBLE_EQ(Ch()->GetClock(), mDevice.Get()->GetClock());

    Ch()->AdvanceClock(42.0);
    const sndSound oneSecond = Flat(8000, 1, 8000);
    const sndInstance a = mChannel.Play(oneSecond, sndChannel::ePolicyQueue, 0.0f);
    EXPECT_DOUBLE_EQ(Ch()->GetStartTime(), 42.0);
    EXPECT_DOUBLE_EQ(Ch()->GetFinishTime(), 43.0);

    // The device's update hands its channels the frame's time; the audio
    // thread's start of the queued instance takes it.
    mDevice.Update(100.25);
    EXPECT_DOUBLE_EQ(Ch()->GetClock(), 100.25);
    (void)Render(64);
    EXPECT_EQ(a.GetState(), CInstance::ePlaying);
    EXPECT_DOUBLE_EQ(Ch()->GetStartTime(), 100.25);
    EXPECT_DOUBLE_EQ(Ch()->GetFinishTime(), 101.25);

    // Paused for two seconds of handed time: the finish moves by two.
    mChannel.Pause();
    mDevice.Update(102.25);
    mChannel.Resume();
    EXPECT_DOUBLE_EQ(Ch()->GetFinishTime(), 103.25);

    // A channel made now starts at the device's last time.
    const sndChannel later = mDevice.GetChannel();
    ASSERT_TRUE(later.IsOk());
    EXPECT_DOUBLE_EQ(later.Get()->GetClock(), 102.25);
    EXPECT_EQ(clock.mReads, 0) << "no channel read the clock";
}

TEST_F(SoftChannel, LoopCountsPlayNPassesOrUntilStopped)
{
    const sndSound s = Flat(10, 7);
    const sndInstance three = mChannel.Play(s, sndChannel::ePolicyQueue, 0.0f);
    three.SetLoop(true, 3);
    const std::vector<int> out = Render(64);
    for (int n = 0; n < 64; ++n) ASSERT_EQ(out[2 * n], n < 30 ? kLeftGain * 7 : 0) << n;
    EXPECT_EQ(three.GetState(), CInstance::eStopped);
    EXPECT_EQ(Ch()->GetQueueLength(), 0);

    const sndInstance endless = mChannel.Play(s, sndChannel::ePolicyQueue, 0.0f);
    endless.SetLoop(true, 0);
    for (int i = 0; i < 4; ++i) {
        const std::vector<int> more = Render(100);
        for (int n = 0; n < 100; ++n) ASSERT_EQ(more[2 * n], kLeftGain * 7) << n;
    }
    EXPECT_EQ(endless.GetState(), CInstance::ePlaying);
    endless.Stop();
    EXPECT_EQ(endless.GetState(), CInstance::eStopped);
    EXPECT_EQ(Render(4)[0], 0);
}

TEST_F(SoftChannel, ASoundThatCannotAdvanceEndsInsteadOfSpinning)
{
    // No frames at all, looping for ever; and a pitch of 0.
    const sndInstance empty =
        mChannel.Play(SoundOf(Wave(TFormat(), Chunk("LIST", "ab"))), sndChannel::ePolicyQueue, 0.0f);
    empty.SetLoop(true, 0);
    const sndInstance frozen = mChannel.Play(Flat(10, 3), sndChannel::ePolicyQueue, 0.0f);
    frozen.SetPitch(0.0f);
    frozen.SetLoop(true, 0);
    const sndInstance after = mChannel.Play(Flat(10, 9), sndChannel::ePolicyQueue, 0.0f);
    for (int i = 0; i < 3; ++i) Render(32);
    EXPECT_EQ(empty.GetState(), CInstance::eStopped);
    EXPECT_EQ(frozen.GetState(), CInstance::eStopped);
    EXPECT_EQ(after.GetState(), CInstance::eStopped) << "the queue behind them still plays";
}

TEST_F(SoftChannel, InstanceParametersReachTheVoiceAtTheNextBuffer)
{
    const sndInstance i = mChannel.Play(Flat(4000, 1000), sndChannel::ePolicyQueue, 0.0f);
    i.SetVolume(0.2f);
    EXPECT_FALSE(Ch()->GetNeedUpdate()) << "a queued instance marks nothing";
    Render(8);
    qor::snd::CMixerChannel* voice = static_cast<qor::snd::CChannel*>(Ch())->GetVoice();
    EXPECT_EQ(voice->mVolume, 51u);
    i.SetVolume(1.0f);
    EXPECT_TRUE(Ch()->GetNeedUpdate());
    Render(8);
    EXPECT_EQ(voice->mVolume, 255u);

    // A sound to the right of the listener pans right and fades with distance.
    mChannel.SetAttenuationDistances(1.0f, 10.0f);
    i.SetPosition(qor::GVec3<float>(-5.0f, 0.0f, 0.0f));
    Render(8);
    EXPECT_EQ(voice->mVolume, 51u);
    EXPECT_EQ(voice->mPan, 255u);
    mChannel.SetAs2D();
    i.SetVolume(1.0f);
    Render(8);
    EXPECT_EQ(voice->mPan, 128u);
    EXPECT_EQ(voice->mVolume, 255u);

    // Handle range checks.
    mChannel.SetVolume(1.5f);
    mChannel.SetVolume(-0.5f);
    EXPECT_FLOAT_EQ(mChannel.GetVolume(), 1.0f);
    mChannel.SetVolume(0.0f);
    EXPECT_FLOAT_EQ(mChannel.GetVolume(), 0.0f);
    i.SetVolume(1.01f);
    EXPECT_FLOAT_EQ(i.GetVolume(), 1.0f);
    i.SetVolume(-0.2f);
    EXPECT_FLOAT_EQ(i.GetVolume(), -0.2f);
}

TEST(SoundGeometry, AttenuationAndPanningAroundTheListener)
{
    UseDummyAudio();
    qor::snd::CDeviceBase device(nullptr, 0);
    CChannelBase channel(&device);
    channel.AddRef();
    channel.SetAttenuationDistances(1.0f, 10.0f);
    EXPECT_FLOAT_EQ(channel.ComputeSoundAttenuation({5.0f, 0.0f, 0.0f}), 0.2f);
    EXPECT_FLOAT_EQ(channel.ComputeSoundAttenuation({0.0f, 20.0f, 0.0f}), 0.1f);
    EXPECT_FLOAT_EQ(channel.ComputeSoundAttenuation({0.5f, 0.0f, 0.0f}), 1.0f);
    const qor::GVec3<float> at(0.0f, -1.0f, 0.0f);
    EXPECT_FLOAT_EQ(channel.ComputeSoundPanning({1.0f, 0.0f, 0.0f}, at), -1.0f);
    EXPECT_FLOAT_EQ(channel.ComputeSoundPanning({-1.0f, 0.0f, 0.0f}, at), 1.0f);
    EXPECT_NEAR(channel.ComputeSoundPanning({0.0f, -3.0f, 0.0f}, at), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(channel.ComputeSoundPanning({0.0f, 0.0f, 0.0f}, at), 0.0f);
    EXPECT_FLOAT_EQ(channel.ComputeSoundPanning({0.0f, 0.0f, 4.0f}, at), 0.0f) << "straight above: no side";
    channel.Detach();
}
