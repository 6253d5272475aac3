#pragma once
// Shared helpers of the sound tests: WAVE files built byte by byte, sounds
// loaded from memory, and a device whose output the test renders itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sal/audio/AudioOut.h"
#include "snd/base/API.h"
#include "snd/soft/AudioSafeRegion.h"
#include "snd/soft/Device.h"
#include "snd/soft/Sound.h"
#include "snd/soft/mixer/Mixer.h"
#include "snd/sndHandles.h"
#include "vyn/io/FileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/time/clock.h"

namespace sndtest {

inline void UseDummyAudio()
{
    // CI sets it for the whole run; a test started by hand gets it too.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

inline std::string U16(unsigned int v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

inline std::string U32(unsigned int v) { return U16(v & 0xFFFF) + U16(v >> 16); }

// A chunk: id, size (the body's unless given) and body.
inline std::string Chunk(const char* id, const std::string& body, long long size = -1)
{
    return std::string(id, 4) +
           U32(size < 0 ? static_cast<unsigned int>(body.size()) : static_cast<unsigned int>(size)) + body;
}

struct TFormat {
    unsigned int mChannels = 1;
    unsigned int mRate = 44100;
    unsigned int mBits = 16;
    unsigned int mTag = 1;
    unsigned int mSize = 16; // 16, 18 or 40 carry an extension of size - 16 bytes
    std::string mRiff = "RIFF";
};

// "RIFF" header, the format chunk, then `chunks` as given.
inline std::string Wave(const TFormat& f, const std::string& chunks)
{
    const unsigned int blockAlign = f.mChannels * f.mBits / 8;
    std::string fmt =
        U16(f.mTag) + U16(f.mChannels) + U32(f.mRate) + U32(f.mRate * blockAlign) + U16(blockAlign) + U16(f.mBits);
    if (f.mSize > 16) fmt += std::string(f.mSize - 16, '\0');
    const std::string body = "WAVE" + Chunk("fmt ", fmt, f.mSize) + chunks;
    return f.mRiff.substr(0, 4) + U32(static_cast<unsigned int>(body.size())) + body;
}

inline std::string Pcm16(const std::vector<int>& samples)
{
    std::string out;
    for (int s : samples) out += U16(static_cast<unsigned int>(s) & 0xFFFF);
    return out;
}

// `frames` frames of one 16-bit mono value.
inline std::string Flat16(unsigned int frames, int value) { return Pcm16(std::vector<int>(frames, value)); }

// A 16-bit mono WAVE file of `samples` at `rate`.
inline std::string Mono16(const std::vector<int>& samples, unsigned int rate = 44100)
{
    TFormat f;
    f.mRate = rate;
    return Wave(f, Chunk("data", Pcm16(samples)));
}

// A sound loaded from memory; null when the bytes are refused.
inline qor::snd::CSound* LoadSound(const std::string& bytes)
{
    qor::snd::CSound* sound = qor::vyn::mem::New<qor::snd::CSound>(nullptr);
    qor::vyn::CMemInputStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()));
    if (!sound->Load(&stream)) {
        qor::vyn::mem::Delete(sound);
        return nullptr;
    }
    return sound;
}

inline qor::sndSound SoundOf(const std::string& bytes) { return qor::sndSound(LoadSound(bytes)); }

// Gains of a voice at volume 1, centre pan, master 255.
constexpr long long kLeftGain = 32258;
constexpr long long kRightGain = 32512;

// The software device with its output paused: the test renders buffers
// itself through the mixer, under the output's lock, as the audio callback
// would, so nothing else runs at the same time.
class SoundDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseDummyAudio();
        mAPI = qor::sndAPI::Create(qor::vyn::io::CFileSystem::GetInstance());
        mDevice = mAPI.GetDevice(0);
        ASSERT_TRUE(mDevice.IsOk());
        mOutput = qor::sal::gAudioOut;
        ASSERT_NE(mOutput, nullptr);
        mOutput->Disable();
        mMixer = Soft()->GetMixer();
    }
    void TearDown() override
    {
        mDevice = qor::sndDevice();
        mAPI = qor::sndAPI();
        EXPECT_EQ(qor::sal::gAudioOut, nullptr);
    }

    qor::snd::CDevice* Soft() const { return static_cast<qor::snd::CDevice*>(mDevice.Get()); }

    // Renders `frames` frames of 32-bit stereo as the output's callback does.
    std::vector<int> Render(unsigned int frames)
    {
        std::vector<int> out(static_cast<std::size_t>(frames) * 2);
        qor::snd::TAudioSafeRegion region(mOutput);
        mMixer->Process(out.data(), frames);
        return out;
    }

    qor::sndAPI mAPI;
    qor::sndDevice mDevice;
    qor::sal::CAudioOut* mOutput = nullptr;
    qor::snd::CMixer* mMixer = nullptr;
};

// The module and its device with the output running: the dummy driver's
// thread calls the mixer as a real device's would.
struct TLiveDevice {
    TLiveDevice()
    {
        UseDummyAudio();
        qor::vyn::time::GetCurrentSec(); // the clock's start is fixed on this thread
        mAPI = qor::sndAPI::Create(qor::vyn::io::CFileSystem::GetInstance());
        mDevice = mAPI.GetDevice(0);
    }

    qor::sndAPI mAPI;
    qor::sndDevice mDevice;
};

} // namespace sndtest
