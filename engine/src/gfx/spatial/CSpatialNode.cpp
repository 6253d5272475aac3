#include "gfx/spatial/CSpatialNode.h"

#include <cmath>

#include "gfx/spatial/CSpatialMgr.h"

namespace qor::gfx {

bool CSpatialNode::SetDirty()
{
    if (mFlags & kQueued) return true;
    // Every node lives in one of its tree's nodes, and the tree is the manager.
    auto* mgr = static_cast<CSpatialMgr*>(mNode->mTree);
    if (!mgr->mDirtyNodes.push_back(this)) return false;
    mFlags |= kQueued;
    return true;
}

TBoundingSphere<float> CSpatialNode::GetSphere() const
{
    const auto& v = mVol;
    if (v[0].IsEmpty() || v[1].IsEmpty() || v[2].IsEmpty()) return {{0, 0, 0}, 0};
    const float dx = v[0].mMax - v[0].mMin, dy = v[1].mMax - v[1].mMin, dz = v[2].mMax - v[2].mMin;
    return {{(v[0].mMin + v[0].mMax) * 0.5f, (v[1].mMin + v[1].mMax) * 0.5f, (v[2].mMin + v[2].mMax) * 0.5f},
            0.5f * std::sqrt(dx * dx + dy * dy + dz * dz)};
}

} // namespace qor::gfx
