#include "kxTaskGraphCache.h"

#include "Nodes/kxNodeQueuing.h"
#include "QVMemory.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxTaskQueue.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace KX {

namespace {

constexpr uint32_t kMaxReusableFns = 256;
TaskQueuingFn sReusableFns[kMaxReusableFns];
uint32_t sNumReusableFns = 0;

// The image starts one alignment in, so that no offset of a task or a
// parameter is 0 (which stands for a null pointer).
constexpr uint32_t kImageStart = Task::kAlignment;

uint32_t alignUp(uint32_t v, uint32_t a) { return (v + a - 1) & ~(a - 1); }

constexpr AttribDataHandle kEmpty{nullptr, {0, 0}};

} // namespace

void markQueuingFnReusable(TaskQueuingFn fn)
{
    if (!fn || isQueuingFnReusable(fn) || sNumReusableFns >= kMaxReusableFns)
        return;
    sReusableFns[sNumReusableFns++] = fn;
}

bool isQueuingFnReusable(TaskQueuingFn fn)
{
    for (uint32_t i = 0; i < sNumReusableFns; ++i)
        if (sReusableFns[i] == fn)
            return true;
    return false;
}

TaskGraphCache* TaskGraphCache::create(const Network& net)
{
    void* block = QVP::Memory::memAllocAligned(sizeof(TaskGraphCache), alignof(TaskGraphCache));
    if (!block)
        return nullptr;
    auto* cache = new (block) TaskGraphCache();
    const NetworkDef* def = net.getNetworkDef();
    uint32_t capacity = 8;
    for (uint32_t i = 0; i < def->getNumNodeDefs(); ++i)
        capacity += 4 + net.getActiveNodeConnections(uint16_t(i))->m_maxNumActiveChildNodes;
    bool ok = true;
    auto key = [&] {
        auto* k = static_cast<uint16_t*>(QVP::Memory::memAllocAligned(sizeof(uint16_t) * capacity, alignof(uint16_t)));
        ok = ok && k;
        return k;
    };
    cache->m_key = key();
    for (Graph& g : cache->m_graphs)
        g.key = key();
    cache->m_keyCapacity = capacity;
    if (!ok) {
        cache->release();
        return nullptr;
    }
    return cache;
}

void TaskGraphCache::release()
{
    auto drop = [](void* a) {
        if (a)
            QVP::Memory::memFree(a);
    };
    drop(m_key);
    drop(m_records);
    drop(m_spans);
    drop(m_order);
    drop(m_sortedBinds);
    for (Graph& g : m_graphs) {
        drop(g.key);
        drop(g.image);
        drop(g.taskOffsets);
        drop(g.pointerSlots);
        drop(g.frameBinds);
        drop(g.binds);
        drop(g.hints);
        drop(g.hintOffsets);
        drop(g.live);
        drop(g.steps);
        drop(g.handOvers);
        drop(g.poseParams);
        drop(g.ready);
        drop(g.resets);
        drop(g.resetValues);
        drop(g.liveTasks);
        drop(g.rewritten);
    }
    this->~TaskGraphCache();
    QVP::Memory::memFree(this);
}

template <typename T> bool TaskGraphCache::grow(T*& array, uint32_t& capacity, uint32_t needed)
{
    if (needed <= capacity)
        return true;
    uint32_t n = capacity ? capacity : 64;
    while (n < needed)
        n *= 2;
    void* fresh = QVP::Memory::memAllocAligned(size_t(n) * sizeof(T), Task::kAlignment);
    if (!fresh)
        return false;
    if (array) {
        std::memcpy(fresh, array, size_t(capacity) * sizeof(T));
        QVP::Memory::memFree(array);
    }
    array = static_cast<T*>(fresh);
    capacity = n;
    return true;
}

void TaskGraphCache::invalidate()
{
    // The keys stay, and with them what was found of a key's graph being
    // reusable at all: that follows from the node types alone.
    for (Graph& g : m_graphs)
        g.valid = false;
}

