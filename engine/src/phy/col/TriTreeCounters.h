#pragma once
// Publishing of the triangle tree's counters: every query counts into a local
// record and adds it once, at its end, to the running totals and to the
// "TriTree" statistics group when a statistics manager runs.

#include "phy/col/TriTree.h"

namespace qor::phy::col::detail {

void PublishTriTreeCounters(const TTriTreeCounters& delta);

} // namespace qor::phy::col::detail
