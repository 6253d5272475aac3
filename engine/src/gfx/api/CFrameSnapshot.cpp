/*
 * Records the local positions and rotations of a frame's node hierarchy in a ring of snapshots and
 * writes them back on request. One flat array holds mCapacity slots of mNodes records each, and a
 * record's place in its slot is the node's place in the walk order. Init must succeed before
 * anything is recorded; after that a change in the root's structure counter makes the next
 * snapshot check the layout again.
 */
#include "gfx/api/CFrameSnapshot.h"

#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnFrame.h"

namespace qor::gfx {

// Returns the number of nodes visited, at most max. Recording and restoring both rely on this
// order for their indices: a top A with children B and C, where B has a child D, gives A 0, B 1, D
// 2, C 3.
template <class Fn> std::uint32_t CFrameSnapshot::Walk(std::uint32_t max, Fn fn) const
{
    CHierarchyNode* top = mFrame ? mFrame->GetNode() : nullptr;
    if (!top) return 0;
    const CHierarchyNode* root = top->GetRoot();
    std::uint32_t n = 0;
    // Iterative pre-order over the subtree, without a stack: down to the
    // first child, else to the next sibling of the nearest ancestor below
    // the top. Nested hierarchies are skipped whole.
    CHierarchyNode* node = top;
    while (node && n < max) {
        fn(node, n);
        ++n;
        CHierarchyNode* next = node->GetFirstChild();
        while (next && next->GetRoot() != root) next = next->GetNextSibling();
        if (next) {
            node = next;
            continue;
        }
        for (;;) {
            // Tested before looking for siblings, or the walk would run on into the top node's own
            // siblings.
            if (node == top) return n;
            next = node->GetNextSibling();
            while (next && next->GetRoot() != root) next = next->GetNextSibling();
            if (next) {
                node = next;
                break;
            }
            node = node->GetParent();
            if (!node) return n;
        }
    }
    return n;
}

std::uint32_t CFrameSnapshot::CountNodes() const
{
    return Walk(0xFFFFFFFFu, [](CHierarchyNode*, std::uint32_t) {});
}

std::uint32_t CFrameSnapshot::RootCounter() const
{
    const CHierarchyNode* node = mFrame ? mFrame->GetNode() : nullptr;
    const CHierarchyNode* root = node ? node->GetRoot() : nullptr;
    return root ? static_cast<const CHierarchyRoot*>(root)->GetStructureCounter() : 0u;
}

bool CFrameSnapshot::Init(CScnFrame* frame, std::uint32_t capacity)
{
    End();
    if (!frame || capacity == 0) return false;
    mFrame = frame;
    mCapacity = capacity;
    ResetTransforms();
    if (mRecords.size() != mCapacity * mNodes) {
        End();
        return false;
    }
    return true;
}

void CFrameSnapshot::ResetTransforms()
{
    // Starting at the last slot makes the first snapshot wrap round to slot 0.
    mNewest = mCapacity ? mCapacity - 1 : 0;
    mStored = 0;
    mNodes = CountNodes();
    // Multiplied in 64 bits so that a product too large for the 32-bit size is noticed instead of
    // wrapping to a small one.
    const std::uint64_t total = std::uint64_t(mCapacity) * mNodes;
    if (total > 0xFFFFFFFFu || !mRecords.resize(static_cast<std::uint32_t>(total))) {
        // No room: nothing is recorded rather than written past the block.
        mRecords.clear();
        mNodes = 0;
    }
    mStructureSeen = RootCounter();
}

void CFrameSnapshot::ResetFrame(CScnFrame* frame)
{
    mFrame = frame;
    // An equal node count keeps the stored snapshots, since the slot layout still fits.
    if (CountNodes() != mNodes)
        ResetTransforms();
    else
        mStructureSeen = RootCounter();
}

void CFrameSnapshot::TakeSnapshot()
{
    if (!mFrame || mCapacity == 0) return;
    // Must come before the slot is chosen, because a reset changes mNewest, mNodes and the record
    // block.
    if (RootCounter() != mStructureSeen) ResetFrame(mFrame);
    mNewest = (mNewest + 1) % mCapacity;
    if (mStored < mCapacity) ++mStored;
    TRecord* slot = mRecords.data() + std::size_t(mNewest) * mNodes;
    (void)Walk(mNodes, [slot](CHierarchyNode* node, std::uint32_t i) {
        slot[i].mPos = node->GetLocalPos();
        slot[i].mRot = node->GetLocalRot();
    });
}

bool CFrameSnapshot::SlotHolds(std::uint32_t slot) const
{
    if (slot >= mCapacity || mStored == 0) return false;
    // The stored slots run from the oldest up to the newest, wrapping.
    const std::uint32_t oldest = (mNewest + mCapacity - mStored + 1) % mCapacity;
    // Distance from the oldest slot, wrapped. With capacity 4, two stored and the newest in slot
    // 1, the oldest is 0: slot 1 gives 1 and is held, slot 2 gives 2 and is not.
    return (slot + mCapacity - oldest) % mCapacity < mStored;
}

// The pointer leads into the ring itself, so later snapshots can overwrite the record and a reset
// or End invalidates it.
const CFrameSnapshot::TRecord* CFrameSnapshot::GetRecord(std::uint32_t slot, std::uint32_t node) const
{
    if (!SlotHolds(slot) || node >= mNodes) return nullptr;
    return mRecords.data() + std::size_t(slot) * mNodes + node;
}

bool CFrameSnapshot::Restore(std::uint32_t slot) const
{
    // Records are matched to nodes by walk index alone, so a different node count would put
    // transforms on the wrong nodes.
    if (!SlotHolds(slot) || CountNodes() != mNodes) return false;
    const TRecord* records = mRecords.data() + std::size_t(slot) * mNodes;
    (void)Walk(mNodes,
               [records](CHierarchyNode* node, std::uint32_t i) { node->SetLocal(records[i].mPos, records[i].mRot); });
    return true;
}

void CFrameSnapshot::End()
{
    mRecords.clear();
    mCapacity = mStored = mNewest = mNodes = mStructureSeen = 0;
    mFrame = nullptr;
}

} // namespace qor::gfx
