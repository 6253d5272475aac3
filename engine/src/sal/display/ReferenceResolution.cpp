#include "sal/display/ReferenceResolution.h"

#include "sal/display/IDisplay.h"

namespace qor::sal {

int ReferenceResolution::mReferenceWidth = 1;
int ReferenceResolution::mReferenceHeight = 1;
bool ReferenceResolution::mDoubleResolutionSprites = false;
bool ReferenceResolution::mEnabled = false;
bool ReferenceResolution::mKeepAspect = false;

namespace {

// The oriented size of the main display; false when there is none or it
// has no area (a conversion would divide by zero).
bool OrientedSize(float& width, float& height)
{
    const IDisplay* display = IDisplay::GetMainDisplay();
    if (!display)
        return false;
    width = static_cast<float>(display->GetOrientedWidth());
    height = static_cast<float>(display->GetOrientedHeight());
    return width > 0.0f && height > 0.0f;
}

// Float to int truncated toward zero, saturated to the int range (NaN: 0).
int Truncate(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

} // namespace

void ReferenceResolution::SetResolution(int width, int height)
{
    mReferenceWidth = width;
    mReferenceHeight = height;
    mEnabled = true;
}

GVec2<float> ReferenceResolution::GetLayoutSize()
{
    float w = 0.0f;
    float h = 0.0f;
    const bool display = OrientedSize(w, h);
    if (!mEnabled)
        return display ? GVec2<float>(w, h) : GVec2<float>(GetDisplayWidth(), GetDisplayHeight());
    const float rw = static_cast<float>(mReferenceWidth);
    const float rh = static_cast<float>(mReferenceHeight);
    if (!mKeepAspect || !display || !(rw > 0.0f) || !(rh > 0.0f))
        return GVec2<float>(rw, rh);
    // The axis with the smaller scale keeps the reference length; the other
    // takes the display's length over that scale (multiplied first, so that
    // whole results such as 768 x 960 / 1024 stay whole).
    return w / rw < h / rh ? GVec2<float>(rw, h * rw / w) : GVec2<float>(w * rh / h, rh);
}

int ReferenceResolution::GetLayoutWidth()
{
    if (!mEnabled)
        return Truncate(GetDisplayWidth());
    return Truncate(GetLayoutSize().x);
}

int ReferenceResolution::GetLayoutHeight()
{
    if (!mEnabled)
        return Truncate(GetDisplayHeight());
    return Truncate(GetLayoutSize().y);
}

GVec2<float> ReferenceResolution::ConvertToReference(GVec2<float> p)
{
    float w = 0.0f;
    float h = 0.0f;
    if (!mEnabled || !OrientedSize(w, h))
        return p;
    const GVec2<float> layout = GetLayoutSize();
    return GVec2<float>(p.x * layout.x / w, p.y * layout.y / h);
}

GVec2<float> ReferenceResolution::ConvertToDisplay(GVec2<float> p)
{
    float w = 0.0f;
    float h = 0.0f;
    if (!mEnabled || mReferenceWidth == 0 || mReferenceHeight == 0 || !OrientedSize(w, h))
        return p;
    const GVec2<float> layout = GetLayoutSize();
    return GVec2<float>(p.x / layout.x * w, p.y / layout.y * h);
}

GVec2<int> ReferenceResolution::ConvertToReference(GVec2<int> p)
{
    if (!mEnabled)
        return p;
    const GVec2<float> r = ConvertToReference(GVec2<float>(static_cast<float>(p.x), static_cast<float>(p.y)));
    return GVec2<int>(Truncate(r.x), Truncate(r.y));
}

GVec2<int> ReferenceResolution::ConvertToDisplay(GVec2<int> p)
{
    if (!mEnabled)
        return p;
    const GVec2<float> r = ConvertToDisplay(GVec2<float>(static_cast<float>(p.x), static_cast<float>(p.y)));
    return GVec2<int>(Truncate(r.x), Truncate(r.y));
}

float ReferenceResolution::GetDisplayWidth()
{
    const IDisplay* display = IDisplay::GetMainDisplay();
    return display ? static_cast<float>(display->GetOrientedWidth()) : 0.0f;
}

float ReferenceResolution::GetDisplayHeight()
{
    const IDisplay* display = IDisplay::GetMainDisplay();
    return display ? static_cast<float>(display->GetOrientedHeight()) : 0.0f;
}

float ReferenceResolution::GetDisplayRatio()
{
    const float h = GetDisplayHeight();
    return h > 0.0f ? GetDisplayWidth() / h : 0.0f;
}

} // namespace qor::sal
