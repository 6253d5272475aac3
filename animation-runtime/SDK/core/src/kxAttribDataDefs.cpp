#include "kxAttribDataDefs.h"

#include <cstring>

namespace KX {

AttribDataSourceAnimClipInfo* AttribDataSourceAnimClipInfo::init(QVP::Memory::Resource& r, float startFraction,
                                                                 float endFraction, float rangeFraction,
                                                                 float duration, float startTime, float valueB,
                                                                 float valueA, uint16_t refCount)
{
    AttribDataSourceAnimClipInfo* a = place(r, refCount);
    if (!a)
        return nullptr;
    a->m_clipStartFraction = startFraction;
    a->m_clipEndFraction = endFraction;
    a->m_clipRangeFraction = rangeFraction;
    a->m_clipDuration = duration;
    a->m_clipStartTime = startTime;
    a->m_clipValueB = valueB;
    a->m_clipValueA = valueA;
    return a;
}

AttribDataTrajectorySamplingInfo* AttribDataTrajectorySamplingInfo::init(QVP::Memory::Resource& r,
                                                                         const QVP::Vector3& startPos,
                                                                         const QVP::Vector3& endPos,
                                                                         const QVP::Quat& startAtt,
                                                                         const QVP::Quat& endAtt, uint16_t refCount)
{
    AttribDataTrajectorySamplingInfo* a = place(r, refCount);
    if (!a)
        return nullptr;
    a->m_startPos = startPos;
    a->m_endPos = endPos;
    a->m_startAtt = startAtt;
    a->m_endAtt = endAtt;
    return a;
}

AttribDataClosestAnimSetup* AttribDataClosestAnimSetup::init(QVP::Memory::Resource& r, uint16_t refCount)
{
    AttribDataClosestAnimSetup* a = place(r, refCount);
    if (!a)
        return nullptr;
    a->m_upAxis = QVP::Vector3(0, 1, 0, 0);
    a->m_alignRootRotations = 1;
    const uint32_t piBits = 0x40490FDB;
    std::memcpy(&a->m_angleLimit, &piBits, 4);
    return a;
}

namespace {
template <typename T, typename V> T* initValue(QVP::Memory::Resource& r, V T::*field, V value, uint16_t refCount)
{
    T* a = T::place(r, refCount);
    if (a)
        a->*field = value;
    return a;
}
template <typename T> AttribDataHandle createDefault(QVP::MemoryAllocator* allocator)
{
    T* a = T::createBy(allocator, [](QVP::Memory::Resource& r) { return T::place(r, 0); });
    return T::handleOf(a);
}
} // namespace

AttribDataFloatOperation* AttribDataFloatOperation::init(QVP::Memory::Resource& r, uint32_t op, uint16_t refCount)
{
    return initValue(r, &AttribDataFloatOperation::m_operation, op, refCount);
}
AttribDataHandle AttribDataFloatOperation::create(QVP::MemoryAllocator* a)
{
    return createDefault<AttribDataFloatOperation>(a);
}
AttribData2FloatOperation* AttribData2FloatOperation::init(QVP::Memory::Resource& r, uint32_t op, uint16_t refCount)
{
    return initValue(r, &AttribData2FloatOperation::m_operation, op, refCount);
}
AttribDataHandle AttribData2FloatOperation::create(QVP::MemoryAllocator* a)
{
    return createDefault<AttribData2FloatOperation>(a);
}
AttribDataSmoothFloatOperation* AttribDataSmoothFloatOperation::init(QVP::Memory::Resource& r, float value,
                                                                     uint16_t refCount)
{
    return initValue(r, &AttribDataSmoothFloatOperation::m_value, value, refCount);
}
AttribDataHandle AttribDataSmoothFloatOperation::create(QVP::MemoryAllocator* a)
{
    return createDefault<AttribDataSmoothFloatOperation>(a);
}
AttribDataSwitchDef* AttribDataSwitchDef::init(QVP::Memory::Resource& r, bool evaluateFlag, bool switchAtCycleEnd,
                                               uint16_t refCount)
{
    AttribDataSwitchDef* a = place(r, refCount);
    if (!a)
        return nullptr;
    a->m_evaluateFlag = evaluateFlag;
    a->m_switchAtCycleEnd = switchAtCycleEnd;
    return a;
}

} // namespace KX
