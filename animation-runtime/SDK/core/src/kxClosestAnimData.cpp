/*
 * Finds which of several source poses lies nearest to the current pose and, when root blending is
 * on, the turn about the up axis that best lines that source up with it. init lays out a record
 * and its arrays in one block, createTransformBuffers adds the pose buffers, and
 * decideBestMatchingSourceNode runs once they are filled. That step sums weighted bone costs and
 * takes the lowest mean. Its helpers overwrite the pose buffers and share the cost, count and
 * rotation arrays, so their order matters.
 */
#include "kxClosestAnimData.h"

#include "QVAllocator.h"
#include "kxAttribDataArrays.h"
#include "kxAttribDataDefs.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxIKMath.h"
#include "kxPoseBuffer.h"
#include "kxRig.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KX {

using QVP::DataBuffer;
using QVP::Quat;
using QVP::Vector3;

namespace {

constexpr float kEpsilon = 1.19209e-7f;
constexpr float kLargest = 3.4028235e38f;
uint32_t align(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

Quat unitOrIdentity(const Quat& q)
{
    const float n2 = q.dot(q);
    if (!(n2 > 0.0f))
        return Quat::identity();
    const float f = 1.0f / std::sqrt(n2);
    return Quat(q.x * f, q.y * f, q.z * f, q.w * f);
}

// The arccos of g in 0..1 by a rational approximation.
float approxArccos(float g)
{
    const float n = g * (g * -2.144008f + 1.1030071f) + 1.5070951f;
    const float d = g * (g * (g * (g * -0.153578f + 0.28361824f) - 0.93152f) - 0.4089766f) + 1.5071716f;
    return 1.5707964f - (n / d - std::sqrt(std::max(0.0f, 1.0f - g * g)));
}

// Layout of the block: the record, costs and counts (each start aligned to
// 16), root rotations, then one or two pointer lists (aligned to 128).
struct SourceLayout {
    uint32_t costs, counts, rotations, lists, listBytes, size;
    SourceLayout(uint32_t n, bool velocity)
    {
        costs = align(uint32_t(sizeof(ClosestAnimData)), 16);
        counts = align(costs + 4 * n, 16);
        rotations = align(counts + 4 * n, 16);
        lists = align(rotations + 16 * n, 128);
        listBytes = align(uint32_t(sizeof(DataBuffer*)) * n, 128);
        size = lists + listBytes * (velocity ? 2 : 1);
    }
};

bool usesVelocity(const AttribDataClosestAnimSetup* s) { return s && s->m_useVelocity; }

} // namespace

// Walks the bones in index order, turning each local offset by the parent's finished rotation and
// adding the parent's position. Channels of out beyond the rig's bone count are not written, and
// the result is true in all cases.
bool convertTransformsToCharacterSpace(const AnimRigDef* rig, const DataBuffer* local, DataBuffer* out)
{
    if (!out || out->getLength() == 0)
        return true;
    // The root goes to the origin whatever local holds for channel 0, so the resulting pose does
    // not depend on the root's own placement.
    pos(out, 0) = Vector3(0, 0, 0, 0);
    quat(out, 0) = Quat::identity();
    out->setChannelUsed(0);
    const uint32_t bones = rig && rig->getHierarchy() ? rig->getNumBones() : 0;
    const AttribDataTransformBuffer* bindAttrib = rig ? rig->getBindPose() : nullptr;
    const DataBuffer* bind = bindAttrib ? bindAttrib->getTransformBuffer() : nullptr;
    const uint32_t n = std::min(bones, out->getLength());
    for (uint32_t i = 1; i < n; ++i) {
        Vector3 lp(0, 0, 0, 0);
        Quat lq = Quat::identity();
        if (local && i < local->getLength() && local->hasChannel(i)) {
            lp = pos(local, i);
            lq = quat(local, i);
        } else if (bind && i < bind->getLength()) {
            lp = pos(bind, i);
            lq = quat(bind, i);
        }
        // A parent that does not come before its child is taken as the
        // origin, so the walk never reads a channel not yet computed.
        const uint32_t parent = rig->getParentBoneIndex(i);
        const Vector3 pp = parent < i ? pos(out, parent) : Vector3(0, 0, 0, 0);
        const Quat pq = parent < i ? quat(out, parent) : Quat::identity();
        const Vector3 r = ik::rotateByProduct(pq, lp);
        pos(out, i) = Vector3(r.x + pp.x, r.y + pp.y, r.z + pp.z, 0.0f);
        quat(out, i) = pq * lq;
        out->setChannelUsed(i);
    }
    out->calculateFullFlag();
    return true;
}

QVP::Memory::Format ClosestAnimData::getMemoryRequirements(uint32_t numSources, const AttribDataClosestAnimSetup* setup)
{
    return QVP::Memory::Format(SourceLayout(numSources, usesVelocity(setup)).size, 128);
}

// Returns null if the resource yields no block. The record keeps setup, rig and boneWeights as
// bare pointers, so they have to outlive it. The zero fill leaves the pose lists null until
// createTransformBuffers runs.
ClosestAnimData* ClosestAnimData::init(QVP::Memory::Resource& resource, uint32_t numSources,
                                       const AttribDataClosestAnimSetup* setup, const AnimRigDef* rig,
                                       const AttribDataFloatArray* boneWeights)
{
    const QVP::Memory::Format f = getMemoryRequirements(numSources, setup);
    uint8_t* block = static_cast<uint8_t*>(resource.alignAndIncrease(f));
    if (!block)
        return nullptr;
    std::memset(block, 0, f.size);
    const SourceLayout l(numSources, usesVelocity(setup));
    auto* d = reinterpret_cast<ClosestAnimData*>(block);
    d->m_upAlignment = Quat::identity();
    d->m_rootRotation = Quat::identity();
    d->m_bestSourceIndex = 0;
    d->m_numSources = numSources;
    d->m_positionScale = 1.0f;
    d->m_sourceCosts = reinterpret_cast<float*>(block + l.costs);
    d->m_sourceCostCounts = reinterpret_cast<uint32_t*>(block + l.counts);
    d->m_sourceRootRotations = reinterpret_cast<Quat*>(block + l.rotations);
    for (uint32_t k = 0; k < numSources; ++k)
        d->m_sourceRootRotations[k] = Quat::identity();
    d->m_setup = setup;
    d->m_rig = rig;
    d->m_boneWeights = boneWeights;
    d->m_sourceTransforms = reinterpret_cast<DataBuffer**>(block + l.lists);
    d->m_sourceTransformsAtDelta =
        usesVelocity(setup) ? reinterpret_cast<DataBuffer**>(block + l.lists + l.listBytes) : nullptr;
    d->m_earlierTransforms = nullptr;
    d->m_currentTransforms = nullptr;
    return d;
}

// Tries each buffer even after a failure, because ok only accumulates. On false some slots may
// hold buffers and others null; the later steps skip the null ones.
bool ClosestAnimData::createTransformBuffers(QVP::MemoryAllocator* allocator)
{
    const uint32_t bones = m_rig && m_rig->getHierarchy() ? m_rig->getNumBones() : 0;
    auto make = [&]() -> DataBuffer* {
        AttribDataTransformBuffer* a = allocator ? AttribDataTransformBuffer::createPosQuat(allocator, bones) : nullptr;
        return a ? a->getTransformBuffer() : nullptr;
    };
    bool ok = true;
    for (uint32_t k = 0; k < m_numSources; ++k)
        ok &= (m_sourceTransforms[k] = make()) != nullptr;
    if (m_sourceTransformsAtDelta)
        for (uint32_t k = 0; k < m_numSources; ++k)
            ok &= (m_sourceTransformsAtDelta[k] = make()) != nullptr;
    ok &= (m_currentTransforms = make()) != nullptr;
    if (usesVelocity(m_setup))
        ok &= (m_earlierTransforms = make()) != nullptr;
    return ok;
}

// Zero when the rig, its hierarchy or the weights are missing. The loops that index the weights
// are bounded by this, so a null weight pointer is never read.
uint32_t ClosestAnimData::numComparedBones() const
{
    const uint32_t bones = m_rig && m_rig->getHierarchy() ? m_rig->getNumBones() : 0;
    return std::min(bones, m_boneWeights ? m_boneWeights->m_numValues : 0u);
}

float ClosestAnimData::estimatePositionScaleFactor(const DataBuffer* buffer) const
{
    // The box starts at the origin and so contains it. The factor brings the longest side to 2:
    // sides of 0.5, 4 and 1 give 2 / 4 = 0.5. A null, empty or collapsed pose gives 1.
    Vector3 lo(0, 0, 0, 0), hi(0, 0, 0, 0);
    for (uint32_t c = 0; buffer && c < buffer->getLength(); ++c) {
        const Vector3& p = pos(buffer, c);
        lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z), 0);
        hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z), 0);
    }
    const float g = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    return g > 1e-7f ? 2.0f / g : 1.0f;
}

