// The game's sound service over the real sound module (dummy output, held
// still so nothing finishes on its own): in-game sounds by number and their
// channels, named sounds, the three music slots, the main volume, and the
// "sounds.list" the data build packs.
#include <sys/stat.h>

#include <string>

#include "../../engine/tests/files/TempFolder.h"
#include "../../engine/tests/snd/snd_fixture.h"
#include "game/GameDocs.h"
#include "sound/SoundManager.h"
#include "packed_fixture.h"
#include "play_fixture.h"
#include "snd/base/ChannelBase.h"
#include "snd/base/Instance.h"
#include "snd/base/MediaLibrary.h"
#include "snd/base/Player.h"
#include "vyn/io/FileSystem.h"

namespace sound_manager_test {

namespace {

using namespace qor;
using playtest::HStr;

const char* const kList = R"({
    .sounds
    [
        { .file @"sfx/a.wav" .volume 0.5 }
        { .file @"sfx/missing.wav" .volume 1.0 }
        { .file @"sfx/b.wav" .volume 0.5 .reserved_channel 1 }
        { .file @"sfx/a.wav" .reserved_channel 5 }
        { .volume 0.5 }
        { .file @"sfx/b.wav" }
    ]
    .free_sounds
    {
        .theme { .file @"music/m.wav" .volume 0.75 }
        .crowd { .file @"music/c.wav" .volume 0.25 }
        .novolume { .file @"music/m.wav" }
        .nofile { .file @"music/none.wav" .volume 1.0 }
    }
})";

// Both are handed to SetSystemMusicQuery, so a test decides what the service hears about the
// system's own music. SetUp installs Never, which leaves music slot 0 usable unless a test changes
// it.
bool Never() { return false; }
bool Always() { return true; }

// The service over a fresh device, its files read from a temporary folder
// made the file system's working folder.
class SoundService : public playtest::CPlayTest {
protected:
    // The order matters: the wave files exist and the working folder points at them before the
    // sound interface is made, and the device and library are ready before the service is given
    // them.
    void SetUp() override
    {
        playtest::CPlayTest::SetUp();
        // A fatal assertion inside the base SetUp only returns from that function, so the failure
        // has to be asked for here or the rest would run on a half-made fixture.
        if (HasFatalFailure()) return;
        sndtest::UseDummyAudio();
        ASSERT_TRUE(mTemp.Ok());
        mkdir((mTemp / "sfx").c_str(), 0700);
        mkdir((mTemp / "music").c_str(), 0700);
        // The tests look at queues, names and volumes, not at samples, so one constant wave serves
        // all four files.
        const std::string wave = sndtest::Mono16(std::vector<int>(4000, 1000));
        for (const char* f : {"sfx/a.wav", "sfx/b.wav", "music/m.wav", "music/c.wav"})
            CTempFolder::Write(mTemp / f, wave);
        vyn::io::CFileSystem* files = vyn::io::CFileSystem::GetInstance();
        // The file system is a single shared object, so its folder is remembered before Init
        // replaces it, and TearDown puts it back for the tests that follow.
        mOldWorkingFolder = files->GetWorkingFolder();
        ASSERT_TRUE(files->Init(vyn::io::CPath(mTemp.Path().c_str())));
        mAPI = sndAPI::Create(files);
        mDevice = mAPI.GetDevice(0);
        ASSERT_TRUE(mDevice.IsOk());
        ASSERT_NE(sal::gAudioOut, nullptr);
        // With the output disabled a started instance stays in its channel's queue, which is what
        // Queued, OnPlayer and the queue length checks read.
        sal::gAudioOut->Disable();
        mLibrary = mAPI.GetMediaLibrary(mDevice);
        mSound.SetSystemMusicQuery(&Never);
        mSound.Init(mAPI, mDevice, mLibrary, Doc(kList));
    }
    // The service ends first, while its device and library are still held here. The handles then
    // go in the reverse order of SetUp: library, device, interface.
    void TearDown() override
    {
        mSound.End();
        mLibrary = sndMediaLibrary();
        mDevice = sndDevice();
        mAPI = sndAPI();
        EXPECT_TRUE(vyn::io::CFileSystem::GetInstance()->Init(mOldWorkingFolder));
        playtest::CPlayTest::TearDown();
    }
    // The instance last queued on a channel; null when nothing is queued.
    static snd::CInstance* Queued(snd::CChannelBase* channel)
    {
        // A null channel counts as an empty queue, so callers can pass the result of Get()
        // unchecked. The newest instance sits at index n - 1.
        const int n = channel ? channel->GetQueueLength() : 0;
        return n > 0 ? channel->GetQueued(n - 1) : nullptr;
    }
    // The one instance queued on the shared player; null when none is.
    snd::CInstance* OnPlayer() const
    {
        snd::CPlayer* player = mSound.GetPlayer().Get();
        snd::CInstance* found = nullptr;
        // The search does not stop at the first hit, so with several sounds queued the one on the
        // highest channel is returned. Tests call StopAll between plays to keep the answer
        // unambiguous.
        for (unsigned int i = 0; player && i < player->GetChannelCount(); ++i)
            if (snd::CInstance* q = Queued(player->GetChannelAt(i))) found = q;
        return found;
    }
    snd::CInstance* OnReserved(unsigned int i) const { return Queued(mSound.GetReservedChannel(i).Get()); }
    void StopAll()
    {
        // The shared player and the reserved channels are emptied; the music slots are left as
        // they are.
        mSound.GetPlayer().Stop();
        for (unsigned int i = 0; i < CSoundManager::kReservedChannels; ++i) mSound.GetReservedChannel(i).Stop();
    }
    unsigned int Registered() const { return mLibrary.Get()->GetEntryCount(); }

