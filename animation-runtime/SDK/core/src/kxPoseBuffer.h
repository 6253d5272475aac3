// What the tasks that read and write poses share: the two elements of a
// pose buffer (positions, then rotations), the tests of a buffer's layout,
// its elements and channels, and the bone count of a rig.
#pragma once

#include "QVBuffer.h"
#include "QVVector3.h"
#include "kxRig.h"

#include <cstdint>

namespace KX {

inline constexpr uint32_t kPos = QVP::DataBuffer::m_posQuatBufferPosElementIndex;
inline constexpr uint32_t kQuat = QVP::DataBuffer::m_posQuatBufferQuatElementIndex;

// A buffer of exactly two elements, positions then rotations.
inline bool isPosQuat(const QVP::DataBuffer* b)
{
    return b && b->getNumElements() == 2 &&
           b->getElementDescriptor(kPos).m_elementType == QVP::DataBuffer::kElementPos &&
           b->getElementDescriptor(kQuat).m_elementType == QVP::DataBuffer::kElementQuat;
}
// A buffer whose first two elements are positions then rotations; it may
// hold more.
inline bool startsPosQuat(const QVP::DataBuffer* b)
{
    return b && b->getNumElements() >= 2 &&
           b->getElementDescriptor(kPos).m_elementType == QVP::DataBuffer::kElementPos &&
           b->getElementDescriptor(kQuat).m_elementType == QVP::DataBuffer::kElementQuat;
}

inline QVP::Vector3* posOf(QVP::DataBuffer* b) { return static_cast<QVP::Vector3*>(b->getElementData(kPos)); }
inline const QVP::Vector3* posOf(const QVP::DataBuffer* b)
{
    return static_cast<const QVP::Vector3*>(b->getElementData(kPos));
}
inline QVP::Quat* quatOf(QVP::DataBuffer* b) { return static_cast<QVP::Quat*>(b->getElementData(kQuat)); }
inline const QVP::Quat* quatOf(const QVP::DataBuffer* b)
{
    return static_cast<const QVP::Quat*>(b->getElementData(kQuat));
}

// Channel c's position or rotation.
inline QVP::Vector3& pos(QVP::DataBuffer* b, uint32_t c) { return *b->getChannel<QVP::Vector3>(kPos, c); }
inline QVP::Quat& quat(QVP::DataBuffer* b, uint32_t c) { return *b->getChannel<QVP::Quat>(kQuat, c); }
inline const QVP::Vector3& pos(const QVP::DataBuffer* b, uint32_t c)
{
    return *const_cast<QVP::DataBuffer*>(b)->getChannel<QVP::Vector3>(kPos, c);
}
inline const QVP::Quat& quat(const QVP::DataBuffer* b, uint32_t c)
{
    return *const_cast<QVP::DataBuffer*>(b)->getChannel<QVP::Quat>(kQuat, c);
}

// The bones of a rig's hierarchy; 0 without a rig or hierarchy.
inline uint32_t boneCount(const AnimRigDef* rig) { return rig && rig->getHierarchy() ? rig->getNumBones() : 0; }

} // namespace KX
