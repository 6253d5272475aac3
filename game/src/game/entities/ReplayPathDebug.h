#pragma once
// Draws a skater's recorded path for debugging: a line from each record to
// the next and a small marker at each, for every record but the last two.
#include "dtl/vector.h"
#include "game/entities/HumanState.h"
#include "vyn/GuiDebug.h"

namespace qor {

void DebugDrawReplayPath(const dtl::svector<THumanStateRecord>& records, vyn::dbg::IGuiDebugObj& draw);

} // namespace qor
