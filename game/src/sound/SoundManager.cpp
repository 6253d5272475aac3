/*
 * Plays the game's music, interface sounds and in-game sounds through the engine's sound device.
 * Init takes the device, the media library and the sound list, and later calls work with these
 * until End drops them. Interface sounds are registered by file name on first use, in-game sounds
 * all together when one is first asked for, and music by its name in the list when a slot loads or
 * plays it. Each music slot keeps its own channel, sound, instance, name and loop flag, which the
 * play, stop and volume calls share.
 */
#include "sound/SoundManager.h"

#include <cstring>

#include "res/CQDFFactory.h"
#include "gut/app/Engine.h"
#include "sal/app/ShellLog.h"
#include "sal/platform/DeviceQueries.h"
#include "vyn/io/FileId.h"

namespace qor {

namespace {

bool IsNumberType(res::EType type) { return type == res::eFloat || type == res::eInt || type == res::eUnsigned; }

// A number node's value; `def` for any other node (or a missing one).
float NumberOr(const res::CResLock& node, float def)
{
    return IsNumberType(node.GetType()) && node.GetCount() == 0 ? node.AsFloat(def) : def;
}

int IntegerOr(const res::CResLock& node, int def)
{
    return IsNumberType(node.GetType()) && node.GetCount() == 0 ? node.AsInt(def) : def;
}

// A file reference node's file id (a text taken as a full path); false when
// the node holds no name.
bool FileOf(const res::CResLock& node, vyn::io::CFileId& out)
{
    const res::EType type = node.GetType();
    if (type != res::eFileId && type != res::eString && type != res::eId) return false;
    const resFileId file = node.AsFile(resFileId());
    out = static_cast<vyn::io::CFileId>(file);
    return !out.mFileName.IsEmpty();
}

// True for a relative name that stays inside the data folder: no leading
// separator, no drive, no ".." segment.
bool IsInsideData(const char* name)
{
    if (!name || !*name) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (std::strchr(name, ':')) return false;
    const char* segment = name;
    // The terminating zero is handled as a separator too, so the last segment is tested: "a/.." is
    // refused, while "a/..b" passes because its segment is three characters long.
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (p - segment == 2 && segment[0] == '.' && segment[1] == '.') return false;
            if (*p == 0) break;
            segment = p + 1;
        }
    }
    return true;
}

} // namespace

CSoundManager::CSoundManager() = default;

CSoundManager::~CSoundManager()
{
    // End unregisters the sounds while the library is still held; it leaves the music slots alone,
    // so they are emptied here afterwards.
    End();
    for (unsigned int slot = 0; slot < kMusicSlots; ++slot) {
        mMusicNames[slot] = HStrNS();
        mMusicInstances[slot] = sndInstance();
        mMusicSounds[slot] = sndSound();
        mMusicChannels[slot] = sndChannel();
    }
}

namespace {

// The root of the sound list document; empty when it cannot be loaded.
res::CResLock LoadSoundList(res::CResManager* manager)
{
    if (!manager) return res::CResLock();
    res::CResIdQDF<res::CBinRes> loader(manager, resFileId(CSoundManager::kSoundListFile));
    const res::CResRef ref(loader.Load());
    return res::CResLock(ref);
}

} // namespace

void CSoundManager::Init(CEngine* engine, res::CResManager* resources)
{
    if (!engine) {
        sal::app::ShellLog("the sound service has no engine: the game stays silent");
        return;
    }
    Init(engine->GetSndAPI(), engine->GetSndDevice(), engine->GetMediaLibrary(), LoadSoundList(resources));
}

