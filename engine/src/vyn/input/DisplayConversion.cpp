// The dispatcher's view of the main display and the reference resolution.
#include "DisplayConversion.h"

namespace qor::vyn::input::detail {

bool ConvertInputPoint(float&, float&) { return false; }

bool ConvertToReference(float&, float&) { return false; }

} // namespace qor::vyn::input::detail
