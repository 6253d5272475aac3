#include "kxNetworkDef.h"

#include "QVMemory.h"
#include "kxAnimSource.h"
#include "kxAttribDataPhysics.h"
#include "kxRig.h"
#include "kxRigToAnimMap.h"

#include <cstring>
#include <initializer_list>

namespace KX {

Task* nodeNetworkQueueUpdateTime(NodeDef*, TaskQueue*, Network*, Dependencies*, Task*, TaskParameter*)
{
    return nullptr;
}

namespace {
// The semantics getNetworkNodeQueuingFn answers; every other one is null.
constexpr uint16_t kNetworkNodeSemantics[] = {
    ATTRIB_SEMANTIC_UPDATE_TIME_POS, ATTRIB_SEMANTIC_CHARACTER_CONTROLLER_UPDATED, ATTRIB_SEMANTIC_PHYSICS_UPDATED,
    ATTRIB_SEMANTIC_ROOT_UPDATED, ATTRIB_SEMANTIC_MERGED_PHYSICS_TRANS_BUFFER};
} // namespace

TaskQueuingFn NetworkDef::getNetworkNodeQueuingFn(uint32_t semantic)
{
    switch (semantic) {
    case ATTRIB_SEMANTIC_UPDATE_TIME_POS: return nodeNetworkQueueUpdateTime;
    case ATTRIB_SEMANTIC_CHARACTER_CONTROLLER_UPDATED: return nodeNetworkQueueUpdateCharacterController;
    case ATTRIB_SEMANTIC_PHYSICS_UPDATED: return nodeNetworkQueueUpdatePhysics;
    case ATTRIB_SEMANTIC_ROOT_UPDATED: return nodeNetworkQueueUpdateRoot;
    case ATTRIB_SEMANTIC_MERGED_PHYSICS_TRANS_BUFFER: return nodeNetworkQueueMergePhysicsRigTransformBuffer;
    default: return nullptr;
    }
}

namespace detail {

// One bit per byte of a record, marked in two passes: first every
// structural range locate reads (the header past the slots, the tables,
// each node's record and id lists, each tie and the string tables), which
// may share bytes and so are only marked; then every range locate and
// loading write (the network node's slots, the sets' loaded flags and the
// attributes, through their own locate and binding), each refused when it
// meets any byte marked before. A record passes exactly when no written
// range overlaps another or anything structural, which could otherwise
// rewrite what locate checked. Linear in the record's size, with no list of
// ranges to sort; ranges are clamped to the record (every written range is
// known to fit it, so clamping a structural one changes no answer).
class WrittenBytes {
public:
    ~WrittenBytes()
    {
        if (m_marks != m_inline)
            QVP::Memory::memFree(m_marks);
    }
    // Records up to 32 KiB keep their marks on the stack; larger ones take a
    // block.
    bool init(uint32_t size)
    {
        m_size = size;
        const uint64_t words = (uint64_t(size) + 63) / 64;
        if (words > kInline) {
            m_marks = static_cast<uint64_t*>(QVP::Memory::memAlloc(sizeof(uint64_t) * words));
            if (!m_marks)
                return false;
        }
        std::memset(m_marks, 0, sizeof(uint64_t) * words);
        return true;
    }
    // Marks [begin, end) structural: before any written range.
    [[gnu::always_inline]] void markStructural(uint64_t begin, uint64_t end) { (void)mark<false>(begin, end); }
    // Marks [begin, end) written; false when it meets a range marked before.
    [[gnu::always_inline]] bool markWritten(uint64_t begin, uint64_t end) { return mark<true>(begin, end); }
    // The same for a range known to be non-empty and inside the record (a
    // tie or an attribute whose range was checked against the size): no
    // clamp.
    [[gnu::always_inline]] void markStructuralInside(uint64_t begin, uint64_t end)
    {
        (void)markInside<false>(begin, end);
    }
    [[gnu::always_inline]] bool markWrittenInside(uint64_t begin, uint64_t end) { return markInside<true>(begin, end); }

private:
    template <bool kTest> [[gnu::always_inline]] bool mark(uint64_t begin, uint64_t end)
    {
        end = end < m_size ? end : m_size;
        if (begin >= end)
            return true;
        return markInside<kTest>(begin, end);
    }
    // Most ranges lie within one word; the words between the end words of a
    // longer one are tested and filled whole.
    // Inlined into each caller: a call costs as much as a one-word mark.
    template <bool kTest> [[gnu::always_inline]] bool markInside(uint64_t begin, uint64_t end)
    {
        const uint64_t first = begin >> 6, last = (end - 1) >> 6;
        const uint64_t firstMask = ~uint64_t(0) << (begin & 63);
        const uint64_t lastMask = ~uint64_t(0) >> (63 - ((end - 1) & 63));
        if (first == last) {
            const uint64_t mask = firstMask & lastMask;
            const uint64_t seen = kTest ? m_marks[first] & mask : 0;
            m_marks[first] |= mask;
            return seen == 0;
        }
        uint64_t seen = kTest ? (m_marks[first] & firstMask) | (m_marks[last] & lastMask) : 0;
        m_marks[first] |= firstMask;
        m_marks[last] |= lastMask;
        for (uint64_t w = first + 1; w < last; ++w) {
            if (kTest)
                seen |= m_marks[w];
            m_marks[w] = ~uint64_t(0);
        }
        return seen == 0;
    }

