#pragma once
// A draw against a chance the game's data gives in percent: true when a draw
// of play's generator, % 100, lies below the chance's whole part. The chance
// is compared as a float, never converted to an integer, so every value the
// data can hold is defined: 100 and above always win, 0 and below and NaN
// never do.
#include <cmath>

namespace qor {

// One roll of the percent die, 0 to 99, from `draw` (a draw of play's
// generator, 0 or more), as a float to compare a chance with.
inline float RollPercent(int draw) { return static_cast<float>(draw % 100); }

inline bool DrawPercent(float percent, int draw) { return RollPercent(draw) < std::trunc(percent); }

} // namespace qor