void TaskGraphCache::computeKey(const Network& net, bool queueTransforms)
{
    const NetworkDef* def = net.getNetworkDef();
    if (def != m_def) {
        m_def = def;
        for (Graph& g : m_graphs) {
            g.keyLength = 0;
            g.valid = g.refused = false;
        }
    }
    m_match = nullptr;
    m_keyLength = 0;
    const uint32_t n = def->getNumNodeDefs();
    uint16_t* const key = m_key;
    const uint32_t capacity = m_keyCapacity;
    uint32_t k = 0;
    key[k++] = net.getRootNodeID();
    key[k++] = queueTransforms ? 1 : 0;
    key[k++] = net.getActiveAnimSet();
    // The nodes updated in this frame, walked through the bins in order.
    const NodeBin* const bins = net.getNodeBins();
    NodeConnections* const* const connections = net.getAllActiveNodeConnections();
    const uint32_t frame = net.getCurrentFrameNo();
    const uint32_t numNodes = n < net.getNumNodeBins() ? n : net.getNumNodeBins();
    for (uint32_t i = 0; i < numNodes; ++i) {
        if (bins[i].m_lastUpdateFrame != frame)
            continue;
        const NodeConnections* c = connections[i];
        const uint32_t children = c->m_numActiveChildNodes;
        // Connections past their capacity: no key, nothing kept.
        if (k + 4 + children > capacity)
            return;
        key[k] = uint16_t(i);
        key[k + 1] = c->m_justBecameActive;
        key[k + 2] = c->m_activeParentNodeID;
        key[k + 3] = uint16_t(children);
        k += 4;
        // Most nodes have none or two (blends).
        const uint16_t* ids = c->m_activeChildNodeIDs;
        if (children == 2) {
            std::memcpy(key + k, ids, 2 * sizeof(uint16_t));
        } else {
            for (uint32_t j = 0; j < children; ++j)
                key[k + j] = ids[j];
        }
        k += children;
    }
    m_keyLength = k;
    ++m_clock;
    // The graph matched last is the one most often matched again.
    auto matches = [&](Graph& g) {
        if (g.keyLength != k || std::memcmp(g.key, key, sizeof(uint16_t) * k) != 0)
            return false;
        g.lastUse = m_clock;
        m_match = &g;
        m_lastMatch = &g;
        return true;
    };
    if (m_lastMatch && matches(*m_lastMatch))
        return;
    for (Graph& g : m_graphs)
        if (&g != m_lastMatch && matches(g))
            return;
}

void TaskGraphCache::beginRecording()
{
    m_numRecords = 0;
    m_spoiled = false;
    m_recording = true;
}

void TaskGraphCache::note(TaskParameter* p, ParamBinding binding)
{
    if (!grow(m_records, m_recordCapacity, m_numRecords + 1)) {
        m_spoiled = true;
        return;
    }
    m_records[m_numRecords] = {p, m_numRecords, binding};
    ++m_numRecords;
}

void TaskGraphCache::endRecording(const Network& net, const TaskQueue& queue)
{
    m_recording = false;
    if (net.getUpdateFailure() != nullptr || queue.failure() != nullptr)
        return;
    // The key's own slot, else a free one, else the one used longest ago.
    Graph* g = m_match;
    if (!g) {
        g = &m_graphs[0];
        for (Graph& c : m_graphs) {
            if (c.keyLength == 0) {
                g = &c;
                break;
            }
            if (c.lastUse < g->lastUse)
                g = &c;
        }
    }
    std::memcpy(g->key, m_key, sizeof(uint16_t) * m_keyLength);
    g->keyLength = m_keyLength;
    g->lastUse = m_clock;
    if (g != m_match)
        g->misses = 0;
    g->valid = capture(*g, net, queue);
    g->refused = !g->valid || g->misses >= kMaxMisses;
    m_match = g;
}

namespace {

// The binding a replay may use in place of the one recorded: a
// playback-position initialisation of a node whose active parent is no
// filter is the node's own entry for the parameter's address or nothing,
// an optional entry. The node's active parent is part of the key (the node
// is active, it queued the task), so this holds for every replay.
ParamBinding plainBinding(const Network& net, const TaskParameter& p, ParamBinding binding)
{
    const AttribAddress& a = p.m_attribAddress;
    if (binding != ParamBinding::kPlaybackPosInit || !net.isNodeActive(a.m_owningNodeID) ||
        a.m_semantic != ATTRIB_SEMANTIC_PLAYBACK_POS_INIT || a.m_targetNodeID != AttribAddress::kNotTargeted ||
        a.m_animSetIndex != AttribAddress::kAnyAnimSet || a.m_validFrame != AttribAddress::kValidEveryFrame)
        return binding;
    const NodeConnections* c = net.getActiveNodeConnections(a.m_owningNodeID);
    const NetworkDef* def = net.getNetworkDef();
    const uint16_t parent = c ? c->m_activeParentNodeID : NodeDef::kInvalidNodeID;
    if (!c || (parent != NodeDef::kInvalidNodeID && parent >= def->getNumNodeDefs()))
        return binding;
    const NodeDef* parentDef = parent != NodeDef::kInvalidNodeID ? def->getNodeDef(parent) : nullptr;
    if (parentDef && (parentDef->getFlags() & NodeDef::kFilterNode))
        return binding;
    return ParamBinding::kOptionalEntry;
}

} // namespace

