// The audio output over SDL2 audio (see AudioOutSDL.h).
#include "sal/audio/sdl/AudioOutSDL.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "vyn/mem/memory.h"

namespace qor::sal {

namespace {

// The log service sits above this layer; failures of the platform output
// go to the standard error stream, as the display's do.
void LogAudio(const char* what, const char* reason)
{
    std::fprintf(stderr, "CAudioOut: %s: %s\n", what, reason ? reason : "");
}

// With no sound device (a server, a container) the game still runs: SDL's
// audio restarts on its dummy driver when no driver starts, and the output
// plays to nowhere on its own thread when the driver starts but its device
// does not open; both consume every buffer in real time and play nothing.
// Only when the user chose no driver himself. The hint makes a later start
// of SDL's audio take the dummy driver.
bool FallBackToSilence(const char* why)
{
    if (SDL_getenv("SDL_AUDIODRIVER") != nullptr) return false;
    const char* current = SDL_GetCurrentAudioDriver();
    if (current && SDL_strcmp(current, "dummy") == 0) return false;
    LogAudio("no sound device, sound is silent", why);
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    return true;
}

// Frames of one buffer of the output, SDL's device or the silent one.
constexpr unsigned int kBufferFrames = 1024;

bool IsPlayable(const CAudioOut::TOutputParams& params)
{
    const int bits = params.mBitsPerSample;
    return (bits == 8 || bits == 16 || bits == 32) && params.mSampleRate >= 6000 && params.mSampleRate <= 48000;
}

} // namespace

CAudioOut* CAudioOut::CreateSesion()
{
    if (gAudioOut) return nullptr;
    CAudioOutSDL* out = vyn::mem::New<CAudioOutSDL>();
    if (!out) return nullptr;
    gAudioOut = out;
    if (!out->Init()) {
        vyn::mem::Delete(out);
        return nullptr;
    }
    return out;
}

CAudioOutSDL::CAudioOutSDL()
{
    mBestParams = TOutputParams{false, 0, 0};
    mCurrentParams = TOutputParams{false, 0, 0};
}

CAudioOutSDL::~CAudioOutSDL()
{
    Close();
    if (mSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (gAudioOut == this) gAudioOut = nullptr;
}

bool CAudioOutSDL::Init()
{
    mEnabled = false;
    mCurrentParams = TOutputParams{false, 0, 0};
    if (!mSubsystem) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 &&
            (!FallBackToSilence(SDL_GetError()) || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)) {
            LogAudio("no audio driver", SDL_GetError());
            return false;
        }
        mSubsystem = true;
    }
    mBestParams = kPreferredParams;
    return true;
}

unsigned int CAudioOutSDL::GetBytesPerFrame() const
{
    const unsigned int channels = mCurrentParams.mStereo ? 2u : 1u;
    return channels * static_cast<unsigned int>(mCurrentParams.mBitsPerSample) / 8u;
}

int CAudioOutSDL::Open(const TOutputParams& params, TRenderDelegate render)
{
    if (!mSubsystem) {
        LogAudio("open refused", "the output was not initialised");
        return -1;
    }
    if (mDevice != 0 || mSilent) {
        LogAudio("open refused", "the output is already open");
        return -1;
    }
    if (!IsPlayable(params)) {
        LogAudio("open refused", "unsupported format");
        return -1;
    }
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = params.mSampleRate;
    want.format = params.mBitsPerSample == 8 ? AUDIO_U8 : params.mBitsPerSample == 16 ? AUDIO_S16SYS : AUDIO_S32SYS;
    want.channels = params.mStereo ? 2 : 1;
    want.samples = kBufferFrames;
    want.callback = &CAudioOutSDL::Callback;
    want.userdata = this;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts to what the hardware plays, so every
    // buffer the callback sees is in `params`' format.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0 && FallBackToSilence(SDL_GetError())) {
        // The driver stays up (SDL's audio is quit with the output) and the
        // output's own thread pulls the buffers; SDL's silence byte of the
        // same format is 0x80 for unsigned 8 bits, 0 otherwise.
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mCurrentParams = params;
            mRender = render;
            mSilence = params.mBitsPerSample == 8 ? 0x80 : 0;
            mSilent = true;
        }
        try {
            mPump = std::thread(&CAudioOutSDL::PumpSilence, this);
            return 0;
        } catch (const std::system_error& e) {
            std::lock_guard<std::mutex> lock(mMutex);
            mSilent = false;
            mRender = TRenderDelegate();
            mCurrentParams = TOutputParams{false, 0, 0};
            LogAudio("open failed", e.what());
            return -1;
        }
    }
    if (device == 0) {
        LogAudio("open failed", SDL_GetError());
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCurrentParams = params;
        mRender = render;
        mSilence = have.silence;
        mDevice = device;
    }
    return 0;
}

