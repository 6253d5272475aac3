#include "kxAnimSource.h"

#include "QVFastMath.h"
#include "kxAnimSourceZNA.h"
#include "kxAnimSourceZNB.h"
#include "kxAnimSourceZND.h"

namespace KX {

namespace {

const AnimSourceFunctionTable* tableFor(uint32_t id)
{
    switch (id) {
    case kAnimFormatZND:
        return &AnimSourceZND::m_functionTable;
    case kAnimFormatZNA:
        return &AnimSourceZNA::m_functionTable;
    case kAnimFormatZNB:
        return &AnimSourceZNB::m_functionTable;
    default:
        return nullptr;
    }
}

} // namespace

const AnimSourceFunctionTable* AnimSourceBase::getFunctionTable() const { return tableFor(m_functionTableId); }

void AnimSourceBase::animComputeAtTime(float time, const AnimRigDef* rig, const RigToAnimMap* map,
                                       uint32_t outputSubsetSize, const uint16_t* outputSubset, QVP::DataBuffer* out,
                                       QVP::MemoryAllocator* allocator) const
{
    if (const AnimSourceFunctionTable* t = getFunctionTable())
        t->computeAtTime(this, time, rig, map, outputSubsetSize, outputSubset, out, allocator);
}

void AnimSourceBase::animComputeAtTimeSingleTransform(float time, uint32_t rigChannel, const AnimRigDef* rig,
                                                      const RigToAnimMap* map, QVP::Vector3* pos, QVP::Quat* quat,
                                                      QVP::MemoryAllocator* allocator) const
{
    if (const AnimSourceFunctionTable* t = getFunctionTable())
        t->computeAtTimeSingleTransform(this, time, rigChannel, rig, map, pos, quat, allocator);
}

float AnimSourceBase::animGetDuration() const
{
    const AnimSourceFunctionTable* t = getFunctionTable();
    return t ? t->getDuration(this) : 0.0f;
}

uint32_t AnimSourceBase::animGetNumChannelSets() const
{
    const AnimSourceFunctionTable* t = getFunctionTable();
    return t ? t->getNumChannelSets(this) : 0;
}

const TrajectorySourceBase* AnimSourceBase::animGetTrajectorySourceData() const
{
    const AnimSourceFunctionTable* t = getFunctionTable();
    return t ? t->getTrajectorySource(this) : nullptr;
}

const QVP::StringTable* AnimSourceBase::animGetChannelNameTable() const
{
    const AnimSourceFunctionTable* t = getFunctionTable();
    return t ? t->getChannelNameTable(this) : nullptr;
}

bool TrajectorySourceBase::computeTrajectoryTransformAtTime(float time, QVP::Quat& orientation,
                                                            QVP::Vector3& position) const
{
    switch (m_computeFnId) {
    case kAnimFormatZND:
        TrajectorySourceZND::computeTrajectoryTransformAtTime(this, time, orientation, position);
        return true;
    case kAnimFormatZNA:
        TrajectorySourceZNA::computeTrajectoryTransformAtTime(this, time, orientation, position);
        return true;
    default:
        return false;
    }
}

FramePos framePosAtTime(float time, float sampleFrequency)
{
    const float x = time * sampleFrequency;
    const uint32_t frame = QVP::truncToUnsigned(x);
    float t = x - float(frame);
    // Past the unsigned range, or NaN: no meaningful fraction.
    if (!(t >= 0.0f && t < 1.0f))
        t = 0.0f;
    return {frame, t};
}

} // namespace KX
