#pragma once
// The animation state-machine service ("StateMachineSrv"): the one road by
// which game and debug code make the animation controllers of characters,
// state machines loaded from character asset bundles. CStateMachineSrv is the
// interface; CKalvexSrv, made by CreateKalvexSrv, is its implementation over
// the character animation control and the state-machine manager it is
// handed (the one the application made: CGameApp::GetStateMachines). The
// game registers it first among its services; the application owns it from
// then on.
//
// Controllers it makes belong to their callers (reference counted) and live
// on after the service is gone.
#include "dtl/vector.h"
#include "vyn/app/AppService.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxScnObj.h"
#include "gut/anm/CStateMachineMgr.h"
#include "gut/anm/StateMachineDebug.h"
#include "gut/anm/dbg/DebugSkeleton.h"
#include "gut/anm/gutStateMachine.h"

namespace qor {

class CKalvexSrv;

class CStateMachineSrv : public CAppService<CStateMachineSrv> {
public:
    HStrNS GetName() const override { return HStrNS("StateMachineSrv"); }

    // The bundle of `file` into `res` (loaded once and shared); an empty
    // handle when it cannot be loaded.
    virtual void GetRes(gutStateMachineRes& res, const vyn::io::CFileId& file) = 0;
    // A state machine for the bundle, set as the animation controller of
    // `object`, which keeps it alive; the controller is answered (null for an
    // empty object handle, which could not keep it).
    [[nodiscard]] virtual gfx::IAnimController* CreateControllerFromFile(gfxScnObj& object,
                                                                         const vyn::io::CFileId& file) = 0;
    [[nodiscard]] virtual gfx::IAnimController* CreateControllerFromRes(gfxScnObj& object,
                                                                        const gutStateMachineRes& res) = 0;
    // A new state machine for the bundle; the caller takes it (hold it in a
    // counted handle). Made also on an empty bundle.
    [[nodiscard]] virtual gfx::IAnimController* CreateControllerFromFile(const vyn::io::CFileId& file) = 0;
    [[nodiscard]] virtual gfx::IAnimController* CreateControllerFromRes(const gutStateMachineRes& res) = 0;
    // A debug object for the rig of the bundle's first animation set.
    virtual void CreateDbgObjFromRes(const HStrNS& name, gfxScnObj& object, gfxScnGrp& group,
                                     gutStateMachineRes& res) = 0;
    // Nothing unless `controller` is a state machine with a bundle; then the
    // debug object of set 0 and `controller` set on `object`.
    virtual void CreateDbgObj(const HStrNS& name, gfxScnObj& object, gfxScnGrp& group,
                              gfx::IAnimController* controller) = 0;

    // Makes the service over `machines`, which it holds while it lives; null
    // when memory runs out. Over an empty handle every bundle is empty.
    [[nodiscard]] static CKalvexSrv* CreateKalvexSrv(const gutStateMachineMgr& machines);
};

class CKalvexSrv : public CStateMachineSrv {
public:
    explicit CKalvexSrv(const gutStateMachineMgr& machines) : mMachines(machines) {}
    // Lets the state-machine manager go (it lives on while bundles and
    // machines hold it), then the debug-skeleton list.
    ~CKalvexSrv() override;

    // The manager the service loads bundles through.
    const gutStateMachineMgr& GetMachines() const { return mMachines; }

    void GetRes(gutStateMachineRes& res, const vyn::io::CFileId& file) override;
    [[nodiscard]] gfx::IAnimController* CreateControllerFromFile(gfxScnObj& object,
                                                                 const vyn::io::CFileId& file) override;
    [[nodiscard]] gfx::IAnimController* CreateControllerFromRes(gfxScnObj& object,
                                                                const gutStateMachineRes& res) override;
    [[nodiscard]] gfx::IAnimController* CreateControllerFromFile(const vyn::io::CFileId& file) override;
    [[nodiscard]] gfx::IAnimController* CreateControllerFromRes(const gutStateMachineRes& res) override;
    void CreateDbgObjFromRes(const HStrNS& name, gfxScnObj& object, gfxScnGrp& group, gutStateMachineRes& res) override;
    void CreateDbgObj(const HStrNS& name, gfxScnObj& object, gfxScnGrp& group,
                      gfx::IAnimController* controller) override;

    dtl::svector<gutDebugSkeleton> mDebugSkeletons;

private:
    gutStateMachineMgr mMachines;
};

} // namespace qor
