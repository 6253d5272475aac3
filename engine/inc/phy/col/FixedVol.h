#pragma once
// Intervals and 18-sided fixed volumes of the collision kit.
//
// A Range is empty when its maximum is not at least its minimum; every
// operation of the kit that empties a range writes (1, 0). A FixedVol is nine
// ranges, range k along fixed direction k (see FixedDir.h); plane 2k is the
// minimum side of direction k and plane 2k + 1 its maximum side.

namespace qor::phy::col {

template <class T> struct Range {
    T mMin;
    T mMax;

    bool IsEmpty() const { return !(mMax >= mMin); }
    static constexpr Range Empty() { return {T(1), T(0)}; }

    // Grows this range to cover src. An empty source leaves the range as it
    // is: treating its (1, 0) as numbers would drag the range towards [0, 1].
    void Add(const Range& src)
    {
        if (src.IsEmpty()) return;
        if (IsEmpty()) {
            *this = src;
            return;
        }
        if (src.mMin < mMin) mMin = src.mMin;
        if (src.mMax > mMax) mMax = src.mMax;
    }
    // Grows this range to cover v.
    void Add(T v)
    {
        if (IsEmpty()) {
            mMin = mMax = v;
            return;
        }
        if (v < mMin) mMin = v;
        if (v > mMax) mMax = v;
    }
};

constexpr unsigned kFixedDirCount = 9;

template <class T> struct FixedVol {
    Range<T> mRanges[kFixedDirCount];

    static constexpr FixedVol Empty()
    {
        FixedVol v{};
        for (auto& r : v.mRanges) r = Range<T>::Empty();
        return v;
    }
    // True when any range is empty: such a volume holds no point.
    bool IsEmpty() const
    {
        for (const auto& r : mRanges)
            if (r.IsEmpty()) return true;
        return false;
    }
    Range<T>& operator[](unsigned k) { return mRanges[k]; }
    const Range<T>& operator[](unsigned k) const { return mRanges[k]; }
};

// True when a and b overlap in every one of the nine ranges (touching counts).
template <class T> bool Overlaps(const FixedVol<T>& a, const FixedVol<T>& b)
{
    for (unsigned k = 0; k < kFixedDirCount; ++k)
        if (a.mRanges[k].mMax < b.mRanges[k].mMin || a.mRanges[k].mMin > b.mRanges[k].mMax) return false;
    return true;
}

// True when inner lies within outer in every range (comparisons with NaN fail).
template <class T> bool Contains(const FixedVol<T>& outer, const FixedVol<T>& inner)
{
    for (unsigned k = 0; k < kFixedDirCount; ++k)
        if (!(inner.mRanges[k].mMin >= outer.mRanges[k].mMin && inner.mRanges[k].mMax <= outer.mRanges[k].mMax))
            return false;
    return true;
}

} // namespace qor::phy::col
