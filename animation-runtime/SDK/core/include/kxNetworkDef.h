// The stored network definition (asset type 0): the network's own node
// (node 0), the node table, the per-node chains of definition attributes
// ("ties"), the animation sets' loaded flags and three name tables. One
// located definition is shared, read-only, by every network made from it.
//
// Every reference stays a byte offset in the located form too (most from the
// record's start, the node-level ones from their node) and every function a
// registry id: locate checks the whole record against its size and locates
// the attributes the ties hold; the accessors resolve offsets on use.
#pragma once

#include "QVRelocatable.h"
#include "QVStringTable.h"
#include "kxAttribData.h"
#include "kxNodeDef.h"

#include <cstddef>
#include <cstdint>

namespace KX {

class AnimRigDef;
struct AnimToPhysicsMap;
struct SampleCharacterController;
namespace detail {
class WrittenBytes;
class LocateList;
} // namespace detail

// Queues nothing: the network node's time comes from the host. locate puts it
// in the network node's slot for semantic 0.
Task* nodeNetworkQueueUpdateTime(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,
                                 TaskParameter* parentParam);

// The network node's stage tasks (external; the network runs them itself):
// the character controller after the root's trajectory delta, physics after
// the character controller, the root after physics. Each queues its task on
// node 0 and returns it, or null (see TaskQueue::createNewTaskOnQueue).
Task* nodeNetworkQueueUpdateCharacterController(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                Task* parentTask, TaskParameter* parentParam);
Task* nodeNetworkQueueUpdatePhysics(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,
                                    TaskParameter* parentParam);
Task* nodeNetworkQueueUpdateRoot(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,
                                 TaskParameter* parentParam);
// The merged pose of the physics rig's parts (task 83): the rig, then a
// pose and an output mask for every physics node and grouper child whose
// pose the physics rig takes.
Task* nodeNetworkQueueMergePhysicsRigTransformBuffer(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                     Task* parentTask, TaskParameter* parentParam);

class NetworkDef {
public:
    static constexpr uint32_t kSize = 612;
    static constexpr uint16_t kAnyAnimSet = 0xFFFF;
    static constexpr uint32_t kMaxNodes = 0xFFFF; // node id 0xFFFF means "no node"

    // One definition attribute: 28 bytes, chained per node.
    struct AttribDataTie {
        uint32_t m_next; // from the record's start; 0 for the last
        AttribAddress m_address;
        uint32_t m_attribData; // from the record's start
        QVP::Memory::Format m_format;
    };
    static_assert(sizeof(AttribDataTie) == 28);

    // The functions the network node answers whatever its record holds; null
    // for the other semantics.
    static TaskQueuingFn getNetworkNodeQueuingFn(uint32_t semantic);

    // Checks the record in the size bytes it may use (every offset, count and id
    // the record holds, every tie chain ending, every stored
    // function id and attribute type registered), then locates each tie's
    // attribute through its type's registered locate and writes the network
    // node's queuing slots (the registry ids of its fixed functions, 0 where
    // none). False, with every attribute located so far dislocated again,
    // when anything does not hold.
    [[nodiscard]] bool locate(uint32_t size);
    // A check of the node definitions that locate runs once the attributes
    // are located (the node library installs its own); false refuses the
    // definition, with the reason written to why. With a check installed,
    // locate leaves the nodes' function ids (of their semantic slots and of
    // their five node functions) to it: it must refuse an id the registries
    // do not hold (the network node's queuing ids aside).
    using DefinitionCheckFn = bool (*)(const NetworkDef& def, char* why, size_t capacity);
    static void setDefinitionCheck(DefinitionCheckFn fn);
    // Why the last locate refused its definition; "" after one that succeeded.
    static const char* getLocateFailure();
    // The inverse, in reverse order; false when an attribute's dislocate
    // refuses (the rest is still dislocated).
    [[nodiscard]] bool dislocate();

    uint32_t getNumNodeDefs() const { return m_numNodes; }
    // Null for an id at or past the count. Inline: queuing asks for the
    // owner of every input and output.
    const NodeDef* getNodeDef(uint32_t nodeID) const
    {
        if (nodeID >= m_numNodes)
            return nullptr;
        return reinterpret_cast<const NodeDef*>(reinterpret_cast<const uint8_t*>(this) + m_nodes.get(this)[nodeID]);
    }
    NodeDef* getNodeDef(uint32_t nodeID)
    {
        return const_cast<NodeDef*>(static_cast<const NetworkDef*>(this)->getNodeDef(nodeID));
    }
    uint32_t getNumAnimSets() const { return m_numAnimSets; }
    // False for a set past the count.
    [[nodiscard]] bool isAnimSetLoaded(uint32_t animSet) const;

