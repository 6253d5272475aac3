#pragma once
// The check that a file named by an inspection tool lies inside the game's
// data. Actions of the inspection bindings may come from remote tools, so a
// name they hand in is read only when it is relative to the data and never
// climbs out of it.

namespace qor {

// Whether `file` may be read on behalf of the inspection tools: a relative
// name inside the data, without "..", a drive or a scheme.
[[nodiscard]] bool IsDataFileName(const char* file);

} // namespace qor
