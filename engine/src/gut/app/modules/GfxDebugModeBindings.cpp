// Inspection bindings of the graphics debug module, and the actions it adds
// to cameras, objects and frames.
#include "gut/app/modules/GfxDebugModeBindings.h"

#include "dtl/type_id.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/gfxScnCam.h"
#include "gut/app/Engine.h"
#include "gut/app/modules/GfxDebugMode.h"
#include "vyn/io/FileId.h"
#include "vyn/ptable/CPropTable.h"

namespace qor {

namespace {

using TGetActs = bool(dtl::TTypeId, CPropTable&, const void*);
using TDoAct = bool(dtl::TTypeId, const CPropTable&, void*, const vyn::TBindName&);

// The values serve as indices: DoAction finds a name's position in kActions and switches on it,
// and GetActions reads the row of kParams at the same position, so the enum and both tables must
// keep one order. For instance, "Create animated group" is entry 5 of kActions,
// eDoCreateAnimatedGroup is 5, and kParams[5] lists "Group file" then "Anim file". Inserting an
// action in the middle of one of them alone would make later names run the wrong case.
enum EAction : unsigned int {
    eDoClearScene,
    eDoClearState,
    eDoCreateGroup,
    eDoCreateAnim,
    eDoCreateStateMachine,
    eDoCreateAnimatedGroup,
    eDoCreateGroupWithStateMachine,
    eDoSetAnimToSelection,
    eDoSkeletonConvention,
    eDoRootController,
    eDoSkeletonShow,
    eDoClearSelection,
    eDoArcBall,
    eDoFree,
    eDoDefaultCamera,
};

// The parameters each action lists: file ids, empty.
const char* const kParams[TGfxDebugModeBindings::kActionCount][2] = {
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"Group file", nullptr},
    {"Anim file", nullptr},
    {"State machine file", nullptr},
    {"Group file", "Anim file"},
    {"Group file", "State machine file"},
    {"Anim file", nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
};

// A null from GetValueAs becomes a default-constructed id, so DoAction can read two parameters for
// every action, including those that list one or none.
vyn::io::CFileId FileParam(const CPropTable& parameters, std::uint32_t i)
{
    const vyn::io::CFileId* given = parameters.GetValueAs<vyn::io::CFileId>(i);
    return given ? *given : vyn::io::CFileId();
}

// GetBindingActions offers these two names and DoBindingAction compares against them, so both
// sides have to use the same constants.
const char kSelectOnDebugMode[] = "Select on debug mode";
const char kSetActive[] = "Set active";

enum EKind { eKindOther, eKindSelectable, eKindCamera };

// What an inspected object is to the module, and its frame.
EKind Classify(dtl::TTypeId type, const void* object, gfx::CScnFrame*& frame)
{
    // Cleared before the first return, so a null object or an unlisted type leaves the caller with
    // a null frame. A frame of another kind also yields eKindOther, but with the frame set, so
    // callers go by the returned kind and not by the pointer.
    frame = nullptr;
    if (!object) return eKindOther;
    // The inspector hands the object it was given; the module selects it or
    // makes it current, as a tap or the camera tool bar would.
    gfx::CScnFrame* f = nullptr;
    // A void pointer must be cast back to the exact class its type id names; only then can the
    // compiler convert it properly to the CScnFrame base. The ids are compared for equality, so a
    // class derived from one of these four is not recognised.
    if (type == dtl::TypeId<gfx::CScnObj>())
        f = const_cast<gfx::CScnObj*>(static_cast<const gfx::CScnObj*>(object));
    else if (type == dtl::TypeId<gfx::CScnGrp>())
        f = const_cast<gfx::CScnGrp*>(static_cast<const gfx::CScnGrp*>(object));
    else if (type == dtl::TypeId<gfx::CScnCam>())
        f = const_cast<gfx::CScnCam*>(static_cast<const gfx::CScnCam*>(object));
    else if (type == dtl::TypeId<gfx::CScnFrame>())
        f = const_cast<gfx::CScnFrame*>(static_cast<const gfx::CScnFrame*>(object));
    if (!f) return eKindOther;
    frame = f;
    // The frame's own GetType decides, not the type id it came with: a camera handed over as a
    // plain CScnFrame is still sorted as eKindCamera.
    switch (f->GetType()) {
    case gfx::eFrameType_Object:
    case gfx::eFrameType_Group: return eKindSelectable;
    case gfx::eFrameType_Camera: return eKindCamera;
    default: return eKindOther;
    }
}

} // namespace

// DoAction matches these texts for equality, spelling included. Changing one changes the offered
// and the accepted name together, but a caller that still sends the old text gets false.
const char* const TGfxDebugModeBindings::kActions[kActionCount] = {
    "Clear scene",
    "Clear state",
    "Create group",
    "Create anim",
    "Create state machine",
    "Create animated group",
    "Create group with state machine",
    "Set anim to selection",
    "Toogle skeleton convention",
    "Toogle root controller",
    "Toogle skeleton show",
    "Clear selection",
    "Select arcball camera controller",
    "Select free camera controller",
    "Select gfx debug mode camera",
};

TGfxDebugModeBindings::TGfxDebugModeBindings()
{
    // Both delegates point at static functions, so no bindings instance is needed when they run;
    // the module arrives as the object argument.
    mGetActions = dtl::static_delegate<TGetActs, &TGfxDebugModeBindings::GetActions>();
    mDoAction = dtl::static_delegate<TDoAct, &TGfxDebugModeBindings::DoAction>();
}

// The list is the same whatever type or object is passed. Each action becomes a property named
// after it, whose value is a nested table of its parameters.
bool TGfxDebugModeBindings::GetActions(dtl::TTypeId, CPropTable& out, const void*)
{
    (void)out.Add<vyn::TBindName>(vyn::TBindName("Category"), vyn::TBindName("GfxDebugMode"));
    for (unsigned int i = 0; i < kActionCount; ++i) {
        // A new table for each action keeps the parameters of one from showing up under the next.
        CPropTable parameters;
        // Null entries are skipped, so the table holds zero, one or two file ids. Their order in
        // the row is the order in which DoAction reads them back, by position and not by name.
        for (const char* name : kParams[i])
            if (name) (void)parameters.Add(vyn::TBindName(name), vyn::io::CFileId());
        (void)out.Add(vyn::TBindName(kActions[i]), parameters);
    }
    return true;
}

bool TGfxDebugModeBindings::DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                                     const vyn::TBindName& action)
{
    // The cast below relies on this exact type match, because the object arrives as a void
    // pointer.
    if (type != dtl::TypeId<CGfxDebugMode>() || !object) return false;
    auto& module = *static_cast<CGfxDebugMode*>(object);
    // A name that is not in the table leaves i equal to kActionCount, which no case uses, so the
    // switch falls to its default and returns false.
    unsigned int i = 0;
    while (i < kActionCount && action != vyn::TBindName(kActions[i])) ++i;
    const vyn::io::CFileId first = FileParam(parameters, 0), second = FileParam(parameters, 1);
    // True means the name was recognised, not that the action worked: the results of the create
    // and set calls are dropped on purpose.
    switch (i) {
    case eDoClearScene: module.ClearScene(); return true;
    case eDoClearState: module.ClearState(); return true;
    case eDoCreateGroup: (void)module.CreateGrp(first); return true;
    case eDoCreateAnim: (void)module.CreateAnim(first); return true;
    case eDoCreateStateMachine: (void)module.CreateStateMachine(first); return true;
    case eDoCreateAnimatedGroup: (void)module.CreateGrpWithAnim(first, second); return true;
    case eDoCreateGroupWithStateMachine: (void)module.CreateGrpWithStateMachine(first, second); return true;
    case eDoSetAnimToSelection: (void)module.SetAnimationToSelection(first); return true;
    case eDoSkeletonConvention: module.ToogleSkeletonConvention(); return true;
    case eDoRootController: module.ToogleRootController(); return true;
    case eDoSkeletonShow: module.ToogleSkeletonShow(); return true;
    case eDoClearSelection: module.SelectObject(gfxScnFrame(), false); return true;
    case eDoArcBall: module.ActiveArcBallController(); return true;
    case eDoFree: module.ActiveFreeController(); return true;
    case eDoDefaultCamera: module.ActiveDefaultCamera(); return true;
    default: return false;
    }
}

