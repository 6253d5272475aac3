#include "gfx/api/CHierarchyNode.h"

#include "gfx/api/CHierarchyFlatOrder.h"
#include "gfx/api/CHierarchyNameIndex.h"
#include "gfx/api/CHierarchyRoot.h"
#include "HierarchyPools.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/spatial/CSpatialNode.h"
#include "numeric/posquat.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropRange.h"

namespace qor::gfx {

namespace {

bool IsHeld(const CScnFrame* frame) { return frame && frame->GetType() != eFrameType_Frame; }

// Moved on by every change that could leave a moved subtree with a clean
// node or an unqueued spatial node.
std::uint64_t gMoveBreaks = 0;

// The last world stamp handed out (main thread only, as every node).
std::uint64_t gWorldStamps = 0;

} // namespace

void CHierarchyNode::Destroy(CHierarchyNode* node)
{
    if (!node) return;
    if (!node->mPooled) {
        vyn::mem::Delete(node);
        return;
    }
    // Only Make and CHierarchyRoot::Make set the mark, on a node built at
    // its slot's start; the roots they make are their own roots for life.
    const bool root = (node->mFlags & kOwnRoot) != 0;
    node->~CHierarchyNode();
    if (root)
        hierarchypools::GiveRoot(node);
    else
        hierarchypools::GiveNode(node);
}

CHierarchyNode* CHierarchyNode::Make(CScnFrame* frame, const THStr& name)
{
    void* slot = hierarchypools::TakeNode();
    if (!slot) return nullptr;
    auto* node = ::new (slot) CHierarchyNode(frame, name, nullptr);
    node->mPooled = true;
    return node;
}

std::size_t CHierarchyNode::PooledCount() { return hierarchypools::NodeCount(); }

std::uint64_t CHierarchyNode::NextWorldStamp() { return ++gWorldStamps; }

CHierarchyNode::CHierarchyNode(CScnFrame* frame, const THStr& name, CHierarchyRoot* root)
    : mRoot(root), mFrame(frame), mGlobalStamp(NextWorldStamp()), mGlobalMat(IdentityAffine().mRot), mName(name),
      mPose(IdentityAffine())
{
    if (root == this) mFlags |= kOwnRoot;
}

CHierarchyNode::~CHierarchyNode()
{
    Teardown();
    DropNameIndex();
    mName = THStr();
    mParent = mFirstChild = mLastChild = mNextSibling = mPrevSibling = nullptr;
    mRoot = nullptr;
    mFlags &= static_cast<std::uint8_t>(~(kAnimable | kDirty | kOwnRoot));
}

void CHierarchyNode::Teardown()
{
    // A top node's index goes first: emptying it node by node is wasted work.
    if (!mParent) DropNameIndex();
    // Children with a frame go back to their frame (which frees them when it
    // goes); bones without one belong to this tree and go with it.
    CHierarchyNode* child = mFirstChild;
    while (child) {
        CHierarchyNode* next = child->mNextSibling;
        if (child->mFrame)
            child->UnLink();
        else {
            child->UnLink();
            Destroy(child);
        }
        child = next;
    }
    mFrame = nullptr;
    UnLink();
}

std::uint64_t CHierarchyNode::MoveMark() { return gMoveBreaks + CSpatialNode::sRefreshes; }

void CHierarchyNode::BreakMoveMarks() { ++gMoveBreaks; }

void CHierarchyNode::SetFrame(CScnFrame* frame)
{
    if (mFrame == frame) return;
    // The new frame's spatial node may not be queued.
    BreakMoveMarks();
    mFrame = frame;
    if (mParent) HoldFrame();
}

void CHierarchyNode::HoldFrame()
{
    // The new frame is taken before the old one is let go of: the old one's
    // release may free it.
    mHeldFrame = IsHeld(mFrame) ? mFrame : nullptr;
}

CHierarchyNode* CHierarchyNode::Next(const CHierarchyNode* n)
{
    if (n->mFirstChild) return n->mFirstChild;
    for (; n; n = n->mParent)
        if (n->mNextSibling) return n->mNextSibling;
    return nullptr;
}

CHierarchyNode* CHierarchyNode::End() const
{
    for (const CHierarchyNode* n = this; n; n = n->mParent)
        if (n->mNextSibling) return n->mNextSibling;
    return nullptr;
}

void CHierarchyNode::MarkSubtreeDirty()
{
    CHierarchyNode* end = End();
    CHierarchyNode* n = this;
    while (n != end) {
        if (n->mFlags & kDirty) {
            n = n->End();
            continue;
        }
        n->mFlags |= kDirty;
        n = Next(n);
    }
}

void CHierarchyNode::SetGlobalDirty() { MarkSubtreeDirty(); }

bool CHierarchyNode::MoveOne(std::uint64_t mark)
{
    mFlags |= kDirty;
    mMoveMark = mark;
    if (mFrame)
        if (CSpatialNode* s = mFrame->GetSpatialNode()) return s->SetDirty();
    return true;
}

void CHierarchyNode::MoveSubtree()
{
    // One walk marks the caches and queues the spatial nodes, skipping the
    // subtrees an earlier move left marked and queued (see MoveMark).
    if (!mFirstChild) {
        // A leaf (a lone object, the end of a limb): the walk is the node
        // alone, which no listing shortens, so neither the root's listing
        // nor its count of walked nodes is touched.
        const std::uint64_t mark = MoveMark();
        if (!((mFlags & kDirty) && mMoveMark == mark) && !MoveOne(mark)) BreakMoveMarks();
        return;
    }
    auto* root = static_cast<CHierarchyRoot*>(mRoot);
    if (root) {
        if (const CHierarchyFlatOrder* order = root->FlatOrder())
            if (mOrderIndex < order->Size() && order->Data()[mOrderIndex].mNode == this) {
                MoveRange(*order, mOrderIndex);
                return;
            }
    }
    const std::uint32_t walked = MoveLinked();
    if (root) root->CountLinkedWalk(walked);
}

void CHierarchyNode::MoveRange(const CHierarchyFlatOrder& order, std::uint32_t first)
{
    // Nodes are fetched a few entries ahead of the one being marked.
    constexpr std::uint32_t kAhead = 8;
    const CHierarchyFlatOrder::TEntry* e = order.Data();
    const std::uint32_t end = e[first].mEnd;
    // A move touches the flags, the mark and the frame, at both ends of the
    // span a refresh touches.
    const auto fetch = [](const CHierarchyNode* n) {
        __builtin_prefetch(&n->mFlags, 1);
        __builtin_prefetch(&n->mFrame, 1);
    };
    for (std::uint32_t i = first; i < end && i < first + kAhead; ++i) fetch(e[i].mNode);
    std::uint64_t mark = MoveMark();
    for (std::uint32_t i = first; i < end;) {
        if (i + kAhead < end) fetch(e[i + kAhead].mNode);
        CHierarchyNode* n = e[i].mNode;
        if ((n->mFlags & kDirty) && n->mMoveMark == mark) {
            i = e[i].mEnd;
            continue;
        }
        if (!n->MoveOne(mark)) {
            // Left unqueued: the nodes above must be walked again.
            BreakMoveMarks();
            mark = MoveMark();
        }
        ++i;
    }
}

std::uint32_t CHierarchyNode::MoveLinked()
{
    // Nodes sit apart in memory and the walk chases their links: a node's
    // next sibling is fetched while its subtree is walked.
    std::uint32_t walked = 0;
    std::uint64_t mark = MoveMark();
    for (CHierarchyNode *n = this, *end = End(); n != end;) {
        if ((n->mFlags & kDirty) && n->mMoveMark == mark) {
            n = n->End();
            continue;
        }
        if (n->mNextSibling) __builtin_prefetch(n->mNextSibling);
        ++walked;
        if (!n->MoveOne(mark)) {
            BreakMoveMarks();
            mark = MoveMark();
        }
        n = Next(n);
    }
    return walked;
}

void CHierarchyNode::CountStructure()
{
    for (CHierarchyNode* r = mRoot; r;) {
        ++static_cast<CHierarchyRoot*>(r)->mStructureCounter;
        r = r->mParent ? r->mParent->mRoot : nullptr;
    }
}

void CHierarchyNode::CountProperty()
{
    for (CHierarchyNode* r = mRoot; r;) {
        ++static_cast<CHierarchyRoot*>(r)->mPropertyCounter;
        r = r->mParent ? r->mParent->mRoot : nullptr;
    }
}

void CHierarchyNode::NotifyChanged() { CountStructure(); }
void CHierarchyNode::NotifyPropertyChanged() { CountProperty(); }

void CHierarchyNode::NotifyUpdated()
{
    if (mFlags & kOwnRoot)
        ++mUpdateCounter;
    else if (mRoot)
        ++mRoot->mUpdateCounter;
}

bool CHierarchyNode::Link(CHierarchyNode* child)
{
    if (!child || child->mParent) return false;
    CHierarchyNode* top = this;
    for (CHierarchyNode* a = this; a; a = a->mParent) {
        if (a == child) return false;
        top = a;
    }

    if (mLastChild) {
        mLastChild->mNextSibling = child;
        child->mPrevSibling = mLastChild;
    } else {
        mFirstChild = child;
    }
    mLastChild = child;

    if (!child->mRoot) {
        CHierarchyNode* end = child->End();
        for (CHierarchyNode* n = child; n != end;) {
            if (n->mRoot && n != child) {
                n = n->End();
                continue;
            }
            n->mRoot = mRoot;
            n = Next(n);
        }
    }
    child->mParent = this;
    // The child's subtree joins this tree's index; its own index, if it had
    // one, is stale now that it is no longer a top node.
    child->DropNameIndex();
    if (top->mNameIndex && !top->mNameIndex->AddSubtree(child)) top->DropNameIndex();
    child->HoldFrame();
    CountStructure();
    // The subtree now hangs from this node's place: it moved, and its
    // spatial nodes are queued as a move's would be. The marks above were
    // set before it joined, so none of them speaks for it.
    BreakMoveMarks();
    child->MoveSubtree();
    return true;
}

void CHierarchyNode::UnLink()
{
    if (!mParent) return;
    CHierarchyNode* top = mParent;
    while (top->mParent) top = top->mParent;
    if (top->mNameIndex) top->mNameIndex->RemoveSubtree(this);
    CountStructure();
    // The cache must be refreshed while the parent is still there.
    Settle();

    if (mPrevSibling)
        mPrevSibling->mNextSibling = mNextSibling;
    else
        mParent->mFirstChild = mNextSibling;
    if (mNextSibling)
        mNextSibling->mPrevSibling = mPrevSibling;
    else
        mParent->mLastChild = mPrevSibling;
    mParent = mNextSibling = mPrevSibling = nullptr;

    if (!IsRoot()) {
        CHierarchyNode* former = mRoot;
        CHierarchyNode* end = End();
        for (CHierarchyNode* n = this; n != end;) {
            if (n->mRoot != former) {
                n = n->End();
                continue;
            }
            n->mRoot = nullptr;
            n = Next(n);
        }
    }
    mLocalPos = mGlobalPos;
    mLocalRot = mGlobalRot;
    // A plain node keeps its place relative to its former root, so its world
    // placement, and with it the cached world transforms of the hierarchies
    // nested below and the volumes of the frames it carries, moved with the
    // root's leaving: the subtree is moved. A root keeps its world place.
    if (!IsRoot()) MoveSubtree();
    mHeldFrame.reset();
}

void CHierarchyNode::RefreshGlobal() const
{
    RefreshOne();
    if (mFirstChild && mRoot && mRoot != this) RefreshBelow();
}

void CHierarchyNode::RefreshBelow() const
{
    // The nodes below are refreshed in walk order, each after its parent,
    // so each composes onto a clean cache and the reads that follow find
    // them clean. Hierarchies nested below keep their own caches and are
    // left to their reads.
    const auto* root = static_cast<const CHierarchyRoot*>(mRoot);
    if (const CHierarchyFlatOrder* order = root->FlatOrder())
        if (mOrderIndex < order->Size() && order->Data()[mOrderIndex].mNode == this) {
            constexpr std::uint32_t kAhead = 8;
            const CHierarchyFlatOrder::TEntry* e = order->Data();
            const std::uint32_t end = e[mOrderIndex].mEnd;
            // A refresh touches the node from the flags to the local
            // rotation.
            const auto fetch = [](const CHierarchyNode* n) {
                __builtin_prefetch(&n->mFlags, 1);
                __builtin_prefetch(&n->mLocalRot.w, 1);
            };
            for (std::uint32_t i = mOrderIndex + 1; i < end && i <= mOrderIndex + kAhead; ++i) fetch(e[i].mNode);
            for (std::uint32_t i = mOrderIndex + 1; i < end;) {
                if (i + kAhead < end) fetch(e[i + kAhead].mNode);
                const CHierarchyNode* n = e[i].mNode;
                if (n->mRoot != root) {
                    i = e[i].mEnd;
                    continue;
                }
                if (n->mFlags & kDirty) n->RefreshOne();
                ++i;
            }
            return;
        }
    for (const CHierarchyNode *n = Next(this), *end = End(); n != end;) {
        if (n->mRoot != mRoot) {
            n = n->End();
            continue;
        }
        if (n->mFlags & kDirty) n->RefreshOne();
        n = Next(n);
    }
}

void CHierarchyNode::Settle() const
{
    if (mFlags & kDirty) RefreshOne();
}

void CHierarchyNode::SettledWorld(TAffinef& world, TQuatf& rot) const
{
    Settle();
    const CHierarchyNode* r = mRoot;
    if (!r || r == this) {
        world = TAffinef{mGlobalMat, mGlobalPos};
        rot = mGlobalRot;
        return;
    }
    r->Settle();
    world = Compose(TAffinef{r->mGlobalMat, r->mGlobalPos}, TAffinef{QuatToMatrix(mGlobalRot), mGlobalPos});
    rot = QuatMul(r->mGlobalRot, mGlobalRot);
}

void CHierarchyNode::RefreshOne() const
{
    const CHierarchyNode* p = mParent;
    if (!p) {
        mGlobalRot = mLocalRot;
        mGlobalPos = mLocalPos;
    } else if (mRoot == this) {
        TAffinef world;
        TQuatf worldRot;
        p->SettledWorld(world, worldRot);
        mGlobalRot = QuatMul(worldRot, mLocalRot);
        const TVec3f d = MulVec(world.mRot, mLocalPos);
        mGlobalPos = TVec3f{world.mPos.x + d.x, world.mPos.y + d.y, world.mPos.z + d.z};
    } else if (p->mRoot == p) {
        // Cached relative to the root, so the root may stay dirty: a node
        // above is no longer the head of an all-dirty subtree.
        BreakMoveMarks();
        mGlobalRot = mLocalRot;
        mGlobalPos = mLocalPos;
    } else {
        p->Settle();
        mGlobalRot = QuatMul(p->mGlobalRot, mLocalRot);
        const TVec3f d = MulVec(QuatToMatrix(p->mGlobalRot), mLocalPos);
        mGlobalPos = TVec3f{p->mGlobalPos.x + d.x, p->mGlobalPos.y + d.y, p->mGlobalPos.z + d.z};
    }
    if (!mRoot || mRoot == this) {
        mGlobalMat = QuatToMatrix(mGlobalRot);
        mGlobalStamp = NextWorldStamp();
    }
    mFlags &= static_cast<std::uint8_t>(~kDirty);
}

TAffinef CHierarchyNode::GetRootRelative() const
{
    if (!mRoot || mRoot == this) return IdentityAffine();
    ClearGlobalDirty();
    return TAffinef{QuatToMatrix(mGlobalRot), mGlobalPos};
}

TQuatf CHierarchyNode::GetGlobalRot() const
{
    ClearGlobalDirty();
    if (!mRoot || mRoot == this) return mGlobalRot;
    return QuatMul(mRoot->GetGlobalRot(), mGlobalRot);
}

void CHierarchyNode::SetLocal(const TVec3f& pos, const TQuatf& rot)
{
    mLocalPos = pos;
    mLocalRot = rot;
    NotifyUpdated();
    MoveSubtree();
}

void CHierarchyNode::SetLocal(const TAffinef& t) { SetLocal(t.mPos, MatrixToQuat(t.mRot)); }

void CHierarchyNode::SetPose(const TVec3f& pos, const TQuatf& rot)
{
    mPoseRot = rot;
    mPose.mRot = QuatToMatrix(rot);
    mPose.mPos = pos;
    SetLocal(pos, rot);
}

void CHierarchyNode::SetGlobal(const TVec3f& pos, const TQuatf& rot)
{
    if (!mParent) {
        mLocalPos = pos;
        mLocalRot = rot;
    } else {
        TAffinef world;
        TQuatf parentRot;
        mParent->SettledWorld(world, parentRot);
        mLocalRot = QuatMul(QuatConjugate(parentRot), rot);
        const TVec3f d{pos.x - world.mPos.x, pos.y - world.mPos.y, pos.z - world.mPos.z};
        mLocalPos = MulVecTransposed(QuatToMatrix(parentRot), d);
    }
    NotifyUpdated();
    MoveSubtree();
}

void CHierarchyNode::SetGlobal(const TAffinef& t) { SetGlobal(t.mPos, MatrixToQuat(t.mRot)); }

void CHierarchyNode::SetGlobalPos(const TVec3f& pos)
{
    TAffinef t;
    TQuatf rot;
    SettledWorld(t, rot);
    t.mPos = pos;
    SetGlobal(t);
}

void CHierarchyNode::SetGlobalRot(const TQuatf& rot)
{
    TAffinef t;
    TQuatf was;
    SettledWorld(t, was);
    t.mRot = QuatToMatrix(rot);
    SetGlobal(t);
}

void CHierarchyNode::SetAnimable(bool animable)
{
    if (GetAnimable() == animable) return;
    if (animable)
        mFlags |= kAnimable;
    else
        mFlags &= static_cast<std::uint8_t>(~kAnimable);
    CountStructure();
}

bool CHierarchyNode::IsSkeletal() const
{
    return mFirstChild && mFirstChild == mLastChild && mFirstChild->mName == gid_Skeleton;
}

namespace {

// Adds a pointer entry referring to `field`; false when it could not be added.
template <class T> bool AddPointer(CPropRange& range, const THStr& name, T* field)
{
    return range.Add(CPropDef(name, PropPointerTypeOf<T>()), &field) != CPropRange::INVALID_PROPERTY;
}

} // namespace

void CHierarchyNode::AddAnimProps(CPropRange& range)
{
    const bool bone = mRoot && mRoot != this && mRoot->IsSkeletal();
    if (bone) {
        if (AddPointer(range, gid_BonePos, &mLocalPos)) (void)AddPointer(range, gid_BoneRot, &mLocalRot);
        return;
    }
    if (AddPointer(range, gid_Positions, &mLocalPos) && AddPointer(range, gid_Rotations, &mLocalRot))
        (void)AddPointer(range, gid_Scales, &mScale);
}

void CHierarchyNode::OnSincTable(CPropRange& range)
{
    if (range.GetSize() == 0) return;
    (void)range.Write(0, mLocalPos);
    (void)range.Write(1, mLocalRot);
    if (IsRoot()) (void)range.Write(2, mScale);
}

CHierarchyNode* CHierarchyNode::FindSibling(const THStr& name)
{
    for (CHierarchyNode* n = this; n; n = n->mNextSibling)
        if (n->mName == name) return n;
    return nullptr;
}

CHierarchyNameIndex* CHierarchyNode::NameIndex()
{
    CHierarchyNode* top = this;
    while (top->mParent) top = top->mParent;
    if (!top->mNameIndex) {
        auto* index = vyn::mem::New<CHierarchyNameIndex>();
        if (!index) return nullptr;
        if (!index->AddSubtree(top)) {
            vyn::mem::Delete(index);
            return nullptr;
        }
        top->mNameIndex = index;
    }
    return top->mNameIndex;
}

void CHierarchyNode::DropNameIndex()
{
    vyn::mem::Delete(mNameIndex);
    mNameIndex = nullptr;
}

bool CHierarchyNode::WalksBefore(const CHierarchyNode* a, const CHierarchyNode* b)
{
    const auto depth = [](const CHierarchyNode* n) {
        unsigned d = 0;
        for (; n->mParent; n = n->mParent) ++d;
        return d;
    };
    unsigned da = depth(a), db = depth(b);
    const CHierarchyNode* x = a;
    const CHierarchyNode* y = b;
    for (; da > db; --da) x = x->mParent;
    for (; db > da; --db) y = y->mParent;
    // One is the other's ancestor: the ancestor is walked first.
    if (x == y) return x == a;
    while (x->mParent != y->mParent) {
        x = x->mParent;
        y = y->mParent;
    }
    for (const CHierarchyNode* s = x->mNextSibling; s; s = s->mNextSibling)
        if (s == y) return true;
    return false;
}

CHierarchyNode* CHierarchyNode::FindIndexed(const THStr& name, bool nested, bool& ok)
{
    const CHierarchyNameIndex* index = NameIndex();
    ok = index != nullptr;
    CHierarchyNode* best = nullptr;
    if (!index) return nullptr;
    index->ForEach(name.GetItem(), [&](CHierarchyNode* c) {
        // Climb to this node; without `nested`, a nested hierarchy between
        // them hides c as it would from the walk.
        for (const CHierarchyNode* a = c; a; a = a->mParent) {
            if (a == this) {
                if (!best || WalksBefore(c, best)) best = c;
                return;
            }
            if (!nested && a != c && a->mRoot != mRoot) return;
        }
    });
    return best;
}

CHierarchyNode* CHierarchyNode::FindChild(const THStr& name)
{
    bool ok = false;
    if (CHierarchyNode* n = FindIndexed(name, false, ok); ok) return n;
    CHierarchyNode* end = End();
    for (CHierarchyNode* n = this; n != end;) {
        if (n->mName == name) return n;
        n = (n != this && n->mRoot != mRoot) ? n->End() : Next(n);
    }
    return nullptr;
}

CHierarchyNode* CHierarchyNode::FindChildRecursive(const THStr& name)
{
    bool ok = false;
    if (CHierarchyNode* n = FindIndexed(name, true, ok); ok) return n;
    for (CHierarchyNode *n = this, *end = End(); n != end; n = Next(n))
        if (n->mName == name) return n;
    return nullptr;
}

CHierarchyNode* CHierarchyNode::FindChild(const CHierarchyNode* node)
{
    CHierarchyNode* end = End();
    for (CHierarchyNode* n = this; n != end;) {
        if (n == node) return n;
        n = (n != this && n->mRoot != mRoot) ? n->End() : Next(n);
    }
    return nullptr;
}

CHierarchyNode* CHierarchyNode::FindChildRecursive(const CHierarchyNode* node)
{
    for (CHierarchyNode *n = this, *end = End(); n != end; n = Next(n))
        if (n == node) return n;
    return nullptr;
}

} // namespace qor::gfx
