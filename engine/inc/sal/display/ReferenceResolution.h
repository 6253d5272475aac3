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

    // The size, in reference units, that covers the whole display: the
    // reference size itself unless mKeepAspect is set. With mKeepAspect one
    // scale serves both axes (the smaller of display / reference along x and
    // along y), so the reference size fits inside the display and grows
    // along the other axis to the display's shape: nothing drawn in
    // reference units is stretched. Not enabled: the oriented display size.
    // Without a display (or a zero-sized one, or a zero reference) the
    // reference size as stored.
    static GVec2<float> GetLayoutSize();
    // The same truncated toward zero: the size the GUI lays its screens out at.
    static int GetLayoutWidth();
    static int GetLayoutHeight();

    // x x layout width / oriented width, y x layout height / oriented height
    // (float); unchanged when not enabled.
    static GVec2<float> ConvertToReference(GVec2<float> p);
    // x / layout width x oriented width, y / layout height x oriented height;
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
    // One scale for both axes (see GetLayoutSize); false: each axis scales
    // on its own, the reference size stretched over the display.
    static bool mKeepAspect;
};

} // namespace qor::sal
