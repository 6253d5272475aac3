#pragma once
// Colour as an animatable value: mixed per component, d * (1 - w) + s * w.

#include "anm/util/PropBlend.h"
#include "gal/base/Color.h"

namespace qor::anm {

template <> struct TPropMix<gal::TColor> {
    static gal::TColor Do(const gal::TColor& d, const gal::TColor& s, float w)
    {
        return gal::TColor{impl::MixScalar(d.r, s.r, w), impl::MixScalar(d.g, s.g, w), impl::MixScalar(d.b, s.b, w),
                           impl::MixScalar(d.a, s.a, w)};
    }
};

} // namespace qor::anm

namespace qor::anm {
class CAPI;
}

namespace qor::gfx {

// Registers colour with the property registry of the animation module
// `animation` under "Color" (once as a value type, then as a type name).
// False without a module.
[[nodiscard]] bool RegisterColorAnimation(anm::CAPI* animation);

} // namespace qor::gfx