bool TaskGraphCache::capture(Graph& g, const Network& net, const TaskQueue& queue)
{
    // Whatever comes of it, the working copy no longer follows the image.
    g.liveReady = false;
    const uint32_t numTasks = queue.getNumTasks();
    if (m_spoiled || numTasks == 0)
        return false;
    // Lay the tasks out, then the chunks of their dependents.
    if (!grow(g.taskOffsets, g.taskCapacity, numTasks))
        return false;
    uint32_t size = kImageStart;
    uint32_t numParams = 0;
    uint32_t numSlots = 0;
    for (uint32_t i = 0; i < numTasks; ++i) {
        const Task* t = queue.getTask(i);
        if (!t || t->m_external || t->m_inlineDependentCapacity != Task::kInlineDependents)
            return false;
        const QVP::Memory::Format f = Task::getMemoryRequirements(t->m_numParams);
        size = alignUp(size, uint32_t(f.alignment));
        g.taskOffsets[i] = size;
        size += uint32_t(f.size);
        numParams += t->m_numParams;
        numSlots += 1 + 2 * t->m_numDependents;
    }
    // The chunks go after every task.
    const uint32_t chunksStart = size;
    for (uint32_t i = 0; i < numTasks; ++i)
        for (const DependentChunk* c = queue.getTask(i)->m_firstDependentChunk; c; c = c->m_next) {
            size = alignUp(size, DependentChunk::kAlignment) + uint32_t(sizeof(DependentChunk));
            ++numSlots;
        }
    if (!grow(g.image, g.imageCapacity, size) || !grow(g.pointerSlots, g.pointerCapacity, numSlots) ||
        !grow(g.binds, g.bindCapacity, numParams) || !grow(g.frameBinds, g.frameBindCapacity, numParams) ||
        !grow(g.hints, g.hintCapacity, numParams) || !grow(g.hintOffsets, g.hintOffsetCapacity, numParams) ||
        !grow(m_sortedBinds, m_sortedBindCapacity, numParams) || !grow(m_order, m_orderCapacity, numParams))
        return false;
    std::memset(g.image, 0, size);

    // Where a pointer into a task lands in the image; 0 when it points
    // into no task. The tasks by address, searched by halves.
    if (!grow(m_spans, m_spanCapacity, numTasks))
        return false;
    for (uint32_t i = 0; i < numTasks; ++i) {
        const Task* t = queue.getTask(i);
        m_spans[i] = {reinterpret_cast<uintptr_t>(t), uint32_t(Task::getMemoryRequirements(t->m_numParams).size),
                      g.taskOffsets[i]};
    }
    std::sort(m_spans, m_spans + numTasks, [](const Span& x, const Span& y) { return x.start < y.start; });
    auto offsetOf = [&](const void* p) -> uint32_t {
        const auto b = reinterpret_cast<uintptr_t>(p);
        const Span* begin = m_spans;
        const Span* end = begin + numTasks;
        const Span* s = std::upper_bound(begin, end, b, [](uintptr_t v, const Span& x) { return v < x.start; });
        if (s == begin)
            return 0;
        --s;
        return b < s->start + s->size ? s->at + uint32_t(b - s->start) : 0;
    };
    // The records by parameter; of several records of one parameter the
    // last wins.
    std::sort(m_records, m_records + m_numRecords, [](const Record& x, const Record& y) {
        return x.param < y.param || (x.param == y.param && x.order < y.order);
    });
    auto bindingOf = [&](const TaskParameter* p) {
        const Record* begin = m_records;
        const Record* end = begin + m_numRecords;
        const Record* r =
            std::upper_bound(begin, end, p, [](const TaskParameter* v, const Record& x) { return v < x.param; });
        return r != begin && (r - 1)->param == p ? (r - 1)->binding : ParamBinding::kNone;
    };

    uint32_t numPointers = 0;
    uint32_t chunkAt = chunksStart;
    for (uint32_t i = 0; i < numTasks; ++i) {
        const Task* t = queue.getTask(i);
        const uint32_t at = g.taskOffsets[i];
        std::memcpy(g.image + at, t, Task::getMemoryRequirements(t->m_numParams).size);
        auto* copy = reinterpret_cast<Task*>(g.image + at);
        copy->m_allocator = nullptr;
        // Bindings never change a parameter's flags: the count holds for
        // every replay.
        copy->m_numUnmetInputs = t->countUnmetInputs();
        const uint32_t inlineAt = offsetOf(t->m_inlineDependents);
        if (!inlineAt)
            return false;
        copy->m_inlineDependents = reinterpret_cast<TaskDependent*>(uintptr_t(inlineAt));
        g.pointerSlots[numPointers++] = at + uint32_t(offsetof(Task, m_inlineDependents));
        // Every dependent, in the inline slots and then the chunks.
        auto relocate = [&](TaskDependent& d, uint32_t slotAt) -> bool {
            if (!d.m_task && !d.m_param)
                return true;
            const uint32_t taskAt = offsetOf(d.m_task);
            const uint32_t paramAt = offsetOf(d.m_param);
            if (!taskAt || !paramAt)
                return false;
            d.m_task = reinterpret_cast<Task*>(uintptr_t(taskAt));
            d.m_param = reinterpret_cast<TaskParameter*>(uintptr_t(paramAt));
            g.pointerSlots[numPointers++] = slotAt + uint32_t(offsetof(TaskDependent, m_task));
            g.pointerSlots[numPointers++] = slotAt + uint32_t(offsetof(TaskDependent, m_param));
            return true;
        };
        const uint32_t n = t->m_numDependents;
        const uint32_t inlined = n < Task::kInlineDependents ? n : Task::kInlineDependents;
        auto* inlineSlots = reinterpret_cast<TaskDependent*>(g.image + inlineAt);
        for (uint32_t k = 0; k < inlined; ++k)
            if (!relocate(inlineSlots[k], inlineAt + k * uint32_t(sizeof(TaskDependent))))
                return false;
        uint32_t left = n - inlined;
        // The field naming the next chunk: the task's, then each chunk's.
        uint32_t linkSlot = at + uint32_t(offsetof(Task, m_firstDependentChunk));
        copy->m_firstDependentChunk = nullptr;
        for (const DependentChunk* c = t->m_firstDependentChunk; c; c = c->m_next) {
            chunkAt = alignUp(chunkAt, DependentChunk::kAlignment);
            auto* chunk = reinterpret_cast<DependentChunk*>(g.image + chunkAt);
            std::memcpy(chunk, c, sizeof(DependentChunk));
            chunk->m_next = nullptr;
            *reinterpret_cast<uintptr_t*>(g.image + linkSlot) = chunkAt;
            g.pointerSlots[numPointers++] = linkSlot;
            const uint32_t k = left < DependentChunk::kNumPairs ? left : DependentChunk::kNumPairs;
            for (uint32_t j = 0; j < k; ++j)
                if (!relocate(chunk->m_pairs[j], chunkAt + j * uint32_t(sizeof(TaskDependent))))
                    return false;
            left -= k;
            linkSlot = chunkAt + uint32_t(offsetof(DependentChunk, m_next));
            chunkAt += uint32_t(sizeof(DependentChunk));
        }
    }
    g.numPointerSlots = numPointers;
    g.imageSize = size;
    g.numTasks = numTasks;

    // Every parameter must have been recorded; the last record of one wins.
    const uint32_t frame = net.getCurrentFrameNo();
    uint32_t numBinds = 0;
    uint32_t numHints = 0;
    // The update's frame from the front, the frame before from the back.
    uint32_t numNow = 0;
    uint32_t numBefore = 0;
    for (uint32_t i = 0; i < numTasks; ++i) {
        const Task* t = queue.getTask(i);
        for (uint32_t k = 0; k < t->m_numParams; ++k) {
            const TaskParameter* p = &t->params()[k];
            const ParamBinding binding = bindingOf(p);
            if (binding == ParamBinding::kNone)
                return false;
            const uint32_t f = p->m_attribAddress.m_validFrame;
            uint8_t rel = 0;
            if (f == frame)
                rel = 1;
            else if (f == frame - 1)
                rel = 2;
            else if (f != AttribAddress::kValidEveryFrame && f != AttribAddress::kAnyValidFrame)
                return false;
            const uint32_t at =
                g.taskOffsets[i] + uint32_t(reinterpret_cast<const uint8_t*>(p) - reinterpret_cast<const uint8_t*>(t));
            const uint32_t frameAt =
                at + uint32_t(offsetof(TaskParameter, m_attribAddress) + offsetof(AttribAddress, m_validFrame));
            if (rel == 1)
                g.frameBinds[numNow++] = frameAt;
            else if (rel == 2)
                g.frameBinds[numParams - 1 - numBefore++] = frameAt;
            if (p->isOutput()) {
                g.hintOffsets[numHints] = at;
                reinterpret_cast<TaskParameter*>(g.image + at)->m_entryHint = ++numHints;
            }
            if (binding != ParamBinding::kFixed) {
                g.binds[numBinds] = {at, plainBinding(net, *p, binding), false,
                                     net.getNodeBin(p->m_attribAddress.m_owningNodeID)};
                ++numBinds;
            }
        }
    }
    std::memmove(g.frameBinds + numNow, g.frameBinds + numParams - numBefore, sizeof(uint32_t) * numBefore);
    g.numFrameBindsNow = numNow;
    g.numFrameBinds = numNow + numBefore;
    g.numBinds = numBinds;
    g.numHints = numHints;
    shareLookups(g);
    return true;
}