// ---- The module's actions on cameras, objects and frames --------------------------------

bool CGfxDebugMode::GetBindingActions(dtl::TTypeId type, CPropTable& actions, const void* object)
{
    gfx::CScnFrame* frame = nullptr;
    const CPropTable noParameters;
    // An object of another kind gets no action, and the call still returns true.
    switch (Classify(type, object, frame)) {
    case eKindSelectable: (void)actions.Add(vyn::TBindName(kSelectOnDebugMode), noParameters); break;
    case eKindCamera: (void)actions.Add(vyn::TBindName(kSetActive), noParameters); break;
    default: break;
    }
    return true;
}

bool CGfxDebugMode::DoBindingAction(dtl::TTypeId type, const CPropTable&, void* object, const vyn::TBindName& action)
{
    gfx::CScnFrame* frame = nullptr;
    // The object is classified again here, so a name counts only for the kind it was offered for:
    // "Set active" sent to a selectable object changes nothing, and the call still returns true.
    switch (Classify(type, object, frame)) {
    case eKindSelectable:
        if (action == vyn::TBindName(kSelectOnDebugMode)) SelectObject(gfxScnFrame(frame), true);
        break;
    case eKindCamera:
        if (action == vyn::TBindName(kSetActive) && mEngine) {
            // The downcast holds because Classify returned eKindCamera only after GetType reported
            // a camera.
            gfxScnCam camera(static_cast<gfx::CScnCam*>(frame));
            mEngine->SetCamera(camera);
        }
        break;
    default: break;
    }
    return true;
}

} // namespace qor
