#pragma once
// Reciprocal square roots in 2.30 fixed point for integer arguments 0..4096:
// mRSqrt[i] = 2^30 / sqrt(i) (entries 0 and 1 are both 2^30). Filled once at
// start-up by ReciprocalSquareRoot30_Init (through init_tables); filling it
// again gives the same values. Also a plain single-precision square root.

#include <cmath>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace qor::numeric {

constexpr unsigned int kRSqrtEntries = 4097;

extern unsigned int mRSqrt[kRSqrtEntries];
extern bool mRSqrtInit;

void ReciprocalSquareRoot30_Init();

// The correctly rounded square root of v, as std::sqrt gives it, as the
// processor's own instruction where there is one: std::sqrt keeps a library
// call for a negative argument (to set errno), and values live across that
// call go through memory each time. A negative v gives NaN either way.
inline float SquareRoot(float v)
{
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(v)));
#else
    return std::sqrt(v);
#endif
}

} // namespace qor::numeric
