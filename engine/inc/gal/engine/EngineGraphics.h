#pragma once
// The graphics device behind the engine service: the render API made on the
// engine's display, the frame begun, cleared and presented on its render
// target, and the graphics context given up and taken back.
//
// The program's start-up calls InstallEngineGraphics() once before the
// application starts; the layer is a static object and stays installed
// until UninstallEngineGraphics(). Main thread only.
#include "gut/app/EngineGraphics.h"

namespace qor::gal {

// The graphics device's layer for the engine service.
class CEngineGraphics final : public IEngineGraphics {
public:
    bool IsAvailable() const override { return true; }
    // A render API on the display, null when its construction failed (the
    // failed one is destroyed).
    CRenderAPI* CreateRenderAPI(sal::IDisplay* display) override;
    void DestroyRenderAPI(CRenderAPI* api) override;
    bool BeginFrame(CRenderAPI* api) override;
    void Clear(CRenderAPI* api, const TColor& color, float depth, unsigned int stencil, unsigned int flags) override;
    void EndFrame(CRenderAPI* api) override;
    bool EndContext(CRenderAPI* api) override;
    bool InitContext(CRenderAPI* api) override;
};

// Installs the graphics device's layer for the engine service.
void InstallEngineGraphics();
// Puts the default layer back (only when this one is installed).
void UninstallEngineGraphics();

} // namespace qor::gal
