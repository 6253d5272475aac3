// The by-name index of a property table: open addressing over (name, family)
// pairs with a chain of entries per pair.
#include "PropNameIndex.h"

#include <new>

#include "sal/libc/libc.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/ptable.h"

namespace qor {

namespace {

// Room for twice the entries at build time, so appends seldom overflow it.
std::uint32_t SlotCountFor(std::uint32_t entries)
{
    std::uint32_t n = 16;
    while (n < entries * 4u) n *= 2u;
    return n;
}

} // namespace

CPropNameIndex* CPropNameIndex::Build(const ptable_raw& raw)
{
    const CPropHolder* holder = CPropDef::mHolder;
    if (!holder || raw.mCount > 0x20000000u) return nullptr;
    const std::uint32_t slots = SlotCountFor(raw.mCount);
    const std::uint32_t capacity = slots / 2u;
    void* self = vyn::mem::Alloc(sizeof(CPropNameIndex), vyn::mem::kDefaultCategory);
    void* table = vyn::mem::Alloc(slots * sizeof(TSlot), vyn::mem::kDefaultCategory);
    void* next = vyn::mem::Alloc(capacity * (sizeof(std::uint32_t) + 1u), vyn::mem::kDefaultCategory);
    if (!self || !table || !next) {
        vyn::mem::Free(self);
        vyn::mem::Free(table);
        vyn::mem::Free(next);
        return nullptr;
    }
    CPropNameIndex* index = ::new (self) CPropNameIndex();
    index->mSlots = static_cast<TSlot*>(table);
    sal::MemorySet(index->mSlots, 0, slots * static_cast<std::uint32_t>(sizeof(TSlot)));
    index->mNext = static_cast<std::uint32_t*>(next);
    index->mLead = reinterpret_cast<std::uint8_t*>(index->mNext + capacity);
    index->mMask = slots - 1u;
    index->mShift = 64u - static_cast<std::uint32_t>(__builtin_ctz(slots));
    index->mCapacity = capacity;
    for (std::uint32_t i = 0; i < raw.mCount; ++i) {
        if (!index->Append(raw, i)) {
            Destroy(index);
            return nullptr;
        }
    }
    return index;
}

void CPropNameIndex::Destroy(CPropNameIndex* index)
{
    if (!index) return;
    vyn::mem::Free(index->mSlots);
    vyn::mem::Free(index->mNext);
    index->~CPropNameIndex();
    vyn::mem::Free(index);
}

bool CPropNameIndex::Append(const ptable_raw& raw, std::uint32_t i)
{
    const CPropHolder* holder = CPropDef::mHolder;
    if (!holder || i != mCount || i >= raw.mCount || mCount >= mCapacity) return false;
    mNext[i] = kNone;
    mLead[i] = 0;
    ++mCount;
    const CPropHolder::TPropInfo& info = holder->GetInfo(raw.entry(i)->mDef);
    // An entry without a type never matches a search, and the searches for an
    // empty name scan: such entries are counted, not filed.
    if (!info.mType || !info.mName.GetItem()) return true;
    return File(info.mName.GetItem(), info.mType->mBuilder, i);
}

bool CPropNameIndex::File(const void* name, const CPropTypeBuilderBase* family, std::uint32_t i)
{
    for (std::size_t s = Hash(name, mShift);; s = (s + 1u) & mMask) {
        TSlot& slot = mSlots[s];
        if (!slot.mName) {
            // Keep at least half the slots empty so probes stay short.
            if ((mUsed + 1u) * 2u > mMask + 1u) return false;
            slot = {name, family, i, i};
            ++mUsed;
            mLead[i] = 1;
            return true;
        }
        if (slot.mName == name && slot.mFamily == family) {
            mNext[slot.mLast] = i;
            slot.mLast = i;
            return true;
        }
    }
}

} // namespace qor
