#include "gfx/api/CHierarchyNameIndex.h"

#include "gfx/api/CHierarchyNode.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

namespace {

const void* ItemOf(const CHierarchyNode* node) { return node->GetName().GetItem(); }

} // namespace

CHierarchyNameIndex::~CHierarchyNameIndex() { vyn::mem::Free(mSlots); }

void CHierarchyNameIndex::Put(const void* item, CHierarchyNode* node)
{
    std::uint32_t i = Home(item);
    while (mSlots[i].mNode)
        i = (i + 1) & mMask;
    mSlots[i] = TSlot{item, node};
}

bool CHierarchyNameIndex::Grow()
{
    // At most half full, so that probe runs stay short.
    const std::uint32_t capacity = mSlots ? (mMask + 1) * 2 : 16;
    if (capacity == 0 || capacity > (1u << 28))
        return false;
    auto* slots = static_cast<TSlot*>(vyn::mem::Alloc(capacity * static_cast<unsigned>(sizeof(TSlot)), vyn::mem::kDefaultCategory));
    if (!slots)
        return false;
    for (std::uint32_t i = 0; i < capacity; ++i)
        slots[i] = TSlot{nullptr, nullptr};
    TSlot* old = mSlots;
    const std::uint32_t oldCapacity = mSlots ? mMask + 1 : 0;
    mSlots = slots;
    mMask = capacity - 1;
    unsigned bits = 0;
    while ((1u << bits) < capacity)
        ++bits;
    mShift = 64 - bits;
    for (std::uint32_t i = 0; i < oldCapacity; ++i)
        if (old[i].mNode)
            Put(old[i].mItem, old[i].mNode);
    vyn::mem::Free(old);
    return true;
}

bool CHierarchyNameIndex::Add(CHierarchyNode* node)
{
    if (!mSlots || (mCount + 1) * 2 > mMask + 1)
        if (!Grow())
            return false;
    Put(ItemOf(node), node);
    ++mCount;
    return true;
}

bool CHierarchyNameIndex::AddSubtree(CHierarchyNode* top)
{
    for (CHierarchyNode *n = top, *end = top->End(); n != end; n = CHierarchyNode::Next(n))
        if (!Add(n))
            return false;
    return true;
}

void CHierarchyNameIndex::Remove(const CHierarchyNode* node)
{
    if (!mSlots)
        return;
    std::uint32_t i = Home(ItemOf(node));
    while (mSlots[i].mNode != node) {
        if (!mSlots[i].mNode)
            return;
        i = (i + 1) & mMask;
    }
    // Backward-shift deletion: pull later members of the run into the hole
    // when their home lies at or before it, so no tombstones are needed.
    std::uint32_t hole = i;
    for (std::uint32_t j = (i + 1) & mMask; mSlots[j].mNode; j = (j + 1) & mMask) {
        const std::uint32_t home = Home(mSlots[j].mItem);
        if (((j - home) & mMask) >= ((j - hole) & mMask)) {
            mSlots[hole] = mSlots[j];
            hole = j;
        }
    }
    mSlots[hole] = TSlot{nullptr, nullptr};
    --mCount;
}

void CHierarchyNameIndex::RemoveSubtree(CHierarchyNode* top)
{
    for (CHierarchyNode *n = top, *end = top->End(); n != end; n = CHierarchyNode::Next(n))
        Remove(n);
}

} // namespace qor::gfx
