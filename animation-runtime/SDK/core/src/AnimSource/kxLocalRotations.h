// What the decoders share around their channels: the bind pose the
// unanimated bones start from, turning stored rotations into local ones,
// and clearing the pose padding.
#pragma once

#include "QVMemory.h"
#include "QVVector3.h"

#include <cmath>
#include <cstdint>

namespace KX {

class AnimRigDef;
class RigToAnimMap;

// Stored rotations to local ones: each mapped channel whose flag is 0 was
// stored in the space of its nearest animated (or named) ancestor and is
// taken out of it, the local rotations of bones in between (flag 1)
// counting as part of that space. Channels at or past length or numBones,
// and bones without a parent, are left as they are.
void storedToLocalRotations(QVP::Quat* rot, const uint8_t* flags, uint32_t length, uint32_t numBones,
                            const AnimRigDef* rig, const RigToAnimMap* map);

// q scaled to unit length; the identity for a zero q. Inline: it runs for
// every blended channel.
inline QVP::Quat normalisedOrIdentity(const QVP::Quat& q)
{
    const float n2 = q.dot(q);
    if (n2 == 0.0f)
        return QVP::Quat::identity();
    const float f = 1.0f / std::sqrt(n2);
    return QVP::Quat(q.x * f, q.y * f, q.z * f, q.w * f);
}

// Rotations of bones 0 .. min(numBones, length) - 1 set to the rig's bind
// pose, and their flags to 1 (local), when the rig has a bind pose with
// rotations; otherwise nothing.
void loadBindRotations(const AnimRigDef* rig, uint32_t numBones, QVP::Quat* rot, uint8_t* flags, uint32_t length);

// The root channel given the clip's root rotation (when it is inside the
// pose), that channel and channel 0 marked stored, then storedToLocalRotations.
// Inline for the same reason as clearPosePadding.
inline void rootedToLocalRotations(const float rootRotation[4], uint32_t rootChannel, QVP::Quat* rot, uint8_t* flags,
                                   uint32_t length, uint32_t numBones, const AnimRigDef* rig, const RigToAnimMap* map)
{
    if (rootChannel < length) {
        rot[rootChannel] = QVP::Quat(rootRotation[0], rootRotation[1], rootRotation[2], rootRotation[3]);
        flags[rootChannel] = 0;
    }
    if (length > 0)
        flags[0] = 0;
    storedToLocalRotations(rot, flags, length, numBones, rig, map);
}

// The entries from length up to the next multiple of 4 (that one included)
// set to the zero position and the identity rotation. Inline: as a call it
// makes the decoders' channel loops before it measurably slower.
inline void clearPosePadding(QVP::Vector3* pos, QVP::Quat* rot, uint32_t length)
{
    const uint32_t padEnd = uint32_t(QVP::alignUp(length, 4));
    for (uint32_t i = length; i <= padEnd; ++i) {
        pos[i] = QVP::Vector3(0, 0, 0, 0);
        rot[i] = QVP::Quat::identity();
    }
}

} // namespace KX
