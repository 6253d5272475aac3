// The animation runtime's IK solves against hand-written glm solves of the
// same geometry, per call: a two-bone leg, a four-joint head look and a held
// foot lock, each on a 20-joint rig with the pose copied to an output as the
// tasks do. And the fast rotation blend the solves share against glm::slerp
// and Eigen's Quaternion::slerp, with "max_err": the largest angle (radians)
// between each one's result and the exact spherical interpolation in double
// precision over a sweep of rotation pairs and weights, measured outside the
// timing.
#include "QVFastHeapAllocator.h"
#include "QVVector3.h"
#include "kxAttribDataEvents.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxAttribRegistration.h"
#include "kxDispatcher.h"
#include "kxEventTrackCurve.h"
#include "kxIKMath.h"
#include "kxIKTasks.h"
#include "kxManager.h"
#include "kxRig.h"

#include "BenchRequire.h"

#include <benchmark/benchmark.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#ifdef QOR_HAVE_EIGEN
#include <Eigen/Geometry>
#endif

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using QVP::Quat;
using QVP::Vector3;

// Sizes the parent table and the pose arrays of both sides. In the table a parent has a lower
// index than its child, so a walk upward ends at joint 0.
constexpr uint32_t kJoints = 20;
// 0 root, 1 pelvis, 2 hip, 3 knee, 4 ankle, 5 ball, 6 toe, 7 spine, 8 chest,
// 9 neck, 10 head, then arms and the other leg.
const uint32_t kParents[kJoints] = {0xFFFFFFFF, 0, 1, 2, 3, 4, 5, 1, 7, 8, 9, 8, 11, 12, 8, 14, 15, 1, 17, 18};

// The axis need not be a unit vector, since dividing the half-angle sine by its length normalises
// it, but it must not be zero. Axis (1, 0, 0) with angle -0.4 gives about (-0.199, 0, 0, 0.980).
Quat axisAngle(float x, float y, float z, float a)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    const float s = std::sin(a * 0.5f) / l;
    return Quat(x * s, y * s, z * s, std::cos(a * 0.5f));
}

// The one source of the pose for both sides: TKalvex copies it into a transform buffer and glmPose
// into glm types, so a change here keeps the solves comparable.
struct TPoseData {
    Vector3 pos[kJoints];
    Quat rot[kJoints];
    TPoseData()
    {
        // Joints first get offsets and rotations that vary with the index. Joint 7, for example,
        // gets position (0.05, 0.2, 0.07) and a turn of 0.2 about (0.3, 1, 0.6). The lines after
        // the loop then overwrite the leg.
        for (uint32_t j = 0; j < kJoints; ++j) {
            pos[j] = Vector3(0.05f * float(j % 3), 0.2f, 0.01f * float(j));
            rot[j] = axisAngle(0.3f, 1.0f, 0.2f * float(j % 4), 0.1f * float(j % 5));
        }
        pos[1] = Vector3(0, 1, 0);
        pos[2] = Vector3(0.1f, 0, 0);
        // Hip -0.4, knee 0.8 and ankle -0.4 about the same axis cancel out, so the foot keeps the
        // pelvis orientation while the knee is bent. With two bones of 0.45 the ankle hangs 2 *
        // 0.45 * cos(0.4), about 0.83, below the hip.
        rot[2] = axisAngle(1, 0, 0, -0.4f);
        pos[3] = Vector3(0, -0.45f, 0);
        rot[3] = axisAngle(1, 0, 0, 0.8f);
        pos[4] = Vector3(0, -0.45f, 0);
        rot[4] = axisAngle(1, 0, 0, -0.4f);
        pos[5] = Vector3(0, -0.05f, 0.12f);
        pos[6] = Vector3(0, 0, 0.06f);
    }
};

