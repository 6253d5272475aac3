// The lane-by-lane form, the one a target without SSE2 builds. This file
// chooses it before anything includes the lanes, so it is compiled alone
// (never batched with its neighbours).
#define QOR_NUMERIC_LANES_SCALAR 1
#define QOR_LANES_SUITE NumericLanesScalar
#include "lanes_cases.inc"

#if QOR_NUMERIC_LANES_SSE
#error "the lanes ignored the choice of the lane-by-lane form"
#endif
