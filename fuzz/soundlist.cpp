// libFuzzer target: "sounds.list" (text when the input opens with '{' past
// any comments, else binary with its digest appended) registered by the
// game's sound service against a real media library whose few sound files
// sit in a scratch folder, then every in-game sound played by number and
// every music of "free_sounds" played in a slot, the slots past the last
// included. The music is then paused, resumed and set to volumes, and
// every sound, slot and channel asked for as the game asks; a service
// started without an engine stays silent.
//
// Coverage: game/src/game/SoundManager.cpp
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzDoc.h"
#include "sound/SoundManager.h"
#include "sal/audio/AudioOut.h"
#include "vyn/Notify.h"
#include "vyn/io/FileSystem.h"
#include "vyn/strings/HashString.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

void Put(std::string& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A short 16-bit mono WAVE file.
std::string Wave()
{
    std::string pcm(400, '\0');
    std::string fmt;
    Put(fmt, 1, 2), Put(fmt, 1, 2), Put(fmt, 22050, 4), Put(fmt, 44100, 4), Put(fmt, 2, 2), Put(fmt, 16, 2);
    std::string body = "WAVEfmt ";
    Put(body, 16, 4);
    body += fmt + "data";
    Put(body, static_cast<std::uint32_t>(pcm.size()), 4);
    body += pcm;
    std::string file = "RIFF";
    Put(file, static_cast<std::uint32_t>(body.size()), 4);
    return file + body;
}

struct TSoundModule {
    sndAPI mAPI;
    sndDevice mDevice;
    sndMediaLibrary mLibrary;
};

bool MakeModule(TSoundModule& m)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    char folder[] = "/tmp/qorsoundlist.XXXXXX";
    if (!mkdtemp(folder)) return false;
    const std::string base = std::string(folder) + "/";
    mkdir((base + "sfx").c_str(), 0700);
    for (const char* name : {"sfx/a.wav", "sfx/b.wav", "m.wav"}) {
        FILE* f = std::fopen((base + name).c_str(), "wb");
        if (!f) return false;
        const std::string bytes = Wave();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    vyn::io::CFileSystem* files = vyn::io::CFileSystem::GetInstance();
    if (!files->Init(vyn::io::CPath(base.c_str()))) return false;
    m.mAPI = sndAPI::Create(files);
    m.mDevice = m.mAPI.GetDevice(0);
    // Nothing is rendered: the fuzzer's sounds stay where they were queued.
    if (sal::gAudioOut) sal::gAudioOut->Disable();
    m.mLibrary = m.mAPI.GetMediaLibrary(m.mDevice);
    return m.mDevice.IsOk() && !m.mLibrary.IsEmpty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TSoundModule sModule;
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::Init(nullptr) && MakeModule(sModule);
    }();
    if (!sReady || size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    const res::CResLock root(&doc);
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    CSoundManager sound;
    sound.Init(sModule.mAPI, sModule.mDevice, sModule.mLibrary, root);
    // Every entry keeps its number, registered or not.
    const res::CResLock list = root(HStr("sounds"));
    qorfuzz::Check(sound.GetInGameSoundCount() == (list.GetType() == res::eArray ? list.GetCount() : 0u));
    for (std::uint32_t i = 0; i < sound.GetInGameSoundCount() + 2 && i < 256; ++i) {
        sound.PlayInGameSound(i, 1.0f);
        sound.PlayInGameSound(i, 0.0f);
    }
    const res::CResLock music = root(HStr("free_sounds"));
    for (std::uint32_t i = 0; music.GetType() == res::eDict && i < music.GetCount() && i < 16; ++i) {
        const HStr name = music.DictKey(i).AsStrId(HStr(""));
        sound.PlayMusic(name, i % 4, (i & 1) != 0);
        sound.LoadMusic(name, (i + 1) % 4);
        sound.StartLoadedMusic((i + 1) % 4, false);
        qorfuzz::Check(sound.GetMusicVolume(i % 4) <= 1.0f);
    }
    sound.PlaySound(HStr("sfx/a.wav"), 0.5f);
    sound.PauseAllMusic();
    for (std::uint32_t slot = 0; slot <= CSoundManager::kMusicSlots; ++slot) {
        const float volume = static_cast<float>(slot < size ? data[slot] : 0u) / 255.0f;
        sound.SetMusicVolume(slot, volume);
        qorfuzz::Check(sound.GetMusicVolume(slot) <= 1.0f);
        (void)sound.GetMusicInstance(slot);
        (void)sound.GetMusicName(slot);
        (void)sound.GetMusicChannel(slot);
        (void)sound.GetReservedChannel(slot);
    }
    sound.ResumeAllMusic();
    sound.SetMainVolume(0.5f);
    qorfuzz::Check(sound.GetMainVolume() == 0.5f);
    const std::uint32_t count = sound.GetInGameSoundCount();
    for (std::uint32_t i = 0; i <= count && i < 256; ++i) {
        const TSound* entry = sound.GetInGameSound(i);
        qorfuzz::Check((entry != nullptr) == (i < count));
    }
    sound.RegisterInGameSounds();
    qorfuzz::Check(sound.GetInGameSoundCount() >= count);
    sound.StopAllMusic();
    sound.End();
    CSoundManager silent;
    silent.Init(nullptr, nullptr);
    qorfuzz::Check(silent.GetInGameSoundCount() == 0);
    silent.End();
    return 0;
}
