// Inspection bindings of scene cameras.
#include "gut/scene/dbg/CameraBinder.h"

#include "BinderKit.h"
#include "gfx/api/CScnFrame.h"

namespace qor {

using namespace scenedbg;
using TCameras = dtl::vector<CSceneManager::TCameraInfo>;

namespace {

// Shows the manager's cameras in an inspector, and lets it add, remove and activate them. The list
// functions handle the whole table, and the others handle one record and its scene frame. Before a
// change, the address is checked against the manager's current table, so a request on anything
// else does nothing and still returns true. Adding and activating go through the manager, while
// removal takes the frame out of the scene and erases the record here.
const TConstName kAddCamera("Add camera");
const TConstName kSetActive("Set active");

// The description format's camera defaults, which a camera added here takes
// for every value the parameter table does not give as a float.
constexpr float kProjection[4] = {0.5388f, 1.5f, 0.5f, 1000.0f};

} // namespace

bool CCameraBinder::GetListProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    return ListRecords<CSceneManager::TCameraInfo>(type, out, object);
}

// The name must stay first and the four numbers must keep this order, since DoListAction reads
// them by position.
bool CCameraBinder::GetListActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<TCameras>() || !object) return true;
    CPropTable add;
    (void)add.Add(HStr("Name"), HStr());
    (void)add.Add(HStr("Fov"), 0.5833f);
    (void)add.Add(HStr("Aspect"), 1.5f);
    (void)add.Add(HStr("Near"), 0.5f);
    (void)add.Add(HStr("Far"), 1000.0f);
    AddAction(out, kAddCamera, add);
    return true;
}

bool CCameraBinder::DoListAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                                 const vyn::TBindName& action)
{
    CSceneManager* scenes = SceneService();
    if (type != dtl::TypeId<TCameras>() || !scenes || !(action == kAddCamera) || object != &scenes->EditCameras())
        return true;
    const HStr name = ParamName(parameters, 0);
    // A camera needs a name that is not empty and not yet used; an index from FindCamera below the
    // table size means that it is taken.
    if (IsEmptyName(name) || scenes->FindCamera(name) < scenes->GetCameras().size()) return true;
    float v[4];
    // Entry 0 is the name, so number i sits at entry i + 1: "Far" is entry 4 and lands in v[3],
    // which becomes 1000 if that entry is missing or not a float.
    for (std::uint32_t i = 0; i < 4; ++i) v[i] = Param<float>(parameters, i + 1, kProjection[i]);
    (void)scenes->AddCamera(name, v[0], v[1], v[2], v[3]);
    return true;
}

bool CCameraBinder::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<CSceneManager::TCameraInfo>() || !object) return true;
    const auto& c = *static_cast<const CSceneManager::TCameraInfo*>(object);
    // The frame is bound with a mutable pointer, so changes made through this entry reach the
    // camera's own frame, not a copy.
    gfx::CScnFrame* frame = c.mCamera.GetFrame().Get();
    vynBindedObj bound;
    bound._init(dtl::TypeId<gfx::CScnFrame>(), nullptr, frame, frame);
    (void)out.Add(HStr("Frame"), bound);
    return true;
}

bool CCameraBinder::GetActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<CSceneManager::TCameraInfo>() || !object) return true;
    AddAction(out, kRemove);
    AddAction(out, kSetActive);
    return true;
}

bool CCameraBinder::DoAction(dtl::TTypeId type, const CPropTable&, void* object, const vyn::TBindName& action)
{
    CSceneManager* scenes = SceneService();
    if (type != dtl::TypeId<CSceneManager::TCameraInfo>() || !scenes || !IsElementOf(scenes->GetCameras(), object))
        return true;
    TCameras& cameras = scenes->EditCameras();
    auto& camera = *static_cast<CSceneManager::TCameraInfo*>(object);
    if (action == kRemove) {
        // The frame is fetched and unlinked while the record still exists. After the erase,
        // `camera` and `object` no longer refer to this camera, so the order of these steps
        // matters.
        gfxScnFrame frame = camera.mCamera.GetFrame();
        if (frame.IsOk()) frame.UnLink();
        cameras.erase(cameras.begin() + IndexOf(cameras, object));
    } else if (action == kSetActive) {
        // Only the camera name is filled in; the group keeps the value the action is constructed
        // with.
        CSceneManager::TSetActiveCamera active;
        active.mCamera = camera.mName;
        (void)scenes->ExecuteSetActiveCamera(active);
    }
    return true;
}

// The list and the record are registered separately, and both calls run even if the first fails.
bool DefaultSceneCameraBindings(bool add)
{
    const bool list = Register<TCameras>(
        add, Holder<&CCameraBinder::GetListProperties, &CCameraBinder::GetListActions, &CCameraBinder::DoListAction>());
    const bool element = Register<CSceneManager::TCameraInfo>(
        add, Holder<&CCameraBinder::GetProperties, &CCameraBinder::GetActions, &CCameraBinder::DoAction>());
    return list && element;
}

} // namespace qor