namespace {

// Whether the binding starts from the owner's entry for the parameter's
// own address, which a replay can then look up once for all its binds.
bool looksUpAddress(ParamBinding b)
{
    return b == ParamBinding::kHeldInput || b == ParamBinding::kRequiredEntry || b == ParamBinding::kUnheldInput ||
           b == ParamBinding::kOptionalEntry || b == ParamBinding::kHeldOrDefinition;
}

// The binds a replay runs as one group each, in this order, without asking
// each bind how it binds: an entry that must be held, an entry or nothing,
// an entry that must not be held; then the rest, one by one.
enum BindGroup : uint32_t { kGroupHeld, kGroupOptional, kGroupUnheld, kGroupOther, kNumBindGroups };

BindGroup groupOf(ParamBinding b)
{
    switch (b) {
    case ParamBinding::kHeldInput:
    case ParamBinding::kRequiredEntry: return kGroupHeld;
    case ParamBinding::kOptionalEntry: return kGroupOptional;
    case ParamBinding::kUnheldInput: return kGroupUnheld;
    default: return kGroupOther;
    }
}

// Whether a replay writes the parameter's handle (every binding but the
// fixed ones and the check that an input is still not held).
bool writesHandle(ParamBinding b)
{
    return b != ParamBinding::kNone && b != ParamBinding::kFixed && b != ParamBinding::kUnheldInput;
}

} // namespace

