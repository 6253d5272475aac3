#pragma once
// What the animation state-machine service uses of the character animation
// control, which is not built yet: asset bundles and their manager, the
// character state machine (an animation controller) and debug skeletons.
// Scene objects, groups and the controller interface are the scene graph's.
//
// The do-nothing defaults: the manager exists between Create and Destroy but
// loads no bundle (every bundle handle it gives is empty), a state machine
// made on an empty bundle animates nothing, and debug objects are not made.
// They move to their module when it is built.
#include "dtl/refcount.h"
#include "dtl/type_id.h"
#include "gfx/api/IAnimController.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxScnObj.h"
#include "vyn/io/FileId.h"
#include "vyn/strings/HashString.h"

namespace qor {

// A character asset bundle.
class CStateMachineRes : public dtl::CRefCount {
public:
    // A debug scene object for the rig of animation set `set`; none is made yet.
    void CreateDbgObjFromRes(const vyn::HashString<vyn::CHStrMgrNS>& name, gfxScnObj& object, gfxScnGrp& group,
                             unsigned int set);
};

// Counted handle on a loaded asset bundle; empty when none is loaded.
class gutStateMachineRes {
public:
    gutStateMachineRes() = default;
    explicit gutStateMachineRes(CStateMachineRes* res) : mRes(res) {}
    bool IsEmpty() const { return !mRes; }
    CStateMachineRes* Get() const { return mRes.get(); }
    // The rig of the first animation set; nothing on an empty handle.
    void CreateDbgObjFromRes(const vyn::HashString<vyn::CHStrMgrNS>& name, gfxScnObj& object, gfxScnGrp& group);

private:
    dtl::CRefPtr<CStateMachineRes> mRes;
};

// The state-machine manager singleton.
class gutStateMachineMgr {
public:
    // Creates the singleton unless it exists.
    static void Create();
    // Releases it; nothing when it does not exist.
    static void Destroy();
    static bool Exists();
    // The bundle of `file`, loaded once and shared; empty when it cannot be
    // loaded (always, until the animation control exists) or without a manager.
    static gutStateMachineRes GetRes(const vyn::io::CFileId& file);
};

// A character state machine on a bundle (which may be empty).
class CStateMachine : public gfx::IAnimController {
public:
    explicit CStateMachine(CStateMachineRes* res) : mRes(res) {}
    dtl::TTypeId GetType() const override { return dtl::TypeId<CStateMachine>(); }
    CStateMachineRes* GetRes() const { return mRes.get(); }
    void RegisterObj(gfx::CScnObj* object) override { mObj = object; }
    gfx::CScnObj* GetObj() const override { return mObj; }
    // Nothing is animated yet, so nothing moves.
    void Update(int ms) override { (void)ms; }
    void GetRootDisplacement(GMat3x4<float>& out) const override
    {
        out = GMat3x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    }

private:
    dtl::CRefPtr<CStateMachineRes> mRes;
    gfx::CScnObj* mObj = nullptr;
};

// Counted handle that makes and holds a state machine for a bundle.
class gutStateMachine {
public:
    // Makes the state machine (null only when memory runs out).
    explicit gutStateMachine(const gutStateMachineRes& res);
    gfx::IAnimController* GetAnimController() const { return mMachine.get(); }

private:
    dtl::CRefPtr<CStateMachine> mMachine;
};

// Counted handle on a debug skeleton drawn over an animated object.
class gutDebugSkeleton {
};

} // namespace qor
