// libFuzzer target: the animation runtime's bundle records and stored
// attributes from untrusted bytes. Each must be refused by its locate, or
// answer every query without reading outside the bytes it was given.
//
// Input: one byte choosing the kind (asset types 1 to 5 and 7, 9 a string
// table, 16 + n the stored attribute of type n through its registered
// locate), then the record's bytes. The record is copied into a 128-aligned
// block of exactly its size, so any read past it is caught.
#include "QVMemory.h"
#include "QVStringTable.h"
#include "QVVector3.h"
#include "kxAssetRecords.h"
#include "kxAttribDataArrays.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataPhysics.h"
#include "kxAttribDataMirroredAnimMapping.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribRegistration.h"
#include "kxEventTrack.h"
#include "kxEventTrackCurve.h"
#include "kxEventTrackDuration.h"
#include "kxEventTrackSync.h"
#include "kxManager.h"
#include "kxRig.h"
#include "kxRigToAnimMap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

volatile uint32_t gSink;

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
        for (uint32_t e = 0; e < b->getNumElements(); ++e)
            touch(*b->getChannel<uint32_t>(e, j));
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
}

void queryMap(const KX::RigToAnimMap* m)
{
    uint32_t index = 0;
    for (uint32_t c = 0; c < m->getNumRigChannels() + 2 && c < 300; ++c) {
        touch(uint32_t(m->findEntryIndexForRigChannelIndex(c, index)));
        touch(uint32_t(m->findEntryIndexForAnimChannelIndex(c, index)));
    }
    for (uint32_t k = 0; k < m->getNumPosTables(); ++k)
        for (uint32_t i = 0; i < m->getPosTableSize(k); ++i)
            touch(uint32_t(m->getPosTable(k)[i].m_compChannelIndex));
    for (uint32_t k = 0; k < m->getNumQuatTables(); ++k)
        for (uint32_t i = 0; i < m->getQuatTableSize(k); ++i)
            touch(uint32_t(m->getQuatTable(k)[i].m_compChannelIndex));
    for (uint32_t c = 0; c < m->getNumRigChannels() && c < 300; ++c)
        touch(uint32_t(m->getUsedChannels()->isBitSet(c)));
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
            for (uint32_t i = 0; i < n; ++i)
                touch(out[i]->m_userData);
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
    for (uint32_t i = 0; i < t->getNumEvents() && i < 256; ++i)
        touch(t->getEvent(i).m_userData);
}

struct Runtime {
    Runtime()
    {
        if (!KX::Manager::initKalvexLib(nullptr, nullptr, nullptr) || !KX::registerAttribDatas())
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Runtime runtime;
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint8_t kind = data[0];
    const uint32_t n = uint32_t(size - 1);
    // Exactly n bytes, so AddressSanitizer sees any read past the record.
    void* block = nullptr;
    if (posix_memalign(&block, 128, n ? n : 1) != 0)
        return 0;
    uint8_t* record = static_cast<uint8_t*>(block);
    if (n)
        std::memcpy(record, data + 1, n);

    switch (kind) {
    case KX::Manager::kAsset_Rig:
        if (KX::locateAssetRecord(kind, record, n))
            queryRig(reinterpret_cast<KX::AnimRigDef*>(record));
        break;
    case KX::Manager::kAsset_RigToAnimMap:
        if (KX::locateAssetRecord(kind, record, n))
            queryMap(reinterpret_cast<KX::RigToAnimMap*>(record));
        break;
    case KX::Manager::kAsset_EventTrackDiscrete:
        if (KX::locateAssetRecord(kind, record, n))
            queryDiscrete(reinterpret_cast<KX::EventTrackDefDiscrete*>(record));
        break;
    case KX::Manager::kAsset_EventTrackDuration:
        if (KX::locateAssetRecord(kind, record, n))
            queryDuration(reinterpret_cast<KX::EventTrackDefDuration*>(record));
        break;
    case KX::Manager::kAsset_EventTrackCurve:
        if (KX::locateAssetRecord(kind, record, n))
            queryCurve(reinterpret_cast<KX::EventTrackDefCurve*>(record));
        break;
    case KX::Manager::kAsset_CharacterControllerDef:
        if (KX::locateAssetRecord(kind, record, n))
            touch(uint32_t(reinterpret_cast<KX::SampleCharacterController*>(record)->getVisible()));
        break;
    case 9: {
        auto* t = reinterpret_cast<QVP::StringTable*>(record);
        if (t->locate(n))
            queryStringTable(t);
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
                    for (uint32_t i = 0; i < arr->m_numValues; ++i)
                        touch(arr->getValues()[i]);
                } else if (type == KX::ATTRIB_TYPE_BOOL_ARRAY) {
                    auto* arr = static_cast<KX::AttribDataBoolArray*>(a);
                    for (uint32_t i = 0; i < arr->m_numValues; ++i)
                        touch(uint32_t(arr->getValues()[i]));
                } else if (type == KX::ATTRIB_TYPE_RIG) {
                    touch(uint32_t(static_cast<KX::AttribDataRig*>(a)->getRig() != nullptr));
                } else if (type == KX::ATTRIB_TYPE_ANIM_TO_PHYSICS_MAP) {
                    const KX::AnimToPhysicsMap* m = static_cast<KX::AttribDataAnimToPhysicsMap*>(a)->getAnimToPhysicsMap();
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
                    for (uint32_t v = 0; v < 8; ++v)
                        touch(m->mirrorTrackID(v) + m->mirrorEventUserData(v));
                    for (uint32_t i = 0; i < m->m_numBoneMappings; ++i)
                        touch(m->getBoneMappings()[i].m_firstBone + m->getBoneMappings()[i].m_secondBone);
                    for (uint32_t i = 0; i < m->m_numBoneOffsets; ++i)
                        touch(m->m_boneOffsetQuats.get(m)[i].w + float(m->m_boneOffsetIndices.get(m)[i]));
                }
            }
        }
        break;
    }
    std::free(block);
    return 0;
}
