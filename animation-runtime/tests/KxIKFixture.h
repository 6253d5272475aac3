// A fixture for the IK tasks: a rig built from a parent table, poses of it,
// the rig, set-up and chain attributes as task inputs, and forward
// kinematics in character space (the frame of joint 0) to check the solves.
#pragma once

#include "KxTaskFixture.h"

#include "kxAttribDataIK.h"
#include "kxIKMath.h"
#include "kxIKPose.h"
#include "kxIKTasks.h"
#include "kxRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kxtest {

using KX::ik::operator+;
using KX::ik::operator-;
using KX::ik::operator*;

using QVP::Quat;
using QVP::Vector3;

inline Quat axisAngle(const Vector3& axis, float angle)
{
    // A quaternion holds the half angle: a quarter turn about y gives s = 0.7071 and the result
    // (0, 0.7071, 0, 0.7071).
    const float s = std::sin(angle * 0.5f);
    const Vector3 n = KX::ik::normalisedOr(axis, KX::ik::xAxis());
    return Quat(n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f));
}

// Same rotation (either sign) within tol.
inline bool sameRotation(const Quat& a, const Quat& b, float tol)
{
    // For unit quaternions the dot product is the cosine of half the angle between them, and q and
    // -q are the same rotation, hence the outer fabs. So tol is not an angle: 1e-4 accepts
    // rotations about 1.6 degrees apart.
    return std::fabs(std::fabs(a.dot(b)) - 1.0f) < tol;
}