    // The handle in the first tie of the node whose semantic matches and,
    // unless the set is 0xFFFF, whose set matches. A miss gives a handle with
    // a null attribute. The attribute lives in the record.
    AttribDataHandle getAttribDataHandle(const AttribAddress& address) const;
    AttribDataHandle getAttribDataHandle(uint16_t semantic, uint16_t nodeID, uint16_t animSet) const;
    AttribDataHandle getAttribDataHandle(uint16_t semantic, uint16_t nodeID) const;
    AttribData* getAttribData(uint16_t semantic, uint16_t nodeID, uint16_t animSet = kAnyAnimSet) const
    {
        return getAttribDataHandle(semantic, nodeID, animSet).m_attribData;
    }

    // The rig held by the network node's ATTRIB_SEMANTIC_RIG attribute of the
    // set (0xFFFF: of any set); null when there is none or it is no longer
    // registered.
    const AnimRigDef* getRig(uint16_t animSet) const;
    // The objects the network node's physics rig definition, character
    // controller definition and animation-to-physics map attributes of the
    // set refer to; null when there is no such attribute of the right type
    // or its object is not registered.
    const void* getPhysicsRigDef(uint16_t animSet) const;
    const SampleCharacterController* getCharacterControllerDef(uint16_t animSet) const;
    const AnimToPhysicsMap* getAnimToPhysicsMap(uint16_t animSet) const;

    // 0xFFFF for a name not in the node-name table and without that table.
    uint16_t getNodeIDFromNodeName(const char* name) const;
    // "Unknown" without a node-name table.
    const char* getNodeNameFromNodeID(uint16_t nodeID) const;
    // 0xFFFFFFFF for a name not in the request-name table and without it.
    uint32_t getRequestIDFromRequestName(const char* name) const;
    const char* getRequestNameFromRequestID(uint32_t requestID) const;
    const QVP::StringTable* getEventNameTable() const;
    const QVP::StringTable* getNodeNameTable() const;
    const QVP::StringTable* getRequestNameTable() const;

    uint32_t getNumStateMachineNodes() const { return m_numStateMachineNodes; }
    uint16_t getStateMachineNodeID(uint32_t index) const;

    uint32_t getNumControlParameterNodes() const;
    // Writes at most capacity ids, in node-table order; returns how many.
    uint32_t getControlParameterNodeIDs(uint16_t* ids, uint32_t capacity) const;

    // Requests every clip of the set through the manager's callbacks and
    // binds it, fixes the set's rig-to-animation maps up, then binds the
    // trajectory sources. False, with every clip of the set it requested
    // released again and the set still not loaded, when a clip cannot be
    // supplied, a map cannot be fixed up or the set is past the count.
    [[nodiscard]] bool loadAnimations(uint16_t animSet, void* userData);
    // Releases every clip of the set and clears the loaded flag.
    [[nodiscard]] bool unloadAnimations(uint16_t animSet, void* userData);

    // The network node's own record.
    NodeDef m_networkNode;
    uint32_t m_numStateMachineNodes;
    QVP::Offset32<uint16_t> m_stateMachineNodeIDs;
    uint32_t m_numNodes;
    QVP::Offset32<uint32_t> m_nodes;    // node offsets from the record's start
    QVP::Offset32<uint32_t> m_tieHeads; // per node: first tie, 0 for none
    uint32_t m_numAnimSets;
    QVP::Offset32<uint8_t> m_animSetLoaded;
    QVP::Offset32<QVP::StringTable> m_nodeNames;    // 0: none
    QVP::Offset32<QVP::StringTable> m_eventNames;   // always present
    QVP::Offset32<QVP::StringTable> m_requestNames; // 0: none

    const AttribDataTie* firstTie(uint32_t nodeID) const;
    const AttribDataTie* nextTie(const AttribDataTie* tie) const;
    AttribData* tieAttrib(const AttribDataTie* tie) const;

private:
    // withFnIds false leaves the nodes' function ids (their semantic slots'
    // and their node functions') to the definition check.
    // toLocate, when given, collects each tie's attribute and its type's
    // locate function in tie order as they are checked.
    [[nodiscard]] bool validate(uint32_t size, bool withFnIds = true, detail::LocateList* toLocate = nullptr) const;
    // Checks the node's ties and marks each tie's bytes structural; the
    // attributes' bytes are marked written once everything structural is.
    [[nodiscard]] bool validateTies(uint32_t size, uint32_t nodeID, const AttribTypeTable& types,
                                    detail::WrittenBytes& bytes, detail::LocateList* toLocate) const;
    void dislocateAttribsUpTo(uint32_t nodeID, const AttribDataTie* stopTie, const AttribTypeTable& types);
    void releaseSet(uint16_t animSet, void* userData);
};
static_assert(sizeof(NetworkDef) == NetworkDef::kSize);

} // namespace KX
