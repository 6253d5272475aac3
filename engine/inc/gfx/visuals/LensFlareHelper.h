#pragma once
// The game's lens-flare switch. The game's presentation code owns the
// decision and calls Enable/Disable; lens-flare visuals read it every time
// they write their quads (a disabled flare collapses and turns transparent).
// It lives with the graphics module so the engine depends on no game code.
// On until the game turns it off. Main thread only.

namespace qor::LensFlareHelper {

bool AreLensFlaresEnabled();
void EnableLensFlares();
void DisableLensFlares();

} // namespace qor::LensFlareHelper
