// libFuzzer target: transition condition records from untrusted bytes,
// located with every condition type registered, then made, updated, asked
// for their dependencies and reset against a small network whose watched
// attributes also come from the input. Any record must be refused by its
// locate or run inside its bytes and the network's.
//
// Input: one byte L, then the record (L bytes, copied into a block of
// exactly that size), then the bytes that drive the frames: per frame the
// type of attribute filed where the record's first address points (and on
// its second, for the sync-event-range type), its values, the control
// value, and the capacity given to the dependency query.
#include "KxNetworkWriter.h"
#include "QVMemory.h"
#include "kxAttribDataEvents.h"
#include "kxAttribDataValues.h"
#include "kxAttribRegistration.h"
#include "kxDispatcher.h"
#include "kxEventTrack.h"
#include "kxEventTrackCurve.h"
#include "kxManager.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxPhysicsNull.h"
#include "kxTransitConditions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

volatile uint32_t gSink;

uint16_t producesAnything(bool, uint16_t, KX::NodeDef* node, KX::Network*) { return node->getNodeID(); }

struct Runtime {
    std::vector<uint8_t> stored;
    KX::DispatcherBasic* dispatcher = nullptr;
    Runtime()
    {
        if (!KX::Manager::initKalvexLib(nullptr, nullptr, nullptr) || !KX::registerAttribDatas() ||
            !KX::registerTransitConditionTypes())
            std::abort();
        const uint32_t produces = KX::Manager::registerHasQueuingFunctionForSemanticFn(producesAnything);
        // 1 produces what it is asked for, 2 a filter over 3, 4 and 5 plain.
        kxtest::NetworkSpec s;
        s.nodes.resize(6);
        s.nodes[0].children = {1, 2, 4, 5};
        for (uint16_t n : {1, 2, 4, 5}) s.nodes[n].parent = 0;
        s.nodes[1].hasQueuingId = produces;
        s.nodes[2].flags = KX::NodeDef::kFilterNode;
        s.nodes[2].children = {3};
        s.nodes[3].parent = 2;
        stored = kxtest::writeNetworkDef(s);
        dispatcher = KX::DispatcherBasic::createAndInit();
        if (!dispatcher) std::abort();
    }
};

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t u8() { return at < size ? data[at++] : 0; }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | u8();
        return v;
    }
    float f32()
    {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

// An attribute of a type the input picks, or none.
KX::AttribData* makeAttrib(Bytes& in, QVP::MemoryAllocator* a)
{
    switch (in.u8() % 6) {
    case 0: return KX::AttribDataPlaybackPos::create(a, in.f32(), in.f32(), in.f32(), in.f32(), false, 0);
    case 1: {
        KX::AttribDataSampledEvents* e = KX::AttribDataSampledEvents::create(a, 1, 1, 0);
        if (e) {
            e->getDiscreteBuffer()->getEvent(0) = {in.u32(), in.u32(), in.u32(), 1.0f};
            (void)e->getCurveBuffer()->addSample({in.u32(), in.u32(), in.u32(), in.f32(), 1.0f});
        }
        return e;
    }
    case 2:
        return KX::AttribDataUpdateSyncEventPlaybackPos::create(a, true, {in.u32(), in.f32()}, {in.u32(), in.f32()},
                                                                {0, 0.0f}, 0);
    case 3: {
        auto* t = static_cast<KX::AttribDataSyncEventTrack*>(KX::AttribDataSyncEventTrack::create(a, 0).m_attribData);
        if (t) {
            t->m_syncEventTrack.m_numEvents = in.u8() % (KX::EventTrackSync::kMaxNumEvents + 1);
            t->m_startEventOffset = in.u32();
        }
        return t;
    }
    case 4: return KX::AttribDataFloat::create(a, in.f32(), 0);
    default: return nullptr;
    }
}

void fileAt(KX::Network* net, KX::AttribAddress where, uint32_t frame, KX::AttribData* attrib)
{
    if (!attrib) return;
    where.m_validFrame = frame;
    if (!net->addAttribData(where, {attrib, QVP::Memory::Format(16, 16)}, 2))
        attrib->m_allocator->memFree(attrib); // no such node: nobody holds it
}

void run(KX::TransitConditionDef* def, Bytes& in, const Runtime& rt)
{
    kxtest::AlignedRecord record(rt.stored);
    if (!record.def()->locate(record.size)) std::abort();
    KX::CharacterController controller;
    KX::PhysicsRig rig;
    KX::PhysicsSceneNull scene;
    const uint8_t attach = in.u8();
    KX::Network* net = KX::Network::createAndInit(record.def(), rt.dispatcher, (attach & 1) ? &controller : nullptr,
                                                  (attach & 2) ? &scene : nullptr, nullptr, nullptr);
    if (!net) std::abort();
    if ((attach & 4) && !net->setPhysicsRig(&rig)) std::abort();
    KX::NodeConnections* c = net->getActiveNodeConnections(2);
    c->m_numActiveChildNodes = 1;
    c->m_activeChildNodeIDs[0] = 3;

    const KX::Manager::TransitCondRegistryEntry* e = def->entry();
    alignas(16) uint8_t block[64];
    QVP::Memory::Resource r{block, {sizeof(block), 4}};
    if (KX::TransitCondition* cond = e->m_initFn(def, r, net)) {
        KX::AttribAddress first{}, second{};
        const uint32_t size = e->m_memReqsFn(def).size;
        gSink = gSink + size;
        const uint32_t t = def->m_typeID;
        // The types whose record starts its data with the watched address.
        if (t == 602 || t == 603 || t == 606 || t == 608 || t == 609 || t == 610 || t == 611) {
            std::memcpy(&first, reinterpret_cast<const uint8_t*>(def) + 36, sizeof(first));
            if (def->m_typeID == KX::TransitConditionDefInSyncEventRange::kTypeID)
                std::memcpy(&second, reinterpret_cast<const uint8_t*>(def) + 48, sizeof(second));
        }
        for (int frame = 0; frame < 6; ++frame) {
            net->m_currentFrameNo = frame == 0 ? 0 : net->m_currentFrameNo + 1 + in.u8() % 2;
            controller.m_groundContactTime = in.f32();
            if (net->getCurrentFrameNo())
                net->getNodeBin(in.u8() % 6)->m_lastUpdateFrame = net->getCurrentFrameNo() - 1;
            const uint32_t previous = net->getCurrentFrameNo() - 1;
            fileAt(net, first, in.u8() & 1 ? KX::AttribAddress::kValidEveryFrame : previous,
                   makeAttrib(in, net->getPersistentMemoryAllocator()));
            fileAt(net, second, previous, makeAttrib(in, net->getPersistentMemoryAllocator()));
            gSink = gSink + e->m_updateFn(cond, def, net) + cond->m_satisfied;
            KX::AttribAddress out[4];
            gSink = gSink + e->m_queueDepsFn(cond, def, net, in.u8() % 5, out);
            if (in.u8() % 4 == 0) e->m_resetFn(cond, def);
            if (in.at >= in.size) break;
        }
    }
    net->release();
    if (!record.def()->dislocate()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Runtime rt;
    if (size < 1) return 0;
    const uint32_t length = data[0] < size - 1 ? data[0] : uint32_t(size - 1);
    // A block of exactly the record's size (malloc aligns to 16), so a read
    // past the record is caught.
    std::unique_ptr<uint8_t, decltype(&std::free)> block(static_cast<uint8_t*>(std::malloc(length ? length : 1)),
                                                         &std::free);
    std::memcpy(block.get(), data + 1, length);
    auto* def = reinterpret_cast<KX::TransitConditionDef*>(block.get());
    if (!KX::TransitConditionDef::locate(def, length)) return 0;
    Bytes in{data + 1 + length, size - 1 - length};
    run(def, in, rt);
    if (!KX::TransitConditionDef::dislocate(def)) std::abort();
    return 0;
}