void CSoundManager::Init(const sndAPI& api, const sndDevice& device, const sndMediaLibrary& library,
                         const res::CResLock& soundList)
{
    mSoundAPI = api;
    mDevice = device;
    mMediaLibrary = library;
    mPlayer = mDevice.GetPlayer(kPlayerChannels, kPlayerLatency);
    // SetMainVolume may have been called before there was a device; the volume it stored is
    // applied here.
    mDevice.SetMasterVolume(mMainVolume);
    for (unsigned int i = 0; i < kReservedChannels; ++i)
        if (!mReservedChannels.push_back(mDevice.GetChannel())) break;
    for (unsigned int slot = 0; slot < kMusicSlots; ++slot) {
        mMusicChannels[slot] = mDevice.GetChannel();
        mMusicNames[slot] = HStrNS("");
        mMusicLoop[slot] = false;
    }
    mSoundList = soundList;
    if (mSoundList.IsEmpty()) sal::app::ShellLog("the game's sounds (%s) could not be read", kSoundListFile);
    // The in-game sounds are registered when first asked for: only play
    // uses them, and the screens before it have no need of them.
    mInGameSoundsPending = true;
}

// Does the registration that Init put off. PlayInGameSound and GetInGameSound call it before they
// look at mInGameSounds, which would otherwise be empty. The flag is dropped first, so a list that
// yields nothing is not read again.
void CSoundManager::SettleInGameSounds() const
{
    if (!mInGameSoundsPending) return;
    mInGameSoundsPending = false;
    AppendInGameSounds();
}

void CSoundManager::RegisterInGameSounds()
{
    SettleInGameSounds();
    AppendInGameSounds();
}

void CSoundManager::AppendInGameSounds() const
{
    const res::CResLock sounds = mSoundList.DictFind(HStrNS("sounds"));
    if (sounds.GetType() != res::eArray) return;
    for (std::uint32_t i = 0; i < sounds.GetCount(); ++i) {
        const res::CResLock entry = sounds.ArrayVal(i);
        TSound sound;
        vyn::io::CFileId file;
        if (entry.GetType() == res::eDict && FileOf(entry.DictFind(HStrNS("file")), file))
            sound.mSound = mMediaLibrary.RegisterSound(file);
        if (sound.mSound.IsOk()) {
            // Without these keys a sound gets a list volume of 1 and the shared player, which -1
            // selects in PlayInGameSound.
            sound.mVolume = NumberOr(entry.DictFind(HStrNS("volume")), 1.0f);
            sound.mReservedChannel = IntegerOr(entry.DictFind(HStrNS("reserved_channel")), -1);
        } else {
            // The slot stays, silent, so that every later sound keeps the
            // number its events and callers use.
            sal::app::ShellLog("%s: in-game sound %u could not be registered; it plays nothing", kSoundListFile,
                               static_cast<unsigned int>(i));
            sound.mSound = sndSound();
        }
        // Stops at a failed push: going on would move the later sounds to lower numbers.
        if (!mInGameSounds.push_back(sound)) return;
    }
}

void CSoundManager::End()
{
    mInGameSoundsPending = false;
    mSoundList.Reset();
    // Has to come before mMediaLibrary is replaced below, since the registrations are undone
    // through that handle.
    mMediaLibrary.UnregisterAll();
    mInGameSounds = dtl::svector<TSound>();
    mNamedSounds.clear();
    mReservedChannels = dtl::svector<sndChannel>();
    mPlayer = sndPlayer();
    mMediaLibrary = sndMediaLibrary();
    mDevice = sndDevice();
    mSoundAPI = sndAPI();
}

void CSoundManager::PlaySound(const HStrNS& name, float volume)
{
    if (!IsInsideData(name.c_str())) return;
    ++mInterfaceSoundCount;
    mLastInterfaceSound = name;
    // While muted, nothing is played and the file is not registered either; that waits until the
    // name is played with sound on.
    if (mDevice.GetMasterVolume() == 0.0f) return;
    if (mNamedSounds.find(name) == mNamedSounds.end()) {
        vyn::io::CFileId file;
        file.SetFullName(name.c_str());
        const sndSound sound = mMediaLibrary.RegisterSound(file);
        if (sound.IsOk()) (void)mNamedSounds.insert(dtl::pair<const HStrNS, sndSound>(name, sound));
    }
    // A name that failed keeps an empty entry: it is not tried again.
    sndSound* entry = mNamedSounds.get_or_insert(name);
    if (!entry || !entry->IsOk()) return;
    mPlayer.Play(*entry, sndPlayer::ePolicyCut, 0.0f).SetVolume(volume);
}

