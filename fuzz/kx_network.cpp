// libFuzzer target: stored network definitions from untrusted bytes. The
// record is copied into a 128-aligned block of exactly its size and located
// with a fixed set of node functions and the attribute types registered; an
// accepted definition must answer every lookup in bounds, load and unload
// its clips and dislocate without reading outside the block.
#include "QVMemory.h"
#include "kxAnimSource.h"
#include "kxAttribRegistration.h"
#include "kxManager.h"
#include "kxNetworkDef.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

volatile uint32_t gSink;
void touch(uint32_t v) { gSink = gSink + v; }
void touch(const char* s) { gSink = gSink + uint32_t(std::strlen(s)); }

KX::Task* queueFn(KX::NodeDef*, KX::TaskQueue*, KX::Network*, KX::Dependencies*, KX::Task*, KX::TaskParameter*)
{
    return nullptr;
}
uint16_t connectionsFn(KX::NodeDef* n, KX::Network*, KX::NodeInitDataArray*) { return n->getNodeID(); }
void deleteFn(const KX::NodeDef*, KX::Network*, uint16_t) {}

alignas(16) KX::AnimSourceBase gClip{};
KX::AnimSourceBase* request(uint32_t, void*) { return &gClip; }
void release(uint32_t, KX::AnimSourceBase*, void*) {}

bool start()
{
    if (!KX::Manager::initKalvexLib(nullptr, request, release))
        return false;
    KX::registerAttribDatas();
    // Ids 1 and 2 of each registry the seeds use.
    KX::Manager::registerTaskQueuingFn(queueFn);
    KX::Manager::registerTaskQueuingFn(KX::nodeNetworkQueueUpdateTime);
    KX::Manager::registerUpdateNodeConnectionsFn(connectionsFn);
    KX::Manager::registerDeleteNodeInstanceFn(deleteFn);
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
    for (uint16_t set = 0; set < def->getNumAnimSets() && set < 4; ++set) {
        if (def->loadAnimations(set, nullptr))
            def->unloadAnimations(set, nullptr);
    }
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
        def->dislocate();
    }
    std::free(block);
    return 0;
}
