// Inspection bindings of scene actions, their items and their events.
#include "gut/scene/dbg/ActionBinder.h"

#include "BinderKit.h"

namespace qor {

using namespace scenedbg;
using SM = CSceneManager;
using TEvents = dtl::vector<SM::TAnimEvent>;

namespace {

// Lets an inspector read scene actions, add animation events, and remove or run actions. The typed
// getters match the bound address by type id and write entries to the table, and a wrong type or a
// null object adds nothing yet still returns true. Animation actions show their items as bound
// sub-objects, which have getters of their own and lead on to the event list and its events.
// Getters leave the manager alone, while DoAnimEventListAction and DoGenericAction change it,
// after looking the address up in its lists. DefaultSceneActionBindings ties these functions to
// type ids.
const TConstName kAnimation("Animation");
const TConstName kCamera("Camera");
const TConstName kGroup("Group");
const TConstName kName("Name");
const TConstName kCameraAnimation("Camera animation");
const TConstName kGroupAnimation("Group animation");
const TConstName kHierarchyAnimation("Hierarchy animation");
const TConstName kPropertyAnimation("Property animation");
const TConstName kAddEvent("Add event");
const TConstName kExecute("Execute");

// The type id must match exactly, so a getter handed another kind adds nothing. A null object of
// the right type also comes out as null, so callers need to test only the result before reading
// through it.
template <class T> const T* As(dtl::TTypeId type, const void* object)
{
    return type == dtl::TypeId<T>() ? static_cast<const T*>(object) : nullptr;
}

// Both entries are added whatever the mask holds: with only the kHierarchy bit set they read true
// then false, and a mask of 0 gives two false entries.
void AddTypes(CPropTable& out, std::uint32_t types)
{
    (void)out.Add(kHierarchyAnimation, (types & SM::kHierarchy) != 0);
    (void)out.Add(kPropertyAnimation, (types & SM::kProperty) != 0);
}

// An empty name means that the target is not set, so it gets no entry instead of a blank one.
void AddNameIfSet(CPropTable& out, const HStr& key, const HStr& name)
{
    if (!IsEmptyName(name)) (void)out.Add(key, name);
}

// An item of the three animation kinds, shown by what it animates.
template <class TItem> void AddItem(CPropTable& out, const TItem& item)
{
    // The camera wins when both names are set, and an item with neither gets no entry. The item is
    // bound as constant, without a mutable pointer, so opening it gives no way to write to it.
    if (!IsEmptyName(item.mCamera))
        (void)out.Add(kCameraAnimation, Bound(&item, true));
    else if (!IsEmptyName(item.mGroup))
        (void)out.Add(kGroupAnimation, Bound(&item, true));
}

void AddGroups(CPropTable& out, const dtl::vector<HStr>& groups)
{
    // All names go under the same key, so a reader can tell the entries apart only by value or
    // position.
    for (const HStr& g : groups) (void)out.Add(kGroup, g);
}

// The kind-specific slots of the kinds that offer no action of their own.
bool NoActions(dtl::TTypeId, CPropTable&, const void*) { return true; }
bool NoAction(dtl::TTypeId, const CPropTable&, void*, const vyn::TBindName&) { return true; }

} // namespace

// For each item the animation name comes first and its target directly after it, so the pairing
// rests on the order of the entries. An item without camera and group leaves its name unpaired.
bool CActionBinder::GetSetAnimationProperties(TType type, CPropTable& out, const void* object)
{
    if (const auto* a = As<SM::TSetAnimation>(type, object))
        for (const SM::TSetAnimItem& item : a->mItems) {
            (void)out.Add(kAnimation, item.mAnim);
            AddItem(out, item);
        }
    return true;
}

// AddItem skips items that name neither camera nor group, so the table can hold fewer entries than
// mItems has elements.
bool CActionBinder::GetStopAnimationProperties(TType type, CPropTable& out, const void* object)
{
    if (const auto* a = As<SM::TStopAnimation>(type, object))
        for (const SM::TStopAnimItem& item : a->mItems) AddItem(out, item);
    return true;
}

bool CActionBinder::GetSetAnimSpeedProperties(TType type, CPropTable& out, const void* object)
{
    if (const auto* a = As<SM::TSetAnimSpeed>(type, object))
        for (const SM::TSetAnimSpeedItem& item : a->mItems) AddItem(out, item);
    return true;
}

// Answers for an item that AddItem bound, and shows both names where AddItem picks one. The event
// list is bound in place, not copied, because IsEventListOf later recognises it by its address.
bool CActionBinder::GetSetAnimItemProperties(TType type, CPropTable& out, const void* object)
{
    if (const auto* item = As<SM::TSetAnimItem>(type, object)) {
        (void)out.Add(kAnimation, item->mAnim);
        AddNameIfSet(out, kCamera, item->mCamera);
        AddNameIfSet(out, kGroup, item->mGroup);
        // Mutable, so that "Add event" runs on the list of a constant item.
        (void)out.Add(HStr("Events"), Bound(&item->mEvents));
    }
    return true;
}

bool CActionBinder::GetStopAnimationItemProperties(TType type, CPropTable& out, const void* object)
{
    if (const auto* item = As<SM::TStopAnimItem>(type, object)) {
        AddNameIfSet(out, kCamera, item->mCamera);
        AddNameIfSet(out, kGroup, item->mGroup);
        AddTypes(out, item->mTypes);
    }
    return true;
}

bool CActionBinder::GetSetAnimSpeedItemProperties(TType type, CPropTable& out, const void* object)
{
    if (const auto* item = As<SM::TSetAnimSpeedItem>(type, object)) {
        AddNameIfSet(out, kCamera, item->mCamera);
        AddNameIfSet(out, kGroup, item->mGroup);
        (void)out.Add(HStr("Speed"), item->mSpeed);
        AddTypes(out, item->mTypes);
    }
    return true;
}

// The time goes out as an int, the same type in which "Add event" takes its "Time" parameter.
bool CActionBinder::GetAnimEventProperties(TType type, CPropTable& out, const void* object)
{
    if (const auto* e = As<SM::TAnimEvent>(type, object)) {
        (void)out.Add(kName, e->mName);
        (void)out.Add(HStr("Time"), static_cast<int>(e->mTime));
        AddTypes(out, e->mTypes);
    }
    return true;
}

// Single events are bound as constant and share one key. New events come in through the list's own
// action, not through these entries.
bool CActionBinder::GetAnimEventListProperties(TType type, CPropTable& out, const void* object)
{
    if (const auto* events = As<TEvents>(type, object))
        for (const SM::TAnimEvent& e : *events) (void)out.Add(HStr("On animation time"), Bound(&e, true));
    return true;
}

bool CActionBinder::GetLoadGroupProperties(TType type, CPropTable& out, const void* object)
{
    if (const auto* a = As<SM::TLoadGroup>(type, object)) AddGroups(out, a->mGroups);
    return true;
}

bool CActionBinder::GetUnloadGroupProperties(TType type, CPropTable& out, const void* object)
{
    if (const auto* a = As<SM::TUnloadGroup>(type, object)) AddGroups(out, a->mGroups);
    return true;
}

bool CActionBinder::GetSetFlagsProperties(TType type, CPropTable& out, const void* object)
{
    if (const auto* a = As<SM::TSetFlags>(type, object)) {
        // Only flags inside the mask are listed, which keeps "switched off" apart from "left
        // alone". If bits 0 and 1 are in the mask and only bit 0 is in the values, flag 0 shows
        // true, flag 1 shows false and the others get no entry.
        for (std::uint32_t f = 0; f < SM::eFlagCount; ++f)
            if (a->mMask & (1u << f)) (void)out.Add(SM::GetFlagName(f), (a->mValues & (1u << f)) != 0);
        AddGroups(out, a->mGroups);
    }
    return true;
}

// The group is optional and shown only when named, while the camera entry is added even if its
// name is empty.
bool CActionBinder::GetSetActiveCameraProperties(TType type, CPropTable& out, const void* object)
{
    if (const auto* a = As<SM::TSetActiveCamera>(type, object)) {
        AddNameIfSet(out, kGroup, a->mGroup);
        (void)out.Add(kCamera, a->mCamera);
    }
    return true;
}

bool CActionBinder::GetSetTransformProperties(TType type, CPropTable& out, const void* object)
{
    if (const auto* a = As<SM::TSetTransform>(type, object)) {
        (void)out.Add(kGroup, a->mGroup);
        (void)out.Add(HStr("Position"), a->mPosition);
        (void)out.Add(HStr("Rotation"), a->mRotation);
    }
    return true;
}

bool CActionBinder::GetCustomActionProperties(TType type, CPropTable& out, const void* object)
{
    if (const auto* a = As<SM::TCustomAction>(type, object)) (void)out.Add(kName, a->mName);
    return true;
}

// DoAnimEventListAction reads these entries by position: 0 name, 1 time, 2 hierarchy, 3 property.
// Moving or inserting an entry here means changing the indices there.
bool CActionBinder::GetAnimEventListActions(TType type, CPropTable& out, const void* object)
{
    if (!As<TEvents>(type, object)) return true;
    CPropTable add;
    (void)add.Add(kName, HStr());
    (void)add.Add(HStr("Time"), 0);
    (void)add.Add(HStr("Hierarchy anim"), true);
    (void)add.Add(HStr("Property anim"), true);
    AddAction(out, kAddEvent, add);
    return true;
}

// Appending can move the whole list to new storage, after which addresses bound earlier to its
// single events no longer hold.
bool CActionBinder::DoAnimEventListAction(TType type, const CPropTable& parameters, void* object, const TName& action)
{
    if (type != dtl::TypeId<TEvents>() || !object || !(action == kAddEvent)) return true;
    // Only an event list the running manager holds.
    CSceneManager* scenes = SceneService();
    // The list is recognised by address alone, so nothing is read through `object` before this
    // test. The cast and the append below rely on it.
    if (!scenes || !IsEventListOf(*scenes, object)) return true;
    SM::TAnimEvent e;
    e.mName = ParamName(parameters, 0);
    e.mTime = static_cast<std::uint32_t>(Param<int>(parameters, 1, 0));
    // Each flag adds its own bit: true and false give kHierarchy alone. A table holding just a
    // name gives false for both, so the event ends up with no type bits.
    e.mTypes = (ParamBool(parameters, 2) ? SM::kHierarchy : 0u) | (ParamBool(parameters, 3) ? SM::kProperty : 0u);
    (void)static_cast<TEvents*>(object)->push_back(e);
    return true;
}

// The type is ignored because the same two entries suit each kind this is registered for.
bool CActionBinder::GetGenericActions(TType, CPropTable& out, const void* object)
{
    if (!object) return true;
    AddAction(out, kRemove);
    AddAction(out, kExecute);
    return true;
}

// The binding is registered under the kind's type, yet the address is looked up and cast as a
// whole TAction. The kind must therefore start at the same address as its TAction; any other
// address fails the look-up and nothing happens.
bool CActionBinder::DoGenericAction(TType, const CPropTable&, void* object, const TName& action)
{
    CSceneManager* scenes = SceneService();
    if (!scenes || !object) return true;
    // The action must still be an element of one of the manager's lists.
    SM::TActions* list = FindListOfAction(*scenes, object);
    if (!list) return true;
    // Erasing moves the later actions down, so `object` then points at another action or at the
    // end of the list and must not be used again.
    if (action == kRemove) {
        list->erase(list->begin() + IndexOf(*list, object));
    } else if (action == kExecute) {
        // The action may change the lists it lives in: run a copy.
        const SM::TAction copy = *static_cast<const SM::TAction*>(object);
        (void)scenes->ExecuteAction(copy);
    }
    return true;
}

namespace {

template <class T, TGetFn* Props, TGetFn* Actions = nullptr, TDoFn* Do = nullptr> bool One(bool add, bool& ok)
{
    // Register stands before `ok` so that it runs even after an earlier failure. With the operands
    // swapped, one failed binding would skip all later ones. Once false, `ok` stays false.
    ok = Register<T>(add, Holder<Props, Actions, Do>()) && ok;
    return ok;
}

} // namespace

// The same calls serve both directions: with `add` false, holders built from the same functions go
// to RemoveBind. The result is true only if each registration succeeded.
bool DefaultSceneActionBindings(bool add)
{
    using B = CActionBinder;
    bool ok = true;
    One<SM::TSetAnimation, &B::GetSetAnimationProperties, &NoActions, &NoAction>(add, ok);
    One<SM::TStopAnimation, &B::GetStopAnimationProperties>(add, ok);
    One<SM::TStopAnimItem, &B::GetStopAnimationItemProperties>(add, ok);
    One<SM::TSetAnimSpeed, &B::GetSetAnimSpeedProperties>(add, ok);
    One<SM::TSetAnimItem, &B::GetSetAnimItemProperties>(add, ok);
    One<SM::TSetAnimSpeedItem, &B::GetSetAnimSpeedItemProperties>(add, ok);
    One<SM::TAnimEvent, &B::GetAnimEventProperties>(add, ok);
    // Of the types bound here, the event list alone has an action of its own beside the generic
    // pair.
    One<TEvents, &B::GetAnimEventListProperties, &B::GetAnimEventListActions, &B::DoAnimEventListAction>(add, ok);
    One<SM::TLoadGroup, &B::GetLoadGroupProperties, &NoActions, &NoAction>(add, ok);
    One<SM::TUnloadGroup, &B::GetUnloadGroupProperties, &NoActions, &NoAction>(add, ok);
    One<SM::TSetFlags, &B::GetSetFlagsProperties, &NoActions, &NoAction>(add, ok);
    One<SM::TSetActiveCamera, &B::GetSetActiveCameraProperties, &NoActions, &NoAction>(add, ok);
    One<SM::TCustomAction, &B::GetCustomActionProperties, &NoActions, &NoAction>(add, ok);
    One<SM::TSetTransform, &B::GetSetTransformProperties>(add, ok);
    // Every kind also offers "Remove" and "Execute", after its own actions.
    constexpr TGetFn* kGeneric = &B::GetGenericActions;
    constexpr TDoFn* kDoGeneric = &B::DoGenericAction;
    // Items, events and event lists stay out of this second set, because DoGenericAction finds
    // only whole actions that are elements of a trigger's or shot's list.
    One<SM::TSetAnimation, nullptr, kGeneric, kDoGeneric>(add, ok);
    One<SM::TStopAnimation, nullptr, kGeneric, kDoGeneric>(add, ok);
    One<SM::TSetAnimSpeed, nullptr, kGeneric, kDoGeneric>(add, ok);
    One<SM::TLoadGroup, nullptr, kGeneric, kDoGeneric>(add, ok);
    One<SM::TUnloadGroup, nullptr, kGeneric, kDoGeneric>(add, ok);
    One<SM::TSetFlags, nullptr, kGeneric, kDoGeneric>(add, ok);
    One<SM::TSetActiveCamera, nullptr, kGeneric, kDoGeneric>(add, ok);
    One<SM::TCustomAction, nullptr, kGeneric, kDoGeneric>(add, ok);
    One<SM::TSetTransform, nullptr, kGeneric, kDoGeneric>(add, ok);
    return ok;
}

} // namespace qor
