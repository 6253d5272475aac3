/*
 * Draws a recorded path as yellow lines with red markers, in one pass that leaves the records
 * unchanged.
 */
#include "game/entities/ReplayPathDebug.h"

namespace qor {

void DebugDrawReplayPath(const dtl::svector<THumanStateRecord>& records, vyn::dbg::IGuiDebugObj& draw)
{
    static constexpr float kMarkerRadius = 0.05f;
    const vyn::dbg::IGuiDebugObj::Vec4 line(1.0f, 1.0f, 0.0f, 1.0f);
    const vyn::dbg::IGuiDebugObj::Vec4 marker(1.0f, 0.0f, 0.0f, 1.0f);
    const vyn::dbg::IGuiDebugObj::Vec4 noFill(0.0f, 0.0f, 0.0f, 0.0f);
    // The size is unsigned, so size - 2 would wrap for fewer than two records; adding to i avoids
    // that. Five records give three lines.
    for (std::uint32_t i = 0; i + 2 < records.size(); ++i) {
        draw.DrawLine(records[i].mPos, records[i + 1].mPos, line);
        draw.DrawSphere(records[i].mPos, kMarkerRadius, 4, 4, marker, noFill);
    }
}

} // namespace qor
