#pragma once
// The game's side of the lens flares: the switch the flare visuals consult
// (kept with the graphics module, re-exported here) and the attachment of
// the standard flare to the scene objects named with a prefix.

#include "gfx/api/gfxScene.h"
#include "gfx/visuals/LensFlareHelper.h"
#include "vyn/strings/HashString.h"

namespace qor::LensFlareHelper {

// The standard flare visual, in the package.
inline constexpr const char* LENS_FLARE_FILENAME = "lensflare/flare.lfl";
// Flares are drawn with the transparent objects of this layer.
inline constexpr unsigned char kLensFlareLayer = 15;

// Every object of the scene whose name begins with `prefix` (case-
// insensitive; a prefix as long as the name or longer must equal it) goes
// to transparent layer 15 and gets the flare visual under "lens_flare".
// False when the scene handle is empty (nothing touched) or when a flare
// visual could not be made for some matching object; those objects are
// still moved to the layer, and the others still get their flare.
[[nodiscard]] bool AddLensFlaresToScene(gfxScene scene, const vyn::HashString<vyn::CHStrMgrNS>& prefix);

} // namespace qor::LensFlareHelper
