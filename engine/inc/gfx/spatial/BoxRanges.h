#pragma once
// The nine fixed-direction ranges of a box placed in the world, worked out
// from the box's two corners and the transform instead of from its eight
// placed corners.

#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "phy/col/FixedVol.h"

namespace qor::gfx {

// The box spanned by a and b (either may hold the larger bound of an axis),
// each corner p placed at rot * p + pos, projected on the nine directions into
// out[0..8]. The axis ranges (0..2) are those of the eight placed corners
// (the same floats: each is a sum of independent terms, and rounded sums grow
// with their terms). The diagonal ranges (3..8) hold those of the eight
// corners too, widened by a rounding allowance of about 2e-6 of the sizes
// involved: they are never narrower than the corners' own projections and
// stray from them by no more than that allowance. A transform or box with a
// NaN or infinity gives the ranges of the eight corners point by point.
void TurnedBoxRanges(const GMat3x3<float>& rot, const GVec3<float>& pos, const GVec3<float>& a, const GVec3<float>& b,
                     phy::col::Range<float>* out);

// As above without the turn (corner p placed at p + pos): every range is
// that of the eight placed corners, diagonals included.
void MovedBoxRanges(const GVec3<float>& pos, const GVec3<float>& a, const GVec3<float>& b, phy::col::Range<float>* out);

} // namespace qor::gfx
