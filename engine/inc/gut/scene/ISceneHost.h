#pragma once
// What the scene manager uses of the engine that runs it: the scene it
// drives, the world that loads groups, resources by file id, the graphics
// manager's clean-up, the active camera and the task-queue manager that runs
// preparations. The application hands the engine's (CEngineSceneHost); tests
// hand a headless one. A manager without a host behaves as without an
// engine: preparation does nothing, readiness is false, nothing loads.

#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnCam.h"
#include "res/CResRef.h"
#include "res/resFileId.h"
#include "vyn/time/CQueueManager.h"

namespace qor {

namespace gfx {
class CWorld;
}

class ISceneHost {
public:
    // The scene updated every frame, where groups and cameras go.
    virtual gfxScene GetScene() = 0;
    // The world that builds the scene's groups; null when there is none.
    virtual gfx::CWorld* GetWorld() = 0;
    // The resource of a file; empty when it cannot be loaded.
    virtual res::CResRef GetRes(const resFileId& id) = 0;
    // The keyframe animation of a file; empty when it cannot be loaded. A
    // host whose resources are animations already hands out GetRes.
    virtual res::CResRef GetAnim(const resFileId& id) { return GetRes(id); }
    // Lets the graphics manager drop resources nothing refers to.
    virtual void Garbage() = 0;
    // Makes the camera the one the scene is drawn through.
    virtual void SetCamera(gfxScnCam& camera) = 0;
    // The manager whose queues run preparations.
    virtual vynQueueManager GetQueueManager() = 0;

protected:
    ISceneHost() = default;
    ISceneHost(const ISceneHost&) = default;
    ISceneHost& operator=(const ISceneHost&) = default;
    ~ISceneHost() = default;
};

} // namespace qor
