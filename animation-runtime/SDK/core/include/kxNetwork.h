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
class CharacterController;
class PhysicsRig;
class PhysicsScene;
struct SampleCharacterController;
struct Dependencies;
struct Task;
struct TaskParameter;
struct AttribDataUInt;
class TaskGraphCache;
class Network;
enum class ParamBinding : uint8_t;
using TaskQueuingFn = Task* (*)(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,
                                TaskParameter* parentParam);

class Network {
public:
    static constexpr uint32_t kMaxOrphanedAttribs = 1024;
    static constexpr uint32_t kOwnTempHeapSize = 0x200000;
    static constexpr uint32_t kOwnFreelistChunkSize = 16384;
    static constexpr uint32_t kMaxConditionAttribs = 256;
    static constexpr uint32_t kMaxActivePhysicsNodes = 32;
    static constexpr uint32_t kMaxActiveGrouperNodes = 32;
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
    // The controller and the physics scene may be null and are not owned;
    // node 0 files the controller and a physics rig attribute (holding null).
    [[nodiscard]] static Network* init(QVP::Memory::Resource& resource, NetworkDef* def, Dispatcher* dispatcher,
                                       CharacterController* controller, PhysicsScene* physicsScene,
                                       QVP::FastHeapAllocator* tempAllocator,
                                       QVP::MemoryAllocator* persistentAllocator);
    // init on a block of its own from the memory hooks; null when that fails.
    [[nodiscard]] static Network* createAndInit(NetworkDef* def, Dispatcher* dispatcher,
                                                CharacterController* controller, PhysicsScene* physicsScene,
                                                QVP::FastHeapAllocator* tempAllocator,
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
    // The definition's attribute of the address's owning node: the same
    // answer as NetworkDef::getAttribDataHandle, from the network's packed
    // copy of the node's tie keys rather than the definition's tie chain.
    [[nodiscard]] AttribDataHandle getDefinitionAttrib(const AttribAddress& address) const;

    // Null for an id past the definition's nodes.
    NodeBin* getNodeBin(uint16_t nodeId) const { return nodeId < m_numNodeBins ? &m_nodeBins[nodeId] : nullptr; }
    // Every node's bin and active connections, by node id, for a walk of
    // all of them: getNumNodeBins() of each.
    uint32_t getNumNodeBins() const { return m_numNodeBins; }
    const NodeBin* getNodeBins() const { return m_nodeBins; }
    NodeConnections* const* getAllActiveNodeConnections() const { return m_activeNodesConnections; }

    // The newest entry of the address's owning node that matches it (see
    // NodeBinEntry::matches); null when none. Inline: queuing and tasks
    // resolve most of their inputs through it.
    NodeBinEntry* getAttribDataNodeBinEntry(const AttribAddress& address) const
    {
        const NodeBin* bin = getNodeBin(address.m_owningNodeID);
        return bin ? bin->find(address) : nullptr;
    }
    // The newest entry with the same semantic and animation set, whose
    // target equals the address's or is 0xFFFF, whatever its frame.
    NodeBinEntry* findIgnoringValidFrame(const AttribAddress& address) const;
    // Files the attribute under its owning node with a new entry from the
    // persistent allocator and takes a reference on it. False, nothing
    // filed, when the node does not exist or the allocator has no memory.
    [[nodiscard]] bool addAttribData(const AttribAddress& address, const AttribDataHandle& handle, uint16_t lifespan);
    // Drops the entry's reference; at 0 the attribute is freed through its
    // own allocator (when it has one) and the entry's handle cleared.
    void removeAttribDataReference(NodeBinEntry* entry);
    // Memory for an attribute of the type and format from the allocator
    // taken from the entry's spare, or null when the spare is missing, of
    // another type, format or allocator, or was retired in this update (a
    // task of this update may still read it).
    [[nodiscard]] void* takeSpare(NodeBinEntry& entry, uint16_t type, const QVP::Memory::Format& format,
                                  const QVP::MemoryAllocator* allocator);
    // An attribute the entry held and nothing references any more: kept as
    // the entry's spare when it came from the persistent allocator,
    // otherwise (or while the spare was retired in this update) put on the
    // orphan list. False when neither was possible: the caller must not
    // drop it.
    [[nodiscard]] bool retireAttribData(NodeBinEntry& entry, AttribData* old, const QVP::Memory::Format& format);
    // The entry's own attribute, for its replacement to be written over in
    // place: only in an update running a kept graph, whose binds mark every
    // entry a task reads (NodeBinEntry::m_touchGeneration), and only when no
    // task of this update can read the value (the entry neither bound nor
    // replaced in it), nothing else references it, and type, format and
    // (persistent) allocator match. Null otherwise. Inline: every output
    // made over an earlier one asks it.
    [[nodiscard]] AttribData* takeInPlace(NodeBinEntry& entry, uint16_t type, const QVP::Memory::Format& format,
                                          const QVP::MemoryAllocator* allocator)
    {
        AttribData* old = entry.m_attribDataHandle.m_attribData;
        if (!m_reusedTaskGraph || !m_spareReuse || entry.m_touchGeneration == m_tempDataGeneration || !old ||
            old->m_refCount != 1 || old->m_type != type || old->m_allocator != allocator ||
            allocator != m_persistentDataAllocator || entry.m_attribDataHandle.m_format.size != format.size ||
            entry.m_attribDataHandle.m_format.alignment != format.alignment)
            return nullptr;
        ++m_numInPlace;
        return old;
    }
    // takeSpare and then retireAttribData of the value it replaces, in one
    // step, for the common case where both hold at once: the spare fits,
    // the value is at its last reference and from the persistent allocator.
    // The value becomes the entry's spare (its reference dropped) and the
    // old spare is returned for the replacement, the entry still naming the
    // value. Null, with nothing changed, when the case does not hold.
    [[nodiscard]] AttribData* swapInSpare(NodeBinEntry& entry, uint16_t type, const QVP::Memory::Format& format,
                                          const QVP::MemoryAllocator* allocator)
    {
        AttribData* spare = entry.m_spare.m_attribData;
        AttribData* old = entry.m_attribDataHandle.m_attribData;
        if (!spare || !old || spare == old || !m_spareReuse || entry.m_spareGeneration == m_tempDataGeneration ||
            spare->m_type != type || spare->m_allocator != allocator || entry.m_spare.m_format.size != format.size ||
            entry.m_spare.m_format.alignment != format.alignment || old->m_refCount != 1 || !old->m_allocator ||
            old->m_allocator != m_persistentDataAllocator)
            return nullptr;
        ++m_numSparesTaken;
        old->m_refCount = 0;
        entry.m_spare = entry.m_attribDataHandle;
        entry.m_spareGeneration = m_tempDataGeneration;
        return spare;
    }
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
    [[nodiscard]] bool addPostUpdateAccessAttrib(const AttribAddress& address, uint16_t lifespan, bool fromParent);
    // True when the last request for the address went.
    [[nodiscard]] bool removePostUpdateAccessAttrib(const AttribAddress& address);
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
    // Keeps the first failure of the frame (node functions report here).
    void recordFailure(const char* what) { fail(what); }
    void updateNetworkTime(float time, bool absolute);

    [[nodiscard]] bool queueTasksFor(Task* task, TaskParameter* param);
    // Who moves the character root this frame (0 the animation, 1 physics):
    // 0 is always taken, another value only when not below the current one.
    [[nodiscard]] bool setRootControlMethod(int32_t method);
    // Activates the node for this frame through its update-connections
    // function; its id.
    uint16_t updateNodeInstanceConnections(uint16_t nodeId, NodeInitDataArray* initData);
    // Fills an input parameter's attribute from the node's bin, leaves it to
    // a producer (appending it to deps; false when deps is full) or takes
    // the definition's attribute.
    [[nodiscard]] bool resolveInput(TaskParameter& param, Dependencies* deps);
    // Task-graph reuse: an update whose active connections and requests are
    // those of an earlier one runs a copy of that update's graph, bound to
    // this frame, instead of queuing it again (see kxTaskGraphCache.h). On
    // by default; off, every update builds its graph.
    void setTaskGraphReuse(bool on);
    // Spare reuse: an attribute an entry held before its last replacement
    // is kept and its memory used for a later replacement of the same kind
    // (NodeBinEntry::m_spare). On by default; off, every replacement
    // allocates and the replaced attribute is freed when the update ends.
    void setSpareReuse(bool on) { m_spareReuse = on; }
    // How many replacements took a spare since the network was made.
    [[nodiscard]] uint32_t getNumSparesTaken() const { return m_numSparesTaken; }
    // How many replacements were written over the value they replaced.
    [[nodiscard]] uint32_t getNumInPlace() const { return m_numInPlace; }
    // Whether the last startUpdate ran a kept graph.
    [[nodiscard]] bool reusedTaskGraph() const { return m_reusedTaskGraph; }
    // Whether the last startUpdate's tasks run in an order worked out ahead
    // rather than through the ready list.
    [[nodiscard]] bool runsWorkedOutOrder() const { return m_runsWorkedOutOrder; }
    // Forgets the kept graph: for changes the connections do not show.
    void invalidateTaskGraph();
    // Records how a queuing function bound a parameter, while a build is
    // recorded for reuse.
    void noteBinding(TaskParameter& param, ParamBinding binding)
    {
        if (m_recordingTaskGraph)
            recordBinding(param, binding);
    }

    // The lifespan an output for this address is filed with.
    uint16_t outputLifespan(const AttribAddress& address) const
    {
        return getPostUpdateAccessAttribLifespan(address, 0);
    }

    // Inline, as the two below: the structure key of every update asks
    // them of each node.
    [[nodiscard]] bool isNodeActive(uint16_t nodeId) const
    {
        const NodeBin* bin = getNodeBin(nodeId);
        return bin && bin->m_lastUpdateFrame == m_currentFrameNo;
    }
    uint16_t getRootNodeID() const;
    // Null for an id past the definition's nodes.
    NodeConnections* getActiveNodeConnections(uint16_t nodeId) const
    {
        return nodeId < m_numNodeBins ? m_activeNodesConnections[nodeId] : nullptr;
    }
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
    [[nodiscard]] bool setControlParameter(uint16_t semantic, uint16_t nodeId, const AttribData* source);
    // Takes effect for the next update's tasks.
    [[nodiscard]] bool setActiveAnimSetIndex(uint16_t animSet);
    // Ids of the nodes active in the current frame, in id order; at most
    // capacity are written, the count of all is returned.
    uint32_t getActiveNodes(uint32_t* ids, uint32_t capacity) const;
    uint32_t getActiveNodeCount() const;
    uint32_t getNumActiveControlParameterNodes() const;
    uint32_t getActiveControlParameterNodeIDs(uint16_t* ids, uint32_t capacity) const;
    // Addresses that transition conditions read this frame. False, nothing
    // added, when they would exceed the 256 a frame holds (the frame then
    // fails).
    [[nodiscard]] bool addConditionAttribs(const AttribAddress* addresses, uint32_t count);

    // State machines (nodes the definition lists; each keeps its state
    // attribute, valid every frame, under ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE
    // and its definition in the network definition). A node that is no
    // state machine, or has no state or definition, takes no request and
    // has no active state.
    // Sets or clears the request on the on-request conditions of the active
    // state's transitions (and of the destination's, during a transition);
    // true when any condition took it.
    [[nodiscard]] bool sendRequestToStateMachine(uint16_t stateMachineNodeId, uint32_t requestId, bool set);
    // The same on every state machine, active or not; true when any took it.
    [[nodiscard]] bool broadcastRequestToStateMachines(uint32_t requestId, bool set);
    void resetRequestsOnStateMachine(uint16_t stateMachineNodeId);
    void resetRequestsOnAllStateMachines();
    // The request ids the active state's on-request conditions listen to;
    // at most capacity are written, the count written is returned.
    uint32_t getActiveRequestIDsFromActiveStateMachine(uint16_t stateMachineNodeId, uint32_t* ids,
                                                       uint32_t capacity) const;
    // The same appended over every state machine active in this frame.
    uint32_t getActiveRequestIDsFromAllActiveStateMachines(uint32_t* ids, uint32_t capacity) const;
    // The active state's node id; 0xFFFF when no state is active.
    uint16_t getStateMachineCurrentStateNodeId(uint16_t stateMachineNodeId) const;
    // The state the machine enters at its next connection update: the first
    // state whose node is stateNodeId; none (0xFFFFFFFF) when no state has it.
    void queueSetStateMachineStateByNodeID(uint16_t stateMachineNodeId, uint16_t stateNodeId);

    // Attachments: each files (or updates) its attribute on node 0, valid
    // every frame and never expiring. False when it cannot be allocated.
    [[nodiscard]] bool setCharacterController(CharacterController* controller);
    [[nodiscard]] bool setPhysicsRig(PhysicsRig* rig);
    CharacterController* getCharacterController() const { return m_characterController; }
    PhysicsRig* getPhysicsRig() const { return m_physicsRig; }
    PhysicsScene* getPhysicsScene() const { return m_physicsScene; }
    // The definition's records of the active animation set; null when none.
    const void* getActivePhysicsRigDef() const;
    const SampleCharacterController* getActiveCharacterControllerDef() const;

    // Bones of the active set's rig (0 without a hierarchy), and the most of
    // any set's rig.
    uint32_t getCurrentTransformCount() const;
    uint32_t getMaxTransformCount() const;

    // The active physics and grouper nodes found by the last startUpdate.
    uint32_t getActivePhysicsNodes(const uint16_t*& ids) const
    {
        ids = m_activePhysicsNodeIDs;
        return m_numActivePhysicsNodes;
    }
    uint32_t getActiveGrouperNodes(const uint16_t*& ids) const
    {
        ids = m_activeGrouperNodeIDs;
        return m_numActiveGrouperNodes;
    }
    // Depth first, pre-order, over the node and its active children: nodes
    // whose flags share a bit with mask are appended while count is below
    // capacity; a matching node that does not fit is skipped with its subtree.
    void findActiveNodesOfTypeInChildHierarchy(uint16_t nodeId, uint32_t mask, uint32_t& count, uint16_t* ids,
                                               uint32_t capacity) const;
    void findPhysicsAndGrouperNodes();
    // A physics node; a grouper with an active child that is neither physics
    // nor grouper and has no active children or none with physics below.
    [[nodiscard]] bool isNodePhysical(const NodeDef* node) const;
    // The node or a node below it through active children is physics or grouper.
    [[nodiscard]] bool isNodeOrChildPhysical(const NodeDef* node) const;

    // Partial deletes of a node's entries.
    void deleteAllNodeAttribDataExcluding(uint16_t nodeId, uint16_t semantic);
    void deleteNodeAttribDataWithLimitedLifespan(uint16_t nodeId);
    // The entry for the address on the owner, else passed through filter
    // nodes: down to a single active child (fromParent) or up to the active
    // parent once and then down. Null when none.
    NodeBinEntry* getAttribDataNodeBinEntryRecurseFilterNodes(uint16_t semantic, uint16_t owner, uint16_t target,
                                                              uint32_t validFrame, uint16_t animSet,
                                                              bool fromParent) const;
    // The owner's current attribute for the address, computed at once by the
    // node's immediate function when it holds none; the node counts as
    // active this frame. Null when neither gives one.
    AttribData* updateAttributeImmediate(const AttribAddress& address, uint16_t lifespan)
    {
        return immediate(address, [lifespan] { return lifespan; });
    }
    // The same, with the lifespan the post-update access list asks for (at
    // least 0), worked out only when the node function has to run: a value
    // already made this frame is read as it is.
    AttribData* updateAttributeImmediate(const AttribAddress& address)
    {
        return immediate(address, [&] { return getPostUpdateAccessAttribLifespan(address, 0); });
    }

    // Node data buffering, for inspection tools: output types name
    // semantics (see NodeOutputDataType).
    enum NodeOutputDataType : uint32_t {
        kOutputTransforms = 0,
        kOutputTrajectoryDelta = 1,
        kOutputSyncEventTrack = 5,
        kOutputSyncEventPos = 6,
        kOutputCPFloat = 10,
        kOutputCPVector3 = 11,
        kOutputCPVector4 = 12,
        kOutputCPBool = 13,
        kOutputStateMachineState = 15,
        kOutputCPUInt = 17,
        kInvalidOutputType = 0xFFFFFFFF,
    };
    static uint16_t getSemanticOfOutputType(uint32_t type);
    // kInvalidOutputType for a semantic the inspection does not report.
    static uint32_t getOutputTypeOfSemantic(uint16_t semantic);
    // Keeps (or stops keeping) the node's output of the type readable after
    // the update. False only when a request cannot be allocated.
    [[nodiscard]] bool enableNodeDataBuffering(uint16_t nodeId, uint32_t type, bool enable);
    uint32_t getNodeNodeOutputDataTypes(uint16_t nodeId, uint32_t* types, uint32_t capacity) const;
    // Bytes getNodeBufferedData writes for the type; 0 when there is nothing.
    uint32_t getNodeBufferedDataTypeSize(uint16_t nodeId, uint32_t type);
    // Copies the node's current value of the type to out (a transform image
    // holds offsets, not pointers). False when there is nothing to copy or
    // size is below what the type needs.
    [[nodiscard]] bool getNodeBufferedData(uint16_t nodeId, uint32_t type, void* out, uint32_t size);

    // Keeps an attribute to free when the update ends. False when the list
    // is full (1024) or cannot be allocated: the caller must not drop it.
    [[nodiscard]] bool addToOrphanList(AttribData* attrib);
    uint32_t getNumOrphanedAttribs() const { return m_numOrphanedAttribs; }
    // For a spare retired this update that the full orphan list cannot take:
    // held until freeAllTempData frees it with the orphans.
    void keepUntilNextGeneration(AttribData* attrib);
    // Frees every orphan through its allocator and resets an owned
    // temporary allocator, returning the bytes it held (0 otherwise).
    uint32_t freeAllTempData();
    // Counts the calls of freeAllTempData: what was dropped in an earlier
    // generation can no longer be read by a task.
    uint32_t getTempDataGeneration() const { return m_tempDataGeneration; }

    NetworkDef* m_networkDef;
    TaskQueue* m_taskQueue;
    Dispatcher* m_dispatcher;
    NodeBin* m_nodeBins;
    uint32_t m_numNodeBins; // the definition's node count, kept here for getNodeBin
    // The definition's ties, per node in chain order (node i's run starts at
    // m_defAttribStart[i] and ends at m_defAttribStart[i + 1]), packed so a
    // look-up reads adjacent keys instead of chasing the chain, and holding
    // the answer so a hit does not read the tie record again.
    struct DefAttribKey {
        uint16_t m_semantic;
        uint16_t m_animSet;
        QVP::Memory::Format m_format;
        AttribData* m_attribData;
    };
    uint32_t* m_defAttribStart;
    DefAttribKey* m_defAttribs;
    // Per node and semantic, where in the node's run the first key of that
    // semantic is, plus one (0: the node ties none); kDefAttribScan when the
    // run is too long to say, and the look-up scans it. No key before the
    // first of a semantic can match, so the look-up starts there.
    static constexpr uint8_t kDefAttribScan = 0xFF;
    uint8_t* m_defAttribFirst;
    NodeConnections** m_activeNodesConnections;
    uint32_t m_currentFrameNo;
    uint16_t m_activePhysicsNodeIDs[kMaxActivePhysicsNodes];
    uint32_t m_numActivePhysicsNodes;
    uint16_t m_activeGrouperNodeIDs[kMaxActiveGrouperNodes];
    uint32_t m_numActiveGrouperNodes;
    // Every flag some node of the definition carries: a definition without
    // physics or grouper nodes has none to look for in the active tree.
    uint32_t m_defNodeFlags;
    AttribDataUInt* m_activeAnimSetAttrib;
    // The rig getActiveRig found last, with what it was found under: the
    // anim set and the registry's generation (the definition is the
    // network's for its life). Null when none was found (a rig registered
    // later is then found).
    mutable const AnimRigDef* m_activeRig;
    mutable uint32_t m_activeRigGeneration;
    mutable uint16_t m_activeRigSet;
    AttribAddress m_conditionAttribs[kMaxConditionAttribs];
    uint32_t m_numConditionAttribs;
    PhysicsRig* m_physicsRig;
    int32_t m_rootControlMethod;
    CharacterController* m_characterController;
    PhysicsScene* m_physicsScene;
    PostUpdateAccessAttribEntry** m_postUpdateAccessAttribs;
    QVP::FastHeapAllocator* m_tempDataAllocator;
    uint8_t m_ownsTempDataAllocator;
    QVP::MemoryAllocator* m_persistentDataAllocator;
    uint8_t m_ownsPersistentDataAllocator;
    AttribData** m_orphanedAttribs;
    uint32_t m_maxOrphanedAttribs;
    uint32_t m_numOrphanedAttribs;
    uint32_t m_tempDataGeneration = 0;
    // The clock of the bins' layout stamps (NodeBin::m_layoutStamp).
    uint64_t m_binLayoutClock = 0;
    void binLayoutChanged(NodeBin& bin) { bin.m_layoutStamp = ++m_binLayoutClock; }
    // Spares retired this update whose entry went away while the orphan
    // list was full; a task may still read them, so they are freed with the
    // orphans. Held in blocks of the persistent allocator.
    struct LateSpare {
        LateSpare* m_next;
        AttribData* m_attribData;
    };
    LateSpare* m_lateSpares = nullptr;
    // Blocks of entries that expired, kept for the entries filed next (an
    // output kept past its update is filed again every update): a few, in
    // the persistent allocator, linked through m_next.
    static constexpr uint32_t kMaxFreeEntries = 16;
    NodeBinEntry* m_freeEntries = nullptr;
    uint32_t m_numFreeEntries = 0;
    uint32_t m_numSparesTaken = 0;
    uint32_t m_numInPlace = 0;
    bool m_spareReuse = true;
    uint32_t m_tempMemoryHighWaterMark;
    const char* m_updateFailure;
    uint32_t m_deleteCallsLeft; // 0 outside a node deletion
    uint32_t m_deleteDepth;
    uint32_t m_connectCallsLeft; // 0 outside a connection update
    uint32_t m_connectDepth;
    TaskGraphCache* m_taskGraphCache = nullptr;
    bool m_taskGraphReuse = true;
    bool m_recordingTaskGraph = false;
    bool m_reusedTaskGraph = false;
    bool m_runsWorkedOutOrder = false;

private:
    void fail(const char* what)
    {
        if (!m_updateFailure)
            m_updateFailure = what;
    }
    [[nodiscard]] bool buildDummyRootTaskAndQueueDependents(bool queueTransforms, bool queueTrajectory,
                                                            bool queueEvents);
    void recordBinding(TaskParameter& param, ParamBinding binding);
    // updateAttributeImmediate: the value filed this frame, or else the one
    // the owner's immediate function makes with lifespan() (asked only then).
    template <class Lifespan> AttribData* immediate(const AttribAddress& address, Lifespan lifespan)
    {
        NodeBin* bin = getNodeBin(address.m_owningNodeID);
        if (!bin)
            return nullptr;
        if (NodeBinEntry* e = bin->find(address)) {
            bin->m_lastUpdateFrame = m_currentFrameNo;
            return e->m_attribDataHandle.m_attribData;
        }
        return runImmediate(*bin, address, lifespan());
    }
    // The miss: the owner's immediate function makes the value; the owner
    // counts as active this frame either way.
    AttribData* runImmediate(NodeBin& bin, const AttribAddress& address, uint16_t lifespan);
    // A queuing function is about to run: a recorded build of one whose
    // graph cannot be kept is not kept.
    void noteQueuingFn(TaskQueuingFn fn);
    // The frame's tasks from a kept graph, or built (and recorded when the
    // graph may be kept).
    [[nodiscard]] bool queueFrameTasks(bool queueTransforms);
    void removeEntry(NodeBin* bin, NodeBinEntry** link);
    template <typename Keep> void removeEntriesUnless(uint16_t nodeId, Keep keep);
    NodeBinEntry* findBufferedEntry(uint16_t nodeId, uint16_t semantic) const;
    [[nodiscard]] bool setNodeZeroPointer(uint16_t semantic, uint16_t type, void* object);
    static QVP::Memory::Format getDefAttribIndexRequirements(const NetworkDef* def);
    [[nodiscard]] bool initDefAttribIndex(QVP::Memory::Resource& resource);
};

} // namespace KX
