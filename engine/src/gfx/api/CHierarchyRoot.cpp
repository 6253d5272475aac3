#include "gfx/api/CHierarchyRoot.h"

namespace qor::gfx {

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
    if (mLinkedWalked < mFlatPatience)
        return;
    mLinkedWalked = 0;
    mFlatKept = mFlatOrder.Build(this);
    mFlatCounter = mStructureCounter;
    if (mFlatKept)
        mFlatPatience = mFlatOrder.Size() > 64 ? mFlatOrder.Size() : 64;
}

} // namespace qor::gfx
