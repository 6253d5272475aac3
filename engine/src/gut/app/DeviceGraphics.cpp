// The engine service's graphics on the graphics device.
#include "gut/app/DeviceGraphics.h"

#include "gal/RenderAPI.h"
#include "gal/base/RenderTargetBase.h"
#include "vyn/mem/memory.h"

namespace qor {

// Gives a valid render API, to be handed back to DestroyRenderAPI, or null; a missing display,
// lack of memory and a failed construction look alike to the caller.
gal::CRenderAPI* CDeviceGraphics::CreateRenderAPI(sal::IDisplay* display)
{
    if (!display) return nullptr;
    gal::CRenderAPI* api = vyn::mem::New<gal::CRenderAPI>(display);
    // A render API whose construction failed must not be drawn with.
    if (api && !api->IsValid()) {
        vyn::mem::Delete(api);
        api = nullptr;
    }
    return api;
}

void CDeviceGraphics::DestroyRenderAPI(gal::CRenderAPI* api) { vyn::mem::Delete(api); }

bool CDeviceGraphics::BeginFrame(gal::CRenderAPI* api)
{
    gal::CRenderTargetBase* target = api ? api->GetRenderTarget() : nullptr;
    // On false, CEngine::RunFrame returns before Clear and EndFrame, so there EndRender only
    // follows a BeginRender that succeeded.
    return target && target->BeginRender();
}

void CDeviceGraphics::Clear(gal::CRenderAPI* api, const gal::TColor& color, float depth, unsigned int stencil,
                            unsigned int flags)
{
    if (gal::CRenderTargetBase* target = api ? api->GetRenderTarget() : nullptr)
        target->Clear(color, depth, stencil, flags);
}

void CDeviceGraphics::EndFrame(gal::CRenderAPI* api)
{
    if (gal::CRenderTargetBase* target = api ? api->GetRenderTarget() : nullptr) target->EndRender(nullptr);
}

bool CDeviceGraphics::MaySkipDraws(gal::CRenderAPI* api)
{
    const gal::CRenderTargetBase* target = api ? api->GetRenderTarget() : nullptr;
    // Without a target the answer is false, which makes CEngine::SkipsDrawing mark the frame as
    // wanted and have it drawn.
    return target && target->MaySkipDraws();
}

// A null API is reported like a refusal by the device, here and in InitContext.
bool CDeviceGraphics::EndContext(gal::CRenderAPI* api) { return api && api->EndContext(); }

bool CDeviceGraphics::InitContext(gal::CRenderAPI* api) { return api && api->InitContext(); }

} // namespace qor