void ClosestAnimData::rotateChannelPosForYAxisAlignment()
{
    const Vector3 u = m_setup ? m_setup->m_upAxis : Vector3(0, 1, 0, 0);
    const float L = std::sqrt(u.dot(u));
    Quat a = Quat::identity();
    if (L >= kEpsilon) {
        // Shortest turn from u to Y: the axis is u cross Y and the scalar part is L + u.y. For u =
        // (0, 0, 1) this is (-1, 0, 0, 1), a quarter turn about X once normalised.
        const float w0 = L + std::clamp(u.y, -L, L);
        if (std::fabs(w0) >= kEpsilon * L) {
            a = unitOrIdentity(Quat(-u.z, 0.0f, u.x, w0));
        } else {
            // Here u points straight down, where the cross product vanishes and names no axis. The
            // turn is split in two through a perpendicular p; u = (0, -1, 0) gives p = (1, 0, 0).
            const Vector3 n(u.x / L, u.y / L, u.z / L, 0);
            Vector3 p = n.z > -0.5f && n.z < 0.5f ? Vector3(-n.y, n.x, 0, 0) : Vector3(-n.z, 0, n.x, 0);
            const float pl = std::sqrt(p.dot(p));
            p = pl > 0.0f ? Vector3(p.x / pl, p.y / pl, p.z / pl, 0) : Vector3(1, 0, 0, 0);
            Quat toP, toY;
            toP.forRotation(u, p);
            toY.forRotation(p, Vector3(0, 1, 0, 0));
            a = toY * toP;
        }
    }
    m_upAlignment = a;
    if (std::fabs(a.x) <= 1e-4f && std::fabs(a.y) <= 1e-4f && std::fabs(a.z) <= 1e-4f && std::fabs(a.w - 1.0f) <= 1e-4f)
        return;
    const uint32_t n = numComparedBones();
    // Only positions are turned; the channel rotations stay in the original frame. The change is
    // in place, so a second run on the same buffers would turn them again.
    auto turn = [&](DataBuffer* b) {
        for (uint32_t c = 0; b && c < n && c < b->getLength(); ++c) {
            const Vector3 r = ik::rotateByProduct(a, pos(b, c));
            pos(b, c) = Vector3(r.x, r.y, r.z, pos(b, c).w);
        }
    };
    turn(m_currentTransforms);
    for (uint32_t k = 0; k < m_numSources; ++k)
        turn(m_sourceTransforms[k]);
    if (usesVelocity(m_setup)) {
        turn(m_earlierTransforms);
        for (uint32_t k = 0; m_sourceTransformsAtDelta && k < m_numSources; ++k)
            turn(m_sourceTransformsAtDelta[k]);
    }
}

