#pragma once
// The small pieces the HUD's source files share: the opacity below which a
// label counts as settled or hidden, the action words the labels show, and
// the arithmetic on colours, positions and sprite lists their drawing uses.
// Only the HUD's own files include this.

#include <cstdint>

#include "dtl/vector.h"
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "numeric/vector.h"

namespace qor::hudparts {

inline constexpr float kEpsilon = 0.000001f;
inline constexpr const char* kActionWords[5] = {"NEAR MISS!", "DEKE!", "SPIN-O-RAMA!", "HARDSTOP!", "ZONE"};

inline GVec4<float> White(float alpha) { return GVec4<float>(1, 1, 1, alpha); }
inline GVec2<float> Add(const GVec2<float>& a, const GVec2<float>& b) { return GVec2<float>(a.x + b.x, a.y + b.y); }

// Entry i of a sprite list; an empty description past its end.
inline const gfxGuiSpriteDesc& Item(const dtl::vector<gfxGuiSpriteDesc>& list, std::uint32_t i)
{
    static const gfxGuiSpriteDesc sNone;
    return i < list.size() ? list[i] : sNone;
}

} // namespace qor::hudparts
