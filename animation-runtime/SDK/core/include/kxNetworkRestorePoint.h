// A snapshot of a network instance's run-time state (frame, root control
// method, every node's connections, activity stamp and a private copy of
// every attribute in its bin) that can be applied back to any network of
// the same definition, any number of times.
#pragma once

#include "QVMemory.h"
#include "kxNodeBin.h"
#include "kxNodeConnections.h"

#include <cstdint>

namespace KX {

class Network;
class NetworkDef;

class NetworkRestorePoint {
public:
    static QVP::Memory::Format getMemoryRequirements(const NetworkDef* def);
    // Null when the resource has no room.
    [[nodiscard]] static NetworkRestorePoint* init(QVP::Memory::Resource& resource, NetworkDef* def);
    // One block from the memory hooks; the caller frees it with
    // QVP::Memory::memFree after release. Null when it cannot be allocated.
    [[nodiscard]] static NetworkRestorePoint* create(NetworkDef* def);

    // Saves the network's state. False, with everything saved so far
    // released, when memory runs out or the point still holds a snapshot.
    [[nodiscard]] bool setFromNetwork(const Network& net);
    // Writes the snapshot back: each node's entries are replaced by copies of
    // the saved ones, in the saved order. False when memory runs out (the
    // nodes restored so far stay restored, the others are left empty).
    [[nodiscard]] bool applyToNetwork(Network& net) const;
    // Frees the saved entries and copies; the point can be set again.
    bool release();

    [[nodiscard]] bool isEmpty() const;
    uint32_t getCurrentFrameNo() const { return m_currentFrameNo; }

    NetworkDef* m_networkDef;
    NodeBin* m_nodeBins;
    NodeConnections** m_activeNodesConnections;
    uint32_t m_currentFrameNo;
    uint32_t m_activeAnimSetIndex;
    int32_t m_rootControlMethod;
};

} // namespace KX
