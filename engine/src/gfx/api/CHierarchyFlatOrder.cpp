#include "gfx/api/CHierarchyFlatOrder.h"

#include "gfx/api/CHierarchyNode.h"

namespace qor::gfx {

bool CHierarchyFlatOrder::Build(CHierarchyNode* root)
{
    mEntries.clear();
    // Entries whose subtree is still being listed, innermost last; an entry
    // closes when the walk leaves its subtree.
    dtl::vector<std::uint32_t> open;
    for (CHierarchyNode *n = root, *end = root->End(); n != end; n = CHierarchyNode::Next(n)) {
        while (!open.empty() && mEntries.data()[open.data()[open.size() - 1]].mNode != n->GetParent()) {
            mEntries.data()[open.data()[open.size() - 1]].mEnd = mEntries.size();
            open.erase(open.end() - 1);
        }
        const std::uint32_t index = mEntries.size();
        if (!mEntries.push_back(TEntry{n, 0}) || !open.push_back(index)) {
            Clear();
            return false;
        }
        if (n->mRoot == root) n->mOrderIndex = index;
    }
    for (std::uint32_t i = 0; i < open.size(); ++i) mEntries.data()[open.data()[i]].mEnd = mEntries.size();
    return true;
}

void CHierarchyFlatOrder::Clear() { mEntries.clear(); }

} // namespace qor::gfx
