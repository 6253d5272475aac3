/*
 * Walks nodes and descriptor entries together, pairing each visited node with the entry that
 * governs it. Both sequences have to be in pre-order, since neither is ever rewound. A recursive
 * entry stays in force up to the end of its node's subtree, a plain one for its node alone.
 */
#include "gfx/api/animation/CNodeDesc.h"

#include "gfx/api/CHierarchyNode.h"

namespace qor::gfx {

namespace {

// The node after n's subtree inside the walk that ends at `end`.
CHierarchyNode* SkipSubtree(CHierarchyNode* n, CHierarchyNode* end)
{
    // A null End means nothing follows the subtree, which here equals the end of the walk.
    CHierarchyNode* after = n->End();
    return after ? after : end;
}

} // namespace

CNodeDescIter::CNodeDescIter(CHierarchyNode* begin, CHierarchyNode* end, const CNodeDesc* first, const CNodeDesc* last)
    : mNode(begin), mEnd(end), mEntry(first), mSubEnd(end), mLast(last)
{
    if (mEntry == mLast) return;
    MoveNodeIter();
    SetSubtreeEnd();
}

void CNodeDescIter::MoveNodeIter()
{
    while (mNode && mNode != mEnd && !(mNode->GetName() == mEntry->mName)) mNode = SkipSubtree(mNode, mEnd);
    if (!mNode) mNode = mEnd;
}

void CNodeDescIter::SetSubtreeEnd()
{
    if (mEntry->mRecursive && mNode != mEnd) {
        CHierarchyNode* after = mNode->End();
        mSubEnd = after ? after : mEnd;
    } else {
        mSubEnd = mEnd;
    }
}

bool CNodeDescIter::Next()
{
    if (mEntry == mLast || mNode == mEnd) return false;
    CHierarchyNode* next = CHierarchyNode::Next(mNode);
    mNode = next ? next : mEnd;
    // A recursive entry on a node with three descendants stays current for four nodes before the
    // next entry is taken.
    if (!(mEntry->mRecursive && mNode != mSubEnd)) {
        ++mEntry;
        if (mEntry == mLast) return false;
        MoveNodeIter();
        SetSubtreeEnd();
    }
    return mEntry != mLast && mNode != mEnd;
}

} // namespace qor::gfx
