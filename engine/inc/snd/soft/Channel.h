#pragma once
// The software sound channel: plays its queue on one voice of the device's
// mixer. Every change of a playing channel (starting the next instance,
// restarting a loop, removing a finished one, handing new parameters to the
// voice) happens on the audio thread in the voice's on-update callback,
// under the output's lock; main-thread operations take the same lock.
#include "snd/base/ChannelBase.h"

namespace qor::sal {
class CAudioOut;
}

namespace qor::snd {

class CDevice;
class CMixerChannel;

class CChannel : public CChannelBase {
public:
    explicit CChannel(CDeviceBase* device) : CChannelBase(device) {}
    // Empties the queue and leaves the voice silent and without callback.
    ~CChannel() override;

    // Takes voice k of the mixer for the k-th channel made; false when there
    // is no such voice.
    [[nodiscard]] bool Init();

    int GetState() override;
    void UpdateCaseWaiting() override;
    void UpdateCasePlaying() override;
    void SkipPlayingInstance() override;
    float GetPendingTime() override;
    // The voice keeps its own time: `now` is not needed.
    float GetPendingTimeLocked(double& now) override;
    const void* AudioLockId() const override;
    float GetCurrentTime() override;
    void LockAudio() override;
    void UnlockAudio() override;
    void Detach() override;

    // Audio thread, lock held: computes attenuation and pan of `instance`
    // and hands its parameters to the voice.
    void _updateInstanceParameters(CInstance* instance);
    // The voice's on-update callback (audio thread, lock held): ends or
    // restarts a finished instance, starts the next one, passes changes on.
    // Never frees: a finished instance goes to the retired list.
    bool _MyUpdate();

    CMixerChannel* GetVoice() const { return mVoice; }

protected:
    void _SetPausedLocked(bool paused) override;

private:
    sal::CAudioOut* Output() const;
    void ReleaseVoiceLocked();
    void VoiceParams(CInstance* instance, float& volume, float& pan) const;

    CMixerChannel* mVoice = nullptr;
    sal::CAudioOut* mLockedOutput = nullptr; // the output LockAudio locked
};

} // namespace qor::snd
