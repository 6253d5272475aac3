// Reading action lists, and the builders that append actions with the merge
// rule: consecutive items of one kind gather into one action.
#include "gut/scene/CSceneManager.h"

#include "gut/gutGID.h"
#include "gut/scene/SceneNames.h"

namespace qor {

namespace {

using HStr = CSceneManager::HStr;

// Anything that is not an id, a missing value included, reads as the empty name, which the item
// readers treat as "not given".
HStr IdOrEmpty(const res::CResLock& lock) { return lock.GetType() == res::eId ? lock.AsStrId(HStr()) : HStr(); }
bool IsOnePairDict(const res::CResLock& lock) { return lock.GetType() == res::eDict && lock.GetCount() == 1; }

// The last action when it holds a `T`, else a new empty `T` appended; null
// when the list cannot grow.
template <class T> T* LastOrNew(CSceneManager::TActions& actions)
{
    // Only the last action is looked at, which keeps the order of execution. Two animation items,
    // a group load and a third animation item give three actions holding 2, 1 and 1 items.
    if (!actions.empty())
        if (T* last = actions.back().template get<T>()) return last;
    if (!actions.push_back(CSceneManager::TAction(T()))) return nullptr;
    return actions.back().template get<T>();
}

// One item, or an array of items read one by one.
template <class F> bool ItemOrList(CSceneManager::TActions& actions, const res::CResLock& value, F item)
{
    if (value.IsEmpty()) return false;
    if (value.GetType() != res::eArray) return value.GetType() == res::eDict && item(actions, value);
    // Stops at the first bad item. Items read before it have already been added and stay in the
    // list, so a caller that gets false holds a partial result.
    for (std::uint32_t i = 0; i < value.GetCount(); ++i)
        if (!item(actions, value.ArrayVal(i))) return false;
    return true;
}

// Takes either a dict with one id under Group or an array of plain ids. The builder is a template
// argument, so loading and unloading share this one reader.
template <void (*Add)(CSceneManager::TActions&, const HStr&)>
bool ParseGroupList(CSceneManager::TActions& actions, const res::CResLock& value)
{
    if (value.IsEmpty()) return false;
    if (value.GetType() != res::eArray) {
        const res::CResLock group = value(gid_Group);
        if (value.GetType() != res::eDict || group.GetType() != res::eId) return false;
        Add(actions, group.AsStrId(HStr()));
        return true;
    }
    for (std::uint32_t i = 0; i < value.GetCount(); ++i) {
        const res::CResLock e = value.ArrayVal(i);
        if (e.GetType() != res::eId) return false;
        Add(actions, e.AsStrId(HStr()));
    }
    return true;
}

} // namespace

// Reads an array of one-pair dicts, where the key names the kind of action and the value holds its
// data. A missing list is valid and adds nothing. On false, the actions read before the bad entry
// remain in the list.
bool CSceneManager::ParseActions(TActions& actions, const res::CResLock& list)
{
    if (list.IsEmpty()) return true;
    if (list.GetType() != res::eArray) return false;
    using TParseFn = bool (*)(TActions&, const res::CResLock&);
    struct TKind {
        const TGutGid& mKey;
        TParseFn mFn;
    };
    // A kind and its List form share one reader, because the readers go by the type of the value
    // and not by the key. A single item under a List key is therefore accepted, and so is an array
    // of animation items under SetAnimation.
    static const TKind kinds[] = {
        {gid_SetAnimation, &ParseSetAnimation},
        {gid_SetAnimationList, &ParseSetAnimation},
        {gid_StopAnimation, &ParseStopAnimation},
        {gid_SetAnimSpeed, &ParseSetAnimSpeed},
        {gid_LoadGroup, &ParseLoadGroup},
        {gid_LoadGroupList, &ParseLoadGroup},
        {gid_UnloadGroup, &ParseUnloadGroup},
        {gid_UnloadGroupList, &ParseUnloadGroup},
        {gid_SetFlags, &ParseSetFlags},
        {gid_SetFlagsList, &ParseSetFlags},
        {gid_SetActiveCamera, &ParseSetActiveCamera},
        {gid_SetTransform, &ParseSetTransform},
        {gid_CustomAction, &ParseCustomAction},
    };
    for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
        const res::CResLock entry = list.ArrayVal(i);
        // One pair per entry keeps the order of actions in the array, where it is explicit, and
        // not in the order of a dict's keys.
        if (!IsOnePairDict(entry)) return false;
        const res::CResLock key = entry.DictKey(0);
        if (key.GetType() != res::eId) return false;
        const HStr name = key.AsStrId(HStr());
        TParseFn fn = nullptr;
        for (const TKind& k : kinds)
            if (name == k.mKey) {
                fn = k.mFn;
                break;
            }
        // An unknown kind fails the whole list; it is not skipped.
        if (!fn || !fn(actions, entry.DictVal(0))) return false;
    }
    return true;
}

