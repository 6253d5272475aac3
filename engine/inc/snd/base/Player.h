#pragma once
// A group of channels that plays each new sound on whichever will be free
// soonest, within a latency limit; when none is free in time it drops the
// sound or cuts the least busy channel, by policy. Main thread only.
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "snd/base/ChannelBase.h"
#include "snd/base/Instance.h"
#include "snd/base/SharedRefCount.h"
#include "snd/base/Policies.h"

namespace qor::snd {

class CDeviceBase;
class CSoundBase;

// The order of the player's sort: less pending time first.
struct CSortPlayerChannels {
    bool operator()(const dtl::CRefPtr<CChannelBase>& a, const dtl::CRefPtr<CChannelBase>& b) const;
};

class CPlayer : public CSharedRefCount {
public:
    explicit CPlayer(const CDeviceBase* device) : mDevice(device) {}
    ~CPlayer() override;

    // valid = valid and the channel's valid flag (false for a null channel).
    void AddChannel(dtl::CRefPtr<CChannelBase> channel);
    void SetMaxLatency(double seconds) { mMaxLatency = seconds; }
    // Sorts the channels by pending time (the order stays), then plays on
    // the first when it is free within the latency; otherwise drops (counted)
    // or resets that channel and plays there (counted).
    dtl::CRefPtr<CInstance> Play(CSoundBase* sound, EPlayerPolicy policy, float startOffset);
    // The same with `with` applied to the channel played on (see
    // CChannelBase::TPlayWith), the instance handed to `handBack` when
    // given; true when it plays.
    bool Play(CSoundBase* sound, EPlayerPolicy policy, float startOffset, const CChannelBase::TPlayWith& with,
              dtl::CRefPtr<CInstance>* handBack);
    void SetVolume(float volume);
    void SetAttenuationDistances(float min, float max);
    void Pause();
    void Resume();
    void Stop();

    bool IsValid() const { return mValid; }
    bool IsPaused() const { return mPaused; }
    int GetDropped() const { return mDropped; }
    int GetCut() const { return mCut; }
    double GetMaxLatency() const { return mMaxLatency; }
    unsigned int GetChannelCount() const { return mChannels.size(); }
    CChannelBase* GetChannelAt(unsigned int index) const { return mChannels[index].get(); }

private:
    // How the channel with `pending` seconds left plays next: queued within
    // the latency, else cut (counted) or, for ePolicyDrop, not at all
    // (false, counted).
    [[nodiscard]] bool ChannelPolicy(double pending, EPlayerPolicy policy, EChannelPolicy& how);

    [[maybe_unused]] const CDeviceBase* mDevice;
    dtl::svector<dtl::CRefPtr<CChannelBase>> mChannels;
    int mDropped = 0;
    int mCut = 0;
    double mMaxLatency = 0.0;
    bool mPaused = false;
    bool mValid = true;
};

} // namespace qor::snd