void TaskGraphCache::shareLookups(Graph& g)
{
    // Equal addresses as the build left them are equal in every replay: a
    // frame that follows the update's was the build's frame or the one
    // before, and comes out as the same one of those again.
    auto addressOf = [&](uint32_t bind) {
        return reinterpret_cast<const TaskParameter*>(g.image + g.binds[bind].offset)->m_attribAddress;
    };
    // By group; in a group the binds that look an address up first, by
    // address; else in the order they were recorded.
    auto rank = [&](uint32_t bind) {
        const ParamBinding b = g.binds[bind].binding;
        return uint32_t(groupOf(b)) * 2 + (looksUpAddress(b) ? 0 : 1);
    };
    auto less = [&](uint32_t x, uint32_t y) {
        const uint32_t rx = rank(x), ry = rank(y);
        if (rx != ry)
            return rx < ry;
        if (rx % 2 == 0) {
            const AttribAddress a = addressOf(x), b = addressOf(y);
            if (const int c = std::memcmp(&a, &b, sizeof(AttribAddress)))
                return c < 0;
        }
        return x < y;
    };
    const uint32_t n = g.numBinds;
    for (uint32_t i = 0; i < n; ++i)
        m_order[i] = i;
    std::sort(m_order, m_order + n, less);
    // Each run of one address in a group shares the look-up of its first
    // bind. No bind reads what another writes, so their order changes no
    // binding.
    for (uint32_t k = 0; k < n; ++k) {
        m_sortedBinds[k] = g.binds[m_order[k]];
        m_sortedBinds[k].shares = false;
        if (k > 0 && rank(m_order[k - 1]) == rank(m_order[k]) && rank(m_order[k]) % 2 == 0) {
            const AttribAddress a = addressOf(m_order[k - 1]), b = addressOf(m_order[k]);
            m_sortedBinds[k].shares = std::memcmp(&a, &b, sizeof(AttribAddress)) == 0;
        }
    }
    for (uint32_t k = 0, group = 0; group < kNumBindGroups - 1; ++group) {
        while (k < n && groupOf(m_sortedBinds[k].binding) == group)
            ++k;
        g.bindGroupEnds[group] = k;
    }
    std::memcpy(g.binds, m_sortedBinds, sizeof(Bind) * n);
}

bool TaskGraphCache::replay(Network& net, TaskQueue& queue)
{
    if (!hasGraph() || queue.getNumTasks() != 0)
        return false;
    Graph& g = *m_match;
    if (resetAndBind(g, net, queue)) {
        g.misses = 0;
        return true;
    }
    // A key whose kept graph keeps coming out otherwise would be built and
    // kept again every frame: it stops being kept.
    if (++g.misses >= kMaxMisses)
        g.refused = true;
    return false;
}