bool CSceneManager::ParseSetAnimation(TActions& actions, const res::CResLock& value)
{
    return ItemOrList(actions, value, &ParseSetAnimationItem);
}

bool CSceneManager::ParseStopAnimation(TActions& actions, const res::CResLock& value)
{
    return ItemOrList(actions, value, &ParseStopAnimationItem);
}

bool CSceneManager::ParseSetAnimSpeed(TActions& actions, const res::CResLock& value)
{
    return ItemOrList(actions, value, &ParseSetAnimSpeedItem);
}

// An item needs an animation and at least one target, a group or a camera. When both are given,
// the camera is the target and the group says where to look for it.
bool CSceneManager::ParseSetAnimationItem(TActions& actions, const res::CResLock& item)
{
    if (item.GetType() != res::eDict) return false;
    const HStr camera = IdOrEmpty(item(gid_Camera));
    const HStr group = IdOrEmpty(item(gid_Group));
    const res::CResLock anim = item(gid_Anim);
    if (anim.GetType() != res::eId || (scenenames::IsEmptyName(group) && scenenames::IsEmptyName(camera))) return false;
    AddSetAnimation(actions, anim.AsStrId(HStr()), group, camera);
    // The builder returns nothing, so the item is fetched back from the end of the list to receive
    // its events. This relies on AddSetAnimation appending to the last action, and the check below
    // covers a list that could not grow.
    TSetAnimation* set = actions.empty() ? nullptr : actions.back().get<TSetAnimation>();
    if (!set || set->mItems.empty()) return false;
    return ParseAnimEventList(set->mItems.back().mEvents, item(gid_Events));
}

bool CSceneManager::ParseAnimEventList(dtl::vector<TAnimEvent>& events, const res::CResLock& list)
{
    // Events are optional: an item without them is complete.
    if (list.IsEmpty()) return true;
    if (list.GetType() != res::eArray) return false;
    for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
        const res::CResLock e = list.ArrayVal(i);
        if (!IsOnePairDict(e) || !ParseAnimEvent(events, e)) return false;
    }
    return true;
}

// The only event read is a pair keyed OnAnimTime, whose value is a dict with Time, Name and Types.
// Any other key is refused.
bool CSceneManager::ParseAnimEvent(dtl::vector<TAnimEvent>& events, const res::CResLock& entry)
{
    const res::CResLock key = entry.DictKey(0);
    if (!IsOnePairDict(entry) || key.GetType() != res::eId || !(key.AsStrId(HStr()) == gid_OnAnimTime)) return false;
    const res::CResLock value = entry.DictVal(0);
    if (value.GetType() != res::eDict) return false;
    const res::CResLock time = value(gid_Time);
    const res::CResLock name = value(gid_Name);
    // The time must be an integer, signed or unsigned, with a count of zero; a real is refused.
    if ((time.GetType() != res::eUnsigned && time.GetType() != res::eInt) || time.GetCount() != 0) return false;
    if (name.GetType() != res::eId) return false;
    TAnimEvent e;
    // The time is kept unsigned here. StartAnim caps it to the int range when the event is
    // registered.
    e.mTime = time.AsUnsigned(0);
    e.mName = name.AsStrId(HStr());
    // The types are read before the push, so an event whose types are refused never enters the
    // list.
    if (!ParseAnimType(e.mTypes, value(gid_Types))) return false;
    return events.push_back(e);
}

bool CSceneManager::ParseStopAnimationItem(TActions& actions, const res::CResLock& item)
{
    if (item.GetType() != res::eDict) return false;
    const HStr camera = IdOrEmpty(item(gid_Camera));
    const HStr group = IdOrEmpty(item(gid_Group));
    // A target is required here as well; an item that names neither a group nor a camera is
    // refused and does not mean "stop everything".
    if (scenenames::IsEmptyName(group) && scenenames::IsEmptyName(camera)) return false;
    std::uint32_t types = 0;
    if (!ParseAnimType(types, item(gid_Types))) return false;
    AddStopAnimation(actions, group, camera, types);
    return true;
}

