/*
 * Blends pairs of poses channel by channel and turns local bone transforms into accumulated ones.
 * The eight public blends are thin calls to one template, which picks the arithmetic at compile
 * time, writes to a third buffer and marks the channels it filled. Blending may negate rotations
 * in the second source, so that buffer is not read-only. The accumulation functions combine each
 * bone with its parent, either over a whole range in index order or along a single chain between
 * one bone and the root.
 */
#include "kxBlendOps.h"

#include "kxIKMath.h"
#include "kxLanes.h"
#include "kxPoseBuffer.h"
#include "kxRig.h"

#include <algorithm>
#include <cstring>

namespace KX {

namespace {

using QVP::DataBuffer;
using QVP::Quat;
using QVP::Vector3;

// The length test comes first, so hasChannel is not asked about a channel beyond the buffer.
bool usedIn(const DataBuffer* b, uint32_t i) { return i < b->getLength() && b->hasChannel(i); }

using ik::negated;

// Interp moves from source 0 towards source 1. Add turns by a weighted share of source 1's
// rotation on top of source 0.
enum class Rot { Interp, Add };
// Leave keeps source 0's position and ignores that of source 1.
enum class Pos { Interp, Add, Leave };

// The flags of channels i to i + 3 as the low four bits, channel i the
// highest; the array must hold channel i + 3.
uint32_t fourFlags(const QVP::BitArray* a, uint32_t i)
{
    const uint32_t w = i / 32, shift = i % 32;
    // Channel 0 sits in the highest bit of a word. For i = 30 the shift leaves channels 30 and 31
    // on top, and the next word shifted right by 2 places channels 32 and 33 just below them.
    uint32_t v = a->m_data[w] << shift;
    // Up to a shift of 28 all four flags lie in one word. The test keeps the next word, which may
    // not exist, from being read, and also avoids a shift by 32.
    if (shift > 28)
        v |= a->m_data[w + 1] >> (32 - shift);
    return v >> 28;
}

// One channel of an interpolated blend of rotation and position at weight
// w, both sources used: q1 negated in place when it lies across the
// hemisphere from q0.
[[gnu::always_inline]] inline void interpChannel(Vector3& dp, Quat& dq, const Vector3& p0, const Quat& q0,
                                                 const Vector3& p1, Quat& q1, float w)
{
    // A quaternion and its negative are the same rotation, so flipping q1 changes only the path:
    // the blend takes the shorter arc. The dot product has to change sign with it, as fastSlerp is
    // given both.
    float d = q0.dot(q1);
    if (d < 0.0f) {
        q1 = negated(q1);
        d = -d;
    }
    dq = Quat::fastSlerp(q0, q1, w, d);
    dp = Vector3(p0.x + w * (p1.x - p0.x), p0.y + w * (p1.y - p0.y), p0.z + w * (p1.z - p0.z), p0.w);
}

// interpChannel on four neighbouring channels at once, one channel a lane:
// each lane does interpChannel's operations in the same order (the runtime
// builds without contraction or fast math), so every result keeps its bits.
struct InterpLanes {
    // p0 + w (p1 - p0) on x, y and z; w of p0.
    [[gnu::always_inline]] static void position(Vector3* dp, const Vector3* p0, const Vector3* p1, F4 w)
    {
        const F4 a = loadLanes(p0), b = loadLanes(p1);
        const F4 r = a + w * (b - a);
        // Index 7 picks the last lane of a, so the fourth component comes from p0 unblended, as in
        // interpChannel.
        storeLanes(dp, __builtin_shufflevector(r, a, 0, 1, 2, 7));
    }