bool TaskGraphCache::resetAndBind(Graph& g, Network& net, TaskQueue& queue)
{
    QVP::FastHeapAllocator* heap = net.getTempMemoryAllocator();
    if (!heap)
        return false;
    if (!g.liveReady) {
        if (!grow(g.live, g.liveCapacity, g.imageSize) || !grow(g.liveTasks, g.liveTaskCapacity, g.numTasks))
            return false;
        std::memcpy(g.live, g.image, g.imageSize);
        const auto shift = reinterpret_cast<uintptr_t>(g.live);
        for (uint32_t i = 0; i < g.numPointerSlots; ++i)
            *reinterpret_cast<uintptr_t*>(g.live + g.pointerSlots[i]) += shift;
        for (uint32_t i = 0; i < g.numTasks; ++i)
            g.liveTasks[i] = reinterpret_cast<Task*>(g.live + g.taskOffsets[i]);
        for (uint32_t i = 0; i < g.numHints; ++i)
            g.hints[i] = {reinterpret_cast<const TaskParameter*>(g.live + g.hintOffsets[i]), nullptr, 0};
        g.liveHeap = nullptr;
        g.liveReady = true;
        g.hasRunOrder = workOutRunOrder(g) && listResets(g);
        // Working the order out changed counts and flags.
        resetLive(g);
    } else if (g.hasRunOrder && queue.numListedRuns() == g.listedRunsSeen) {
        // Only runs in the worked-out order since the last full reset.
        const uint32_t* const resets = g.resets;
        const uint32_t numEmpty = g.numEmptyResets;
        const uint32_t n = g.numResets;
        uint8_t* const live = g.live;
        for (uint32_t i = 0; i < numEmpty; ++i)
            std::memcpy(live + resets[i], &kEmpty, sizeof(AttribDataHandle));
        const AttribDataHandle* const values = g.resetValues;
        for (uint32_t i = numEmpty; i < n; ++i)
            std::memcpy(live + resets[i], &values[i - numEmpty], sizeof(AttribDataHandle));
    } else {
        resetLive(g);
    }
    g.listedRunsSeen = queue.numListedRuns();
    uint8_t* const base = g.live;

    const uint32_t frame = net.getCurrentFrameNo();
    const uint32_t* const frameBinds = g.frameBinds;
    const uint32_t numNow = g.numFrameBindsNow;
    const uint32_t numFrameBinds = g.numFrameBinds;
    for (uint32_t i = 0; i < numNow; ++i)
        std::memcpy(base + frameBinds[i], &frame, sizeof(frame));
    const uint32_t before = frame - 1;
    for (uint32_t i = numNow; i < numFrameBinds; ++i)
        std::memcpy(base + frameBinds[i], &before, sizeof(before));
    // The owner's entry for the bind's address: looked up by the first bind
    // of the address, handed on to the others, which follow it.
    // Every entry found is marked read in this update: no replacement of
    // it in this update may be written over the value bound here.
    const uint32_t generation = net.getTempDataGeneration();
    auto touch = [generation](const NodeBinEntry* e) {
        if (e)
            const_cast<NodeBinEntry*>(e)->m_touchGeneration = generation;
        return e;
    };
    // The entry of the last bind that looked its address up: a bind that
    // shares its look-up follows it in its group.
    const NodeBinEntry* shared = nullptr;
    auto lookUp = [&](Bind & b, const AttribAddress& addr) __attribute__((always_inline))
    {
        if (!b.shares)
            shared = b.bin ? touch(b.bin->findKept(b.kept, addr)) : nullptr;
        return shared;
    };
    Bind* const binds = g.binds;
    auto param = [base](const Bind& b) -> TaskParameter& { return *reinterpret_cast<TaskParameter*>(base + b.offset); };
    uint32_t i = 0;
    for (const uint32_t end = g.bindGroupEnds[kGroupHeld]; i < end; ++i) {
        TaskParameter& p = param(binds[i]);
        const NodeBinEntry* e = lookUp(binds[i], p.m_attribAddress);
        if (!e)
            return false;
        p.m_attribDataHandle = e->m_attribDataHandle;
    }
    for (const uint32_t end = g.bindGroupEnds[kGroupOptional]; i < end; ++i) {
        TaskParameter& p = param(binds[i]);
        const NodeBinEntry* e = lookUp(binds[i], p.m_attribAddress);
        p.m_attribDataHandle = e ? e->m_attribDataHandle : kEmpty;
    }
    for (const uint32_t end = g.bindGroupEnds[kGroupUnheld]; i < end; ++i)
        if (lookUp(binds[i], param(binds[i]).m_attribAddress))
            return false;
    for (const uint32_t numBinds = g.numBinds; i < numBinds; ++i) {
        Bind& b = binds[i];
        TaskParameter& p = param(b);
        const AttribAddress& addr = p.m_attribAddress;
        switch (b.binding) {
        case ParamBinding::kNone:
        case ParamBinding::kFixed: break;
        case ParamBinding::kHeldInput:
        case ParamBinding::kRequiredEntry: {
            const NodeBinEntry* e = lookUp(b, addr);
            if (!e)
                return false;
            p.m_attribDataHandle = e->m_attribDataHandle;
            break;
        }
        case ParamBinding::kUnheldInput:
            if (lookUp(b, addr))
                return false;
            break;
        case ParamBinding::kOptionalEntry: {
            const NodeBinEntry* e = lookUp(b, addr);
            p.m_attribDataHandle = e ? e->m_attribDataHandle : kEmpty;
            break;
        }
        case ParamBinding::kHeldOrDefinition:
        case ParamBinding::kFirstHeldOrDefinition: {
            const NodeBinEntry* e =
                b.binding == ParamBinding::kHeldOrDefinition
                    ? lookUp(b, addr)
                    : touch(nodeq::firstEntryOfSemantic(&net, addr.m_owningNodeID, addr.m_semantic));
            p.m_attribDataHandle = e ? e->m_attribDataHandle : net.getDefinitionAttrib(addr);
            if (!p.m_attribDataHandle.m_attribData)
                p.m_attribDataHandle = kEmpty;
            break;
        }
        case ParamBinding::kPlaybackPosInit: {
            const NodeBinEntry* e = touch(nodeq::findPlaybackPosInit(&net, addr.m_owningNodeID));
            p.m_attribDataHandle = e ? e->m_attribDataHandle : kEmpty;
            break;
        }
        }
    }

    // Nothing takes memory through a replayed task's allocator (its
    // dependents are laid out already); it names the heap as a built task's
    // would.
    if (g.liveHeap != heap) {
        for (uint32_t i = 0; i < g.numTasks; ++i)
            g.liveTasks[i]->m_allocator = heap;
        g.liveHeap = heap;
    }
    queue.setReplayedTasks(g.liveTasks, g.numTasks);
    if (g.hasRunOrder)
        queue.setRunOrder(g.steps, g.numSteps, g.handOvers, g.poseParams, &g.resolution);
    queue.setOutputHints(g.hints, g.numHints);
    return true;
}

