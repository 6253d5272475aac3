#pragma once
// Volumes, objects and filters shared by the broad-phase tests.
#include <cstdint>

#include "phy/BP/BroadPhase.h"
#include "phy/col/SimpleBV.h"

namespace qortest {

using qor::GVec3;
using qor::phy::col::TSimpleBV3;

inline TSimpleBV3 Box(GVec3<float> lo, GVec3<float> hi) { return TSimpleBV3(qor::phy::col::GAABB<3u>{lo, hi}); }
inline TSimpleBV3 Cube(GVec3<float> c, float h) { return Box({c.x - h, c.y - h, c.z - h}, {c.x + h, c.y + h, c.z + h}); }
inline TSimpleBV3 Ball(GVec3<float> c, float r) { return TSimpleBV3(qor::phy::col::GSphere<3u>{c, r}); }

// Objects are opaque to a broad phase: small integers stand for them.
inline void* Obj(unsigned k) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(k)); }
inline unsigned ObjId(const void* p) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)); }

} // namespace qortest