void CSoundManager::PlayInGameSound(unsigned int number, float volume)
{
    SettleInGameSounds();
    // The negated test also refuses a NaN volume, which a plain "volume <= 0" would let through.
    if (number >= mInGameSounds.size() || !(volume > 0.0f)) return;
    const TSound& sound = mInGameSounds[number];
    if (!sound.mSound.IsOk()) return;
    const int c = sound.mReservedChannel;
    // A negative channel means the shared player; 0 and up picks one of the reserved channels, and
    // a number past their count plays nothing. Either way the caller's volume scales the list's:
    // 0.5 with a list volume of 0.8 plays at 0.4.
    if (c < 0) {
        (void)mPlayer.PlayAtVolume(sound.mSound, sndPlayer::ePolicyCut, 0.0f, volume * sound.mVolume);
        return;
    }
    if (static_cast<std::uint32_t>(c) >= mReservedChannels.size()) return;
    (void)mReservedChannels[static_cast<std::uint32_t>(c)].PlayAtVolume(sound.mSound, sndChannel::ePolicyReset, 0.0f,
                                                                        volume * sound.mVolume);
}

// Looks a music up by name in the "free_sounds" dictionary. Every failure gives an empty lock, on
// which the callers return without starting anything.
res::CResLock CSoundManager::FindMusic(const HStrNS& name) const
{
    const res::CResLock free = mSoundList.DictFind(HStrNS("free_sounds"));
    if (free.GetType() != res::eDict) return res::CResLock();
    const res::CResLock entry = free.DictFind(name);
    if (entry.GetType() != res::eDict) return res::CResLock();
    // Without a volume the entry is incomplete: the music is not played.
    if (!IsNumberType(entry.DictFind(HStrNS("volume")).GetType())) return res::CResLock();
    return entry;
}

void CSoundManager::StartSlot(unsigned int slot, const sndSound& sound, float volume, bool loop)
{
    // PauseAllMusic may have left the channel paused, so it is resumed before the new music is
    // played on it.
    mMusicChannels[slot].Resume();
    const sndInstance instance = mMusicChannels[slot].Play(sound, sndChannel::ePolicyReset, 0.0f);
    instance.SetVolume(volume);
    instance.SetLoop(loop, 0);
    mMusicInstances[slot] = instance;
    mMusicLoop[slot] = loop;
}

// Registers a music without starting it, so that StartLoadedMusic can play it later. The name is
// stored because StartLoadedMusic looks the entry up again for its volume.
void CSoundManager::LoadMusic(const HStrNS& name, unsigned int slot)
{
    if (slot >= kMusicSlots) return;
    if (mMusicSounds[slot].IsOk()) mMediaLibrary.UnregisterSound(mMusicSounds[slot]);
    const res::CResLock entry = FindMusic(name);
    if (entry.IsEmpty()) return;
    vyn::io::CFileId file;
    mMusicSounds[slot] = FileOf(entry.DictFind(HStrNS("file")), file) ? mMediaLibrary.RegisterSound(file) : sndSound();
    mMusicNames[slot] = name;
}

void CSoundManager::StartLoadedMusic(unsigned int slot, bool loop)
{
    if (slot >= kMusicSlots) return;
    // Slot 0 gives way to music the player already has running on the device; the other slots
    // start regardless.
    if (slot == 0 && IsSystemPlayingMusic()) return;
    if (!mMusicSounds[slot].IsOk()) return;
    const res::CResLock entry = FindMusic(mMusicNames[slot]);
    if (entry.IsEmpty()) return;
    StartSlot(slot, mMusicSounds[slot], NumberOr(entry.DictFind(HStrNS("volume")), 1.0f), loop);
}

