#pragma once
// A node of a transform tree. Each node keeps its local transform (position,
// rotation, scale), a rest pose and a lazily refreshed cache of its global
// transform: relative to its hierarchy root for a plain node, the world
// transform for a root. Writes mark the subtree dirty; a read refreshes the
// node and its dirty ancestors and, for a plain node, the dirty nodes of its
// hierarchy below it in one walk, so that reading a moved tree node by node
// finds most of them clean.
//
// Trees nest: objects, cameras, groups and the other placed kinds own a
// CHierarchyRoot; dummies and bones are plain nodes that belong to the root
// above them. Scale never enters the cached transforms: whoever draws the
// node applies it.
//
// Ownership: a linked node holds one reference on its frame (except on plain
// frames, type 3, which wrap bones and are never held by their node).
// Destroying a node unlinks its children that have frames (which may free
// them) and destroys those without.
//
// Main thread only; the const readers write the cache.

#include <cstdint>

#include "dtl/refcount.h"
#include "gfx/api/TransformMath.h"
#include "vyn/strings/HashString.h"

namespace qor {
class CPropRange;
}

namespace qor::gfx {

class CScnFrame;
class CHierarchyRoot;
class CHierarchyNameIndex;
class CHierarchyFlatOrder;

using THStr = vyn::HashString<vyn::CHStrMgrNS>;

class CHierarchyNode {
public:
    static constexpr std::uint8_t kAnimable = 0x01;
    static constexpr std::uint8_t kDirty = 0x02;
    // Set for life on a node built as its own root (mRoot == this), so that
    // a write to its local transform counts the update without following
    // the root pointer.
    static constexpr std::uint8_t kOwnRoot = 0x04;

    CHierarchyNode(CScnFrame* frame, const THStr& name, CHierarchyRoot* root);
    virtual ~CHierarchyNode();
    CHierarchyNode(const CHierarchyNode&) = delete;
    CHierarchyNode& operator=(const CHierarchyNode&) = delete;

    // Builds a plain node (no root until linked) in the nodes' pool: slots
    // of large pages handed out in order, so that the nodes of a tree made
    // one after another lie one after another whatever the heap went
    // through, and the per-frame walks read them as one stream. Null when
    // out of memory. Free it with Destroy.
    static CHierarchyNode* Make(CScnFrame* frame, const THStr& name);
    // Plain nodes living in the pool.
    static std::size_t PooledCount();
    // Destroys and frees a node made by vyn::mem::New, Make or
    // CHierarchyRoot::Make, each into the allocator it came from; null is
    // ignored. Every owner that frees nodes of frames (a frame, a tree
    // tearing down its frameless children) goes through here.
    static void Destroy(CHierarchyNode* node);

    const THStr& GetName() const { return mName; }
    CScnFrame* GetFrame() const { return mFrame; }
    // Replaces the frame; a linked node moves its reference from the old
    // frame (which may be deleted) to the new one. Plain frames are not held.
    void SetFrame(CScnFrame* frame);

    CHierarchyNode* GetParent() const { return mParent; }
    CHierarchyNode* GetFirstChild() const { return mFirstChild; }
    CHierarchyNode* GetLastChild() const { return mLastChild; }
    CHierarchyNode* GetNextSibling() const { return mNextSibling; }
    CHierarchyNode* GetPrevSibling() const { return mPrevSibling; }
    CHierarchyNode* GetRoot() const { return mRoot; }
    bool IsRoot() const { return mRoot == this; }
    std::uint8_t GetFlags() const { return mFlags; }
    bool IsDirty() const { return (mFlags & kDirty) != 0; }

    // Appends child as the last child; it joins this node's hierarchy unless
    // it is a root of its own, keeps its local transform and, unless plain,
    // has its frame held by the link. Refused (false, nothing changed) for
    // null, a child that still has a parent, this node itself or any of its
    // ancestors: a tree must never contain a cycle.
    [[nodiscard]] bool Link(CHierarchyNode* child);
    // Detaches the node from its parent, keeping its placement (a root its
    // world placement, a plain node its placement relative to its former
    // root) and releasing the link's reference on its frame, which may delete
    // the frame. A node without parent is left alone.
    void UnLink();

