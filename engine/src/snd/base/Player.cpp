// The sound player (see Player.h).
#include "snd/base/Player.h"

#include <cstring>

#include "dtl/heapsort.h"
#include "snd/base/ChannelBase.h"
#include "snd/base/Instance.h"

namespace qor::snd {

namespace {

// A channel's pending time and its place before the sort, in one word: the
// time's bits above the place. (Moved as two halves, the entries stalled
// every load of the sort.)
using TPending = std::uint64_t;

TPending PendingKey(float time, std::uint32_t index)
{
    std::uint32_t bits;
    std::memcpy(&bits, &time, sizeof bits);
    return (static_cast<TPending>(bits) << 32) | index;
}

float PendingTime(TPending key)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(key >> 32);
    float time;
    std::memcpy(&time, &bits, sizeof time);
    return time;
}

std::uint32_t PendingIndex(TPending key) { return static_cast<std::uint32_t>(key); }

// Players of more channels than this sort them directly.
constexpr std::uint32_t kSortedAtOnce = 32;

} // namespace

bool CSortPlayerChannels::operator()(const dtl::CRefPtr<CChannelBase>& a, const dtl::CRefPtr<CChannelBase>& b) const
{
    return a->GetPendingTime() < b->GetPendingTime();
}

CPlayer::~CPlayer() { mChannels.clear(); }

void CPlayer::AddChannel(dtl::CRefPtr<CChannelBase> channel)
{
    if (channel && mChannels.push_back(channel)) {
        mValid = mValid && channel->IsValid();
        channel->_Reserve();
    } else {
        mValid = false;
    }
}

dtl::CRefPtr<CInstance> CPlayer::Play(CSoundBase* sound, EPlayerPolicy policy, float startOffset)
{
    dtl::CRefPtr<CInstance> instance;
    (void)Play(sound, policy, startOffset, CChannelBase::TPlayWith(), &instance);
    return instance;
}

bool CPlayer::Play(CSoundBase* sound, EPlayerPolicy policy, float startOffset, const CChannelBase::TPlayWith& with,
                   dtl::CRefPtr<CInstance>* handBack)
{
    if (mChannels.size() == 0) return false;
    const std::uint32_t n = mChannels.size();
    if (n < 2 || n > kSortedAtOnce) {
        if (n >= 2) dtl::__heapsort(mChannels.begin(), n, CSortPlayerChannels());
        const double pending = mChannels[0]->GetPendingTime();
        EChannelPolicy how;
        if (!ChannelPolicy(pending, policy, how)) return false;
        return mChannels[0]->Play(sound, how, startOffset, with, handBack);
    }
    // Each channel's pending time is read once, all at one time, under one
    // taking of the audio lock the channels share (the sort would read each
    // many times, locking for every read), and the sort runs on those times:
    // the order the channels would take were their times to stand still
    // while they are compared. The play itself follows under the same
    // taking when the chosen channel shares it.
    double now = -1.0; // read by the first channel that needs it
    TPending keys[kSortedAtOnce];
    CChannelBase* holder = nullptr; // the channel whose LockAudio holds the lock
    const void* held = nullptr;     // what it locked
    for (std::uint32_t i = 0; i < n; ++i) {
        CChannelBase* c = mChannels[i].get();
        const void* id = c->AudioLockId();
        if (!holder || id != held) {
            if (holder) holder->UnlockAudio();
            c->LockAudio();
            holder = c;
            held = id;
        }
        keys[i] = PendingKey(c->GetPendingTimeLocked(now), i);
    }
    // Only the times are compared, as floats: the sort meets ties as it did
    // the channels.
    dtl::__heapsort(keys, n, [](TPending a, TPending b) { return PendingTime(a) < PendingTime(b); });
    // The channels moved into that order as raw bytes, as the sort itself
    // moves them.
    using TRef = dtl::CRefPtr<CChannelBase>;
    alignas(TRef) unsigned char before[kSortedAtOnce * sizeof(TRef)];
    std::memcpy(before, static_cast<const void*>(mChannels.begin()), n * sizeof(TRef));
    for (std::uint32_t i = 0; i < n; ++i)
        std::memcpy(static_cast<void*>(mChannels.begin() + i), before + PendingIndex(keys[i]) * sizeof(TRef),
                    sizeof(TRef));
    CChannelBase* channel = mChannels[0].get();
    EChannelPolicy how;
    if (!ChannelPolicy(PendingTime(keys[0]), policy, how)) {
        holder->UnlockAudio();
        return false;
    }
    // Channels without an output to lock play through the channel's own
    // Play: their device may have its output still to open (outside any
    // lock), or none at all, and then refuses.
    if (!held || channel->AudioLockId() != held || !channel->IsValid()) {
        holder->UnlockAudio();
        return channel->Play(sound, how, startOffset, with, handBack);
    }
    CChannelBase::TPlayRest rest;
    CInstance* instance = channel->_PlayLocked(sound, how, startOffset, with, rest);
    if (instance && handBack) *handBack = instance;
    holder->UnlockAudio();
    // Outside the lock: dropping an instance may drop its sound; and the
    // channel gets spares for its next play, so that nothing is allocated
    // under the lock.
    channel->_Recycle(rest.mNodes);
    rest.mSound.reset();
    channel->_Reserve();
    return instance != nullptr;
}

bool CPlayer::ChannelPolicy(double pending, EPlayerPolicy policy, EChannelPolicy& how)
{
    if (mMaxLatency >= 0.0 && mMaxLatency >= pending) {
        how = ePolicyQueue;
        return true;
    }
    if (policy == ePolicyDrop) {
        ++mDropped;
        return false;
    }
    ++mCut;
    how = ePolicyReset;
    return true;
}

void CPlayer::SetVolume(float volume)
{
    for (unsigned int i = 0; i < mChannels.size(); ++i) mChannels[i]->SetVolume(volume);
}

void CPlayer::SetAttenuationDistances(float min, float max)
{
    for (unsigned int i = 0; i < mChannels.size(); ++i) mChannels[i]->SetAttenuationDistances(min, max);
}

void CPlayer::Pause()
{
    for (unsigned int i = 0; i < mChannels.size(); ++i) mChannels[i]->Pause();
    mPaused = true;
}

void CPlayer::Resume()
{
    for (unsigned int i = 0; i < mChannels.size(); ++i) mChannels[i]->Resume();
    mPaused = false;
}

void CPlayer::Stop()
{
    for (unsigned int i = 0; i < mChannels.size(); ++i) mChannels[i]->Reset();
}

} // namespace qor::snd
