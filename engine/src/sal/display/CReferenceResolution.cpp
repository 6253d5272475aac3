/*
 * Maps points between the display's oriented pixels and a layout space built from a reference
 * size. GetLayoutSize decides how large the layout space is, and the float conversions scale each
 * axis by the ratio between the two sizes, so one undoes the other up to rounding. The int
 * overloads go through the float ones and truncate the result. Sizes are worked out on each call
 * from the display's present size, so nothing is cached. While mEnabled is off, points pass
 * unchanged.
 */
#include "sal/display/CReferenceResolution.h"

#include "sal/display/IDisplay.h"

namespace qor::sal {

namespace {

// Float to int truncated toward zero, saturated to the int range (NaN: 0).
int Truncate(float value)
{
    // Only NaN differs from itself; casting it to int would be undefined.
    if (!(value == value)) return 0;
    // As a float this limit is 2147483648, so a smaller float fits an int.
    if (value >= 2147483647.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(value);
}

} // namespace

// False without a display, which leaves the arguments untouched, or when a side is not positive;
// callers divide by the sizes only after true.
bool CReferenceResolution::OrientedSize(float& width, float& height) const
{
    const IDisplay* display = GetDisplay();
    if (!display) return false;
    width = static_cast<float>(display->GetOrientedWidth());
    height = static_cast<float>(display->GetOrientedHeight());
    return width > 0.0f && height > 0.0f;
}

void CReferenceResolution::SetResolution(int width, int height)
{
    mReferenceWidth = width;
    mReferenceHeight = height;
    mEnabled = true;
}

// With the aspect kept, a 1024 x 768 reference on a 1920 x 1080 display has scales 1.875 and
// 1.406: the height stays 768 and the width becomes 1920 * 768 / 1080 = 1365.33.
GVec2<float> CReferenceResolution::GetLayoutSize() const
{
    float w = 0.0f;
    float h = 0.0f;
    const bool display = OrientedSize(w, h);
    if (!mEnabled) return display ? GVec2<float>(w, h) : GVec2<float>(GetDisplayWidth(), GetDisplayHeight());
    const float rw = static_cast<float>(mReferenceWidth);
    const float rh = static_cast<float>(mReferenceHeight);
    if (!mKeepAspect || !display || !(rw > 0.0f) || !(rh > 0.0f)) return GVec2<float>(rw, rh);
    // The axis with the smaller scale keeps the reference length; the other
    // takes the display's length over that scale (multiplied first, so that
    // whole results such as 768 x 960 / 1024 stay whole).
    return w / rw < h / rh ? GVec2<float>(rw, h * rw / w) : GVec2<float>(w * rh / h, rh);
}

int CReferenceResolution::GetLayoutWidth() const
{
    if (!mEnabled) return Truncate(GetDisplayWidth());
    return Truncate(GetLayoutSize().x);
}

int CReferenceResolution::GetLayoutHeight() const
{
    if (!mEnabled) return Truncate(GetDisplayHeight());
    return Truncate(GetLayoutSize().y);
}

GVec2<float> CReferenceResolution::ConvertToReference(GVec2<float> p) const
{
    float w = 0.0f;
    float h = 0.0f;
    if (!mEnabled || !OrientedSize(w, h)) return p;
    const GVec2<float> layout = GetLayoutSize();
    return GVec2<float>(p.x * layout.x / w, p.y * layout.y / h);
}

GVec2<float> CReferenceResolution::ConvertToDisplay(GVec2<float> p) const
{
    float w = 0.0f;
    float h = 0.0f;
    // A zero reference side can make the layout side zero, and this direction divides by it.
    if (!mEnabled || mReferenceWidth == 0 || mReferenceHeight == 0 || !OrientedSize(w, h)) return p;
    const GVec2<float> layout = GetLayoutSize();
    return GVec2<float>(p.x / layout.x * w, p.y / layout.y * h);
}

GVec2<int> CReferenceResolution::ConvertToReference(GVec2<int> p) const
{
    if (!mEnabled) return p;
    const GVec2<float> r = ConvertToReference(GVec2<float>(static_cast<float>(p.x), static_cast<float>(p.y)));
    return GVec2<int>(Truncate(r.x), Truncate(r.y));
}

GVec2<int> CReferenceResolution::ConvertToDisplay(GVec2<int> p) const
{
    if (!mEnabled) return p;
    const GVec2<float> r = ConvertToDisplay(GVec2<float>(static_cast<float>(p.x), static_cast<float>(p.y)));
    return GVec2<int>(Truncate(r.x), Truncate(r.y));
}

float CReferenceResolution::GetDisplayWidth() const
{
    const IDisplay* display = GetDisplay();
    return display ? static_cast<float>(display->GetOrientedWidth()) : 0.0f;
}

float CReferenceResolution::GetDisplayHeight() const
{
    const IDisplay* display = GetDisplay();
    return display ? static_cast<float>(display->GetOrientedHeight()) : 0.0f;
}

float CReferenceResolution::GetDisplayRatio() const
{
    const float h = GetDisplayHeight();
    return h > 0.0f ? GetDisplayWidth() / h : 0.0f;
}

} // namespace qor::sal
