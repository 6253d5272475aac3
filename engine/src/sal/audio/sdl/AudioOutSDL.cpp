// The audio output over SDL2 audio (see AudioOutSDL.h).
#include "sal/audio/sdl/AudioOutSDL.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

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
// audio restarts on its dummy driver, which consumes every buffer in real
// time and plays nothing. Only when the user chose no driver himself.
bool FallBackToSilence(const char* why)
{
    if (SDL_getenv("SDL_AUDIODRIVER") != nullptr)
        return false;
    const char* current = SDL_GetCurrentAudioDriver();
    if (current && SDL_strcmp(current, "dummy") == 0)
        return false;
    LogAudio("no sound device, sound is silent", why);
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    return true;
}

bool IsPlayable(const CAudioOut::TOutputParams& params)
{
    const int bits = params.mBitsPerSample;
    return (bits == 8 || bits == 16 || bits == 32) && params.mSampleRate >= 6000 &&
           params.mSampleRate <= 48000;
}

} // namespace

CAudioOut* CAudioOut::CreateSesion()
{
    if (gAudioOut)
        return nullptr;
    CAudioOutSDL* out = vyn::mem::New<CAudioOutSDL>();
    if (!out)
        return nullptr;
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
    if (mSubsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (gAudioOut == this)
        gAudioOut = nullptr;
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
    mBestParams = TOutputParams{true, 32, 44100};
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
    if (mDevice != 0) {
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
    want.samples = 1024;
    want.callback = &CAudioOutSDL::Callback;
    want.userdata = this;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts to what the hardware plays, so every
    // buffer the callback sees is in `params`' format.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0 && FallBackToSilence(SDL_GetError())) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        mSubsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (mSubsystem)
            device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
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
    if (mDevice == 0)
        return -1;
    Disable();
    // Outside the mutex: SDL waits here for its audio thread to end, and
    // that thread may be waiting for the mutex inside the callback.
    SDL_CloseAudioDevice(mDevice);
    std::lock_guard<std::mutex> lock(mMutex);
    mDevice = 0;
    return 0;
}

void CAudioOutSDL::Lock()
{
    mMutex.lock();
}

void CAudioOutSDL::Unlock()
{
    mMutex.unlock();
}

void CAudioOutSDL::Enable()
{
    if (mDevice == 0 || mEnabled.load())
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEnabled = true;
    }
    // SDL's own device lock is taken here; never while holding the mutex.
    SDL_PauseAudioDevice(mDevice, 0);
}

void CAudioOutSDL::Disable()
{
    if (mDevice == 0 || !mEnabled.load())
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEnabled = false;
    }
    SDL_PauseAudioDevice(mDevice, 1);
}

void CAudioOutSDL::Render(unsigned char* stream, int bytes)
{
    if (!stream || bytes <= 0)
        return;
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
