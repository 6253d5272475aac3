// The animation state-machine service over the character animation control.
#include "gut/app/services/StateMachineSrv.h"

#include "gut/anm/CStateMachineMgr.h"
#include "vyn/mem/memory.h"

namespace qor {

// Builds animation state machines from resources and hands them out as animation controllers. The
// file variants first resolve the file id through the manager handle the service holds, then
// continue in the matching resource variant. Given a scene object, the controller is attached to
// it and the object keeps it alive; without one the caller receives a newly allocated controller.
CKalvexSrv* CStateMachineSrv::CreateKalvexSrv(const gutStateMachineMgr& machines)
{
    return vyn::mem::New<CKalvexSrv>(machines);
}

CKalvexSrv::~CKalvexSrv()
{
    mMachines = gutStateMachineMgr();
    mDebugSkeletons.clear();
}

void CKalvexSrv::GetRes(gutStateMachineRes& res, const vyn::io::CFileId& file) { res = mMachines.GetRes(file); }

gfx::IAnimController* CKalvexSrv::CreateControllerFromFile(const vyn::io::CFileId& file)
{
    gutStateMachineRes res;
    GetRes(res, file);
    return CreateControllerFromRes(res);
}

gfx::IAnimController* CKalvexSrv::CreateControllerFromRes(const gutStateMachineRes& res)
{
    // No handle to the new object is kept here, so its lifetime is up to the caller.
    return dtl::NewRefCounted<CStateMachine>(res.Get());
}

gfx::IAnimController* CKalvexSrv::CreateControllerFromFile(gfxScnObj& object, const vyn::io::CFileId& file)
{
    gutStateMachineRes res;
    GetRes(res, file);
    return CreateControllerFromRes(object, res);
}

gfx::IAnimController* CKalvexSrv::CreateControllerFromRes(gfxScnObj& object, const gutStateMachineRes& res)
{
    // Nothing would keep the state machine alive past the temporary handle.
    if (!object.IsOk()) return nullptr;
    // The scene object takes the state machine over from the temporary handle.
    gutStateMachine machine(res);
    gfx::IAnimController* controller = machine.GetAnimController();
    object.SetAnimController(controller);
    // Borrowed from the scene object: valid only while something still holds the state machine.
    return controller;
}

void CKalvexSrv::CreateDbgObjFromRes(const HStrNS& name, gfxScnObj& object, gfxScnGrp& group, gutStateMachineRes& res)
{
    res.CreateDbgObjFromRes(name, object, group);
}

void CKalvexSrv::CreateDbgObj(const HStrNS& name, gfxScnObj& object, gfxScnGrp& group, gfx::IAnimController* controller)
{
    // The type check is what makes the static_cast below valid; controllers of other kinds are
    // ignored.
    if (!controller || controller->GetType() != dtl::TypeId<CStateMachine>()) return;
    CStateMachineRes* res = static_cast<CStateMachine*>(controller)->GetRes();
    if (!res || !res->GetNetworkDef()) return;
    res->CreateDbgObjFromRes(name, object, group, 0);
    // Set last, so the object ends up with the caller's controller whatever the call above did to
    // it.
    object.SetAnimController(controller);
}

} // namespace qor
