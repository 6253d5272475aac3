// libFuzzer target: the animation runtime's bundle records and stored
// attributes from untrusted bytes. Each must be refused by its locate, or
// answer every query without reading outside the bytes it was given.
//
// Input: one byte choosing the kind (asset types 1 to 5 and 7, 9 a string
// table, 16 + n the stored attribute of type n through its registered
// locate), then the record's bytes. The record is copied into a 128-aligned
// block of exactly its size, so any read past it is caught.
//
// Source-track sets (types 26 to 28) may name the tracks registered under
// ids 11 (discrete), 12 (duration) and 13 (curve); rig attributes (type 21)
// the two-bone rig registered under id 14; state-machine definitions every
// transition condition type; node-init data the state machines' type 0.
//
// Whatever locates is then dislocated back to its stored form, which must
// locate again (and relocate, where the type can be moved).
//
// A discrete or duration track that locates is then registered and played
// through the runtime's tasks, run by id as the dispatcher runs them: a
// discrete track becomes a clip's sync track and is stepped and sampled
// both ways; a duration track is converted into a set, blended with itself
// under every matching operation, sampled and mirrored.
//
// Not reached here: the builders of every record and attribute type (init,
// create, getMemoryRequirements, copy, and the rig-to-animation map's
// layOut, setEntry and addTable family, the noise generator's fillTables,
// the physics map's makeMapping), which lay a record out from values in
// memory for the tools and the runtime's own outputs and read no stored
// bytes: a stored record is only ever located, dislocated, relocated and
// read, which is what this target does. Nor the rig-to-animation map
// attribute's fixup and the physics rig's look-up, which a network
// definition runs as it loads its clips (the network targets reach them),
// nor AttribDataRigToAnimMap::unfixRigToAnimMap, which nothing calls.
//
// Coverage: animation-runtime/SDK/core/src/kxAssetRecords.cpp animation-runtime/SDK/core/src/kxAttribData*.cpp
// Coverage: animation-runtime/SDK/core/src/kxRig.cpp animation-runtime/SDK/core/src/kxRigToAnimMap.cpp
#include "QVMemory.h"
#include "QVStringTable.h"
#include "QVVector3.h"
#include "kxAssetRecords.h"
#include "kxAttribDataArrays.h"
#include "kxAttribDataDefs.h"
#include "kxAttribDataEvents.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataMirroredAnimMapping.h"
#include "kxAttribDataPhysics.h"
#include "kxAttribDataSourceEventTracks.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxAttribRegistration.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxEventTrack.h"
#include "kxEventTrackCurve.h"
#include "kxEventTrackDuration.h"
#include "kxEventTrackSync.h"
#include "kxManager.h"
#include "kxNodeInitData.h"
#include "kxRig.h"
#include "kxRigToAnimMap.h"
#include "kxStateMachine.h"
#include "kxTransitConditions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

volatile uint32_t gSink;

void Check(bool condition)
{
    if (!condition) std::abort();
}

void touch(uint32_t v) { gSink = gSink + v; }
void touch(float v) { gSink = gSink + uint32_t(v == v); }
void touch(const char* s) { gSink = gSink + uint32_t(std::strlen(s)); }

void queryStringTable(const QVP::StringTable* t)
{
    for (uint32_t i = 0; i < t->getNumEntries() && i < 64; ++i) {
        const char* s = t->getStringForID(t->getID(i));
        touch(s);
        touch(t->getIDForString(s));
    }
    touch(t->getStringForID(0xFFFFFFFF));
    touch(t->getIDForString("root"));
}

void queryBuffer(QVP::DataBuffer* b)
{
    for (uint32_t j = 0; j < b->getLength() && j < 256; ++j) {
        touch(uint32_t(b->hasChannel(j)));
        for (uint32_t e = 0; e < b->getNumElements(); ++e) touch(*b->getChannel<uint32_t>(e, j));
    }
    b->calculateFullFlag();
    touch(uint32_t(b->isFull()));
}

