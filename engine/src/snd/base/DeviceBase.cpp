// The platform-neutral sound device (see DeviceBase.h).
#include "snd/base/DeviceBase.h"

#include "snd/base/ChannelBase.h"
#include "snd/base/Player.h"
#include "vyn/mem/memory.h"

namespace qor::snd {

CDeviceBase::CDeviceBase(const CAPI* api, int index) : mModule(api) { (void)index; }

CDeviceBase::~CDeviceBase()
{
    // Channels may outlive the device through references held elsewhere, so each must lose its
    // device pointer before this object goes.
    DetachChannels();
    mChannels.clear();
}

void CDeviceBase::AdvanceClock(double now)
{
    mNow = now;
    // The time goes to every listed channel, also those held only by others, whereas Update below
    // runs only the channels the device itself holds.
    for (unsigned int i = 0; i < mMadeChannels.size(); ++i) mMadeChannels[i]->AdvanceClock(now);
}

void CDeviceBase::Update(double now)
{
    AdvanceClock(now);
    for (unsigned int i = 0; i < mChannels.size(); ++i)
        if (mChannels[i]) mChannels[i]->Update();
}

void CDeviceBase::SetMasterVolume(float volume)
{
    // Values outside 0 to 1 are ignored, not clamped: 1.5 leaves the old volume in place. NaN
    // fails both comparisons too.
    if (volume >= 0.0f && volume <= 1.0f) mMasterVolume = volume;
}

void CDeviceBase::SetListenerAtVector(const GVec3<float>& at) { (void)at; }

void CDeviceBase::SetListenerPosition(const GVec3<float>& position) { (void)position; }

void CDeviceBase::PausePlatform()
{
    for (unsigned int i = 0; i < mChannels.size(); ++i)
        if (mChannels[i]) mChannels[i]->Pause();
}

void CDeviceBase::ResumePlatform()
{
    for (unsigned int i = 0; i < mChannels.size(); ++i)
        if (mChannels[i]) mChannels[i]->Resume();
}

dtl::CRefPtr<CChannelBase> CDeviceBase::MakeChannel()
{
    dtl::CRefPtr<CChannelBase> channel(CChannelBase::Create(this));
    // A new channel goes by the device's time until the next update.
    if (channel) channel->AdvanceClock(mNow);
    // The list holds plain pointers, not references, so it keeps no channel alive; a dying channel
    // takes itself off through _ForgetChannel.
    if (channel && !mMadeChannels.push_back(channel.get())) {
        // A channel the device could not list could not be cut off later.
        channel->Detach();
        channel.reset();
    }
    return channel;
}

CChannelBase* CDeviceBase::GetChannel()
{
    dtl::CRefPtr<CChannelBase> channel = MakeChannel();
    if (!channel || !mChannels.push_back(channel)) return nullptr;
    return channel.get();
}

CPlayer* CDeviceBase::GetPlayer(int count, float maxLatency)
{
    CPlayer* player = vyn::mem::New<CPlayer>(this);
    if (!player) return nullptr;
    for (int i = 0; i < count; ++i) {
        dtl::CRefPtr<CChannelBase> channel = MakeChannel();
        if (channel && !mChannels.push_back(channel)) channel.reset();
        player->AddChannel(channel);
    }
    player->SetMaxLatency(static_cast<double>(maxLatency));
    return player;
}

void CDeviceBase::ResetChannels()
{
    // The slots stay, empty, so indices keep their meaning; this is why the other loops test each
    // entry. A channel that dies here edits mMadeChannels, not the list being walked.
    for (unsigned int i = 0; i < mChannels.size(); ++i) mChannels[i].reset();
}

void CDeviceBase::DetachChannels()
{
    // Each channel is held for its detach: dropping its queue may drop the
    // last reference on it otherwise.
    while (mMadeChannels.size() != 0) {
        dtl::CRefPtr<CChannelBase> channel(mMadeChannels[mMadeChannels.size() - 1]);
        // Taken off before the detach, which clears the channel's device pointer, so its
        // destructor will not call _ForgetChannel.
        mMadeChannels.pop_back();
        channel->Detach();
    }
}

void CDeviceBase::_ForgetChannel(CChannelBase* channel)
{
    for (unsigned int i = 0; i < mMadeChannels.size(); ++i) {
        if (mMadeChannels[i] == channel) {
            mMadeChannels.erase(mMadeChannels.begin() + i);
            return;
        }
    }
}

CChannelBase* CDeviceBase::GetChannelAt(int index) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
    return index >= 0 && static_cast<unsigned int>(index) < mChannels.size() ? mChannels[index].get() : nullptr;
}

} // namespace qor::snd
