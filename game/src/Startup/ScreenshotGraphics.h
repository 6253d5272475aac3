#pragma once
// The engine's graphics with the device information library's screenshot:
// each frame, once drawn and before it is shown, answers a pending
// screenshot request by reading that frame back. Everything else is the
// graphics layer it wraps, which must outlive it.
#include "gut/app/EngineGraphics.h"

namespace qorhockey {

class CScreenshotGraphics final : public qor::IEngineGraphics {
public:
    explicit CScreenshotGraphics(qor::IEngineGraphics& device) : mDevice(device) {}

    bool IsAvailable() const override { return mDevice.IsAvailable(); }
    qor::gal::CRenderAPI* CreateRenderAPI(qor::sal::IDisplay* display) override
    {
        return mDevice.CreateRenderAPI(display);
    }
    void DestroyRenderAPI(qor::gal::CRenderAPI* api) override { mDevice.DestroyRenderAPI(api); }
    bool BeginFrame(qor::gal::CRenderAPI* api) override { return mDevice.BeginFrame(api); }
    void Clear(qor::gal::CRenderAPI* api, const qor::gal::TColor& color, float depth, unsigned int stencil,
               unsigned int flags) override
    {
        mDevice.Clear(api, color, depth, stencil, flags);
    }
    void EndFrame(qor::gal::CRenderAPI* api) override;
    // A pending screenshot request is answered by the next frame drawn: that
    // frame is drawn.
    bool MaySkipDraws(qor::gal::CRenderAPI* api) override;
    bool EndContext(qor::gal::CRenderAPI* api) override { return mDevice.EndContext(api); }
    bool InitContext(qor::gal::CRenderAPI* api) override { return mDevice.InitContext(api); }

private:
    qor::IEngineGraphics& mDevice;
};

} // namespace qorhockey
