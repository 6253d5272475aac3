// A device whose output waits for the first play: nothing of the platform's
// audio exists before it, the first play of a channel or of a player opens
// it as an eager device would have, and a platform that refuses leaves the
// device silent without being asked again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "snd_fixture.h"
#include "sal/audio/sdl/AudioOutSDL.h"
#include "snd/base/API.h"
#include "snd/base/ChannelBase.h"
#include "snd/base/Player.h"

using namespace sndtest;
using qor::sndAPI;
using qor::sndChannel;
using qor::sndDevice;
using qor::sndInstance;
using qor::sndPlayer;
using qor::sndSound;

namespace {

struct TDeferredDevice {
    TDeferredDevice()
    {
        UseDummyAudio();
        qor::vyn::time::GetCurrentSec(); // the clock's start is fixed on this thread
        mAPI = sndAPI::Create(qor::vyn::io::CFileSystem::GetInstance());
        if (mAPI.Get()) mAPI.Get()->SetOutputOnFirstPlay(true);
        mDevice = mAPI.GetDevice(0);
    }
    ~TDeferredDevice()
    {
        mDevice = sndDevice();
        mAPI = sndAPI();
    }
    qor::snd::CDevice* Soft() const { return static_cast<qor::snd::CDevice*>(mDevice.Get()); }

    sndAPI mAPI;
    sndDevice mDevice;
};

// The state an instance reaches within two seconds of live rendering.
int StateAfterPlaying(const sndInstance& instance)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (instance.GetState() != 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return instance.GetState();
}

// What an eager device of the same module mixes in and how many voices it has.
struct TMix {
    qor::sal::CAudioOut::TOutputParams mParams;
    unsigned int mVoices = 0;
};

TMix EagerMix()
{
    TMix mix;
    sndAPI api = sndAPI::Create(qor::vyn::io::CFileSystem::GetInstance());
    sndDevice device = api.GetDevice(0);
    if (!device.IsOk()) return mix;
    qor::snd::CMixer* mixer = static_cast<qor::snd::CDevice*>(device.Get())->GetMixer();
    mix.mParams = mixer->GetOutputParams();
    while (mixer->GetChannel(mix.mVoices)) ++mix.mVoices;
    return mix;
}

} // namespace

TEST(DeferredOutput, NothingOpensBeforeThePlayThatOpensItAsAnEagerDeviceWould)
{
    UseDummyAudio();
    const TMix eager = EagerMix();
    ASSERT_GT(eager.mVoices, 0u);
    ASSERT_EQ(qor::sal::gAudioOut, nullptr);

    for (const bool byPlayer : {false, true}) {
        SCOPED_TRACE(byPlayer ? "a player's play" : "a channel's play");
        TDeferredDevice d;
        ASSERT_TRUE(d.mDevice.IsOk());
        EXPECT_TRUE(d.Soft()->IsOutputDeferred());
        // Everything short of a play leaves the platform alone.
        const sndChannel channel = d.mDevice.GetChannel();
        const sndPlayer player = d.mDevice.GetPlayer(4, 0.0f);
        ASSERT_TRUE(channel.IsOk() && player.IsOk());
        d.mDevice.SetMasterVolume(0.5f);
        d.mDevice.SetListenerPosition(qor::GVec3<float>(1.0f, 0.0f, 0.0f));
        channel.Pause();
        channel.Resume();
        channel.Stop();
        d.mDevice.Update(0.0);
        EXPECT_TRUE(channel.Play(sndSound(), sndChannel::ePolicyQueue, 0.0f).IsEmpty());
        EXPECT_EQ(qor::sal::gAudioOut, nullptr);
        EXPECT_EQ(d.Soft()->GetAudioOut(), nullptr);

        const sndSound tone = SoundOf(Mono16(std::vector<int>(600, 900)));
        const sndInstance played = byPlayer ? player.Play(tone, sndPlayer::ePolicyCut, 0.0f)
                                            : channel.Play(tone, sndChannel::ePolicyQueue, 0.0f);
        ASSERT_FALSE(played.IsEmpty());
        EXPECT_FALSE(d.Soft()->IsOutputDeferred());
        ASSERT_NE(d.Soft()->GetAudioOut(), nullptr);
        EXPECT_EQ(qor::sal::gAudioOut, d.Soft()->GetAudioOut());
        auto* sdl = static_cast<qor::sal::CAudioOutSDL*>(d.Soft()->GetAudioOut());
        EXPECT_TRUE(sdl->IsOpen());
        EXPECT_TRUE(sdl->IsEnabled());

        // The same mix as an eager device's, in the format the output offers.
        const qor::sal::CAudioOut::TOutputParams mixed = d.Soft()->GetMixer()->GetOutputParams();
        const qor::sal::CAudioOut::TOutputParams best = sdl->GetBestParams();
        for (const qor::sal::CAudioOut::TOutputParams& p : {eager.mParams, best, sdl->GetCurrentParams()}) {
            EXPECT_EQ(mixed.mStereo, p.mStereo);
            EXPECT_EQ(mixed.mBitsPerSample, p.mBitsPerSample);
            EXPECT_EQ(mixed.mSampleRate, p.mSampleRate);
        }
        unsigned int voices = 0;
        while (d.Soft()->GetMixer()->GetChannel(voices)) ++voices;
        EXPECT_EQ(voices, eager.mVoices);
        EXPECT_EQ(StateAfterPlaying(played), 2) << "the audio thread plays it to its end";

        // Later plays keep the one output.
        qor::sal::CAudioOut* first = d.Soft()->GetAudioOut();
        EXPECT_EQ(StateAfterPlaying(channel.Play(tone, sndChannel::ePolicyQueue, 0.0f)), 2);
        EXPECT_EQ(d.Soft()->GetAudioOut(), first);
    }
    EXPECT_EQ(qor::sal::gAudioOut, nullptr) << "the device closed what it opened";
}

