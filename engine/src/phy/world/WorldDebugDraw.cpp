// Debug drawing of a world: its geoms, systems, volume and broad phase.
#include "phy/BP/BroadPhase.h"
#include "phy/world/CUniverse.h"
#include "vyn/GuiDebug.h"

namespace qor::phy {

void CUniverse::DrawDebug(vyn::dbg::IGuiDebugObj* debug)
{
    if (!debug) return;
    const std::uint32_t flags = mDrawDebugFlags;
    if (flags & 0x1u) {
        for (auto* list : {&mDynamicGeoms, &mStaticGeoms})
            for (CGeom* g : *list) g->DrawDebug(debug);
        // Disabled geoms: just their outline, in purple.
        for (CGeom* g : mDisabledGeoms) g->mShape->DrawDebug(debug, g->GetTransformS2W(), 1, {0.5f, 0, 0.5f, 1});
    }
    if (flags & 0x4u)
        for (IWorldSystem* s : mCRSs) s->DrawDebug(debug);
    if (flags & 0x2u)
        for (IWorldSystem* s : mCPSs) s->DrawDebug(debug);
    if (flags & 0x8u) {
        // The incremental volume only grows; drawing is when it is rebuilt.
        if (mBVDirty) {
            ComputeBV(mBV);
            mBVDirty = false;
        }
        col::DrawSimpleBV(debug, mBV, {1, 0.5f, 0.5f, 1}, 0.5f);
    }
    if ((flags & 0x10u) && mBP) mBP->DrawDebug(debug, {0, 0, 1, 1});
}

} // namespace qor::phy

namespace qor {

void phyUniverse::DrawDebug() const
{
    if (IsOk()) Get()->DrawDebug(vyn::dbg::GetFirstGuiDebugObj());
}

void phyUniverse::DrawDebug(std::uint32_t flags) const
{
    SetDrawDebugFlags(flags);
    DrawDebug();
}

} // namespace qor
