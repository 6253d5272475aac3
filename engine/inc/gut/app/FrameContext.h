#pragma once
// What one frame of the engine service knows, gathered once at its start and
// handed to each of its steps: no step reads the clock again or asks the
// graphics root back for the target it draws into.
#include <cstdint>

#include "gfx/root/CAPI.h"

namespace qor::gal {
class CRenderAPI;
class CRenderTargetBase;
} // namespace qor::gal

namespace qor {

struct TFrameContext {
    // The engine clock's reading for this frame (milliseconds), and the
    // scheduler time the frame covers (0 while time is paused).
    std::uint32_t mClockMs = 0;
    std::uint32_t mElapsedMs = 0;
    // True while the scheduler's time stands still (the program lost focus):
    // the frame is drawn but nothing advances.
    bool mTimePaused = false;
    // The display's size in pixels and the size the GUI lays its screens out
    // at (the reference resolution, or the display's size without one).
    std::int32_t mScreenWidth = 0;
    std::int32_t mScreenHeight = 0;
    std::int32_t mRefWidth = 0;
    std::int32_t mRefHeight = 0;
    // Where the frame is drawn; null without a graphics device, and the
    // target null while the graphics context is given up.
    gal::CRenderAPI* mRenderAPI = nullptr;
    gal::CRenderTargetBase* mTarget = nullptr;
    // The render preset the scene is drawn with: a copy of the graphics
    // root's current one (mHasPreset false without a graphics root; the
    // renderer empty when the current name names no preset).
    bool mHasPreset = false;
    gfx::CAPI::CRenderPreset mPreset;
};

} // namespace qor
