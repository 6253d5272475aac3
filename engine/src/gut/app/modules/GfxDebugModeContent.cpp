// The graphics debug module's content: groups, animations and state
// machines loaded from the game's data into the scene or onto the
// selection, the dummy objects of loads without a selection, volumes and the
// root controller toggle.
#include "anm/CAnimRes.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/IAnimController.h"
#include "gfx/api/animation/CRootAnimable.h"
#include "gfx/api/gfxAnimLayerList.h"
#include "gfx/api/gfxScene.h"
#include "gfx/spatial/CSpatialNode.h"
#include "gut/anm/CRootInterpolator.h"
#include "gut/app/ConfigPath.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/modules/GfxDebugMode.h"
#include "gut/app/services/StateMachineSrv.h"
#include "res/resFileId.h"

#include <cstdio>

namespace qor {

namespace {

using TVol = phy::col::FixedVol<float>;

// MakeDummy looks the group up by this name before creating it, so later dummies join the group
// the first one made.
const char kDummyGroup[] = "DummyGroup";

// Every animation set here starts at its beginning, at normal speed,
// looping and interpolated.
anmSourceInfo SourceInfo()
{
    anmSourceInfo info;
    info.mAverage = 0.0f;
    info.mSpeed = 1.0f;
    info.mLoop = true;
    info.mSmooth = true;
    return info;
}

resFileId ResFileId(const vyn::io::CFileId& file)
{
    return resFileId(file.mPath.c_str(), file.mFileName.GetName().c_str(), file.mFileName.GetExtension().c_str());
}

// Names reach the loaders from the command line and from remote tools: only
// a file inside the game's data is read.
bool IsDataFile(const vyn::io::CFileId& file) { return !file.mFileName.IsEmpty() && app_detail::StaysBelow(file); }

// An animation slot that is not there is passed over silently. Callers set the hierarchy and the
// property slot one after the other and report success even if one of them was skipped.
void SetOn(gfxAnimation animation, const res::CResRef& resource)
{
    if (animation.IsOk()) (void)animation.SetAnimation(resource, SourceInfo());
}

} // namespace

bool CGfxDebugMode::IsCharacterAnimation(const res::CResRef& animation)
{
    // Only a keyframe animation resource carries the flag.
    const auto* anim = dynamic_cast<const anm::CAnimRes*>(animation.GetRes());
    // The cast gives null for a resource of another class as well as for a null one, and both
    // count as not being a character animation.
    return anim && anim->IsCharacter();
}

gfxScnObj CGfxDebugMode::SelectedObject() const
{
    gfx::CScnFrame* f = mSelection.Get();
    // The type check is what permits the static downcast. With nothing selected, or something
    // other than an object, the wrapper holds null and callers test it with IsOk.
    return gfxScnObj(f && f->GetType() == gfx::eFrameType_Object ? static_cast<gfx::CScnObj*>(f) : nullptr);
}

gfxScnGrp CGfxDebugMode::SelectedGroup() const
{
    gfx::CScnFrame* f = mSelection.Get();
    return gfxScnGrp(f && f->GetType() == gfx::eFrameType_Group ? static_cast<gfx::CScnGrp*>(f) : nullptr);
}

// ---- Groups ---------------------------------------------------------------------------

gfxScnGrp CGfxDebugMode::CreateGrp(const vyn::io::CFileId& file)
{
    if (!mEngine || !IsDataFile(file)) return gfxScnGrp();
    const res::CResRef document = mEngine->GetRes(ResFileId(file));
    // The group is named after the full file name.
    return CreateGrp(HStrNS(file.mFileName.GetFullName().c_str()), document);
}

gfxScnGrp CGfxDebugMode::CreateGrp(const HStrNS& name, const res::CResRef& document)
{
    // A file that gave no document makes no group: an empty one would take
    // the selection from what the user was looking at.
    if (!mEngine || document.IsEmpty()) return gfxScnGrp();
    gfxScnGrp group = mEngine->GetScene().CreateGroup(name, document, true);
    if (!group.IsOk()) return group;
    // The first object in the group is preferred as the selection because CreateAnim and
    // CreateStateMachine look for a selected object first. A group without one is selected itself.
    const gfxScnFrame object = group.FindFirst(gfx::eFrameType_Object);
    SelectObject(object.IsOk() ? object : group.GetFrame(), true);
    return group;
}

bool CGfxDebugMode::CreateGrpWithAnim(const vyn::io::CFileId& group, const vyn::io::CFileId& animation)
{
    // The order matters: CreateGrp selects what it loaded, and CreateAnim then works on that
    // selection. If the animation fails the result is false, but the new group stays in the scene
    // and stays selected.
    return CreateGrp(group).IsOk() && CreateAnim(animation);
}

bool CGfxDebugMode::CreateGrpWithStateMachine(const vyn::io::CFileId& group, const vyn::io::CFileId& stateMachine)
{
    // The same chain as CreateGrpWithAnim, with the state machine going to the object CreateGrp
    // has just selected.
    return CreateGrp(group).IsOk() && CreateStateMachine(stateMachine);
}

// ---- Dummy objects ----------------------------------------------------------------------

CGfxDebugMode::HStrNS CGfxDebugMode::GetNewDummyName()
{
    char name[512];
    (void)std::snprintf(name, sizeof(name), "DummyObj%d", mDummyCounter);
    // The counter moves on with every request, even if the object is then not made, so a failure
    // after "DummyObj7" still leaves "DummyObj8" for the next try.
    ++mDummyCounter;
    return HStrNS(name);
}

// Finds or creates the shared group, lets the caller's functor build an object in it, and selects
// that object. It uses mEngine without a test, so callers must have checked it.
template <class TMake> bool CGfxDebugMode::MakeDummy(TMake make)
{
    gfxScene& scene = mEngine->GetScene();
    gfxScnGrp group = scene.FindGroup(HStrNS(kDummyGroup));
    if (!group.IsOk()) group = scene.CreateGroup(HStrNS(kDummyGroup), res::CResRef(), true);
    if (!group.IsOk()) return false;
    // The functor receives the group and a fresh name, and signals failure by returning an object
    // that is not ok; the selection is then left as it was.
    gfxScnObj object = make(group, GetNewDummyName());
    if (!object.IsOk()) return false;
    SelectObject(object.GetFrame(), true);
    ToogleSkeletonShow();
    return true;
}

// ---- Animations ---------------------------------------------------------------------

bool CGfxDebugMode::CreateAnim(const vyn::io::CFileId& file)
{
    if (!mEngine || !IsDataFile(file)) return false;
    return CreateAnim(mEngine->GetAnim(ResFileId(file)));
}

bool CGfxDebugMode::CreateAnim(const res::CResRef& animation)
{
    if (!mEngine || animation.IsEmpty()) return false;
    // With nothing selected, a dummy is made to carry the animation. MakeDummy selects it, so the
    // SelectedObject call below picks it up. A selected group counts as a selection, so no dummy
    // is made for it.
    if (!mSelection.IsOk() &&
        !MakeDummy([&](gfxScnGrp& group, const HStrNS& name) { return group.CreateDbgObject(name, animation); }))
        return false;
    gfxScnObj object = SelectedObject();
    if (object.IsOk()) {
        SetOn(object.GetHierarchyAnim().GetBaseAnim(), animation);
        SetOn(object.GetPropAnim(), animation);
        return true;
    }
    // A character animation plays on a skeleton: a group has none.
    const gfxScnGrp group = SelectedGroup();
    // This is also the way out when the selection is neither an object nor a group.
    if (IsCharacterAnimation(animation) || !group.IsOk()) return false;
    SetOn(group.GetHierarchyAnim(), animation);
    SetOn(group.GetPropAnim(), animation);
    return true;
}

// Unlike CreateAnim, this needs an existing selection and makes no dummy.
bool CGfxDebugMode::SetAnimationToSelection(const vyn::io::CFileId& file)
{
    if (!mEngine || !mSelection.IsOk() || !IsDataFile(file)) return false;
    const res::CResRef animation = mEngine->GetAnim(ResFileId(file));
    // Leaving here keeps whatever the selection is already playing.
    if (animation.IsEmpty()) return false;
    SetOn(GetSelectionHierarchyAnim(), animation);
    SetOn(GetSelectionPropAnim(), animation);
    return true;
}

gfxAnimation CGfxDebugMode::GetSelectionHierarchyAnim() const
{
    gfxScnObj object = SelectedObject();
    if (object.IsOk()) return object.GetHierarchyAnim().GetBaseAnim();
    // Without a selected object the group wrapper is asked, and it may hold null; SetOn tests the
    // returned animation before using it.
    return SelectedGroup().GetHierarchyAnim();
}

gfxAnimation CGfxDebugMode::GetSelectionPropAnim() const
{
    gfxScnObj object = SelectedObject();
    if (object.IsOk()) return object.GetPropAnim();
    return SelectedGroup().GetPropAnim();
}

// ---- State machines ---------------------------------------------------------------------

bool CGfxDebugMode::CreateStateMachine(const vyn::io::CFileId& file)
{
    if (!mEngine || !IsDataFile(file)) return false;
    CGameApp* app = CGameApp::GetInstance();
    CStateMachineSrv* service = app ? app->GetService<CStateMachineSrv>() : nullptr;
    if (!service) return false;
    // The service makes a machine even for a bundle it cannot read; such a
    // machine would replace a working controller with an empty one.
    gutStateMachineRes bundle;
    // The bundle is an output argument, so whether it is empty is the only sign of failure.
    service->GetRes(bundle, file);
    if (bundle.IsEmpty()) return false;
    gfx::IAnimController* controller = service->CreateControllerFromRes(bundle);
    if (!controller) return false;
    // Held while it is attached: the object (or the dummy) takes its own count.
    const dtl::CRefPtr<gfx::IAnimController> hold(controller);
    // Only a selected object receives the controller directly. Where CreateAnim would try a
    // selected group, this makes a dummy and moves the selection to it.
    gfxScnObj object = SelectedObject();
    if (object.IsOk()) {
        object.SetAnimController(controller);
    } else if (!MakeDummy([&](gfxScnGrp& group, const HStrNS& name) {
                   // CreateDbgObj hands its object back through a reference, while MakeDummy
                   // expects a return value; the functor bridges the two.
                   gfxScnObj made;
                   service->CreateDbgObj(name, made, group, controller);
                   return made;
               })) {
        // Returning here drops the count taken by hold, so a controller that nothing else took is
        // released.
        return false;
    }
    // The pointer is still valid here because hold lives until the end of the method.
    controller->ShowDbgInfo();
    return true;
}

// ---- Volumes --------------------------------------------------------------------------

bool CGfxDebugMode::GetBV(const gfxScnObj& object, TVol& volume) const
{
    const gfx::CScnObj* o = object.Get();
    if (!o) return false;
    const gfx::CSpatialNode* node = o->GetSpatialNode();
    // An object without a spatial node leaves the volume as the caller passed it, and the result
    // is still true. Callers therefore have to initialise it first.
    if (node) volume = node->mVol;
    return true;
}

bool CGfxDebugMode::GetBV(const gfxScnGrp& group, TVol& volume) const
{
    if (!group.IsOk()) return false;
    // The caller's value is discarded, so the walk over the group's frames starts from an empty
    // volume.
    volume = TVol::Empty();
    return GetBVRec(group.GetFrame(), volume);
}

void CGfxDebugMode::GetSelectionMinMax(GVec3<float>& minimum, GVec3<float>& maximum) const
{
    // The result of GetSelectionBV is ignored, so if it writes nothing the caller receives the
    // bounds of the empty volume and no other sign of it.
    TVol volume = TVol::Empty();
    (void)GetSelectionBV(volume);
    // The volume is indexed by axis, each entry holding the lowest and highest value on that axis;
    // the three entries fill the vector components in order.
    minimum = GVec3<float>(volume[0].mMin, volume[1].mMin, volume[2].mMin);
    maximum = GVec3<float>(volume[0].mMax, volume[1].mMax, volume[2].mMax);
}

// ---- Root controller ------------------------------------------------------------------

void CGfxDebugMode::ToogleRootController()
{
    gfxScnObj object = SelectedObject();
    if (!object.IsOk()) return;
    gfx::IRootController* current = object.GetRootController();
    gfx::IRootController* next = nullptr;
    // Only a current controller of the CRootAnimable class switches to the interpolator. Any other
    // one, or none at all, leads to gfxRootAnimable. The null test must come first because GetType
    // is called on the pointer.
    if (current && current->GetType() == gfx::CRootAnimable::GetClassType())
        next = gutRootInterp::CreateRootController();
    else
        next = gfxRootAnimable::CreateRootController();
    // If creation gave nothing, the object keeps the controller it has.
    if (next) object.SetRootController(next);
}

// ---- Command line ---------------------------------------------------------------------

void CGfxDebugMode::LoadDefaultParams()
{
    CGameApp* app = CGameApp::GetInstance();
    if (!mEngine || !app) return;
    const vyn::CAppParams& params = app->GetAppParams();
    char mesh[512], anim[512], machine[512];
    (void)params.GetByName_Str(kParamMesh, mesh, sizeof(mesh), "");
    (void)params.GetByName_Str(kParamAnim, anim, sizeof(anim), "");
    (void)params.GetByName_Str(kParamStateMachine, machine, sizeof(machine), "");
    const vyn::io::CFileId meshFile(mesh), animFile(anim), machineFile(machine);
    // A mesh decides the path. The animation is looked at only together with a mesh, whereas a
    // state machine may also come alone and then goes through CreateStateMachine.
    if (mesh[0]) {
        // The animation is tested first, so with a mesh, an animation and a state machine all
        // given, the state machine is not loaded.
        if (anim[0])
            (void)CreateGrpWithAnim(meshFile, animFile);
        else if (machine[0])
            (void)CreateGrpWithStateMachine(meshFile, machineFile);
        else
            (void)CreateGrp(meshFile);
    } else if (machine[0]) {
        (void)CreateStateMachine(machineFile);
    }
}

} // namespace qor
