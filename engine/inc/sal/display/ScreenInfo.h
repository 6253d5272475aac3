#pragma once
// What the display asks the platform about the screen: its size in points,
// the render factor (drawable pixels per point), whether the device is a
// tablet and whether the system has the engine's landscape frame turned to
// the left. Without a platform window (headless runs, tests) the values are
// whatever was set here last; the defaults describe a double-density
// landscape screen of 480 x 320 points.
//
// The display reads these once per question; a window layer sets them
// before it creates the display and again when the window changes.

namespace qor::sal {

struct TScreenInfo {
    int mWidthPoints = 480;
    int mHeightPoints = 320;
    float mRenderFactor = 2.0f;
    // A tablet reports its bounds portrait while the engine draws landscape:
    // the display swaps width and height.
    bool mTablet = false;
    // Landscape left: the engine frame needs no extra half turn.
    bool mLandscapeLeft = true;
};

void SetScreenInfo(const TScreenInfo& info);
const TScreenInfo& GetScreenInfo();

} // namespace qor::sal
