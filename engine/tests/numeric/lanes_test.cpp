// The lane operations in the form this target builds.
#define QOR_LANES_SUITE NumericLanes
#include "lanes_cases.inc"

// A target with SSE2 is checked in its lane form, not the fallback.
#if defined(__SSE2__) && !QOR_NUMERIC_LANES_SSE
#error "the lanes took the lane-by-lane form on a target with SSE2"
#endif
