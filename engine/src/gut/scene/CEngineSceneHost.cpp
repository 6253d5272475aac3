/*
 * Answers a scene host's requests by passing them on to the engine it holds, so callers reach the
 * scene, world, resources and camera without handling the engine; the queue manager comes from the
 * library's default instead.
 */
#include "gut/scene/CEngineSceneHost.h"

#include "gfx/root/gfxAPI.h"
#include "gut/app/Engine.h"

namespace qor {

gfxScene CEngineSceneHost::GetScene() { return mEngine.GetScene(); }

gfx::CWorld* CEngineSceneHost::GetWorld() { return mEngine.GetWorld().Get(); }

res::CResRef CEngineSceneHost::GetRes(const resFileId& id) { return mEngine.GetRes(id); }

res::CResRef CEngineSceneHost::GetAnim(const resFileId& id) { return mEngine.GetAnim(id); }

void CEngineSceneHost::Garbage()
{
    gfxManager manager = mEngine.GetAPI().GetManager();
    manager.Garbage();
}

void CEngineSceneHost::SetCamera(gfxScnCam& camera) { mEngine.SetCamera(camera); }

vynQueueManager CEngineSceneHost::GetQueueManager() { return vynQueueManager::GetDefault(); }

} // namespace qor
