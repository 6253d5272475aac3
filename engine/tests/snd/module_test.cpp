// The sound module, its handles, players and the media library.
#include <gtest/gtest.h>

#include <set>

#include "../files/TempFolder.h"
#include "snd_fixture.h"
#include "snd/base/ChannelBase.h"
#include "snd/base/MediaLibrary.h"
#include "snd/base/Player.h"
#include "snd/soft/Channel.h"
#include "snd/soft/mixer/Mixer.h"

using namespace sndtest;
using qor::sndAPI;
using qor::sndChannel;
using qor::sndDevice;
using qor::sndInstance;
using qor::sndMediaLibrary;
using qor::sndPlayer;
using qor::sndSound;
using qor::vyn::io::CFileId;

TEST(SoundModule, DeviceAndLibraryAreHandedOutOnce)
{
    UseDummyAudio();
    // A handle made without Create is empty and answers with neutral values.
    EXPECT_EQ(sndAPI().GetDeviceCount(), 0);
    EXPECT_TRUE(sndAPI().GetDevice(0).IsEmpty());
    sndAPI api = sndAPI::Create(qor::vyn::io::CFileSystem::GetInstance());
    EXPECT_EQ(api.GetDeviceCount(), 1);
    // Requests with a bad index or an empty device come back empty and do not use up the single
    // hand-out: the valid requests below still succeed.
    EXPECT_TRUE(api.GetDevice(1).IsEmpty());
    EXPECT_TRUE(api.GetDevice(-1).IsEmpty());
    EXPECT_TRUE(api.GetMediaLibrary(sndDevice()).IsEmpty());

    sndDevice device = api.GetDevice(0);
    ASSERT_TRUE(device.IsOk());
    EXPECT_TRUE(api.GetDevice(0).IsEmpty()) << "a second request for the device";
    sndMediaLibrary library = api.GetMediaLibrary(device);
    EXPECT_FALSE(library.IsEmpty());
    EXPECT_TRUE(api.GetMediaLibrary(device).IsEmpty()) << "a second request for the library";

    // Self-assignment keeps the object; an empty handle over the last one deletes it.
    sndAPI& alias = api;
    // The module has a single reference here. An assignment that released the old object before
    // taking the new one would delete it, so the count has to be 1 again afterwards.
    api = alias;
    EXPECT_EQ(api.GetDeviceCount(), 1);
    EXPECT_EQ(api.Get()->GetRefCount(), 1);
    // The handles go one by one to show who owns the output: dropping the library and the device
    // leaves it open, and dropping the last module handle closes it.
    library = sndMediaLibrary();
    device = sndDevice();
    EXPECT_NE(qor::sal::gAudioOut, nullptr) << "the module still holds the device";
    api = sndAPI();
    EXPECT_EQ(qor::sal::gAudioOut, nullptr);
}

TEST(SoundModule, EmptyHandlesAnswerTheirNeutralValues)
{
    EXPECT_DOUBLE_EQ(sndSound().GetDuration(), 1.0);
    EXPECT_FLOAT_EQ(sndSound().GetDefaultVolume(), 1.0f);
    EXPECT_FLOAT_EQ(sndInstance().GetVolume(), -1.0f);
    // The same 2 that a finished or stopped instance answers, so a caller waiting for the end of a
    // sound also stops waiting on an empty handle.
    EXPECT_EQ(sndInstance().GetState(), 2);
    EXPECT_FLOAT_EQ(sndChannel().GetVolume(), 1.0f);
    EXPECT_FLOAT_EQ(sndDevice().GetMasterVolume(), 0.0f);
    EXPECT_TRUE(sndSound().GetFileId().IsEmpty());
    // Calls through empty handles are harmless: those that return something return another empty
    // handle, and the Stop calls below do nothing.
    EXPECT_TRUE(sndChannel().Play(sndSound(), sndChannel::ePolicyQueue, 0.0f).IsEmpty());
    EXPECT_TRUE(sndMediaLibrary().RegisterSound(CFileId("x.wav")).IsEmpty());
    sndInstance().Stop();
    sndPlayer().Stop();
}

// Gives the fixture a second name, because gtest uses the class name as the test suite's name.
class SoftDevice : public SoundDevice {};

