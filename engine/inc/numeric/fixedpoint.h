#pragma once
// A signed fixed-point number: an integer r standing for r / 2^Frac. The
// 17.15 form (Frac 15, int) is what game code uses to move frames.
//
// To float: the integer is rounded to the nearest float and scaled in single
// precision (magnitudes above 2^24 lose low bits). From float: the value is
// widened to double, scaled and truncated toward zero; values beyond the
// integer's range saturate and NaN gives 0.

#include <cstdint>
#include <limits>

namespace qor::numeric {

template <unsigned Frac, class TInt> struct TFixedPoint {
    TInt mRaw;

    TFixedPoint() = default; // uninitialised

    static constexpr TFixedPoint FromRaw(TInt raw)
    {
        TFixedPoint f;
        f.mRaw = raw;
        return f;
    }

    static TFixedPoint FromFloat(float v)
    {
        const double d = static_cast<double>(v) * static_cast<double>(std::uint64_t(1) << Frac);
        if (d != d) return FromRaw(0);
        if (d >= static_cast<double>(std::numeric_limits<TInt>::max()))
            return FromRaw(std::numeric_limits<TInt>::max());
        if (d <= static_cast<double>(std::numeric_limits<TInt>::min()))
            return FromRaw(std::numeric_limits<TInt>::min());
        return FromRaw(static_cast<TInt>(d));
    }

    float ToFloat() const { return static_cast<float>(mRaw) * (1.0f / static_cast<float>(std::uint64_t(1) << Frac)); }

    friend constexpr bool operator==(const TFixedPoint&, const TFixedPoint&) = default;
};

} // namespace qor::numeric
