/*
 * Manages the scene, cameras and parameter table held by a scene-drawing GUI object, and
 * implements the handle class through which callers reach them. The handle forwards to the object
 * it wraps; without one, its getters return handles built from null and its setters do nothing.
 */
#include "gfx/gui/CGuiSceneDrawObj.h"

#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnCam.h"

namespace qor::gfx {

CGuiSceneDrawObj::~CGuiSceneDrawObj()
{
    mDebugMode = HStr();
    mRenderCamera.reset();
    mCullCamera.reset();
    mScene.reset();
    mParams = CPropTable();
}

bool CGuiSceneDrawObj::Render(gal::CRenderTargetBase* target)
{
    (void)target;
    return false;
}

CPropTable CGuiSceneDrawObj::GetParams()
{
    // If the table's storage cannot be made, the caller gets an empty table that is not mParams.
    if (!mParams.MakeImp()) return {};
    return mParams;
}

} // namespace qor::gfx

namespace qor {

gfxScene gfxGuiSceneDrawObj::GetScene() const { return gfxScene(mObject ? mObject->GetScene() : nullptr); }

void gfxGuiSceneDrawObj::SetScene(const gfxScene& scene) const
{
    if (mObject) mObject->SetScene(scene.Get());
}

gfxScnCam gfxGuiSceneDrawObj::GetCullCamera() const { return gfxScnCam(mObject ? mObject->GetCullCamera() : nullptr); }

void gfxGuiSceneDrawObj::SetCullCamera(const gfxScnCam& camera) const
{
    if (mObject) mObject->SetCullCamera(camera.Get());
}

gfxScnCam gfxGuiSceneDrawObj::GetRenderCamera() const
{
    return gfxScnCam(mObject ? mObject->GetRenderCamera() : nullptr);
}

void gfxGuiSceneDrawObj::SetRenderCamera(const gfxScnCam& camera) const
{
    if (mObject) mObject->SetRenderCamera(camera.Get());
}

void gfxGuiSceneDrawObj::SetCamera(const gfxScnCam& camera) const
{
    // Sets both cameras to the same one, so what is culled matches what is drawn; use the single
    // setters to separate them.
    if (!mObject) return;
    mObject->SetRenderCamera(camera.Get());
    mObject->SetCullCamera(camera.Get());
}

} // namespace qor
