// Inspection bindings of triggers and action lists.
#include "gut/scene/dbg/TriggerBinder.h"

#include "BinderKit.h"

namespace qor {

using namespace scenedbg;
using SM = CSceneManager;
using TTriggers = dtl::vector<SM::TTriggerInfo>;

namespace {

// GetListActions and GetActionActions offer these names, and the matching Do methods compare
// against the same constants.
const TConstName kAddTrigger("Add trigger");
const TConstName kSend("Send");
const TConstName kAddSetAnimation("Add set animation");
const TConstName kAddLoadGroup("Add load group");
const TConstName kAddUnloadGroup("Add unload group");
const TConstName kAddSetActiveCamera("Add set active camera");
const TConstName kAddSetTransform("Add set transform");
const TConstName kAddCustom("Add custom");

// The five flag actions, in listing order, with their flag bit.
struct TFlagAction {
    // Serves both as the label shown and as the key that DoActionAction compares with.
    const char* mName;
    std::uint32_t mMask;
};
// Each mask is a single bit, shifted by the flag's enum value: a flag numbered 3 would give 1u <<
// 3 = 8. A further flag action needs only a new row, as listing and execution both loop over this
// table.
constexpr TFlagAction kFlagActions[] = {
    {"Add enabled", 1u << SM::eEnabled},
    {"Add visible", 1u << SM::eVisible},
    {"Add cullable", 1u << SM::eCullable},
    {"Add shadow cast", 1u << SM::eShadowCast},
    {"Add shadow receiver", 1u << SM::eShadowRecv},
};

// Declared without a general body on purpose of use: a kind of action that is visited but has no
// specialisation below fails to link instead of showing up without a label.
template <class TKind> const char* LabelOf();
template <> const char* LabelOf<SM::TSetAnimation>() { return "Set animation"; }
template <> const char* LabelOf<SM::TStopAnimation>() { return "Stop animation"; }
template <> const char* LabelOf<SM::TSetAnimSpeed>() { return "Set animation speed"; }
template <> const char* LabelOf<SM::TLoadGroup>() { return "Load group"; }
template <> const char* LabelOf<SM::TUnloadGroup>() { return "Unload group"; }
template <> const char* LabelOf<SM::TSetFlags>() { return "Set flags"; }
template <> const char* LabelOf<SM::TSetActiveCamera>() { return "Set active camera"; }
template <> const char* LabelOf<SM::TSetTransform>() { return "Set transform"; }
template <> const char* LabelOf<SM::TCustomAction>() { return "Custom action"; }

// Builds a parameter table of empty names. The order of `names` fixes the positions by which the
// Do methods read the values back.
CPropTable Names(std::initializer_list<const char*> names)
{
    CPropTable t;
    for (const char* n : names) (void)t.Add(HStr(n), HStr());
    return t;
}

} // namespace

// Called through visit with the concrete kind of the action, so the label is chosen at compile
// time from TKind and no switch over the kinds is needed.
template <class TKind> bool CTriggerBinder::TGetActionProperties::operator()(const TKind& action) const
{
    // The variant's payload starts at the action's own address.
    (void)mOut.Add(HStr(LabelOf<TKind>()), Bound(&action));
    return true;
}

bool CTriggerBinder::GetListProperties(TType type, CPropTable& out, const void* object)
{
    return ListRecords<SM::TTriggerInfo>(type, out, object);
}

bool CTriggerBinder::GetListActions(TType type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<TTriggers>() || !object) return true;
    AddAction(out, kAddTrigger, Names({"Name"}));
    (void)out.Add(HStr("Category"), HStr("Triggers"));
    // Each trigger is also an action under its own name; DoListAction sends the trigger when that
    // action is chosen.
    for (const SM::TTriggerInfo& t : *static_cast<const TTriggers*>(object)) AddAction(out, t.mName);
    return true;
}

bool CTriggerBinder::DoListAction(TType type, const CPropTable& parameters, void* object, const TName& action)
{
    // The type and null checks come before the manager is asked for, so a call meant for another
    // type ends here.
    if (type != dtl::TypeId<TTriggers>() || !object) return true;
    CSceneManager* scenes = SceneService();
    // Only the running manager's own table.
    if (!scenes || object != &scenes->EditTriggers()) return true;
    // The new trigger starts with an empty action list, which is filled later through
    // DoActionAction.
    if (action == kAddTrigger) {
        (void)scenes->AddTrigger(ParamName(parameters, 0), SM::TActions());
        return true;
    }
    // Any other action is read as a trigger name. An index below the table size means it was
    // found; an unknown name sends nothing.
    if (scenes->FindTrigger(action) < scenes->GetTriggers().size()) (void)scenes->SendTrigger(action);
    return true;
}

bool CTriggerBinder::GetProperties(TType type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<SM::TTriggerInfo>() || !object) return true;
    (void)out.Add(HStr("Actions"), Bound(&static_cast<const SM::TTriggerInfo*>(object)->mActions));
    return true;
}

bool CTriggerBinder::GetActions(TType type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<SM::TTriggerInfo>() || !object) return true;
    AddAction(out, kRemove);
    AddAction(out, kSend);
    AddAction(out, kPrepare);
    return true;
}