void queryRig(KX::AnimRigDef* rig)
{
    for (uint32_t i = 0; i < rig->getNumBones() && i < 256; ++i) {
        touch(rig->getParentBoneIndex(i));
        touch(rig->getBoneName(i));
    }
    touch(rig->getBoneIndexFromName("root"));
    touch(rig->getTrajectoryBoneIndex() + rig->getCharacterRootBoneIndex());
    queryStringTable(rig->getBoneNameTable());
    queryBuffer(rig->getBindPose()->getTransformBuffer());
    touch(rig->getInstanceMemoryRequirements().size);
}

void queryMap(const KX::RigToAnimMap* m, const KX::AnimRigDef* rig)
{
    // Channels by the names of the registered two-bone rig, and one it lacks.
    for (const char* bone : {"root", "hip", "none"}) touch(m->getAnimChannelIndexFromRigBoneName(bone, rig));
    uint32_t index = 0;
    for (uint32_t c = 0; c < m->getNumRigChannels() + 2 && c < 300; ++c) {
        touch(uint32_t(m->findEntryIndexForRigChannelIndex(c, index)));
        touch(uint32_t(m->findEntryIndexForAnimChannelIndex(c, index)));
    }
    for (uint32_t k = 0; k < m->getNumPosTables(); ++k)
        for (uint32_t i = 0; i < m->getPosTableSize(k); ++i) touch(uint32_t(m->getPosTable(k)[i].m_compChannelIndex));
    for (uint32_t k = 0; k < m->getNumQuatTables(); ++k)
        for (uint32_t i = 0; i < m->getQuatTableSize(k); ++i) touch(uint32_t(m->getQuatTable(k)[i].m_compChannelIndex));
    for (uint32_t c = 0; c < m->getNumRigChannels() && c < 300; ++c) touch(uint32_t(m->getUsedChannels()->isBitSet(c)));
    touch(uint32_t(m->isEqual(*m)));
}

void queryDiscrete(const KX::EventTrackDefDiscrete* t)
{
    touch(t->getName());
    touch(uint32_t(t->validate()));
    const KX::EventDefDiscrete* out[32];
    const float times[] = {0.0f, 0.3f, 0.99f, -1.0f};
    for (float time : times) {
        touch(t->getEventIndex(time, 0));
        for (int dir = 0; dir < 2; ++dir) {
            const uint32_t n = t->findEventsBetweenTimes(time, dir != 0, 0.7f, true, out, 32, 0.0f, 1.0f);
            for (uint32_t i = 0; i < n; ++i) touch(out[i]->m_userData);
        }
    }
    KX::EventTrackSync sync{};
    touch(uint32_t(sync.init(0.0f, 1.0f, t, true, -1, 1.0f)));
    KX::SyncEventPos pos;
    sync.getAdjPosInfoFromAdjFraction(0.37f, pos);
    touch(sync.getRealPosFractionFromAdjSyncEventPos(pos));
    touch(sync.getAdjPosInfoFromRealFraction(0.8f));
}

void queryCurve(const KX::EventTrackDefCurve* t)
{
    touch(t->getName());
    for (float time : {0.0f, 0.5f, 1.0f, 2.0f}) {
        touch(t->getValueAtTime(time));
        const KX::EventDefCurve* e = t->getEventAtTime(time);
        touch(e ? e->m_userData : 0u);
    }
}

void queryDuration(const KX::EventTrackDefDuration* t)
{
    touch(t->getName());
    for (uint32_t i = 0; i < t->getNumEvents() && i < 256; ++i) touch(t->getEvent(i).m_userData);
}

void queryStateMachine(const KX::AttribDataStateMachineDef* d)
{
    uint32_t ids[8];
    for (uint32_t s = 0; s < d->m_numStates && s < 64; ++s) {
        const KX::StateDef* state = d->getState(s);
        touch(d->findStateIndexOfNode(state->m_nodeID));
        touch(d->getRequestsFromStateID(s, ids, 8));
        for (uint32_t k = 0; k < state->m_numExitTransitStates && k < 64; ++k)
            touch(d->getStateChange(state, k)->m_destinationStateIndex);
    }
    for (uint32_t i = 0; i < d->m_numConditions && i < 64; ++i) touch(d->getCondition(i)->m_typeID);
    touch(d->findStateIndexOfNode(0xFFFF));
}

