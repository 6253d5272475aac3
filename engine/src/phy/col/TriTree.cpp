/*
 * Builds a tree over a mesh's triangles and searches it with volumes and rays. Space is measured
 * along nine fixed directions, and a node bounds its triangles along just one of them, in 8 bits
 * scaled to the root's extent. _rebuild fills mNodes and reorders mTris so that a leaf owns a
 * continuous run of it; queries then start from the root volume and tighten a working volume or
 * ray interval on the way down. Sphere, box and capsule queries become a volume for HitVol and
 * yield candidates, while HitRay tests the triangles themselves.
 */
#include "phy/col/TriTree.h"

#include <cmath>

#include "TriTreeCounters.h"
#include "phy/col/FixedDir.h"
#include "phy/col/FixedVolGeometry.h"
#include "vyn/GuiDebug.h"
#include "vyn/mem/memory.h"

namespace qor::phy::col {

namespace {

constexpr float kOneThird = 0.33333334f;
constexpr float kInv255 = 0.0039215689f;
// Nodes on the deepest path of a tree: a query pushes at most one pending
// entry per node above the one it is in, so this keeps the 32-entry stacks
// from overflowing whatever the mesh.
constexpr unsigned kMaxDepth = TriTree::kStackSize - 1;
// Child indices are stored in 16-bit node fields, so node numbers must fit in them.
constexpr unsigned kMaxNodes = 0xFFFF;

// A quantised bound kept in 8 bits; NaN and out-of-range values are pinned.
std::uint8_t Quant8(float v)
{
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(static_cast<unsigned>(v));
}

// The last two fields depend on the kind: a leaf holds the start and end of its run in mTris, an
// inner node its first child and two packed byte bounds. Kind takes the low four bits of the first
// field and the direction the next four.
TriTree::Node MakeNode(unsigned kind, unsigned dir, std::uint8_t lo, std::uint8_t hi, unsigned first, unsigned second)
{
    return TriTree::Node{static_cast<std::uint16_t>((kind & 15u) | ((dir & 15u) << 4)), lo, hi,
                         static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(second)};
}

// Per-node data the build needs only while it runs.
struct TBuildInfo {
    std::uint32_t mParent;
    std::uint32_t mDepth;
    // The bounds already known from the nodes above, in quantised units. Step 5 compares them with
    // the node's own to see which axis is still loose.
    FixedVol<std::uint8_t> mInherited;
};

} // namespace

TriTree::TriTree()
{
    for (unsigned k = 0; k < kFixedDirCount; ++k) {
        // A minimum above its maximum marks the range as empty until a build fills it.
        mRootVol.mRanges[k] = {1.0f, 0.0f};
        mQuant[k] = {1.0f, 0.0f};
    }
}

// Builds once: a tree that already has nodes is refused, as are too many faces and a failed first
// allocation. Running out of memory for later nodes is no failure, since the node at hand stays a
// leaf and the tree is complete, just coarser. Nodes are handled in index order, and each enters
// the list as a leaf holding its whole run before the loop reaches it and settles its final form.
bool TriTree::_rebuild(unsigned leafSize, float minExtent, bool axesOnly)
{
    if (!mNodes.empty()) return false;
    const unsigned n = NumFaces();
    if (n > kMaxFaces) return false;
    if (leafSize < 1) leafSize = 1;
    mTris.clear();
    if (!mTris.reserve(n)) return false;
    for (unsigned i = 0; i < n; ++i) (void)mTris.push_back(static_cast<std::uint16_t>(i));

    // Every vertex's nine projections, once: each level of the build reads
    // them again for its ranges and its partition.
    struct TProj {
        float* mData;
        ~TProj() { vyn::mem::Free(mData); }
    } projBlock{static_cast<float*>(vyn::mem::Alloc(n * 27u * unsigned(sizeof(float)) + 4u, 2))};
    float* proj = projBlock.mData;
    if (!proj) {
        mTris.clear();
        return false;
    }
    for (unsigned f = 0; f < n; ++f) {
        GVec3<float> v[3];
        GetFace(f, v[0], v[1], v[2]);
        // Corner j of face f starts at f * 27 + j * 9, so corner 1 of face 2 is at 63.
        for (unsigned j = 0; j < 3; ++j) FixedDir::Project(v[j], &proj[f * 27u + j * 9u]);
    }

    dtl::svector<TBuildInfo> info;
    const unsigned hint = (n / leafSize) / 2;
    (void)mNodes.reserve(hint);
    (void)info.reserve(2 * hint);

    TBuildInfo rootInfo{0, 0, {}};
    for (auto& r : rootInfo.mInherited.mRanges) r = {0, 255};
    if (!mNodes.push_back(MakeNode(eLeaf, 0, 0, 255, 0, n)) || !info.push_back(rootInfo)) {
        mNodes.clear();
        return false;
    }

    float scale[kFixedDirCount] = {};
    for (unsigned k = 0; k < mNodes.size(); ++k) {
        // Copied, because push_back may move the array while this node is still needed.
        const Node node = mNodes[k];
        const unsigned first = node.FirstTri(), end = node.EndTri();
        const unsigned count = end - first;

        // 1. Ranges and sums of the run's vertices.
        // Written as plain minima and maxima so the loop vectorises; a value
        // that is not a number widens nothing.
        float runLo[kFixedDirCount], runHi[kFixedDirCount], sums[kFixedDirCount] = {};
        for (unsigned k = 0; k < kFixedDirCount; ++k) {
            runLo[k] = INFINITY;
            runHi[k] = -INFINITY;
        }
        for (unsigned i = first; i < end; ++i) {
            const float* p = &proj[mTris[i] * 27u];
            for (unsigned j = 0; j < 3u; ++j, p += 9)
                for (unsigned k = 0; k < kFixedDirCount; ++k) {
                    runLo[k] = p[k] < runLo[k] ? p[k] : runLo[k];
                    runHi[k] = p[k] > runHi[k] ? p[k] : runHi[k];
                    sums[k] += p[k];
                }
        }
        Range<float> ranges[kFixedDirCount];
        for (unsigned k = 0; k < kFixedDirCount; ++k)
            ranges[k] = runLo[k] <= runHi[k] ? Range<float>{runLo[k], runHi[k]} : Range<float>::Empty();
        // 2. Split direction and value.
        float splitValue = 0.0f;
        const unsigned d = FixedDir::FindSplit(axesOnly ? 3u : 9u, ranges, sums, 3u * count, splitValue);

        // 3. The node's own quantised volume; the root sets up the quantisation.
        FixedVol<std::uint8_t> own;
        // k is the node index again here, unlike in the loops above, where an inner k counts
        // directions.
        if (k == 0) {
            for (unsigned j = 0; j < kFixedDirCount; ++j) {
                float lo = ranges[j].mMin, hi = ranges[j].mMax;
                const float e = hi - lo;
                // The range is widened by 1/255 of itself at both ends, and a nearly flat one by
                // 0.01 more, so that scale does not divide by zero. A mesh lying flat at 0 along
                // some direction gets -0.01 to 0.01 there and a step of 0.02 / 255.
                lo -= e / 255.0f;
                hi += e / 255.0f;
                if (hi - lo < 0.01f) {
                    lo -= 0.01f;
                    hi += 0.01f;
                }
                mRootVol.mRanges[j] = {lo, hi};
                mQuant[j] = {lo, (hi - lo) * kInv255};
                scale[j] = 255.0f / (hi - lo);
                own.mRanges[j] = {0, 255};
            }
        } else {
            // Lower bounds round down and upper bounds up, so the stored range still contains the
            // real one: 3.2 to 7.1 in quantised units becomes 3 to 8.
            for (unsigned j = 0; j < kFixedDirCount; ++j)
                own.mRanges[j] = {Quant8(std::floor((ranges[j].mMin - mQuant[j].mOffset) * scale[j])),
                                  Quant8(std::ceil((ranges[j].mMax - mQuant[j].mOffset) * scale[j]))};
        }

        // 4. Partition by centroid on the split direction.
        unsigned boundary = first;
        // The halves gather whole triangles although the centroid picks the side, so their ranges
        // may overlap along d.
        Range<float> firstHalf = Range<float>::Empty(), secondHalf = Range<float>::Empty();
        for (unsigned i = first; i < end; ++i) {
            const float* p = &proj[mTris[i] * 27u];
            const float p0 = p[d], p1 = p[9u + d], p2 = p[18u + d];
            const float c = (p0 + p1 + p2) * kOneThird;
            Range<float>& half = c < splitValue ? firstHalf : secondHalf;
            half.Add(p0);
            half.Add(p1);
            half.Add(p2);
            if (c < splitValue) {
                // Positions from first up to boundary hold triangles of the first half. The swap
                // moves a second-half triangle, already counted, back to i, so none is missed or
                // visited twice.
                const std::uint16_t t = mTris[boundary];
                mTris[boundary] = mTris[i];
                mTris[i] = t;
                ++boundary;
            }
        }
        // -1 ranks an empty half below any real width in the tests that follow.
        const float firstExt = firstHalf.IsEmpty() ? -1.0f : firstHalf.mMax - firstHalf.mMin;
        const float secondExt = secondHalf.IsEmpty() ? -1.0f : secondHalf.mMax - secondHalf.mMin;

        // Points into info, so it must not be used once a push_back may have moved that array. The
        // child records are copied from it first.
        TBuildInfo& bi = info[k];
        const unsigned depth = bi.mDepth;
        // Children must fit the node indices and the query stacks.
        const bool mayGrow = depth < kMaxDepth && mNodes.size() + 2 <= kMaxNodes;

        // 5. Narrowing along the widest inherited axis the splits left loose.
        auto qExt = [](const Range<std::uint8_t>& r) { return int(r.mMax) - int(r.mMin); };
        unsigned w = 0;
        for (unsigned j = 1; j < 3; ++j)
            if (qExt(bi.mInherited.mRanges[j]) > qExt(bi.mInherited.mRanges[w])) w = j;
        const float ownExtW = ranges[w].mMax - ranges[w].mMin;
        const bool parentNarrowing = k != 0 && mNodes[bi.mParent].Kind() == eNarrowing;
        // Narrowing adds a single child with the same run and bounds axis w more tightly, without
        // dividing the triangles. It needs an inherited range over four times the node's own: from
        // 0 to 255, an own range of 100 to 150 qualifies (255 > 200) and 100 to 170 does not (255
        // < 280). A narrowing node may not directly follow another.
        if (mayGrow && w != d && (firstExt > ownExtW || secondExt > ownExtW) && count > leafSize &&
            ranges[d].mMax - ranges[d].mMin > minExtent && qExt(bi.mInherited.mRanges[w]) > 4 * qExt(own.mRanges[w]) &&
            !parentNarrowing) {
            const unsigned child = mNodes.size();
            mNodes[k] = MakeNode(eNarrowing, w, own.mRanges[w].mMin, own.mRanges[w].mMax, child, 0u | (255u << 8));
            bi.mInherited.mRanges[w] = own.mRanges[w];
            TBuildInfo ci{k, depth + 1, bi.mInherited};
            // If the second push fails the first is undone, because info[k] describes mNodes[k]
            // and the two lists must stay the same length.
            if (!mNodes.push_back(node) || !info.push_back(ci)) {
                mNodes[k] = MakeNode(eLeaf, d, own.mRanges[d].mMin, own.mRanges[d].mMax, first, end);
                if (mNodes.size() > child) mNodes.pop_back();
            }
            continue;
        }

        // 6. Leaf or split along d.
        bi.mInherited.mRanges[d] = own.mRanges[d];
        const unsigned firstCount = boundary - first, secondCount = end - boundary;
        // Both halves must exceed leafSize: with leafSize 4, nine triangles falling 5 and 4 stay a
        // leaf.
        const bool split =
            mayGrow && firstCount > leafSize && secondCount > leafSize && firstExt > minExtent && secondExt > minExtent;
        // Written as a leaf first, so a failed push of the children leaves a complete node behind.
        mNodes[k] = MakeNode(eLeaf, d, own.mRanges[d].mMin, own.mRanges[d].mMax, first, end);
        if (!split) continue;

        // 7. Two children over the two halves.
        const std::uint8_t lo = Quant8(std::floor((secondHalf.mMin - mQuant[d].mOffset) * scale[d]));
        // hi is where the first half ends and lo where the second begins. They are rounded
        // outwards like the node bounds, and lo may be below hi when triangles straddle the split.
        const std::uint8_t hi = Quant8(std::ceil((firstHalf.mMax - mQuant[d].mOffset) * scale[d]));
        const unsigned child = mNodes.size();
        TBuildInfo c0{k, depth + 1, bi.mInherited};
        TBuildInfo c1 = c0;
        c0.mInherited.mRanges[d].mMax = hi;
        c1.mInherited.mRanges[d].mMin = lo;
        Node n0 = node, n1 = node;
        n0.mSecond = static_cast<std::uint16_t>(boundary);
        n1.mFirst = static_cast<std::uint16_t>(boundary);
        if (!mNodes.push_back(n0) || !mNodes.push_back(n1) || !info.push_back(c0) || !info.push_back(c1)) {
            while (mNodes.size() > child) mNodes.pop_back();
            while (info.size() > child) info.pop_back();
            continue;
        }
        // Both bounds share one field, lo in the low byte: 100 and 120 give 100 + 120 * 256 =
        // 30820.
        mNodes[k] = MakeNode(eSplit, d, own.mRanges[d].mMin, own.mRanges[d].mMax, child, lo | (unsigned(hi) << 8));
    }

    TTriTreeCounters delta;
    delta.mTotalCreated = 1;
    detail::PublishTriTreeCounters(delta);
    return !mNodes.empty();
}

// Triangles are appended to out, which is not cleared first, and they are candidates judged by
// node bounds, not exact hits. With out null the first leaf reached is enough for true.
bool TriTree::HitVol(const FixedVol<float>& query, dtl::vector<unsigned short>* out) const
{
    if (mNodes.empty()) return false;
    VolNodeInfo start{0, {}};
    for (unsigned k = 0; k < kFixedDirCount; ++k) {
        const Range<float>& q = query.mRanges[k];
        const Range<float>& r = mRootVol.mRanges[k];
        if (q.mMax < r.mMin || q.mMin > r.mMax) return false;
        start.mVol.mRanges[k] = {std::fmax(q.mMin, r.mMin), std::fmin(q.mMax, r.mMax)};
    }
    bool reached = false;
    // WalkVol returns true just for an early stop, so a walk that ran to its end reports through
    // reached.
    return WalkVol(start, out, reached) || reached;
}

// Depth-first walk from one entry; answers true at once when out is null and
// a leaf is reached.
bool TriTree::WalkVol(const VolNodeInfo& start, dtl::vector<unsigned short>* out, bool& reached) const
{
    TTriTreeCounters cnt;
    dtl::fvector<VolNodeInfo, kStackSize> stack;
    (void)stack.push_back(start);
    bool early = false;
    while (!stack.empty() && !early) {
        VolNodeInfo& top = stack.back();
        const Node& node = mNodes[top.mNode];
        const unsigned k = node.Dir() < kFixedDirCount ? node.Dir() : 0;
        ++cnt.mHitVolNodesTested;
        const float lo = mQuant[k].mOffset + float(node.mMin) * mQuant[k].mStep;
        const float hi = mQuant[k].mOffset + float(node.mMax) * mQuant[k].mStep;
        Range<float>& r = top.mVol.mRanges[k];
        if (r.mMax < lo || r.mMin > hi) {
            stack.pop_back();
            continue;
        }
        const float a = std::fmax(r.mMin, lo), b = std::fmin(r.mMax, hi);
        switch (node.Kind()) {
        case eNarrowing:
            ++cnt.mHitRaySizeTested;
            r = {a, b};
            // The same entry moves on to the child, so narrowing takes no extra stack slot.
            top.mNode = node.Child();
            break;
        case eLeaf:
            ++cnt.mHitVolLeafTested;
            cnt.mHitVolPotTris += int(node.EndTri() - node.FirstTri());
            reached = true;
            if (!out) {
                early = true;
                break;
            }
            if (node.EndTri() > node.FirstTri())
                (void)out->insert(out->end(), mTris.data() + node.FirstTri(), node.EndTri() - node.FirstTri());
            stack.pop_back();
            break;
        default: {
            const float f = mQuant[k].mOffset + float(node.SplitHi()) * mQuant[k].mStep;
            const float g = mQuant[k].mOffset + float(node.SplitLo()) * mQuant[k].mStep;
            // With the first half ending at 100 and the second starting at 120, a query from 105
            // to 110 enters neither. With the two bounds the other way round, it enters both.
            const bool enterFirst = a <= f, enterSecond = b >= g;
            cnt.mHitVolChildsSkiped += (enterFirst ? 0 : 1) + (enterSecond ? 0 : 1);
            const unsigned child = node.Child();
            if (enterFirst && enterSecond) {
                // Copied before top and r are rewritten for the second child. The first child is
                // then pushed above it and searched first.
                VolNodeInfo firstEntry = top;
                firstEntry.mNode = child;
                firstEntry.mVol.mRanges[k] = {a, std::fmin(b, f)};
                top.mNode = child + 1;
                r = {std::fmax(a, g), b};
                if (stack.size() < kStackSize) {
                    (void)stack.push_back(firstEntry);
                } else if (WalkVol(firstEntry, out, reached)) {
                    // A full stack cannot happen for trees this build makes;
                    // searching the child in a fresh frame keeps it complete.
                    early = true;
                }
            } else if (enterFirst) {
                top.mNode = child;
                r = {a, std::fmin(b, f)};
            } else if (enterSecond) {
                top.mNode = child + 1;
                r = {std::fmax(a, g), b};
            } else {
                stack.pop_back();
            }
            break;
        }
        }
    }
    detail::PublishTriTreeCounters(cnt);
    return early;
}

bool TriTree::HitSph(const GVec3<float>& c, float r, dtl::vector<unsigned short>* out) const
{
    float p[kFixedDirCount];
    FixedDir::Project(c, p);
    FixedVol<float> q;
    // The sphere reaches r to either side of its centre along a direction of unit length.
    for (unsigned k = 0; k < kFixedDirCount; ++k) q.mRanges[k] = {p[k] - r, p[k] + r};
    return HitVol(q, out);
}

bool TriTree::HitBox(const GMat3x4<float>& pose, const GVec3<float>& h, dtl::vector<unsigned short>* out) const
{
    const GVec3<float> X{pose(0, 0), pose(1, 0), pose(2, 0)};
    const GVec3<float> Y{pose(0, 1), pose(1, 1), pose(2, 1)};
    const GVec3<float> Z{pose(0, 2), pose(1, 2), pose(2, 2)};
    const GVec3<float> C{pose(0, 3), pose(1, 3), pose(2, 3)};
    float px[kFixedDirCount], py[kFixedDirCount], pz[kFixedDirCount], pc[kFixedDirCount];
    FixedDir::Project(X, px);
    FixedDir::Project(Y, py);
    FixedDir::Project(Z, pz);
    FixedDir::Project(C, pc);
    FixedVol<float> q;
    for (unsigned k = 0; k < kFixedDirCount; ++k) {
        // X, Y and Z are the box axes, and the sum of their scaled projections is the box's half
        // width along direction k, whatever its rotation.
        const float rk = h.x * std::fabs(px[k]) + h.y * std::fabs(py[k]) + h.z * std::fabs(pz[k]);
        q.mRanges[k] = {pc[k] - rk, pc[k] + rk};
    }
    return HitVol(q, out);
}

bool TriTree::HitCap(const GVec3<float>& c, const GVec3<float>& axis, float r, float length,
                     dtl::vector<unsigned short>* out) const
{
    float pa[kFixedDirCount], pc[kFixedDirCount];
    FixedDir::Project(axis, pa);
    FixedDir::Project(c, pc);
    FixedVol<float> q;
    for (unsigned k = 0; k < kFixedDirCount; ++k) {
        // A capsule with r = 0.5 and length 2 reaches 1.5 from its centre along its own axis and
        // 0.5 across it.
        const float rk = r + 0.5f * length * std::fabs(pa[k]);
        q.mRanges[k] = {pc[k] - rk, pc[k] + rk};
    }
    return HitVol(q, out);
}

// One-sided: det is positive when the ray runs against the cross product of e1 and e2, so faces
// seen from behind or nearly edge-on are rejected. u and w stay multiplied by det until the final
// division, and t is left alone on a miss. The negated comparisons also reject NaN.
bool TriTree::RayHitsTriangle(const Ray3f& ray, const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c,
                              float t0, float t1, float& t)
{
    const GVec3<float> e1{b.x - a.x, b.y - a.y, b.z - a.z};
    const GVec3<float> e2{c.x - a.x, c.y - a.y, c.z - a.z};
    const GVec3<float>& d = ray.mDir;
    const GVec3<float> P{d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
    const float det = e1.x * P.x + e1.y * P.y + e1.z * P.z;
    if (!(det >= 0.00001f)) return false;
    const GVec3<float> s{ray.mOrigin.x - a.x, ray.mOrigin.y - a.y, ray.mOrigin.z - a.z};
    const float u = s.x * P.x + s.y * P.y + s.z * P.z;
    if (!(u >= 0.0f) || u > det) return false;
    const GVec3<float> Q{s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
    const float w = d.x * Q.x + d.y * Q.y + d.z * Q.z;
    if (!(w >= 0.0f) || u + w > det) return false;
    const float tt = (e2.x * Q.x + e2.y * Q.y + e2.z * Q.z) / det;
    if (!(tt >= t0 && tt <= t1)) return false;
    t = tt;
    return true;
}

int TriTree::HitRay(const Ray3f& ray, int hint, float& distance) const
{
    TTriTreeCounters cnt;
    ++cnt.mHitRayTotalCalls;
    distance = ray.mTMax;
    int result = -1;
    // hint is a face index, not a position in mTris. A hit on it gives the walk a shorter distance
    // to start from.
    if (hint >= 0 && unsigned(hint) < mTris.size() && unsigned(hint) < NumFaces()) {
        GVec3<float> a, b, c;
        GetFace(unsigned(hint), a, b, c);
        float t;
        if (RayHitsTriangle(ray, a, b, c, ray.mTMin, ray.mTMax, t)) {
            distance = t;
            result = hint;
        }
    }
    if (mNodes.empty()) {
        detail::PublishTriTreeCounters(cnt);
        return result;
    }
    float o[kFixedDirCount], v[kFixedDirCount];
    FixedDir::Project(ray.mOrigin, o);
    FixedDir::Project(ray.mDir, v);
    float tMin = ray.mTMin, tMax = ray.mTMax;
    for (unsigned k = 0; k < kFixedDirCount; ++k) {
        if (v[k] > -0.00001f && v[k] < 0.00001f) {
            // A direction nearly square to the ray is set to exactly zero, which makes the walk
            // keep its current interval there instead of dividing by a tiny number.
            v[k] = 0.0f;
            continue;
        }
        float tNear = (mRootVol.mRanges[k].mMin - o[k]) / v[k];
        float tFar = (mRootVol.mRanges[k].mMax - o[k]) / v[k];
        if (v[k] < 0.0f) {
            const float t = tNear;
            tNear = tFar;
            tFar = t;
        }
        if (tNear > tMax || tFar < tMin) {
            detail::PublishTriTreeCounters(cnt);
            return -1;
        }
        tMin = std::fmax(tMin, tNear);
        tMax = std::fmin(tMax, tFar);
    }
    detail::PublishTriTreeCounters(cnt);
    WalkRay(RayNodeInfo{0, tMin, tMax}, ray, o, v, distance, result);
    return result;
}

void TriTree::WalkRay(const RayNodeInfo& start, const Ray3f& ray, const float* o, const float* v, float& distance,
                      int& result) const
{
    TTriTreeCounters cnt;
    dtl::fvector<RayNodeInfo, kStackSize> stack;
    (void)stack.push_back(start);
    const unsigned faces = NumFaces();
    // The parameters where the projection on k lies in [a, b].
    auto interval = [&](unsigned k, float a, float b, float t0, float t1, float& n0, float& n1) {
        // With o = 1 and v = 2, the range 3 to 7 gives parameters 1 to 3. With v = -2, the range
        // -5 to -1 gives the same, since the upper bound is then met first.
        if (v[k] > 0.0f) {
            n0 = (a - o[k]) / v[k];
            n1 = (b - o[k]) / v[k];
        } else if (v[k] < 0.0f) {
            n0 = (b - o[k]) / v[k];
            n1 = (a - o[k]) / v[k];
        } else {
            n0 = t0;
            n1 = t1;
        }
    };
    while (!stack.empty()) {
        RayNodeInfo& top = stack.back();
        const Node& node = mNodes[top.mNode];
        const unsigned k = node.Dir() < kFixedDirCount ? node.Dir() : 0;
        ++cnt.mHitRayNodesTested;
        // A hit may have been found since this entry was pushed, so its end is cut back before
        // use.
        top.mT1 = std::fmin(top.mT1, distance);
        const float p0 = o[k] + v[k] * top.mT0, p1 = o[k] + v[k] * top.mT1;
        const float low = v[k] > 0.0f ? p0 : std::fmin(p0, p1);
        const float high = v[k] > 0.0f ? p1 : std::fmax(p0, p1);
        const float lo = mQuant[k].mOffset + float(node.mMin) * mQuant[k].mStep;
        const float hi = mQuant[k].mOffset + float(node.mMax) * mQuant[k].mStep;
        if (lo > high || hi < low) {
            stack.pop_back();
            continue;
        }
        const float a = std::fmax(low, lo), b = std::fmin(high, hi);
        switch (node.Kind()) {
        case eNarrowing: {
            ++cnt.mHitRaySizeTested;
            float n0, n1;
            interval(k, a, b, top.mT0, top.mT1, n0, n1);
            top.mT0 = n0;
            top.mT1 = n1;
            top.mNode = node.Child();
            break;
        }
        case eLeaf: {
            ++cnt.mHitRayLeafTested;
            cnt.mHitRayTriTested += int(node.EndTri() - node.FirstTri());
            // Each hit shortens t1, so the nearest face wins, and at equal distance the later one
            // in the run.
            float t1 = top.mT1;
            for (unsigned i = node.FirstTri(); i < node.EndTri(); ++i) {
                const unsigned face = mTris[i];
                if (face >= faces) continue;
                GVec3<float> va, vb, vc;
                GetFace(face, va, vb, vc);
                float t;
                if (RayHitsTriangle(ray, va, vb, vc, top.mT0, t1, t)) {
                    t1 = t;
                    distance = t;
                    result = int(face);
                    ++cnt.mHitRayTriHits;
                }
            }
            stack.pop_back();
            break;
        }
        default: {
            const float f = mQuant[k].mOffset + float(node.SplitHi()) * mQuant[k].mStep;
            const float g = mQuant[k].mOffset + float(node.SplitLo()) * mQuant[k].mStep;
            const bool enterFirst = a <= f, enterSecond = b >= g;
            cnt.mHitRayChildsSkiped += (enterFirst ? 0 : 1) + (enterSecond ? 0 : 1);
            const unsigned child = node.Child();
            RayNodeInfo e0{child, 0, 0}, e1{child + 1, 0, 0};
            if (enterFirst) interval(k, a, std::fmin(b, f), top.mT0, top.mT1, e0.mT0, e0.mT1);
            if (enterSecond) interval(k, std::fmax(a, g), b, top.mT0, top.mT1, e1.mT0, e1.mT1);
            if (enterFirst && enterSecond) {
                // The nearer child along the ray goes on top.
                const RayNodeInfo& nearer = v[k] > 0.0f ? e0 : e1;
                // Walking the nearer child first lets its hits shorten the farther one when that
                // entry comes up.
                top = v[k] > 0.0f ? e1 : e0;
                if (stack.size() < kStackSize) {
                    (void)stack.push_back(nearer);
                } else {
                    // Cannot happen for trees this build makes; stays complete.
                    const RayNodeInfo later = top;
                    // Takes the farther child off while the nearer one is walked to its end. It
                    // goes back afterwards, with distance already cut by any hit.
                    stack.pop_back();
                    WalkRay(nearer, ray, o, v, distance, result);
                    (void)stack.push_back(later);
                }
            } else if (enterFirst) {
                top = e0;
            } else if (enterSecond) {
                top = e1;
            } else {
                stack.pop_back();
            }
            break;
        }
        }
    }
    detail::PublishTriTreeCounters(cnt);
}

// Draws at most two volumes, the root and the first leaf in index order. The rest of the walk
// serves to work out that leaf's bounds from the nodes above it.
void TriTree::DrawDebug() const
{
    vyn::dbg::IGuiDebugObj* dbg = vyn::dbg::GetFirstGuiDebugObj();
    if (!dbg || mNodes.empty()) return;
    unsigned firstLeaf = 0;
    while (firstLeaf < mNodes.size() && mNodes[firstLeaf].Kind() != eLeaf) ++firstLeaf;
    struct TEntry {
        unsigned mNode;
        unsigned mDepth;
        FixedVol<std::uint8_t> mVol;
    };
    dtl::fvector<TEntry, kStackSize> stack;
    TEntry root{0, 0, {}};
    for (auto& r : root.mVol.mRanges) r = {0, 255};
    (void)stack.push_back(root);
    auto draw = [&](const TEntry& e, float alpha) {
        FixedVol<float> vol;
        for (unsigned j = 0; j < kFixedDirCount; ++j)
            vol.mRanges[j] = {mQuant[j].mOffset + float(e.mVol.mRanges[j].mMin) * mQuant[j].mStep,
                              mQuant[j].mOffset + float(e.mVol.mRanges[j].mMax) * mQuant[j].mStep};
        const unsigned i = e.mNode;
        // Spreads node indices over colours: index 3 gives 3 ^ 9 = 10, so the first component is
        // 0.625 and the next two are 0.
        const unsigned h = i ^ (i * i);
        const GVec4<float> colour{float(h & 15u) * 0.0625f, float((h >> 4) & 15u) * 0.0625f,
                                  float((h >> 8) & 15u) * 0.0625f, alpha};
        col::DrawDebug(dbg, vol, colour, kFixedDirCount);
    };
    while (!stack.empty()) {
        TEntry e = stack.back();
        stack.pop_back();
        const Node& node = mNodes[e.mNode];
        const unsigned k = node.Dir() < kFixedDirCount ? node.Dir() : 0;
        auto& r = e.mVol.mRanges[k];
        r = {std::max(r.mMin, node.mMin), std::min(r.mMax, node.mMax)};
        if (e.mDepth == 0 || e.mNode == firstLeaf) draw(e, e.mDepth == 0 ? 0.5f : 0.6f);
        if (node.Kind() == eLeaf) continue;
        TEntry c0 = e, c1 = e;
        c0.mNode = node.Child();
        c0.mDepth = c1.mDepth = e.mDepth + 1;
        c1.mNode = node.Child() + 1;
        if (node.Kind() == eSplit) {
            c0.mVol.mRanges[k].mMax = std::min<std::uint8_t>(c0.mVol.mRanges[k].mMax, std::uint8_t(node.SplitHi()));
            c1.mVol.mRanges[k].mMin = std::max<std::uint8_t>(c1.mVol.mRanges[k].mMin, std::uint8_t(node.SplitLo()));
            // c1 goes in first so that c0 is visited first. Children that find no room on the
            // stack are left out of the drawing.
            if (stack.size() + 2 <= kStackSize) {
                (void)stack.push_back(c1);
                (void)stack.push_back(c0);
            }
        } else if (stack.size() < kStackSize) {
            (void)stack.push_back(c0);
        }
    }
}

} // namespace qor::phy::col
