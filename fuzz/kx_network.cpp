// libFuzzer target: stored network definitions from untrusted bytes. The
// record is copied into a 128-aligned block of exactly its size and located
// with a fixed set of node functions and the attribute types registered; an
// accepted definition must answer every lookup in bounds, load and unload
// its clips, be instantiated and updated for a few frames (finishing or
// failing visibly, never hanging) and dislocate without reading outside the
// block.
#include "QVMemory.h"
#include "kxAnimSource.h"
#include "kxAttribDataPhysics.h"
#include "kxAttribDataValues.h"
#include "kxAttribRegistration.h"
#include "kxCharacterControl.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxNetwork.h"
#include "kxNetworkNodeFns.h"
#include "kxTaskQueue.h"
#include "kxManager.h"
#include "kxNetworkDef.h"
#include "kxStateMachine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

volatile uint32_t gSink;
void touch(uint32_t v) { gSink = gSink + v; }
void touch(const char* s) { gSink = gSink + uint32_t(std::strlen(s)); }

constexpr uint32_t kTaskId = 200;

// Queues one task producing the asked-for semantic; it reads the node's
// first input control parameter (a float) when there is one, leaving it to
// a producer when that node queues floats.
KX::Task* queueFn(KX::NodeDef* node, KX::TaskQueue* q, KX::Network* net, KX::Dependencies* deps, KX::Task* parent,
                  KX::TaskParameter* pp)
{
    const uint16_t cp = node->getInputCPConnectionNodeID(0);
    const uint32_t n = cp != 0xFFFF ? 2 : 1;
    KX::Task* t = q->createNewTaskOnQueue(kTaskId, node->getNodeID(), n, parent, pp, false, false);
    if (!t)
        return nullptr;
    KX::TaskParameter& out = t->params()[0];
    out.m_attribAddress = {node->getNodeID(), 0xFFFF, pp->m_attribAddress.m_semantic, 0xFFFF,
                           net->getCurrentFrameNo()};
    out.m_taskParamFlags = KX::TaskParameter::kOutput;
    out.m_lifespan = net->outputLifespan(out.m_attribAddress);
    out.m_numConsumers = 1;
    if (n == 2) {
        KX::TaskParameter& in = t->params()[1];
        in.m_attribAddress = {cp, 0xFFFF, KX::ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, net->getCurrentFrameNo()};
        in.m_taskParamFlags = KX::TaskParameter::kInput;
        in.m_lifespan = KX::TaskParameter::kInputLifespan;
        in.m_numConsumers = 1;
        (void)net->resolveInput(in, deps);
    }
    return t;
}

uint32_t runTask(KX::Dispatcher::TaskParameters* p)
{
    KX::TaskParameter& out = p->m_parameters[0];
    KX::AttribDataFloat* f =
        KX::AttribDataFloat::create(p->m_dispatcher->allocatorFor(out.m_lifespan), 1.0f, 0);
    if (!f)
        return 0;
    const KX::AttribDataHandle h = KX::AttribDataFloat::handleOf(f);
    p->m_dispatcher->addAttribData(out.m_attribAddress, h, out.m_lifespan);
    out.m_attribDataHandle = h;
    return 1;
}

uint16_t connectionsFn(KX::NodeDef* n, KX::Network*, KX::NodeInitDataArray*) { return n->getNodeID(); }
KX::AttribData* immediateFn(KX::NodeDef*, KX::Network* net, uint16_t)
{
    return KX::AttribDataFloat::create(net->getTempMemoryAllocator(), 2.0f, 0);
}

// Gives every state machine with a definition its state, as the node
// library's init would, so requests and states reach the definition.
void fileStateMachines(KX::Network* net)
{
    KX::NetworkDef* def = net->getNetworkDef();
    for (uint32_t i = 0; i < def->getNumStateMachineNodes() && i < 8; ++i) {
        const uint16_t node = def->getStateMachineNodeID(i);
        const KX::AttribData* a = def->getAttribData(KX::ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, node);
        if (!a || a->m_type != KX::ATTRIB_TYPE_STATE_MACHINE_DEF)
            continue;
        const auto* smDef = static_cast<const KX::AttribDataStateMachineDef*>(a);
        const QVP::Memory::Format f = KX::AttribDataStateMachine::getMemoryRequirements(smDef);
        QVP::MemoryAllocator* alloc = net->getPersistentMemoryAllocator();
        void* block = f.size < (1u << 20) ? alloc->memAlloc(f.size, f.alignment) : nullptr;
        if (!block)
            continue;
        QVP::Memory::Resource r{static_cast<uint8_t*>(block), f};
        KX::AttribDataStateMachine* sm = KX::AttribDataStateMachine::init(r, smDef, net, 0);
        if (!sm) {
            alloc->memFree(block);
            continue;
        }
        sm->m_allocator = alloc;
        sm->m_activeStateIndex = sm->m_targetStateIndex;
        if (!net->addAttribData({node, 0xFFFF, KX::ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, 0xFFFF,
                                 KX::AttribAddress::kValidEveryFrame},
                                {sm, f}, 0xFFFF))
            alloc->memFree(block);
    }
}

