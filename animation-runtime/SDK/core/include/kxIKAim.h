// The single aiming pass that head look and gun aim share: a chain of links
// from root to end, each turned by its share of the rotation that would aim
// a line of sight (fixed to the end link, starting at an eye point) at a
// target, the shares spread linearly along the chain and shifted by a bias.
#pragma once

#include "QVAllocator.h"
#include "QVBuffer.h"
#include "kxIKMath.h"

#include <cstdint>

namespace KX {
class AnimRigDef;
}

namespace KX::ik {

// One link: its rotation (turned by the pass) and position relative to the
// previous link's frame (the first link's relative to the pass's frame).
struct TAimLink {
    Quat m_rotation;
    Vector3 m_position;
};

// Links for the chain from the root up to end (count joints, root first),
// from the pose's local transforms, with room for extra links after them;
// jointOf gets each link's joint. From the allocator in one block (null
// when it has no room); the caller frees the links pointer.
TAimLink* gatherChainLinks(QVP::MemoryAllocator* allocator, const AnimRigDef* rig, QVP::DataBuffer* pose, uint32_t end,
                           uint32_t count, uint32_t extra, uint32_t*& jointOf);

// The rotation that turns a line of sight from eye point E (in a joint's
// frame) along the direction sight so that it passes through T (same frame).
Quat aimRotation(const Vector3& T, const Vector3& E, const Vector3& sight);

// Runs the pass over count links with the target t, eye E and sight
// direction (the end link's pointing vector in this frame) given in the
// frame the first link hangs in. Link j (before
// the last) takes the share (1 - bias + 2 bias j / (count - 1)) / count of
// what is still to turn; the last link all that remains. Stops early when
// the eye reaches the target or nothing remains.
void aimPass(TAimLink* links, uint32_t count, Vector3 t, Vector3 E, Vector3 sight, float bias);

// The head-look blend: fast interpolation with the solved rotation negated
// on a negative dot product, normalised.
inline Quat aimBlend(const Quat& q0, const Quat& q1, float t) { return blendRotation(q0, q1, t, false); }

} // namespace KX::ik
