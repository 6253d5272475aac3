/*
 * Takes animations into a waiting list and moves them one at a time onto a chain of fading players
 * as each transition falls due. Update cuts the elapsed time at transitions, loop ends and fade
 * ends, adds each piece's root motion to the accumulated root transform and writes the output once
 * at the end. Registered events wait in mRegistry until their instance's player collects them, and
 * what fires is gathered in mFired. The anmQueue methods forward to a queue and, without one, do
 * nothing or return an empty answer.
 */
#include "anm/api/CFadeQueue.h"

#include <climits>
#include <new>
#include <utility>

#include "anm/CAnimRes.h"
#include "anm/api/CFadePlayer.h"
#include "anm/api/CHeadManager.h"
#include "anm/api/anmAPI.h"
#include "anm/api/anmHeadChunk.h"
#include "anm/api/anmState.h"

namespace qor::anm {

void CFadeQueueBase::TrimFired()
{
    const std::uint32_t n = mFired.size();
    if (n <= kMaxFired) return;
    // Cutting back to half the limit keeps trims rare: if the limit were 100, a list of 101 would
    // lose 51 and keep 50. mFiredBase grows by the same number, so base plus index still names the
    // same event.
    const std::uint32_t drop = n - kMaxFired / 2;
    mFired.erase(mFired.begin(), mFired.begin() + drop);
    mFiredBase += drop;
}

void CFadeQueueBase::EraseFromRegistry(int instance)
{
    for (std::uint32_t i = 0; i < mRegistry.size();) {
        if (mRegistry[i].mInstance == instance)
            mRegistry.erase(mRegistry.begin() + i);
        else
            ++i;
    }
}

CFadeQueue* CFadeQueue::Create(CModuleParts& parts) { return dtl::NewRefCounted<CFadeQueue>(parts); }

CFadeQueue::CFadeQueue(CModuleParts& parts) : mParts(&parts) { parts.Enlist(this); }

CFadeQueue::~CFadeQueue()
{
    // Players erase their registry entries through this queue as they are destroyed, so they go
    // while it is still whole and enlisted.
    CancelActive();
    mTrans.mWaiting.clear();
    mParts->Delist(this);
}

int CFadeQueue::TakeId(int& counter)
{
    int n = counter;
    if (n <= 0) n = 1; // 0 is never handed out, also after the counter ran over
    counter = n == INT_MAX ? 1 : n + 1;
    return n;
}

CAnimState* CFadeQueue::GetStateOf(dtl::CRefCount* target)
{
    return target ? static_cast<CFadeQueue*>(target)->GetState() : nullptr;
}

int CFadeQueue::Add(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition)
{
    if (anmHeadChunk(res::CResLock(ref)).IsEmpty()) return 0;
    CTransQueue::TInfo info;
    info.mRef = ref;
    info.mSource = source;
    info.mTransition = transition;
    info.mInstance = TakeId(mNextInstance);
    if (!mTrans.mWaiting.push_back(info)) return 0;
    return info.mInstance;
}

void CFadeQueue::SetOutput(const CPropTable& table)
{
    if (table.GetImp() == mOutput.GetImp()) return;
    mOutput = table;
    if (mActive) mActive->SetOutput(table);
}

CAnimState* CFadeQueue::GetState() { return mActive ? mActive->GetState() : nullptr; }

int CFadeQueue::GetSynchroTime()
{
    const int t = mTrans.GetTransitionTime(GetState());
    if (!mActive) return t;
    const int s = mActive->GetSynchroTime();
    return s < t ? s : t;
}

void CFadeQueue::StepActive(int ms, TTransform& t)
{
    if (!mActive) return;
    mActive->ComputeEvents(ms);
    mActive->UpdateFade(ms);
    if (mActive) mActive->UpdatePlayer(ms, t);
}

void CFadeQueue::UpdateTime(int ms, TTransform& t)
{
    if (mClearEvents) {
        mFired.clear();
        mClearEvents = false;
        mTimeOffset = 0;
    }
    TrimFired();
    // The mark is an index into mFired, so it is taken only after trimming has shifted the
    // entries.
    mFiredMark = mFired.size();
    while (!mTrans.mWaiting.empty()) {
        const int step = mTrans.GetTransitionTime(GetState());
        if (ms < step) break;
        StepActive(step, t);
        // Each pass takes one entry off the waiting list, so the loop ends. With ms 100 and a
        // single transition due in 30, the old chain gets 30 ms and the chain with the new player
        // the remaining 70.
        ActiveNext();
        mTimeOffset += step;
        ms -= step;
    }
    StepActive(ms, t);
}

void CFadeQueue::UpdateActiveTime(int ms, TTransform& t) { StepActive(ms, t); }

void CFadeQueue::UpdateTime(int ms)
{
    TTransform t = TTransform::Identity();
    UpdateTime(ms, t);
    mRootRotation = QuatMul(mRootRotation, t.mRotation);
    TRootFrame& f = mRootTransform;
    const float* m = f.mRot;
    const GVec3<float>& p = t.mPosition;
    // The step's offset is relative to the orientation before the step, so the position is updated
    // ahead of the rotation. With the frame turned 90 degrees about z, a step of (1, 0, 0) moves
    // it by (0, 1, 0).
    f.mPos = {m[0] * p.x + m[1] * p.y + m[2] * p.z + f.mPos.x, m[3] * p.x + m[4] * p.y + m[5] * p.z + f.mPos.y,
              m[6] * p.x + m[7] * p.y + m[8] * p.z + f.mPos.z};
    // m points into f.mRot, so the product is built in out; writing it in place would overwrite
    // factors still needed.
    float r[9], out[9];
    QuatToMatrix(t.mRotation, r);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[3 * i + j] = m[3 * i] * r[j] + m[3 * i + 1] * r[3 + j] + m[3 * i + 2] * r[6 + j];
    for (int i = 0; i < 9; ++i) f.mRot[i] = out[i];
}

void CFadeQueue::Update(int ms)
{
    // Steps of 0 ms make progress only by starting or dropping animations;
    // a bounded number of them keeps a stuck boundary from spinning.
    int idle = 0;
    for (;;) {
        int t = mTrans.GetTransitionTime(GetState());
        if (mActive) {
            const int s = mActive->GetSynchroTime();
            if (s < t) t = s;
        }
        if (ms < t) break;
        if (t <= 0 && ++idle > 64) break;
        UpdateTime(t);
        ms -= t;
    }
    UpdateTime(ms);
    UpdateOutput();
}

void CFadeQueue::UpdateOutput()
{
    if (mActive) mActive->UpdateOutput();
}

void CFadeQueue::ActiveNext()
{
    if (mTrans.mWaiting.empty()) return;
    // Copied and corrected while the outgoing clip's state is still there, and before the erase
    // shifts the list.
    const CTransQueue::TInfo entry = mTrans.GetTimeCorrection(mTrans.mWaiting[0], GetState());
    mTrans.mWaiting.erase(mTrans.mWaiting.begin());
    CAPI* api = mParts->GetAPI();
    if (mOutput.IsEmpty() && api && api->mHeadManager)
        mOutput = api->mHeadManager->CreateDefaultTable(res::CResLock(entry.mRef));
    TFadeLink player = CFadePlayer::Create(*mParts);
    if (!player) {
        EraseFromRegistry(entry.mInstance);
        return;
    }
    // A link that could get no player of its own still carries the older
    // chain, which fades on: it takes the active place either way.
    (void)player->Init(entry.mInstance, this, entry.mRef, entry.mSource, entry.mTransition, mOutput,
                       std::move(mActive));
    mActive = std::move(player);
    PrunePlayers();
}

void CFadeQueue::PrunePlayers()
{
    // A limit of 0 still keeps the newest player. With a limit of 3, p moves on twice to the third
    // link, and whatever hangs below it is dropped.
    const std::uint32_t keep = mMaxFadePlayers ? mMaxFadePlayers : 1;
    CFadePlayer* p = mActive.get();
    for (std::uint32_t i = 1; p && i < keep; ++i) p = p->GetNext();
    if (p && p->GetNext()) p->RemoveNext();
}

// The instance is not checked here. The event stays in the registry until ComputeEvents of the
// matching player takes it, so it can be registered while its clip is still waiting.
int CFadeQueue::RegisterAnimEvent(int instance, int time)
{
    TAnimTimeEvent e;
    e.mId = TakeId(mNextEvent);
    e.mInstance = instance;
    e.mTime = time;
    return mRegistry.push_back(e) ? e.mId : 0;
}

int CFadeQueue::RegisterAnimEventFromFrame(int instance, float position)
{
    const res::CResRef ref = GetResourceFromID(instance);
    const CAnimRes* anim = AnimOf(res::CResLock(ref));
    if (!anim) return 0;
    const float t = static_cast<float>(anim->GetLength()) * position;
    // Position is a fraction of the clip: 0.5 of 1200 ms gives 600. The limits keep the cast
    // within the int range, and a NaN, which is unequal to itself, becomes 0.
    const int time =
        !(t == t) ? 0 : (t >= 2147483647.0f ? INT_MAX : (t <= -2147483648.0f ? INT_MIN : static_cast<int>(t)));
    return RegisterAnimEvent(instance, time);
}

bool CFadeQueue::ExistsInstance(int instance) const
{
    return mTrans.FindFromID(instance) < mTrans.mWaiting.size() || (mActive && mActive->GetInstance(instance));
}

res::CResRef CFadeQueue::GetResourceFromID(int instance) const
{
    const std::uint32_t i = mTrans.FindFromID(instance);
    if (i < mTrans.mWaiting.size()) return mTrans.mWaiting[i].mRef;
    const CFadePlayer* p = mActive ? mActive->GetInstance(instance) : nullptr;
    return p ? p->GetResource() : res::CResRef();
}

std::uint32_t CFadeQueue::GetNumActive() const { return mActive ? mActive->GetChainLength() : 0; }

bool CFadeQueue::IsFinished() const
{
    if (!mTrans.mWaiting.empty()) return false;
    return !mActive || mActive->IsFinished();
}

void CFadeQueue::CancelActive()
{
    // Out of the queue before it goes: nothing its end reaches sees it here.
    TFadeLink chain = std::move(mActive);
}

void CFadeQueue::CancelWaiting()
{
    for (const CTransQueue::TInfo& w : mTrans.mWaiting) EraseFromRegistry(w.mInstance);
    mTrans.mWaiting.clear();
}

} // namespace qor::anm

