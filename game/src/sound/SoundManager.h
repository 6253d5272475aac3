#pragma once
// The game's sound and music service: interface sounds played by file name
// on one shared player, in-game sounds played by number from "sounds.list",
// three music slots played by name from its "free_sounds", and the main
// volume. Every call runs on the main thread; a request that cannot be
// served does nothing.
#include "dtl/map.h"
#include "dtl/vector.h"
#include "gut/app/AppService.h"
#include "res/CResLock.h"
#include "snd/sndHandles.h"

namespace qor::res {
class CResManager;
}

namespace qor {

class CEngine;

// One in-game sound. An entry whose file did not register keeps its number
// with an empty sound, so the sounds after it keep theirs.
struct TSound {
    sndSound mSound;
    float mVolume = 1.0f;
    int mReservedChannel = -1; // -1: the shared player
};

class CSoundManager : public CAppService<CSoundManager> {
public:
    static constexpr unsigned int kMusicSlots = 3;
    static constexpr unsigned int kReservedChannels = 2;
    static constexpr int kPlayerChannels = 6;
    static constexpr float kPlayerLatency = 0.01f;
    static constexpr const char* kSoundListFile = "sounds.list";

    CSoundManager();
    ~CSoundManager() override;
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    HStrNS GetName() const override { return HStrNS("CSoundManager"); }

    // Takes the sound handles of `engine` and the "sounds.list" read through
    // `resources`; without an engine the game stays silent (one line in the
    // log).
    void Init(CEngine* engine, res::CResManager* resources);
    // The same from handles and a list root given by the caller.
    void Init(const sndAPI& api, const sndDevice& device, const sndMediaLibrary& library,
              const res::CResLock& soundList);
    // Registers the list's in-game sounds after those there are. Init
    // leaves them to the first look-up or play of one, which registers them
    // as Init would have.
    void RegisterInGameSounds();
    void End();

    // `name` is a path inside the game's data: an absolute name, or one that
    // climbs out with "..", plays nothing. Every name inside the data is
    // counted as asked for, also while muted or without a device, so a
    // headless run can tell which interface sounds its screens asked for.
    void PlaySound(const HStrNS& name, float volume);
    unsigned int GetInterfaceSoundCount() const { return mInterfaceSoundCount; }
    const HStrNS& GetLastInterfaceSound() const { return mLastInterfaceSound; }
    void PlayInGameSound(unsigned int number, float volume);

    void LoadMusic(const HStrNS& name, unsigned int slot);
    void StartLoadedMusic(unsigned int slot, bool loop);
    void PlayMusic(const HStrNS& name, unsigned int slot, bool loop);
    void StopMusic(unsigned int slot);
    void StopAllMusic();
    void PauseAllMusic();
    void ResumeAllMusic();
    float GetMusicVolume(unsigned int slot) const;
    void SetMusicVolume(unsigned int slot, float volume);

    void SetMainVolume(float volume);
    float GetMainVolume() const { return mMainVolume; }
    bool IsSystemPlayingMusic() const;

    // Which question IsSystemPlayingMusic asks (the platform's by default;
    // null restores it). For tests.
    void SetSystemMusicQuery(bool (*query)()) { mSystemMusicQuery = query; }

    // Reading the tables, for the callers that show or check them.
    unsigned int GetInGameSoundCount() const
    {
        SettleInGameSounds();
        return mInGameSounds.size();
    }
    const TSound* GetInGameSound(unsigned int number) const;
    const HStrNS& GetMusicName(unsigned int slot) const;
    bool GetMusicLoop(unsigned int slot) const { return slot < kMusicSlots && mMusicLoop[slot]; }
    const sndPlayer& GetPlayer() const { return mPlayer; }
    sndChannel GetReservedChannel(unsigned int i) const;
    sndChannel GetMusicChannel(unsigned int slot) const;
    sndInstance GetMusicInstance(unsigned int slot) const;

private:
    // The "free_sounds" entry of `name` when it holds "file" and "volume";
    // empty otherwise.
    res::CResLock FindMusic(const HStrNS& name) const;
    void StartSlot(unsigned int slot, const sndSound& sound, float volume, bool loop);
    // Registers the in-game sounds Init left for their first use, once.
    void SettleInGameSounds() const;
    // Appends the list's in-game sounds to the table.
    void AppendInGameSounds() const;

    sndAPI mSoundAPI;
    sndDevice mDevice;
    sndMediaLibrary mMediaLibrary;
    sndPlayer mPlayer;
    res::CResLock mSoundList;
    float mMainVolume = 1.0f;
    unsigned int mInterfaceSoundCount = 0;
    HStrNS mLastInterfaceSound;
    bool (*mSystemMusicQuery)() = nullptr; // null: the platform's question
    // Filled in by the const look-ups when Init left it pending.
    mutable dtl::svector<TSound> mInGameSounds;
    mutable bool mInGameSoundsPending = false;
    dtl::svector<sndChannel> mReservedChannels;
    dtl::map<HStrNS, sndSound> mNamedSounds;
    sndChannel mMusicChannels[kMusicSlots];
    sndSound mMusicSounds[kMusicSlots];
    sndInstance mMusicInstances[kMusicSlots];
    HStrNS mMusicNames[kMusicSlots];
    bool mMusicLoop[kMusicSlots] = {false, false, false};
};

} // namespace qor
