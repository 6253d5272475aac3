#pragma once
// Convex volume as the intersection of up to 32 slabs. A slab holds the
// points p with mMin <= dot(mDir, p) <= mMax.
//
// Capacity: the volume never holds more than kMaxSlabs. Where a result would
// need more, the slabs that do not fit are left out (the volume is then a
// looser but still enclosing bound) and the operation says so: the range
// constructor and operator+ raise a failed-check notice, Intersect returns
// false.

#include <cstdint>

#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "phy/col/FixedVol.h"

namespace qor::gfx {

struct TSlab {
    GVec3<float> mDir;
    float mMin;
    float mMax;
};

class CSlabVol {
public:
    static constexpr std::uint32_t kMaxSlabs = 32;

    CSlabVol() : mCount(0) {}
    // Copies [begin, end) in order (at most kMaxSlabs of them).
    CSlabVol(const TSlab* begin, const TSlab* end);
    CSlabVol(const CSlabVol& other);
    CSlabVol& operator=(const CSlabVol& other);
    // Nine slabs along the fixed directions with the volume's ranges as they
    // are (an empty range gives a slab with minimum 1 and maximum 0).
    explicit CSlabVol(const phy::col::FixedVol<float>& v);

    // The intersection of this volume (A) and other (B): merged parallel
    // pairs, then A's other slabs that cut B, then B's other slabs that cut A.
    CSlabVol operator+(const CSlabVol& other) const;
    // As operator+, into out; false when the result needed more than
    // kMaxSlabs (out then holds the first kMaxSlabs of them).
    [[nodiscard]] static bool Intersect(const CSlabVol& a, const CSlabVol& b, CSlabVol& out);

    // Appends a slab; false (nothing written) when the volume is full.
    [[nodiscard]] bool Append(const TSlab& slab);

    std::uint32_t GetCount() const { return mCount; }
    const TSlab* begin() const { return mSlabs; }
    const TSlab* end() const { return mSlabs + mCount; }
    const TSlab& operator[](std::uint32_t i) const { return mSlabs[i]; }
    TSlab& operator[](std::uint32_t i) { return mSlabs[i]; }

    TSlab mSlabs[kMaxSlabs];
    std::uint32_t mCount;
};

// v with every direction rotated by m; minima and maxima unchanged (so the
// result is the rotated volume only when m is a rotation).
CSlabVol operator*(const GMat3x3<float>& m, const CSlabVol& v);

} // namespace qor::gfx
