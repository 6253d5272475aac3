// The platform-neutral sound channel (see ChannelBase.h).
#include "snd/base/ChannelBase.h"

#include <cmath>
#include <new>

#include "snd/base/DeviceBase.h"
#include "snd/base/Instance.h"
#include "snd/base/SoundBase.h"
#include "vyn/mem/memory.h"

namespace qor::snd {

namespace {

// Pushes `item` on a lock-free stack chained through mNext; any thread.
template <class T> void PushOn(std::atomic<T*>& head, T* item)
{
    T* top = head.load(std::memory_order_relaxed);
    do {
        item->mNext = top;
    } while (!head.compare_exchange_weak(top, item, std::memory_order_release, std::memory_order_relaxed));
}

// Pops the top of such a stack. Only one thread pops at a time (the callers
// hold the audio lock), so the top cannot be taken and given back between
// reading it and swapping it out: pushes alone race with the pop.
template <class T> T* PopFrom(std::atomic<T*>& head)
{
    T* top = head.load(std::memory_order_acquire);
    while (top && !head.compare_exchange_weak(top, top->mNext, std::memory_order_acquire, std::memory_order_acquire)) {}
    return top;
}

} // namespace

CChannelBase::CChannelBase(CDeviceBase* device) : mDevice(device)
{
    mQueue.mPrev = &mQueue;
    mQueue.mNext = &mQueue;
}

CChannelBase::~CChannelBase()
{
    // Every queued instance holds a reference on its channel, so the queue
    // is normally empty here; whatever is left is freed all the same.
    _FreeChain(_UnlinkAll());
    _FreeChain(mRetired.exchange(nullptr));
    _FreeChain(mSpareNodes.exchange(nullptr));
    for (TSpareBlock* block = mSpareInstances.exchange(nullptr); block;) {
        TSpareBlock* next = block->mNext;
        vyn::mem::Free(block);
        block = next;
    }
    if (mDevice) mDevice->_ForgetChannel(this);
}

CInstance* CChannelBase::GetQueued(int index) const
{
    const TQueueNode* node = mQueue.mNext;
    for (int i = 0; node != &mQueue; ++i, node = node->mNext)
        if (i == index) return node->mInstance.get();
    return nullptr;
}

void CChannelBase::_Unlink(TQueueNode* node)
{
    node->mPrev->mNext = node->mNext;
    node->mNext->mPrev = node->mPrev;
    node->mPrev = nullptr;
    node->mNext = nullptr;
    --mQueueLength;
}

CChannelBase::TQueueNode* CChannelBase::_UnlinkFirst()
{
    TQueueNode* node = mQueue.mNext;
    _Unlink(node);
    return node;
}

CChannelBase::TQueueNode* CChannelBase::_UnlinkAll()
{
    TQueueNode* chain = nullptr;
    TQueueNode* last = nullptr;
    while (mQueue.mNext != &mQueue) {
        TQueueNode* node = _UnlinkFirst();
        if (node->mInstance) node->mInstance->_SetState(CInstance::eStopped);
        if (last)
            last->mNext = node;
        else
            chain = node;
        last = node;
    }
    mQueueLength = 0;
    return chain;
}

void CChannelBase::_FreeChain(TQueueNode* chain)
{
    while (chain) {
        TQueueNode* next = chain->mNext;
        vyn::mem::Delete(chain);
        chain = next;
    }
}

void CChannelBase::_Retire(TQueueNode* node) { PushOn(mRetired, node); }

void CChannelBase::CollectRetired()
{
    // The audio thread pushes with a swap of its own, so taking the whole
    // list needs no lock.
    if (mRetired.load(std::memory_order_relaxed)) _Recycle(mRetired.exchange(nullptr, std::memory_order_acquire));
}

CChannelBase::TQueueNode* CChannelBase::_TakeSpareNode() { return PopFrom(mSpareNodes); }

void* CChannelBase::_TakeSpareInstanceBlock() { return PopFrom(mSpareInstances); }

void CChannelBase::_KeepInstanceBlock(void* block) { PushOn(mSpareInstances, ::new (block) TSpareBlock{nullptr}); }

void CChannelBase::_Reserve()
{
    if (!mSpareNodes.load(std::memory_order_relaxed)) {
        TQueueNode* node = vyn::mem::New<TQueueNode>();
        if (node) PushOn(mSpareNodes, node);
    }
    if (!mSpareInstances.load(std::memory_order_relaxed)) {
        void* block = vyn::mem::Alloc(static_cast<unsigned int>(sizeof(CInstance)), vyn::mem::kDefaultCategory);
        if (block) _KeepInstanceBlock(block);
    }
}

void CChannelBase::_Recycle(TQueueNode* chain)
{
    while (chain) {
        TQueueNode* next = chain->mNext;
        // The node is given back before its instance is let go: dropping the
        // instance may give its memory back too, and drop its sound.
        dtl::CRefPtr<CInstance> instance(static_cast<dtl::CRefPtr<CInstance>&&>(chain->mInstance));
        chain->mPrev = nullptr;
        PushOn(mSpareNodes, chain);
        instance.reset();
        chain = next;
    }
}

dtl::CRefPtr<CInstance> CChannelBase::Play(CSoundBase* sound, EChannelPolicy policy, float startOffset)
{
    dtl::CRefPtr<CInstance> instance;
    (void)Play(sound, policy, startOffset, TPlayWith(), &instance);
    return instance;
}

bool CChannelBase::Play(CSoundBase* sound, EChannelPolicy policy, float startOffset, const TPlayWith& with,
                        dtl::CRefPtr<CInstance>* handBack)
{
    if (!sound || !IsValid() || (mDevice && !mDevice->WillPlay())) {
        if (with.mSetChannelVolume) SetVolume(with.mChannelVolume);
        return false;
    }
    _Reserve();
    TPlayRest rest;
    CInstance* instance;
    {
        TChannelLock lock(*this);
        instance = _PlayLocked(sound, policy, startOffset, with, rest);
        if (instance && handBack) *handBack = instance;
    }
    // Outside the lock: dropping an instance may drop its sound.
    _Recycle(rest.mNodes);
    rest.mSound.reset();
    return instance != nullptr;
}

CInstance* CChannelBase::_PlayLocked(CSoundBase* sound, EChannelPolicy policy, float startOffset, const TPlayWith& with,
                                     TPlayRest& rest)
{
    if (with.mSetChannelVolume) {
        // Relaxed under the lock, as in _ResetLocked.
        mVolume.store(with.mChannelVolume, std::memory_order_relaxed);
        mNeedUpdate.store(true, std::memory_order_relaxed);
    }
    CInstance* instance = _QueueLocked(sound, policy, startOffset, rest);
    if (instance && with.mSetVolume) instance->_SetVolumeLocked(with.mVolume);
    return instance;
}

CInstance* CChannelBase::_QueueLocked(CSoundBase* sound, EChannelPolicy policy, float startOffset, TPlayRest& rest)
{
    TQueueNode*& dead = rest.mNodes;
    if (!sound || !IsValid()) return nullptr;
    if (policy == ePolicyReset) dead = _ResetLocked();
    if (mRetired.load(std::memory_order_relaxed)) {
        if (TQueueNode* retired = mRetired.exchange(nullptr, std::memory_order_acquire)) {
            TQueueNode** end = &dead;
            while (*end) end = &(*end)->mNext;
            *end = retired;
        }
    }
    if (!IsValid() || (policy == ePolicyRefuseIfPlaying && IsPlaying())) return nullptr;
    TQueueNode* node = nullptr;
    CInstance* instance = nullptr;
    // The first node let go plays again, with its instance when the node
    // holds the only reference: no one else can name that instance (it is
    // off the queue), so it is renewed in place.
    if (dead && dead->mInstance && dead->mInstance->IsOnlyReference()) {
        node = dead;
        dead = dead->mNext;
        instance = node->mInstance.get();
        instance->_Renew(sound, startOffset, rest.mSound);
    } else {
        // Spare ones normally (see _Reserve); made here only when another
        // thread took them meanwhile.
        node = _TakeSpareNode();
        if (!node) node = vyn::mem::New<TQueueNode>();
        void* block = _TakeSpareInstanceBlock();
        if (!block) block = vyn::mem::Alloc(static_cast<unsigned int>(sizeof(CInstance)), vyn::mem::kDefaultCategory);
        if (!node || !block) {
            if (node) PushOn(mSpareNodes, node);
            if (block) _KeepInstanceBlock(block);
            return nullptr;
        }
        instance = ::new (block) CInstance(this, sound, startOffset);
        node->mInstance = instance;
    }
    if (mQueueLength == 0) mStartTime = GetClock();
    node->mPrev = mQueue.mPrev;
    node->mNext = &mQueue;
    mQueue.mPrev->mNext = node;
    mQueue.mPrev = node;
    ++mQueueLength;
    instance->_SetState(CInstance::eQueued);
    RecalculateFinishTime();
    return instance;
}

CChannelBase::TQueueNode* CChannelBase::_SkipLocked(CInstance* instance)
{
    TQueueNode* removed = nullptr;
    if (instance && instance->GetState() == CInstance::ePlaying && mQueue.mNext != &mQueue &&
        mQueue.mNext->mInstance.get() == instance) {
        SkipPlayingInstance();
        removed = _UnlinkFirst();
        mPlaying.store(false, std::memory_order_relaxed);
    } else if (instance) {
        TQueueNode* node = mQueue.mNext;
        for (int i = 0; node != &mQueue && i < mQueueLength; ++i, node = node->mNext) {
            if (node->mInstance.get() == instance) {
                if (node == mQueue.mNext && IsPlaying()) {
                    SkipPlayingInstance();
                    mPlaying.store(false, std::memory_order_relaxed);
                }
                _Unlink(node);
                removed = node;
                break;
            }
        }
    }
    if (removed) removed->mInstance->_SetState(CInstance::eStopped);
    RecalculateFinishTime();
    return removed;
}

void CChannelBase::Skip(dtl::CRefPtr<CInstance> instance)
{
    TQueueNode* removed;
    {
        TChannelLock lock(*this);
        removed = _SkipLocked(instance.get());
    }
    _Recycle(removed);
}

CChannelBase::TQueueNode* CChannelBase::_ResetLocked()
{
    // Relaxed, as every store made under the lock: the lock orders them
    // for its holders (a full fence here cost each cut play dearly), and
    // readers outside it read relaxed.
    mPlaying.store(false, std::memory_order_relaxed);
    SkipPlayingInstance();
    TQueueNode* chain = _UnlinkAll();
    mStartTime = 0.0;
    mFinishTime = 0.0;
    mNeedUpdate.store(false, std::memory_order_relaxed);
    return chain;
}

void CChannelBase::Reset()
{
    TQueueNode* chain;
    {
        TChannelLock lock(*this);
        chain = _ResetLocked();
    }
    // Given back outside the lock: dropping an instance may drop its sound.
    _Recycle(chain);
    CollectRetired();
}

void CChannelBase::Pause()
{
    TChannelLock lock(*this);
    if (IsPaused()) return;
    const int state = GetState();
    if (state != eIdle) {
        mPauseTime = GetClock();
        if (state == ePlaying) PausePlatform();
    }
    mPaused = true;
    _SetPausedLocked(true);
}

void CChannelBase::Resume()
{
    TChannelLock lock(*this);
    if (!IsPaused()) return;
    const int state = GetState();
    if (state != eIdle) {
        mFinishTime += GetClock() - mPauseTime;
        if (state == ePlaying) ResumePlatform();
    }
    mPaused = false;
    mPauseTime = 0.0;
    _SetPausedLocked(false);
}

void CChannelBase::SetVolume(float volume)
{
    TChannelLock lock(*this);
    mVolume = volume;
    mNeedUpdate = true;
}

void CChannelBase::SetAs2D()
{
    TChannelLock lock(*this);
    m2D = true;
}

void CChannelBase::SetAttenuationDistances(float min, float max)
{
    TChannelLock lock(*this);
    mMinDistance = min;
    mMaxDistance = max;
}

float CChannelBase::GetPendingTime()
{
    TChannelLock lock(*this);
    return static_cast<float>(mFinishTime - GetClock());
}

float CChannelBase::GetPendingTimeLocked(double& now)
{
    if (now < 0.0) now = GetClock();
    return static_cast<float>(mFinishTime - now);
}

float CChannelBase::GetCurrentTime()
{
    TChannelLock lock(*this);
    if (mQueueLength == 0) return 0.0f;
    const double pending = mFinishTime - GetClock();
    return static_cast<float>(mQueue.mNext->mInstance->GetDuration() - pending);
}

void CChannelBase::RecalculateFinishTime()
{
    double finish = mStartTime;
    for (TQueueNode* node = mQueue.mNext; node != &mQueue; node = node->mNext) finish += node->mInstance->GetDuration();
    mFinishTime = finish;
}

void CChannelBase::Update()
{
    if (IsPaused()) return;
    switch (GetState()) {
    case ePlaying: UpdateCasePlaying(); break;
    case eFinishing:
        UpdateCaseFinishing();
        if (mQueueLength == 0)
            mFinishTime = 0.0;
        else
            UpdateCaseWaiting();
        break;
    case eWaiting: UpdateCaseWaiting(); break;
    default: break;
    }
}

void CChannelBase::UpdateCaseFinishingCommon()
{
    if (mQueueLength != 0)
        UpdateCaseWaiting();
    else
        mFinishTime = 0.0;
}

void CChannelBase::Detach()
{
    TQueueNode* chain;
    {
        TChannelLock lock(*this);
        chain = _ResetLocked();
    }
    _FreeChain(chain);
    CollectRetired();
    _ForgetDevice();
}

void CChannelBase::_ForgetDevice()
{
    mValid = false;
    mDevice = nullptr;
}

float CChannelBase::ComputeSoundAttenuation(const GVec3<float>& position) const
{
    if (!mDevice) return 1.0f;
    const GVec3<float> listener = mDevice->GetListenerPosition();
    const float dx = position.x - listener.x;
    const float dy = position.y - listener.y;
    const float dz = position.z - listener.z;
    float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float minDistance = GetMinDistance();
    const float maxDistance = GetMaxDistance();
    d = d > minDistance ? d : minDistance;
    d = d < maxDistance ? d : maxDistance;
    if (!(d > 0.0f)) return 1.0f;
    return minDistance / d;
}

float CChannelBase::ComputeSoundPanning(const GVec3<float>& position, const GVec3<float>& atVector) const
{
    if (position.x == 0.0f && position.y == 0.0f && position.z == 0.0f) return 0.0f;
    if (!mDevice) return 0.0f;
    const GVec3<float> listener = mDevice->GetListenerPosition();
    const float vx = position.x - listener.x;
    const float vy = position.y - listener.y;
    const float length = std::sqrt(vx * vx + vy * vy);
    // Straight above or below the listener there is no side to pan to.
    if (!(length > 0.0f)) return 0.0f;
    float ay = -atVector.y;
    ay = ay > 1.0f ? 1.0f : (ay < -1.0f ? -1.0f : ay);
    float a = std::acos(ay);
    if (atVector.x < 0.0f) a = -a;
    const float side = vx * std::cos(a) + vy * std::sin(a);
    // |v x at| with v = (vx, vy, 0).
    const float cx = vy * atVector.z;
    const float cy = -vx * atVector.z;
    const float cz = vx * atVector.y - vy * atVector.x;
    const float magnitude = std::sqrt(cx * cx + cy * cy + cz * cz) / length;
    return side > 0.0f ? -magnitude : magnitude;
}

} // namespace qor::snd
