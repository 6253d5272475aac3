#pragma once
// The entity a broad-phase proxy stands for.

#include "phy/BP/BroadPhase.h"
#include "phy/base/Entity.h"

namespace qor::phy::proxies {

inline ICollidableEntity* EntityOf(const bp::TProxy* p) { return static_cast<ICollidableEntity*>(p->mObject); }

} // namespace qor::phy::proxies
