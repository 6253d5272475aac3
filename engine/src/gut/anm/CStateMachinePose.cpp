// The pose output of the character state machine: the joint map from rig
// bones to hierarchy nodes, the pose write with the change of axes and the
// position scale, and the root motion.
#include <cmath>

#include "QVBuffer.h"
#include "QVVector3.h"
#include "gfx/api/CFrameSnapshot.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnObj.h"
#include "gfx/spatial/ISpatialFrame.h"
#include "gut/anm/CStateMachine.h"
#include "gut/anm/CStateMachineMgr.h"
#include "kxNetwork.h"
#include "kxRig.h"

namespace qor {

namespace {

// The runtime's character space is the scene's turned +90 degrees about X.
constexpr gfx::TQuatf kToScene{0.707107f, 0.f, 0.f, 0.707107f};
// The conjugate of kToScene and so its inverse. GetRootDisplacement needs both to carry a rotation
// from one set of axes to the other.
constexpr gfx::TQuatf kFromScene{-0.707107f, 0.f, 0.f, 0.707107f};

// Hamilton product: the result applies b first and then a, so swapping the arguments changes the
// rotation.
gfx::TQuatf Mul(const gfx::TQuatf& a, const gfx::TQuatf& b)
{
    return gfx::TQuatf{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                       a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Takes out the small length error left by the rounded constants and by the products. A zero
// quaternion gives the identity, which avoids dividing by zero.
gfx::TQuatf Normalised(const gfx::TQuatf& q)
{
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (len <= 0.f) return gfx::kIdentityQuat;
    return gfx::TQuatf{q.x / len, q.y / len, q.z / len, q.w / len};
}

// Changes only the letters a to z, whatever the locale; other bytes are compared as they are.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Same interned name, or the same letters whatever their case, where an
// underscore of the bone stands for a space of the node.
bool NameMatches(const gfx::THStr& node, const char* bone, unsigned length, const gfx::THStr& boneName)
{
    if (node == boneName) return true;
    if (node.GetLength() != length) return false;
    const char* n = node.c_str();
    for (unsigned i = 0; i < length; ++i) {
        if (Upper(n[i]) == Upper(bone[i])) continue;
        // Works one way only: the bone "Left_Arm" finds the node "Left Arm", but the bone "Left
        // Arm" does not find the node "Left_Arm".
        if (bone[i] == '_' && n[i] == ' ') continue;
        return false;
    }
    return true;
}

} // namespace

gfx::CHierarchyNode* CStateMachine::FindNode(const HStrNS& boneName) const
{
    gfx::CHierarchyNode* root = mObj ? mObj->GetNode() : nullptr;
    if (!root) return nullptr;
    // The rig's own root bone, named like the object, is the object's
    // skeleton node.
    if (boneName == root->GetName()) {
        const gfx::THStr skeleton("Skeleton");
        for (gfx::CHierarchyNode* c = root->GetFirstChild(); c; c = c->GetNextSibling())
            if (c->GetName() == skeleton) return c;
        // Without such a child the root bone stays unmapped; the general search below is not tried
        // for it.
        return nullptr;
    }
    const char* search = boneName.c_str();
    unsigned length = boneName.GetLength();
    // Bones may carry the object's name as a prefix: "Hero_Spine1".
    const unsigned prefix = root->GetName().GetLength() + 1;
    // Strictly longer, so that at least one character is left to search for. For the object "Hero"
    // prefix is 5, and "Hero_Spine1" goes from 11 characters to the 6 of "Spine1".
    if (length > prefix) {
        const char* own = root->GetName().c_str();
        bool same = search[prefix - 1] == '_';
        for (unsigned i = 0; same && i + 1 < prefix; ++i) same = Upper(own[i]) == Upper(search[i]);
        if (same) {
            search += prefix;
            length -= prefix;
        }
    }
    // Built from the shortened text, since boneName still carries the prefix and would miss the
    // quick comparison in NameMatches.
    const HStrNS searchName(search);
    for (gfx::CHierarchyNode* n = root->Begin(); n && n != root->End(); n = gfx::CHierarchyNode::Next(n))
        if (NameMatches(n->GetName(), search, length, searchName)) return n;
    return nullptr;
}

// Maps each rig bone index to its node, or null when none matches. FindNode may walk the whole
// hierarchy for a bone, so the result is kept until the map is marked dirty or the hierarchy's
// structure counter moves.
gfx::CHierarchyNode** CStateMachine::GetJointMaps()
{
    gfx::CHierarchyNode* node = mObj ? mObj->GetNode() : nullptr;
    const auto* root = node ? static_cast<const gfx::CHierarchyRoot*>(node->GetRoot()) : nullptr;
    const std::uint32_t stamp = root ? root->GetStructureCounter() : 0;
    if (!mJointMapDirty && stamp == mJointMapStamp) return mJointMap.data();
    const KX::AnimRigDef* rig = mNetwork ? mNetwork->getActiveRig() : nullptr;
    // Both arrays must get their size, as they are read by the same index. If either fails, both
    // are cleared and UpdateOutput writes no joints.
    if (rig && rig->getNumBones() > 0 && mJointMap.resize(rig->getNumBones(), nullptr) &&
        mJointWrites.resize(rig->getNumBones(), 0)) {
        for (std::uint32_t i = 0; i < rig->getNumBones(); ++i) {
            gfx::CHierarchyNode* n = FindNode(HStrNS(rig->getBoneName(i)));
            mJointMap[i] = n;
            std::uint8_t how = 0;
            // Bones without a node and nodes that are not animable keep 0. kJointWritten therefore
            // implies a non-null entry in mJointMap, which the pose write relies on.
            if (n && n->GetAnimable())
                how =
                    n->GetParent() && n->GetParent() == n->GetRoot() ? kJointWritten | kJointUnderRoot : kJointWritten;
            mJointWrites[i] = how;
        }
    } else {
        mJointMap.clear();
        mJointWrites.clear();
    }
    mJointMapDirty = false;
    mJointMapStamp = stamp;
    return mJointMap.data();
}

void CStateMachine::UpdateOutput()
{
    // This frame's chance to show the steps taken so far, used or not.
    mPosePending = false;
    if (!mNetwork || !mObj) return;
    const unsigned flags = mObj->GetFlags();
    if (!(flags & gfx::kFrameEnabled) || !(flags & gfx::kFrameVisible)) return;
    if (!IsFullUpdate()) return;
    // During playback the pose comes from the stored frames and the network's transforms are not
    // read. A frame position of 3.25 blends from frame 3 with weight 0.25, or copies frame 3 when
    // interpolation is off.
    if (mSnapshotMode == ePlaying) {
        const unsigned total = SnapshotTotal();
        if (mSnapshots && mSnapshots->GetStored() > 0 && total > 0) {
            const float f = GetSnapshotFrame();
            const auto k = static_cast<unsigned>(f);
            if (mInterpolate)
                InterpolateSnapshotFrames(k, f - static_cast<float>(k));
            else
                CopySnapshotFrame(k);
        }
        mOutputWritten = true;
        return;
    }
    // A failed step leaves the last pose standing.
    if (mStepFailed) return;
    QVP::DataBuffer* pose = mNetwork->getTransforms();
    // Positions and rotations: the two elements the write reads.
    if (!pose || pose->getNumElements() < 2) return;
    const std::uint32_t n = mNetwork->getCurrentTransformCount();
    // Must come before the sizes are read, because it may resize or clear both joint arrays.
    gfx::CHierarchyNode** map = GetJointMaps();
    // The smallest of the transform count, both joint arrays and the pose length bounds the loop,
    // so no index runs past any of them.
    std::uint32_t mapped = mJointMap.size() < n ? mJointMap.size() : n;
    mapped = mapped < mJointWrites.size() ? mapped : mJointWrites.size();
    mapped = mapped < pose->getLength() ? mapped : pose->getLength();
    // A channel's place is linear in its index: each element's first two
    // channels give its start and stride.
    auto* const pos = reinterpret_cast<const std::uint8_t*>(pose->getChannel<QVP::Vector3>(0, 0));
    auto* const quat = reinterpret_cast<const std::uint8_t*>(pose->getChannel<QVP::Quat>(1, 0));
    const std::size_t posStride = reinterpret_cast<const std::uint8_t*>(pose->getChannel<QVP::Vector3>(0, 1)) - pos;
    const std::size_t quatStride = reinterpret_cast<const std::uint8_t*>(pose->getChannel<QVP::Quat>(1, 1)) - quat;
    const std::uint8_t* const writes = mJointWrites.data();
    const float scale = mScale;
    for (std::uint32_t i = 0; i < mapped; ++i) {
        const std::uint8_t how = writes[i];
        if (!(how & kJointWritten)) continue;
        const auto* p = reinterpret_cast<const QVP::Vector3*>(pos + i * posStride);
        const auto* q = reinterpret_cast<const QVP::Quat*>(quat + i * quatStride);
        gfx::TVec3f at{p->x, p->y, p->z};
        gfx::TQuatf rot{q->x, q->y, q->z, q->w};
        // Only joints directly under the root are turned into scene axes; deeper ones inherit the
        // turn from their parents, and turning them too would apply it again. The position (1, 2,
        // 3) becomes (1, -3, 2), the same quarter turn as kToScene.
        if (how & kJointUnderRoot) {
            rot = Normalised(Mul(kToScene, rot));
            at = gfx::TVec3f{p->x, -p->z, p->y};
        }
        // The scale applies to the position alone: at 0.01 an offset of 100 becomes 1, and the
        // rotation is unchanged.
        map[i]->SetLocal(gfx::TVec3f{at.x * scale, at.y * scale, at.z * scale}, rot);
    }
    mOutputWritten = true;
}

void CStateMachine::GetRootDisplacement(GMat3x4<float>& out) const
{
    // The identity is set first, so a machine without a network, or one playing snapshots, reports
    // no movement.
    out = GMat3x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    if (!mNetwork || mSnapshotMode == ePlaying) return;
    const QVP::Vector3 t = mNetwork->getTranslationChange();
    const QVP::Quat change = mNetwork->getOrientationChange();
    // The change is a rotation within character space, so it is wrapped from both sides, unlike
    // the joints under the root, which are turned from the left only. A turn about the character's
    // Y axis comes out as the same turn about the scene's Z axis.
    const gfx::TQuatf q =
        Normalised(Mul(Mul(kToScene, gfx::TQuatf{change.x, change.y, change.z, change.w}), kFromScene));
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // Standard matrix of a unit quaternion for column vectors, which is why q is normalised first.
    // A quarter turn about Z gives out(0, 1) = -1 and out(1, 0) = 1.
    out(0, 0) = 1 - 2 * (y * y + z * z);
    out(0, 1) = 2 * (x * y - z * w);
    out(0, 2) = 2 * (x * z + y * w);
    out(1, 0) = 2 * (x * y + z * w);
    out(1, 1) = 1 - 2 * (x * x + z * z);
    out(1, 2) = 2 * (y * z - x * w);
    out(2, 0) = 2 * (x * z - y * w);
    out(2, 1) = 2 * (y * z + x * w);
    out(2, 2) = 1 - 2 * (x * x + y * y);
    // The last column takes the translation with the same axis change and scale as the pose, so
    // root motion and joints agree. With mScale 2, (1, 0, 3) becomes (2, -6, 0).
    out(0, 3) = mScale * t.x;
    out(1, 3) = -mScale * t.z;
    out(2, 3) = mScale * t.y;
}

} // namespace qor
