// A network instance: the run-time state of one animated character, built
// from a located network definition in one block. It holds a bin per node
// (attribute entries and the tasks queued this update), the task queue, the
// two allocators attribute data comes from, and the orphan list of
// attributes dropped during an update and freed at its end.
#pragma once

#include "QVAllocator.h"
#include "QVFastHeapAllocator.h"
#include "QVFreeList.h"
#include "kxAttribData.h"
#include "kxNodeBin.h"

#include <cstdint>

namespace KX {

class NetworkDef;
class TaskQueue;
class Dispatcher;

class Network {
public:
    static constexpr uint32_t kMaxOrphanedAttribs = 1024;
    static constexpr uint32_t kOwnTempHeapSize = 0x200000;
    static constexpr uint32_t kOwnFreelistChunkSize = 16384;

    // The block for a network of def: the record, the node bins, the
    // allocators the network builds in place when none is given, and the
    // task queue.
    static QVP::Memory::Format getMemoryRequirements(const NetworkDef* def, QVP::FastHeapAllocator* tempAllocator,
                                                     QVP::MemoryAllocator* persistentAllocator);
    // Builds the network at the resource's position (aligned as the
    // requirements say) and advances the resource; null when it has too
    // little room. Allocators given are not owned.
    static Network* init(QVP::Memory::Resource& resource, NetworkDef* def, Dispatcher* dispatcher,
                         QVP::FastHeapAllocator* tempAllocator, QVP::MemoryAllocator* persistentAllocator);
    // init on a block of its own from the memory hooks; null when that fails.
    static Network* createAndInit(NetworkDef* def, Dispatcher* dispatcher, QVP::FastHeapAllocator* tempAllocator,
                                  QVP::MemoryAllocator* persistentAllocator);
    // Removes every entry, tears down owned allocators and frees the block;
    // only for a network from createAndInit.
    void release();

    NetworkDef* getNetworkDef() const { return m_networkDef; }
    TaskQueue* getTaskQueue() const { return m_taskQueue; }
    Dispatcher* getDispatcher() const { return m_dispatcher; }
    uint32_t getCurrentFrameNo() const { return m_currentFrameNo; }
    QVP::FastHeapAllocator* getTempMemoryAllocator() const { return m_tempDataAllocator; }
    QVP::MemoryAllocator* getPersistentMemoryAllocator() const { return m_persistentDataAllocator; }
    // Null for an id past the definition's nodes.
    NodeBin* getNodeBin(uint16_t nodeId) const;

    // The newest entry of the address's owning node that matches it (see
    // NodeBinEntry::matches); null when none.
    NodeBinEntry* getAttribDataNodeBinEntry(const AttribAddress& address) const;
    // The newest entry with the same semantic and animation set, whose
    // target equals the address's or is 0xFFFF, whatever its frame.
    NodeBinEntry* findIgnoringValidFrame(const AttribAddress& address) const;
    // Files the attribute under its owning node with a new entry from the
    // persistent allocator and takes a reference on it. False, nothing
    // filed, when the node does not exist or the allocator has no memory.
    [[nodiscard]] bool addAttribData(const AttribAddress& address, const AttribDataHandle& handle,
                                     uint16_t lifespan);
    // Drops the entry's reference; at 0 the attribute is freed through its
    // own allocator (when it has one) and the entry's handle cleared.
    void removeAttribDataReference(NodeBinEntry* entry);
    // Removes every entry of the node.
    void deleteAllNodeAttribData(uint16_t nodeId);

    // Keeps an attribute to free when the update ends. False when the list
    // is full (1024) or cannot be allocated: the caller must not drop it.
    [[nodiscard]] bool addToOrphanList(AttribData* attrib);
    uint32_t getNumOrphanedAttribs() const { return m_numOrphanedAttribs; }
    // Frees every orphan through its allocator and resets an owned
    // temporary allocator, returning the bytes it held (0 otherwise).
    uint32_t freeAllTempData();

    NetworkDef* m_networkDef;
    TaskQueue* m_taskQueue;
    Dispatcher* m_dispatcher;
    NodeBin* m_nodeBins;
    uint32_t m_currentFrameNo;
    QVP::FastHeapAllocator* m_tempDataAllocator;
    uint8_t m_ownsTempDataAllocator;
    QVP::MemoryAllocator* m_persistentDataAllocator;
    uint8_t m_ownsPersistentDataAllocator;
    AttribData** m_orphanedAttribs;
    uint32_t m_maxOrphanedAttribs;
    uint32_t m_numOrphanedAttribs;
    uint32_t m_tempMemoryHighWaterMark;
};

} // namespace KX
