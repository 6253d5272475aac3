#pragma once
// The platform-neutral half of a sound device: the channels it handed out,
// the listener and the master volume. The software device derives from it
// (snd/soft/Device.h). Main thread only.
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "numeric/vector.h"
#include "snd/base/SharedRefCount.h"

namespace qor::snd {

class CAPI;
class CChannelBase;
class CPlayer;

class CDeviceBase : public CSharedRefCount {
public:
    static constexpr int kDefaultSupportedChannels = 20;

    CDeviceBase(const CAPI* api, int index);
    // Cuts every channel it made off from it (see DetachChannels), then
    // drops its references.
    ~CDeviceBase() override;

    // The platform's device factory: the software device for index 0 after a
    // successful Init, null otherwise.
    [[nodiscard]] static CDeviceBase* Create(const CAPI* api, int index);

    // The frame's update at its clock reading `now` (seconds): hands every
    // channel it made the time (AdvanceClock), then advances every channel
    // it keeps (CChannelBase::Update), in order.
    virtual void Update(double now);
    // The time the device was last updated at (0 before the first update):
    // the time a channel it makes starts with.
    double GetClock() const { return mNow; }
    // Stores `volume` when 0 <= volume <= 1; other values and NaN are ignored.
    virtual void SetMasterVolume(float volume);
    virtual void SetListenerAtVector(const GVec3<float>& at);
    virtual void SetListenerPosition(const GVec3<float>& position);
    virtual GVec3<float> GetListenerAtVector() const { return mListenerAt; }
    virtual GVec3<float> GetListenerPosition() const { return mListenerPosition; }
    // Before a channel of this device queues a sound (main thread, no audio
    // lock held): a device that holds its output back until then opens it.
    // False when the device cannot play (its output could not be opened):
    // the play is then refused, as a sound queued there would never end.
    virtual bool WillPlay() { return true; }
    // Pause / resume every channel (channels the game paused itself resume too).
    virtual void PausePlatform();
    virtual void ResumePlatform();

    int GetChannelCount() const { return static_cast<int>(mChannels.size()); }
    int GetSupportedChannelCount() const { return mSupportedChannelCount; }
    float GetMasterVolume() const { return mMasterVolume; }
    bool IsInitialised() const { return mInitialised; }

    // A new channel from the platform factory, kept by the device; null
    // (nothing kept) when none can be made.
    CChannelBase* GetChannel();
    // A player with `count` new channels (each also kept by the device) and
    // the given latency; a channel that cannot be made leaves it invalid.
    // Null when memory runs out. The limit check is the handle's.
    CPlayer* GetPlayer(int count, float maxLatency);
    // Drops the device's references (the vector keeps its size).
    void ResetChannels();
    // Every channel the device made (referenced by the device or not) stops
    // and forgets the device: its queue is emptied, its voice released, and
    // it reports not valid. Handles on it stay safe to use.
    void DetachChannels();
    // A channel that goes before its device takes itself off the list.
    void _ForgetChannel(CChannelBase* channel);

    CChannelBase* GetChannelAt(int index) const;

protected:
    const CAPI* mModule;
    GVec3<float> mListenerPosition{0.0f, 0.0f, 0.0f};
    GVec3<float> mListenerAt{0.0f, -1.0f, 0.0f};
    GVec3<float> mUpVector{0.0f, 0.0f, 1.0f};
    float mMasterVolume = 1.0f;
    bool mInitialised = true;
    int mSupportedChannelCount = kDefaultSupportedChannels;
    dtl::svector<dtl::CRefPtr<CChannelBase>> mChannels;
    dtl::svector<CChannelBase*> mMadeChannels; // every live channel it made
    double mNow = 0.0;                         // the time of the last update

    // Takes `now` as the device's time and hands it to every channel it made.
    void AdvanceClock(double now);

private:
    dtl::CRefPtr<CChannelBase> MakeChannel();
};

} // namespace qor::snd
