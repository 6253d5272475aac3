#pragma once
// The graphics debug module: a game module of the engine's debug tools,
// added disabled by the application and toggled by its debug key. While it
// is entered it shows the engine's debug desktop over the frame: the desktop
// takes the display less a band of 10 pixels at the top, is updated and
// drawn every frame, and is offered mouse and key events before anything
// else (OfferToDesktop). The browsers of packages, meshes and state machines
// are not built: the desktop holds what other tools put on it.
#include "gut/app/GameModule.h"
#include "vyn/InputEvents.h"

namespace qor {

class CEngine;

class CGfxDebugMode : public CGameModule<CGfxDebugMode> {
public:
    // engine may be null: the module then has no desktop.
    explicit CGfxDebugMode(CEngine* engine = nullptr) : mEngine(engine) {}
    ~CGfxDebugMode() override;

    void OnEnter() override;
    void OnLeave() override;
    void Update(const TStepRecord&) override {}
    // Events reach the desktop through OfferToDesktop, ahead of the modules.
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouseEvent(const vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent&) override { return false; }
    HStrNS GetName() const override { return HStrNS("CGfxDebugMode"); }

    // While entered: the desktop's answer for a mouse or key event (true:
    // taken, nothing else sees it); false otherwise. Pointer positions are
    // turned from reference units into the display pixels the desktop
    // lies in.
    bool OfferToDesktop(const vyn::input::TInputEvent& event);
    bool IsShowing() const { return mShowing; }

private:
    // Each frame before the GUI renders: the desktop's update and drawing.
    void OnFrame(unsigned int elapsedMs);

    CEngine* mEngine;
    bool mShowing = false;
};

} // namespace qor
