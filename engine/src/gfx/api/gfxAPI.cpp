/*
 * Handle functions that create the graphics API object and fetch textures, meshes and descriptors
 * through its manager, with empty results while the manager is not ready.
 */
#include "gfx/api/gfxAPI.h"

namespace qor {

bool gfxAPI::Create(gal::CRenderAPI* render, res::CResManager* resManager)
{
    // The local reference keeps the new object alive until the handle has been assigned.
    const dtl::CRefPtr<gfx::CAPI> api = gfx::CAPI::Create(render, resManager);
    *this = gfxAPI(api.get());
    return IsOk();
}

gfxAPI gfxManager::GetAPI() const { return gfxAPI(Ready() ? mObject->GetAPI() : nullptr); }

galTexture gfxManager::GetTexture(const resFileId& file)
{
    return Ready() ? galTexture(mObject->GetTexture(file).get()) : galTexture();
}

galMesh gfxManager::GetMesh(const resFileId& file)
{
    return Ready() ? galMesh(mObject->GetMesh(file, 0xFFFFFFFFu).get()) : galMesh();
}

res::CResRef gfxManager::GetDesc(const resFileId& file) { return Ready() ? mObject->GetDesc(file) : res::CResRef(); }

void gfxManager::Garbage()
{
    if (Ready())
        mObject->Garbage();
}

} // namespace qor