// The tolerance holds for each axis by itself, and a NaN component makes the result false.
inline bool near3(const Vector3& a, const Vector3& b, float tol)
{
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// Position and rotation are relative to the parent joint. The parent of entry 0 is not read by
// buildRig.
struct TJoint {
    uint32_t parent;
    Vector3 pos;
    Quat rot;
};

// Call buildRig before the other helpers: pose() without arguments reads mJoints, rigIn needs
// mRigAttrib, and charPos and charRot walk the parents in mRig.
class IKFixture : public TaskFixture {
protected:
    // Joint 0 is the character root (no parent).
    void buildRig(const std::vector<TJoint>& joints)
    {
        mJoints = joints;
        mNames.clear();
        std::vector<uint32_t> parents;
        for (size_t i = 0; i < joints.size(); ++i) {
            mNames.push_back("j" + std::to_string(i));
            parents.push_back(i == 0 ? KX::AnimRigDef::kNoParent : joints[i].parent);
        }
        // The pointers are taken only once mNames is full, because a push_back that grows it can
        // move the strings and leave earlier c_str() results dangling.
        std::vector<const char*> names;
        for (const std::string& s : mNames)
            names.push_back(s.c_str());
        const uint32_t n = uint32_t(joints.size());
        const QVP::Memory::Format f = KX::AnimRigDef::getMemoryRequirements(n, names.data());
        // The rig is built inside this block, so mRig is never freed by itself and is valid only
        // as long as the block is.
        mRigBlock.assign(nullptr, f.size);
        QVP::Memory::Resource r{mRigBlock.data(), f};
        mRig = KX::AnimRigDef::init(r, n, parents.data(), names.data(), 0, 0);
        // A failed ASSERT leaves buildRig but not the test that called it, which goes on with what
        // has been set so far.
        ASSERT_NE(mRig, nullptr);
        ASSERT_TRUE(KX::Manager::registerObject(mRig, KX::Manager::kAsset_Rig, 91));
        QVP::Memory::Resource ar{mRigAttribBytes, {sizeof(mRigAttribBytes), 16}};
        mRigAttrib = KX::AttribDataRig::init(ar, mRig);
        ASSERT_NE(mRigAttrib, nullptr);
    }

    // The rig's pose as built (or with the given rotations replaced).
    KX::AttribDataTransformBuffer* pose(const std::vector<TJoint>& joints)
    {
        // The count comes from the argument and not from the rig, so pass one entry for each rig
        // joint.
        const uint32_t n = uint32_t(joints.size());
        KX::AttribDataTransformBuffer* a = KX::AttribDataTransformBuffer::createPosQuat(heap(), n);
        QVP::DataBuffer* b = a->getTransformBuffer();
        for (uint32_t j = 0; j < n; ++j) {
            KX::ik::jointPos(b, j) = joints[j].pos;
            KX::ik::jointQuat(b, j) = joints[j].rot;
        }
        b->setAllChannelsUsed();
        b->calculateFullFlag();
        return a;
    }
    KX::AttribDataTransformBuffer* pose() { return pose(mJoints); }

    KX::TaskParameter rigIn() const
    {
        KX::TaskParameter p{};
        p.m_attribDataHandle = {mRigAttrib, KX::AttribDataRig::getMemoryRequirements()};
        // No task produces this input, so it is marked as met by hand and a task can be run on it
        // directly.
        p.m_taskParamFlags = KX::TaskParameter::kInput | KX::TaskParameter::kDependencyMet;
        return p;
    }
    template <typename T> T* make()
    {
        return place<T>(sizeof(T), [](QVP::Memory::Resource& r) { return T::init(r, 0); });
    }

    // Calls the task function at once, without going through a queue. The parameters must be in
    // the order in which fn reads them.
    uint32_t run(KX::Dispatcher::TaskFn fn, Params& params)
    {
        KX::Dispatcher::TaskParameters tp{params.data(), uint32_t(params.size()), mDispatcher};
        return fn(&tp);
    }

    static Vector3 posOf(QVP::DataBuffer* b, uint32_t j) { return KX::ik::jointPos(b, j); }
    static Quat quatOf(QVP::DataBuffer* b, uint32_t j) { return KX::ik::jointQuat(b, j); }

    // Character-space position and rotation of joint j (joint 0 not applied).
    Vector3 charPos(QVP::DataBuffer* b, uint32_t j, const Vector3& local = Vector3(0, 0, 0)) const
    {
        // Carries the point up one parent at a time and stops before joint 0, so j must be a joint
        // below it. With joints 1 and 2 each at (0, 1, 0) and joint 1 turned 90 degrees about z,
        // joint 2 starts as (0, 1, 0), turns to (-1, 0, 0) and ends at (-1, 1, 0).
        Vector3 p = KX::ik::rotate(quatOf(b, j), local) + posOf(b, j);
        for (uint32_t k = mRig->getParentBoneIndex(j); k != 0; k = mRig->getParentBoneIndex(k))
            p = KX::ik::rotate(quatOf(b, k), p) + posOf(b, k);
        return p;
    }
    Quat charRot(QVP::DataBuffer* b, uint32_t j) const
    {
        Quat q = quatOf(b, j);
        // Each parent multiplies from the left, so the child's rotation applies first, in step
        // with charPos.
        for (uint32_t k = mRig->getParentBoneIndex(j); k != 0; k = mRig->getParentBoneIndex(k))
            q = quatOf(b, k) * q;
        return q;
    }

    // Whether joint j's position and rotation are bit for bit the same.
    static bool sameBits(QVP::DataBuffer* a, QVP::DataBuffer* b, uint32_t j)
    {
        const Vector3 pa = posOf(a, j), pb = posOf(b, j);
        const Quat qa = quatOf(a, j), qb = quatOf(b, j);
        // Twelve bytes cover x, y and z and leave out whatever follows them in a Vector3.
        // Comparing bits is stricter than ==: 0 and -0 count as different.
        return std::memcmp(&pa, &pb, 12) == 0 && std::memcmp(&qa, &qb, 16) == 0;
    }

    std::vector<TJoint> mJoints;
    std::vector<std::string> mNames;
    AlignedBlock mRigBlock;
    KX::AnimRigDef* mRig = nullptr;
    // Storage for mRigAttrib, which init places here, so it needs no release.
    alignas(16) uint8_t mRigAttribBytes[64];
    KX::AttribDataRig* mRigAttrib = nullptr;
};

} // namespace kxtest
