/*
 * Keeps one process-wide switch for lens flares, on at start, which callers set and query.
 */
#include "gfx/visuals/LensFlareHelper.h"

namespace qor::LensFlareHelper {

namespace {
bool sEnabled = true;
} // namespace

bool AreLensFlaresEnabled() { return sEnabled; }
void EnableLensFlares() { sEnabled = true; }
void DisableLensFlares() { sEnabled = false; }

} // namespace qor::LensFlareHelper