bool CTriggerBinder::DoAction(TType type, const CPropTable&, void* object, const TName& action)
{
    CSceneManager* scenes = SceneService();
    // The record must be an element of the running manager's table. Both the cast that reads its
    // name and the index used by the erase depend on it.
    if (type != dtl::TypeId<SM::TTriggerInfo>() || !scenes || !IsElementOf(scenes->GetTriggers(), object)) return true;
    TTriggers& triggers = scenes->EditTriggers();
    // Taken as a value before the branches, so it does not refer into the table while the manager
    // acts on the trigger.
    const HStr name = static_cast<const SM::TTriggerInfo*>(object)->mName;
    // Remove goes by the record's position and so hits exactly the selected entry, while send and
    // prepare go by name.
    if (action == kRemove)
        triggers.erase(triggers.begin() + IndexOf(triggers, object));
    else if (action == kSend)
        (void)scenes->SendTrigger(name);
    else if (action == kPrepare && scenes->FindTrigger(name) < triggers.size())
        (void)scenes->PrepareTrigger(name);
    return true;
}

bool CTriggerBinder::GetActionProperties(TType type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<SM::TActions>() || !object) return true;
    // An action that holds no kind yet is skipped, as there is nothing to visit. The others are
    // bound in list order.
    for (const SM::TAction& a : *static_cast<const SM::TActions*>(object))
        if (!a.empty()) (void)a.visit(TGetActionProperties{out});
    return true;
}

bool CTriggerBinder::GetActionActions(TType type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<SM::TActions>() || !object) return true;
    // The parameters are listed as group, camera, animation; DoActionAction reads them by these
    // positions.
    AddAction(out, kAddSetAnimation, Names({"Group", "Camera", "Animation"}));
    AddAction(out, kAddLoadGroup, Names({"Group"}));
    AddAction(out, kAddUnloadGroup, Names({"Group"}));
    AddAction(out, kAddSetActiveCamera, Names({"Group", "Camera"}));
    // The group is at position 0, and the position and rotation added below follow at 1 and 2.
    // Their defaults are the ones DoActionAction falls back on.
    CPropTable transform = Names({"Group"});
    (void)transform.Add(HStr("Position"), GVec3<float>(0.0f, 0.0f, 0.0f));
    (void)transform.Add(HStr("Rotation"), numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f));
    AddAction(out, kAddSetTransform, transform);
    // All flag actions share one shape: the group at position 0 and the wanted state at 1, preset
    // to true.
    for (const TFlagAction& f : kFlagActions) {
        CPropTable flag = Names({"Group"});
        (void)flag.Add(HStr("Flag value"), true);
        AddAction(out, HStr(f.mName), flag);
    }
    AddAction(out, kAddCustom, Names({"Name"}));
    return true;
}

bool CTriggerBinder::DoActionAction(TType type, const CPropTable& p, void* object, const TName& action)
{
    CSceneManager* scenes = SceneService();
    // FindActionList must know the list within the running manager before it is cast and changed.
    // A list can belong to a trigger or to a shot, as both bind their mActions.
    if (type != dtl::TypeId<SM::TActions>() || !scenes || !FindActionList(*scenes, object)) return true;
    SM::TActions& list = *static_cast<SM::TActions*>(object);
    if (action == kAddSetAnimation) {
        // The helper takes the animation first, so the positions are rearranged. For group "G",
        // camera "C" and animation "A" the listed order is G, C, A, and the call passes A, G, C.
        SM::AddSetAnimation(list, ParamName(p, 2), ParamName(p, 0), ParamName(p, 1));
    } else if (action == kAddLoadGroup) {
        SM::AddLoadGroup(list, ParamName(p, 0));
    } else if (action == kAddUnloadGroup) {
        // The action carries a list of groups; this command puts exactly one into it.
        SM::TUnloadGroup unload;
        (void)unload.mGroups.push_back(ParamName(p, 0));
        (void)list.push_back(SM::TAction(unload));
    } else if (action == kAddSetActiveCamera) {
        SM::TSetActiveCamera camera;
        camera.mGroup = ParamName(p, 0);
        camera.mCamera = ParamName(p, 1);
        (void)list.push_back(SM::TAction(camera));
    } else if (action == kAddSetTransform) {
        SM::TSetTransform transform;
        transform.mGroup = ParamName(p, 0);
        // Position and rotation have explicit fallbacks of their own, used when the table gives no
        // usable value.
        transform.mPosition = Param(p, 1, GVec3<float>(0.0f, 0.0f, 0.0f));
        transform.mRotation = Param(p, 2, numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f));
        (void)list.push_back(SM::TAction(transform));
    } else if (action == kAddCustom) {
        SM::TCustomAction custom;
        custom.mName = ParamName(p, 0);
        (void)list.push_back(SM::TAction(custom));
    } else {
        // The mask names the bit to touch and the last argument its new state. With mask 8, true
        // passes 8 and 8, which sets the bit, and false passes 8 and 0, which clears it. An action
        // matching no row leaves the list unchanged.
        for (const TFlagAction& f : kFlagActions)
            if (action == HStr(f.mName)) {
                (void)SM::AddSetFlags(list, ParamName(p, 0), f.mMask, ParamBool(p, 1) ? f.mMask : 0u);
                break;
            }
    }
    return true;
}

bool DefaultSceneTriggerBindings(bool add)
{
    using B = CTriggerBinder;
    // Three types share this binder: the trigger table, a single trigger and an action list. Each
    // registration is done before the results are joined, so a failure does not skip the next one.
    const bool list = Register<TTriggers>(add, Holder<&B::GetListProperties, &B::GetListActions, &B::DoListAction>());
    const bool trigger = Register<SM::TTriggerInfo>(add, Holder<&B::GetProperties, &B::GetActions, &B::DoAction>());
    const bool actions =
        Register<SM::TActions>(add, Holder<&B::GetActionProperties, &B::GetActionActions, &B::DoActionAction>());
    return list && trigger && actions;
}

} // namespace qor