// Finds for each source the angle T in the XZ plane that minimises the weighted squared distance
// to current, then turns the source in place. Positions must already have Y as up, and costs are
// summed afterwards so that they measure the turned source.
void ClosestAnimData::computeSourceNodeRootRotations(DataBuffer* const* sources, const DataBuffer* current)
{
    const uint32_t n = numComparedBones();
    const Vector3 up = m_setup ? m_setup->m_upAxis : Vector3(0, 1, 0, 0);
    const float* w = m_boneWeights ? m_boneWeights->getValues() : nullptr;
    for (uint32_t k = 0; k < m_numSources; ++k) {
        DataBuffer* s = sources ? sources[k] : nullptr;
        if (!s || !current || n == 0) {
            m_sourceRootRotations[k] = Quat::identity();
            continue;
        }
        const uint32_t m = std::min({n, s->getLength(), current->getLength()});
        float A = 0.0f, B = 0.0f, C = 0.0f;
        for (uint32_t j = 0; j < m; ++j) {
            if (!(w[j] > 0.0f) || !current->hasChannel(j) || !s->hasChannel(j))
                continue;
            const Vector3 &sp = pos(s, j), &cp = pos(current, j);
            // T has a cosine proportional to B and a sine proportional to C. One bone of weight 1
            // at (1, 0, 0) against (0, 0, 1) gives A = 1, B = 0, C = 1, a quarter turn that
            // carries it onto the target.
            A += w[j] * (sp.x * sp.x + sp.z * sp.z);
            B += w[j] * (cp.x * sp.x + cp.z * sp.z);
            C += w[j] * (cp.z * sp.x - cp.x * sp.z);
        }
        float cosT = 1.0f, sinT = 0.0f;
        if (A > 1e-7f) {
            const float c = B / A, sn = C / A;
            const float r = std::sqrt(c * c + sn * sn);
            if (r > 1e-7f) {
                cosT = c / r;
                sinT = sn / r;
            }
        }
        float qw, h;
        // The larger half-angle term is computed first, which keeps the divisor away from zero:
        // here qw is at least 0.5, and in the other branch h is at least about 0.866.
        if (2.0f * cosT + 1.0f > 0.0f) {
            qw = float(std::sqrt(double(2.0f * cosT + 2.0f))) * 0.5f;
            h = sinT / (-2.0f * qw);
        } else {
            h = float(std::sqrt(double(2.0f - 2.0f * cosT))) * 0.5f;
            qw = sinT / (-2.0f * h);
        }
        // Built about the setup's up axis, not Y, because the channel rotations were never moved
        // into the Y frame. The axis needs unit length for this to be a unit rotation.
        const Quat rot(up.x * h, up.y * h, up.z * h, qw);
        m_sourceRootRotations[k] = rot;
        for (uint32_t j = 0; j < m; ++j) {
            Vector3& p = pos(s, j);
            p = Vector3(cosT * p.x - sinT * p.z, p.y, sinT * p.x + cosT * p.z, p.w);
            quat(s, j) = rot * quat(s, j);
        }
    }
}

