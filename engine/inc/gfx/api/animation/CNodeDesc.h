#pragma once
// Node descriptors: which nodes of a hierarchy an animation drives and with
// which weight. A descriptor lists entries in pre-order of the hierarchy,
// the first for its root; a recursive entry covers its node's subtree, a
// plain one the node alone; a weight of 0 or less binds nothing.
//
//   CNodeDescIter it(root->Begin(), root->End(), desc.begin(), desc.end());
//   if (it.Valid()) do { use(it.Node(), it.Entry()); } while (it.Next());

#include "dtl/vector.h"
#include "vyn/strings/HashString.h"

namespace qor::gfx {

class CHierarchyNode;

struct CNodeDesc {
    vyn::HashString<vyn::CHStrMgrNS> mName;
    float mWeight = 0.0f;
    bool mRecursive = false;
};

using TNodeDescs = dtl::svector<CNodeDesc>;

// Pairs the nodes of a hierarchy walk with descriptor entries.
class CNodeDescIter {
public:
    CNodeDescIter(CHierarchyNode* begin, CHierarchyNode* end, const CNodeDesc* first, const CNodeDesc* last);

    // Whether there is a current pair (false for an empty descriptor or when
    // the first entry names no node).
    bool Valid() const { return mEntry != mLast && mNode != mEnd; }
    // Moves to the next pair; false when the walk is over.
    bool Next();
    CHierarchyNode* Node() const { return mNode; }
    const CNodeDesc& Entry() const { return *mEntry; }

private:
    // From the current node on, the first node named like the entry,
    // skipping subtrees.
    void MoveNodeIter();
    void SetSubtreeEnd();

    CHierarchyNode* mNode;
    CHierarchyNode* mEnd;
    const CNodeDesc* mEntry;
    CHierarchyNode* mSubEnd;
    const CNodeDesc* mLast;
};

} // namespace qor::gfx
