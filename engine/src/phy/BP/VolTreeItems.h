#pragma once
// How the volume-tree broad phase reads its tree items: the proxy behind an
// item, its kind run, and the key each run is sorted by.
#include <limits>

#include "phy/BP/CVolTreeBP.h"

namespace qor::phy::bp::vt {

inline TVTProxy* ProxyOfItem(const col::VolTree::Item* item) { return static_cast<TVTProxy*>(item->mUser); }

// Static proxies (kind 2) lead a node's list, the others follow.
inline bool InStaticRun(const col::VolTree::Item* item) { return (ProxyOfItem(item)->mFlags & eProxyStatic) != 0; }

// After Update each run of a node is sorted by this key, the fixed volume's
// x minimum, so pair searches sweep along x; a NaN sorts last.
inline float XMin(const col::VolTree::Item* item)
{
    const float v = item->mVol[0].mMin;
    return v == v ? v : std::numeric_limits<float>::infinity();
}

} // namespace qor::phy::bp::vt
