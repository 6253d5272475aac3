#pragma once
// Section "game" of "brevinar.config": the radii of the goal shot.

#include <cstdint>

#include "res/CResLock.h"

namespace qor {

struct TGameConfig {
    static constexpr std::uint32_t kDefaultMinRadius = 3;
    static constexpr std::uint32_t kDefaultMaxRadius = 16;
    std::uint32_t mShootAreaMinRadius = kDefaultMinRadius; // "shootareaminradius"
    std::uint32_t mShootAreaMaxRadius = kDefaultMaxRadius; // "shootareamaxradius"
};

// Reads `section` into `out`: a key counts only when its node holds a
// non-negative integer, otherwise its default stays (silently, as for a
// missing file or section). A maximum radius not above the minimum would
// leave the goal-shot score without a range: both radii then keep their
// defaults, it is reported, and the result is false.
[[nodiscard]] bool ReadGameConfig(const res::CResLock& section, TGameConfig& out);

} // namespace qor
