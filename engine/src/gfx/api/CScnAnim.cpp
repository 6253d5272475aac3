/*
 * Binds an animation to a hierarchy root and plays resources on it through a fade queue, which is
 * created when the first usable animation arrives. Callers bind a root with Init() or ResetNode(),
 * then queue with SetAnimation(), which replaces what is running, or AddTransition(), which leaves
 * it in place. The queue writes into the member table, and the state queries treat a missing queue
 * as an empty, finished one. Two free functions fill and empty the slots in which frames hold
 * their animations.
 */
#include "gfx/api/CScnAnim.h"

#include "anm/CAnimRes.h"
#include "anm/api/anmAPI.h"
#include "anm/api/anmHeadChunk.h"
#include "gfx/api/CFrameDbg.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnFrame.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

CScnAnim::~CScnAnim()
{
    DestroyDbgInfo();
    // The derived part is gone by now: only the base's own unbinding runs.
    CScnAnim::Done();
    mQueue.reset();
}

bool CScnAnim::Init(CHierarchyRoot* root)
{
    // The same root again changes nothing and leaves running animations alone; a different one
    // cancels them first. A null root unbinds but still reports false.
    if (root != mRoot) {
        Done();
        mRoot = root;
        mRebind = true;
    }
    return root != nullptr;
}

void CScnAnim::Done()
{
    mRoot = nullptr;
    // The queue is cancelled, not destroyed, so a later MakeQueue() hands back the same one.
    if (mQueue) {
        mQueue->CancelWaiting();
        mQueue->CancelActive();
    }
    if (mTable.GetSize()) mTable.Remove(0, mTable.GetSize());
}

void CScnAnim::ResetNode(CHierarchyRoot* root)
{
    if (root == mRoot) return;
    if (!root) {
        Done();
        return;
    }
    // Unlike Init(), this changes the root without cancelling, so what is queued carries on under
    // the new one.
    mRoot = root;
    mRebind = true;
}

anm::CFadeQueue* CScnAnim::MakeQueue(const res::CResRef& ref)
{
    // Once a queue exists, ref no longer matters here: the first animation has settled the module.
    if (mQueue) return mQueue.get();
    // The module is the one whose parts the animation was loaded with.
    const anm::CAnimRes* anim = anm::AnimOf(res::CResLock(ref));
    anm::CModuleParts* parts = anm::ModulePartsOf(anim ? anim->GetParts() : nullptr);
    // Any failure from here on leaves mQueue null, so the next call tries again from the start.
    if (!parts || !mTable.MakeImp()) return nullptr;
    mQueue = anm::CFadeQueue::Create(*parts);
    if (!mQueue) return nullptr;
    mQueue->SetOutput(mTable);
    return mQueue.get();
}

int CScnAnim::SetAnimation(const res::CResRef& ref, const anmSourceInfo& source)
{
    // Refused before the cancel below, so an empty resource does not interrupt what is playing.
    if (anmHeadChunk(res::CResLock(ref)).IsEmpty()) return 0;
    if (mQueue) {
        mQueue->CancelWaiting();
        mQueue->CancelActive();
    }
    anm::CFadeQueue* queue = MakeQueue(ref);
    if (!queue) return 0;
    anmTransitionInfo now;
    now.mTransition = -1.0f;
    now.mStartWeight = 0.0f;
    now.mFade = 0.2f;
    return queue->Add(ref, source, now);
}

int CScnAnim::AddTransition(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition)
{
    if (anmHeadChunk(res::CResLock(ref)).IsEmpty()) return 0;
    anm::CFadeQueue* queue = MakeQueue(ref);
    return queue ? queue->Add(ref, source, transition) : 0;
}

void CScnAnim::ReleaseAnimation()
{
    if (mQueue) {
        mQueue->CancelWaiting();
        mQueue->CancelActive();
    }
}

bool CScnAnim::IsQueueEmpty() const { return !mQueue || mQueue->GetNumSources() == 0; }

bool CScnAnim::IsEmpty() const { return IsQueueEmpty(); }

bool CScnAnim::IsFinished() const { return !mQueue || mQueue->IsFinished(); }

bool CScnAnim::ExistsInstance(int instance) const { return mQueue && mQueue->ExistsInstance(instance); }

const TAnimEvent* CScnAnim::GetEvents(int& count) const
{
    if (!mQueue) {
        count = 0;
        return nullptr;
    }
    count = static_cast<int>(mQueue->mFired.size());
    // Points straight into the queue's own list, so it holds only until that list changes.
    return mQueue->mFired.begin();
}

std::uint64_t CScnAnim::GetEventsBase() const { return mQueue ? mQueue->GetFiredBase() : 0; }

int CScnAnim::RegisterAnimEvent(int instance, int ms) { return mQueue ? mQueue->RegisterAnimEvent(instance, ms) : 0; }

int CScnAnim::RegisterAnimEventFromFrame(int instance, float position)
{
    return mQueue && mQueue->ExistsInstance(instance) ? mQueue->RegisterAnimEventFromFrame(instance, position) : 0;
}

void CScnAnim::SetSpeed(float speed)
{
    // With nothing queued the speed is dropped, not remembered for a later animation.
    if (IsQueueEmpty()) return;
    if (anm::CAnimState* state = mQueue->GetState()) state->mInfo.mSpeed = speed;
}

bool CScnAnim::IsHidden(const CHierarchyNode* node)
{
    // Only the frame at the root of the hierarchy counts, and only if it is an object: a null
    // node, a root without a frame or a frame of another type gives false.
    const CHierarchyNode* root = node ? node->GetRoot() : nullptr;
    const CScnFrame* frame = root ? root->GetFrame() : nullptr;
    return frame && frame->GetType() == eFrameType_Object && (frame->GetFlags() & kFrameVisible) == 0;
}

void DropAnimSlot(TAnimSlot& slot)
{
    // Out of the slot before it stops, and let go of after: whatever the
    // stop reaches sees the slot empty.
    if (const TAnimSlot anim = std::move(slot)) anim->Done();
}

// A filled slot is returned as it is, whatever root is passed, and an empty slot without a root
// stays empty. A new animation enters the slot only after its Init().
CScnAnim* MakeAnimSlot(TAnimSlot& slot, CHierarchyRoot* root, CScnAnim* (*make)())
{
    if (!slot && root) {
        TAnimSlot anim(make());
        if (!anim) return nullptr;
        (void)anim->Init(root);
        slot = std::move(anim);
    }
    return slot.get();
}

CAnimDbgInfo* CScnAnim::CreateDbgInfo()
{
    if (!mDbgInfo) mDbgInfo = vyn::mem::New<CAnimDbgInfo>();
    // Made once, but bound again on each call.
    if (mDbgInfo) mDbgInfo->Init(this);
    return mDbgInfo;
}

void CScnAnim::DestroyDbgInfo()
{
    vyn::mem::Delete(mDbgInfo);
    mDbgInfo = nullptr;
}

} // namespace qor::gfx