namespace qor {

// Holds a getter and the queue rather than a state pointer, so a lookup goes through whichever
// player is newest at that moment.
anmState::anmState(anm::CFadeQueue* queue) : mGetter(&anm::CFadeQueue::GetStateOf), mTarget(queue) {}

void anmQueue::SetMaxBlendTime(int ms)
{
    if (mQueue) mQueue->mTrans.mMaxBlendTime = ms;
}
int anmQueue::GetMaxBlendTime() const { return mQueue ? mQueue->mTrans.mMaxBlendTime : 0; }
void anmQueue::SetMaxTransitionTime(int ms)
{
    if (mQueue) mQueue->mTrans.mMaxTransitionTime = ms;
}
int anmQueue::GetMaxTransitionTime() const { return mQueue ? mQueue->mTrans.mMaxTransitionTime : 0; }
void anmQueue::SetMaxFadePlayers(unsigned count)
{
    // A lower limit does not shorten the chain at once; pruning happens when the next animation
    // becomes active.
    if (mQueue) mQueue->mMaxFadePlayers = count;
}
unsigned anmQueue::GetMaxFadePlayers() const { return mQueue ? mQueue->mMaxFadePlayers : 0; }
unsigned anmQueue::GetNumWaiting() const { return mQueue ? mQueue->mTrans.mWaiting.size() : 0; }
unsigned anmQueue::GetNumActive() const { return mQueue ? mQueue->GetNumActive() : 0; }
unsigned anmQueue::GetNumSources() const { return mQueue ? mQueue->GetNumSources() : 0; }
bool anmQueue::IsEmpty() const { return !mQueue || mQueue->GetNumSources() == 0; }
void anmQueue::CancelActive()
{
    if (mQueue) mQueue->CancelActive();
}
void anmQueue::CancelWaiting()
{
    if (mQueue) mQueue->CancelWaiting();
}
void anmQueue::Cancel()
{
    CancelWaiting();
    CancelActive();
}

} // namespace qor
