// Arithmetic that combines poses: two pos-quat buffers blended channel by
// channel into a third (rotations interpolated or added, positions
// interpolated, added or left; plain or with a weight per channel), and local
// transforms accumulated through a rig's hierarchy into character space.
//
// The blends write the second source when they flip one of its quaternions
// into the first's hemisphere (or an additive one to w >= 0), so a source
// must not be blended by two callers at once.
#pragma once

#include "QVBuffer.h"
#include "QVVector3.h"

#include <cstdint>

namespace KX {

class AnimRigDef;

// v rotated by the unit quaternion q; w of the result is 0.
QVP::Vector3 quatRotate(const QVP::Quat& q, const QVP::Vector3& v);

// Local transforms of bones first..n-1 (n bounded by the caller to the rig
// and both buffers, which are pos-quat) into character space in out, in
// index order: a bone whose parent is an earlier bone is composed onto the
// parent's output (position rotated and offset, w from the local position;
// orientation parent ⊗ local); any other bone is a root and copied. With
// usedOnly, bones the local buffer does not use are skipped and left as out
// holds them. Used flags are not touched. local and out may be one buffer.
void accumulateBoneRange(const AnimRigDef* rig, uint32_t first, uint32_t n, const QVP::DataBuffer* local,
                         QVP::DataBuffer* out, bool usedOnly);

class BlendOpsBase {
public:
    // Each blend: destination, first source, second source, weight α (and
    // for the feathered forms a count of per-channel weights; channels at or
    // past it weigh 1). Walks the destination's channels; a channel past a
    // source's length counts as unused in it. The destination's used flags
    // are rebuilt, its full flag left alone. False, nothing written, when a
    // buffer is not pos-quat or the destination is one of the sources.
    [[nodiscard]] static bool interpQuatInterpPosPartial(QVP::DataBuffer* dst, const QVP::DataBuffer* src0,
                                                         QVP::DataBuffer* src1, float alpha);
    [[nodiscard]] static bool interpQuatAddPosPartial(QVP::DataBuffer* dst, const QVP::DataBuffer* src0,
                                                      QVP::DataBuffer* src1, float alpha);
    [[nodiscard]] static bool addQuatAddPosPartial(QVP::DataBuffer* dst, const QVP::DataBuffer* src0,
                                                   QVP::DataBuffer* src1, float alpha);
    [[nodiscard]] static bool addQuatLeavePosPartial(QVP::DataBuffer* dst, const QVP::DataBuffer* src0,
                                                     QVP::DataBuffer* src1, float alpha);
    [[nodiscard]] static bool interpQuatInterpPosPartialFeathered(QVP::DataBuffer* dst, const QVP::DataBuffer* src0,
                                                                  QVP::DataBuffer* src1, float alpha,
                                                                  uint32_t numWeights, const float* weights);
    [[nodiscard]] static bool interpQuatAddPosPartialFeathered(QVP::DataBuffer* dst, const QVP::DataBuffer* src0,
                                                               QVP::DataBuffer* src1, float alpha, uint32_t numWeights,
                                                               const float* weights);
    [[nodiscard]] static bool addQuatAddPosPartialFeathered(QVP::DataBuffer* dst, const QVP::DataBuffer* src0,
                                                            QVP::DataBuffer* src1, float alpha, uint32_t numWeights,
                                                            const float* weights);
    [[nodiscard]] static bool addQuatLeavePosPartialFeathered(QVP::DataBuffer* dst, const QVP::DataBuffer* src0,
                                                              QVP::DataBuffer* src1, float alpha, uint32_t numWeights,
                                                              const float* weights);

    // Character-space transforms of every bone the local buffer uses (all
    // when it is full); channel 0 takes the root transform. A bone whose
    // parent is not an earlier bone is treated as a root. Walks bones below
    // the rig's count and both buffers' lengths. False, nothing written,
    // when a buffer is not pos-quat or output is the local buffer.
    [[nodiscard]] static bool accumulateTransforms(const QVP::Vector3& rootPos, const QVP::Quat& rootQuat,
                                                   const QVP::DataBuffer* local, const AnimRigDef* rig,
                                                   QVP::DataBuffer* output);
    // The character-space matrix, or position and orientation, of one bone
    // whatever the used flags say. False, outputs unchanged, for a bone
    // outside the rig or the buffer, or a parent chain that loops.
    [[nodiscard]] static bool accumulateTransformTM(int bone, const QVP::Matrix34& root, const QVP::DataBuffer* local,
                                                    const AnimRigDef* rig, QVP::Matrix34& out);
    [[nodiscard]] static bool accumulateTransform(int bone, const QVP::Vector3& rootPos, const QVP::Quat& rootQuat,
                                                  const QVP::DataBuffer* local, const AnimRigDef* rig,
                                                  QVP::Vector3& outPos, QVP::Quat& outQuat);
};

// One bone's transform relative to bone 0, from the local buffer where it
// uses a bone and the rig's bind pose elsewhere. False, outputs unchanged,
// for a bone outside the rig or buffers, or a parent chain that loops.
[[nodiscard]] bool accumulateTransform(int bone, const QVP::DataBuffer* local, const AnimRigDef* rig,
                                       QVP::Vector3& outPos, QVP::Quat& outQuat);

} // namespace KX