    CTempFolder mTemp;
    vyn::io::CPath mOldWorkingFolder;
    sndAPI mAPI;
    sndDevice mDevice;
    sndMediaLibrary mLibrary;
    CSoundManager mSound;
};

TEST_F(SoundService, InitTakesItsChannelsAndIsFoundByType)
{
    EXPECT_EQ(mSound.GetTypeId(), CSoundManager::GetClassType());
    EXPECT_EQ(mSound.GetName(), HStr("CSoundManager"));
    ASSERT_FALSE(mSound.GetPlayer().IsEmpty());
    EXPECT_EQ(mSound.GetPlayer().Get()->GetChannelCount(), 6u);
    // The expected value is the float 0.01f widened to double. The double literal 0.01 differs
    // from it by far more than this comparison allows and would fail.
    EXPECT_DOUBLE_EQ(mSound.GetPlayer().Get()->GetMaxLatency(), double(0.01f));
    for (unsigned int i = 0; i < 2; ++i) EXPECT_TRUE(mSound.GetReservedChannel(i).IsOk()) << i;
    for (unsigned int slot = 0; slot < 3; ++slot) {
        EXPECT_TRUE(mSound.GetMusicChannel(slot).IsOk()) << slot;
        EXPECT_EQ(mSound.GetMusicName(slot), HStr("")) << slot;
        EXPECT_FLOAT_EQ(mSound.GetMusicVolume(slot), -1.0f) << "never played: " << slot;
    }
    // 6 channels of the shared player, 2 reserved and 3 for music make 11.
    EXPECT_EQ(mDevice.GetChannelCount(), 11);
    mSound.SetMainVolume(0.25f);
    EXPECT_FLOAT_EQ(mDevice.GetMasterVolume(), 0.25f);
}

TEST_F(SoundService, AnEntryThatDoesNotRegisterKeepsItsNumber)
{
    // Asking for the count is itself a first use and registers the list, so the look-ups below
    // find it filled.
    ASSERT_EQ(mSound.GetInGameSoundCount(), 6u);
    // An entry without .volume gets 1.0 and one without .reserved_channel gets -1, as number 5
    // shows with both. Number 3 keeps its channel 5 even though no such channel exists; that only
    // matters when it is played.
    const struct {
        unsigned int mNumber;
        bool mLoaded;
        float mVolume;
        int mChannel;
    } cases[] = {{0, true, 0.5f, -1}, {1, false, 1.0f, -1}, {2, true, 0.5f, 1},
                 {3, true, 1.0f, 5},  {4, false, 1.0f, -1}, {5, true, 1.0f, -1}};
    for (const auto& c : cases) {
        const TSound* s = mSound.GetInGameSound(c.mNumber);
        ASSERT_NE(s, nullptr) << c.mNumber;
        EXPECT_EQ(s->mSound.IsOk(), c.mLoaded) << c.mNumber;
        // For numbers 1 and 4 the volume and channel in the table are mere fillers and are not
        // compared.
        if (!c.mLoaded) continue;
        EXPECT_FLOAT_EQ(s->mVolume, c.mVolume) << c.mNumber;
        EXPECT_EQ(s->mReservedChannel, c.mChannel) << c.mNumber;
    }
    // The last entry is still the second file: nothing moved up.
    EXPECT_EQ(mSound.GetInGameSound(5)->mSound.Get(), mSound.GetInGameSound(2)->mSound.Get());
}