// The control and inspection interface on what the update left.
void inspect(KX::Network* net)
{
    uint32_t ids[64];
    touch(net->broadcastRequestToStateMachines(0, true));
    touch(net->getActiveRequestIDsFromAllActiveStateMachines(ids, 64));
    KX::NetworkDef* def = net->getNetworkDef();
    for (uint32_t i = 0; i < def->getNumStateMachineNodes() && i < 8; ++i) {
        const uint16_t node = def->getStateMachineNodeID(i);
        touch(net->getStateMachineCurrentStateNodeId(node));
        touch(net->getActiveRequestIDsFromActiveStateMachine(node, ids, 64));
        net->queueSetStateMachineStateByNodeID(node, 1);
    }
    net->resetRequestsOnAllStateMachines();
    alignas(16) uint8_t out[4096];
    for (uint16_t node = 0; node < def->getNumNodeDefs() && node < 16; ++node) {
        for (uint32_t type : {0u, 1u, 5u, 6u, 10u, 11u, 12u, 13u, 15u, 17u}) {
            const uint32_t n = net->getNodeBufferedDataTypeSize(node, type);
            touch(n <= sizeof(out) && net->getNodeBufferedData(node, type, out, n));
        }
        touch(net->getNodeNodeOutputDataTypes(node, ids, 64));
        touch(net->updateAttributeImmediate({node, 0xFFFF, KX::ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF,
                                             net->getCurrentFrameNo()},
                                            0) != nullptr);
        touch(net->getAttribDataNodeBinEntryRecurseFilterNodes(KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER, node, 0xFFFF,
                                                               net->getCurrentFrameNo(), 0xFFFF, node & 1) !=
              nullptr);
    }
    touch(net->getMaxTransformCount());
}
void deleteFn(const KX::NodeDef*, KX::Network*, uint16_t) {}

alignas(16) KX::AnimSourceBase gClip{};
KX::AnimSourceBase* request(uint32_t, void*) { return &gClip; }
void release(uint32_t, KX::AnimSourceBase*, void*) {}

bool start()
{
    if (!KX::Manager::initKalvexLib(nullptr, request, release))
        return false;
    if (!KX::registerAttribDatas())
        return false;
    // Ids 1 and 2 of each registry the seeds use.
    KX::Manager::registerTaskQueuingFn(queueFn);
    KX::Manager::registerTaskQueuingFn(KX::nodeNetworkQueueUpdateTime);
    KX::Manager::registerUpdateNodeConnectionsFn(KX::nodeUpdateConnectionsDefaultChildren);
    KX::Manager::registerUpdateNodeConnectionsFn(connectionsFn);
    KX::Manager::registerHasQueuingFunctionForSemanticFn(KX::nodeNetworkHasQueuingFunctionForSemantic);
    if (!KX::CoreTaskIDs::registerQVCoreTasks(KX::DispatcherBasic::registerTask))
        return false;
    if (!KX::DispatcherBasic::registerTask(runTask, "fuzz", kTaskId, 0))
        return false;
    KX::Manager::registerDeleteNodeInstanceFn(deleteFn);
    KX::Manager::registerDeleteNodeInstanceFn(KX::nodeDeleteInstanceDefaultWithChildren);
    KX::Manager::registerImmediateTask(immediateFn);
    if (!KX::TransitConditionDefOnRequest::registerType())
        return false;
    if (!KX::StateMachineInitData::registerType())
        return false;
    KX::Manager::registerAnimationFormat("zna", 2, nullptr, nullptr, nullptr, nullptr);
    return true;
}

