// What the ZNB and ZNC decoders share once their channels are sampled:
// turning stored rotations into local ones, and clearing the pose padding.
#pragma once

#include "QVVector3.h"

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

// The entries from length up to the next multiple of 4 (that one included)
// set to the zero position and the identity rotation.
void clearPosePadding(QVP::Vector3* pos, QVP::Quat* rot, uint32_t length);

} // namespace KX