// Init registers no in-game sound: the first look-up or play of one
// registers the whole list, once, as Init used to (the tables the other
// tests check); a service ended before that has none.
TEST_F(SoundService, InGameSoundsRegisterAtTheirFirstUse)
{
    // Read from the library, because asking the service for its count would register the list and
    // spoil the check.
    const unsigned int atInit = Registered();
    EXPECT_EQ(atInit, 0u) << "nothing at Init";
    ASSERT_NE(mSound.GetInGameSound(5), nullptr);
    // The six entries name a.wav, missing.wav and b.wav. The missing file takes a library entry
    // too, although its sound is not usable.
    EXPECT_EQ(Registered(), atInit + 3) << "the three files the list names";
    EXPECT_EQ(mSound.GetInGameSoundCount(), 6u) << "registered once";
    // The second pass adds numbers 6 to 11, so 11 repeats 5 (6 + 5) and shares its sound. The
    // library does not grow, since it already has the three files.
    mSound.RegisterInGameSounds();
    EXPECT_EQ(mSound.GetInGameSoundCount(), 12u) << "an explicit registration appends the list again";
    EXPECT_EQ(mSound.GetInGameSound(11)->mSound.Get(), mSound.GetInGameSound(5)->mSound.Get());
    EXPECT_EQ(Registered(), atInit + 3);

    // End comes before any look-up here, so the count and look-up that follow must not set off the
    // delayed registration.
    CSoundManager ended;
    ended.Init(sndAPI(), sndDevice(), sndMediaLibrary(), Doc(kList));
    ended.End();
    EXPECT_EQ(ended.GetInGameSoundCount(), 0u);
    EXPECT_EQ(ended.GetInGameSound(0), nullptr);
}

TEST_F(SoundService, InGameSoundsPlayOnThePlayerOrTheirReservedChannel)
{
    enum EWhere { eNowhere, ePlayer, eReserved1 };
    // The volume played is the request times the entry's own: 0.8 x 0.5 = 0.4 for numbers 0 and 2,
    // and 0.3 x 1.0 = 0.3 for number 5. A request of zero or less starts nothing, and neither does
    // a number past the end, be it 6, the first one out of range, or the largest unsigned value.
    const struct {
        unsigned int mNumber;
        float mVolume;
        EWhere mWhere;
        float mPlayed; // instance volume on the player, channel volume on a reserved channel
    } cases[] = {
        {0, 0.8f, ePlayer, 0.4f},  {2, 0.8f, eReserved1, 0.4f},
        {5, 0.3f, ePlayer, 0.3f},  {1, 1.0f, eNowhere, 0.0f}, // the silent slot of a file that did not register
        {3, 1.0f, eNowhere, 0.0f},                            // reserved channel 5 does not exist
        {4, 1.0f, eNowhere, 0.0f},                            // no file at all
        {0, 0.0f, eNowhere, 0.0f}, {0, -1.0f, eNowhere, 0.0f},
        {6, 1.0f, eNowhere, 0.0f}, {0xFFFFFFFFu, 1.0f, eNowhere, 0.0f},
    };
    for (const auto& c : cases) {
        // Nothing finishes by itself, so an instance left from the previous case would be taken
        // for this one's.
        StopAll();
        mSound.PlayInGameSound(c.mNumber, c.mVolume);
        snd::CInstance* player = OnPlayer();
        snd::CInstance* reserved = OnReserved(1);
        EXPECT_EQ(player != nullptr, c.mWhere == ePlayer) << c.mNumber << " at " << c.mVolume;
        EXPECT_EQ(reserved != nullptr, c.mWhere == eReserved1) << c.mNumber << " at " << c.mVolume;
        // No entry of the list asks for reserved channel 0, so it must stay empty in every case.
        EXPECT_EQ(OnReserved(0), nullptr);
        if (c.mWhere == ePlayer) {
            EXPECT_EQ(player->GetSound(), mSound.GetInGameSound(c.mNumber)->mSound.Get());
            EXPECT_FLOAT_EQ(player->GetVolume(), c.mPlayed);
        }
        if (c.mWhere == eReserved1) {
            EXPECT_EQ(reserved->GetSound(), mSound.GetInGameSound(c.mNumber)->mSound.Get());
            EXPECT_FLOAT_EQ(mSound.GetReservedChannel(1).GetVolume(), c.mPlayed);
        }
    }
}

