#pragma once
// Conversion between display coordinates (pixels of the main display's
// oriented frame) and the reference resolution in which the game's layouts
// and input positions are given.
//
// The conversions ask the main display for its oriented size: one must
// exist while a reference resolution is enabled. Without a main display, or
// with a zero-sized one, they return their input unchanged (rather than
// dividing by zero), and the display sizes read 0 (ratio 0).

#include "numeric/vector.h"

namespace qor::sal {

class ReferenceResolution {
public:
    // Stores the reference size and enables the conversions.
    static void SetResolution(int width, int height);

    // x x refWidth / oriented width, y x refHeight / oriented height (float);
    // unchanged when not enabled.
    static GVec2<float> ConvertToReference(GVec2<float> p);
    // x / refWidth x oriented width, y / refHeight x oriented height;
    // unchanged when not enabled.
    static GVec2<float> ConvertToDisplay(GVec2<float> p);
    // The same through float, results truncated toward zero.
    static GVec2<int> ConvertToReference(GVec2<int> p);
    static GVec2<int> ConvertToDisplay(GVec2<int> p);

    // The main display's oriented size as floats, and width / height.
    static float GetDisplayWidth();
    static float GetDisplayHeight();
    static float GetDisplayRatio();

    static int mReferenceWidth;
    static int mReferenceHeight;
    static bool mDoubleResolutionSprites;
    static bool mEnabled;
};

} // namespace qor::sal
