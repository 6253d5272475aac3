/*
 * Plays a chain of animations as linked players, newest first, where each link owns the older ones
 * through mNext and fades in over them. Within a step the events have to be computed first, since
 * they are measured from the clock that UpdatePlayer then advances; UpdateFade drops older links
 * once a fade is complete. Root motion and output are worked out recursively from the oldest link
 * up, so a newer link blends over a finished result. Links share their queue's registry and fired
 * list, and neighbours may share an output table and binds.
 */
#include "anm/api/CFadePlayer.h"

#include <climits>
#include <cmath>
#include <utility>

#include "anm/CAnimRes.h"
#include "anm/api/CAnimPlayer.h"
#include "anm/api/CFadeQueue.h"
#include "anm/api/CMemPoolManager.h"
#include "anm/api/anmAPI.h"
#include "anm/codecs/CCodecMgr.h"

namespace qor::anm {

namespace {
const TPoolObject<CFadePlayer> sFadePlayerPool(CMemPoolManager::ePoolFadePlayers);
} // namespace

void TFadePlayerDelete::operator()(CFadePlayer* player) const { CFadePlayer::Destroy(player); }

TFadeLink CFadePlayer::Create(CModuleParts& parts)
{
    CAPI* api = parts.GetAPI();
    return TFadeLink(api && api->mPools ? api->mPools->mFadePlayers.New(parts) : nullptr);
}

void CFadePlayer::Destroy(CFadePlayer* player)
{
    if (!player) return;
    CAPI* api = player->mParts ? player->mParts->GetAPI() : nullptr;
    if (api && api->mPools)
        api->mPools->mFadePlayers.Delete(player);
    else
        // The module is gone and its pool with it: only the link's own
        // resources can be released here. Queues never get here, the
        // module's end takes their links back first.
        player->~CFadePlayer();
}

CFadePlayer::~CFadePlayer()
{
    // Older links go first, then the pending events of this instance. The codec manager is reached
    // through mPlayer, so its release call has to come before the player is destroyed.
    RemoveNext();
    if (mQueue) mQueue->EraseFromRegistry(mInstance);
    if (mPlayer) {
        if (CCodecMgr* codecs = mPlayer->GetCodecMgr()) codecs->OnTransformRelease();
        CAnimPlayer::Destroy(mPlayer);
        mPlayer = nullptr;
    }
    CRootPlayerBase::Destroy(mRoot);
    mRoot = nullptr;
}

bool CFadePlayer::Init(int instance, CFadeQueueBase* queue, const res::CResRef& ref, const anmSourceInfo& source,
                       const anmTransitionInfo& transition, const CPropTable& output, TFadeLink previous)
{
    mInstance = instance;
    mQueue = queue;
    if (!mPlayer && mParts) mPlayer = CAnimPlayer::Create(*mParts);
    if (!mPlayer) {
        // Nothing can play; the older chain is still ours to keep.
        mNext = std::move(previous);
        return false;
    }
    const anmHeadChunk head{res::CResLock(ref)};
    CAnimPlayer* older = previous ? previous->mPlayer : nullptr;
    if (previous) {
        if (older)
            mPlayer->SetOutput(older->GetOutput(), false);
        else
            mPlayer->SetOutput(output, true);
        // When the head is the same as the older clip's, that player's binds are handed on; they
        // refer to the output table the two now share.
        if (older && older->GetState()->mHead == head)
            mPlayer->SetSource(ref, head, source, older->GetBinds());
        else
            mPlayer->SetSource(ref, head, source);
    } else {
        mPlayer->SetOutput(output, true);
        mPlayer->SetSource(ref, head, source);
    }
    const CAnimRes* anim = mPlayer->GetState()->GetAnim();
    if (!mRoot && anim && anim->IsCharacter() && mParts) mRoot = CRootPlayerBase::Create(*mParts);
    if (CCodecMgr* codecs = mPlayer->GetCodecMgr()) codecs->OnTransformAdd();

    mNext = std::move(previous);
    if (mNext) {
        const int duration = older ? older->GetState()->mClock.mDuration : 0;
        // The fade lasts a fraction of the older clip: 2000 ms with mFade 0.25 gives 500 ms. It is
        // clamped before the cast because converting a float outside the int range is undefined; a
        // NaN fails both comparisons and becomes 0.
        const float fade = static_cast<float>(duration) * transition.mFade;
        const int ms = fade >= 2147483647.0f ? INT_MAX : (fade > 0.0f ? static_cast<int>(fade) : 0);
        mFade = CFadeController(transition.mStartWeight, 0, static_cast<unsigned>(ms));
    }
    return true;
}

void CFadePlayer::UpdatePlayer(int ms, TTransform& t)
{
    // The older chain moves first so that t holds its root motion by the time this link blends its
    // own over it. Without a root player here, t passes through unchanged.
    if (mNext) mNext->UpdatePlayer(ms, t);
    if (!mPlayer) return;
    mPlayer->UpdateTime(ms);
    if (!mRoot) return;
    CAnimState& state = *mPlayer->GetState();
    t = mNext ? mRoot->Synchronize(state, t, mFade.GetWeight()) : mRoot->Synchronize(state);
}

void CFadePlayer::UpdateFade(int ms)
{
    for (CFadePlayer* p = this; p && p->mNext; p = p->mNext.get()) {
        // A link without a player counts as speed 0, which holds its fade still. The oldest link
        // is left out of the walk, as it has nothing to fade over.
        const float speed = p->mPlayer ? std::fabs(p->mPlayer->GetState()->mInfo.mSpeed) : 0.0f;
        p->mFade.Update(ms, speed);
        if (p->mFade.IsComplete()) {
            p->RemoveNext();
            return;
        }
    }
}

int CFadePlayer::ComputeEvents(int ms)
{
    if (mNext) mNext->ComputeEvents(ms);
    if (!mPlayer) return 0;
    if (mQueue) {
        dtl::vector<CFadeQueueBase::TAnimTimeEvent>& registry = mQueue->mRegistry;
        // Events for this instance move from the queue's registry into mEvents. After an erase the
        // index stays put, because the next entry has slid into its place.
        for (std::uint32_t i = 0; i < registry.size();) {
            if (registry[i].mInstance != mInstance) {
                ++i;
                continue;
            }
            // An event without room here stays registered for the next call.
            if (!mEvents.push_back(TEventInfo{registry[i].mId, registry[i].mTime})) {
                ++i;
                continue;
            }
            registry.erase(registry.begin() + i);
        }
    }
    CAnimState& state = *mPlayer->GetState();
    for (const TEventInfo& e : mEvents) {
        if (state.mInfo.mSpeed == 0.0f || !mQueue) continue;
        state.mClock.ApplySpeed(state.mInfo.mSpeed);
        // g is the time from the step's start to the event, counted the other way for reverse
        // play. At speed 1 in a looping clip of 1000 ms, clock 900 and event 100 give -800, then
        // 200 after adding the duration, so the event fires if ms is above 200. One that lies
        // exactly at ms is left to the next step.
        long long g = state.mInfo.mSpeed > 0.0f ? static_cast<long long>(e.mTime) - state.mClock.mTime
                                                : static_cast<long long>(state.mClock.mTime) - e.mTime;
        if (g < 0) {
            if (!state.mInfo.mLoop) continue;
            g += state.mClock.mDuration;
        }
        if (g < 0 || g >= ms) continue;
        TAnimEvent fired;
        fired.mType = 2;
        fired.mId = e.mId;
        fired.mInstance = mInstance;
        fired.mTime = static_cast<int>(g) + mQueue->mTimeOffset;
        fired.mEventTime = e.mTime;
        dtl::vector<TAnimEvent>& list = mQueue->mFired;
        // Only this step's events are sorted: the clock restarts with every
        // step, and earlier steps' events stay in front of them.
        const std::uint32_t mark = mQueue->GetFiredMark();
        TAnimEvent* at = list.begin() + (mark < list.size() ? mark : list.size());
        while (at != list.end() && at->mTime <= fired.mTime) ++at;
        // A fired event without room in the list is not reported.
        (void)list.insert(at, fired);
    }
    return static_cast<int>(mEvents.size());
}

void CFadePlayer::UpdateOutput()
{
    if (!mPlayer) return;
    if (!mNext) {
        mPlayer->CopyOutput();
        return;
    }
    mNext->UpdateOutput();
    const float w = mFade.GetWeight();
    if (w > 0.0f) mPlayer->BlendOutput(w);
}

void CFadePlayer::SetOutput(const CPropTable& table)
{
    for (CFadePlayer* p = this; p && p->mPlayer; p = p->mNext.get()) {
        // Sharing is tested before either player gets the new table. In a run of links with common
        // binds only the oldest passes true.
        const CAnimPlayer* older = p->mNext ? p->mNext->mPlayer : nullptr;
        const bool shared = older && older->GetBinds().GetImp() == p->mPlayer->GetBinds().GetImp();
        p->mPlayer->SetOutput(table, !shared);
    }
}

void CFadePlayer::GetRootOutput(TTransform& t)
{
    if (!mRoot || !mPlayer) return;
    const CAnimState& state = *mPlayer->GetState();
    if (mNext && mNext->mRoot) {
        mNext->GetRootOutput(t);
        const float w = mFade.GetWeight();
        if (w > 0.0f) t = mRoot->BlendOutput(state, t, w);
    } else {
        t = mRoot->GetOutput(state);
    }
}

// Finds the longest step that runs past no loop end or fade end, as the smallest of the limits
// along the chain. INT_MAX means no limit, which is also the answer of a link without a root
// player.
int CFadePlayer::GetSynchroTime()
{
    if (!mRoot || !mPlayer) return INT_MAX;
    CAnimState& state = *mPlayer->GetState();
    int r = INT_MAX;
    // A looping animation without length has no end to synchronise at; a
    // step of 0 there would never advance.
    if (state.mInfo.mLoop && state.mInfo.mSpeed != 0.0f) {
        state.mClock.ApplySpeed(state.mInfo.mSpeed);
        if (state.mClock.mScaledDuration > 0)
            r = state.mInfo.mSpeed > 0.0f ? state.mClock.mScaledDuration - state.mClock.mTime : state.mClock.mTime;
    }
    if (mNext && mFade.GetWeight() < 1.0f && state.mInfo.mSpeed != 0.0f) {
        mFade.ApplySpeed(state.mInfo.mSpeed);
        const int left = mFade.mEndTime - mFade.mTime;
        if (left < r) r = left;
    }
    if (mNext) {
        const int older = mNext->GetSynchroTime();
        if (older < r) r = older;
    }
    return r;
}

bool CFadePlayer::IsFinished() const
{
    for (const CFadePlayer* p = this; p; p = p->mNext.get())
        if (p->mPlayer && !p->mPlayer->GetState()->IsFinished()) return false;
    return true;
}

CFadePlayer* CFadePlayer::GetInstance(int id)
{
    for (CFadePlayer* p = this; p; p = p->mNext.get())
        if (p->mInstance == id) return p;
    return nullptr;
}

const CFadePlayer* CFadePlayer::GetInstance(int id) const { return const_cast<CFadePlayer*>(this)->GetInstance(id); }

res::CResRef CFadePlayer::GetResource() const
{
    return mPlayer ? static_cast<res::CResRef>(mPlayer->GetState()->mSource) : res::CResRef();
}

CAnimState* CFadePlayer::GetState() { return mPlayer ? mPlayer->GetState() : nullptr; }
const CAnimState* CFadePlayer::GetState() const { return mPlayer ? mPlayer->GetState() : nullptr; }

std::uint32_t CFadePlayer::GetChainLength() const
{
    std::uint32_t n = 0;
    for (const CFadePlayer* p = this; p; p = p->mNext.get()) ++n;
    return n;
}

void CFadePlayer::RemoveNext()
{
    // Out of the chain before it goes: nothing its end reaches sees it here.
    TFadeLink chain = std::move(mNext);
    // As the oldest link it has nothing to fade over, so the controller is emptied; its weight is
    // read only while mNext is set.
    mFade = CFadeController(0.0f, 0, 0);
}

void CFadePlayer::End()
{
    RemoveNext();
    if (mQueue) mQueue->EraseFromRegistry(mInstance);
    // With the pointer cleared, the destructor no longer calls into the queue.
    mQueue = nullptr;
}

} // namespace qor::anm