// Loads and starts in one step. Asking again for a music that was started looping in the slot
// changes nothing, whereas one played without loop is registered and started anew.
void CSoundManager::PlayMusic(const HStrNS& name, unsigned int slot, bool loop)
{
    if (slot >= kMusicSlots) return;
    if (slot == 0 && IsSystemPlayingMusic()) return;
    // The same looping music goes on without starting again.
    if (mMusicNames[slot] == name && mMusicLoop[slot]) return;
    if (mMusicSounds[slot].IsOk()) mMediaLibrary.UnregisterSound(mMusicSounds[slot]);
    const res::CResLock entry = FindMusic(name);
    if (entry.IsEmpty()) return;
    vyn::io::CFileId file;
    mMusicSounds[slot] = FileOf(entry.DictFind(HStrNS("file")), file) ? mMediaLibrary.RegisterSound(file) : sndSound();
    if (!mMusicSounds[slot].IsOk()) return;
    StartSlot(slot, mMusicSounds[slot], NumberOr(entry.DictFind(HStrNS("volume")), 1.0f), loop);
    mMusicNames[slot] = name;
}

// Clearing the name and the loop flag lets PlayMusic start the same music again, which it would
// otherwise take as still running. The channel is stopped before its sound is unregistered.
void CSoundManager::StopMusic(unsigned int slot)
{
    if (slot >= kMusicSlots) return;
    mMusicNames[slot] = HStrNS("");
    mMusicLoop[slot] = false;
    mMusicChannels[slot].Stop();
    if (mMusicSounds[slot].IsOk()) mMediaLibrary.UnregisterSound(mMusicSounds[slot]);
}

void CSoundManager::StopAllMusic()
{
    for (unsigned int slot = 0; slot < kMusicSlots; ++slot) StopMusic(slot);
}

// Acts on the channels and leaves names and loop flags as they are, so ResumeAllMusic carries on
// with the same music.
void CSoundManager::PauseAllMusic()
{
    for (const sndChannel& channel : mMusicChannels) channel.Pause();
}

void CSoundManager::ResumeAllMusic()
{
    for (const sndChannel& channel : mMusicChannels) channel.Resume();
}

float CSoundManager::GetMusicVolume(unsigned int slot) const
{
    return slot < kMusicSlots ? mMusicInstances[slot].GetVolume() : -1.0f;
}

// Lasts until the slot starts a music again: StartSlot then sets the volume from the list.
void CSoundManager::SetMusicVolume(unsigned int slot, float volume)
{
    if (slot < kMusicSlots) mMusicInstances[slot].SetVolume(volume);
}

// Stored even without a device, for Init to apply. At exactly 0, PlaySound returns before playing
// anything.
void CSoundManager::SetMainVolume(float volume)
{
    mMainVolume = volume;
    if (mDevice.IsOk()) mDevice.SetMasterVolume(volume);
}

bool CSoundManager::IsSystemPlayingMusic() const
{
    return mSystemMusicQuery ? mSystemMusicQuery() : sal::app::iPhone::IsIPodPlayingMusic();
}

// The pointer leads into mInGameSounds, so it must not be kept past End, which replaces the list.
const TSound* CSoundManager::GetInGameSound(unsigned int number) const
{
    SettleInGameSounds();
    return number < mInGameSounds.size() ? &mInGameSounds[number] : nullptr;
}

const CSoundManager::HStrNS& CSoundManager::GetMusicName(unsigned int slot) const
{
    // The method returns a reference, so an invalid slot needs a name that outlives the call.
    static const HStrNS sNone;
    return slot < kMusicSlots ? mMusicNames[slot] : sNone;
}

sndChannel CSoundManager::GetReservedChannel(unsigned int i) const
{
    return i < mReservedChannels.size() ? mReservedChannels[i] : sndChannel();
}

sndChannel CSoundManager::GetMusicChannel(unsigned int slot) const
{
    return slot < kMusicSlots ? mMusicChannels[slot] : sndChannel();
}

sndInstance CSoundManager::GetMusicInstance(unsigned int slot) const
{
    return slot < kMusicSlots ? mMusicInstances[slot] : sndInstance();
}

} // namespace qor
