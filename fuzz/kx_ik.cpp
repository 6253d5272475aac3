// libFuzzer target: the IK solves of the animation runtime on untrusted
// set-ups, chains, rigs and poses. Set-up and chain go through their
// registered locate first; whatever the locate and the chain check answer,
// the task then runs on them (a task must never trust either), on random
// targets, weights and trajectory deltas, and must not read or write past
// the pose, the rig or its working memory, nor loop without end.
//
// Input: one byte choosing the solve (0 two-bone, 1 head look, 2 gun aim,
// 3 foot lock, 4 the arm solve alone), one byte for the joint count (1 to
// 40), a parent byte per joint after joint 0 (taken modulo the count, so
// loops and second roots occur), then the set-up's and the chain's payloads
// after their 16-byte headers, then per joint a position and a rotation
// (seven floats), then the control values as floats. Bytes that run out
// read as a plausible default, so short inputs still reach the solves. The
// foot lock's last frame reads a stored state from the bytes left.
//
// Coverage: animation-runtime/SDK/core/src/kxIK*.cpp animation-runtime/SDK/core/src/kxAttribDataIK.cpp
// The dead blend's attributes (AttribDataDeadBlendDefDefault and
// AttribDataDeadBlendStateDefault, init and create) live beside the IK
// attributes but belong to the dead blend of transitions: no IK solve makes
// or reads them, so no input of this target reaches them.
#include "QVFastHeapAllocator.h"
#include "QVMemory.h"
#include "kxAttribDataEvents.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxAttribRegistration.h"
#include "kxDispatcher.h"
#include "kxEventTrackCurve.h"
#include "kxIKChains.h"
#include "kxIKTasks.h"
#include "kxManager.h"
#include "kxRig.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRigId = 21;
constexpr uint32_t kMaxJoints = 40;

struct Runtime {
    Runtime()
    {
        if (!KX::Manager::initKalvexLib(nullptr, nullptr, nullptr) || !KX::registerAttribDatas()) std::abort();
        dispatcher = KX::DispatcherBasic::createAndInit();
        const QVP::Memory::Format f = QVP::FastHeapAllocator::getMemoryRequirements(kTempHeapSize);
        tempBlock = std::aligned_alloc(f.alignment, (f.size + f.alignment - 1) / f.alignment * f.alignment);
        temp = QVP::FastHeapAllocator::init(tempBlock, f.size, kTempHeapSize);
        if (!dispatcher || !temp) std::abort();
        dispatcher->setTempMemoryAllocator(temp);
        // Every output of this target has lifespan 0: the temporary heap,
        // reset after each input.
        dispatcher->setPersistentMemoryAllocator(temp);
    }
    static constexpr uint32_t kTempHeapSize = 4u << 20;
    KX::DispatcherBasic* dispatcher = nullptr;
    void* tempBlock = nullptr;
    QVP::FastHeapAllocator* temp = nullptr;
};

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    uint8_t byte(uint8_t fallback) { return at < size ? data[at++] : fallback; }
    float real(float fallback)
    {
        if (at + 4 > size) {
            at = size;
            return fallback;
        }
        float f;
        std::memcpy(&f, data + at, 4);
        at += 4;
        return f;
    }
    void bytes(void* out, size_t n)
    {
        const size_t k = at < size ? std::min(n, size - at) : 0;
        std::memcpy(out, data + at, k);
        at += k;
    }
};

// An attribute laid out by its init, its payload then overwritten by input
// bytes, in a block of exactly its size (freed by the caller).
template <typename T> T* attribute(void*& block, Reader& in)
{
    static_assert(sizeof(T) % 16 == 0);
    block = std::aligned_alloc(16, sizeof(T));
    if (!block) std::abort();
    QVP::Memory::Resource r{static_cast<uint8_t*>(block), QVP::Memory::Format(sizeof(T), 16)};
    T* a = T::init(r, 0);
    if (!a) std::abort();
    in.bytes(a->bytes() + KX::AttribData::kHeaderSize, sizeof(T) - KX::AttribData::kHeaderSize);
    // The registered locate must answer without reading past the record;
    // the solve runs on the attribute whatever it answered.
    KX::AttribLocateFn locate = KX::Manager::getAttribLocateFn(T::sm_type);
    if (locate) (void)locate(a, sizeof(T));
    a->m_type = T::sm_type;
    return a;
}

KX::TaskParameter input(KX::AttribData* a)
{
    KX::TaskParameter p{};
    p.m_taskParamFlags = KX::TaskParameter::kInput | KX::TaskParameter::kDependencyMet;
    p.m_attribDataHandle.m_attribData = a;
    return p;
}