TEST_F(SoundService, NamedSoundsStayInsideTheData)
{
    const unsigned int before = Registered();
    // Refused are names that start at a root with either slash, names with a parent step at the
    // start, in the middle or at the end, and names with a drive letter. The file sfx/a.wav does
    // exist, so a missing file is not what stops "../sfx/a.wav".
    for (const char* name :
         {"/etc/passwd", "\\sfx\\a.wav", "../sfx/a.wav", "sfx/../../a.wav", "sfx/..", "c:/a.wav", ""}) {
        StopAll();
        mSound.PlaySound(HStr(name), 1.0f);
        EXPECT_EQ(OnPlayer(), nullptr) << name;
    }
    // The names are turned down before the library is asked. A name that is allowed but has no
    // file is different: it leaves an entry behind.
    EXPECT_EQ(Registered(), before);

    mSound.PlaySound(HStr("sfx/a.wav"), 0.6f);
    ASSERT_NE(OnPlayer(), nullptr);
    // A named sound plays at the requested volume alone. The 0.5 that the list gives the same file
    // as number 0 is not applied.
    EXPECT_FLOAT_EQ(OnPlayer()->GetVolume(), 0.6f);
    // The file id's name carries neither the folder nor the extension.
    EXPECT_STREQ(sndSound(OnPlayer()->GetSound()).GetFileId().GetName().c_str(), "a");
}

TEST_F(SoundService, NamedSoundsAtMasterZeroAndAFailedNameIsNotTriedAgain)
{
    const unsigned int before = Registered();
    mSound.SetMainVolume(0.0f);
    mSound.PlaySound(HStr("sfx/b.wav"), 1.0f);
    EXPECT_EQ(OnPlayer(), nullptr);
    // This has to be checked before the in-game sound below is played, since that play registers
    // the whole list and raises the count.
    EXPECT_EQ(Registered(), before) << "nothing registers at master volume 0";
    mSound.PlayInGameSound(0, 1.0f);
    EXPECT_NE(OnPlayer(), nullptr) << "in-game sounds still start; the master volume silences them";

    // The in-game sound started at volume 0 is still queued and would make the next check fail.
    StopAll();
    mSound.SetMainVolume(1.0f);
    mSound.PlaySound(HStr("sfx/late.wav"), 1.0f);
    EXPECT_EQ(OnPlayer(), nullptr);
    // The file is now present and well formed, so only the remembered failure can explain the
    // silence that follows.
    CTempFolder::Write(mTemp / "sfx/late.wav", sndtest::Mono16({1, 2, 3}));
    mSound.PlaySound(HStr("sfx/late.wav"), 1.0f);
    EXPECT_EQ(OnPlayer(), nullptr) << "the failed name keeps its empty entry";
}