// The runtime with a registered rig, a dispatcher on a temporary heap and the
// task inputs of each solve.
struct TKalvex {
    TKalvex()
    {
        // The calls that start the library sit inside the check, so the check has to evaluate its
        // argument. They come before the dispatcher, rig and pose are created.
        BenchRequire(KX::Manager::initKalvexLib(nullptr, nullptr, nullptr) && KX::registerAttribDatas(), "runtime");
        dispatcher = KX::DispatcherBasic::createAndInit();
        const QVP::Memory::Format f = QVP::FastHeapAllocator::getMemoryRequirements(kHeap);
        // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up:
        // 1000 bytes at alignment 128 become 1127 / 128 * 128 = 1024.
        heapBlock = std::aligned_alloc(f.alignment, (f.size + f.alignment - 1) / f.alignment * f.alignment);
        temp = QVP::FastHeapAllocator::init(heapBlock, f.size, kHeap);
        BenchRequire(dispatcher && temp, "dispatcher");
        // Both allocators are the same temporary heap, so one reset after a task call drops what
        // the task took from either of them.
        dispatcher->setTempMemoryAllocator(temp);
        dispatcher->setPersistentMemoryAllocator(temp);
        std::vector<std::string> names;
        std::vector<const char*> ptrs;
        for (uint32_t j = 0; j < kJoints; ++j) names.push_back("j" + std::to_string(j));
        // The pointers are taken only once names is full. A push_back that reallocates would move
        // the strings and leave earlier pointers dangling.
        for (const std::string& s : names) ptrs.push_back(s.c_str());
        QVP::Memory::Resource rr{rigBlock, QVP::Memory::Format(sizeof(rigBlock), 128)};
        rig = KX::AnimRigDef::init(rr, kJoints, kParents, ptrs.data(), 0, 0);
        BenchRequire(rig && KX::Manager::registerObject(rig, KX::Manager::kAsset_Rig, 5), "rig");
        QVP::Memory::Resource ar{rigAttribBytes, QVP::Memory::Format(sizeof(rigAttribBytes), 16)};
        rigAttrib = KX::AttribDataRig::init(ar, rig);
        pose = KX::AttribDataTransformBuffer::createPosQuat(&persistent, kJoints);
        BenchRequire(rigAttrib && pose, "pose");
        TPoseData d;
        // Channel 0 holds positions and channel 1 rotations, indexed by joint.
        for (uint32_t j = 0; j < kJoints; ++j) {
            *pose->getTransformBuffer()->getChannel<Vector3>(0, j) = d.pos[j];
            *pose->getTransformBuffer()->getChannel<Quat>(1, j) = d.rot[j];
        }
        pose->getTransformBuffer()->setAllChannelsUsed();
    }
    // Builds a T in place in 16-byte aligned memory from the persistent heap, so the reset of the
    // temporary heap after each call leaves it intact. Only sizeof(T) bytes are reserved, so it
    // suits types whose init needs no trailing data.
    template <typename T> T* make()
    {
        void* b = persistent.memAlloc(sizeof(T), 16);
        QVP::Memory::Resource r{static_cast<uint8_t*>(b), QVP::Memory::Format(sizeof(T), 16)};
        return T::init(r, 0);
    }
    // The tasks are called directly, with no scheduling to satisfy their inputs, so the dependency
    // is marked as met here. A null argument makes an input slot that carries no data.
    static KX::TaskParameter in(KX::AttribData* a)
    {
        KX::TaskParameter p{};
        p.m_taskParamFlags = KX::TaskParameter::kInput | KX::TaskParameter::kDependencyMet;
        p.m_attribDataHandle.m_attribData = a;
        return p;
    }
    // Addresses the output as the given semantic of node 1 at frame 0. The fields not set stay
    // zero through the value initialisation.
    static KX::TaskParameter out(uint16_t semantic)
    {
        KX::TaskParameter p{};
        p.m_attribAddress = {1, 0xFFFF, semantic, 0xFFFF, 0};
        p.m_taskParamFlags = KX::TaskParameter::kOutput;
        return p;
    }

    static constexpr uint32_t kHeap = 1u << 20;
    // Holds the pose, setups, chains and targets, which must outlive the resets of temp.
    QVP::HeapAllocator persistent;
    KX::DispatcherBasic* dispatcher = nullptr;
    void* heapBlock = nullptr;
    QVP::FastHeapAllocator* temp = nullptr;
    // The alignment has to match the 128 given in the Format passed to AnimRigDef::init.
    alignas(128) uint8_t rigBlock[8192] = {};
    alignas(16) uint8_t rigAttribBytes[64] = {};
    KX::AnimRigDef* rig = nullptr;
    KX::AttribDataRig* rigAttrib = nullptr;
    KX::AttribDataTransformBuffer* pose = nullptr;
};

// The static is built on the first call, so the runtime starts with the first solve that needs it
// and is shared by the later ones. The glm solves never touch it.
TKalvex& kalvex()
{
    static TKalvex k;
    return k;
}

