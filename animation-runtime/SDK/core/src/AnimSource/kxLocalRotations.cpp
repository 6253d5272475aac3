/*
 * Converts rotations between the space they are stored in and bone-local space, and seeds a pose
 * with the rig's bind rotations. The two functions share the flags array: 1 marks a rotation that
 * is already local, 0 one that is still stored.
 */
#include "kxLocalRotations.h"

#include "QVMemory.h"
#include "kxRig.h"
#include "kxRigToAnimMap.h"

namespace KX {

void storedToLocalRotations(QVP::Quat* rot, const uint8_t* flags, uint32_t length, uint32_t numBones,
                            const AnimRigDef* rig, const RigToAnimMap* map)
{
    using QVP::Quat;
    auto conj = [](const Quat& q) { return Quat(-q.x, -q.y, -q.z, q.w); };
    // Entries run last to first and flags are not updated, so a stored ancestor must still be
    // unconverted when its descendants read it; this relies on ancestors being mapped earlier.
    for (uint32_t e = map->getNumEntries(); numBones && e-- > 0;) {
        const uint32_t j = map->getEntry(e).m_rigChannelIndex;
        if (j >= length || j >= numBones || flags[j])
            continue;
        uint32_t p = rig->getParentBoneIndex(j);
        // A bone without a parent (bone 0 above all) is in its own space.
        if (p >= numBones || p >= length)
            continue;
        Quat acc = rot[p];
        // With bone 0 stored, 1 local and 2 stored, bone 2 gets acc = rot[0] * rot[1]. The step
        // limit ends the walk even if the parent links form a cycle.
        for (uint32_t steps = 0; flags[p] && steps < numBones; ++steps) {
            const uint32_t pp = rig->getParentBoneIndex(p);
            if (pp >= numBones || pp >= length)
                break;
            p = pp;
            acc = rot[p] * acc;
        }
        rot[j] = conj(acc) * rot[j];
    }
}

void loadBindRotations(const AnimRigDef* rig, uint32_t numBones, QVP::Quat* rot, uint8_t* flags, uint32_t length)
{
    const AttribDataTransformBuffer* bindAttrib = rig->getBindPose();
    const QVP::DataBuffer* bind = bindAttrib ? bindAttrib->getTransformBuffer() : nullptr;
    // Element 1 holds the rotations, so a buffer with fewer than two elements leaves rot and flags
    // untouched.
    if (!bind || bind->getNumElements() < 2)
        return;
    const QVP::Quat* bindRot = static_cast<const QVP::Quat*>(bind->getElementData(1));
    for (uint32_t b = 0; b < numBones && b < length && b < bind->getLength(); ++b) {
        rot[b] = bindRot[b];
        flags[b] = 1;
    }
}

} // namespace KX
