#pragma once
// A team's jersey as the customiser paints it, without masks: the team's
// first cloth colour over the body, its second at the collar, across the
// chest and at the hem, so the two colours of a team read at any distance.
#include <cstdint>
#include <vector>

#include "res/CResLock.h"

namespace qor {

struct TJerseyColors {
    std::uint32_t mBody = 0; // red * 65536 + green * 256 + blue
    std::uint32_t mTrim = 0;
};

// The side of a composed jersey: the character's "size" kept within these.
constexpr unsigned kMinJerseySize = 8;
constexpr unsigned kMaxJerseySize = 1024;

// The first two "cloth_colors" of `team` in a customiser configuration;
// false for a team beyond "teams" or one without two whole-number colours
// below 2^24.
[[nodiscard]] bool TeamJerseyColors(const res::CResLock& config, std::uint32_t team, TJerseyColors& out);

// `size` x `size` tightly packed RGB rows, top row first (`size` kept
// within kMinJerseySize and kMaxJerseySize).
[[nodiscard]] std::vector<unsigned char> PaintJersey(const TJerseyColors& colors, unsigned size);

// Whether row `y` of a jersey `size` rows high is trim.
[[nodiscard]] bool IsJerseyTrimRow(unsigned y, unsigned size);

} // namespace qor
