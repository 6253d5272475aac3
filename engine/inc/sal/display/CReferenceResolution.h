#pragma once
// Conversion between display coordinates (pixels of one display's oriented
// frame) and the reference resolution in which the game's layouts and input
// positions are given. An object is made with the display it converts for.
//
// Without a display, or with a zero-sized one, the conversions return their
// input unchanged (rather than dividing by zero), and the display sizes read
// 0 (ratio 0).

#include "numeric/vector.h"

namespace qor::sal {

class IDisplay;

class CReferenceResolution {
public:
    constexpr explicit CReferenceResolution(const IDisplay* display = nullptr) : mDisplay(display) {}

    // The display the conversions are for; null: none.
    void SetDisplay(const IDisplay* display) { mDisplay = display; }
    const IDisplay* GetDisplay() const { return mDisplay; }

    // Stores the reference size and enables the conversions.
    void SetResolution(int width, int height);

    // The size, in reference units, that covers the whole display: the
    // reference size itself unless mKeepAspect is set. With mKeepAspect one
    // scale serves both axes (the smaller of display / reference along x and
    // along y), so the reference size fits inside the display and grows
    // along the other axis to the display's shape: nothing drawn in
    // reference units is stretched. Not enabled: the oriented display size.
    // Without a display (or a zero-sized one, or a zero reference) the
    // reference size as stored.
    GVec2<float> GetLayoutSize() const;
    // The same truncated toward zero: the size the GUI lays its screens out at.
    int GetLayoutWidth() const;
    int GetLayoutHeight() const;

    // x x layout width / oriented width, y x layout height / oriented height
    // (float); unchanged when not enabled.
    GVec2<float> ConvertToReference(GVec2<float> p) const;
    // x / layout width x oriented width, y / layout height x oriented height;
    // unchanged when not enabled.
    GVec2<float> ConvertToDisplay(GVec2<float> p) const;
    // The same through float, results truncated toward zero.
    GVec2<int> ConvertToReference(GVec2<int> p) const;
    GVec2<int> ConvertToDisplay(GVec2<int> p) const;

    // The display's oriented size as floats, and width / height.
    float GetDisplayWidth() const;
    float GetDisplayHeight() const;
    float GetDisplayRatio() const;

    int mReferenceWidth = 1;
    int mReferenceHeight = 1;
    bool mDoubleResolutionSprites = false;
    bool mEnabled = false;
    // One scale for both axes (see GetLayoutSize); false: each axis scales
    // on its own, the reference size stretched over the display.
    bool mKeepAspect = false;

private:
    // The oriented size of the display; false when there is none or it has
    // no area (a conversion would divide by zero).
    bool OrientedSize(float& width, float& height) const;

    const IDisplay* mDisplay = nullptr; // not owned
};

} // namespace qor::sal