TEST_F(SoftDevice, ChannelsTakeVoicesInOrderUpToTheLimit)
{
    // Holding the handles keeps all 20 channels, and with them their voices, in use.
    std::vector<sndChannel> channels;
    for (int i = 0; i < 20; ++i) {
        channels.push_back(mDevice.GetChannel());
        ASSERT_TRUE(channels.back().IsOk()) << i;
    }
    // The twentieth channel sits on voice 19, so voices are given out in index order.
    EXPECT_EQ(static_cast<qor::snd::CChannel*>(channels[19].Get())->GetVoice(), mMixer->GetChannel(19));
    // With all 20 taken, a lone channel is refused, and so is a player, which needs at least one
    // channel of its own.
    EXPECT_TRUE(mDevice.GetChannel().IsEmpty());
    EXPECT_TRUE(mDevice.GetPlayer(1, 0.01f).IsEmpty());
    EXPECT_EQ(mDevice.GetChannelCount(), 20);

    // The device lets go of its references; a held channel keeps working.
    Soft()->ResetChannels();
    // The count stays at 20 although the slots are now empty, so callers of GetChannelAt have to
    // expect null below the count.
    EXPECT_EQ(mDevice.GetChannelCount(), 20);
    EXPECT_EQ(Soft()->GetChannelAt(3), nullptr);
    // Drops 19 of the handles. Channel 0 now lives through the test's handle alone and still has
    // to play.
    channels.resize(1);
    const sndInstance i = channels[0].Play(SoundOf(Mono16({1, 2, 3})), sndChannel::ePolicyQueue, 0.0f);
    EXPECT_FALSE(i.IsEmpty());
    // Eight frames are more than the sound's three, so it ends inside this render and its state
    // becomes 2.
    Render(8);
    EXPECT_EQ(i.GetState(), 2);
}

