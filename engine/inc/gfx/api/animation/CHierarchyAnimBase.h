#pragma once
// A hierarchy animation: plays keyframe animations onto the local position
// and rotation of the nodes of a scene hierarchy (and the scale of its
// roots). A node descriptor says which nodes are driven and with which
// weight; the animation table is generated from it and the hierarchy when
// first needed and again whenever the descriptor, the binding or the
// hierarchy's structure changes.
//
//   anim->SetDescriptor(resRef);     // or a delegate, or the default: all at 1
//   anim->SetAnimation(ref, source);
//   anim->UpdateTime(16, step);      // root motion of the step into `step`
//   anim->UpdateOutput();            // values into the table
//   anim->UpdateHierarchy();         // table into the nodes
//
// Groups of the table: an anmBoneHeader keyed by the node's name (its
// parent head name, the descriptor weight), then the node's properties as
// CHierarchyNode::AddAnimProps names them, holding values that the
// write-back copies into the node. Main thread only.

#include <cstdint>

#include "anm/api/CRootPlayerBase.h"
#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "gfx/api/CScnAnim.h"
#include "gfx/api/TransformMath.h"
#include "gfx/api/animation/CNodeDesc.h"
#include "res/CResLock.h"

namespace qor::gfx {

class CHierarchyAnimBase : public CScnAnim {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    // Called per node in pre-order with the shared weight variable; true
    // covers the node's subtree with one entry, false descends.
    using TDescFunc = dtl::delegate<bool(float&, const HStr&)>;

    CHierarchyAnimBase() = default;
    ~CHierarchyAnimBase() override;

    // The scene animation's Init, then (for a root) one entry (root, 1.0,
    // recursive) appended to the descriptor.
    [[nodiscard]] bool Init(CHierarchyRoot* root) override;
    void Done() override;
    int SetAnimation(const res::CResRef& ref, const anmSourceInfo& source) override;
    int AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                      const anmTransitionInfo& transition) override;
    void NotifyAnimable(CHierarchyNode* node) override { (void)node; }

    // Replace the descriptor; nothing without a root.
    void SetDescriptor(const res::CResRef& ref);
    void SetDescriptor(const TDescFunc& func);
    const TNodeDescs& GetDescriptor() const { return mDesc; }
    // The entry of `entries` (an array) named `name`, or an empty lock.
    res::CResLock FindDescriptor(const res::CResLock& entries, const HStr& name) const;

    // Bytes to reserve for the table.
    int GetTableSize() const;
    void InitializeAnimTable();
    void GenerateAnimTable();
    // Pose animations: the values of modified groups made relative to the
    // nodes' poses.
    void TransformToLocal();
    void UpdateOutput();
    void UpdateHierarchy();
    void UpdateTime(int ms, anm::TTransform& root);
    // Milliseconds to the queue's next transition or event point.
    int GetSynchroTime() const;
    bool IsPose() const { return mPose; }

protected:
    // Whether the table must be generated again.
    bool NeedsTable() const;
    // Whether output is possible at all (visible root, something playing).
    bool CanOutput() const;
    // The name under which the keyframe module looks up the node's chunk.
    HStr ParentHeadName(const CHierarchyNode* node, bool skeletal) const;
    // One group per bound node, its entries holding values of their own.
    void GenerateGroups();
    // Entries take the nodes' current transforms, all clean: what the
    // animation does not write stays as the nodes are.
    void RefreshFromNodes();
    // Entries take the values of the same node's entries in `base`'s table
    // (nodes without a group there keep theirs), all clean.
    void RefreshFrom(const CHierarchyAnimBase& base);
    // Regenerates the table when needed, else refreshes it from the nodes.
    void PrepareOutput();
    void TakePoseFlag(const res::CResRef& ref);

    std::int32_t mStructure = 0;
    bool mPose = false;
    TNodeDescs mDesc;
    bool mDescChanged = false;
    // Each group of the table, in table order: its node, where its entries
    // start and the addresses of its values.
    struct TGroup {
        CHierarchyNode* mNode = nullptr;
        std::uint32_t mFirst = 0;
        std::uint32_t mCount = 0;
        TVec3f* mPos = nullptr;
        TQuatf* mRot = nullptr;
        TVec3f* mScale = nullptr;
    };
    dtl::vector<TGroup> mGroups;

private:
    bool IsGroupHidden(const TGroup& g) const;
    // Whether any of the group's first `used` entries was written; clears
    // their marks.
    bool TakeModified(const TGroup& g, std::uint32_t used);
    // All entries clean, and the players told to write again.
    void MarkRead();
    void SetDescriptorRec(const res::CResLock& entry, CHierarchyNode* node);
};

// The animation of a scene group's or camera's hierarchy: a hierarchy
// animation that also accumulates its root motion.
class CHierarchyAnim : public CHierarchyAnimBase {
public:
    void Update(int ms) override;

    numeric::TQuaternion<float> mAccumRot{0.0f, 0.0f, 0.0f, 1.0f};
    anm::TRootFrame mAccum;
};

} // namespace qor::gfx