bool TaskGraphCache::listResets(Graph& g)
{
    // A run in the worked-out order changes handles only: the bound ones a
    // replay binds again, the waiting ones get handed over before their task
    // runs, and the rest (outputs, definition data) come back from the image.
    const uint32_t numRewritten = g.numBinds + g.numHandOvers;
    if (!grow(g.rewritten, g.rewrittenCapacity, numRewritten))
        return false;
    uint32_t n = 0;
    for (uint32_t i = 0; i < g.numBinds; ++i)
        if (writesHandle(g.binds[i].binding))
            g.rewritten[n++] = g.binds[i].offset;
    // Only a waiting handle that blocks its task is sure to be handed over
    // before the task reads it; one that does not block may be read first
    // and must come back from the image like the rest. The image holds the
    // flags as captured: working out the order has marked the live ones met.
    for (uint32_t i = 0; i < g.numHandOvers; ++i) {
        const uint32_t at = uint32_t(reinterpret_cast<const uint8_t*>(g.handOvers[i].m_waiting) - g.live);
        if (reinterpret_cast<const TaskParameter*>(g.image + at)->blocks())
            g.rewritten[n++] = at;
    }
    std::sort(g.rewritten, g.rewritten + n);
    uint32_t numParams = 0;
    for (uint32_t i = 0; i < g.numTasks; ++i)
        numParams += reinterpret_cast<const Task*>(g.image + g.taskOffsets[i])->m_numParams;
    if (!grow(g.resets, g.resetCapacity, numParams))
        return false;
    g.numResets = 0;
    const uint32_t handleAt = uint32_t(offsetof(TaskParameter, m_attribDataHandle));
    for (uint32_t i = 0; i < g.numTasks; ++i) {
        const uint32_t at = g.taskOffsets[i];
        const auto* t = reinterpret_cast<const Task*>(g.image + at);
        for (uint32_t k = 0; k < t->m_numParams; ++k) {
            const uint32_t paramAt =
                at + uint32_t(reinterpret_cast<const uint8_t*>(&t->params()[k]) - reinterpret_cast<const uint8_t*>(t));
            if (std::binary_search(g.rewritten, g.rewritten + n, paramAt))
                continue;
            // An input met when the graph was built and bound by no replay
            // holds definition data (or nothing) for good: no task writes an
            // input's handle, and a run takes handles only from the
            // temporary poses it gives back, never from an attribute no
            // allocator holds.
            const TaskParameter& p = t->params()[k];
            const uint32_t met = TaskParameter::kInput | TaskParameter::kDependencyMet;
            const AttribData* a = p.m_attribDataHandle.m_attribData;
            if (!p.isOutput() && (p.m_taskParamFlags & met) == met && (!a || !a->m_allocator))
                continue;
            g.resets[g.numResets++] = paramAt + handleAt;
        }
    }
    // The empty ones first, then the others with their values, each part
    // in the order of the image.
    const auto empty = [&g](uint32_t at) { return std::memcmp(g.image + at, &kEmpty, sizeof(kEmpty)) == 0; };
    uint32_t* const split = std::partition(g.resets, g.resets + g.numResets, empty);
    std::sort(g.resets, split);
    std::sort(split, g.resets + g.numResets);
    g.numEmptyResets = uint32_t(split - g.resets);
    const uint32_t numValues = g.numResets - g.numEmptyResets;
    if (!grow(g.resetValues, g.resetValueCapacity, numValues))
        return false;
    for (uint32_t i = 0; i < numValues; ++i)
        std::memcpy(&g.resetValues[i], g.image + split[i], sizeof(AttribDataHandle));
    return true;
}

