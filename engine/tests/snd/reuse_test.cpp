// Queue nodes and instances kept for reuse: nothing still referenced is
// handed out again, every way a play ends gives its memory back, and plays
// from two threads across shared channels keep every instance their own.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "alloc_counter.h"
#include "snd_fixture.h"
#include "snd/base/ChannelBase.h"
#include "snd/base/Instance.h"

using namespace sndtest;
using qor::sndChannel;
using qor::sndInstance;
using qor::sndPlayer;
using qor::sndSound;
using qor::snd::CInstance;

namespace {

class SoundReuse : public SoundDevice {};

} // namespace

TEST_F(SoundReuse, AnInstanceStillHeldIsNeverHandedOutAgain)
{
    const sndChannel channel = mDevice.GetChannel();
    const sndSound kept = SoundOf(Mono16(std::vector<int>(30, 3)));
    const sndSound other = SoundOf(Mono16(std::vector<int>(40, 5)));
    const sndInstance held = channel.Play(kept, sndChannel::ePolicyQueue, 0.0f);
    held.SetVolume(0.25f);
    held.SetPosition(qor::GVec3<float>(1.0f, 2.0f, 3.0f));
    // Cut, finished and stopped plays give their memory back while `held`
    // still names its instance.
    for (int i = 0; i < 6; ++i) {
        const sndInstance next = channel.Play(other, sndChannel::ePolicyReset, 0.0f);
        ASSERT_FALSE(next.IsEmpty());
        EXPECT_NE(next.Get(), held.Get());
        next.SetVolume(0.75f);
        if (i % 2)
            next.Stop();
        else
            Render(64);
        mDevice.Update(0.001 * i);
    }
    EXPECT_EQ(held.GetState(), CInstance::eStopped);
    EXPECT_EQ(held.GetSound().Get(), kept.Get());
    EXPECT_FLOAT_EQ(held.GetVolume(), 0.25f);
    EXPECT_FLOAT_EQ(held.Get()->GetPosition().z, 3.0f);
    EXPECT_EQ(held.Get()->GetChannel(), channel.Get());
}

// However a play ends, its node and instance serve the next plays: past
// the first, playing allocates nothing.
TEST_F(SoundReuse, EveryWayAPlayEndsGivesItsMemoryBack)
{
    enum EEnd { eStopped, eCut, eFinished, eChannelStopped, ePlayerCut };
    const struct {
        const char* name;
        EEnd end;
    } cases[] = {
        {"stopped through its handle", eStopped}, {"cut by the next reset", eCut},
        {"finished by the mixer", eFinished},     {"dropped by the channel's stop", eChannelStopped},
        {"cut by the player", ePlayerCut},
    };
    const sndSound blip = SoundOf(Mono16(std::vector<int>(30, 3)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sndChannel channel = mDevice.GetChannel();
        const sndPlayer player = mDevice.GetPlayer(3, 0.0f);
        CCountingAllocator counting;
        auto play = [&] {
            const sndInstance i =
                c.end == ePlayerCut
                    ? player.Play(blip, sndPlayer::ePolicyCut, 0.0f)
                    : channel.Play(blip, c.end == eCut ? sndChannel::ePolicyReset : sndChannel::ePolicyQueue, 0.0f);
            ASSERT_FALSE(i.IsEmpty());
            i.SetVolume(0.5f);
            if (c.end == eStopped)
                i.Stop();
            else if (c.end == eFinished)
                Render(64);
            else if (c.end == eChannelStopped)
                channel.Stop();
        };
        // The player's channels each take their first play.
        for (int i = 0; i < 4; ++i) play();
        tCounted = true;
        for (int i = 0; i < 20; ++i) play();
        tCounted = false;
        EXPECT_EQ(gCounted.load(), 0);
        EXPECT_LE(channel.Get()->GetQueueLength(), 1);
    }
}

// Two threads play, hold, stop and drop instances on the same channels and
// on players of their own while the audio thread renders: every instance a
// thread holds keeps its own sound and volume (none is reused under it),
// and the thread sanitizer watches the spare lists.
TEST(SoundReuseLive, TwoThreadsPlayingAcrossSharedChannelsKeepTheirInstances)
{
    TLiveDevice live;
    const qor::sndDevice& device = live.mDevice;
    ASSERT_TRUE(device.IsOk());
    const sndChannel shared[2] = {device.GetChannel(), device.GetChannel()};
    const sndPlayer players[2] = {device.GetPlayer(3, 0.0f), device.GetPlayer(3, 0.01f)};
    const sndSound sounds[2] = {SoundOf(Mono16(std::vector<int>(40, 900))),
                                SoundOf(Mono16(std::vector<int>(300, -400)))};
    ASSERT_TRUE(shared[0].IsOk() && shared[1].IsOk() && players[0].IsOk() && players[1].IsOk());

    int mixedUp[2] = {0, 0};
    int played[2] = {0, 0};
    auto run = [&](int t) {
        const float volume = t ? 0.75f : 0.25f;
        const sndSound& mine = sounds[t];
        std::vector<sndInstance> held;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
            const sndChannel& channel = shared[round % 2];
            sndInstance a = channel.Play(mine, round % 3 ? sndChannel::ePolicyQueue : sndChannel::ePolicyReset, 0.0f);
            sndInstance b = players[t].Play(mine, sndPlayer::ePolicyCut, 0.0f);
            for (const sndInstance* i : {&a, &b}) {
                if (i->IsEmpty()) continue;
                ++played[t];
                i->SetVolume(volume);
                held.push_back(*i);
            }
            if (round % 4 == 0) a.Stop();
            if (held.size() > 8) {
                for (const sndInstance& i : held)
                    if (i.GetSound().Get() != mine.Get() || i.GetVolume() != volume) ++mixedUp[t];
                held.erase(held.begin(), held.begin() + 4);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    };
    std::thread other(run, 1);
    run(0);
    other.join();
    device.Update(1.0);
    EXPECT_GT(played[0], 10);
    EXPECT_GT(played[1], 10);
    EXPECT_EQ(mixedUp[0], 0);
    EXPECT_EQ(mixedUp[1], 0);
}
