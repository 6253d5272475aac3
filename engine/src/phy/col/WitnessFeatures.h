#pragma once
// The half of a contact witness that names no face or no index (see
// TContactWitness), and a feature candidate that was not found.

#include <cstdint>

namespace qor::phy::col {

inline constexpr std::uint16_t kNoFeature = 0xFFFF;

} // namespace qor::phy::col
