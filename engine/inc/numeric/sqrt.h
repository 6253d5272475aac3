#pragma once
// Reciprocal square roots in 2.30 fixed point for integer arguments 0..4096:
// mRSqrt[i] = 2^30 / sqrt(i) (entries 0 and 1 are both 2^30). Filled once at
// start-up by ReciprocalSquareRoot30_Init (through init_tables); filling it
// again gives the same values.

namespace qor::numeric {

constexpr unsigned int kRSqrtEntries = 4097;

extern unsigned int mRSqrt[kRSqrtEntries];
extern bool mRSqrtInit;

void ReciprocalSquareRoot30_Init();

} // namespace qor::numeric
