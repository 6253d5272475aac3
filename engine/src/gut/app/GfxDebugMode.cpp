// The graphics debug module with the debug desktop.
#include "gut/app/GfxDebugMode.h"

#include "gut/app/Engine.h"
#include "sal/display/CReferenceResolution.h"
#include "sal/display/IDisplay.h"
#include "sal/platform/DeviceQueries.h"

namespace qor {

CGfxDebugMode::~CGfxDebugMode()
{
    if (mShowing) OnLeave();
}

void CGfxDebugMode::OnEnter()
{
    if (mShowing || !mEngine) return;
    vynDebugDesktop desktop = mEngine->GetDebugDesktop();
    if (!desktop.IsOk()) return;
    // The display less a band at the top, faintly darkened.
    const sal::IDisplay* display = mEngine->GetDisplay();
    const float width = display ? static_cast<float>(display->GetWidth()) : 0.0f;
    const float height = display ? static_cast<float>(display->GetHeight()) : 0.0f;
    desktop.SetRectangle(GVec2<float>(0.0f, 10.0f), GVec2<float>(width, height > 10.0f ? height - 10.0f : 0.0f));
    desktop.SetBackgroundColor(GVec4<float>(0.0f, 0.0f, 0.0f, 0.1f));
    mEngine->RegisterOnPreRenderCallback(CEngine::TCallback(this, &CGfxDebugMode::OnFrame));
    mShowing = true;
}

void CGfxDebugMode::OnLeave()
{
    if (!mShowing) return;
    mEngine->UnRegisterOnPreRenderCallback(CEngine::TCallback(this, &CGfxDebugMode::OnFrame));
    // The windows stay on the desktop for the next time it shows.
    mShowing = false;
}

bool CGfxDebugMode::OfferToDesktop(const vyn::input::TInputEvent& event)
{
    if (!mShowing) return false;
    // Asked of the engine each time: an engine started again has a new
    // desktop.
    vynDebugDesktop desktop = mEngine->GetDebugDesktop();
    switch (event.GetType()) {
    case vyn::input::eInputMouse: {
        // The desktop lies and draws in the display's units; pointer events
        // come in the reference units the game's screens are laid out in,
        // made from the view's points times its render factor.
        vyn::input::TMouseEvent mouse = event.AsMouse();
        const GVec2<float> p = mEngine->GetReferenceResolution().ConvertToDisplay(
            GVec2<float>(static_cast<float>(mouse.mX), static_cast<float>(mouse.mY)));
        const float factor = sal::app::iPhone::GetiOSRenderFactor();
        const float scale = factor > 0.0f ? 1.0f / factor : 1.0f;
        mouse.mX = static_cast<std::int32_t>(p.x * scale);
        mouse.mY = static_cast<std::int32_t>(p.y * scale);
        return desktop.OnMouseEvent(mouse);
    }
    case vyn::input::eInputKeyboard: return desktop.OnKeyboardEvent(event.AsKeyboard());
    default: return false;
    }
}

void CGfxDebugMode::OnFrame(unsigned int elapsedMs)
{
    vynDebugDesktop desktop = mEngine->GetDebugDesktop();
    desktop.Update(static_cast<double>(elapsedMs) / 1000.0);
    desktop.Render();
}

} // namespace qor
