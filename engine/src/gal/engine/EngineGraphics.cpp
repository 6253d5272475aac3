// The graphics device's layer for the engine service.
#include "gal/engine/EngineGraphics.h"

#include "gal/RenderAPI.h"
#include "gal/base/RenderTargetBase.h"
#include "vyn/mem/memory.h"

namespace qor::gal {

namespace {
// The single layer object. Its address also serves as its identity when the layer is uninstalled.
CEngineGraphics sLayer;
}

CRenderAPI* CEngineGraphics::CreateRenderAPI(sal::IDisplay* display)
{
    if (!display)
        return nullptr;
    CRenderAPI* api = vyn::mem::New<CRenderAPI>(display);
    // A render API whose construction failed must not be drawn with.
    if (api && !api->IsValid()) {
        // The caller sees a failed construction as null, just like a missing display, and has
        // nothing to destroy.
        vyn::mem::Delete(api);
        api = nullptr;
    }
    return api;
}

// Takes an API made by CreateRenderAPI, since the deletion has to match vyn::mem::New.
void CEngineGraphics::DestroyRenderAPI(CRenderAPI* api) { vyn::mem::Delete(api); }

// False covers a null API, an API without a render target and a target that refuses to begin.
// Clear and EndFrame do nothing in the first two cases.
bool CEngineGraphics::BeginFrame(CRenderAPI* api)
{
    CRenderTargetBase* target = api ? api->GetRenderTarget() : nullptr;
    return target && target->BeginRender();
}

void CEngineGraphics::Clear(CRenderAPI* api, const TColor& color, float depth, unsigned int stencil, unsigned int flags)
{
    if (CRenderTargetBase* target = api ? api->GetRenderTarget() : nullptr)
        target->Clear(color, depth, stencil, flags);
}

void CEngineGraphics::EndFrame(CRenderAPI* api)
{
    if (CRenderTargetBase* target = api ? api->GetRenderTarget() : nullptr)
        target->EndRender(nullptr);
}

bool CEngineGraphics::EndContext(CRenderAPI* api) { return api && api->EndContext(); }

bool CEngineGraphics::InitContext(CRenderAPI* api) { return api && api->InitContext(); }

void InstallEngineGraphics() { SetEngineGraphics(&sLayer); }

void UninstallEngineGraphics()
{
    // Clears the installation only while this layer is the current one, so a different layer
    // installed later stays in place.
    if (&GetEngineGraphics() == &sLayer)
        SetEngineGraphics(nullptr);
}

} // namespace qor::gal
