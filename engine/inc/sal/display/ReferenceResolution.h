#pragma once
// The process-wide reference resolution of the main display (see
// CReferenceResolution for the conversions). The conversions ask the main
// display for its oriented size: one must exist while a reference
// resolution is enabled.

#include "numeric/vector.h"
#include "sal/display/CReferenceResolution.h"

namespace qor::sal {

// The process's one reference resolution, converting for whichever display
// is the main one. Each call forwards to Shared(); the fields below are that
// object's fields.
class ReferenceResolution {
public:
    static CReferenceResolution& Shared();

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

    static int& mReferenceWidth;
    static int& mReferenceHeight;
    static bool& mDoubleResolutionSprites;
    static bool& mEnabled;
    // One scale for both axes (see GetLayoutSize); false: each axis scales
    // on its own, the reference size stretched over the display.
    static bool& mKeepAspect;
};

} // namespace qor::sal
