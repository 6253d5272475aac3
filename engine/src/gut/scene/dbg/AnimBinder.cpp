// Inspection bindings of scene animations.
#include "gut/scene/dbg/AnimBinder.h"

#include "BinderKit.h"
#include "anm/api/CTimeController.h"
#include "vyn/bindings/Expose.h"

namespace qor {

using namespace scenedbg;
using TAnims = dtl::vector<CSceneManager::TAnimInfo>;

namespace {

// Shows the manager's animation table and its records in an inspector, and lets it add, remove and
// play animations. The list functions work on the whole table and the others on one record, each
// list entry being bound to the record it leads to. Before a change, the list action compares the
// bound address with the manager's table and the record action checks that it is an element of it.
// Playing needs a second object, the group or camera currently selected in the inspection tree.
const TConstName kAddAnimation("Add animation");
const TConstName kSetToSelection("Set animation to selection");

// Plays `anim` on the group or camera record selected in the inspection tree.
void PlayOnSelection(CSceneManager& scenes, const HStr& anim)
{
    const vynBindedObj selected = vynExpose::GetSelectedObj();
    const void* record = selected.GetBindedConstPtr();
    // Without a selection there is nothing to play on, and the request is dropped.
    if (!record) return;
    CSceneManager::TSetAnimItem item;
    item.mAnim = anim;
    // The type and the address are both checked before the record is read, so a selection that is
    // no longer in the manager's table is never dereferenced. The name is copied into the item,
    // which then no longer depends on the table during the call.
    if (selected.GetBindedType() == dtl::TypeId<CSceneManager::TGroupInfo>() &&
        IsElementOf(scenes.GetGroups(), record)) {
        item.mGroup = static_cast<const CSceneManager::TGroupInfo*>(record)->mName;
        (void)scenes.ExecuteSetGroupAnimation(item);
    } else if (selected.GetBindedType() == dtl::TypeId<CSceneManager::TCameraInfo>() &&
               IsElementOf(scenes.GetCameras(), record)) {
        item.mCamera = static_cast<const CSceneManager::TCameraInfo*>(record)->mName;
        (void)scenes.ExecuteSetCameraAnimation(item);
    }
}

} // namespace

bool CAnimBinder::GetListProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    return ListRecords<CSceneManager::TAnimInfo>(type, out, object);
}

// DoListAction reads these parameters by position, 0 for the name up to 7 for the property flag,
// so the order must stay the same in both.
bool CAnimBinder::GetListActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<TAnims>() || !object) return true;
    CPropTable add;
    (void)add.Add(HStr("Name"), HStr());
    (void)add.Add(HStr("File"), resFileId());
    (void)add.Add(HStr("Initial time"), 0.0f);
    (void)add.Add(HStr("Speed"), 1.0f);
    (void)add.Add(HStr("Loop"), true);
    (void)add.Add(HStr("Interpolate frames"), true);
    (void)add.Add(HStr("Hierarchy animation"), true);
    (void)add.Add(HStr("Property animation"), false);
    AddAction(out, kAddAnimation, add);
    return true;
}

bool CAnimBinder::DoListAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                               const vyn::TBindName& action)
{
    // Comparing with the address of the manager's own table also turns away a null object, which
    // is why there is no separate test for it.
    CSceneManager* scenes = SceneService();
    if (type != dtl::TypeId<TAnims>() || !scenes || !(action == kAddAnimation) || object != &scenes->EditAnims())
        return true;
    const HStr name = ParamName(parameters, 0);
    const resFileId file = Param<resFileId>(parameters, 1, resFileId());
    if (file.IsEmpty() || !scenes->GetHost()) return true;
    const res::CResRef res = scenes->GetHost()->GetAnim(file);
    // The file must yield an animation before anything is added. FindAnim gives an index, and one
    // below the table size means that the name is already taken, so a duplicate is ignored.
    if (!anm::AnimOf(res::CResLock(res)) || scenes->FindAnim(name) < scenes->GetAnims().size()) return true;
    // What the table leaves out is what a description leaves out.
    anmSourceInfo source;
    // The parameter listed as "Initial time" is stored in mAverage, and GetProperties shows it
    // from there under the same label.
    source.mAverage = Param<float>(parameters, 2, 0.0f);
    source.mSpeed = Param<float>(parameters, 3, 1.0f);
    source.mLoop = Param<bool>(parameters, 4, true);
    source.mSmooth = Param<bool>(parameters, 5, true);
    // An unedited table gives kHierarchy alone, because entry 7 is present and false. A table that
    // ends after entry 5 gives both bits, because the fallback for each missing flag is true.
    const std::uint32_t types = (Param<bool>(parameters, 6, true) ? CSceneManager::kHierarchy : 0u) |
                                (Param<bool>(parameters, 7, true) ? CSceneManager::kProperty : 0u);
    (void)scenes->AddAnim(name, file, res, source, types);
    return true;
}

bool CAnimBinder::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<CSceneManager::TAnimInfo>() || !object) return true;
    const auto& a = *static_cast<const CSceneManager::TAnimInfo*>(object);
    (void)out.Add(HStr("File"), a.mFile);
    (void)out.Add(HStr("Initial time"), a.mSource.mAverage);
    (void)out.Add(HStr("Speed"), a.mSource.mSpeed);
    (void)out.Add(HStr("Loop"), a.mSource.mLoop);
    (void)out.Add(HStr("Interpolate frames"), a.mSource.mSmooth);
    (void)out.Add(HStr("Hierarchy animation"), (a.mTypes & CSceneManager::kHierarchy) != 0);
    (void)out.Add(HStr("Property animation"), (a.mTypes & CSceneManager::kProperty) != 0);
    return true;
}

bool CAnimBinder::GetActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<CSceneManager::TAnimInfo>() || !object) return true;
    AddAction(out, kRemove);
    AddAction(out, kSetToSelection);
    return true;
}

// A null or removed record fails the element test, so the cast below is reached only for an
// address inside the current table. After the erase `object` is not read again, since the records
// behind it have moved down.
bool CAnimBinder::DoAction(dtl::TTypeId type, const CPropTable&, void* object, const vyn::TBindName& action)
{
    CSceneManager* scenes = SceneService();
    if (type != dtl::TypeId<CSceneManager::TAnimInfo>() || !scenes || !IsElementOf(scenes->GetAnims(), object))
        return true;
    TAnims& anims = scenes->EditAnims();
    if (action == kRemove)
        anims.erase(anims.begin() + IndexOf(anims, object));
    else if (action == kSetToSelection)
        PlayOnSelection(*scenes, static_cast<const CSceneManager::TAnimInfo*>(object)->mName);
    return true;
}

// Both registrations run before their results are combined, so a failure of the list does not keep
// the record from being bound or unbound.
bool DefaultSceneAnimBindings(bool add)
{
    const bool list = Register<TAnims>(
        add, Holder<&CAnimBinder::GetListProperties, &CAnimBinder::GetListActions, &CAnimBinder::DoListAction>());
    const bool element = Register<CSceneManager::TAnimInfo>(
        add, Holder<&CAnimBinder::GetProperties, &CAnimBinder::GetActions, &CAnimBinder::DoAction>());
    return list && element;
}

} // namespace qor
