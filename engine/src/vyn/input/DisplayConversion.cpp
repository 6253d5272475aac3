// The dispatcher's view of the main display and the reference resolution.
#include "DisplayConversion.h"

#include "sal/display/DisplayBase.h"
#include "sal/display/IDisplay.h"
#include "sal/display/ReferenceResolution.h"

namespace qor::vyn::input::detail {

bool ConvertInputPoint(float& x, float& y)
{
    // The turning into the oriented frame belongs to the display base; a
    // display of another kind has no rotation to apply.
    const auto* display = dynamic_cast<const sal::CDisplayBase*>(sal::IDisplay::GetMainDisplay());
    if (!display) return false;
    const GVec2<float> p = display->ConvertInputPoint(GVec2<float>(x, y));
    x = p.x;
    y = p.y;
    return true;
}

bool ConvertToReference(float& x, float& y)
{
    if (!sal::ReferenceResolution::mEnabled || !sal::IDisplay::GetMainDisplay()) return false;
    const GVec2<float> p = sal::ReferenceResolution::ConvertToReference(GVec2<float>(x, y));
    x = p.x;
    y = p.y;
    return true;
}

} // namespace qor::vyn::input::detail