void query(KX::NetworkDef* def)
{
    const uint32_t n = def->getNumNodeDefs();
    for (uint32_t i = 0; i < n && i < 64; ++i) {
        const KX::NodeDef* node = def->getNodeDef(i);
        touch(node->getNodeID());
        for (uint32_t c = 0; c <= node->getNumChildNodes() && c < 16; ++c)
            touch(node->getChildNodeID(c));
        for (uint32_t c = 0; c <= node->getNumInputCPConnections() && c < 16; ++c)
            touch(node->getInputCPConnectionNodeID(c));
        for (uint32_t s = 0; s <= KX::NodeDef::kNumSemantics; ++s) {
            touch(node->getTaskQueuingFn(s) != nullptr);
            touch(node->getImmediateTaskFn(s) != nullptr);
            KX::AttribDataHandle h = def->getAttribDataHandle(uint16_t(s), uint16_t(i));
            if (h.m_attribData)
                touch(h.m_attribData->m_type);
        }
        touch(def->getNodeNameFromNodeID(uint16_t(i)));
    }
    touch(def->getNodeIDFromNodeName("leaf"));
    touch(def->getRequestIDFromRequestName("jump"));
    touch(def->getRequestNameFromRequestID(0));
    touch(def->getEventNameTable()->getStringForID(0));
    for (uint32_t i = 0; i < def->getNumStateMachineNodes() && i < 16; ++i)
        touch(def->getStateMachineNodeID(i));
    uint16_t ids[64];
    touch(def->getControlParameterNodeIDs(ids, 64));
    touch(def->getRig(0xFFFF) != nullptr);
    // The physics definitions and the animation-to-physics map, read through
    // every index the map's counts allow and a few outside them.
    for (uint16_t set : {uint16_t(0), uint16_t(0xFFFF)}) {
        touch(def->getPhysicsRigDef(set) != nullptr);
        touch(def->getCharacterControllerDef(set) != nullptr);
        if (const KX::AnimToPhysicsMap* map = def->getAnimToPhysicsMap(set)) {
            for (int32_t i = -1; i <= map->m_numAnimChannels && i < 256; ++i)
                touch(uint32_t(map->getPhysicsIndexFromAnimIndex(i)));
            for (int32_t i = -1; i <= map->m_numPhysicsParts && i < 256; ++i)
                touch(uint32_t(map->getAnimIndexFromPhysicsIndex(i)));
            const KX::AttribDataFloatArray* filter = map->getBonesFilter();
            for (uint32_t i = 0; i < filter->m_numValues && i < 256; ++i)
                touch(uint32_t(filter->getValues()[i] != 0.0f));
        }
    }
    for (uint16_t set = 0; set < def->getNumAnimSets() && set < 4; ++set) {
        if (def->loadAnimations(set, nullptr))
            (void)def->unloadAnimations(set, nullptr); // refusals are fuzzed outcomes
    }
}

void instantiateAndUpdate(KX::NetworkDef* def)
{
    KX::DispatcherBasic* dispatcher = KX::DispatcherBasic::createAndInit();
    // A small temporary heap keeps the runs fast; running out of it must fail
    // the frame, not crash.
    const QVP::Memory::Format hf = QVP::FastHeapAllocator::getMemoryRequirements(1 << 18);
    void* heapBlock = QVP::Memory::memAllocAligned(hf.size, hf.alignment);
    QVP::FastHeapAllocator* heap = heapBlock ? QVP::FastHeapAllocator::init(heapBlock, hf.size, 1 << 18) : nullptr;
    KX::Network* net = dispatcher && heap ? KX::Network::createAndInit(def, dispatcher, nullptr, nullptr, heap, nullptr) : nullptr;
    if (net) {
        (void)net->addPostUpdateAccessAttrib({uint16_t(net->getRootNodeID()), 0xFFFF, KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER,
                                        0xFFFF, KX::AttribAddress::kAnyValidFrame},
                                       2, true);
        fileStateMachines(net);
        for (int frame = 0; frame < 3; ++frame) {
            touch(KX::stepNetwork(*net, 0.016f, true));
            touch(net->getTranslationChange().x == 0.0f);
            inspect(net);
            heap->reset();
        }
        // The whole instance deleted through the registered delete functions.
        def->getNodeDef(0)->deleteNodeInstance(net, 0, 0);
        net->release();
    }
    if (dispatcher)
        dispatcher->release();
    QVP::Memory::memFree(heapBlock);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = start();
    if (!started || size > (1u << 20))
        return 0;
    void* raw = nullptr;
    // Exactly size bytes, so any read past the record is caught.
    if (posix_memalign(&raw, 128, size ? size : 1) != 0)
        return 0;
    uint8_t* block = static_cast<uint8_t*>(raw);
    std::memcpy(block, data, size);
    auto* def = reinterpret_cast<KX::NetworkDef*>(block);
    if (def->locate(uint32_t(size))) {
        query(def);
        instantiateAndUpdate(def);
        (void)def->dislocate();
    }
    std::free(block);
    return 0;
}