TEST(DeferredOutput, APlatformThatRefusesLeavesTheDeviceSilentRefusingEveryPlayAndIsAskedOnce)
{
    UseDummyAudio();
    const std::string saved = getenv("SDL_AUDIODRIVER");
    struct TRestore {
        std::string mDriver;
        ~TRestore() { setenv("SDL_AUDIODRIVER", mDriver.c_str(), 1); }
    } restore{saved};
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);

    TDeferredDevice d;
    ASSERT_TRUE(d.mDevice.IsOk()) << "the device does not need the platform to be made";
    const sndChannel channel = d.mDevice.GetChannel();
    // One channel plays through the channel's own path, more through the
    // player's sorted one.
    const sndPlayer single = d.mDevice.GetPlayer(1, 0.0f);
    const sndPlayer several = d.mDevice.GetPlayer(4, 0.0f);
    ASSERT_TRUE(channel.IsOk() && single.IsOk() && several.IsOk());
    const sndSound tone = SoundOf(Mono16(std::vector<int>(100, 900)));
    EXPECT_TRUE(channel.Play(tone, sndChannel::ePolicyQueue, 0.0f).IsEmpty());
    EXPECT_EQ(qor::sal::gAudioOut, nullptr);
    EXPECT_FALSE(d.Soft()->IsOutputDeferred());

    // A sound queued there would never play nor end: every play is refused,
    // whoever asks and however, and nothing is queued.
    for (int round = 0; round < 20; ++round) {
        for (const sndChannel::EChannelPolicy policy :
             {sndChannel::ePolicyQueue, sndChannel::ePolicyReset, sndChannel::ePolicyRefuseIfPlaying}) {
            EXPECT_TRUE(channel.Play(tone, policy, 0.0f).IsEmpty()) << policy;
            EXPECT_FALSE(channel.PlayAtVolume(tone, policy, 0.0f, 0.5f)) << policy;
        }
        for (const sndPlayer* player : {&single, &several}) {
            for (const sndPlayer::EPlayerPolicy policy : {sndPlayer::ePolicyDrop, sndPlayer::ePolicyCut}) {
                EXPECT_TRUE(player->Play(tone, policy, 0.0f).IsEmpty()) << policy;
                EXPECT_FALSE(player->PlayAtVolume(tone, policy, 0.0f, 0.5f)) << policy;
            }
        }
    }
    EXPECT_EQ(channel.Get()->GetQueueLength(), 0);
    for (const sndPlayer* player : {&single, &several})
        for (unsigned int i = 0; i < player->Get()->GetChannelCount(); ++i)
            EXPECT_EQ(player->Get()->GetChannelAt(i)->GetQueueLength(), 0) << i;

    // A driver that would start now is not tried: the first refusal stands.
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    EXPECT_TRUE(channel.Play(tone, sndChannel::ePolicyReset, 0.0f).IsEmpty());
    EXPECT_TRUE(several.Play(tone, sndPlayer::ePolicyCut, 0.0f).IsEmpty());
    EXPECT_EQ(qor::sal::gAudioOut, nullptr);
    channel.Stop();
    d.mDevice.Update(0.0);
}

TEST(DeferredOutput, APlayThePlayerDropsOpensNothing)
{
    // A player that takes no wait drops every play under its drop policy:
    // the output stays unopened, so a later play still opens it.
    for (const int channels : {1, 4}) {
        SCOPED_TRACE(channels);
        TDeferredDevice d;
        ASSERT_TRUE(d.mDevice.IsOk());
        const sndPlayer player = d.mDevice.GetPlayer(channels, -1.0f);
        ASSERT_TRUE(player.IsOk());
        const sndSound tone = SoundOf(Mono16(std::vector<int>(100, 900)));
        EXPECT_TRUE(player.Play(tone, sndPlayer::ePolicyDrop, 0.0f).IsEmpty());
        EXPECT_FALSE(player.PlayAtVolume(tone, sndPlayer::ePolicyDrop, 0.0f, 0.5f));
        EXPECT_EQ(player.Get()->GetDropped(), 2);
        EXPECT_TRUE(d.Soft()->IsOutputDeferred());
        EXPECT_EQ(qor::sal::gAudioOut, nullptr);

        EXPECT_FALSE(player.Play(tone, sndPlayer::ePolicyCut, 0.0f).IsEmpty());
        EXPECT_NE(d.Soft()->GetAudioOut(), nullptr);
        player.Stop();
    }
}