    void SetLocal(const TVec3f& pos, const TQuatf& rot);
    void SetLocal(const TAffinef& t);
    void SetPose(const TVec3f& pos, const TQuatf& rot);
    void SetGlobal(const TVec3f& pos, const TQuatf& rot);
    void SetGlobal(const TAffinef& t);
    void SetGlobalPos(const TVec3f& pos);
    void SetGlobalRot(const TQuatf& rot);
    // The world transform and rotation. Inline: a caller that keeps only
    // the position does not pay for composing the rotation.
    [[gnu::always_inline]] TAffinef GetGlobal() const
    {
        ClearGlobalDirty();
        if (!mRoot || mRoot == this) return TAffinef{mGlobalMat, mGlobalPos};
        // The root's world transform is its own cache.
        mRoot->ClearGlobalDirty();
        return Compose(TAffinef{mRoot->mGlobalMat, mRoot->mGlobalPos}, TAffinef{QuatToMatrix(mGlobalRot), mGlobalPos});
    }
    TQuatf GetGlobalRot() const;
    // Asks the cache for what checking a kept world matrix against the node
    // touches (the flags, the counters, the scale and the world stamp): a
    // hint that reads and changes nothing.
    void PrefetchRead() const
    {
        __builtin_prefetch(&mFlags);
        __builtin_prefetch(&mScale);
        __builtin_prefetch(&mGlobalStamp);
    }
    // A number the cached world transform of a root (or of a node without
    // root) takes each time it is worked out, never the same for two nodes
    // or two workings; 0 for a plain node of a hierarchy, whose world
    // transform also rests on its root's cache. Read once the cache is clean:
    // a kept copy of the world transform holds while the node is clean and
    // its stamp is the one the copy was made from.
    std::uint64_t GetWorldStamp() const { return !mRoot || mRoot == this ? mGlobalStamp : 0u; }
    // The cached transform relative to the node's hierarchy root (refreshed
    // first when dirty); the identity for a root or a node without root.
    TAffinef GetRootRelative() const;
    void SetGlobalDirty();
    void ClearGlobalDirty() const
    {
        if (mFlags & kDirty) RefreshGlobal();
    }

    const TVec3f& GetLocalPos() const { return mLocalPos; }
    const TQuatf& GetLocalRot() const { return mLocalRot; }
    const TVec3f& GetScale() const { return mScale; }
    // Stores the scale only: nothing is marked, counted or refreshed.
    void SetScale(const TVec3f& scale) { mScale = scale; }
    const TAffinef& GetPoseTransform() const { return mPose; }
    const TQuatf& GetPoseRot() const { return mPoseRot; }

    bool GetAnimable() const { return (mFlags & kAnimable) != 0; }
    void SetAnimable(bool animable);
    bool IsSkeletal() const;

    void NotifyChanged();
    void NotifyPropertyChanged();
    void NotifyUpdated();

    // Appends this node's animatable properties to the range as entries that
    // point at the node's own fields: "BonePos", "BoneRot" for a bone (a plain
    // node of a skeletal root), else "Positions", "Rotations", "Scales".
    // Stops at the first entry that could not be added.
    void AddAnimProps(CPropRange& range);
    // Writes the local position, rotation and (on a root) the scale into the
    // range's first entries and marks them modified; an empty range is left.
    void OnSincTable(CPropRange& range);

    // Pre-order walk of the subtree: from Begin() while != End().
    CHierarchyNode* Begin() { return this; }
    CHierarchyNode* End() const;
    // The pre-order successor of n inside any tree.
    static CHierarchyNode* Next(const CHierarchyNode* n);