    static constexpr uint32_t kInline = 512;
    uint64_t m_inline[kInline];
    uint64_t* m_marks = m_inline;
    uint64_t m_size = 0;
};

// The attributes validation passed, in tie order, each with its type's
// locate function as validation resolved it: locating walks this list
// instead of the tie chains and the type registry a second time. A
// definition with more ties than the list holds is located by the chains.
class LocateList {
public:
    struct Entry {
        AttribData* attrib;
        AttribLocateFn locate;
        uint32_t size;
    };
    static constexpr uint32_t kCapacity = 256;

    void add(AttribData* attrib, AttribLocateFn locate, uint32_t size)
    {
        if (m_count < kCapacity)
            m_entries[m_count] = Entry{attrib, locate, size};
        ++m_count;
    }
    bool complete() const { return m_count <= kCapacity; }
    uint32_t count() const { return m_count; }
    const Entry& operator[](uint32_t i) const { return m_entries[i]; }

private:
    Entry m_entries[kCapacity];
    uint32_t m_count = 0;
};

} // namespace detail

bool NetworkDef::isAnimSetLoaded(uint32_t animSet) const
{
    return animSet < m_numAnimSets && m_animSetLoaded.get(this)[animSet] != 0;
}

const NetworkDef::AttribDataTie* NetworkDef::firstTie(uint32_t nodeID) const
{
    if (nodeID >= m_numNodes)
        return nullptr;
    const uint32_t head = m_tieHeads.get(this)[nodeID];
    return head ? QVP::Offset32<const AttribDataTie>{head}.get(this) : nullptr;
}

const NetworkDef::AttribDataTie* NetworkDef::nextTie(const AttribDataTie* tie) const
{
    return tie->m_next ? QVP::Offset32<const AttribDataTie>{tie->m_next}.get(this) : nullptr;
}

AttribData* NetworkDef::tieAttrib(const AttribDataTie* tie) const
{
    return QVP::Offset32<AttribData>{tie->m_attribData}.get(this);
}

bool NetworkDef::validate(uint32_t size, bool withFnIds, detail::LocateList* toLocate) const
{
    if (size < kSize || !QVP::isAligned(this, 4))
        return false;
    if (m_numNodes == 0 || m_numNodes > kMaxNodes || m_numAnimSets >= kAnyAnimSet)
        return false;
    if (!QVP::rangeFits(this, size, m_nodes.m_offset, m_numNodes, 4, 4) ||
        !QVP::rangeFits(this, size, m_tieHeads.m_offset, m_numNodes, 4, 4) ||
        !QVP::rangeFits(this, size, m_animSetLoaded.m_offset, m_numAnimSets, 1))
        return false;
    if (m_numStateMachineNodes != 0) {
        if (!QVP::rangeFits(this, size, m_stateMachineNodeIDs.m_offset, m_numStateMachineNodes, 2, 2))
            return false;
        for (uint32_t i = 0; i < m_numStateMachineNodes; ++i)
            if (m_stateMachineNodeIDs.get(this)[i] >= m_numNodes)
                return false;
    }
    if (m_nodes.get(this)[0] != 0)
        return false;

    // No attribute may overlap another or anything structural: each
    // structural range is marked as the part it belongs to is checked, and
    // the written ones once all are. Besides the attributes, locate writes
    // the network node's queuing slots and loading writes the sets' loaded
    // flags; the network node's record is the header.
    const uint64_t slotsEnd = 4ull * NodeDef::kNumSemantics;
    detail::WrittenBytes bytes;
    if (!bytes.init(size))
        return false;
    auto structural = [&](uint64_t begin, uint64_t length) __attribute__((always_inline))
    {
        bytes.markStructural(begin, begin + length);
    };
    // The header and the two node tables were checked against the size
    // above and hold at least one entry: marked without a clamp.
    bytes.markStructuralInside(slotsEnd, kSize);
    bytes.markStructuralInside(m_nodes.m_offset, m_nodes.m_offset + 4ull * m_numNodes);
    bytes.markStructuralInside(m_tieHeads.m_offset, m_tieHeads.m_offset + 4ull * m_numNodes);
    if (m_numStateMachineNodes)
        structural(m_stateMachineNodeIDs.m_offset, 2ull * m_numStateMachineNodes);
    for (uint32_t i = 0; i < m_numNodes; ++i) {
        const uint32_t at = m_nodes.get(this)[i];
        if (!QVP::rangeFits(this, size, at, 1, NodeDef::kSize, 4))
            return false;
        const NodeDef* node = getNodeDef(i);
        // Lookups index the node table by node id.
        if (node->m_nodeID != i || !node->validate(this, size, m_numNodes, withFnIds))
            return false;
        if (i != 0)
            bytes.markStructuralInside(at, uint64_t(at) + NodeDef::kSize);
        structural(uint64_t(at) + node->m_childNodeIDs.m_offset, 2ull * node->m_numChildNodeIDs);
        structural(uint64_t(at) + node->m_inputCPNodeIDs.m_offset, 2ull * node->m_numInputCPConnections);
    }
    for (const QVP::Offset32<QVP::StringTable>* t : {&m_nodeNames, &m_requestNames, &m_eventNames}) {
        if (t->m_offset == 0) {
            if (t == &m_eventNames)
                return false;
            continue;
        }
        if (!QVP::rangeFits(this, size, t->m_offset, 1, QVP::StringTable::kHeaderSize, 4) ||
            !t->get(this)->locate(size - t->m_offset))
            return false;
        structural(t->m_offset, t->get(this)->getExtent());
    }
    const AttribTypeTable types = Manager::getAttrTable();
    for (uint32_t i = 0; i < m_numNodes; ++i)
        if (!validateTies(size, i, types, bytes, toLocate))
            return false;
    // Everything structural is marked: the written ranges go last.
    if (!bytes.markWrittenInside(0, slotsEnd) ||
        (m_numAnimSets &&
         !bytes.markWritten(m_animSetLoaded.m_offset, uint64_t(m_animSetLoaded.m_offset) + m_numAnimSets)))
        return false;
    const uint8_t* const base = reinterpret_cast<const uint8_t*>(this);
    if (toLocate && toLocate->complete()) {
        for (uint32_t k = 0; k < toLocate->count(); ++k) {
            const detail::LocateList::Entry& e = (*toLocate)[k];
            const uint64_t at = uint64_t(reinterpret_cast<const uint8_t*>(e.attrib) - base);
            // Validation placed it inside the record, at least a header long.
            if (!bytes.markWrittenInside(at, at + e.size))
                return false;
        }
        return true;
    }
    // The chains were checked above: each ends inside the record.
    for (uint32_t i = 0; i < m_numNodes; ++i)
        for (const AttribDataTie* t = firstTie(i); t; t = nextTie(t))
            if (!bytes.markWritten(t->m_attribData, uint64_t(t->m_attribData) + t->m_format.size))
                return false;
    return true;
}

bool NetworkDef::validateTies(uint32_t size, uint32_t nodeID, const AttribTypeTable& types, detail::WrittenBytes& bytes,
                              detail::LocateList* toLocate) const
{
    uint32_t offset = m_tieHeads.get(this)[nodeID];
    // A chain longer than the record could hold ties loops.
    const uint32_t maxSteps = size / uint32_t(sizeof(AttribDataTie));
    // The record is 4-aligned and at least a header long (validate checked
    // both), so a tie fits where its offset is 4-aligned and no later than
    // this.
    const uint32_t lastTie = size - uint32_t(sizeof(AttribDataTie));
    static_assert(sizeof(AttribDataTie) <= kSize);
    for (uint32_t steps = 0; offset != 0; ++steps) {
        if (steps > maxSteps)
            return false;
        if (offset > lastTie || (offset & 3) != 0)
            return false;
        const AttribDataTie* t = QVP::Offset32<const AttribDataTie>{offset}.get(this);
        if (t->m_address.m_owningNodeID != nodeID)
            return false;
        if (t->m_format.size < AttribData::kHeaderSize ||
            !QVP::rangeFits(this, size, t->m_attribData, 1, t->m_format.size, AttribData::kAlignment))
            return false;
        AttribData* attrib = tieAttrib(t);
        const AttribLocateFn locateFn = types.locateFn(attrib->m_type);
        if (!locateFn)
            return false;
        bytes.markStructuralInside(offset, uint64_t(offset) + sizeof(*t));
        if (toLocate)
            toLocate->add(attrib, locateFn, t->m_format.size);
        offset = t->m_next;
    }
    return true;
}

namespace {

NetworkDef::DefinitionCheckFn gDefinitionCheck = nullptr;
char gLocateFailure[256] = "";

void setLocateFailure(const char* why)
{
    size_t n = 0;
    for (; why[n] && n + 1 < sizeof(gLocateFailure); ++n)
        gLocateFailure[n] = why[n];
    gLocateFailure[n] = '\0';
}

} // namespace

void NetworkDef::setDefinitionCheck(DefinitionCheckFn fn) { gDefinitionCheck = fn; }

const char* NetworkDef::getLocateFailure() { return gLocateFailure; }

bool NetworkDef::locate(uint32_t size)
{
    gLocateFailure[0] = '\0';
    // Read once: validation leaves the functions' ids to the check, so the
    // check that runs must be the one validation was told of.
    const DefinitionCheckFn check = gDefinitionCheck;
    // The definition check resolves every slot's function anyway.
    detail::LocateList toLocate;
    if (!validate(size, check == nullptr, &toLocate)) {
        setLocateFailure("the record's offsets, counts, ids or registered functions do not hold");
        return false;
    }
    const AttribTypeTable types = Manager::getAttrTable();
    for (uint32_t k = 0; toLocate.complete() && k < toLocate.count(); ++k) {
        const detail::LocateList::Entry& e = toLocate[k];
        if (!e.locate(e.attrib, e.size)) {
            // Those located before it go back, in tie order.
            for (uint32_t j = 0; j < k; ++j)
                if (AttribDislocateFn fn = types.dislocateFn(toLocate[j].attrib->m_type))
                    fn(toLocate[j].attrib);
            setLocateFailure("a definition attribute was refused by its type's locate");
            return false;
        }
    }
    for (uint32_t i = 0; !toLocate.complete() && i < m_numNodes; ++i) {
        for (const AttribDataTie* t = firstTie(i); t; t = nextTie(t)) {
            AttribData* a = tieAttrib(t);
            if (!types.locateFn(a->m_type)(a, t->m_format.size)) {
                dislocateAttribsUpTo(i, t, types);
                setLocateFailure("a definition attribute was refused by its type's locate");
                return false;
            }
        }
    }
    if (check && !check(*this, gLocateFailure, sizeof(gLocateFailure))) {
        dislocateAttribsUpTo(m_numNodes, nullptr, types);
        return false;
    }
    // The network node answers its fixed functions whatever its record holds;
    // its slots are rewritten to say so.
    // Only the few semantics with a fixed function are asked for.
    std::memset(m_networkNode.m_taskQueuingFnIds, 0, sizeof(m_networkNode.m_taskQueuingFnIds));
    for (const uint16_t s : kNetworkNodeSemantics) {
        const TaskQueuingFn fn = getNetworkNodeQueuingFn(s);
        const uint32_t id = fn ? Manager::getTaskQueuingFnID(fn) : 0;
        m_networkNode.m_taskQueuingFnIds[s] = id == Manager::kInvalidId ? 0 : id;
    }
    return true;
}

void NetworkDef::dislocateAttribsUpTo(uint32_t nodeID, const AttribDataTie* stopTie, const AttribTypeTable& types)
{
    for (uint32_t i = 0; i <= nodeID && i < m_numNodes; ++i) {
        for (const AttribDataTie* t = firstTie(i); t; t = nextTie(t)) {
            if (t == stopTie)
                return;
            AttribData* a = tieAttrib(t);
            if (AttribDislocateFn fn = types.dislocateFn(a->m_type))
                fn(a);
        }
    }
}

bool NetworkDef::dislocate()
{
    bool ok = true;
    const AttribTypeTable types = Manager::getAttrTable();
    // The header's own dislocate changes nothing and answers true for any
    // attribute: most of a definition's attributes are of types that use
    // it, and are not called.
    const AttribDislocateFn nothingToUndo = &AttribData::dislocate;
    for (uint32_t i = m_numNodes; i-- > 0;) {
        for (const AttribDataTie* t = firstTie(i); t; t = nextTie(t)) {
            AttribData* a = tieAttrib(t);
            AttribDislocateFn fn = types.dislocateFn(a->m_type);
            if (fn == nothingToUndo)
                continue;
            if (!fn || !fn(a))
                ok = false;
        }
    }
    return ok;
}

AttribDataHandle NetworkDef::getAttribDataHandle(uint16_t semantic, uint16_t nodeID, uint16_t animSet) const
{
    for (const AttribDataTie* t = firstTie(nodeID); t; t = nextTie(t)) {
        if (t->m_address.m_semantic == semantic && (animSet == kAnyAnimSet || t->m_address.m_animSetIndex == animSet))
            return AttribDataHandle{tieAttrib(t), t->m_format};
    }
    return AttribDataHandle{nullptr, {}};
}

AttribDataHandle NetworkDef::getAttribDataHandle(const AttribAddress& address) const
{
    return getAttribDataHandle(address.m_semantic, address.m_owningNodeID, address.m_animSetIndex);
}

AttribDataHandle NetworkDef::getAttribDataHandle(uint16_t semantic, uint16_t nodeID) const
{
    return getAttribDataHandle(semantic, nodeID, kAnyAnimSet);
}

const AnimRigDef* NetworkDef::getRig(uint16_t animSet) const
{
    AttribData* a = getAttribData(ATTRIB_SEMANTIC_RIG, 0, animSet);
    if (!a || a->m_type != ATTRIB_TYPE_RIG)
        return nullptr;
    return static_cast<const AttribDataRig*>(a)->getRig();
}

const void* NetworkDef::getPhysicsRigDef(uint16_t animSet) const
{
    const AttribData* a = getAttribData(ATTRIB_SEMANTIC_PHYSICS_RIG_DEF, 0, animSet);
    return a && a->m_type == ATTRIB_TYPE_PHYSICS_RIG_DEF
               ? static_cast<const AttribDataPhysicsRigDef*>(a)->getPhysicsRigDef()
               : nullptr;
}

const SampleCharacterController* NetworkDef::getCharacterControllerDef(uint16_t animSet) const
{
    const AttribData* a = getAttribData(ATTRIB_SEMANTIC_CHARACTER_CONTROLLER_DEF, 0, animSet);
    if (!a || a->m_type != ATTRIB_TYPE_CHARACTER_CONTROLLER_DEF)
        return nullptr;
    return static_cast<const AttribDataCharacterControllerDef*>(a)->getCharacterControllerDef();
}

const AnimToPhysicsMap* NetworkDef::getAnimToPhysicsMap(uint16_t animSet) const
{
    const AttribData* a = getAttribData(ATTRIB_SEMANTIC_ANIM_TO_PHYSICS_MAP, 0, animSet);
    if (!a || a->m_type != ATTRIB_TYPE_ANIM_TO_PHYSICS_MAP)
        return nullptr;
    return static_cast<const AttribDataAnimToPhysicsMap*>(a)->getAnimToPhysicsMap();
}

const QVP::StringTable* NetworkDef::getNodeNameTable() const
{
    return m_nodeNames.m_offset ? m_nodeNames.get(this) : nullptr;
}
const QVP::StringTable* NetworkDef::getRequestNameTable() const
{
    return m_requestNames.m_offset ? m_requestNames.get(this) : nullptr;
}
const QVP::StringTable* NetworkDef::getEventNameTable() const { return m_eventNames.get(this); }

uint16_t NetworkDef::getNodeIDFromNodeName(const char* name) const
{
    const QVP::StringTable* t = getNodeNameTable();
    return t ? static_cast<uint16_t>(t->getIDForString(name)) : NodeDef::kInvalidNodeID;
}

const char* NetworkDef::getNodeNameFromNodeID(uint16_t nodeID) const
{
    const QVP::StringTable* t = getNodeNameTable();
    return t ? t->getStringForID(nodeID) : "Unknown";
}

uint32_t NetworkDef::getRequestIDFromRequestName(const char* name) const
{
    const QVP::StringTable* t = getRequestNameTable();
    return t ? t->getIDForString(name) : QVP::StringTable::kNotFound;
}

const char* NetworkDef::getRequestNameFromRequestID(uint32_t requestID) const
{
    const QVP::StringTable* t = getRequestNameTable();
    return t ? t->getStringForID(requestID) : "Unknown";
}

uint16_t NetworkDef::getStateMachineNodeID(uint32_t index) const
{
    return index < m_numStateMachineNodes ? m_stateMachineNodeIDs.get(this)[index] : NodeDef::kInvalidNodeID;
}

uint32_t NetworkDef::getNumControlParameterNodes() const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_numNodes; ++i)
        if (getNodeDef(i)->m_flags & NodeDef::kControlParamNode)
            ++n;
    return n;
}

