// libFuzzer target: state machines and their transit definitions from
// untrusted bytes. The input is a u16 length and that many bytes of a
// stored state machine definition, a u16 length and that many bytes of the
// stored definition of the machine's transit from A to B, then the stored
// definition of its sync-event transit from B back to A; all three are tied
// into a fixed network of clip states and transits (the seeds are real
// definitions). An accepted network is
// instantiated and stepped with requests, direct and queued state sets and
// control values drawn from the input; any input is refused at locate or
// runs inside its records.
//
// The transition conditions' own code is the conditions target's reader
// (kx_conditions); here conditions are only what the seeds' machines hold.
// Not reached here: the builders (AttribDataStateMachineDef::init,
// StateMachineInitData::init), TransitConditionDef::defaultDefLocate
// (which nothing calls: every condition type registers a locate of its
// own), and AttribDataStateMachine::relocate (only a restore point
// moves a machine's instance, and no state of this target is restored).
//
// Coverage: animation-runtime/SDK/core/src/kxStateMachine.cpp animation-runtime/SDK/core/src/Nodes/kxNodeStateMachine.cpp
#include "KxStateMachineWriter.h"
#include "QVMemory.h"
#include "kxAnimSource.h"
#include "kxAttribDataValues.h"
#include "kxCharacterControl.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxManager.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNetworkNodeFns.h"
#include "kxNodeRegistration.h"
#include "kxNodeTransit.h"
#include "kxRandom.h"
#include "kxStateMachine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

volatile uint32_t gSink;
void touch(uint32_t v) { gSink = gSink + v; }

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
    static kxtest::NodeAssets assets(2);
    return assets.load(gClips);
}

struct ByteStream {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t next() { return size ? data[(at++ * 7919u) % size] : 0u; }
};

void drive(KX::Network* net, KX::NetworkDef* def, ByteStream& bytes)
{
    constexpr uint16_t kMachine = 1, kX = 6, kBack = 7;
    for (int frame = 0; frame < 8; ++frame) {
        const uint32_t op = bytes.next();
        if (op & 1) touch(net->broadcastRequestToStateMachines(bytes.next() & 3, (op & 2) != 0));
        // Requests sent to the machine by its node, or all of them dropped.
        if ((op & 3) == 2) touch(net->sendRequestToStateMachine(kMachine, bytes.next() & 3, true));
        if ((op & 0x41) == 0x40)
            (op & 2) ? net->resetRequestsOnStateMachine(kMachine) : net->resetRequestsOnAllStateMachines();
        if (op & 4) net->queueSetStateMachineStateByNodeID(kMachine, uint16_t(bytes.next() & 7));
        if (KX::AttribDataStateMachine* sm = (op & 8) ? KX::findStateMachineInstance(net, kMachine) : nullptr) {
            // The requests each state answers, as the host lists them.
            uint32_t requests[16];
            const uint32_t state = bytes.next() & 7;
            const uint32_t n = sm->m_stateMachineDef->getRequestsFromNodeID(uint16_t(state), requests, 16);
            for (uint32_t i = 0; i < n && i < 16; ++i)
                touch(uint32_t(sm->m_stateMachineDef->isRequestValidFromStateID(state, requests[i])));
            touch(uint32_t(sm->m_stateMachineDef->isRequestValidFromStateID(bytes.next(), bytes.next())));
            KX::NodeDef* node = def->getNodeDef(kMachine);
            KX::NodeConnections* c = net->getActiveNodeConnections(kMachine);
            if (op & 16)
                touch(sm->setStateByStateID(bytes.next() & 7, node, net, c));
            else
                touch(sm->setStateByNodeID(uint16_t(bytes.next() & 7), sm->m_stateMachineDef, node, net, c));
        }
        alignas(16) uint8_t block[48];
        QVP::Memory::Resource r{block, {sizeof(block), 16}};
        if (const KX::AttribDataFloat* f = KX::AttribDataFloat::init(r, float(int32_t(bytes.next()) - 128) / 64.0f, 0))
            touch(net->setControlParameter(KX::ATTRIB_SEMANTIC_CP_FLOAT, kX, f));
        QVP::Memory::Resource rb{block, {sizeof(block), 16}};
        if (const KX::AttribDataBool* b = KX::AttribDataBool::init(rb, (op & 32) != 0, 0))
            touch(net->setControlParameter(KX::ATTRIB_SEMANTIC_CP_BOOL, kBack, b));
        touch(KX::stepNetwork(*net, (op & 64) ? 0.0f : 0.1f, (op & 128) != 0));
        touch(net->getStateMachineCurrentStateNodeId(kMachine));
        uint32_t ids[16];
        touch(net->getActiveRequestIDsFromAllActiveStateMachines(ids, 16));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = start();
    if (!started || size < 2 || size > 8192) return 0;
    // Each length is cut to the bytes left after it.
    size_t at = 0;
    auto part = [&](bool last) {
        size_t n = size - at;
        if (!last) {
            const size_t stated = at + 2 <= size ? size_t(data[at]) | size_t(data[at + 1]) << 8 : 0;
            at = std::min(at + 2, size);
            n = std::min(size - at, stated);
        }
        std::vector<uint8_t> bytes(data + at, data + at + n);
        at += n;
        return bytes;
    };
    std::vector<uint8_t> machine = part(false);
    std::vector<uint8_t> transit = part(false);
    std::vector<uint8_t> syncTransit = part(true);
    kxtest::NodeNetworkBuilder b;
    kxtest::fuzzStateMachineNetwork(b, kxtest::NodeAssets::rig(), machine, transit, syncTransit);
    const std::vector<uint8_t> stored = kxtest::writeNetworkDef(b.spec());
    void* raw = nullptr;
    // Exactly the record's size, so any read past it is caught.
    if (posix_memalign(&raw, 128, stored.size()) != 0) return 0;
    std::memcpy(raw, stored.data(), stored.size());
    auto* def = static_cast<KX::NetworkDef*>(raw);
    if (def->locate(uint32_t(stored.size()))) {
        const bool loaded = def->loadAnimations(0, nullptr);
        KX::DispatcherBasic* dispatcher = KX::DispatcherBasic::createAndInit();
        KX::Network* net =
            dispatcher ? KX::Network::createAndInit(def, dispatcher, nullptr, nullptr, nullptr, nullptr) : nullptr;
        if (net) {
            ByteStream bytes{data, size};
            drive(net, def, bytes);
            def->getNodeDef(0)->deleteNodeInstance(net, 0, 0);
            net->release();
        }
        if (dispatcher) dispatcher->release();
        if (loaded) (void)def->unloadAnimations(0, nullptr);
        (void)def->dislocate();
    }
    std::free(raw);
    return 0;
}