    // Channels i to i + 3; weights past numWeights weigh 1.
    static void four(Vector3* dp, Quat* dq, const Vector3* p0, const Quat* q0, const Vector3* p1, Quat* q1, uint32_t i,
                     float c, uint32_t numWeights, const float* weights)
    {
        // Lanes start at weight 1 and only those inside the table are replaced: with i = 4 and
        // numWeights = 6, the lanes hold weights 4 and 5, then 1 and 1.
        F4 b = {1.0f, 1.0f, 1.0f, 1.0f};
        if (i < numWeights)
            for (uint32_t k = 0; k < 4; ++k)
                if (i + k < numWeights)
                    b[k] = weights[i + k];
        const F4 t = c * b;
        F4 ax = loadLanes(q0 + i), ay = loadLanes(q0 + i + 1), az = loadLanes(q0 + i + 2), aw = loadLanes(q0 + i + 3);
        F4 bx = loadLanes(q1 + i), by = loadLanes(q1 + i + 1), bz = loadLanes(q1 + i + 2), bw = loadLanes(q1 + i + 3);
        // Turns four quaternions into one vector each of x, y, z and w, so that every lane holds
        // one channel and the dot product below gives four results at once.
        transpose4(ax, ay, az, aw);
        transpose4(bx, by, bz, bw);
        F4 d = ax * bx + ay * by + az * bz + aw * bw;
        // The shorter arc: the second rotation negated across
        // hemispheres, in its buffer as well.
        const auto flip = d < 0.0f;
        // Selected lane by lane, so one channel may flip while its neighbours stay as they are.
        bx = flip ? -bx : bx;
        by = flip ? -by : by;
        bz = flip ? -bz : bz;
        bw = flip ? -bw : bw;
        d = flip ? -d : d;
        F4 w0, w1;
        QVP::fastSlerpWeights(d, t, w0, w1);
        F4 rx = w0 * ax + w1 * bx, ry = w0 * ay + w1 * by, rz = w0 * az + w1 * bz, rw = w0 * aw + w1 * bw;
        // Back to one quaternion per vector before storing.
        transpose4(rx, ry, rz, rw);
        storeLanes(dq + i, rx);
        storeLanes(dq + i + 1, ry);
        storeLanes(dq + i + 2, rz);
        storeLanes(dq + i + 3, rw);
        // The second source is written only when some lane flipped; lanes that did not flip get
        // their own values back.
        if (flip[0] | flip[1] | flip[2] | flip[3]) {
            transpose4(bx, by, bz, bw);
            storeLanes(q1 + i, bx);
            storeLanes(q1 + i + 1, by);
            storeLanes(q1 + i + 2, bz);
            storeLanes(q1 + i + 3, bw);
        }
        // Spreads this channel's own weight over all lanes, since a position fills a whole vector
        // by itself.
        position(dp + i, p0 + i, p1 + i, __builtin_shufflevector(t, t, 0, 0, 0, 0));
        position(dp + i + 1, p0 + i + 1, p1 + i + 1, __builtin_shufflevector(t, t, 1, 1, 1, 1));
        position(dp + i + 2, p0 + i + 2, p1 + i + 2, __builtin_shufflevector(t, t, 2, 2, 2, 2));
        position(dp + i + 3, p0 + i + 3, p1 + i + 3, __builtin_shufflevector(t, t, 3, 3, 3, 3));
    }
};

// The channel walk shared by the eight blends. Feathered forms scale the
// weights as their table gives: interpolated rotation and position by c·b,
// added rotation and position by α·b; interpQuatAddPos adds α·p1 unscaled.
// The kinds are template arguments so each blend's loop carries only its own
// arithmetic.
template <Rot rot, Pos pos>
bool blend(DataBuffer* dst, const DataBuffer* src0, DataBuffer* src1, float alpha, uint32_t numWeights,
           const float* weights)
{
    // The output must be a separate buffer: its flags are cleared before the loop reads the
    // sources' flags, so a shared buffer would lose its channels.
    if (!startsPosQuat(dst) || !startsPosQuat(src0) || !startsPosQuat(src1) || dst == src0 || dst == src1)
        return false;
    if (numWeights != 0 && !weights)
        return false;
    // Only interpolation uses the clamped weight. With alpha 1.5 an interpolating blend stops at
    // source 1, while an adding blend applies 1.5 times the addition.
    const float c = std::clamp(alpha, 0.0f, 1.0f);
    Vector3* dp = posOf(dst);
    Quat* dq = quatOf(dst);
    const Vector3* p0 = posOf(src0);
    const Quat* q0 = quatOf(src0);
    const Vector3* p1 = posOf(src1);
    Quat* q1 = quatOf(src1);
    QVP::BitArray* used = dst->getUsedFlags();
    const QVP::BitArray* used0 = src0->getUsedFlags();
    const QVP::BitArray* used1 = src1->getUsedFlags();
    const uint32_t length = dst->getLength(), length0 = src0->getLength(), length1 = src1->getLength();
    used->clearAll();
    // The output's length decides the range; channels beyond a source's end count as unused in
    // that source.
    for (uint32_t i = 0; i < length; ++i) {
        if constexpr (rot == Rot::Interp && pos == Pos::Interp) {
            // Four channels used in both sources (most of two poses of one
            // rig) blend at once.
            if (i + 4 <= length && i + 4 <= length0 && i + 4 <= length1 && fourFlags(used0, i) == 0xFu &&
                fourFlags(used1, i) == 0xFu) {
                InterpLanes::four(dp, dq, p0, q0, p1, q1, i, c, numWeights, weights);
                for (uint32_t k = 0; k < 4; ++k)
                    used->setBit(i + k);
                // With the loop's own increment this moves on by four channels.
                i += 3;
                continue;
            }
        }
        const bool in0 = i < length0 && used0->isBitSet(i), in1 = i < length1 && used1->isBitSet(i);
        if (in0 && in1) {
            // Channels past the end of the table have weight 1, so a short or absent table leaves
            // them unfeathered.
            const float b = i < numWeights ? weights[i] : 1.0f;
            if constexpr (rot == Rot::Interp && pos == Pos::Interp) {
                interpChannel(dp[i], dq[i], p0[i], q0[i], p1[i], q1[i], c * b);
                used->setBit(i);
                continue;
            } else if constexpr (rot == Rot::Interp) {
                const float wr = c * b;
                float d = q0[i].dot(q1[i]);
                if (d < 0.0f) {
                    q1[i] = negated(q1[i]);
                    d = -d;
                }
                dq[i] = Quat::fastSlerp(q0[i], q1[i], wr, d);
            } else {
                const float wr = alpha * b;
                // The w of q1 is its dot product with the identity, the starting point of the
                // slerp below.
                float d = q1[i].w;
                if (d < 0.0f) {
                    q1[i] = negated(q1[i]);
                    d = -d;
                }
                const Quat r = Quat::fastSlerp(Quat::identity(), q1[i], wr, d);
                // The weighted rotation stands on the left, where a parent stands in
                // accumulateBoneRange, so it acts after q0's own rotation.
                dq[i] = r * q0[i];
            }
            if constexpr (pos == Pos::Interp) {
                const float wp = c * b;
                dp[i] = Vector3(p0[i].x + wp * (p1[i].x - p0[i].x), p0[i].y + wp * (p1[i].y - p0[i].y),
                                p0[i].z + wp * (p1[i].z - p0[i].z), p0[i].w);
            } else if constexpr (pos == Pos::Add) {
                // Feathering does not reach the position when the rotation is interpolated: with
                // alpha 0.5 and a table weight of 0, half of p1 is still added.
                const float wp = rot == Rot::Interp ? alpha : alpha * b;
                dp[i] = Vector3(p0[i].x + wp * p1[i].x, p0[i].y + wp * p1[i].y, p0[i].z + wp * p1[i].z, p0[i].w);
            } else {
                dp[i] = p0[i];
            }
            // Only channels written in this pass are marked; the rest stay cleared and their old
            // contents count for nothing.
            used->setBit(i);
        } else if (in0) {
            // With only source 0 there is nothing to blend, so it is copied whole, whatever the
            // weights.
            dp[i] = p0[i];
            dq[i] = q0[i];
            // A channel used only in source 1 is copied whole when rotations are interpolated.
            // When they are added it stays unused, as there is no base to add to.
            used->setBit(i);
        } else if (in1 && rot == Rot::Interp) {
            dp[i] = p1[i];
            dq[i] = q1[i];
            used->setBit(i);
        }
    }
    return true;
}

} // namespace

// Rotates v by q without building a matrix, using (2w² - 1)v + 2w(q × v) + 2(q · v)q. This holds
// for unit quaternions only. A quarter turn about z, with z and w both about 0.7071, takes (1, 0,
// 0) to (0, 1, 0). The result's w is 0.
Vector3 quatRotate(const Quat& q, const Vector3& v)
{
    const float s = 2.0f * q.w * q.w - 1.0f;
    const float d = 2.0f * (q.x * v.x + q.y * v.y + q.z * v.z);
    const float cx = q.y * v.z - q.z * v.y, cy = q.z * v.x - q.x * v.z, cz = q.x * v.y - q.y * v.x;
    return Vector3(s * v.x + 2.0f * q.w * cx + d * q.x, s * v.y + 2.0f * q.w * cy + d * q.y,
                   s * v.z + 2.0f * q.w * cz + d * q.z, 0.0f);
}

// Here n is the end of the range, not a count: first 1 and n 4 cover bones 1 to 3. Parents that
// come before first must already have their results in out.
void accumulateBoneRange(const AnimRigDef* rig, uint32_t first, uint32_t n, const DataBuffer* local, DataBuffer* out,
                         bool usedOnly)
{
    const Vector3* lp = posOf(local);
    const Quat* lq = quatOf(local);
    Vector3* op = posOf(out);
    Quat* oq = quatOf(out);
    for (uint32_t i = first; i < n; ++i) {
        if (usedOnly && !local->hasChannel(i))
            continue;
        const uint32_t p = rig->getParentBoneIndex(i);
        // Only an earlier bone has its output written already; any other
        // parent (none, or a damaged hierarchy) makes the bone a root.
        if (p >= i) {
            op[i] = lp[i];
            oq[i] = lq[i];
            continue;
        }
        // With the parent at (1, 0, 0) turned a quarter about z, a local offset of (1, 0, 0)
        // becomes (0, 1, 0) and the bone ends at (1, 1, 0).
        const Vector3 r = quatRotate(oq[p], lp[i]);
        op[i] = Vector3(r.x + op[p].x, r.y + op[p].y, r.z + op[p].z, lp[i].w);
        oq[i] = oq[p] * lq[i];
    }
}

bool BlendOpsBase::interpQuatInterpPosPartial(DataBuffer* dst, const DataBuffer* s0, DataBuffer* s1, float a)
{
    // No weight table: with a count of 0 each channel has weight 1 and a null pointer is accepted.
    return blend<Rot::Interp, Pos::Interp>(dst, s0, s1, a, 0, nullptr);
}
bool BlendOpsBase::interpQuatAddPosPartial(DataBuffer* dst, const DataBuffer* s0, DataBuffer* s1, float a)
{
    // The rotation weight is clamped to 0 to 1, but the added position uses a as it is.
    return blend<Rot::Interp, Pos::Add>(dst, s0, s1, a, 0, nullptr);
}
bool BlendOpsBase::addQuatAddPosPartial(DataBuffer* dst, const DataBuffer* s0, DataBuffer* s1, float a)
{
    // Neither part is clamped, so a negative a subtracts the second pose.
    return blend<Rot::Add, Pos::Add>(dst, s0, s1, a, 0, nullptr);
}
bool BlendOpsBase::addQuatLeavePosPartial(DataBuffer* dst, const DataBuffer* s0, DataBuffer* s1, float a)
{
    return blend<Rot::Add, Pos::Leave>(dst, s0, s1, a, 0, nullptr);
}
bool BlendOpsBase::interpQuatInterpPosPartialFeathered(DataBuffer* dst, const DataBuffer* s0, DataBuffer* s1, float a,
                                                       uint32_t n, const float* w)
{
    // The table may be shorter than the pose, but it must not be null unless n is 0.
    return blend<Rot::Interp, Pos::Interp>(dst, s0, s1, a, n, w);
}
bool BlendOpsBase::interpQuatAddPosPartialFeathered(DataBuffer* dst, const DataBuffer* s0, DataBuffer* s1, float a,
                                                    uint32_t n, const float* w)
{
    return blend<Rot::Interp, Pos::Add>(dst, s0, s1, a, n, w);
}
bool BlendOpsBase::addQuatAddPosPartialFeathered(DataBuffer* dst, const DataBuffer* s0, DataBuffer* s1, float a,
                                                 uint32_t n, const float* w)
{
    // Unlike interpQuatAddPosPartialFeathered, the table here scales the added position as well as
    // the rotation.
    return blend<Rot::Add, Pos::Add>(dst, s0, s1, a, n, w);
}
bool BlendOpsBase::addQuatLeavePosPartialFeathered(DataBuffer* dst, const DataBuffer* s0, DataBuffer* s1, float a,
                                                   uint32_t n, const float* w)
{
    return blend<Rot::Add, Pos::Leave>(dst, s0, s1, a, n, w);
}

bool BlendOpsBase::accumulateTransforms(const Vector3& rootPos, const Quat& rootQuat, const DataBuffer* local,
                                        const AnimRigDef* rig, DataBuffer* output)
{
    // An empty output is refused because channel 0 is written unconditionally just below.
    if (!rig || !startsPosQuat(local) || !startsPosQuat(output) || local == output || output->getLength() == 0)
        return false;
    Vector3* op = posOf(output);
    Quat* oq = quatOf(output);
    // Channel 0 takes the given root transform; the local pose's own channel 0 is not applied.
    op[0] = rootPos;
    oq[0] = rootQuat;
    // The shortest of rig and buffers sets the end, so no array is read or written past its
    // length.
    const uint32_t n = std::min({rig->getNumBones(), local->getLength(), output->getLength()});
    // The per-channel flag test is needed only when the local pose is not marked full.
    accumulateBoneRange(rig, 1, n, local, output, !local->isFull());
    QVP::BitArray* ou = output->getUsedFlags();
    const QVP::BitArray* lu = local->getUsedFlags();
    // Copied word by word; where the output has more words than the local buffer, the surplus is
    // cleared.
    for (uint32_t w = 0; w < ou->m_numWords; ++w)
        ou->m_data[w] = w < lu->m_numWords ? lu->m_data[w] : 0u;
    // Comes after the copy, which would otherwise overwrite it with the local buffer's flag.
    output->setChannelUsed(0);
    // Full when every channel but 0 is used in the local buffer.
    bool allUsed = true;
    for (uint32_t i = 1; i < output->getLength() && allUsed; ++i)
        allUsed = output->hasChannel(i);
    output->setFullFlag(allUsed);
    return true;
}

namespace {

// The bones from `bone` up to (not including) its root, child first; 0
// when the bone is outside the rig or buffer or the chain loops.
uint32_t chainToRoot(int bone, const DataBuffer* local, const AnimRigDef* rig, uint32_t* chain, uint32_t capacity,
                     bool& reachedRoot)
{
    const uint32_t n = rig->getNumBones();
    uint32_t count = 0;
    uint32_t b = uint32_t(bone);
    reachedRoot = false;
    // reachedRoot is still false here, which lets callers tell this 0 from the valid 0 of a bone
    // that is itself a root.
    if (bone < 0 || b >= n || b >= local->getLength())
        return 0;
    while (count < capacity) {
        const uint32_t p = rig->getParentBoneIndex(b);
        if (p == AnimRigDef::kNoParent) {
            reachedRoot = true;
            return count;
        }
        if (p >= n || p >= local->getLength())
            return 0;
        // If bone 5 hangs on 2, and 2 on root 0, the chain is 5, 2 and the count is 2.
        chain[count++] = b;
        b = p;
    }
    return 0; // a loop
}

// Bounds the array that callers keep on the stack. A bone with this many or more ancestors below
// the root is reported as a failure, just like a loop.
constexpr uint32_t kMaxChain = 1024;

} // namespace

bool BlendOpsBase::accumulateTransform(int bone, const Vector3& rootPos, const Quat& rootQuat, const DataBuffer* local,
                                       const AnimRigDef* rig, Vector3& outPos, Quat& outQuat)
{
    if (!rig || !startsPosQuat(local))
        return false;
    uint32_t chain[kMaxChain];
    bool reachedRoot = false;
    // A sound chain holds fewer bones than the rig, since the root is left out, so the rig's bone
    // count as a limit catches loops without cutting off valid chains.
    const uint32_t count = chainToRoot(bone, local, rig, chain, std::min(kMaxChain, rig->getNumBones()), reachedRoot);
    if (!reachedRoot)
        return false;
    const Vector3* lp = posOf(local);
    const Quat* lq = quatOf(local);
    Vector3 p = rootPos;
    Quat q = rootQuat;
    // The chain is stored child first, so it is walked backwards, from just below the root down to
    // the bone. For a root bone the loop does not run and the root transform itself is the answer.
    for (uint32_t k = count; k-- > 0;) {
        const uint32_t b = chain[k];
        // Uses the parent's accumulated rotation, so the position has to be worked out before q is
        // updated.
        const Vector3 r = quatRotate(q, lp[b]);
        p = Vector3(r.x + p.x, r.y + p.y, r.z + p.z, p.w);
        q = q * lq[b];
    }
    // The outputs are written only on success; a failed call leaves them alone.
    outPos = p;
    outQuat = q;
    return true;
}

bool BlendOpsBase::accumulateTransformTM(int bone, const QVP::Matrix34& root, const DataBuffer* local,
                                         const AnimRigDef* rig, QVP::Matrix34& out)
{
    if (!rig || !startsPosQuat(local))
        return false;
    uint32_t chain[kMaxChain];
    bool reachedRoot = false;
    const uint32_t count = chainToRoot(bone, local, rig, chain, std::min(kMaxChain, rig->getNumBones()), reachedRoot);
    if (!reachedRoot)
        return false;
    const Vector3* lp = posOf(local);
    const Quat* lq = quatOf(local);
    QVP::Matrix34 m = root;
    for (uint32_t k = count; k-- > 0;) {
        const uint32_t b = chain[k];
        QVP::Matrix34 next;
        // Each row of the result is a unit axis turned by the bone's local rotation and then by
        // the matrix gathered so far.
        const Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
        for (int a = 0; a < 3; ++a)
            next.r[a] = QVP::vRotate(quatRotate(lq[b], axes[a]), m);
        // The fourth row holds the translation, so the bone's offset is taken through the whole
        // matrix, including its translation.
        next.r[3] = QVP::vTransform(lp[b], m);
        for (int a = 0; a < 4; ++a)
            next.r[a].w = 0.0f;
        // Built in a separate matrix because all four rows read m; writing into m directly would
        // mix old and new rows.
        m = next;
    }
    out = m;
    return true;
}

// Walks from the bone upwards, the opposite direction to the class's versions, and takes no root
// transform. Channel 0 is not applied, so the result is relative to bone 0, and asking for bone 0
// itself gives the identity at the origin.
bool accumulateTransform(int bone, const DataBuffer* local, const AnimRigDef* rig, Vector3& outPos, Quat& outQuat)
{
    if (!rig || !startsPosQuat(local) || bone < 0 || uint32_t(bone) >= rig->getNumBones())
        return false;
    const AttribDataTransformBuffer* bindAttrib = rig->getBindPose();
    const DataBuffer* bind = bindAttrib ? bindAttrib->getTransformBuffer() : nullptr;
    if (!startsPosQuat(bind))
        return false;
    Vector3 p(0, 0, 0, 0);
    Quat q = Quat::identity();
    uint32_t b = uint32_t(bone);
    // At most one step per bone: a longer walk is a loop in the hierarchy.
    for (uint32_t steps = 0; b > 0 && b != AnimRigDef::kNoParent; ++steps) {
        if (steps >= rig->getNumBones() || b >= rig->getNumBones())
            return false;
        // A channel missing from the local pose is filled from the rig's bind pose, so a partial
        // pose still gives a complete chain.
        const DataBuffer* from = usedIn(local, b) ? local : bind;
        if (b >= from->getLength())
            return false;
        const Vector3& cp = posOf(from)[b];
        const Quat& cq = quatOf(from)[b];
        // Going upwards, each new ancestor goes on the left. A point at (1, 0, 0) under a parent
        // at (0, 0, 2) turned a quarter about z moves to (0, 1, 0), then to (0, 1, 2).
        q = cq * q;
        const Vector3 r = quatRotate(cq, p);
        p = Vector3(r.x + cp.x, r.y + cp.y, r.z + cp.z, 0.0f);
        b = rig->getParentBoneIndex(b);
    }
    outPos = p;
    outQuat = q;
    return true;
}

} // namespace KX