TEST_F(SoundService, MusicSlots)
{
    // Loaded, then started: the entry's volume and the loop flag.
    mSound.LoadMusic(HStr("theme"), 1);
    EXPECT_EQ(mSound.GetMusicName(1), HStr("theme"));
    EXPECT_FLOAT_EQ(mSound.GetMusicVolume(1), -1.0f) << "loading plays nothing";
    // Only the slot and the loop flag are given; the music and its volume of 0.75 come from what
    // LoadMusic left in the slot.
    mSound.StartLoadedMusic(1, true);
    EXPECT_FLOAT_EQ(mSound.GetMusicVolume(1), 0.75f);
    EXPECT_TRUE(mSound.GetMusicLoop(1));
    EXPECT_TRUE(mSound.GetMusicInstance(1).Get()->GetLoop());

    // The same looping music is not restarted; without looping it is.
    mSound.PlayMusic(HStr("crowd"), 2, true);
    snd::CInstance* first = mSound.GetMusicInstance(2).Get();
    ASSERT_NE(first, nullptr);
    mSound.PlayMusic(HStr("crowd"), 2, true);
    // An equal pointer means the instance already playing was kept, so asking for the same loop
    // again does not jump back to its start.
    EXPECT_EQ(mSound.GetMusicInstance(2).Get(), first);
    // The same music may run in two slots at once: slot 2 goes on looping it while slot 0 plays it
    // without a loop.
    mSound.PlayMusic(HStr("crowd"), 0, false);
    snd::CInstance* once = mSound.GetMusicInstance(0).Get();
    mSound.PlayMusic(HStr("crowd"), 0, false);
    EXPECT_NE(mSound.GetMusicInstance(0).Get(), once);
    EXPECT_FLOAT_EQ(mSound.GetMusicVolume(0), 0.25f);
    mSound.SetMusicVolume(0, 0.5f);
    EXPECT_FLOAT_EQ(mSound.GetMusicVolume(0), 0.5f);

    mSound.PauseAllMusic();
    EXPECT_TRUE(mSound.GetMusicChannel(2).Get()->IsPaused());
    mSound.ResumeAllMusic();
    EXPECT_FALSE(mSound.GetMusicChannel(2).Get()->IsPaused());

    // Stopping clears the slot's name, loop flag and queue, but the slot keeps its channel and can
    // still be asked for it.
    mSound.StopMusic(2);
    EXPECT_EQ(mSound.GetMusicName(2), HStr(""));
    EXPECT_FALSE(mSound.GetMusicLoop(2));
    EXPECT_EQ(mSound.GetMusicChannel(2).Get()->GetQueueLength(), 0);
    mSound.StartLoadedMusic(2, false);
    EXPECT_EQ(mSound.GetMusicChannel(2).Get()->GetQueueLength(), 0) << "a stopped slot has no entry to start";
    mSound.StopAllMusic();
    for (unsigned int slot = 0; slot < 3; ++slot) EXPECT_EQ(mSound.GetMusicName(slot), HStr("")) << slot;
}

TEST_F(SoundService, MusicRequestsThatCannotBeServed)
{
    const struct {
        const char* mName;
        unsigned int mSlot;
        const char* mWhy;
    } cases[] = {{"theme", 3, "slots from 3 up"},
                 {"theme", 0xFFFFFFFFu, "slots from 3 up"},
                 {"unknown", 1, "no entry"},
                 {"novolume", 1, "an entry without a volume"},
                 {"nofile", 1, "a file that does not register"}};
    // Each request goes through all three ways to start music, and all three slots are examined,
    // so music that ended up in a wrong slot would show as well.
    for (const auto& c : cases) {
        mSound.PlayMusic(HStr(c.mName), c.mSlot, true);
        mSound.LoadMusic(HStr(c.mName), c.mSlot);
        mSound.StartLoadedMusic(c.mSlot, true);
        for (unsigned int slot = 0; slot < 3; ++slot) {
            EXPECT_FLOAT_EQ(mSound.GetMusicVolume(slot), -1.0f) << c.mWhy;
            EXPECT_EQ(mSound.GetMusicChannel(slot).Get()->GetQueueLength(), 0) << c.mWhy;
        }
        // These calls must tolerate a slot that does not exist or has nothing playing. The next
        // case's loop then sees that the volumes are still -1.
        mSound.SetMusicVolume(c.mSlot, 0.5f);
        mSound.StopMusic(c.mSlot);
    }
    // A slot out of range answers -1 just as an idle one does, so the value alone does not tell
    // the two apart.
    EXPECT_FLOAT_EQ(mSound.GetMusicVolume(3), -1.0f);
}