uint32_t NetworkDef::getControlParameterNodeIDs(uint16_t* ids, uint32_t capacity) const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_numNodes && n < capacity; ++i)
        if (getNodeDef(i)->m_flags & NodeDef::kControlParamNode)
            ids[n++] = static_cast<uint16_t>(i);
    return n;
}

bool NetworkDef::loadAnimations(uint16_t animSet, void* userData)
{
    if (animSet >= m_numAnimSets)
        return false;
    for (uint32_t i = 0; i < m_numNodes; ++i) {
        // The node's first source attribute of the set and its first
        // trajectory tie of the set, met on the way: the trajectories are
        // bound from there once every clip of the node is in.
        AttribData* source = nullptr;
        const AttribDataTie* firstTrajectory = nullptr;
        for (const AttribDataTie* t = firstTie(i); t; t = nextTie(t)) {
            if (t->m_address.m_animSetIndex != animSet)
                continue;
            AttribData* a = tieAttrib(t);
            if (!source && t->m_address.m_semantic == ATTRIB_SEMANTIC_SOURCE_ANIM)
                source = a;
            if (!firstTrajectory && t->m_address.m_semantic == ATTRIB_SEMANTIC_SOURCE_TRAJECTORY_CHANNEL)
                firstTrajectory = t;
            bool ok = true;
            if (t->m_address.m_semantic == ATTRIB_SEMANTIC_SOURCE_ANIM && a->m_type == ATTRIB_TYPE_SOURCE_ANIM) {
                auto* src = static_cast<AttribDataSourceAnim*>(a);
                src->setAnimation(Manager::requestAnimation(src->m_animId, userData));
                // A clip that cannot be supplied would leave a hole the
                // sample tasks call into: the set does not load.
                ok = src->getAnimation() != nullptr;
            } else if (t->m_address.m_semantic == ATTRIB_SEMANTIC_RIG_TO_ANIM_MAP &&
                       a->m_type == ATTRIB_TYPE_RIG_TO_ANIM_MAP) {
                ok = static_cast<AttribDataRigToAnimMap*>(a)->fixupRigToAnimMap();
            }
            if (!ok) {
                releaseSet(animSet, userData);
                return false;
            }
        }
        if (!source || source->m_type != ATTRIB_TYPE_SOURCE_ANIM)
            continue;
        for (const AttribDataTie* t = firstTrajectory; t; t = nextTie(t)) {
            if (t->m_address.m_animSetIndex != animSet ||
                t->m_address.m_semantic != ATTRIB_SEMANTIC_SOURCE_TRAJECTORY_CHANNEL ||
                tieAttrib(t)->m_type != ATTRIB_TYPE_TRAJECTORY_SOURCE)
                continue;
            const AnimSourceBase* clip = static_cast<AttribDataSourceAnim*>(source)->getAnimation();
            if (const TrajectorySourceBase* traj = clip ? clip->animGetTrajectorySourceData() : nullptr)
                static_cast<AttribDataTrajectorySource*>(tieAttrib(t))->setTrajectorySource(traj);
        }
    }
    m_animSetLoaded.get(this)[animSet] = 1;
    return true;
}

void NetworkDef::releaseSet(uint16_t animSet, void* userData)
{
    for (uint32_t i = 0; i < m_numNodes; ++i) {
        for (const AttribDataTie* t = firstTie(i); t; t = nextTie(t)) {
            AttribData* a = tieAttrib(t);
            if (t->m_address.m_animSetIndex != animSet || t->m_address.m_semantic != ATTRIB_SEMANTIC_SOURCE_ANIM ||
                a->m_type != ATTRIB_TYPE_SOURCE_ANIM)
                continue;
            auto* src = static_cast<AttribDataSourceAnim*>(a);
            Manager::releaseAnimation(src->m_animId, src->getAnimation(), userData);
            src->setAnimation(nullptr);
        }
    }
}

bool NetworkDef::unloadAnimations(uint16_t animSet, void* userData)
{
    if (animSet >= m_numAnimSets)
        return false;
    releaseSet(animSet, userData);
    m_animSetLoaded.get(this)[animSet] = 0;
    return true;
}

} // namespace KX
