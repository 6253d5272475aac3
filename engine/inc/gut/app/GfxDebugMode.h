#pragma once
// The graphics debug module: a game module of the engine's debug tools that
// browses packages, meshes, animations and state machines. The debug tools
// are not built yet: this is the module they will fill, added disabled by
// the application and toggled by its debug key; it does nothing and takes no
// input.
#include "gut/app/GameModule.h"

namespace qor {

class CGfxDebugMode : public CGameModule<CGfxDebugMode> {
public:
    void OnEnter() override {}
    void OnLeave() override {}
    void Update(const TStepRecord&) override {}
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouseEvent(const vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent&) override { return false; }
    HStrNS GetName() const override { return HStrNS("CGfxDebugMode"); }
};

} // namespace qor
