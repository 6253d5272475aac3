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
#include "kxNodeConnections.h"
#include "QVVector3.h"

#include <cstdint>

namespace KX {

class NetworkDef;
}
namespace QVP {
class DataBuffer;
}
namespace KX {
class NodeDef;
class NodeInitDataArray;
class TaskQueue;
class Dispatcher;
class AnimRigDef;
struct Dependencies;
struct Task;
struct TaskParameter;
struct AttribDataUInt;

class Network {
public:
    static constexpr uint32_t kMaxOrphanedAttribs = 1024;
    static constexpr uint32_t kOwnTempHeapSize = 0x200000;
    static constexpr uint32_t kOwnFreelistChunkSize = 16384;
    static constexpr uint32_t kMaxConditionAttribs = 256;
    static constexpr uint16_t kNoNode = 0xFFFF;

    // What update returns. The host calls update again while it returns
    // kUpdateMoreToDo (the value the dispatcher gives for an external task).
    enum UpdateResult : uint32_t {
        kUpdateFinished = 0,
        kUpdateMoreToDo = 2,
        kUpdateFailed = 3, // a capacity refused a task or an attribute: see getUpdateFailure
    };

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
    // What release does short of freeing the block: for a network built
    // with init on the caller's memory.
    void tearDown();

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

    // Entries younger than the frame lose one update of life; at 0 they go.
    // Walks the nodes connected since the previous frame, from nodeId down,
    // and empties their queued-task records.
    void updateAttribDataLifespans(uint16_t nodeId);
    // Removes the node's entries and resets its connections from its
    // definition; the node counts as never updated.
    void cleanNodeData(uint16_t nodeId);
    NodeBinEntry* getNodeAttribEntry(uint16_t nodeId, uint32_t index) const;

    // Post-update access: outputs for the address are filed with at least
    // the lifespan asked for, so they can be read after the update. Requests
    // on a filter node pass on to its child (from parent) or parent. False
    // when the entry cannot be allocated.
    bool addPostUpdateAccessAttrib(const AttribAddress& address, uint16_t lifespan, bool fromParent);
    // True when the last request for the address went.
    bool removePostUpdateAccessAttrib(const AttribAddress& address);
    uint16_t getPostUpdateAccessAttribLifespan(const AttribAddress& address, uint16_t defaultLifespan) const;
    PostUpdateAccessAttribEntry* findPostUpdateAccessAttrib(const AttribAddress& address) const;

    // One frame: advances the frame, updates the connections from the root,
    // counts lifespans down and queues the tasks for the root node's pose
    // (when queueTransforms), trajectory delta and sampled events. False
    // when the queue refused a task (getUpdateFailure says which).
    [[nodiscard]] bool startUpdate(float updateTime, bool absoluteTime, bool queueTransforms);
    // Runs the frame's tasks up to the next external task. An external task
    // of the network (80 to 82) is run here; then kUpdateMoreToDo, with task
    // set to it. When the queue is drained the frame's orphans are freed and
    // the result is kUpdateFinished (task null), or kUpdateFailed when a
    // capacity refused something this frame or a task had no function.
    uint32_t update(Task*& task);
    // The first failure of the current frame, or null.
    const char* getUpdateFailure() const { return m_updateFailure; }
    void updateNetworkTime(float time, bool absolute);

    bool queueTasksFor(Task* task, TaskParameter* param);
    // Who moves the character root this frame (0 the animation, 1 physics):
    // 0 is always taken, another value only when not below the current one.
    bool setRootControlMethod(int32_t method);
    // Activates the node for this frame through its update-connections
    // function; its id.
    uint16_t updateNodeInstanceConnections(uint16_t nodeId, NodeInitDataArray* initData);
    // Fills an input parameter's attribute from the node's bin, leaves it to
    // a producer (appending it to deps; false when deps is full) or takes
    // the definition's attribute.
    [[nodiscard]] bool resolveInput(TaskParameter& param, Dependencies* deps);
    // The lifespan an output for this address is filed with.
    uint16_t outputLifespan(const AttribAddress& address) const { return getPostUpdateAccessAttribLifespan(address, 0); }

    bool isNodeActive(uint16_t nodeId) const;
    uint16_t getRootNodeID() const;
    NodeConnections* getActiveNodeConnections(uint16_t nodeId) const;
    uint16_t getActiveAnimSet() const;
    const AnimRigDef* getActiveRig() const;
    // Root motion of the frame: (0, 0, 0) and identity without a current one.
    QVP::Vector3 getTranslationChange() const;
    QVP::Quat getOrientationChange() const;
    // The root node's pose of the frame, completed from the active rig's
    // bind pose (channels past the rig's bones marked unused); null without
    // a current transform buffer.
    QVP::DataBuffer* getTransforms();
    // The root node's current entry for the semantic, or null.
    NodeBinEntry* getRootOutput(uint16_t semantic) const;

    // Control interface. A control parameter: the node's entry of the
    // semantic valid in the current frame or every frame, else the
    // definition's default; null when neither exists.
    AttribData* getControlParameter(uint16_t semantic, uint16_t nodeId) const;
    // Copies source into the node's never-expiring entry of the semantic
    // through the registered copy function; false when the node has no such
    // entry, its type has no copy function or the types differ.
    bool setControlParameter(uint16_t semantic, uint16_t nodeId, const AttribData* source);
    // Takes effect for the next update's tasks.
    bool setActiveAnimSetIndex(uint16_t animSet);
    // Ids of the nodes active in the current frame, in id order; at most
    // capacity are written, the count of all is returned.
    uint32_t getActiveNodes(uint32_t* ids, uint32_t capacity) const;
    uint32_t getActiveNodeCount() const;
    uint32_t getNumActiveControlParameterNodes() const;
    uint32_t getActiveControlParameterNodeIDs(uint16_t* ids, uint32_t capacity) const;
    // Addresses that transition conditions read this frame. False, nothing
    // added, when they would exceed the 256 a frame holds (the frame then
    // fails).
    bool addConditionAttribs(const AttribAddress* addresses, uint32_t count);
    // False: this runtime has no state machines yet, so no request is taken.
    bool broadcastRequestToStateMachines(uint32_t requestId, bool set);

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
    NodeConnections** m_activeNodesConnections;
    uint32_t m_currentFrameNo;
    AttribDataUInt* m_activeAnimSetAttrib;
    AttribAddress m_conditionAttribs[kMaxConditionAttribs];
    uint32_t m_numConditionAttribs;
    int32_t m_rootControlMethod;
    PostUpdateAccessAttribEntry** m_postUpdateAccessAttribs;
    QVP::FastHeapAllocator* m_tempDataAllocator;
    uint8_t m_ownsTempDataAllocator;
    QVP::MemoryAllocator* m_persistentDataAllocator;
    uint8_t m_ownsPersistentDataAllocator;
    AttribData** m_orphanedAttribs;
    uint32_t m_maxOrphanedAttribs;
    uint32_t m_numOrphanedAttribs;
    uint32_t m_tempMemoryHighWaterMark;
    const char* m_updateFailure;

private:
    void fail(const char* what)
    {
        if (!m_updateFailure)
            m_updateFailure = what;
    }
    bool buildDummyRootTaskAndQueueDependents(bool queueTransforms, bool queueTrajectory, bool queueEvents);
    void removeEntry(NodeBin* bin, NodeBinEntry** link);
};

} // namespace KX