KX::TaskParameter output(uint16_t semantic)
{
    KX::TaskParameter p{};
    p.m_attribAddress = {1, 0xFFFF, semantic, 0xFFFF, 0};
    p.m_taskParamFlags = KX::TaskParameter::kOutput;
    p.m_lifespan = 0;
    return p;
}

void run(Runtime& rt, KX::Dispatcher::TaskFn fn, std::vector<KX::TaskParameter>& params)
{
    KX::Dispatcher::TaskParameters tp{params.data(), uint32_t(params.size()), rt.dispatcher};
    (void)fn(&tp);
}

QVP::Vector3 vec(Reader& in, float x, float y, float z) { return QVP::Vector3(in.real(x), in.real(y), in.real(z)); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Runtime rt;
    if (size < 2 || size > (1u << 16)) return 0;
    Reader in{data, size};
    const uint8_t kind = in.byte(0) % 5;
    const uint32_t n = 1 + in.byte(0) % kMaxJoints;

    std::vector<uint32_t> parents(n, KX::AnimRigDef::kNoParent);
    for (uint32_t j = 1; j < n; ++j) parents[j] = in.byte(uint8_t(j - 1)) % n;
    std::vector<std::string> names(n);
    std::vector<const char*> namePtrs(n);
    for (uint32_t j = 0; j < n; ++j) {
        names[j] = "j" + std::to_string(j);
        namePtrs[j] = names[j].c_str();
    }
    const QVP::Memory::Format rf = KX::AnimRigDef::getMemoryRequirements(n, namePtrs.data());
    void* rigBlock = std::aligned_alloc(128, (rf.size + 127) / 128 * 128);
    QVP::Memory::Resource rr{static_cast<uint8_t*>(rigBlock), rf};
    KX::AnimRigDef* rig = KX::AnimRigDef::init(rr, n, parents.data(), namePtrs.data(), 0, 0);
    if (!rig || !KX::Manager::registerObject(rig, KX::Manager::kAsset_Rig, kRigId)) {
        std::free(rigBlock);
        return 0;
    }
    alignas(16) uint8_t rigAttribBytes[64];
    QVP::Memory::Resource ar{rigAttribBytes, QVP::Memory::Format(sizeof(rigAttribBytes), 16)};
    KX::AttribDataRig* rigAttrib = KX::AttribDataRig::init(ar, rig);

    void* setupBlock = nullptr;
    void* chainBlock = nullptr;
    KX::AttribData* setup = nullptr;
    KX::AttribData* chain = nullptr;
    switch (kind) {
    case 0:
        setup = attribute<KX::AttribDataTwoBoneIKSetup>(setupBlock, in);
        chain = attribute<KX::AttribDataTwoBoneIKChain>(chainBlock, in);
        break;
    case 1:
        setup = attribute<KX::AttribDataHeadLookSetup>(setupBlock, in);
        chain = attribute<KX::AttribDataHeadLookChain>(chainBlock, in);
        break;
    case 2:
    case 4: chain = attribute<KX::AttribDataGunAimIKChain>(chainBlock, in); break;
    default:
        setup = attribute<KX::AttribDataLockFootSetup>(setupBlock, in);
        chain = attribute<KX::AttribDataLockFootChain>(chainBlock, in);
        break;
    }
    (void)KX::ikChainFitsRig(setup, chain, rig);

    // The pose; sometimes of another length than the rig's.
    const uint8_t shape = in.byte(0);
    const uint32_t length = shape % 8 == 7 ? uint32_t(shape / 8) : n;
    KX::AttribDataTransformBuffer* pose = KX::AttribDataTransformBuffer::createPosQuat(rt.temp, length);
    if (pose) {
        QVP::DataBuffer* b = pose->getTransformBuffer();
        for (uint32_t j = 0; j < length; ++j) {
            *b->getChannel<QVP::Vector3>(0, j) = vec(in, 0.05f * float(j % 3), -0.3f, 0.02f * float(j));
            *b->getChannel<QVP::Quat>(1, j) = QVP::Quat(in.real(0.1f), in.real(0.0f), in.real(0.05f), in.real(0.99f));
        }
    }
    KX::AttribData* target = KX::AttribDataVector3::create(rt.temp, vec(in, 0.2f, -0.5f, 0.3f), 0);
    KX::AttribData* orientation =
        KX::AttribDataVector4::create(rt.temp, QVP::Quat(in.real(0), in.real(0), in.real(0), in.real(1)), 0);
    KX::AttribData* weight = KX::AttribDataFloat::create(rt.temp, in.real(1.0f), 0);
    KX::AttribData* swivel = KX::AttribDataFloat::create(rt.temp, in.real(0.3f), 0);
    KX::AttribData* swivelWeight = KX::AttribDataFloat::create(rt.temp, in.real(0.5f), 0);
    KX::AttribData* delta = KX::AttribDataTrajectoryDeltaTransform::create(
        rt.temp, QVP::Quat(in.real(0), in.real(0.05f), in.real(0), in.real(1)), vec(in, 0, 0, 0.05f), 0);
    const bool weightConnected = (in.byte(1) & 1) != 0;

    std::vector<KX::TaskParameter> p;
    switch (kind) {
    case 0:
        p = {input(pose),
             input(delta),
             input(target),
             input(orientation),
             input(swivel),
             input(weightConnected ? weight : nullptr),
             input(swivelWeight),
             input(setup),
             input(chain),
             input(rigAttrib),
             output(KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
        run(rt, KX::TaskTwoBoneIKTransforms, p);
        break;
    case 1:
        p = {input(pose),  input(delta),     input(weightConnected ? weight : nullptr),   input(target), input(chain),
             input(setup), input(rigAttrib), output(KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
        run(rt, KX::TaskHeadLookTransforms, p);
        break;
    case 2:
        p = {input(pose),
             input(delta),
             input(target),
             input(weight),
             input(chain),
             input(rigAttrib),
             output(KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
        run(rt, KX::TaskGunAimTransforms, p);
        break;
    case 4:
        if (pose) {
            QVP::Matrix34 frame{};
            for (QVP::Vector3& r : frame.r) r = vec(in, 0.5f, 0.1f, -0.2f);
            const auto* g = static_cast<KX::AttribDataGunAimIKChain*>(chain);
            KX::TwoBoneArmIKTransforms(rig, int32_t(g->m_primaryArmEndJointIndex), in.real(1.0f),
                                       g->m_primaryArmHingeAxis, pose->getTransformBuffer(), frame);
        }
        break;
    default: {
        // A few frames, each reading the state the last one wrote; then one
        // from a copy of that state, and one from a stored state read from the
        // input through its registered locate.
        KX::AttribData* state = nullptr;
        void* stateBlock = nullptr;
        const uint32_t eventID = static_cast<KX::AttribDataLockFootChain*>(chain)->m_footfallEventID;
        for (int frame = 0; frame < 6; ++frame) {
            if (frame == 4 && state) {
                KX::AttribData* copy = KX::AttribDataLockFootState::create(rt.temp, 0).m_attribData;
                if (copy) {
                    if (!KX::AttribDataLockFootState::copy(state, copy)) std::abort();
                    state = copy;
                }
            } else if (frame == 5) {
                // A stored state is used only once it locates, as a restore
                // point's is.
                KX::AttribData* stored = attribute<KX::AttribDataLockFootState>(stateBlock, in);
                state =
                    KX::AttribDataLockFootState::locate(stored, sizeof(KX::AttribDataLockFootState)) ? stored : nullptr;
            }
            KX::AttribDataSampledEvents* events = KX::AttribDataSampledEvents::create(rt.temp, 0, 2, 0);
            if (events) {
                (void)events->getCurveBuffer()->addSample(KX::SampledCurveEvent{1, 0, eventID, in.real(1.0f), 1});
                (void)events->getCurveBuffer()->addSample(KX::SampledCurveEvent{1, 0, in.byte(3), in.real(0.5f), 1});
            }
            KX::AttribData* time =
                KX::AttribDataUpdatePlaybackPos::create(rt.temp, false, in.byte(0) == 1, in.real(1.0f / 30.0f), 0);
            p = {input(pose),
                 input(delta),
                 input(weightConnected ? weight : nullptr),
                 input(swivelWeight),
                 input(setup),
                 input(chain),
                 input(rigAttrib),
                 input(events),
                 input(time),
                 output(KX::ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE),
                 input(state),
                 output(KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
            run(rt, KX::TaskLockFootTransforms, p);
            state = p[9].m_attribDataHandle.m_attribData;
        }
        std::free(stateBlock);
        break;
    }
    }

    if (!KX::Manager::unregisterObject(kRigId)) std::abort();
    std::free(rigBlock);
    std::free(setupBlock);
    std::free(chainBlock);
    rt.temp->reset();
    return 0;
}
