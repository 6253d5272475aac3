/*
 * Keeps frames in a volume tree and answers which of them touch a frustum or polytope, or pass a
 * filter. Frames that change are queued through their spatial node, and Update refreshes the queue
 * and refits the tree. The two plane queries run a pending Update first, then share Walk, which
 * goes down the tree with a shrinking query volume and a shrinking set of planes. mReady, set once
 * at construction, gates registration, updates and queries.
 */
#include "gfx/spatial/CSpatialMgr.h"

#include <cfloat>
#include <cmath>

#include "numeric/vecmath.h"
#include "phy/col/FixedDir.h"
#include "phy/col/WalkStack.h"
#include "vyn/GuiDebug.h"
#include "vyn/Notify.h"

namespace qor::gfx {

using phy::col::FixedVol;
using phy::col::Range;

namespace {

// One entry of the query walk: a node, the query volume as narrowed on the
// way down, and the planes still to test in this subtree.
struct TQueryEntry {
    // Not owned; the tree must keep its shape while entries are on the stack.
    const phy::col::VolTree::Node* mNode;
    Range<float> mRanges[phy::col::kFixedDirCount];
    // Bit j stands for planes[j], which limits a walk to 32 planes. Zero means that nothing below
    // needs a geometric test.
    std::uint32_t mMask;
};

// Box (ranges 0..2) against plane j: -1 wholly outside, +1 wholly inside, 0 across.
inline int Classify(const FixedVol<float>& v, const GVec4<float>& p)
{
    // xp, yp, zp form the corner farthest along the plane normal, xm, ym, zm the one farthest
    // back. For plane (1, 0, 0, -5), x in [2, 4] gives 4 - 5 < 0, so outside; [6, 8] gives 6 - 5 >
    // 0, so inside; [4, 6] is across.
    const float xp = std::signbit(p.x) ? v[0].mMin : v[0].mMax, xm = std::signbit(p.x) ? v[0].mMax : v[0].mMin;
    const float yp = std::signbit(p.y) ? v[1].mMin : v[1].mMax, ym = std::signbit(p.y) ? v[1].mMax : v[1].mMin;
    const float zp = std::signbit(p.z) ? v[2].mMin : v[2].mMax, zm = std::signbit(p.z) ? v[2].mMax : v[2].mMin;
    if (p.x * xp + p.y * yp + p.z * zp + p.w < 0) return -1;
    if (p.x * xm + p.y * ym + p.z * zm + p.w > 0) return 1;
    return 0;
}

// The first half of Classify, enough for single items, which have no subtree to pass a result on
// to. A box that just touches the plane is kept.
inline bool Outside(const FixedVol<float>& v, const GVec4<float>& p)
{
    const float xp = std::signbit(p.x) ? v[0].mMin : v[0].mMax;
    const float yp = std::signbit(p.y) ? v[1].mMin : v[1].mMax;
    const float zp = std::signbit(p.z) ? v[2].mMin : v[2].mMax;
    return p.x * xp + p.y * yp + p.z * zp + p.w < 0;
}

FixedVol<float> Unbounded()
{
    FixedVol<float> v;
    for (auto& r : v.mRanges) r = {-FLT_MAX, FLT_MAX};
    return v;
}

} // namespace

CSpatialMgr::CSpatialMgr() { mReady = Init(3, 64, 4.0f); }

CSpatialMgr::~CSpatialMgr()
{
    // The queue holds plain node pointers, so it is emptied before the tree is cleared.
    mDirtyNodes.clear();
    Clear();
}

bool CSpatialMgr::RegisterFrame(ISpatialFrame* frame)
{
    // A frame that already has a node is refused, so one frame cannot be filed twice.
    if (!mReady || !frame || frame->GetSpatialNode()) return false;
    CSpatialNode* node = AllocItem<CSpatialNode>(frame);
    if (!node) return false;
    // SetDirty reaches the manager through the tree node that holds the item, so it can run only
    // after AllocItem. The frame learns of its node last, which leaves it untouched when queueing
    // fails.
    if (!node->SetDirty()) {
        FreeItem(node);
        return false;
    }
    frame->SetSpatialNode(node);
    return true;
}

void CSpatialMgr::UnregisterFrame(ISpatialFrame* frame)
{
    CSpatialNode* node = frame ? frame->GetSpatialNode() : nullptr;
    if (!node) return;
    // A queued node has to leave the list before it is freed, or Update would follow a dangling
    // pointer. The last entry fills the gap, as the order of the queue does not matter.
    if (node->IsQueued())
        for (std::uint32_t i = 0; i < mDirtyNodes.size(); ++i)
            if (mDirtyNodes[i] == node) {
                mDirtyNodes[i] = mDirtyNodes.back();
                mDirtyNodes.pop_back();
                break;
            }
    FreeItem(node);
    frame->SetSpatialNode(nullptr);
}

bool CSpatialMgr::Update()
{
    if (!mReady) return false;
    // Taken before the pass, so frames queued during it are not part of this count.
    mUpdatedCount = mDirtyNodes.size();
    if (mUpdatedCount == 0) {
        ResetUpdated();
        // Refits that a stopped walk left are carried up now.
        return HasRefits() ? Maintain() : true;
    }
    unsigned moved = 0;
    // The size is read on every step: a frame may queue others while it
    // refreshes, and they are refreshed in the same pass.
    // Each refresh reads the spatial node, its frame and what the frame
    // hangs on (its transform node), dependent loads scattered in memory:
    // each is fetched in stages some nodes ahead (hints only).
    constexpr std::uint32_t kAhead = 4;
    // Entry 20, for example, has its node fetched at step 8, its frame at step 12 and the frame's
    // own data at step 16, then is refreshed at step 20. Each stage reads what the one before it
    // fetched.
    for (std::uint32_t i = 0; i < mDirtyNodes.size(); ++i) {
        const std::uint32_t size = mDirtyNodes.size();
        if (i + 3 * kAhead < size) {
            // The node's volume, written by the refresh, runs past its first line.
            const CSpatialNode* ahead = mDirtyNodes[i + 3 * kAhead];
            __builtin_prefetch(ahead, 1);
            __builtin_prefetch(reinterpret_cast<const char*>(ahead + 1) - 1, 1);
        }
        if (i + 2 * kAhead < size) __builtin_prefetch(mDirtyNodes[i + 2 * kAhead]->GetFrame());
        if (i + kAhead < size) mDirtyNodes[i + kAhead]->GetFrame()->PrefetchSpatial();
        CSpatialNode* node = mDirtyNodes[i];
        node->GetFrame()->UpdateSpatial(true);
        // Cleared after the refresh: a frame that marks itself dirty while refreshing finds the
        // flag still set and is not queued again, which would keep this loop running.
        node->mFlags &= ~CSpatialNode::kQueued;
        // A small move widens the node a little instead of re-filing the
        // frame (see VolTree::RefitItem).
        if (RefitItem(node)) ++moved;
    }
    (void)mDirtyNodes.resize(0);
    ++CSpatialNode::sRefreshes;
    ResetUpdated();
    if (moved || GetRoot()->mChanged || HasRefits()) return Maintain();
    return true;
}

FixedVol<float> CSpatialMgr::GetQueryVol(const TFrustum& frustum)
{
    using numeric::Cross;
    using numeric::Dot;
    using numeric::Xyz;
    auto vol = FixedVol<float>::Empty();
    // Each bit of c picks one plane of a pair: c = 5 takes planes 1, 2 and 5. This relies on
    // opposite planes being stored next to each other, as the TFrustum constructor does.
    for (unsigned c = 0; c < 8; ++c) {
        const GVec4<float>& a = frustum.mPlanes[c & 1];
        const GVec4<float>& b = frustum.mPlanes[2 + ((c >> 1) & 1)];
        const GVec4<float>& d = frustum.mPlanes[4 + ((c >> 2) & 1)];
        const GVec3<float> bc = Cross(Xyz(b), Xyz(d)), ca = Cross(Xyz(d), Xyz(a)), ab = Cross(Xyz(a), Xyz(b));
        const float det = Dot(Xyz(a), bc);
        GVec3<float> p{0, 0, 0};
        if (std::fabs(det) > 1e-6f)
            p = {-(a.w * bc.x + b.w * ca.x + d.w * ab.x) / det, -(a.w * bc.y + b.w * ca.y + d.w * ab.y) / det,
                 -(a.w * bc.z + b.w * ca.z + d.w * ab.z) / det};
        phy::col::FixedDir::AddToRanges(p, vol.mRanges);
    }
    return vol;
}

bool CSpatialMgr::Query(const TQueryInfo* info, dtl::vector<const ISpatialFrame*>& out, const TFrustum& frustum) const
{
    if (!mReady) return false;
    // Refits that a stopped walk left must reach the nodes above before a walk.
    if ((!mDirtyNodes.empty() || HasRefits()) && !const_cast<CSpatialMgr*>(this)->Update()) return false;
    // 63 sets the low six bits, one for each frustum plane.
    return Walk(info, out, frustum.mPlanes, 63u, GetQueryVol(frustum));
}

bool CSpatialMgr::Query(const TQueryInfo* info, dtl::vector<const ISpatialFrame*>& out,
                        const phy::col::CConvexPolytope& polytope) const
{
    if (!mReady) return false;
    // Refits that a stopped walk left must reach the nodes above before a walk.
    if ((!mDirtyNodes.empty() || HasRefits()) && !const_cast<CSpatialMgr*>(this)->Update()) return false;
    // Planes past the 32nd are not tested, which can only let more frames through, never lose one.
    const std::uint32_t n = polytope.mCount < 32 ? polytope.mCount : 32;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case; 6 planes give 63.
    const std::uint32_t mask = n == 32 ? ~0u : (1u << n) - 1;
    // The vertices of an unbounded body do not bound it: its query volume
    // must not cut anything away.
    return Walk(info, out, polytope.mPlanes, mask, polytope.IsBounded() ? polytope.GetFixedVol() : Unbounded());
}

bool CSpatialMgr::Query(const TQueryInfo*, dtl::vector<const ISpatialFrame*>& out) const
{
    // The empty delegate makes the overload below accept each frame.
    return Query(nullptr, out, dtl::delegate<bool(const CSpatialNode&)>());
}

bool CSpatialMgr::Query(const TQueryInfo*, dtl::vector<const ISpatialFrame*>& out,
                        const dtl::delegate<bool(const CSpatialNode&)>& filter) const
{
    // No Update runs here, so a filter that reads a node's volume may see it as it was before a
    // queued change.
    if (!mReady) return false;
    dtl::vector<void*> all;
    if (!QueryAll(all)) return false;
    for (void* user : all) {
        const auto* frame = static_cast<const ISpatialFrame*>(user);
        if (filter && !filter(*frame->GetSpatialNode())) continue;
        if (!out.push_back(frame)) return false;
    }
    return true;
}

// Appends to out without clearing it; after a false return, out may hold part of the result.
bool CSpatialMgr::Walk(const TQueryInfo* info, dtl::vector<const ISpatialFrame*>& out, const GVec4<float>* planes,
                       std::uint32_t mask, const FixedVol<float>& vol) const
{
    if (!QOR_CHECK(info != nullptr, "spatial query without a filter table")) return false;
    if (!GetPending()->mItemList.empty()) const_cast<CSpatialMgr*>(this)->ResetUpdated();
    phy::col::GWalkStack<TQueryEntry, 32> stack;
    TQueryEntry first;
    first.mNode = GetRoot();
    for (unsigned k = 0; k < phy::col::kFixedDirCount; ++k) first.mRanges[k] = vol[k];
    first.mMask = mask;
    if (!stack.Push(first)) return false;
    while (!stack.Empty()) {
        TQueryEntry e = stack.Top();
        stack.Pop();
        const Node* n = e.mNode;
        const unsigned k = n->GetSplitDir();
        const bool tested = e.mMask != 0;
        if (tested) {
            // Only the node's split direction is compared and narrowed at each level; the other
            // ranges carry what the levels above left.
            Range<float>& r = e.mRanges[k];
            const Range<float>& nr = n->mVol[k];
            if (r.mMax < nr.mMin || r.mMin > nr.mMax) continue;
            r.mMin = r.mMin > nr.mMin ? r.mMin : nr.mMin;
            r.mMax = r.mMax < nr.mMax ? r.mMax : nr.mMax;
            bool outside = false;
            // bits &= bits - 1 drops the lowest set bit, so a mask of binary 1100 tests plane 2,
            // then plane 3.
            for (std::uint32_t bits = e.mMask; bits && !outside; bits &= bits - 1) {
                const unsigned j = static_cast<unsigned>(__builtin_ctz(bits));
                const int side = Classify(n->mVol, planes[j]);
                if (side < 0)
                    outside = true;
                else if (side > 0)
                    e.mMask &= ~(1u << j);
            }
            if (outside) continue;
        }
        for (const Item* item = n->mItemList.first(); item; item = n->mItemList.next(item)) {
            const auto* frame = static_cast<const ISpatialFrame*>(item->mUser);
            const ISpatialFrame::TSpatialInfo fi = frame->GetSpatialInfo();
            // The type indexes info, so it has to be checked before the lookup.
            if (!(fi.mFlags & kFrameEnabled) || !(fi.mGroupFlags & kFrameEnabled) || fi.mType >= eFrameType_Count)
                continue;
            const TQueryInfo& q = info[fi.mType];
            if ((fi.mFlags & q.mRequiredFlags) != q.mRequiredFlags || (fi.mFlags & q.mExcludedFlags) != 0) continue;
            // A frame lacking one of mTestFlags skips the plane test and is accepted; with
            // mTestFlags zero, each frame is tested.
            if (e.mMask && (fi.mFlags & q.mTestFlags) == q.mTestFlags) {
                bool outside = false;
                for (std::uint32_t bits = e.mMask; bits && !outside; bits &= bits - 1)
                    outside = Outside(item->mVol, planes[__builtin_ctz(bits)]);
                if (outside) continue;
            }
            if (!out.push_back(frame)) return false;
        }
        if (n->IsLeaf()) continue;
        // An untested entry no longer narrows its ranges, so the node's own range stands in for
        // them.
        const Range<float> span = tested ? e.mRanges[k] : n->mVol[k];
        // b0 is the upper end of the first child and b1 the lower end of the second, and the two
        // may overlap. With span [0, 10], b0 = 6 and b1 = 4, the children get [0, 6] and [4, 10];
        // with span [7, 10] only the second is pushed.
        const float b0 = n->mSplit.mMax, b1 = n->mSplit.mMin;
        // Second child first, so that the first child's subtree is walked first.
        if (b1 <= span.mMax) {
            TQueryEntry c = e;
            c.mNode = n->mChild1;
            c.mRanges[k] = {b1 > span.mMin ? b1 : span.mMin, span.mMax};
            if (!stack.Push(c)) return ReportWalkStopped();
        }
        if (b0 >= span.mMin) {
            TQueryEntry c = e;
            c.mNode = n->mChild0;
            c.mRanges[k] = {span.mMin, b0 < span.mMax ? b0 : span.mMax};
            if (!stack.Push(c)) return ReportWalkStopped();
        }
    }
    return true;
}

void CSpatialMgr::DrawDebug() const
{
    vyn::dbg::IGuiDebugObj* debug = vyn::dbg::GetFirstGuiDebugObj();
    if (mDebugFlags == 0 || !debug) return;
    // Both modes are sets of bits, so the flags can be combined; a mode of zero skips its part of
    // the drawing.
    const int treeMode = ((mDebugFlags & kDrawNodes) ? 5 : 0) | ((mDebugFlags & kDrawItems) ? 8 : 0);
    if (treeMode) VolTree::DrawDebug(debug, treeMode);
    const int objMode = ((mDebugFlags & kDrawObjVol) ? 1 : 0) | ((mDebugFlags & kDrawObjSphere) ? 2 : 0);
    if (!objMode) return;
    dtl::vector<void*> all;
    if (!QueryAll(all)) return;
    for (void* user : all) {
        const auto* frame = static_cast<const ISpatialFrame*>(user);
        if (frame->GetSpatialInfo().mType == eFrameType_Object) frame->DrawDebug(debug, objMode);
    }
}

} // namespace qor::gfx
