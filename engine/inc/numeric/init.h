#pragma once

namespace qor::numeric {

// Builds the numeric module's tables; the application calls it once during
// start-up. Always true.
bool init_tables();

} // namespace qor::numeric
