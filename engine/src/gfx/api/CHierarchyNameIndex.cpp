/*
 * Keeps a hash table from name items to hierarchy nodes, filled and emptied one node or one whole
 * subtree at a time.
 */
#include "gfx/api/CHierarchyNameIndex.h"

#include "gfx/api/CHierarchyNode.h"

namespace qor::gfx {

const char CHierarchyNameIndex::sNoItem = 0;

namespace {

const void* ItemOf(const CHierarchyNode* node) { return node->GetName().GetItem(); }

} // namespace

bool CHierarchyNameIndex::Add(CHierarchyNode* node)
{
    if (!mTable.Reserve(mCount + 1)) return false;
    mTable.Place({Key(ItemOf(node)), node});
    ++mCount;
    return true;
}

// On failure the nodes already added stay in, so both callers in CHierarchyNode discard the whole
// index.
bool CHierarchyNameIndex::AddSubtree(CHierarchyNode* top)
{
    for (CHierarchyNode *n = top, *end = top->End(); n != end; n = CHierarchyNode::Next(n))
        if (!Add(n)) return false;
    return true;
}

void CHierarchyNameIndex::Remove(const CHierarchyNode* node)
{
    if (mTable.Empty()) return;
    // Nodes may share a name, so the probe compares node pointers; the name must be unchanged
    // since Add.
    for (std::uint32_t i = mTable.Home(Key(ItemOf(node))); mTable[i].mItem; i = mTable.Next(i))
        if (mTable[i].mValue == node) {
            mTable.Erase(i);
            --mCount;
            return;
        }
}

void CHierarchyNameIndex::RemoveSubtree(CHierarchyNode* top)
{
    for (CHierarchyNode *n = top, *end = top->End(); n != end; n = CHierarchyNode::Next(n)) Remove(n);
}

} // namespace qor::gfx
