#pragma once
// The audio output over SDL2 audio: SDL's audio thread pulls every buffer
// through a callback that takes this output's own mutex (not SDL's device
// lock) and renders through the render delegate, or writes silence while
// the output is disabled (SDL does not clear the buffer it hands out).
//
// Enable and Disable unpause and pause the SDL device. Close closes the SDL
// device without holding the mutex: closing waits for the audio thread,
// which may itself be waiting for the mutex.
//
// When SDL's driver starts but its device does not open (a machine without
// a sound card, say) the output plays to nowhere on a thread of its own:
// one buffer pulled per buffer's length of time, as a device would, so
// sounds still start, play and end on time. Restarting SDL's audio on its
// dummy driver would do the same, but the restart waits for the failed
// driver's device watcher (up to a tenth of a second with ALSA) before the
// first frame, and closing the dummy device waits for two more buffers.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sal/audio/AudioOut.h"

namespace qor::sal {

class CAudioOutSDL : public CAudioOut {
public:
    CAudioOutSDL();
    // Closes the device (no callback runs once this has begun to free
    // anything) and clears gAudioOut when it points here.
    ~CAudioOutSDL() override;

    // Starts SDL's audio subsystem; false (logged) when SDL has no audio
    // driver. Best parameters: stereo, 32 bits, 44,100 Hz. When no driver
    // works and SDL_AUDIODRIVER is not set, SDL's audio restarts on its dummy
    // driver (logged); when no device opens, Open plays to nowhere (logged):
    // either way the game runs, silently.
    [[nodiscard]] bool Init();

    const TOutputParams& GetBestParams() const override { return mBestParams; }
    [[nodiscard]] int Open(const TOutputParams& params, TRenderDelegate render) override;
    int Close() override;
    void Lock() override;
    void Unlock() override;
    void Disable() override;
    void Enable() override;

    bool IsOpen() const { return mDevice != 0 || mSilent; }
    // Open, with no device behind it: the output's own thread pulls the
    // buffers and what they hold goes nowhere.
    bool IsSilent() const { return mSilent; }
    bool IsEnabled() const { return mEnabled.load(std::memory_order_relaxed); }
    // Bytes of one frame in the current format.
    unsigned int GetBytesPerFrame() const;

    // The body of SDL's callback: fills `bytes` bytes of `stream` under the
    // mutex. Public so that a test can drive the render path itself.
    void Render(unsigned char* stream, int bytes);

private:
    static void Callback(void* self, unsigned char* stream, int bytes);
    // The silent output's thread: a buffer of kSilentFrames frames rendered
    // and dropped every kSilentFrames / sample rate seconds until Close.
    void PumpSilence();
    void StopSilence();

    std::mutex mMutex;
    bool mSubsystem = false;           // SDL's audio subsystem started by Init
    unsigned int mDevice = 0;          // SDL device id, 0 while closed
    std::atomic<bool> mEnabled{false}; // written under the mutex, read by the callback
    unsigned char mSilence = 0;        // SDL's silence byte of the opened format
    bool mSilent = false;              // open with no device: mPump pulls the buffers
    std::thread mPump;
    std::mutex mPumpMutex; // guards mPumpStop
    std::condition_variable mPumpWake;
    bool mPumpStop = false;
};

} // namespace qor::sal
