// The dispatcher's view of the display and the reference resolution.
#include "DisplayConversion.h"

#include "sal/display/DisplayBase.h"
#include "sal/display/IDisplay.h"
#include "sal/display/CReferenceResolution.h"

namespace qor::vyn::input::detail {

bool ConvertInputPoint(const sal::IDisplay* display, float& x, float& y)
{
    // The turning into the oriented frame belongs to the display base; a
    // display of another kind has no rotation to apply.
    const auto* base = dynamic_cast<const sal::CDisplayBase*>(display);
    if (!base) return false;
    const GVec2<float> p = base->ConvertInputPoint(GVec2<float>(x, y));
    x = p.x;
    y = p.y;
    return true;
}

bool ConvertToReference(const sal::IDisplay* display, const sal::CReferenceResolution* reference, float& x, float& y)
{
    if (!reference || !reference->mEnabled || !display) return false;
    const GVec2<float> p = reference->ConvertToReference(GVec2<float>(x, y));
    x = p.x;
    y = p.y;
    return true;
}

} // namespace qor::vyn::input::detail