// ---------------------------------------------------------------- glm peers

struct TGlmPose {
    glm::vec3 pos[kJoints];
    glm::quat rot[kJoints];
};

TGlmPose glmPose()
{
    TPoseData d;
    TGlmPose g;
    for (uint32_t j = 0; j < kJoints; ++j) {
        g.pos[j] = glm::vec3(d.pos[j].x, d.pos[j].y, d.pos[j].z);
        // The glm constructor takes w first, while Quat is built as x, y, z, w.
        g.rot[j] = glm::quat(d.rot[j].w, d.rot[j].x, d.rot[j].y, d.rot[j].z);
    }
    return g;
}

// Rotation and position of joint's parent frame in character space.
void glmParentFrame(const TGlmPose& p, uint32_t joint, glm::mat3& M, glm::vec3& origin)
{
    // Walks from the joint's parent up to the child of joint 0, turning what is gathered so far by
    // each ancestor and adding that ancestor's offset. Origin ends as the joint's own position and
    // M as its parent's rotation, both without joint 0's pose. For joint 4 the walk visits 3, 2
    // and 1. The joint must not be 0, whose parent entry lies far outside the table.
    M = glm::mat3(1.0f);
    origin = p.pos[joint];
    for (uint32_t j = kParents[joint]; j != 0; j = kParents[j]) {
        const glm::mat3 R = glm::mat3_cast(p.rot[j]);
        origin = R * origin + p.pos[j];
        M = R * M;
    }
}

// Two-bone solve by the law of cosines, keeping the end joint's orientation.
void glmTwoBone(TGlmPose& p, uint32_t root, uint32_t mid, uint32_t end, const glm::vec3& target, const glm::vec3& hinge,
                float weight, const glm::mat3& M, const glm::vec3& origin)
{
    // The solve runs in the root joint's parent frame. M is a pure rotation, so its transpose is
    // its inverse.
    const glm::vec3 d = glm::transpose(M) * (target - origin);
    const glm::quat qr = p.rot[root], qm = p.rot[mid], qe = p.rot[end];
    // a runs from root to mid and b from mid to end, both in the root's parent frame. The hinge is
    // given in the root joint's own frame, so qr carries it into the same frame.
    const glm::vec3 a = qr * p.pos[mid];
    const glm::vec3 b = (qr * qm) * p.pos[end];
    const glm::vec3 h = glm::normalize(qr * hinge);
    const float la = glm::length(a), lb = glm::length(b);
    // Limits the distance to what the two bones can span, so an unreachable target yields a
    // straight or fully folded limb. Two bones of 0.45 give the range 0 to 0.9.
    const float dist = glm::clamp(glm::length(d), std::fabs(la - lb), la + lb);
    // Interior angle at the mid joint by the law of cosines; the clamp keeps rounding from pushing
    // the cosine outside acos's domain. For the leg at distance 0.74 it is about 1.92.
    const float inner = std::acos(glm::clamp((la * la + lb * lb - dist * dist) / (2 * la * lb), -1.0f, 1.0f));
    // The present bend as a signed angle from a to b about the hinge, 0 for a straight limb and
    // 0.8 for the pose's knee. The wanted bend is pi - 1.92 = 1.22, so qh adds about 0.42.
    const float now = std::atan2(glm::dot(h, glm::cross(a, b)), glm::dot(a, b));
    const glm::quat qh = glm::angleAxis((glm::pi<float>() - inner) - now, h);
    // qh acts in the root's parent frame. Wrapping it in qr and its conjugate expresses the turn
    // in the root's own frame, where the mid joint's rotation lives.
    const glm::quat qm1 = glm::conjugate(qr) * qh * qr * qm;
    // With the bend applied, a + qh * b has the clamped length, so one shortest-arc swing of the
    // root puts the end on the target, or on the line to it when out of reach.
    const glm::quat qd = glm::rotation(glm::normalize(a + qh * b), glm::normalize(d));
    const glm::quat qr1 = qd * qr;
    // Cancels the new root and mid rotations and puts back the end's old orientation, qr * qm *
    // qe, so bending the leg does not tilt the foot.
    const glm::quat qe1 = glm::inverse(qr1 * qm1) * (qr * qm * qe);
    // The blend is made per joint from the rotations saved above. At weight 1, as passed here, it
    // lands on the solved pose but still costs three slerps.
    p.rot[root] = glm::normalize(glm::slerp(qr, qr1, weight));
    p.rot[mid] = glm::normalize(glm::slerp(qm, qm1, weight));
    p.rot[end] = glm::normalize(glm::slerp(qe, qe1, weight));
}

