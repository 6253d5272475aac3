#pragma once
// The lighting lookup texture the game's shaders read as the global
// texture "NLNH_16": 256 x 256 texels of red, green and blue bytes, row
// after row from row 0. Red is the texel's column; green is the row's
// sixteenth power, (y / 255)^16 x 255 cut to an integer; blue is 0.
#include <cstddef>

namespace qor {
class CEngine;
} // namespace qor

namespace qorhockey {

inline constexpr const char* kLightingLookupName = "NLNH_16";
inline constexpr unsigned kLightingLookupSide = 256;
inline constexpr std::size_t kLightingLookupBytes = std::size_t{kLightingLookupSide} * kLightingLookupSide * 3;

// Fills the kLightingLookupBytes bytes at `texels`.
void FillLightingLookup(unsigned char* texels);

// Makes the texture on the engine's graphics manager and publishes it under
// kLightingLookupName; the manager's global keeps it. False, logged, when
// the engine has no graphics device or the texture could not be made.
bool AddLightingLookup(qor::CEngine& engine);

} // namespace qorhockey
