#pragma once
// A debug camera controller: moves the engine's current camera (by writing
// its frame's global transform) from input and frame updates; it never owns
// the camera.
//
// World convention of every controller: Z is up; a camera frame looks along
// its local -Z axis with local X to the right and local Y up.
//
// The owner's protocol: Init(engine) when the controller becomes the active
// one (after End() on the one it replaces); Update once per rendered frame
// while active; OnKeyboard and OnMouse with every key and mouse event nothing
// in front of it took, while the engine's current camera is the one the owner
// started with. A true answer from OnKeyboard or OnMouse means the event was
// consumed.
#include "vyn/InputEvents.h"

namespace qor {

class CEngine;

class ICameraCtrl {
public:
    virtual ~ICameraCtrl() = default;

    [[nodiscard]] virtual bool Init(CEngine* engine) = 0;
    virtual void End() = 0;
    // The argument is the frame's elapsed time; the controllers do not use it.
    virtual void Update(int elapsed) = 0;
    virtual bool OnKeyboard(const vyn::input::TKeyboardEvent& event) = 0;
    virtual bool OnMouse(const vyn::input::TMouseEvent& event) = 0;
};

} // namespace qor
