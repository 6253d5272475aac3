// The sound player (see Player.h).
#include "snd/base/Player.h"

#include "dtl/heapsort.h"
#include "snd/base/ChannelBase.h"
#include "snd/base/Instance.h"

namespace qor::snd {

bool CSortPlayerChannels::operator()(const dtl::CRefPtr<CChannelBase>& a, const dtl::CRefPtr<CChannelBase>& b) const
{
    return a->GetPendingTime() < b->GetPendingTime();
}

CPlayer::~CPlayer()
{
    mChannels.clear();
}

void CPlayer::AddChannel(dtl::CRefPtr<CChannelBase> channel)
{
    if (channel && mChannels.push_back(channel))
        mValid = mValid && channel->IsValid();
    else
        mValid = false;
}

dtl::CRefPtr<CInstance> CPlayer::Play(CSoundBase* sound, sndPlayer::EPlayerPolicy policy, float startOffset)
{
    if (mChannels.size() == 0)
        return dtl::CRefPtr<CInstance>();
    if (mChannels.size() >= 2)
        dtl::__heapsort(mChannels.begin(), mChannels.size(), CSortPlayerChannels());
    CChannelBase* channel = mChannels[0].get();
    const double pending = channel->GetPendingTime();
    if (mMaxLatency >= 0.0 && mMaxLatency >= pending)
        return channel->Play(sound, sndChannel::ePolicyQueue, startOffset);
    if (policy == sndPlayer::ePolicyDrop) {
        ++mDropped;
        return dtl::CRefPtr<CInstance>();
    }
    ++mCut;
    return channel->Play(sound, sndChannel::ePolicyReset, startOffset);
}

void CPlayer::SetVolume(float volume)
{
    for (unsigned int i = 0; i < mChannels.size(); ++i)
        mChannels[i]->SetVolume(volume);
}

void CPlayer::SetAttenuationDistances(float min, float max)
{
    for (unsigned int i = 0; i < mChannels.size(); ++i)
        mChannels[i]->SetAttenuationDistances(min, max);
}

void CPlayer::Pause()
{
    for (unsigned int i = 0; i < mChannels.size(); ++i)
        mChannels[i]->Pause();
    mPaused = true;
}

void CPlayer::Resume()
{
    for (unsigned int i = 0; i < mChannels.size(); ++i)
        mChannels[i]->Resume();
    mPaused = false;
}

void CPlayer::Stop()
{
    for (unsigned int i = 0; i < mChannels.size(); ++i)
        mChannels[i]->Reset();
}

} // namespace qor::snd