template <typename Set> void querySourceSet(const Set* s)
{
    for (uint32_t i = 0; i < s->m_numTracks; ++i) {
        const auto* track = static_cast<const KX::EventTrackDefBase*>(s->getTrack(i));
        touch(track ? track->getNumEvents() : 0u);
        touch(s->getTrackRuntimeIDs()[i]);
    }
}

// A set of one track, the one registered under kPlayedTrackId below.
template <typename Set> Set* oneTrackSet(QVP::MemoryAllocator* heap, int32_t id, uint32_t runtimeID)
{
    const QVP::Memory::Format f = Set::getMemoryRequirements(1);
    void* block = heap->memAlloc(f.size, f.alignment);
    if (!block) return nullptr;
    QVP::Memory::Resource r{static_cast<uint8_t*>(block), f};
    Set* s = static_cast<Set*>(Set::init(r, 1, 0));
    s->trackIds()[0] = uint32_t(id);
    const_cast<uint32_t*>(s->getTrackRuntimeIDs())[0] = runtimeID;
    return s;
}

struct Runtime {
    Runtime()
    {
        if (!KX::Manager::initKalvexLib(nullptr, nullptr, nullptr) || !KX::registerAttribDatas() ||
            !KX::registerTransitConditionTypes() || !KX::StateMachineInitData::registerType() ||
            !KX::CoreTaskIDs::registerQVCoreTasks(KX::DispatcherBasic::registerTask))
            std::abort();
        dispatcher = KX::DispatcherBasic::createAndInit();
        const QVP::Memory::Format f = QVP::FastHeapAllocator::getMemoryRequirements(kTempHeapSize);
        tempBlock = std::aligned_alloc(f.alignment, (f.size + f.alignment - 1) / f.alignment * f.alignment);
        temp = QVP::FastHeapAllocator::init(tempBlock, f.size, kTempHeapSize);
        if (!dispatcher || !temp) std::abort();
        dispatcher->setTempMemoryAllocator(temp);
        dispatcher->setPersistentMemoryAllocator(&persistent);
        // One small track of each kind, registered under the ids 11 (discrete),
        // 12 (duration) and 13 (curve), so stored source-track sets that name
        // them can locate and be read.
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t header[5] = {2, 0, 44, 7, 20};
            const float events[6] = {0.1f, 0.2f, 0.0f, 0.5f, 0.3f, 0.0f};
            uint8_t* t = tracks[k];
            std::memcpy(t, header, sizeof(header));
            std::memcpy(t + 20, events, sizeof(events));
            t[44] = 'e';
            t[45] = 0;
            const uint32_t asset = KX::Manager::kAsset_EventTrackDiscrete + k;
            if (!KX::locateAssetRecord(asset, t, sizeof(tracks[k])) ||
                !KX::Manager::registerObject(t, asset, int32_t(11 + k)))
                std::abort();
        }
        const uint32_t parents[2] = {KX::AnimRigDef::kNoParent, 0};
        const char* const names[2] = {"root", "hip"};
        QVP::Memory::Resource r{rig, QVP::Memory::Format(sizeof(rig), 128)};
        if (KX::AnimRigDef::getMemoryRequirements(2, names).size > sizeof(rig) ||
            !KX::AnimRigDef::init(r, 2, parents, names, 0, 1) ||
            !KX::Manager::registerObject(rig, KX::Manager::kAsset_Rig, 14))
            std::abort();
    }
    static constexpr uint32_t kTempHeapSize = 8u << 20;
    alignas(16) uint8_t tracks[3][48] = {};
    alignas(128) uint8_t rig[1024] = {};
    KX::DispatcherBasic* dispatcher = nullptr;
    void* tempBlock = nullptr;
    QVP::FastHeapAllocator* temp = nullptr;
    QVP::HeapAllocator persistent;
};

// The tasks' parameters: inputs by attribute, outputs of lifespan 0 (the
// temporary heap, reset after each input).
struct TaskRun {
    explicit TaskRun(Runtime& r) : rt(r) {}
    Runtime& rt;
    KX::TaskParameter params[12] = {};
    uint32_t count = 0;