// About 0.74 from the hip, inside the leg's reach of 0.9, so the solve has a true bend to find and
// the distance clamp stays idle.
const glm::vec3 kLegTarget(0.25f, 0.35f, 0.3f);

void BM_IKTwoBone_Kalvex(benchmark::State& state)
{
    TKalvex& k = kalvex();
    auto* setup = k.make<KX::AttribDataTwoBoneIKSetup>();
    setup->m_midJointRotationAxis = Vector3(1, 0, 0);
    auto* chain = k.make<KX::AttribDataTwoBoneIKChain>();
    // Only the end joint is named. The glm solve names 2, 3 and 4 itself, which are joint 4 and
    // its two ancestors in the parent table.
    chain->m_endJointIndex = 4;
    auto* target = KX::AttribDataVector3::create(&k.persistent, Vector3(kLegTarget.x, kLegTarget.y, kLegTarget.z), 0);
    // The slots are positional: pose 0, target 2, setup 7, chain 8, rig 9 and output 10. The count
    // of 11 in the loop has to match this array.
    KX::TaskParameter p[11] = {k.in(k.pose),
                               k.in(nullptr),
                               k.in(target),
                               k.in(nullptr),
                               k.in(nullptr),
                               k.in(nullptr),
                               k.in(nullptr),
                               k.in(setup),
                               k.in(chain),
                               k.in(k.rigAttrib),
                               k.out(KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
    for (auto _ : state) {
        KX::Dispatcher::TaskParameters tp{p, 11, k.dispatcher};
        benchmark::DoNotOptimize(KX::TaskTwoBoneIKTransforms(&tp));
        // Must follow each call, or the outputs would pile up until the 1 MiB heap is full. It is
        // part of the measured time.
        k.temp->reset();
    }
}

void BM_IKTwoBone_Glm(benchmark::State& state)
{
    const TGlmPose in = glmPose();
    TGlmPose out;
    for (auto _ : state) {
        // Starts again from the unsolved pose; without the copy later iterations would solve a leg
        // already on its target.
        out = in;
        glm::mat3 M;
        glm::vec3 origin;
        glmParentFrame(out, 2, M, origin);
        glmTwoBone(out, 2, 3, 4, kLegTarget, glm::vec3(1, 0, 0), 1.0f, M, origin);
        benchmark::DoNotOptimize(out);
    }
}

const glm::vec3 kLookTarget(1.5f, 2.0f, 3.0f);

void BM_IKHeadLook4_Kalvex(benchmark::State& state)
{
    TKalvex& k = kalvex();
    auto* setup = k.make<KX::AttribDataHeadLookSetup>();
    setup->m_pointingVector = Vector3(0, 0, 1);
    // The pointing vector, this bias and the joints 7 to 10 must equal the constants in the glm
    // version, or the two rows time different work.
    setup->m_bias = 0.2f;
    auto* chain = k.make<KX::AttribDataHeadLookChain>();
    chain->m_endJointIndex = 10;
    chain->m_rootJointIndex = 7;
    auto* target =
        KX::AttribDataVector3::create(&k.persistent, Vector3(kLookTarget.x, kLookTarget.y, kLookTarget.z), 0);
    KX::TaskParameter p[8] = {
        k.in(k.pose), k.in(nullptr), k.in(nullptr),     k.in(target),
        k.in(chain),  k.in(setup),   k.in(k.rigAttrib), k.out(KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
    for (auto _ : state) {
        KX::Dispatcher::TaskParameters tp{p, 8, k.dispatcher};
        benchmark::DoNotOptimize(KX::TaskHeadLookTransforms(&tp));
        k.temp->reset();
    }
}

// The same pass by hand: each joint turns by its share of the rotation that
// carries the point of the line of sight as far from the joint as the target
// onto the target, which puts the line through the target.
void BM_IKHeadLook4_Glm(benchmark::State& state)
{
    const TGlmPose in = glmPose();
    TGlmPose out;
    const uint32_t chain[4] = {7, 8, 9, 10};
    const float bias = 0.2f;
    for (auto _ : state) {
        out = in;
        glm::mat3 M;
        glm::vec3 origin;
        glmParentFrame(out, 7, M, origin);
        origin -= out.pos[7];
        glm::vec3 t = glm::transpose(M) * (kLookTarget - origin);
        // Gathers the end joint's position E and orientation Re in the frame of joint 7's parent,
        // going from joint 10 down to 7.
        glm::vec3 E(0.0f);
        glm::mat3 Re(1.0f);
        for (int k = 3; k >= 0; --k) {
            const glm::mat3 R = glm::mat3_cast(out.rot[chain[k]]);
            E = R * E + out.pos[chain[k]];
            Re = R * Re;
        }
        glm::quat work[4];
        float remaining = 1.0f;
        for (int j = 0; j < 4; ++j) {
            const glm::mat3 R = glm::mat3_cast(out.rot[chain[j]]);
            const glm::mat3 Rt = glm::transpose(R);
            // Each pass moves the target, the end position and the end orientation from the
            // parent's frame into the joint's own, where the joint sits at the origin.
            const glm::vec3 T = Rt * (t - out.pos[chain[j]]);
            const glm::vec3 Ej = Rt * (E - out.pos[chain[j]]);
            Re = Rt * Re;
            const glm::vec3 sight = glm::normalize(Re * glm::vec3(0, 0, 1));
            // Solves |Ej + s * sight| = |T| for the forward root s. With Ej = (0, 3, 0), sight =
            // (0, 0, 1) and |T| = 5, es is 0, disc is 16 and P is (0, 3, 4), of length 5. A
            // negative disc means no point of the line is that far away, and the sight direction
            // itself is used.
            const float es = glm::dot(Ej, sight);
            const float disc = es * es - glm::dot(Ej, Ej) + glm::dot(T, T);
            const glm::vec3 P = disc >= 0.0f ? Ej + sight * (std::sqrt(disc) - es) : sight;
            const glm::quat q = glm::rotation(glm::normalize(P), glm::normalize(T));
            float f = 1.0f;
            if (j < 3) {
                // Shares grow along the chain: with bias 0.2 they are 0.2, 0.233 and 0.267,
                // leaving 0.3 for the last joint. Since q is the whole rotation still missing at
                // this joint, the share is divided by what remains, giving f = 0.2, 0.292, 0.471
                // and finally 1.
                const float w = (1.0f - bias + 2.0f * bias * float(j) / 3.0f) / 4.0f;
                f = w / remaining;
                remaining -= w;
            }
            const glm::quat qp = glm::slerp(glm::quat(1, 0, 0, 0), q, f);
            work[j] = out.rot[chain[j]] * qp;
            // The joint has turned by qp, so the target turns the other way in its frame. Ej and
            // Re need no such change, because the rest of the chain turns with the joint.
            t = glm::transpose(glm::mat3_cast(qp)) * T;
            E = Ej;
        }
        for (int j = 0; j < 4; ++j) out.rot[chain[j]] = glm::normalize(glm::slerp(out.rot[chain[j]], work[j], 1.0f));
        benchmark::DoNotOptimize(out);
    }
}

void BM_IKFootLock_Kalvex(benchmark::State& state)
{
    TKalvex& k = kalvex();
    auto* setup = k.make<KX::AttribDataLockFootSetup>();
    setup->m_kneeRotationAxis = Vector3(1, 0, 0);
    setup->m_kneeAxisScale = 1.0f;
    setup->m_straightestLegFactor = 1.0f;
    setup->m_upAxisFlags = 2;
    setup->m_catchUpSpeedFactor = 0.5f;
    setup->m_defaultBlendWeight = 1.0f;
    auto* chain = k.make<KX::AttribDataLockFootChain>();
    chain->m_hipIndex = 2;
    chain->m_kneeIndex = 3;
    chain->m_ankleIndex = 4;
    // Has to equal the 7 in the sampled curve event added below, which is how that event counts as
    // this foot's footfall.
    chain->m_footfallEventID = 7;
    // Last frame's state: held, in a footfall, the character moved on.
    auto* prev =
        static_cast<KX::AttribDataLockFootState*>(KX::AttribDataLockFootState::create(&k.persistent, 0).m_attribData);
    prev->m_footFree = 0;
    prev->m_inFootfall = 1;
    prev->m_lockedFootPosition = Vector3(0.1f, 0.25f, 0.2f);
    prev->m_accumulatedTrajectory.m_pos = Vector3(0, 0, 0.1f);
    auto* events = KX::AttribDataSampledEvents::create(&k.persistent, 0, 2, 0);
    BenchRequire(events && events->getCurveBuffer()->addSample(KX::SampledCurveEvent{1, 0, 7, 1.0f, 1.0f}), "events");
    auto* delta =
        KX::AttribDataTrajectoryDeltaTransform::create(&k.persistent, Quat::identity(), Vector3(0, 0, 0.05f), 0);
    auto* time = KX::AttribDataUpdatePlaybackPos::create(&k.persistent, false, false, 1.0f / 30.0f, 0);
    // The previous state goes in at slot 10 and the new one comes out at slot 9. The new one is
    // dropped by the reset, so each iteration solves the same frame from prev.
    KX::TaskParameter p[12] = {k.in(k.pose),      k.in(delta),
                               k.in(nullptr),     k.in(nullptr),
                               k.in(setup),       k.in(chain),
                               k.in(k.rigAttrib), k.in(events),
                               k.in(time),        k.out(KX::ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE),
                               k.in(prev),        k.out(KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER)};
    for (auto _ : state) {
        KX::Dispatcher::TaskParameters tp{p, 12, k.dispatcher};
        benchmark::DoNotOptimize(KX::TaskLockFootTransforms(&tp));
        k.temp->reset();
    }
}

void BM_IKFootLock_Glm(benchmark::State& state)
{
    const TGlmPose in = glmPose();
    TGlmPose out;
    const float footfall[2] = {0.4f, 1.0f};
    // Lives across iterations but is only multiplied by the identity, so the accumulated
    // trajectory stays without rotation.
    glm::quat Tq(1, 0, 0, 0);
    for (auto _ : state) {
        out = in;
        // Footfall from the sampled curve, the trajectory accumulated in the
        // lock frame, the held position kept.
        float f = 0.0f;
        for (float v : footfall) f = std::max(f, v);
        glm::vec3 Tp(0, 0, 0.1f);
        Tp += Tq * glm::vec3(0, 0, 0.05f);
        Tq = glm::normalize(Tq * glm::quat(1, 0, 0, 0));
        glm::vec3 locked(0.1f, 0.25f, 0.2f);
        glm::mat3 M;
        glm::vec3 hip;
        glmParentFrame(out, 2, M, hip);
        // Carries the parent frame and the hip into the lock frame by the accumulated trajectory,
        // here a shift of 0.1 + 0.05 = 0.15 along z, so they can be compared with the held
        // position.
        M = glm::mat3_cast(Tq) * M;
        hip = Tq * hip + Tp;
        const glm::mat3 Rk = M * glm::mat3_cast(out.rot[2]) * glm::mat3_cast(out.rot[3]);
        const glm::vec3 ankle = hip + M * (out.rot[2] * out.pos[3]) + Rk * out.pos[4];
        // The footfall value is 1, so the height comes from the animated ankle, about 0.17 in
        // place of 0.25, while x and z stay held.
        if (f > 0.0f && f <= 1.0f) locked.y = ankle.y;
        glmTwoBone(out, 2, 3, 4, locked, glm::vec3(1, 0, 0), 1.0f, M, hip);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(locked);
    }
}

// ---------------------------------------------------------------- blends

struct TBlendCase {
    Quat q0, q1;
    float t;
};

std::vector<TBlendCase> blendCases()
{
    std::vector<TBlendCase> v;
    // The moduli 7, 13, 5 and 17 share no factor, so axes, angles and weights keep meeting in new
    // combinations. The weight runs from 0 to 1 with both ends included, and the second angle
    // grows to 3.07, just short of a half turn. Case 20 blends angles 0.7 and 0.06 at weight
    // 0.1875.
    for (int i = 0; i < 1024; ++i) {
        const float a = 0.003f * float(i);
        v.push_back({axisAngle(1, 0.2f * float(i % 7), 0.5f, 0.1f * float(i % 13)),
                     axisAngle(0.3f, 1, 0.1f * float(i % 5), a), float(i % 17) / 16.0f});
    }
    return v;
}

// The exact interpolation in double precision.
void exactSlerp(const TBlendCase& c, double out[4])
{
    double a[4] = {c.q0.x, c.q0.y, c.q0.z, c.q0.w}, b[4] = {c.q1.x, c.q1.y, c.q1.z, c.q1.w};
    double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // A quaternion and its negative are the same rotation; flipping one when the dot product is
    // negative takes the shorter arc.
    if (d < 0) {
        for (double& x : b) x = -x;
        d = -d;
    }
    const double th = std::acos(std::min(d, 1.0));
    const double s = std::sin(th);
    // For nearly equal rotations the sine vanishes and the quotient would become 0 / 0, so the
    // weights fall back to linear ones.
    const double w0 = s < 1e-12 ? 1 - c.t : std::sin((1 - c.t) * th) / s;
    const double w1 = s < 1e-12 ? c.t : std::sin(c.t * th) / s;
    double n = 0;
    for (int i = 0; i < 4; ++i) {
        out[i] = w0 * a[i] + w1 * b[i];
        n += out[i] * out[i];
    }
    for (int i = 0; i < 4; ++i) out[i] /= std::sqrt(n);
}

template <typename F> double maxAngleError(F blend)
{
    double worst = 0;
    // The cases are generated afresh but are the same each time, so the error covers exactly the
    // pairs that were timed.
    for (const TBlendCase& c : blendCases()) {
        double e[4];
        exactSlerp(c, e);
        float r[4];
        blend(c, r);
        // Twice the distance of the unit quaternions (the nearer sign): the
        // rotation angle between them for small errors, without the arc
        // cosine's loss of precision near 1.
        double minus = 0, plus = 0;
        // Both signs are measured because a blend may return the negated quaternion, which is the
        // same rotation and must not count as an error.
        for (int i = 0; i < 4; ++i) {
            minus += (e[i] - r[i]) * (e[i] - r[i]);
            plus += (e[i] + r[i]) * (e[i] + r[i]);
        }
        worst = std::max(worst, 2.0 * std::sqrt(std::min(minus, plus)));
    }
    return worst;
}

void kalvexBlend(const TBlendCase& c, float r[4])
{
    const Quat q = KX::ik::blendRotation(c.q0, c.q1, c.t, true);
    r[0] = q.x, r[1] = q.y, r[2] = q.z, r[3] = q.w;
}

void glmBlend(const TBlendCase& c, float r[4])
{
    const glm::quat q = glm::normalize(
        glm::slerp(glm::quat(c.q0.w, c.q0.x, c.q0.y, c.q0.z), glm::quat(c.q1.w, c.q1.x, c.q1.y, c.q1.z), c.t));
    r[0] = q.x, r[1] = q.y, r[2] = q.z, r[3] = q.w;
}

template <typename F> void runBlend(benchmark::State& state, F blend)
{
    const std::vector<TBlendCase> cases = blendCases();
    float r[4];
    for (auto _ : state) {
        for (const TBlendCase& c : cases) {
            blend(c, r);
            benchmark::DoNotOptimize(r);
        }
    }
    // One iteration runs all 1024 cases, so items per second are single blends.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(cases.size()));
    state.counters["max_err"] = maxAngleError(blend);
}

void BM_IKBlend_Kalvex(benchmark::State& state) { runBlend(state, kalvexBlend); }
void BM_IKBlend_Glm(benchmark::State& state) { runBlend(state, glmBlend); }

#ifdef QOR_HAVE_EIGEN
void eigenBlend(const TBlendCase& c, float r[4])
{
    // Eigen's constructor also takes w first, and its slerp is called on the start rotation with
    // the weight before the end rotation.
    const Eigen::Quaternionf a(c.q0.w, c.q0.x, c.q0.y, c.q0.z), b(c.q1.w, c.q1.x, c.q1.y, c.q1.z);
    const Eigen::Quaternionf q = a.slerp(c.t, b).normalized();
    r[0] = q.x(), r[1] = q.y(), r[2] = q.z(), r[3] = q.w();
}
void BM_IKBlend_Eigen(benchmark::State& state) { runBlend(state, eigenBlend); }
BENCHMARK(BM_IKBlend_Eigen);
#endif

BENCHMARK(BM_IKTwoBone_Kalvex);
BENCHMARK(BM_IKTwoBone_Glm);
BENCHMARK(BM_IKHeadLook4_Kalvex);
BENCHMARK(BM_IKHeadLook4_Glm);
BENCHMARK(BM_IKFootLock_Kalvex);
BENCHMARK(BM_IKFootLock_Glm);
BENCHMARK(BM_IKBlend_Kalvex);
BENCHMARK(BM_IKBlend_Glm);

} // namespace

BENCHMARK_MAIN();
