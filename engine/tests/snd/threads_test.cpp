// The audio thread against the main thread: no allocation on the audio
// path, a live callback while the main thread plays and stops, and shutdown
// with handles still held.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "alloc_counter.h"
#include "snd_fixture.h"
#include "snd/base/ChannelBase.h"
#include "snd/base/Instance.h"
#include "vyn/time/clock.h"

using namespace sndtest;
using qor::sndChannel;
using qor::sndInstance;
using qor::sndPlayer;
using qor::sndSound;

namespace {

class AudioThread : public SoundDevice {};

} // namespace

TEST_F(AudioThread, TheRenderPathNeverAllocatesOrFrees)
{
    CCountingAllocator counting;
    const sndChannel channel = mDevice.GetChannel();
    const sndSound shortSound = SoundOf(Mono16(std::vector<int>(30, 3)));
    // Instances the test lets go of: only the channel's queue holds them.
    channel.Play(shortSound, sndChannel::ePolicyQueue, 0.0f);
    channel.Play(shortSound, sndChannel::ePolicyQueue, 0.0f).SetLoop(true, 3);
    channel.Play(SoundOf(Mono16(std::vector<int>(30, 5))), sndChannel::ePolicyQueue, 0.0f);
    {
        std::vector<int> out(2 * 512);
        tCounted = true;
        {
            qor::snd::TAudioSafeRegion region(mOutput);
            mMixer->Process(out.data(), 512);
        }
        tCounted = false;
    }
    EXPECT_EQ(gCounted.load(), 0);
    EXPECT_EQ(channel.Get()->GetQueueLength(), 0);
    EXPECT_TRUE(channel.Get()->HasRetired()) << "finished instances wait for the main thread";
    mDevice.Update(0.0);
    EXPECT_FALSE(channel.Get()->HasRetired());
}

// Main-thread Play, Stop and SetLoop against the live audio thread (the
// dummy driver's), for the thread sanitizer to judge.
TEST(AudioThreadLive, MainThreadPlaysAndStopsWhileTheCallbackRenders)
{
    TLiveDevice live;
    const qor::sndDevice& device = live.mDevice;
    ASSERT_TRUE(device.IsOk());
    const sndChannel channel = device.GetChannel();
    const sndPlayer player = device.GetPlayer(4, 0.0f);
    const sndSound blip = SoundOf(Mono16(std::vector<int>(64, 1000)));
    const sndSound tone = SoundOf(Mono16(std::vector<int>(2000, -500)));
    ASSERT_TRUE(channel.IsOk() && player.IsOk() && blip.IsOk() && tone.IsOk());

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int round = 0;
    while (std::chrono::steady_clock::now() < until) {
        const sndInstance a = channel.Play(round % 3 ? blip : tone, sndChannel::ePolicyQueue, 0.0f);
        a.SetLoop(true, round % 4);
        a.SetVolume(0.5f);
        a.SetPitch(round % 2 ? 1.0f : 1.5f);
        (void)a.GetPendingTime();
        const sndInstance b = player.Play(blip, sndPlayer::ePolicyCut, 0.0f);
        b.SetPosition(qor::GVec3<float>(1.0f, 2.0f, 0.0f));
        if (round % 5 == 0) a.Stop();
        if (round % 7 == 0) channel.Stop();
        if (round % 11 == 0) {
            channel.Pause();
            channel.Resume();
        }
        device.SetMasterVolume(round % 2 ? 1.0f : 0.8f);
        device.SetListenerPosition(qor::GVec3<float>(static_cast<float>(round % 3), 0.0f, 0.0f));
        (void)channel.IsPlaying();
        device.Update(0.0002 * round);
        ++round;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_GT(round, 10);

    // The audio thread really renders: it starts what the main thread queued.
    const sndInstance last = channel.Play(tone, sndChannel::ePolicyReset, 0.0f);
    last.SetLoop(true, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (last.GetState() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(last.GetState(), 1);
}

TEST(AudioThreadLive, HandlesHeldPastTheDeviceAreCutOffAndSafe)
{
    UseDummyAudio();
    qor::sndAPI api = qor::sndAPI::Create(qor::vyn::io::CFileSystem::GetInstance());
    qor::sndDevice device = api.GetDevice(0);
    qor::sndMediaLibrary library = api.GetMediaLibrary(device);
    ASSERT_TRUE(device.IsOk());
    // The game's music slot: a channel with an endless loop, and a player.
    sndChannel music = device.GetChannel();
    const sndSound loop = SoundOf(Mono16(std::vector<int>(500, 700)));
    sndInstance playing = music.Play(loop, sndChannel::ePolicyReset, 0.0f);
    playing.SetLoop(true, 0);
    sndPlayer effects = device.GetPlayer(6, 0.01f);
    sndInstance effect = effects.Play(loop, sndPlayer::ePolicyCut, 0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // The engine ends first.
    library = qor::sndMediaLibrary();
    device = qor::sndDevice();
    api = qor::sndAPI();
    EXPECT_EQ(qor::sal::gAudioOut, nullptr);

    EXPECT_FALSE(music.IsOk());
    EXPECT_FALSE(music.IsPlaying());
    EXPECT_EQ(playing.GetState(), 2);
    EXPECT_FALSE(playing.IsOk());
    EXPECT_TRUE(music.Play(loop, sndChannel::ePolicyQueue, 0.0f).IsEmpty());
    EXPECT_TRUE(effects.Play(loop, sndPlayer::ePolicyCut, 0.0f).IsEmpty());
    playing.SetLoop(true, 2);
    playing.SetVolume(0.3f);
    playing.Stop();
    EXPECT_FLOAT_EQ(music.Get()->GetPendingTime(), 0.0f);
    music.SetVolume(0.5f);
    music.Pause();
    music.Resume();
    music.Stop();
    effects.Stop();
    effect.Stop();
    // The game lets go last; nothing is left behind (the leak checker watches).
    music = sndChannel();
    playing = sndInstance();
    effects = sndPlayer();
    effect = sndInstance();
}

namespace {

struct TCounted : qor::snd::CSharedRefCount {
    explicit TCounted(std::atomic<int>* deleted) : mDeleted(deleted) {}
    ~TCounted() override { ++*mDeleted; }
    std::atomic<int>* mDeleted;
};

} // namespace

// Counts that both threads change (instances, sounds, channels) lose no update.
TEST(SharedRefCount, TwoThreadsTakingAndDroppingReferencesLoseNone)
{
    std::atomic<int> deleted{0};
    TCounted* object = qor::vyn::mem::New<TCounted>(&deleted);
    qor::dtl::CRefPtr<TCounted> keep(object);
    auto churn = [object] {
        for (int i = 0; i < 20000; ++i) {
            object->AddRef();
            object->Release();
        }
    };
    std::thread other(churn);
    churn();
    other.join();
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(deleted.load(), 0);
    keep.reset();
    EXPECT_EQ(deleted.load(), 1);
}
