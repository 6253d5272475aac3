// The sound player (see Player.h).
#include "snd/base/Player.h"

#include <cstring>

#include "dtl/heapsort.h"
#include "snd/base/ChannelBase.h"
#include "snd/base/Instance.h"

namespace qor::snd {

namespace {

// A channel's pending time and its place before the sort.
struct TPending {
    float mTime;
    std::uint32_t mIndex;
};

// Players of more channels than this sort them directly.
constexpr std::uint32_t kSortedAtOnce = 32;

} // namespace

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
    double pending;
    const std::uint32_t n = mChannels.size();
    if (n >= 2 && n <= kSortedAtOnce) {
        // Each channel's pending time is read once, all at one time, under
        // one taking of the audio lock the channels share (the sort would
        // read each many times, locking for every read), and the sort runs
        // on those times: the order the channels would take were their
        // times to stand still while they are compared.
        double now = -1.0;  // read by the first channel that needs it
        TPending keys[kSortedAtOnce];
        CChannelBase* holder = nullptr;  // the channel whose LockAudio holds the lock
        for (std::uint32_t i = 0; i < n; ++i) {
            CChannelBase* c = mChannels[i].get();
            if (!holder || c->AudioLockId() != holder->AudioLockId()) {
                if (holder)
                    holder->UnlockAudio();
                c->LockAudio();
                holder = c;
            }
            keys[i] = TPending{c->GetPendingTimeLocked(now), i};
        }
        holder->UnlockAudio();
        dtl::__heapsort(keys, n, [](const TPending& a, const TPending& b) { return a.mTime < b.mTime; });
        // The channels moved into that order as raw bytes, as the sort itself
        // moves them.
        using TRef = dtl::CRefPtr<CChannelBase>;
        alignas(TRef) unsigned char before[kSortedAtOnce * sizeof(TRef)];
        std::memcpy(before, static_cast<const void*>(mChannels.begin()), n * sizeof(TRef));
        for (std::uint32_t i = 0; i < n; ++i)
            std::memcpy(static_cast<void*>(mChannels.begin() + i), before + keys[i].mIndex * sizeof(TRef),
                        sizeof(TRef));
        pending = keys[0].mTime;
    } else {
        if (n >= 2)
            dtl::__heapsort(mChannels.begin(), n, CSortPlayerChannels());
        pending = mChannels[0]->GetPendingTime();
    }
    CChannelBase* channel = mChannels[0].get();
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