    CHierarchyNode* FindSibling(const THStr& name);
    // Searches the subtree from this node on and gives the first match of a
    // pre-order walk; nested hierarchies are compared at their top node only.
    // The first search in a tree indexes it by name (kept up to date by Link
    // and UnLink, owned by the tree's top node); when the index cannot get
    // memory the search walks the tree instead, with the same answer.
    CHierarchyNode* FindChild(const THStr& name);
    CHierarchyNode* FindChildRecursive(const THStr& name);
    CHierarchyNode* FindChild(const CHierarchyNode* node);
    CHierarchyNode* FindChildRecursive(const CHierarchyNode* node);

protected:
    // Frees or hands back the children and unlinks the node; a root runs it
    // from its own destructor, while its counters are still there.
    void Teardown();

private:
    friend class CHierarchyRoot;
    friend class CHierarchyFlatOrder;
    // Recomputes the cached transform of a dirty node (its dirty ancestors
    // first) and clears its mark; a plain node of a hierarchy then refreshes
    // the dirty nodes of its hierarchy below it too.
    void RefreshGlobal() const;
    // Refreshes the dirty nodes of the hierarchy below this clean plain
    // node, through the root's flat order when it holds, else the links.
    void RefreshBelow() const;
    // The node alone after its dirty ancestors: what its cache rests on.
    void RefreshOne() const;
    // RefreshOne when dirty: what writes and refreshes use, so that they
    // never pay for refreshing a subtree.
    void Settle() const;
    // The world placement and rotation, refreshing only what they rest on.
    void SettledWorld(TAffinef& world, TQuatf& rot) const;
    void MarkSubtreeDirty();
    // After a write of the local transform: marks the subtree dirty and
    // queues its spatial nodes for an update.
    void MoveSubtree();
    // The two ways of walking it: entries [first, end of first's subtree) of
    // a root's flat order, or links from node to node (giving how many nodes
    // it visited).
    static void MoveRange(const CHierarchyFlatOrder& order, std::uint32_t first);
    std::uint32_t MoveLinked();
    // Marks the node dirty and queues its spatial node; false when that node
    // was left unqueued.
    bool MoveOne(std::uint64_t mark);
    // The mark a move leaves on the nodes it walked. A dirty node still
    // carrying the current mark heads a subtree whose nodes are all dirty and
    // whose spatial nodes are all queued, so a later move skips it. Anything
    // that could break that (a refresh of the spatial queues, a link, a new
    // frame, a cache refreshed below a dirty node) moves the mark on.
    static std::uint64_t MoveMark();
    // The next world stamp (see GetWorldStamp).
    static std::uint64_t NextWorldStamp();
    static void BreakMoveMarks();
    void CountStructure();
    void CountProperty();
    // Holds the frame while linked, unless it is a plain frame.
    void HoldFrame();
    // The name index of the tree this node is in, built on first use; null
    // when it could not get memory.
    CHierarchyNameIndex* NameIndex();
    void DropNameIndex();
    // The first node named `name` in a pre-order walk from this node through
    // the index (`nested`: into nested hierarchies too); `ok` false when
    // there is no index to ask.
    CHierarchyNode* FindIndexed(const THStr& name, bool nested, bool& ok);
    // Whether a comes before b in a pre-order walk of their common tree.
    static bool WalksBefore(const CHierarchyNode* a, const CHierarchyNode* b);

    // Kept together in the order the hot paths read them. What the nodes of
    // a big tree touch each frame comes first, in one short span from the
    // flags to the frame: a read of a clean node the flags, the root and the
    // cached position; a refresh the parent, the cached and the local
    // transform; a move the flags, the mark and the frame. After it the
    // first child, which a move and a refresh below a read walk through,
    // then what a root adds: the scale and the stamp for a commit checking
    // the world matrix it keeps, and its matrix.
    mutable std::uint8_t mFlags = kAnimable;
    // Set on a node that lives in a pool (Make, CHierarchyRoot::Make);
    // fills padding before the counter.
    bool mPooled = false;
    // A root's update counter (see CHierarchyRoot), unused on plain nodes:
    // it fills the gap after the flags, so a transform write and a commit
    // find it in the span of the node they touch anyway.
    std::uint32_t mUpdateCounter = 0;
    CHierarchyNode* mParent = nullptr;
    CHierarchyNode* mRoot;
    // The cached transform: relative to the root for a plain node, the
    // world transform for a root or a node without root.
    mutable TVec3f mGlobalPos{0, 0, 0};
    mutable TQuatf mGlobalRot = kIdentityQuat;
    TVec3f mLocalPos{0, 0, 0};
    TQuatf mLocalRot = kIdentityQuat;
    std::uint64_t mMoveMark = ~std::uint64_t{0};
    CScnFrame* mFrame;
    CHierarchyNode* mFirstChild = nullptr;
    // Read by whoever draws or bounds the node.
    TVec3f mScale{1, 1, 1};
    // Where the node sits in its root's flat order, when that order is kept.
    std::uint32_t mOrderIndex = 0;
    mutable std::uint64_t mGlobalStamp;
    // R(mGlobalRot), kept only where the cache is a world transform (a root
    // or a node without root), whose matrix every read of a node below
    // composes onto. A plain node keeps none: whoever needs its matrix makes
    // it from the rotation, to the bit what a kept one would be, so the span
    // a big tree's refreshes touch stays short.
    mutable GMat3x3<float> mGlobalMat;
    CHierarchyNode* mNextSibling = nullptr;
    CHierarchyNode* mLastChild = nullptr;
    CHierarchyNode* mPrevSibling = nullptr;
    THStr mName;
    TAffinef mPose;
    TQuatf mPoseRot = kIdentityQuat;
    // Set on a node without parent once its tree has been searched by name.
    CHierarchyNameIndex* mNameIndex = nullptr;
    // The reference a linked node keeps on its frame: mFrame while linked,
    // unless that is a plain frame; null otherwise. Kept apart from mFrame,
    // which the walks read, since only linking and unlinking touch it.
    dtl::CRefPtr<CScnFrame> mHeldFrame;
};

} // namespace qor::gfx
