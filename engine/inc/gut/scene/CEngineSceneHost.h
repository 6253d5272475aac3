#pragma once
// The scene manager's host on the application's engine service: its scene,
// world, resources, graphics manager and camera, and the default task-queue
// manager.

#include "gut/scene/ISceneHost.h"

namespace qor {

class CEngine;

class CEngineSceneHost final : public ISceneHost {
public:
    // `engine` must outlive the host.
    explicit CEngineSceneHost(CEngine& engine) : mEngine(engine) {}

    gfxScene GetScene() override;
    gfx::CWorld* GetWorld() override;
    res::CResRef GetRes(const resFileId& id) override;
    res::CResRef GetAnim(const resFileId& id) override;
    void Garbage() override;
    void SetCamera(gfxScnCam& camera) override;
    vynQueueManager GetQueueManager() override;

private:
    CEngine& mEngine;
};

} // namespace qor
