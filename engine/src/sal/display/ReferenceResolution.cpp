#include "sal/display/ReferenceResolution.h"

#include "sal/display/IDisplay.h"

namespace qor::sal {

int ReferenceResolution::mReferenceWidth = 1;
int ReferenceResolution::mReferenceHeight = 1;
bool ReferenceResolution::mDoubleResolutionSprites = false;
bool ReferenceResolution::mEnabled = false;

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

GVec2<float> ReferenceResolution::ConvertToReference(GVec2<float> p)
{
    float w = 0.0f;
    float h = 0.0f;
    if (!mEnabled || !OrientedSize(w, h))
        return p;
    return GVec2<float>(p.x * static_cast<float>(mReferenceWidth) / w, p.y * static_cast<float>(mReferenceHeight) / h);
}

GVec2<float> ReferenceResolution::ConvertToDisplay(GVec2<float> p)
{
    float w = 0.0f;
    float h = 0.0f;
    if (!mEnabled || mReferenceWidth == 0 || mReferenceHeight == 0 || !OrientedSize(w, h))
        return p;
    return GVec2<float>(p.x / static_cast<float>(mReferenceWidth) * w, p.y / static_cast<float>(mReferenceHeight) * h);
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