// Adds to the running totals without clearing them, so velocity matching can sum two pose pairs.
// The caller zeroes both arrays first.
void ClosestAnimData::updateSourceNodeCosts(DataBuffer* const* sources, const DataBuffer* current)
{
    const uint32_t n = numComparedBones();
    const float* w = m_boneWeights ? m_boneWeights->getValues() : nullptr;
    const float r = std::clamp(m_setup ? m_setup->m_weighting : 0.0f, 0.0f, 1.0f);
    const float s2 = m_positionScale * m_positionScale;
    for (uint32_t k = 0; k < m_numSources && current; ++k) {
        const DataBuffer* s = sources ? sources[k] : nullptr;
        if (!s)
            continue;
        const uint32_t m = std::min({n, s->getLength(), current->getLength()});
        for (uint32_t j = 0; j < m; ++j) {
            if (!(w[j] > 0.0f) || !current->hasChannel(j) || !s->hasChannel(j))
                continue;
            const Vector3 &sp = pos(s, j), &cp = pos(current, j);
            const float dx = sp.x - cp.x, dy = sp.y - cp.y, dz = sp.z - cp.z;
            // The absolute value makes q and -q count as equal; a g that rounding brings to 1 or
            // more is read as no angle.
            const float g = std::fabs(quat(s, j).dot(quat(current, j)));
            const float angle = g < 1.0f ? 2.0f * approxArccos(g) : 0.0f;
            // With a weight of 1, r = 0.5, scale 1, an angle of 0.2 and a distance of 0.1, this
            // adds 0.5 * 0.04 + 0.5 * 0.01 = 0.025.
            m_sourceCosts[k] += w[j] * (r * angle * angle + (1.0f - r) * s2 * (dx * dx + dy * dy + dz * dz));
            m_sourceCostCounts[k] += 1;
        }
    }
}