TEST_F(SoundService, SlotZeroYieldsToTheSystemsOwnMusic)
{
    // The query is exchanged after Init and still takes effect, so the answer is not fixed when
    // the service starts.
    mSound.SetSystemMusicQuery(&Always);
    mSound.PlayMusic(HStr("theme"), 0, true);
    mSound.LoadMusic(HStr("crowd"), 0);
    mSound.StartLoadedMusic(0, true);
    EXPECT_FLOAT_EQ(mSound.GetMusicVolume(0), -1.0f);
    // Slots 1 and 2 play at their entries' volumes although the query still says yes; only slot 0
    // gives way.
    mSound.PlayMusic(HStr("theme"), 1, true);
    mSound.PlayMusic(HStr("crowd"), 2, false);
    EXPECT_FLOAT_EQ(mSound.GetMusicVolume(1), 0.75f);
    EXPECT_FLOAT_EQ(mSound.GetMusicVolume(2), 0.25f);
    mSound.SetSystemMusicQuery(nullptr);
    EXPECT_FALSE(mSound.IsSystemPlayingMusic()) << "the desktop has no music player to yield to";
}

TEST_F(SoundService, WithoutADeviceEverythingIsSilent)
{
    // Empty handles take the place of the interface, device and library. The calls must do nothing
    // audible, while the list's numbering and the main volume still work.
    CSoundManager none;
    none.Init(sndAPI(), sndDevice(), sndMediaLibrary(), Doc(kList));
    EXPECT_EQ(none.GetInGameSoundCount(), 6u) << "every entry keeps its number";
    none.PlayInGameSound(0, 1.0f);
    none.PlaySound(HStr("sfx/a.wav"), 1.0f);
    none.PlayMusic(HStr("theme"), 1, true);
    EXPECT_FLOAT_EQ(none.GetMusicVolume(1), -1.0f);
    none.SetMainVolume(0.5f);
    EXPECT_FLOAT_EQ(none.GetMainVolume(), 0.5f);
    none.End();
    // Playing after End must neither fail nor register the list again, which the count of 0
    // confirms.
    none.PlayInGameSound(0, 1.0f);
    EXPECT_EQ(none.GetInGameSoundCount(), 0u);
}

// The packed "sounds.list": every sound and every music the code asks for
// registers from the package.
using PackedSounds = playtest::CPackedData;

TEST_F(PackedSounds, EverySoundAndMusicRegisters)
{
    sndtest::UseDummyAudio();
    playtest::CLogCapture log;
    sndAPI api = sndAPI::Create(vyn::io::CFileSystem::GetInstance());
    sndDevice device = api.GetDevice(0);
    ASSERT_TRUE(device.IsOk());
    sndMediaLibrary library = api.GetMediaLibrary(device);
    {
        // The inner scope destroys the service before the library, device and interface it was
        // given are let go below.
        CSoundManager sound;
        sound.Init(api, device, library, LoadGameDocument(&mResManager, "sounds.list"));
        // A lower bound: numbers 0 to 58 must exist, and the list may grow beyond them.
        ASSERT_GE(sound.GetInGameSoundCount(), 59u);
        for (unsigned int i = 0; i < sound.GetInGameSoundCount(); ++i) {
            EXPECT_TRUE(sound.GetInGameSound(i)->mSound.IsOk()) << i;
            // The value is signed, so -1 for no reserved channel passes along with the two real
            // ones, 0 and 1.
            EXPECT_LT(sound.GetInGameSound(i)->mReservedChannel, 2) << i;
        }
        unsigned int slot = 0;
        for (const char* name : {"menu_music", "introtune1", "introtune2", "introtune3", "introtune4", "goaltune1",
                                 "goaltune2", "goaltune3", "defeattune", "cheering1", "cheeringloop", "cheeringgoal"}) {
            sound.PlayMusic(HStr(name), slot, false);
            // A slot that never started answers -1, so a volume above zero proves that the entry
            // was found, its file registered and its volume is not zero.
            EXPECT_GT(sound.GetMusicVolume(slot), 0.0f) << name;
            sound.StopMusic(slot);
            // The twelve names go round the slots 0, 1, 2 and back to 0, four to each.
            slot = (slot + 1) % 3;
        }
        sound.End();
    }
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_FALSE(log.Has({"sounds.list"})) << log.mLines.front();
    library = sndMediaLibrary();
    device = sndDevice();
    api = sndAPI();
}

} // namespace

} // namespace sound_manager_test