bool CSceneManager::ParseSetAnimSpeedItem(TActions& actions, const res::CResLock& item)
{
    if (item.GetType() != res::eDict) return false;
    const HStr camera = IdOrEmpty(item(gid_Camera));
    const HStr group = IdOrEmpty(item(gid_Group));
    const res::CResLock speed = item(gid_Speed);
    // Only a real: an integer here is more likely a slip than a speed.
    if (speed.GetType() != res::eFloat || speed.GetCount() != 0) return false;
    if (scenenames::IsEmptyName(group) && scenenames::IsEmptyName(camera)) return false;
    // The types are a bit mask that is tested against kHierarchy and kProperty when the action
    // runs, so one item can address both parts.
    std::uint32_t types = 0;
    if (!ParseAnimType(types, item(gid_Types))) return false;
    AddSetAnimSpeed(actions, group, camera, types, speed.AsFloat(0.0f));
    return true;
}

bool CSceneManager::ParseLoadGroup(TActions& actions, const res::CResLock& value)
{
    return ParseGroupList<&CSceneManager::AddLoadGroup>(actions, value);
}

bool CSceneManager::ParseUnloadGroup(TActions& actions, const res::CResLock& value)
{
    return ParseGroupList<&CSceneManager::AddUnloadGroup>(actions, value);
}

// Reads one set of flags and applies it to one group or to an array of groups. The flags are
// gathered first, so every group named gets the same mask and values.
bool CSceneManager::ParseSetFlags(TActions& actions, const res::CResLock& value)
{
    if (value.GetType() != res::eDict) return false;
    const res::CResLock group = value(gid_Group);
    const res::CResLock flags = value(gid_Flags);
    if (group.IsEmpty() || flags.GetType() != res::eDict) return false;
    std::uint32_t mask = 0;
    std::uint32_t values = 0;
    for (std::uint32_t i = 0; i < flags.GetCount(); ++i) {
        const std::uint32_t index = GetFlagIndex(flags.DictKey(i).AsStrId(HStr()));
        // The mask records that a flag was mentioned, and values records its state. Flag 0 set to
        // 1 and flag 2 set to 0 give mask 5 and values 1; flags not mentioned stay out of the mask
        // and are left as they are.
        mask |= 1u << index;
        values |= (flags.DictVal(i).AsUnsigned(0) != 0 ? 1u : 0u) << index;
    }
    if (group.GetType() != res::eArray) {
        if (group.GetType() != res::eId) return false;
        return AddSetFlags(actions, group.AsStrId(HStr()), mask, values);
    }
    // Since mask and values do not change in this loop, AddSetFlags merges the names: an array of
    // three groups ends up in one action.
    for (std::uint32_t i = 0; i < group.GetCount(); ++i) {
        const res::CResLock e = group.ArrayVal(i);
        if (e.GetType() != res::eId || !AddSetFlags(actions, e.AsStrId(HStr()), mask, values)) return false;
    }
    return true;
}

bool CSceneManager::ParseSetActiveCamera(TActions& actions, const res::CResLock& value)
{
    if (value.GetType() != res::eDict) return false;
    const res::CResLock camera = value(gid_Camera);
    const res::CResLock group = value(gid_Group);
    // The group may be left out, but if present it has to be an id. Left out, it becomes the empty
    // name, which CameraGroup turns into the default camera group.
    if (camera.GetType() != res::eId || (!group.IsEmpty() && group.GetType() != res::eId)) return false;
    TSetActiveCamera a;
    a.mCamera = camera.AsStrId(HStr());
    a.mGroup = IdOrEmpty(group);
    return actions.push_back(TAction(a));
}

