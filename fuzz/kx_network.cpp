// libFuzzer target: stored network definitions from untrusted bytes. The
// record is copied into a 128-aligned block of exactly its size and located
// with the real node library registered through its ordered registration,
// and with the assets the seeds name (a rig, clips with their maps and sync
// tracks); an accepted definition must answer every lookup in bounds, load
// and unload its clips, be instantiated, driven with control values drawn
// from its bytes and updated for a few frames (finishing or failing
// visibly, never hanging) and dislocate without reading outside the block.
#include "KxNodeNetwork.h"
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
#include "kxNodeRegistration.h"
#include "kxRandom.h"
#include "kxStateMachine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>

namespace {

volatile uint32_t gSink;
void touch(uint32_t v) { gSink = gSink + v; }
void touch(const char* s) { gSink = gSink + uint32_t(std::strlen(s)); }

// Gives every state machine with a definition its state, as the node
// library's init would, so requests and states reach the definition.
void fileStateMachines(KX::Network* net)
{
    KX::NetworkDef* def = net->getNetworkDef();
    for (uint32_t i = 0; i < def->getNumStateMachineNodes() && i < 8; ++i) {
        const uint16_t node = def->getStateMachineNodeID(i);
        const KX::AttribData* a = def->getAttribData(KX::ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, node);
        if (!a || a->m_type != KX::ATTRIB_TYPE_STATE_MACHINE_DEF) continue;
        const auto* smDef = static_cast<const KX::AttribDataStateMachineDef*>(a);
        const QVP::Memory::Format f = KX::AttribDataStateMachine::getMemoryRequirements(smDef);
        QVP::MemoryAllocator* alloc = net->getPersistentMemoryAllocator();
        void* block = f.size < (1u << 20) ? alloc->memAlloc(f.size, f.alignment) : nullptr;
        if (!block) continue;
        QVP::Memory::Resource r{static_cast<uint8_t*>(block), f};
        KX::AttribDataStateMachine* sm = KX::AttribDataStateMachine::init(r, smDef, net, 0);
        if (!sm) {
            alloc->memFree(block);
            continue;
        }
        sm->m_allocator = alloc;
        sm->m_activeStateIndex = sm->m_targetStateIndex;
        if (!net->addAttribData(
                {node, 0xFFFF, KX::ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, 0xFFFF, KX::AttribAddress::kValidEveryFrame},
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
        touch(net->updateAttributeImmediate(
                  {node, 0xFFFF, KX::ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, net->getCurrentFrameNo()}, 0) != nullptr);
        touch(net->getAttribDataNodeBinEntryRecurseFilterNodes(KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER, node, 0xFFFF,
                                                               net->getCurrentFrameNo(), 0xFFFF, node & 1) != nullptr);
    }
    touch(net->getMaxTransformCount());
}
// The clips the seeds' animation ids name, located once.
std::map<uint32_t, KX::AnimSourceBase*> gClips;
KX::AnimSourceBase* request(uint32_t animId, void*)
{
    auto it = gClips.find(animId);
    return it == gClips.end() ? nullptr : it->second;
}
void release(uint32_t, KX::AnimSourceBase*, void*) {}

bool start()
{
    if (!KX::Manager::initKalvexLib(nullptr, request, release)) return false;
    KX::seedRuntimeRandom(1);
    if (!KX::registerNodeLibrary() || !KX::CoreTaskIDs::registerQVCoreTasks(KX::DispatcherBasic::registerTask))
        return false;
    static kxtest::NodeAssets assets(4);
    return assets.load(gClips);
}

// Control values from the input's bytes: the same input drives the same way.
struct ByteStream {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    float nextFloat()
    {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 8 | (size ? data[(at++ * 7919u) % size] : 0u);
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        // Mostly ordinary values, now and then the raw bits (NaN, huge).
        return (bits & 7u) ? float(int32_t(bits % 2001u) - 1000) / 250.0f : f;
    }
};

void query(KX::NetworkDef* def)
{
    const uint32_t n = def->getNumNodeDefs();
    for (uint32_t i = 0; i < n && i < 64; ++i) {
        const KX::NodeDef* node = def->getNodeDef(i);
        touch(node->getNodeID());
        for (uint32_t c = 0; c <= node->getNumChildNodes() && c < 16; ++c) touch(node->getChildNodeID(c));
        for (uint32_t c = 0; c <= node->getNumInputCPConnections() && c < 16; ++c)
            touch(node->getInputCPConnectionNodeID(c));
        for (uint32_t s = 0; s <= KX::NodeDef::kNumSemantics; ++s) {
            touch(node->getTaskQueuingFn(s) != nullptr);
            touch(node->getImmediateTaskFn(s) != nullptr);
            KX::AttribDataHandle h = def->getAttribDataHandle(uint16_t(s), uint16_t(i));
            if (h.m_attribData) touch(h.m_attribData->m_type);
        }
        touch(def->getNodeNameFromNodeID(uint16_t(i)));
    }
    touch(def->getNodeIDFromNodeName("leaf"));
    touch(def->getRequestIDFromRequestName("jump"));
    touch(def->getRequestNameFromRequestID(0));
    touch(def->getEventNameTable()->getStringForID(0));
    for (uint32_t i = 0; i < def->getNumStateMachineNodes() && i < 16; ++i) touch(def->getStateMachineNodeID(i));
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

void instantiateAndUpdate(KX::NetworkDef* def, ByteStream& bytes)
{
    KX::DispatcherBasic* dispatcher = KX::DispatcherBasic::createAndInit();
    // A small temporary heap keeps the runs fast; running out of it must fail
    // the frame, not crash.
    const QVP::Memory::Format hf = QVP::FastHeapAllocator::getMemoryRequirements(1 << 18);
    void* heapBlock = QVP::Memory::memAllocAligned(hf.size, hf.alignment);
    QVP::FastHeapAllocator* heap = heapBlock ? QVP::FastHeapAllocator::init(heapBlock, hf.size, 1 << 18) : nullptr;
    KX::Network* net =
        dispatcher && heap ? KX::Network::createAndInit(def, dispatcher, nullptr, nullptr, heap, nullptr) : nullptr;
    if (net) {
        (void)net->addPostUpdateAccessAttrib({uint16_t(net->getRootNodeID()), 0xFFFF,
                                              KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF,
                                              KX::AttribAddress::kAnyValidFrame},
                                             2, true);
        fileStateMachines(net);
        uint16_t cps[16];
        const uint32_t numCps = def->getControlParameterNodeIDs(cps, 16);
        for (int frame = 0; frame < 3; ++frame) {
            for (uint32_t i = 0; i < numCps; ++i) {
                alignas(16) uint8_t block[48];
                QVP::Memory::Resource r{block, {sizeof(block), 16}};
                const KX::AttribData* current = net->getControlParameter(KX::ATTRIB_SEMANTIC_CP_FLOAT, cps[i]);
                if (current && current->m_type == KX::ATTRIB_TYPE_FLOAT) {
                    if (const KX::AttribDataFloat* f = KX::AttribDataFloat::init(r, bytes.nextFloat(), 0))
                        touch(net->setControlParameter(KX::ATTRIB_SEMANTIC_CP_FLOAT, cps[i], f));
                    continue;
                }
                // Vector targets (the IK nodes') as well.
                current = net->getControlParameter(KX::ATTRIB_SEMANTIC_CP_VECTOR3, cps[i]);
                if (!current || current->m_type != KX::ATTRIB_TYPE_VECTOR3) continue;
                const QVP::Vector3 v(bytes.nextFloat(), bytes.nextFloat(), bytes.nextFloat(), 0);
                if (const KX::AttribDataVector3* a = KX::AttribDataVector3::init(r, v, 0))
                    touch(net->setControlParameter(KX::ATTRIB_SEMANTIC_CP_VECTOR3, cps[i], a));
            }
            touch(KX::stepNetwork(*net, 0.016f, true));
            touch(net->getTranslationChange().x == 0.0f);
            inspect(net);
            heap->reset();
        }
        // The whole instance deleted through the registered delete functions.
        def->getNodeDef(0)->deleteNodeInstance(net, 0, 0);
        net->release();
    }
    if (dispatcher) dispatcher->release();
    QVP::Memory::memFree(heapBlock);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = start();
    if (!started || size > (1u << 20)) return 0;
    void* raw = nullptr;
    // Exactly size bytes, so any read past the record is caught.
    if (posix_memalign(&raw, 128, size ? size : 1) != 0) return 0;
    uint8_t* block = static_cast<uint8_t*>(raw);
    std::memcpy(block, data, size);
    auto* def = reinterpret_cast<KX::NetworkDef*>(block);
    if (def->locate(uint32_t(size))) {
        query(def);
        ByteStream bytes{data, size};
        const bool loaded = def->getNumAnimSets() > 0 && def->loadAnimations(0, nullptr);
        instantiateAndUpdate(def, bytes);
        if (loaded) (void)def->unloadAnimations(0, nullptr);
        (void)def->dislocate();
    }
    std::free(block);
    return 0;
}