TEST_F(SoftDevice, MasterVolumeAndListener)
{
    mDevice.SetMasterVolume(0.5f);
    // 0.5 * 255 is 127.5, which the mixer receives cut down to 127.
    EXPECT_EQ(mMixer->GetVolume(), 127);
    // Values outside 0 to 1 are ignored, not clamped: the volume stays at 0.5 and the mixer at
    // 127.
    mDevice.SetMasterVolume(2.0f);
    mDevice.SetMasterVolume(-0.1f);
    EXPECT_FLOAT_EQ(mDevice.GetMasterVolume(), 0.5f);
    EXPECT_EQ(mMixer->GetVolume(), 127);

    const sndChannel a = mDevice.GetChannel();
    const sndChannel b = mDevice.GetChannel();
    // The listener already stands at the origin, so nothing changes and no channel is marked. A
    // real move marks all channels for an update.
    mDevice.SetListenerPosition(qor::GVec3<float>(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(a.Get()->GetNeedUpdate());
    mDevice.SetListenerPosition(qor::GVec3<float>(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(a.Get()->GetNeedUpdate());
    EXPECT_TRUE(b.Get()->GetNeedUpdate());
}

TEST_F(SoftDevice, APlayerRotatesOverIdleChannelsAndDropsOrCutsWhenAllAreBusy)
{
    const sndPlayer player = mDevice.GetPlayer(6, 0.01f);
    ASSERT_TRUE(player.IsOk());
    // Nothing is rendered in this test, so a sound of 44100 frames keeps its channel busy until
    // something cuts or stops it.
    const sndSound s = SoundOf(Mono16(std::vector<int>(44100, 1)));
    std::set<qor::snd::CChannelBase*> used;
    std::vector<sndInstance> playing;
    for (int i = 0; i < 6; ++i) {
        playing.push_back(player.Play(s, sndPlayer::ePolicyDrop, 0.0f));
        ASSERT_FALSE(playing.back().IsEmpty());
        used.insert(playing.back().Get()->GetChannel());
    }
    EXPECT_EQ(used.size(), 6u) << "six sounds in a row on six channels";

    qor::snd::CPlayer* p = player.Get();
    // The seventh sound finds all six channels busy. With the drop policy it is refused and
    // counted, and with the cut policy below it takes over a channel and is counted separately.
    EXPECT_TRUE(player.Play(s, sndPlayer::ePolicyDrop, 0.0f).IsEmpty());
    EXPECT_EQ(p->GetDropped(), 1);
    const sndInstance cut = player.Play(s, sndPlayer::ePolicyCut, 0.0f);
    EXPECT_FALSE(cut.IsEmpty());
    EXPECT_EQ(p->GetCut(), 1);
    int stopped = 0;
    // The comparison adds 1 for a stopped instance and 0 for the others, so the sum must be
    // exactly 1.
    for (const sndInstance& i : playing) stopped += i.GetState() == 2;
    EXPECT_EQ(stopped, 1) << "the cut channel was reset";

    // A negative latency drops or cuts every time.
    const sndPlayer never = mDevice.GetPlayer(2, -1.0f);
    // Both channels are idle here, yet the sound is dropped, because even an idle channel does not
    // meet a limit below zero.
    EXPECT_TRUE(never.Play(s, sndPlayer::ePolicyDrop, 0.0f).IsEmpty());
    EXPECT_EQ(never.Get()->GetDropped(), 1);

    player.Pause();
    // A paused player refuses the play even with the cut policy.
    EXPECT_TRUE(player.Play(s, sndPlayer::ePolicyCut, 0.0f).IsEmpty());
    player.Resume();
    player.SetVolume(0.25f);
    EXPECT_FLOAT_EQ(p->GetChannelAt(0)->GetVolume(), 0.25f);
    // Stopping the player empties the queue of each of its channels.
    player.Stop();
    for (unsigned int i = 0; i < p->GetChannelCount(); ++i) EXPECT_EQ(p->GetChannelAt(i)->GetQueueLength(), 0);
}

TEST_F(SoftDevice, APlayerCutsTheChannelThatFinishesSoonest)
{
    // Three channels busy for 3, 1 and 2 seconds: a cut lands on the second.
    const sndPlayer player = mDevice.GetPlayer(3, 0.01f);
    ASSERT_TRUE(player.IsOk());
    std::vector<sndInstance> playing;
    // The shortest sound is neither first nor last, so a player that cut its first or last channel
    // would fail the test.
    for (const int seconds : {3, 1, 2}) {
        playing.push_back(
            player.Play(SoundOf(Mono16(std::vector<int>(44100 * seconds, 1))), sndPlayer::ePolicyDrop, 0.0f));
        ASSERT_FALSE(playing.back().IsEmpty());
    }
    // The cutting sound lasts a tenth of a second, so its channel still has the least left and
    // stays in front of the 2 and 3 second ones.
    const sndInstance cut = player.Play(SoundOf(Mono16(std::vector<int>(4410, 1))), sndPlayer::ePolicyCut, 0.0f);
    ASSERT_FALSE(cut.IsEmpty());
    EXPECT_EQ(cut.Get()->GetChannel(), playing[1].Get()->GetChannel());
    EXPECT_EQ(playing[1].GetState(), 2) << "the shortest was reset";
    EXPECT_NE(playing[0].GetState(), 2);
    EXPECT_NE(playing[2].GetState(), 2);
    // The channels stand in order of what is left on them.
    qor::snd::CPlayer* p = player.Get();
    EXPECT_EQ(p->GetChannelAt(0), playing[1].Get()->GetChannel());
    EXPECT_EQ(p->GetChannelAt(1), playing[2].Get()->GetChannel());
    EXPECT_EQ(p->GetChannelAt(2), playing[0].Get()->GetChannel());
}

// A play at a volume leaves what a play followed by SetVolume leaves, on a
// lone channel, a single-channel player and a sorted one alike.
TEST_F(SoftDevice, PlayAtVolumeEndsAsPlayThenSetVolume)
{
    const sndSound s = SoundOf(Mono16(std::vector<int>(4410, 1)));
    // A default volume other than 1 shows whether the given volume is handled the same way against
    // it on both paths.
    s.SetDefaultVolume(0.7f);
    // A value inside the range, both ends of it, and one beyond each end, which the two ways must
    // treat alike.
    const float volumes[] = {0.3f, 0.0f, 1.0f, 1.5f, -0.2f};
    // One channel needs no sorting and three do, so both kinds of player are covered.
    for (const int count : {1, 3}) {
        const sndPlayer twoSteps = mDevice.GetPlayer(count, 0.01f);
        const sndPlayer oneStep = mDevice.GetPlayer(count, 0.01f);
        ASSERT_TRUE(twoSteps.IsOk() && oneStep.IsOk());
        for (const float v : volumes) {
            // Emptying both players first gives the two ways the same starting point for each
            // volume.
            twoSteps.Stop();
            oneStep.Stop();
            twoSteps.Play(s, sndPlayer::ePolicyCut, 0.0f).SetVolume(v);
            EXPECT_TRUE(oneStep.PlayAtVolume(s, sndPlayer::ePolicyCut, 0.0f, v));
            // The channel that took the sound is expected at index 0, with the sound first in its
            // queue.
            const qor::snd::CInstance* a = twoSteps.Get()->GetChannelAt(0)->GetQueued(0);
            const qor::snd::CInstance* b = oneStep.Get()->GetChannelAt(0)->GetQueued(0);
            ASSERT_TRUE(a && b) << count << " channels at " << v;
            // Compared with the two-step result and not with v, since a volume out of range need
            // not be stored as given.
            EXPECT_EQ(b->GetVolume(), a->GetVolume()) << count << " channels at " << v;
            EXPECT_EQ(b->GetSound(), s.Get());
            EXPECT_EQ(b->GetState(), qor::snd::CInstance::eQueued);
        }
        oneStep.Pause();
        EXPECT_FALSE(oneStep.PlayAtVolume(s, sndPlayer::ePolicyCut, 0.0f, 0.5f)) << "paused";
        oneStep.Resume();
        EXPECT_FALSE(oneStep.PlayAtVolume(sndSound(), sndPlayer::ePolicyCut, 0.0f, 0.5f)) << "no sound";
        // The last sound of the loop above is still queued: neither refused play added to the
        // queue, nor did its cut policy empty it.
        EXPECT_EQ(oneStep.Get()->GetChannelAt(0)->GetQueueLength(), 1);
    }

    // On a channel the volume is the channel's, set whether or not it plays.
    const sndChannel twoSteps = mDevice.GetChannel();
    const sndChannel oneStep = mDevice.GetChannel();
    const struct {
        bool mPaused;
        bool mSound;
        float mVolume;
    } cases[] = {
        {false, true, 0.4f}, {false, true, 1.5f}, {false, true, -0.1f}, {true, true, 0.2f}, {false, false, 0.6f}};
    for (const auto& c : cases) {
        const sndSound played = c.mSound ? s : sndSound();
        // Both channels start each case at 0.9, so a volume that is refused or not applied shows
        // as a difference from the other channel.
        twoSteps.SetVolume(0.9f);
        oneStep.SetVolume(0.9f);
        if (c.mPaused) {
            twoSteps.Pause();
            oneStep.Pause();
        }
        const bool twoPlayed = !twoSteps.Play(played, sndChannel::ePolicyReset, 0.0f).IsEmpty();
        // The volume is set even when the play was refused, which is what PlayAtVolume has to
        // match for the paused and the soundless case.
        twoSteps.SetVolume(c.mVolume);
        EXPECT_EQ(oneStep.PlayAtVolume(played, sndChannel::ePolicyReset, 0.0f, c.mVolume), twoPlayed) << c.mVolume;
        EXPECT_EQ(oneStep.GetVolume(), twoSteps.GetVolume()) << c.mVolume;
        EXPECT_EQ(oneStep.Get()->GetQueueLength(), twoSteps.Get()->GetQueueLength()) << c.mVolume;
        // Undoes the pause so that it does not reach the next case.
        twoSteps.Resume();
        oneStep.Resume();
    }
}

TEST(SortPlayerChannels, EqualKeysRotate)
{
    // Six idle channels come out as 1, 2, 3, 4, 5, 0.
    UseDummyAudio();
    qor::snd::CDeviceBase device(nullptr, 0);
    // The device and the player live on the stack. The extra reference keeps a release by their
    // users from bringing the count to zero and deleting them.
    device.AddRef();
    qor::snd::CPlayer player(&device);
    player.AddRef();
    std::vector<qor::snd::CChannelBase*> made;
    for (int i = 0; i < 6; ++i) {
        // The raw pointers only record the creation order for the comparison below. The references
        // belong to the player.
        made.push_back(qor::vyn::mem::New<qor::snd::CChannelBase>(&device));
        player.AddChannel(qor::dtl::CRefPtr<qor::snd::CChannelBase>(made.back()));
    }
    // There is no sound to start, but the play still sorts the channels first. All six are idle
    // and so have equal keys, which leaves the bare rotation to be seen.
    qor::snd::CSoundBase* none = nullptr;
    (void)player.Play(none, qor::sndPlayer::ePolicyDrop, 0.0f);
    const int order[] = {1, 2, 3, 4, 5, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(player.GetChannelAt(i), made[order[i]]) << i;
}

class MediaLibrary : public SoftDevice {
protected:
    void SetUp() override
    {
        // The base fixture runs first because it provides the module and the device that the
        // library is requested from.
        SoftDevice::SetUp();
        ASSERT_TRUE(mTemp.Ok());
        mLibrary = mAPI.GetMediaLibrary(mDevice);
        ASSERT_FALSE(mLibrary.IsEmpty());
    }
    void TearDown() override
    {
        // The library handle goes before the base fixture takes down the device and the module.
        mLibrary = sndMediaLibrary();
        SoftDevice::TearDown();
    }
    // The name is appended directly, so the folder's path has to end in a separator.
    CFileId File(const std::string& name) const { return CFileId((mTemp.Path() + name).c_str()); }

    CTempFolder mTemp;
    sndMediaLibrary mLibrary;
};

TEST_F(MediaLibrary, AFileIsLoadedOnceWhateverItsLetterCase)
{
    CTempFolder::Write(mTemp / "hit.wav", Mono16({1, 2, 3, 4}));
    CTempFolder::Write(mTemp / "other.wav", Mono16({5}));
    const sndSound a = mLibrary.RegisterSound(File("hit.wav"));
    ASSERT_TRUE(a.IsOk());
    // Registering the same file again gives the same sound object, not a second copy.
    EXPECT_EQ(mLibrary.RegisterSound(File("hit.wav")).Get(), a.Get());
    // The names are matched without regard to case, so this finds the entry of hit.wav even where
    // the file system tells the two names apart.
    EXPECT_EQ(mLibrary.RegisterSound(File("HIT.WAV")).Get(), a.Get());
    EXPECT_STREQ(a.GetFileId().GetName().c_str(), "hit");
    const sndSound b = mLibrary.RegisterSound(File("other.wav"));
    EXPECT_EQ(mLibrary.Get()->GetEntryCount(), 2u);

    // A missing file keeps an entry and is tried again.
    EXPECT_TRUE(mLibrary.RegisterSound(File("late.wav")).IsEmpty());
    EXPECT_EQ(mLibrary.Get()->GetEntryCount(), 3u);
    CTempFolder::Write(mTemp / "late.wav", Mono16({9}));
    // The retry loads the file into the entry left by the failed attempt, so the count stays at 3.
    EXPECT_TRUE(mLibrary.RegisterSound(File("late.wav")).IsOk());
    EXPECT_EQ(mLibrary.Get()->GetEntryCount(), 3u);

    mLibrary.UnregisterSound(a);
    EXPECT_EQ(mLibrary.Get()->GetEntryCount(), 2u);
    mLibrary.UnregisterAll();
    EXPECT_EQ(mLibrary.Get()->GetEntryCount(), 0u);
    EXPECT_TRUE(b.IsOk()) << "a sound held by a handle stays loaded";
}

TEST_F(MediaLibrary, HoldsAtMost1024Entries)
{
    CTempFolder::Write(mTemp / "kept.wav", Mono16({1}));
    const sndSound kept = mLibrary.RegisterSound(File("kept.wav"));
    ASSERT_TRUE(kept.IsOk());
    // The kept file and 1023 missing ones make 1024, because a file that fails to load takes up an
    // entry too.
    for (int i = 1; i < 1024; ++i) (void)mLibrary.RegisterSound(File("missing" + std::to_string(i) + ".wav"));
    EXPECT_EQ(mLibrary.Get()->GetEntryCount(), 1024u);
    // At the limit the request is refused before an existing entry is looked up, so callers should
    // keep their handles.
    EXPECT_TRUE(mLibrary.RegisterSound(File("kept.wav")).IsEmpty()) << "even a file already registered";
}