    TaskRun& in(KX::AttribData* a)
    {
        KX::TaskParameter& p = params[count++];
        p = KX::TaskParameter{};
        p.m_taskParamFlags = KX::TaskParameter::kInput | KX::TaskParameter::kDependencyMet;
        p.m_attribDataHandle.m_attribData = a;
        return *this;
    }
    TaskRun& out(uint16_t semantic)
    {
        KX::TaskParameter& p = params[count++];
        p = KX::TaskParameter{};
        p.m_attribAddress = {1, 0xFFFF, semantic, 0xFFFF, 0};
        p.m_taskParamFlags = KX::TaskParameter::kOutput;
        return *this;
    }
    KX::AttribData* run(uint32_t id, uint32_t outAt)
    {
        KX::Task probe{};
        probe.m_taskid = id;
        KX::Dispatcher::TaskFn fn = rt.dispatcher->getTaskFunctionPointer(&probe);
        if (!fn) std::abort(); // every task played here is one the runtime registers
        KX::Dispatcher::TaskParameters tp{params, count, rt.dispatcher};
        fn(&tp);
        return params[outAt].m_attribDataHandle.m_attribData;
    }
};

template <typename T> T* as(KX::AttribData* a) { return a && a->m_type == T::sm_type ? static_cast<T*>(a) : nullptr; }

// Relocating in place, as after a move by a byte copy, keeps what it holds.
void relocateInPlace(KX::AttribData* a)
{
    if (KX::AttribRelocateFn relocate = KX::Manager::getAttribRelocateFn(a->m_type)) Check(relocate(a));
}

void touchEvents(KX::AttribDataSampledEvents* s)
{
    if (!s) return;
    relocateInPlace(s);
    const KX::TriggeredDiscreteEventsBuffer* d = s->getDiscreteBuffer();
    for (uint32_t i = 0; i < d->getNumTriggeredEvents(); ++i) touch(d->getEvent(i).m_sourceEventUserData);
    const KX::SampledCurveEventsBuffer* c = s->getCurveBuffer();
    for (uint32_t i = 0; i < c->getNumSamples(); ++i) touch(c->getSample(i).m_value);
}

// A search rule pairs every event with every other: sets stay small so
// each run is fast.
constexpr uint32_t kMaxPlayedEvents = 64;
constexpr int32_t kPlayedTrackId = 1;

void playDiscrete(Runtime& rt)
{
    QVP::MemoryAllocator* heap = rt.temp;
    auto* set = oneTrackSet<KX::AttribDataSourceDiscreteEventTrackSet>(heap, kPlayedTrackId, 5);
    auto* clip = KX::AttribDataSourceAnimClipInfo::createBy(heap, [](QVP::Memory::Resource& r) {
        return KX::AttribDataSourceAnimClipInfo::init(r, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0);
    });
    if (!set || !clip) return;
    auto* yes = KX::AttribDataBool::create(heap, true, 0);
    auto* no = KX::AttribDataBool::create(heap, false, 0);
    auto* zero = KX::AttribDataUInt::create(heap, 0, 0);
    TaskRun build{rt};
    auto* track = build.out(KX::ATTRIB_SEMANTIC_SYNC_EVENT_TRACK).in(set).in(zero).in(zero).in(clip).in(yes).run(10, 0);
    if (!as<KX::AttribDataSyncEventTrack>(track)) return;
    for (KX::AttribDataBool* backwards : {no, yes}) {
        KX::AttribData* previous = nullptr;
        for (float step : {0.3f, 0.45f, 0.7f, 0.0f}) {
            auto* update = KX::AttribDataUpdatePlaybackPos::create(heap, false, false, step, 0);
            TaskRun t{rt};
            t.in(update).in(previous).out(KX::ATTRIB_SEMANTIC_TIME_POS).out(KX::ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS);
            t.out(KX::ATTRIB_SEMANTIC_ANIM_SAMPLE_POS).out(KX::ATTRIB_SEMANTIC_FRACTION_POS);
            t.out(KX::ATTRIB_SEMANTIC_LOOPED_ON_UPDATE).in(yes).in(backwards).in(clip).in(track);
            t.run(0, 3);
            previous = t.params[3].m_attribDataHandle.m_attribData;
            TaskRun e{rt};
            e.out(KX::ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER).in(set).in(nullptr);
            e.in(t.params[5].m_attribDataHandle.m_attribData).in(clip).in(yes).in(backwards);
            touchEvents(as<KX::AttribDataSampledEvents>(e.run(12, 0)));
        }
    }
}

