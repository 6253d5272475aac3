// The scene manager's group loading: preparation on task queues, readiness,
// and the load and unload actions.
#include "gut/scene/CSceneManager.h"

#include "gfx/api/CWorld.h"
#include "res/CResLock.h"

namespace qor {

void CSceneManager::CancelLoader(TGroupInfo& group)
{
    if (!group.mLoader) return;
    gfx::CWorld* world = mHost ? mHost->GetWorld() : nullptr;
    if (world) world->CancelGroupLoader(group.mLoader);
    // The pointer is dropped even when there is no world to cancel it in, so later calls see a
    // group without a loader.
    group.mLoader = nullptr;
}

vynTaskQueue CSceneManager::MakeQueue(const HStr& name)
{
    // Without a host the queue is asked of a default manager. Callers must test the returned queue
    // with IsOk before using it.
    vynQueueManager manager = mHost ? mHost->GetQueueManager() : vynQueueManager();
    return manager.AddQueue(name, vynTaskQueue::eSynchronous, vynQueueManager::eIdle);
}

bool CSceneManager::PrepareLoadGroup(vynTaskQueue& queue, const TLoadGroup& action)
{
    gfx::CWorld* world = mHost ? mHost->GetWorld() : nullptr;
    // Without a world there is nothing to load ahead, which is no error: ExecuteLoadGroup can
    // still create the group from its file when the action runs.
    if (!world) return true;
    for (const HStr& name : action.mGroups) {
        const std::uint32_t i = FindGroup(name);
        // Unknown groups, loaded groups and groups with a pending loader are skipped. A group
        // named by several triggers or shots thus gets a single loader, on the queue of whichever
        // was prepared first.
        if (i >= mGroups.size() || mGroups[i].mGroup.IsOk() || mGroups[i].mLoader) continue;
        const res::CResRef doc = mHost->GetRes(mGroups[i].mFile);
        mGroups[i].mLoader = world->CreateGroupLoader(name, res::CResLock(doc), queue);
        if (!mGroups[i].mLoader) return false;
    }
    return true;
}

// Only load actions have anything to prepare; all other kinds are passed over.
bool CSceneManager::PrepareActions(vynTaskQueue& queue, const TActions& actions)
{
    if (!queue.IsOk()) return false;
    for (const TAction& a : actions)
        if (const TLoadGroup* load = const_cast<TAction&>(a).get<TLoadGroup>())
            if (!PrepareLoadGroup(queue, *load)) return false;
    return true;
}

bool CSceneManager::PrepareTrigger(const HStr& name)
{
    const std::uint32_t t = FindTrigger(name);
    // A valid queue marks the trigger as already prepared, so a repeated call does nothing and
    // succeeds, as does an unknown name.
    if (t >= mTriggers.size() || mTriggers[t].mQueue.IsOk()) return true;
    if (!mHost || !mHost->GetWorld()) return true;
    mTriggers[t].mQueue = MakeQueue(name);
    if (!mTriggers[t].mQueue.IsOk()) return false;
    vynTaskQueue queue = mTriggers[t].mQueue;
    return PrepareActions(queue, mTriggers[t].mActions);
}

bool CSceneManager::PrepareSequence(const HStr& name)
{
    const std::uint32_t s = FindSequence(name);
    if (s >= mSequences.size()) return true;
    if (!mHost || !mHost->GetWorld()) return true;
    // One queue serves all shots of the sequence. It is made anew at each call, while groups that
    // already have a loader are still skipped in PrepareLoadGroup.
    mSequences[s].mQueue = MakeQueue(name);
    // Preparing may not change the tables, but the shots are walked by
    // index so that nothing depends on that.
    for (std::uint32_t shot = 0; shot < mSequences[s].mShots.size(); ++shot) {
        vynTaskQueue queue = mSequences[s].mQueue;
        if (!queue.IsOk()) return false;
        if (!PrepareActions(queue, mSequences[s].mShots[shot].mActions)) return false;
    }
    return true;
}

bool CSceneManager::IsLoadGroupReady(const TLoadGroup& action) const
{
    const gfx::CWorld* world = mHost ? mHost->GetWorld() : nullptr;
    if (!world) return false;
    for (const HStr& name : action.mGroups) {
        const std::uint32_t i = FindGroup(name);
        // A group that is unknown or already loaded does not hold the action back.
        if (i >= mGroups.size() || mGroups[i].mGroup.IsOk()) continue;
        // A known group with neither a scene group nor a loader is not ready, so the answer stays
        // false until something prepares or loads it.
        if (!mGroups[i].mLoader || !world->IsGroupLoaded(mGroups[i].mLoader)) return false;
    }
    return true;
}

// A list without load actions is ready at once, even without a world.
bool CSceneManager::AreActionsReady(const TActions& actions) const
{
    for (const TAction& a : actions)
        if (const TLoadGroup* load = const_cast<TAction&>(a).get<TLoadGroup>())
            if (!IsLoadGroupReady(*load)) return false;
    return true;
}

bool CSceneManager::IsTriggerReady(const HStr& name) const
{
    const std::uint32_t t = FindTrigger(name);
    return t < mTriggers.size() && AreActionsReady(mTriggers[t].mActions);
}

bool CSceneManager::IsSequenceReady(const HStr& name) const
{
    const std::uint32_t s = FindSequence(name);
    if (s >= mSequences.size()) return false;
    // All shots must be ready, not just the first, so that a later shot does not have to wait for
    // its groups during play.
    for (const TShotInfo& shot : mSequences[s].mShots)
        if (!AreActionsReady(shot.mActions)) return false;
    return true;
}

bool CSceneManager::ExecuteLoadGroup(const HStr& name)
{
    const std::uint32_t i = FindGroup(name);
    if (i >= mGroups.size() || !mHost) return false;
    mHost->Garbage();
    TGroupInfo& g = mGroups[i];
    if (!g.mGroup.IsOk()) {
        gfx::CWorld* world = mHost->GetWorld();
        // A prepared group is finished from its loader and added to the scene; otherwise it is
        // created from its file here and now, so preparing is optional.
        if (g.mLoader && world) {
            gfx::CScnGrp* group = world->FinishGroupLoader(g.mLoader);
            // The loader has been handed over by the call above; clearing the pointer keeps
            // CancelLoader from passing it to the world again.
            g.mLoader = nullptr;
            g.mGroup = gfxScnGrp(group);
            mHost->GetScene().AddGroup(g.mGroup);
        } else {
            g.mLoader = nullptr;
            g.mGroup = mHost->GetScene().CreateGroup(name, mHost->GetRes(g.mFile), true);
        }
        // A group the scene could not make is not loaded: the action fails
        // rather than let later actions act on nothing.
        if (!g.mGroup.IsOk()) return false;
    }
    // Also done for a group that was already loaded. Only the low eight bits of the layer count:
    // 259 becomes 3.
    g.mGroup.SetTransparentLayer(static_cast<unsigned char>(g.mLayer & 0xFFu));
    g.mLoader = nullptr;
    mHost->Garbage();
    return true;
}

bool CSceneManager::ExecuteUnloadGroup(const HStr& name)
{
    const std::uint32_t i = FindGroup(name);
    if (i >= mGroups.size()) return false;
    // A pending loader is cancelled first, so a group can be unloaded between preparing and
    // loading. Unloading a group that is not loaded succeeds; only an unknown name fails.
    CancelLoader(mGroups[i]);
    if (mGroups[i].mGroup.IsOk()) {
        // The group leaves the scene while the handle still refers to it; after Reset there would
        // be nothing to remove.
        mGroups[i].mGroup.RemoveFromScene();
        mGroups[i].mGroup.Reset();
    }
    return true;
}

} // namespace qor
