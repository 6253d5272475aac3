#include "gfx/api/CHierarchyRoot.h"

#include <new>

#include "HierarchyPools.h"

namespace qor::gfx {

CHierarchyRoot* CHierarchyRoot::Make(CScnFrame* frame, const THStr& name)
{
    void* slot = hierarchypools::TakeRoot();
    if (!slot) return nullptr;
    auto* root = ::new (slot) CHierarchyRoot(frame, name);
    root->mPooled = true;
    return root;
}

std::size_t CHierarchyRoot::PooledCount() { return hierarchypools::RootCount(); }

CHierarchyRoot::CHierarchyRoot(CScnFrame* frame, const THStr& name) : CHierarchyNode(frame, name, this) {}

CHierarchyRoot::~CHierarchyRoot() { Teardown(); }

void CHierarchyRoot::CountLinkedWalk(std::uint32_t nodes)
{
    if (mFlatKept && mFlatCounter != mStructureCounter) {
        // Gone stale: start counting again.
        mFlatKept = false;
        mLinkedWalked = 0;
    }
    mLinkedWalked += nodes;
    if (mLinkedWalked < mFlatPatience) return;
    mLinkedWalked = 0;
    mFlatKept = mFlatOrder.Build(this);
    mFlatCounter = mStructureCounter;
    // A subtree of a few nodes is walked as fast by its links, and the
    // listing would be one more block for each move to fetch.
    if (mFlatKept && mFlatOrder.Size() < kFlatLeast) {
        mFlatOrder.Clear();
        mFlatKept = false;
    }
    if (mFlatKept) mFlatPatience = mFlatOrder.Size() > 64 ? mFlatOrder.Size() : 64;
}

} // namespace qor::gfx
