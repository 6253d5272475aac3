#pragma once
// The node type numbers the runtime compares (a node's m_nodeTypeID): the
// transits a sync-event transit may break out of, and the nested sequence.
// Stored definitions carry them, so writers take them from here.
#include <cstdint>

namespace KX {

constexpr uint32_t kNodeTypeNestedSequence = 133;
constexpr uint32_t kNodeTypeTransit = 400;
constexpr uint32_t kNodeTypeTransitSyncEvents = 401;
constexpr uint32_t kNodeTypeTransitPhysics = 402;

} // namespace KX
