#pragma once
// How the engine service reaches the graphics device.
//
// The engine calls this small interface rather than a render API's
// operations, so that an engine can run without a graphics device and a test
// can see each call it makes. The graphics device's own layer is
// CDeviceGraphics (DeviceGraphics.h); whoever makes the engine hands it the
// layer it draws through. This base class is the layer of an engine made
// without one: it has no graphics device (IsAvailable false,
// CreateRenderAPI null), so such an engine runs its frames without drawing
// them.
//
// Every operation takes the render API the layer itself made; a null one is
// accepted and does nothing (false where a result is asked). Main thread
// only: the thread that owns the graphics context.
#include "gal/base/Color.h"

namespace qor::sal {
class IDisplay;
}
namespace qor::gal {
class CRenderAPI;
}

namespace qor {

class IEngineGraphics {
public:
    virtual ~IEngineGraphics() = default;

    // True when this layer can make a graphics device at all. The engine
    // fails to start when an available layer cannot make one.
    virtual bool IsAvailable() const { return false; }
    // A render API on `display` (which opens the graphics context on it), or
    // null when it cannot be made or its construction failed; the engine
    // owns the result and gives it back with DestroyRenderAPI.
    [[nodiscard]] virtual gal::CRenderAPI* CreateRenderAPI(sal::IDisplay*) { return nullptr; }
    virtual void DestroyRenderAPI(gal::CRenderAPI*) {}

    // Begins a frame on the render target: false when there is no render
    // target (the context was given up) or it cannot be drawn to now.
    [[nodiscard]] virtual bool BeginFrame(gal::CRenderAPI*) { return false; }
    // Clears the render target: flags bit 0 colour, bit 1 depth, bit 2
    // stencil (other bits ignored).
    virtual void Clear(gal::CRenderAPI*, const gal::TColor&, float, unsigned int, unsigned int) {}
    // Ends the begun frame and presents it.
    virtual void EndFrame(gal::CRenderAPI*) {}
    // Whether a frame that its display will not show may be made without
    // its draw calls: false when it must be drawn after all (something
    // waits to read it, or the picture of a later frame is this one's).
    [[nodiscard]] virtual bool MaySkipDraws(gal::CRenderAPI*) { return false; }

    // Gives the graphics context up (every GPU resource unloaded, the render
    // target destroyed) and takes it back (context, render target and every
    // resource rebuilt). False when that did not happen.
    [[nodiscard]] virtual bool EndContext(gal::CRenderAPI*) { return false; }
    [[nodiscard]] virtual bool InitContext(gal::CRenderAPI*) { return false; }
};

} // namespace qor