void playDuration(Runtime& rt, const KX::EventTrackDefDuration* def)
{
    if (def->getNumEvents() > kMaxPlayedEvents) return;
    QVP::MemoryAllocator* heap = rt.temp;
    auto* set = oneTrackSet<KX::AttribDataSourceDurationEventTrackSet>(heap, kPlayedTrackId, 5);
    auto* clip = KX::AttribDataSourceAnimClipInfo::createBy(heap, [](QVP::Memory::Resource& r) {
        return KX::AttribDataSourceAnimClipInfo::init(r, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0);
    });
    auto* sync = static_cast<KX::AttribDataSyncEventTrack*>(KX::AttribDataSyncEventTrack::create(heap).m_attribData);
    if (!set || !clip || !sync) return;
    KX::EventTrackSync& t = sync->m_syncEventTrack;
    t.initUnit(1.0f);
    t.m_numEvents = 4;
    for (uint32_t i = 0; i < 4; ++i) t.m_syncEvents[i] = {0.25f * float(i), 0.25f, i};
    auto* yes = KX::AttribDataBool::create(heap, true, 0);
    TaskRun convert{rt};
    KX::AttribData* converted =
        convert.out(KX::ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET).in(set).in(yes).in(yes).in(clip).in(sync).run(14, 0);
    if (!as<KX::AttribDataDurationEventTrackSet>(converted)) return;
    for (uint32_t op = 0; op <= 12; ++op) {
        auto* weight = KX::AttribDataFloat::create(heap, 0.25f * float(op % 5), 0);
        auto* matching = KX::AttribDataUInt::create(heap, op, 0);
        auto* offset = KX::AttribDataUInt::create(heap, op % 3, 0);
        TaskRun b{rt};
        b.out(KX::ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET).in(converted).in(converted).in(sync).in(weight);
        b.in(matching).in(yes).in(offset);
        KX::AttribData* blended = b.run(31, 0);
        if (!as<KX::AttribDataDurationEventTrackSet>(blended)) continue;
        relocateInPlace(blended);
        for (float at : {0.0f, 0.4f, 0.99f}) {
            auto* pos = KX::AttribDataPlaybackPos::create(heap, at, 0.0f, at, 0.0f, false, 0);
            TaskRun s{rt};
            s.out(KX::ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER).in(blended).in(nullptr).in(nullptr).in(pos).in(clip);
            s.in(yes).in(op & 1 ? yes : nullptr).in(sync);
            touchEvents(as<KX::AttribDataSampledEvents>(s.run(13, 0)));
        }
        TaskRun m{rt};
        m.in(blended).out(KX::ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET).in(nullptr);
        if (auto* mirrored = as<KX::AttribDataDurationEventTrackSet>(m.run(62, 1)))
            touch(mirrored->getSet()->countListedEvents());
    }
}

// Plays a located track through the tasks, registered for the while.
void playThroughTasks(Runtime& rt, uint32_t assetType, void* record)
{
    if (!KX::Manager::registerObject(record, assetType, kPlayedTrackId)) return;
    if (assetType == KX::Manager::kAsset_EventTrackDiscrete)
        playDiscrete(rt);
    else
        playDuration(rt, static_cast<const KX::EventTrackDefDuration*>(record));
    (void)KX::Manager::unregisterObject(kPlayedTrackId);
    rt.temp->reset();
}

