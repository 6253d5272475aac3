// The scratch record with which the closest-animation node picks, when it
// becomes active, the child whose opening pose best matches the pose the
// character is in: every pose in character space, optionally turned about
// the up axis to face the way the current pose faces, scored by a weighted
// per-bone distance. It lives in one block of the temporary allocator (plus
// one pose buffer per pose) for that one decision.
#pragma once

#include "QVBuffer.h"
#include "QVMemory.h"
#include "QVVector3.h"

#include <cstdint>

namespace QVP {
class MemoryAllocator;
}

namespace KX {

class AnimRigDef;
struct AttribDataClosestAnimSetup;
struct AttribDataFloatArray;

struct ClosestAnimData {
    QVP::Quat m_upAlignment;  // takes the set-up's up axis onto +Y
    QVP::Quat m_rootRotation; // yaw of the chosen child
    uint32_t m_bestSourceIndex;
    uint32_t m_numSources;
    float m_positionScale;
    float* m_sourceCosts;
    uint32_t* m_sourceCostCounts;
    QVP::Quat* m_sourceRootRotations; // identity unless root rotations are computed
    const AttribDataClosestAnimSetup* m_setup;
    const AnimRigDef* m_rig;
    const AttribDataFloatArray* m_boneWeights;
    QVP::DataBuffer** m_sourceTransforms;        // one per child, first evaluation
    QVP::DataBuffer** m_sourceTransformsAtDelta; // the second evaluation (velocity variant), else null
    QVP::DataBuffer* m_earlierTransforms;        // output two frames ago (velocity variant), else null
    QVP::DataBuffer* m_currentTransforms;        // output of the previous frame

    // One block (alignment 128) for the record and its arrays.
    static QVP::Memory::Format getMemoryRequirements(uint32_t numSources, const AttribDataClosestAnimSetup* setup);
    // Lays the record out in the resource; null when it has no room.
    [[nodiscard]] static ClosestAnimData* init(QVP::Memory::Resource& resource, uint32_t numSources,
                                               const AttribDataClosestAnimSetup* setup, const AnimRigDef* rig,
                                               const AttribDataFloatArray* boneWeights);
    // One pose buffer of the rig's bone count per pose, each its own
    // allocation; false when the allocator runs out (the lists then hold
    // null where nothing was allocated).
    [[nodiscard]] bool createTransformBuffers(QVP::MemoryAllocator* allocator);

    // The bones compared: the rig's count and the weights' length, whichever
    // is smaller.
    uint32_t numComparedBones() const;
    // 2 / the largest extent of the box around the origin and every
    // channel's position; 1 for a box within 1e-7.
    float estimatePositionScaleFactor(const QVP::DataBuffer* buffer) const;
    // Sets the up alignment and, unless it is (nearly) identity, turns the
    // compared positions of every pose by it.
    void rotateChannelPosForYAxisAlignment();
    // The yaw of each source that best turns it onto current, applied to
    // the source.
    void computeSourceNodeRootRotations(QVP::DataBuffer* const* sources, const QVP::DataBuffer* current);
    // Adds each source's weighted distance to current into its cost.
    void updateSourceNodeCosts(QVP::DataBuffer* const* sources, const QVP::DataBuffer* current);
    // Sets m_bestSourceIndex (the lowest cost, the first on a tie) and, with
    // root rotation blending, m_rootRotation.
    void decideBestMatchingSourceNode();
};

// The local pose in the rig's character space (channel 0 the origin); a
// channel the pose does not use takes the bind pose. Always true.
bool convertTransformsToCharacterSpace(const AnimRigDef* rig, const QVP::DataBuffer* local, QVP::DataBuffer* out);

} // namespace KX
