#pragma once
// The process-wide generator of unique 64-bit ids, for connections and
// time-outs.

#include "vyn/net/msg/NetInt64.h"

namespace qor {

// A new id, never the invalid one. The first call seeds the counter with the
// wall clock in seconds (GetUnivelsalTime); each call then adds one,
// stepping over the invalid id. Ids are unique within one run; two processes
// that make their first id in the same second make the same sequence, so an
// id is no secret and no proof of who made it. Main thread only.
vynNetInt64 vynNetCreateUnicId();

// Sets the counter, as if the last id made were `last` (the next id is one
// more). For tests that need the counter near its end.
void vynNetSetUnicIdCounter(const vynNetInt64& last);

} // namespace qor