int CAudioOutSDL::Close()
{
    if (mDevice == 0 && !mSilent) return -1;
    Disable();
    // Outside the mutex: closing waits for the thread that renders, and that
    // thread may be waiting for the mutex inside the render.
    if (mSilent)
        StopSilence();
    else
        SDL_CloseAudioDevice(mDevice);
    std::lock_guard<std::mutex> lock(mMutex);
    mDevice = 0;
    mSilent = false;
    return 0;
}

void CAudioOutSDL::PumpSilence()
{
    // At most 8 bytes a frame (stereo, 32 bits).
    unsigned char buffer[kBufferFrames * 8];
    const int bytes = static_cast<int>(kBufferFrames * GetBytesPerFrame());
    const auto period = std::chrono::microseconds(1000000ull * kBufferFrames /
                                                  static_cast<unsigned long long>(mCurrentParams.mSampleRate));
    auto next = std::chrono::steady_clock::now() + period;
    std::unique_lock<std::mutex> lock(mPumpMutex);
    while (!mPumpWake.wait_until(lock, next, [this] { return mPumpStop; })) {
        lock.unlock();
        Render(buffer, bytes);
        lock.lock();
        // After a stall the missed buffers are not pulled in a burst: a
        // device would not have played them either.
        const auto now = std::chrono::steady_clock::now();
        next += period;
        if (next < now) next = now + period;
    }
}

void CAudioOutSDL::StopSilence()
{
    {
        std::lock_guard<std::mutex> lock(mPumpMutex);
        mPumpStop = true;
    }
    mPumpWake.notify_all();
    if (mPump.joinable()) mPump.join();
    std::lock_guard<std::mutex> lock(mPumpMutex);
    mPumpStop = false;
}

void CAudioOutSDL::Lock() { mMutex.lock(); }

void CAudioOutSDL::Unlock() { mMutex.unlock(); }

void CAudioOutSDL::Enable()
{
    if ((mDevice == 0 && !mSilent) || mEnabled.load()) return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEnabled = true;
    }
    // SDL's own device lock is taken here; never while holding the mutex.
    if (mDevice != 0) SDL_PauseAudioDevice(mDevice, 0);
}

void CAudioOutSDL::Disable()
{
    if ((mDevice == 0 && !mSilent) || !mEnabled.load()) return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEnabled = false;
    }
    if (mDevice != 0) SDL_PauseAudioDevice(mDevice, 1);
}

void CAudioOutSDL::Render(unsigned char* stream, int bytes)
{
    if (!stream || bytes <= 0) return;
    std::lock_guard<std::mutex> lock(mMutex);
    const unsigned int frameBytes = GetBytesPerFrame();
    if (!mEnabled.load(std::memory_order_relaxed) || mRender.empty() || frameBytes == 0) {
        std::memset(stream, mSilence, static_cast<std::size_t>(bytes));
        return;
    }
    const unsigned int frames = static_cast<unsigned int>(bytes) / frameBytes;
    mRender(stream, frames);
    // A buffer that is not a whole number of frames gets silence in its tail.
    const unsigned int used = frames * frameBytes;
    if (used < static_cast<unsigned int>(bytes))
        std::memset(stream + used, mSilence, static_cast<std::size_t>(bytes) - used);
}

void CAudioOutSDL::Callback(void* self, unsigned char* stream, int bytes)
{
    static_cast<CAudioOutSDL*>(self)->Render(stream, bytes);
}

} // namespace qor::sal
