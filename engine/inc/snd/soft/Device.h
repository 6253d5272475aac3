#pragma once
// The software sound device: owns the mixer and the platform audio output
// and hands out up to 20 channels, one mixer voice each. Channels advance on
// the audio thread (snd/soft/Channel.h); the main thread's Update only frees
// what the audio thread finished with.
//
// A device whose module asks for it (CAPI::SetOutputOnFirstPlay) opens its
// output only when a channel first plays: until then there is no output, no
// audio thread and no platform audio at all, so a run that plays nothing
// neither waits for the platform's audio to start nor for it to close.
#include "snd/base/DeviceBase.h"

namespace qor::sal {
class CAudioOut;
}

namespace qor::snd {

class CMixer;

class CDevice : public CDeviceBase {
public:
    static constexpr int kChannels = 20;
    static constexpr unsigned int kMixBufferFrames = 4096;

    CDevice(const CAPI* api, int index);
    // Cuts its channels off, stops and closes the output, then frees the mixer.
    ~CDevice() override;

    // Makes the mixer and the output, opens and starts the output (with
    // `deferOutput`, only the mixer: the output waits for the first play).
    // False when any step fails (the destructor then frees what was made).
    [[nodiscard]] bool Init(bool deferOutput = false);
    // Opens the output a deferred device waits with, and starts it unless
    // the application is inactive (sal::gAudioWanted); nothing once it is open
    // or has failed to. False while the device has no output (the open
    // failed, logged): every play is refused. Main thread, outside any region
    // of the output's lock.
    bool WillPlay() override;

    // Hands every channel the time `now` (the audio thread starts the next
    // instance at it), then frees the instances the audio thread finished
    // (main thread).
    void Update(double now) override;
    void SetMasterVolume(float volume) override;
    void SetListenerAtVector(const GVec3<float>& at) override;
    void SetListenerPosition(const GVec3<float>& position) override;

    // True while a deferred output has not been opened (nor failed to).
    bool IsOutputDeferred() const { return mOutputDeferred; }
    // Frames the device was updated (statistics).
    unsigned int GetUpdateCount() const { return mUpdateCount; }
    CMixer* GetMixer() const { return mMixer; }
    sal::CAudioOut* GetAudioOut() const { return mAudioOut; }

private:
    CMixer* mMixer = nullptr;
    sal::CAudioOut* mAudioOut = nullptr;
    unsigned int mUpdateCount = 0;
    bool mOutputDeferred = false;
};

} // namespace qor::snd
