#pragma once
// Volumes, objects and filters shared by the broad-phase tests.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "phy/BP/BroadPhase.h"
#include "phy/BP/PersistentPairs.h"
#include "phy/col/SimpleBV.h"

namespace qortest {

using qor::GVec3;
using qor::phy::col::TSimpleBV3;

inline TSimpleBV3 Box(GVec3<float> lo, GVec3<float> hi) { return TSimpleBV3(qor::phy::col::GAABB<3u>{lo, hi}); }
inline TSimpleBV3 Cube(GVec3<float> c, float h)
{
    return Box({c.x - h, c.y - h, c.z - h}, {c.x + h, c.y + h, c.z + h});
}
inline TSimpleBV3 Ball(GVec3<float> c, float r) { return TSimpleBV3(qor::phy::col::GSphere<3u>{c, r}); }

// Objects are opaque to a broad phase: small integers stand for them.
inline void* Obj(unsigned k) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(k)); }
inline unsigned ObjId(const void* p) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)); }

// A table's pairs as (first, second) object ids, sorted.
inline std::vector<std::pair<unsigned, unsigned>> Pairs(qor::phy::bp::TPairTable& t)
{
    std::vector<std::pair<unsigned, unsigned>> out;
    t.ForEach([&](qor::phy::bp::TPair& p) { out.emplace_back(ObjId(p.mProxyA->mObject), ObjId(p.mProxyB->mObject)); });
    std::sort(out.begin(), out.end());
    return out;
}

// The object ids a ray walk returns, in its order.
inline std::vector<unsigned> Walk(qor::phy::bp::IRayCastIterator* it)
{
    std::vector<unsigned> out;
    it->_Begin();
    while (qor::phy::bp::TProxy* p = it->_Next()) out.push_back(ObjId(p->mObject));
    return out;
}

} // namespace qortest