void ClosestAnimData::decideBestMatchingSourceNode()
{
    const bool blend = blendsRoot(m_setup);
    const bool velocity = usesVelocity(m_setup);
    m_bestSourceIndex = 0;
    if (m_numSources == 0)
        return;
    if (m_numSources == 1) {
        if (blend) {
            rotateChannelPosForYAxisAlignment();
            computeSourceNodeRootRotations(velocity ? m_sourceTransformsAtDelta : m_sourceTransforms,
                                           m_currentTransforms);
            m_rootRotation = m_sourceRootRotations[0];
        }
        return;
    }
    // Taken from source 0 and used for all sources, so their costs share one scale.
    m_positionScale = estimatePositionScaleFactor(m_sourceTransforms[0]);
    if (blend)
        rotateChannelPosForYAxisAlignment();
    std::fill(m_sourceCosts, m_sourceCosts + m_numSources, 0.0f);
    std::fill(m_sourceCostCounts, m_sourceCostCounts + m_numSources, 0u);
    // With velocity, m_sourceTransforms pair with the earlier pose and m_sourceTransformsAtDelta
    // with the current one. The second pass overwrites the root rotations, so the limit test and
    // the final root turn use the current pair.
    if (velocity) {
        if (blend)
            computeSourceNodeRootRotations(m_sourceTransforms, m_earlierTransforms);
        updateSourceNodeCosts(m_sourceTransforms, m_earlierTransforms);
        if (blend)
            computeSourceNodeRootRotations(m_sourceTransformsAtDelta, m_currentTransforms);
        updateSourceNodeCosts(m_sourceTransformsAtDelta, m_currentTransforms);
    } else {
        if (blend)
            computeSourceNodeRootRotations(m_sourceTransforms, m_currentTransforms);
        updateSourceNodeCosts(m_sourceTransforms, m_currentTransforms);
    }
    // The w of a root turn is the cosine of half its angle. A limit of pi / 2 gives 0.707, so a
    // turn of 120 degrees, with w = 0.5, is ruled out. Without root blending the rotations stay
    // identity and pass.
    const float limit = std::cos(float(m_setup ? m_setup->m_angleLimit : 3.1415927f) * 0.5f);
    for (uint32_t k = 0; k < m_numSources; ++k) {
        float& c = m_sourceCosts[k];
        c = m_sourceCostCounts[k] ? c / float(m_sourceCostCounts[k]) : kLargest;
        if (std::fabs(m_sourceRootRotations[k].w) < limit)
            c = kLargest;
    }
    // The strict comparison keeps the lowest index on a tie, and source 0 if all were ruled out.
    for (uint32_t k = 1; k < m_numSources; ++k)
        if (m_sourceCosts[k] < m_sourceCosts[m_bestSourceIndex])
            m_bestSourceIndex = k;
    if (blend)
        m_rootRotation = m_sourceRootRotations[m_bestSourceIndex];
}

} // namespace KX