// At least one of position and rotation must be given. The other keeps the default of
// TSetTransform, and both are passed on when the action runs.
bool CSceneManager::ParseSetTransform(TActions& actions, const res::CResLock& value)
{
    if (value.GetType() != res::eDict) return false;
    const res::CResLock group = value(gid_Group);
    const res::CResLock position = value(gid_Position);
    const res::CResLock rotation = value(gid_Rotation);
    if (group.GetType() != res::eId || (position.IsEmpty() && rotation.IsEmpty())) return false;
    TSetTransform a;
    a.mGroup = group.AsStrId(HStr());
    if (!position.IsEmpty()) {
        // Exactly three entries are required, so a short or long array fails before any element is
        // read.
        if (position.GetType() != res::eArray || position.GetCount() != 3) return false;
        a.mPosition = GVec3<float>(position.ArrayVal(0).AsFloat(0.0f), position.ArrayVal(1).AsFloat(0.0f),
                                   position.ArrayVal(2).AsFloat(0.0f));
    }
    if (!rotation.IsEmpty()) {
        // Exactly four entries, passed to the quaternion in the order of the document.
        if (rotation.GetType() != res::eArray || rotation.GetCount() != 4) return false;
        a.mRotation =
            numeric::TQuaternion<float>(rotation.ArrayVal(0).AsFloat(0.0f), rotation.ArrayVal(1).AsFloat(0.0f),
                                        rotation.ArrayVal(2).AsFloat(0.0f), rotation.ArrayVal(3).AsFloat(0.0f));
    }
    return actions.push_back(TAction(a));
}

// The name is not looked up here. ExecuteCustom searches for it when the action runs, so the
// delegate may be registered after the list was read.
bool CSceneManager::ParseCustomAction(TActions& actions, const res::CResLock& value)
{
    if (value.GetType() != res::eDict) return false;
    const res::CResLock name = value(gid_Name);
    if (name.GetType() != res::eId) return false;
    TCustomAction a;
    a.mName = name.AsStrId(HStr());
    return actions.push_back(TAction(a));
}

void CSceneManager::AddSetAnimation(TActions& actions, const HStr& anim, const HStr& group, const HStr& camera)
{
    TSetAnimItem item;
    item.mGroup = group;
    item.mCamera = camera;
    item.mAnim = anim;
    // The new item always goes to the end of the last action, where ParseSetAnimationItem looks
    // for it to add the events.
    if (TSetAnimation* a = LastOrNew<TSetAnimation>(actions)) (void)a->mItems.push_back(item);
}

void CSceneManager::AddStopAnimation(TActions& actions, const HStr& group, const HStr& camera, std::uint32_t types)
{
    TStopAnimItem item;
    item.mGroup = group;
    item.mCamera = camera;
    item.mTypes = types;
    // Items with different types can share one action, because each item carries its own mask.
    if (TStopAnimation* a = LastOrNew<TStopAnimation>(actions)) (void)a->mItems.push_back(item);
}

void CSceneManager::AddSetAnimSpeed(TActions& actions, const HStr& group, const HStr& camera, std::uint32_t types,
                                    float speed)
{
    TSetAnimSpeedItem item;
    item.mGroup = group;
    item.mCamera = camera;
    item.mSpeed = speed;
    item.mTypes = types;
    // Speed is stored per item too, so items with different speeds still merge.
    if (TSetAnimSpeed* a = LastOrNew<TSetAnimSpeed>(actions)) (void)a->mItems.push_back(item);
}

void CSceneManager::AddLoadGroup(TActions& actions, const HStr& group)
{
    // Load actions merge only with a load directly before them; an unload in between starts a new
    // action, which keeps loads and unloads in the written order.
    if (TLoadGroup* a = LastOrNew<TLoadGroup>(actions)) (void)a->mGroups.push_back(group);
}

void CSceneManager::AddUnloadGroup(TActions& actions, const HStr& group)
{
    if (TUnloadGroup* a = LastOrNew<TUnloadGroup>(actions)) (void)a->mGroups.push_back(group);
}

// Does not use LastOrNew, because mask and values belong to the whole action and must match before
// a group can join. If A is switched on and then B and C are switched off, the result is two
// actions: one for A, one for B and C.
bool CSceneManager::AddSetFlags(TActions& actions, const HStr& group, std::uint32_t mask, std::uint32_t values)
{
    TSetFlags* last = actions.empty() ? nullptr : actions.back().get<TSetFlags>();
    if (!last || last->mMask != mask || last->mValues != values) {
        TSetFlags a;
        a.mMask = mask;
        a.mValues = values;
        if (!actions.push_back(TAction(a))) return true;
        last = actions.back().get<TSetFlags>();
    }
    (void)last->mGroups.push_back(group);
    return true;
}

} // namespace qor