void TaskGraphCache::resetLive(Graph& g)
{
    // Running the tasks changes their parameters (handles handed on,
    // dependencies met, outputs filled) and their unmet-input counts and
    // nothing else: those come back from the image, the rest stays.
    for (uint32_t i = 0; i < g.numTasks; ++i) {
        const uint32_t at = g.taskOffsets[i];
        const auto* kept = reinterpret_cast<const Task*>(g.image + at);
        auto* t = reinterpret_cast<Task*>(g.live + at);
        t->m_numUnmetInputs = kept->m_numUnmetInputs;
        std::memcpy(static_cast<void*>(t->params()), kept->params(), sizeof(TaskParameter) * kept->m_numParams);
    }
}

bool TaskGraphCache::workOutRunOrder(Graph& g)
{
    // The queue's own steps, on the working copy's counts and flags (which
    // resetLive puts back after): ready tasks in task order, the most
    // recently ready run first, each finished task serving its dependents
    // in their order. Which task runs when follows from the graph alone.
    const uint32_t capacity = TaskQueue::kReadyCapacity;
    // A graph whose tasks would run again and again runs through the queue.
    const uint32_t maxSteps = 4 * g.numTasks;
    if (!grow(g.ready, g.readyCapacity, capacity) || !grow(g.steps, g.stepCapacity, maxSteps))
        return false;
    g.numSteps = 0;
    g.numHandOvers = 0;
    g.numPoseParams = 0;
    g.resolution = {};
    uint32_t numReady = 0;
    for (uint32_t i = 0; i < g.numTasks; ++i) {
        auto* t = reinterpret_cast<Task*>(g.live + g.taskOffsets[i]);
        if (t->m_numUnmetInputs == 0) {
            if (numReady == capacity)
                return false;
            g.ready[numReady++] = t;
        }
    }
    while (numReady > 0) {
        Task* finished = g.ready[--numReady];
        if (g.numSteps == maxSteps)
            return false;
        TaskRunStep& step = g.steps[g.numSteps++];
        step = {finished, 0, 0, nullptr, {}};
        for (uint32_t i = 0; i < finished->m_numParams; ++i) {
            TaskParameter& p = finished->params()[i];
            if (p.m_attribAddress.m_semantic != ATTRIB_SEMANTIC_TRANSFORM_BUFFER)
                continue;
            if (!grow(g.poseParams, g.poseParamCapacity, g.numPoseParams + 1))
                return false;
            g.poseParams[g.numPoseParams++] = &p;
            ++step.m_numPoseParams;
        }
        auto serve = [&](const TaskDependent& d) {
            if (!d.m_task || !d.m_param)
                return true;
            TaskParameter* waiting = d.m_param;
            const TaskParameter* output = finished->findOutputFor(*waiting);
            if (!output || !grow(g.handOvers, g.handOverCapacity, g.numHandOvers + 1))
                return false;
            if (waiting->blocks() && d.m_task->m_numUnmetInputs > 0)
                --d.m_task->m_numUnmetInputs;
            waiting->m_taskParamFlags |= TaskParameter::kDependencyMet;
            g.handOvers[g.numHandOvers++] = {output, waiting};
            ++step.m_numHandOvers;
            if (d.m_task->m_numUnmetInputs == 0) {
                if (numReady == capacity)
                    return false;
                g.ready[numReady++] = d.m_task;
            }
            return true;
        };
        const uint32_t n = finished->m_numDependents;
        const uint32_t inlined = n < finished->m_inlineDependentCapacity ? n : finished->m_inlineDependentCapacity;
        for (uint32_t i = 0; i < inlined; ++i)
            if (!serve(finished->m_inlineDependents[i]))
                return false;
        uint32_t left = n - inlined;
        for (const DependentChunk* c = finished->m_firstDependentChunk; c && left > 0; c = c->m_next) {
            const uint32_t k = left < DependentChunk::kNumPairs ? left : DependentChunk::kNumPairs;
            for (uint32_t i = 0; i < k; ++i)
                if (!serve(c->m_pairs[i]))
                    return false;
            left -= k;
        }
    }
    return true;
}

} // namespace KX
