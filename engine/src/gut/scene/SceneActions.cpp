// The scene manager's actions: what each kind does when it runs.
#include "gut/scene/CSceneManager.h"

#include "anm/api/anmState.h"
#include "gut/anm/CAnimEventDispatcher.h"

namespace qor {

// Runs the actions in order and stops at the first one that fails. What the earlier actions did is
// not undone.
bool CSceneManager::ExecuteActions(const TActions& actions)
{
    for (const TAction& a : actions)
        if (!ExecuteAction(a)) return false;
    return true;
}

bool CSceneManager::ExecuteAction(const TAction& action)
{
    // The handlers take const references, so the action itself is not changed in spite of the
    // cast.
    TAction& a = const_cast<TAction&>(action);
    // The case numbers are the positions of the types in TAction. Adding or moving a type there
    // means changing the cases to match, since a wrong pairing would ask get for a type the action
    // does not hold.
    switch (action.index()) {
    case 0: return ExecuteSetAnimation(*a.get<TSetAnimation>());
    case 1: return ExecuteStopAnimation(*a.get<TStopAnimation>());
    case 2: return ExecuteSetAnimSpeed(*a.get<TSetAnimSpeed>());
    case 3: return ExecuteLoadGroup(*a.get<TLoadGroup>());
    case 4: return ExecuteUnloadGroup(*a.get<TUnloadGroup>());
    case 5: return ExecuteSetFlags(*a.get<TSetFlags>());
    case 6: return ExecuteSetActiveCamera(*a.get<TSetActiveCamera>());
    case 7: return ExecuteSetTransform(*a.get<TSetTransform>());
    case 8: return ExecuteCustom(*a.get<TCustomAction>());
    default: return false;
    }
}

bool CSceneManager::ExecuteSetAnimation(const TSetAnimation& action)
{
    // Items before a failing one have already taken effect; those after it are not run.
    for (const TSetAnimItem& item : action.mItems)
        if (!ExecuteSetAnimationItem(item)) return false;
    return true;
}

bool CSceneManager::ExecuteStopAnimation(const TStopAnimation& action)
{
    for (const TStopAnimItem& item : action.mItems)
        if (!ExecuteStopAnimationItem(item)) return false;
    return true;
}

bool CSceneManager::ExecuteSetAnimSpeed(const TSetAnimSpeed& action)
{
    for (const TSetAnimSpeedItem& item : action.mItems)
        if (!ExecuteSetAnimSpeedItem(item)) return false;
    return true;
}

bool CSceneManager::ExecuteLoadGroup(const TLoadGroup& action)
{
    for (const HStr& name : action.mGroups)
        if (!ExecuteLoadGroup(name)) return false;
    return true;
}

bool CSceneManager::ExecuteUnloadGroup(const TUnloadGroup& action)
{
    for (const HStr& name : action.mGroups)
        if (!ExecuteUnloadGroup(name)) return false;
    return true;
}

bool CSceneManager::ExecuteSetFlags(const TSetFlags& action)
{
    // The groups share the action's one mask and value set; an unknown or unloaded group ends the
    // loop with false.
    for (const HStr& name : action.mGroups)
        if (!ExecuteSetFlags(name, action.mMask, action.mValues)) return false;
    return true;
}

// The camera name decides the target. With a camera given, the group name only says where that
// camera is searched for.
bool CSceneManager::ExecuteSetAnimationItem(const TSetAnimItem& item)
{
    return item.mCamera == HStr() ? ExecuteSetGroupAnimation(item) : ExecuteSetCameraAnimation(item);
}

bool CSceneManager::ExecuteStopAnimationItem(const TStopAnimItem& item)
{
    return item.mCamera == HStr() ? ExecuteStopGroupAnimation(item) : ExecuteStopCameraAnimation(item);
}

bool CSceneManager::ExecuteSetAnimSpeedItem(const TSetAnimSpeedItem& item)
{
    return item.mCamera == HStr() ? ExecuteSetAnimSpeedGroup(item) : ExecuteSetAnimSpeedCamera(item);
}

// An animation can drive two parts, the hierarchy and the properties, as its own types say. Each
// part that starts gives an id, and the item's events are tied to those ids.
void CSceneManager::StartAnim(gfxAnimation hier, gfxAnimation prop, const TAnimInfo& anim, const TSetAnimItem& item)
{
    // An id of 0 stands for "not started", either because the animation lacks this type or because
    // SetAnimation gave 0.
    const int hierId = (anim.mTypes & kHierarchy) ? hier.SetAnimation(anim.mRes, anim.mSource) : 0;
    const int propId = (anim.mTypes & kProperty) ? prop.SetAnimation(anim.mRes, anim.mSource) : 0;
    if (!mAnimEventDispatcher) return;
    const CAnimEventDispatcher::TCallback callback = dtl::bind_method<&CSceneManager::OnAnimEvent>(this);
    for (const TAnimEvent& e : item.mEvents) {
        // The dispatcher takes a signed time. A value such as 0x80000000 would not fit an int, so
        // anything above 0x7FFFFFFF is held at 0x7FFFFFFF.
        const int time = e.mTime > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(e.mTime);
        // An event is registered for a part only if it asks for that type and the part started.
        // One that asks for both types can be registered twice, once per id. Its name travels
        // along as the payload for OnAnimEvent.
        if ((e.mTypes & kHierarchy) && hierId != 0)
            (void)mAnimEventDispatcher->RegisterOnAnimTime(callback, hier, hierId, time, dtl::any(e.mName));
        if ((e.mTypes & kProperty) && propId != 0)
            (void)mAnimEventDispatcher->RegisterOnAnimTime(callback, prop, propId, time, dtl::any(e.mName));
    }
}

bool CSceneManager::ExecuteSetGroupAnimation(const TSetAnimItem& item)
{
    const std::uint32_t g = FindGroup(item.mGroup);
    const std::uint32_t a = FindAnim(item.mAnim);
    // The names and the animation are checked before the group's state, so a bad animation fails
    // even while the group is not loaded.
    if (g >= mGroups.size() || a >= mAnims.size() || !IsValidAnim(mAnims[a])) return false;
    const gfxScnGrp group = mGroups[g].mGroup;
    // A group that is listed but not loaded counts as success, so the rest of the action list
    // still runs. Nothing is remembered for when it loads.
    if (!group.IsOk()) return true;
    StartAnim(group.GetHierarchyAnim(), group.GetPropAnim(), mAnims[a], item);
    return true;
}

bool CSceneManager::ExecuteSetCameraAnimation(const TSetAnimItem& item)
{
    const gfxScnCam camera = FindCamera(item.mGroup, item.mCamera);
    // Stricter than the group case: a camera that cannot be found fails the action.
    if (!camera.IsOk()) return false;
    const std::uint32_t a = FindAnim(item.mAnim);
    if (a >= mAnims.size() || !IsValidAnim(mAnims[a])) return false;
    StartAnim(camera.GetHierarchyAnim(), camera.GetPropAnim(), mAnims[a], item);
    return true;
}

bool CSceneManager::ExecuteStopGroupAnimation(const TStopAnimItem& item)
{
    const std::uint32_t g = FindGroup(item.mGroup);
    // Nothing can be playing on a group that is unknown or not loaded, so there is nothing to stop
    // and the list goes on.
    if (g >= mGroups.size() || !mGroups[g].mGroup.IsOk()) return true;
    const gfxScnGrp& group = mGroups[g].mGroup;
    if (item.mTypes & kHierarchy) group.GetHierarchyAnim().ReleaseAnimation();
    if (item.mTypes & kProperty) group.GetPropAnim().ReleaseAnimation();
    return true;
}

bool CSceneManager::ExecuteStopCameraAnimation(const TStopAnimItem& item)
{
    const gfxScnCam camera = FindCamera(item.mGroup, item.mCamera);
    // A missing camera is passed over in the same way, although setting an animation on it would
    // fail.
    if (camera.IsOk()) {
        if (item.mTypes & kHierarchy) camera.GetHierarchyAnim().ReleaseAnimation();
        if (item.mTypes & kProperty) camera.GetPropAnim().ReleaseAnimation();
    }
    return true;
}

namespace {

// The speed goes to a state that exists and whose animation has a queue with a state of its own;
// otherwise the call does nothing.
void SetSpeedOf(const gfxAnimation& anim, float speed)
{
    anmState state = anim.GetAnimState();
    if (!state.IsEmpty() && anim.Get()->GetQueue() && anim.Get()->GetQueue()->GetState()) state.SetSpeed(speed);
}

} // namespace

bool CSceneManager::ExecuteSetAnimSpeedGroup(const TSetAnimSpeedItem& item)
{
    const std::uint32_t g = FindGroup(item.mGroup);
    // A speed for an absent group is dropped, not kept for a later load.
    if (g >= mGroups.size() || !mGroups[g].mGroup.IsOk()) return true;
    const gfxScnGrp& group = mGroups[g].mGroup;
    if (item.mTypes & kHierarchy) SetSpeedOf(group.GetHierarchyAnim(), item.mSpeed);
    if (item.mTypes & kProperty) SetSpeedOf(group.GetPropAnim(), item.mSpeed);
    return true;
}

bool CSceneManager::ExecuteSetAnimSpeedCamera(const TSetAnimSpeedItem& item)
{
    const gfxScnCam camera = FindCamera(item.mGroup, item.mCamera);
    if (camera.IsOk()) {
        if (item.mTypes & kHierarchy) SetSpeedOf(camera.GetHierarchyAnim(), item.mSpeed);
        if (item.mTypes & kProperty) SetSpeedOf(camera.GetPropAnim(), item.mSpeed);
    }
    return true;
}

// An empty group name searches the default camera group. Each failure returns false and so ends
// the action list, while the host keeps its present camera.
bool CSceneManager::ExecuteSetActiveCamera(const TSetActiveCamera& action)
{
    const gfxScnGrp group = CameraGroup(action.mGroup);
    if (!group.IsOk()) return false;
    gfxScnCam camera = group.FindCamera(action.mCamera, false);
    if (!camera.IsOk() || !mHost) return false;
    mHost->SetCamera(camera);
    return true;
}

bool CSceneManager::ExecuteSetTransform(const TSetTransform& action)
{
    const std::uint32_t g = FindGroup(action.mGroup);
    // An unknown group fails, but one that is listed and not yet loaded succeeds without effect;
    // the transform is not stored for it.
    if (g >= mGroups.size()) return false;
    if (mGroups[g].mGroup.IsOk()) {
        gfxScnFrame frame = mGroups[g].mGroup.GetFrame();
        frame.SetPosRot(action.mPosition, action.mRotation);
    }
    return true;
}

bool CSceneManager::ExecuteCustom(const TCustomAction& action)
{
    const std::uint32_t i = FindCustomByName(action.mName);
    if (i >= mCustoms.size() || mCustoms[i].mDelegate.empty()) return false;
    // The delegate's own result becomes the action's result, so a custom action can end the list
    // by returning false.
    return mCustoms[i].mDelegate(this);
}

// Undoes a set item. The types come from the animation's table entry, so only the parts that
// StartAnim would have driven are released. What is playing there is not compared with the item's
// animation.
void CSceneManager::StopGroupAnimation(const TSetAnimItem& item)
{
    const std::uint32_t g = FindGroup(item.mGroup);
    const std::uint32_t a = FindAnim(item.mAnim);
    if (g >= mGroups.size() || a >= mAnims.size()) return;
    const gfxScnGrp& group = mGroups[g].mGroup;
    if (!group.IsOk()) return;
    // The pointer is tested before a handle is made from it, so a group without this animation
    // object is passed over.
    if ((mAnims[a].mTypes & kHierarchy) && group.Get()->GetHierarchyAnimPtr())
        gfxAnimation(group.Get()->GetHierarchyAnimPtr()).ReleaseAnimation();
    if ((mAnims[a].mTypes & kProperty) && group.Get()->GetPropAnimPtr())
        gfxAnimation(group.Get()->GetPropAnimPtr()).ReleaseAnimation();
}

void CSceneManager::StopCameraAnimation(const TSetAnimItem& item)
{
    const gfxScnCam camera = FindCamera(item.mGroup, item.mCamera);
    const std::uint32_t a = FindAnim(item.mAnim);
    // The animation must still be in the table, because its types tell which parts to release.
    if (!camera.IsOk() || a >= mAnims.size()) return;
    if ((mAnims[a].mTypes & kHierarchy) && camera.Get()->GetHierarchyAnimPtr())
        gfxAnimation(camera.Get()->GetHierarchyAnimPtr()).ReleaseAnimation();
    if ((mAnims[a].mTypes & kProperty) && camera.Get()->GetPropAnimPtr())
        gfxAnimation(camera.Get()->GetPropAnimPtr()).ReleaseAnimation();
}

void CSceneManager::StopAnimation(const TSetAnimItem& item)
{
    if (!(item.mCamera == HStr())) StopCameraAnimation(item);
    StopGroupAnimation(item);
}

void CSceneManager::StopAnimation(const TSetAnimation& action)
{
    for (const TSetAnimItem& item : action.mItems) StopAnimation(item);
}

// Only the actions that set animations are undone; loads, flags, transforms and the other kinds
// are passed over.
void CSceneManager::StopAllAnimations(const TActions& actions)
{
    for (const TAction& a : actions)
        if (const TSetAnimation* set = const_cast<TAction&>(a).get<TSetAnimation>()) StopAnimation(*set);
}

} // namespace qor
