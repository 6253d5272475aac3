#pragma once
// Widget properties read from reals: font slots and sides in texels.

namespace qor::gui::widgetvalues {

// A font slot from the "font" real: truncated; negative or not a number
// reads as slot 0.
inline unsigned FontSlot(float value)
{
    if (!(value > 0.0f)) return 0;
    return value >= 4294967040.0f ? 0xFFFFFF00u : static_cast<unsigned>(value);
}

// A cell or box side as a whole number of texels; sizes that are not numbers
// or are beyond any texture read as 0 or the largest side.
inline int Side(float value)
{
    if (!(value > 0.0f)) return 0;
    return value >= 65536.0f ? 65536 : static_cast<int>(value);
}

} // namespace qor::gui::widgetvalues
