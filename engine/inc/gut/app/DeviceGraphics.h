#pragma once
// The engine service's graphics on the graphics device: the render API made
// on the engine's display, the frame begun, cleared and presented on its
// render target, and the graphics context given up and taken back.
//
// It holds no state: the program makes one and hands it to the application,
// which hands it to the engine it makes; it must outlive both. Main thread
// only.
#include "gut/app/EngineGraphics.h"

namespace qor {

class CDeviceGraphics final : public IEngineGraphics {
public:
    bool IsAvailable() const override { return true; }
    // A render API on the display, null when its construction failed (the
    // failed one is destroyed).
    gal::CRenderAPI* CreateRenderAPI(sal::IDisplay* display) override;
    void DestroyRenderAPI(gal::CRenderAPI* api) override;
    bool BeginFrame(gal::CRenderAPI* api) override;
    void Clear(gal::CRenderAPI* api, const gal::TColor& color, float depth, unsigned int stencil,
               unsigned int flags) override;
    void EndFrame(gal::CRenderAPI* api) override;
    bool MaySkipDraws(gal::CRenderAPI* api) override;
    bool EndContext(gal::CRenderAPI* api) override;
    bool InitContext(gal::CRenderAPI* api) override;
};

} // namespace qor