// A located record dislocated back to its stored form locates again.
void storedAgain(uint32_t assetType, void* record, uint32_t size)
{
    Check(KX::dislocateAssetRecord(assetType, record));
    Check(KX::locateAssetRecord(assetType, record, size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Runtime runtime;
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t kind = data[0];
    const uint32_t n = uint32_t(size - 1);
    // Exactly n bytes, so AddressSanitizer sees any read past the record.
    void* block = nullptr;
    if (posix_memalign(&block, 128, n ? n : 1) != 0) return 0;
    uint8_t* record = static_cast<uint8_t*>(block);
    if (n) std::memcpy(record, data + 1, n);

    switch (kind) {
    case KX::Manager::kAsset_Rig:
        if (KX::locateAssetRecord(kind, record, n))
            queryRig(reinterpret_cast<KX::AnimRigDef*>(record)), storedAgain(kind, record, n);
        break;
    case KX::Manager::kAsset_RigToAnimMap:
        if (KX::locateAssetRecord(kind, record, n))
            queryMap(reinterpret_cast<KX::RigToAnimMap*>(record), reinterpret_cast<const KX::AnimRigDef*>(runtime.rig)),
                storedAgain(kind, record, n);
        break;
    case KX::Manager::kAsset_EventTrackDiscrete:
        if (KX::locateAssetRecord(kind, record, n)) {
            queryDiscrete(reinterpret_cast<KX::EventTrackDefDiscrete*>(record));
            playThroughTasks(runtime, kind, record);
            storedAgain(kind, record, n);
        }
        break;
    case KX::Manager::kAsset_EventTrackDuration:
        if (KX::locateAssetRecord(kind, record, n)) {
            queryDuration(reinterpret_cast<KX::EventTrackDefDuration*>(record));
            playThroughTasks(runtime, kind, record);
            storedAgain(kind, record, n);
        }
        break;
    case KX::Manager::kAsset_EventTrackCurve:
        if (KX::locateAssetRecord(kind, record, n))
            queryCurve(reinterpret_cast<KX::EventTrackDefCurve*>(record)), storedAgain(kind, record, n);
        break;
    case KX::Manager::kAsset_CharacterControllerDef:
        if (KX::locateAssetRecord(kind, record, n))
            touch(uint32_t(reinterpret_cast<KX::SampleCharacterController*>(record)->getVisible())),
                storedAgain(kind, record, n);
        break;
    case 9: {
        auto* t = reinterpret_cast<QVP::StringTable*>(record);
        if (t->locate(n)) queryStringTable(t);
        break;
    }
    default:
        if (kind >= 16 && kind < 16 + KX::ATTRIB_TYPE_MAX) {
            const uint16_t type = uint16_t(kind - 16);
            KX::AttribLocateFn locate = KX::Manager::getAttribLocateFn(type);
            auto* a = reinterpret_cast<KX::AttribData*>(record);
            if (locate && locate(a, n)) {
                if (type == KX::ATTRIB_TYPE_TRANSFORM_BUFFER)
                    queryBuffer(static_cast<KX::AttribDataTransformBuffer*>(a)->getTransformBuffer());
                else if (type == KX::ATTRIB_TYPE_FLOAT_ARRAY) {
                    auto* arr = static_cast<KX::AttribDataFloatArray*>(a);
                    for (uint32_t i = 0; i < arr->m_numValues; ++i) touch(arr->getValues()[i]);
                } else if (type == KX::ATTRIB_TYPE_BOOL_ARRAY) {
                    auto* arr = static_cast<KX::AttribDataBoolArray*>(a);
                    for (uint32_t i = 0; i < arr->m_numValues; ++i) touch(uint32_t(arr->getValues()[i]));
                } else if (type == KX::ATTRIB_TYPE_SOURCE_DISCRETE_EVENT_TRACKS) {
                    querySourceSet(static_cast<KX::AttribDataSourceDiscreteEventTrackSet*>(a));
                } else if (type == KX::ATTRIB_TYPE_SOURCE_CURVE_EVENT_TRACKS) {
                    querySourceSet(static_cast<KX::AttribDataSourceCurveEventTrackSet*>(a));
                } else if (type == KX::ATTRIB_TYPE_SOURCE_DURATION_EVENT_TRACKS) {
                    querySourceSet(static_cast<KX::AttribDataSourceDurationEventTrackSet*>(a));
                } else if (type == KX::ATTRIB_TYPE_TRANSIT_DEF) {
                    auto* t = static_cast<KX::AttribDataTransitDef*>(a);
                    if (KX::NodeInitDataArray* init = t->getNodeInitData())
                        for (uint32_t i = 0; i < init->getNumEntries(); ++i)
                            touch(uint32_t(init->getEntry(i) != nullptr));
                    touch(t->m_duration + t->m_destinationStartSyncEvent);
                } else if (type == KX::ATTRIB_TYPE_RIG) {
                    touch(uint32_t(static_cast<KX::AttribDataRig*>(a)->getRig() != nullptr));
                } else if (type == KX::ATTRIB_TYPE_ANIM_TO_PHYSICS_MAP) {
                    const KX::AnimToPhysicsMap* m =
                        static_cast<KX::AttribDataAnimToPhysicsMap*>(a)->getAnimToPhysicsMap();
                    for (int32_t i = -1; i <= m->m_numAnimChannels; ++i)
                        touch(uint32_t(m->getPhysicsIndexFromAnimIndex(i)));
                    for (int32_t i = -1; i <= m->m_numPhysicsParts; ++i)
                        touch(uint32_t(m->getAnimIndexFromPhysicsIndex(i)));
                    for (uint32_t i = 0; i < m->getBonesFilter()->m_numValues; ++i)
                        touch(m->getBonesFilter()->getValues()[i]);
                } else if (type == KX::ATTRIB_TYPE_CHARACTER_CONTROLLER_DEF) {
                    touch(uint32_t(static_cast<KX::AttribDataCharacterControllerDef*>(a)->getCharacterControllerDef() !=
                                   nullptr));
                } else if (type == KX::ATTRIB_TYPE_LOCK_FOOT_STATE) {
                    touch(static_cast<KX::AttribDataLockFootState*>(a)->m_accumulatedTrajectory.m_att.w);
                } else if (type == KX::ATTRIB_TYPE_ANIM_MIRRORED_MAPPING) {
                    auto* m = static_cast<KX::AttribDataMirroredAnimMapping*>(a);
                    for (uint32_t v = 0; v < 8; ++v) touch(m->mirrorTrackID(v) + m->mirrorEventUserData(v));
                    for (uint32_t i = 0; i < m->m_numBoneMappings; ++i)
                        touch(m->getBoneMappings()[i].m_firstBone + m->getBoneMappings()[i].m_secondBone);
                    for (uint32_t i = 0; i < m->m_numBoneOffsets; ++i)
                        touch(m->m_boneOffsetQuats.get(m)[i].w + float(m->m_boneOffsetIndices.get(m)[i]));
                    // A pose mirrored through the mapping: bones it names past
                    // the pose are let be.
                    if (KX::AttribDataTransformBuffer* pose =
                            KX::AttribDataTransformBuffer::createPosQuat(runtime.temp, 6))
                        touch(uint32_t(m->exchangeBoneTransforms(pose->getTransformBuffer())));
                } else if (type == KX::ATTRIB_TYPE_STATE_MACHINE_DEF) {
                    queryStateMachine(static_cast<KX::AttribDataStateMachineDef*>(a));
                } else if (type == KX::ATTRIB_TYPE_PHYSICS_SETUP) {
                    auto* p = static_cast<KX::AttribDataPhysicsSetup*>(a);
                    for (uint32_t i = 0; i < p->getNumPartIndices(); ++i) touch(p->getPartIndices()[i]);
                } else if (type == KX::ATTRIB_TYPE_PHYSICS_STATE) {
                    queryBuffer(static_cast<KX::AttribDataPhysicsState*>(a)->getTransforms()->getTransformBuffer());
                } else if (type == KX::ATTRIB_TYPE_PHYSICS_INITIALISATION) {
                    auto* p = static_cast<KX::AttribDataPhysicsInitialisation*>(a);
                    for (uint32_t k = 0; k < 2; ++k) queryBuffer(p->getTransforms(k)->getTransformBuffer());
                } else if (type == KX::ATTRIB_TYPE_TRANSIT_SYNC_EVENTS_DEF) {
                    auto* t = static_cast<KX::AttribDataTransitSyncEventsDef*>(a);
                    if (KX::NodeInitDataArray* init = t->getNodeInitData())
                        for (uint32_t i = 0; i < init->getNumEntries(); ++i)
                            touch(uint32_t(init->getEntry(i) != nullptr));
                } else if (type == KX::ATTRIB_TYPE_NOISE_GEN_DEF) {
                    auto* g = static_cast<KX::AttribDataNoiseGenDef*>(a);
                    for (uint32_t k = 0; k < 3; ++k) touch(g->getTable(k)[0]);
                }
                // The stored form again, which locates as it did.
                Check(KX::Manager::getAttribDislocateFn(type)(a));
                Check(locate(a, n));
                relocateInPlace(a);
            }
        }
        break;
    }
    std::free(block);
    return 0;
}
