// The scene manager's triggers and sequences at run time, and the delivery
// of animation events to the listeners registered by name.
#include "gut/scene/CSceneManager.h"

#include "anm/api/anmState.h"
#include "gut/anm/CAnimEventDispatcher.h"

namespace qor {

bool CSceneManager::SendTrigger(const HStr& name)
{
    const std::uint32_t t = FindTrigger(name);
    // An unknown trigger fails here, while PrepareTrigger lets it pass. Preparing first is not
    // required.
    if (t >= mTriggers.size()) return false;
    // Actions may change the tables: run a copy of the list.
    const TActions actions = mTriggers[t].mActions;
    return ExecuteActions(actions);
}

// The index must be valid; the callers check it. An active id of 0 is the mark of a sequence that
// is not playing.
void CSceneManager::StopSequenceAt(std::uint32_t index)
{
    TSequenceInfo& s = mSequences[index];
    if (s.mActiveId != 0 && static_cast<std::uint32_t>(s.mCurrentShot) < s.mShots.size()) {
        // Animations of all shots are stopped, not only those of the current one. The loop walks a
        // copy, and the table is indexed again afterwards, so neither relies on the table staying
        // unchanged during the calls.
        const dtl::vector<TShotInfo> shots = s.mShots;
        for (const TShotInfo& shot : shots) StopAllAnimations(shot.mActions);
    }
    mSequences[index].mCurrentShot = 0;
    mSequences[index].mActiveId = 0;
}

bool CSceneManager::PlayNextShot(std::int32_t sequence)
{
    if (sequence < 0 || static_cast<std::uint32_t>(sequence) >= mSequences.size()) return false;
    const std::uint32_t i = static_cast<std::uint32_t>(sequence);
    TSequenceInfo& s = mSequences[i];
    const std::uint32_t count = s.mShots.size();
    // With three shots and no looping, the end is reached at shot 2, since 2 + 1 >= 3. At shot 1
    // the sequence still moves on.
    const bool atEnd = !s.mLoop && static_cast<std::uint32_t>(s.mCurrentShot) + 1 >= count;
    if (s.mActiveId != 0 && atEnd) {
        StopSequenceAt(i);
        return true;
    }
    // A sequence without shots is never started, so it gets no active id.
    if (count == 0) return true;
    if (s.mActiveId != 0) {
        // The remainder wraps a looping sequence: of three shots, shot 2 is followed by shot 0.
        s.mCurrentShot = static_cast<std::int32_t>((static_cast<std::uint32_t>(s.mCurrentShot) + 1) % count);
    } else {
        s.mActiveId = NextActiveSeqId();
        s.mCurrentShot = 0;
    }
    const TActions actions = s.mShots[static_cast<std::uint32_t>(s.mCurrentShot)].mActions;
    return ExecuteActions(actions);
}

bool CSceneManager::PlaySequence(const HStr& name)
{
    const std::uint32_t s = FindSequence(name);
    if (s >= mSequences.size()) return false;
    // A sequence that is already playing is stopped first, which resets its id, so PlayNextShot
    // starts it from shot 0 instead of advancing it.
    if (mSequences[s].mActiveId != 0) StopSequenceAt(s);
    (void)PlayNextShot(static_cast<std::int32_t>(s));
    return true;
}

bool CSceneManager::StopSequence(const HStr& name)
{
    const std::uint32_t s = FindSequence(name);
    if (s >= mSequences.size()) return false;
    if (mSequences[s].mActiveId != 0) StopSequenceAt(s);
    return true;
}

void CSceneManager::StopSequence(std::int32_t sequence)
{
    if (sequence < 0 || static_cast<std::uint32_t>(sequence) >= mSequences.size()) return;
    if (mSequences[static_cast<std::uint32_t>(sequence)].mActiveId != 0)
        StopSequenceAt(static_cast<std::uint32_t>(sequence));
}

bool CSceneManager::PlayShot(const HStr& sequence, const HStr& shot)
{
    const std::uint32_t s = FindSequence(sequence);
    if (s >= mSequences.size()) return false;
    const std::uint32_t k = FindShot(s, shot);
    if (k >= mSequences[s].mShots.size()) return false;
    // The shot's actions run on their own: neither the active id nor the current shot changes, so
    // UpdateSequences will not follow it with another shot.
    const TActions actions = mSequences[s].mShots[k].mActions;
    return ExecuteActions(actions);
}

void CSceneManager::UpdateSequences(gfxScene scene, int ms)
{
    (void)scene;
    (void)ms;
    // The size is read again at each pass because the actions of a shot may change the tables. For
    // the same reason s is not used after a call that plays or stops a sequence.
    for (std::uint32_t i = 0; i < mSequences.size(); ++i) {
        const TSequenceInfo& s = mSequences[i];
        if (s.mActiveId == 0) continue;
        if (mGroups.size() == 0 || static_cast<std::uint32_t>(s.mCurrentShot) >= s.mShots.size()) {
            (void)PlayNextShot(static_cast<std::int32_t>(i));
            continue;
        }
        const std::uint32_t g = FindGroup(s.mShots[static_cast<std::uint32_t>(s.mCurrentShot)].mReferenceGroup);
        // Without a reference group there is nothing to wait for, so such shots advance by one at
        // every update.
        if (g >= mGroups.size()) {
            (void)PlayNextShot(static_cast<std::int32_t>(i));
            continue;
        }
        const gfxScnGrp group = mGroups[g].mGroup;
        gfxAnimation reference = group.GetHierarchyAnim();
        // The hierarchy animation times the shot if it has anything queued; otherwise the property
        // animation does.
        if (!reference.IsOk() || reference.GetAnimQueue().IsEmpty()) reference = group.GetPropAnim();
        const anmState state = reference.GetAnimState();
        const bool playing = reference.IsOk() && reference.Get()->GetQueue() && reference.Get()->GetQueue()->GetState();
        if (playing && state.IsFinished()) {
            (void)PlayNextShot(static_cast<std::int32_t>(i));
            continue;
        }
        // An empty queue at this point means the reference did not count as finished but has
        // nothing left to play, so the sequence is stopped rather than advanced.
        if (reference.GetAnimQueue().IsEmpty()) StopSequenceAt(i);
    }
    // The dispatcher runs after all sequences have been stepped, once per update.
    if (mAnimEventDispatcher) mAnimEventDispatcher->Dispatch();
}

void CSceneManager::OnAnimEvent(gfxAnimation anim, const qor::TAnimEvent& event, const dtl::any& payload)
{
    (void)anim;
    (void)event;
    // The payload carries the listener's name, and it alone decides the delivery; a payload of
    // another type is ignored.
    const HStr* name = payload.get<HStr>();
    if (!name) return;
    const std::uint32_t i = FindEventListenerByName(*name);
    if (i >= mEventListeners.size() || mEventListeners[i].mDelegate.empty()) return;
    // The delegate and the name are copied because the listener may change the registrations or
    // release the payload while it runs.
    const TEventDelegate listener = mEventListeners[i].mDelegate;
    const HStr copy = *name;
    listener(copy);
}

} // namespace qor
