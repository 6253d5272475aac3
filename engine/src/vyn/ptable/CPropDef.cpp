// Property definitions and the global property registry.
#include "vyn/ptable/CPropDef.h"

#include <new>

#include "vyn/Notify.h"
#include "vyn/mem/memory.h"

namespace qor {

CPropHolder* CPropDef::mHolder = nullptr;

CPropHolder::CPropHolder()
{
    (void)mInfos.reserve(kReservedRecords); // a hint: the table grows on demand
    // The empty definition: index 0 stands for "no property". StartGlobal
    // refuses a holder without it.
    TPropInfo empty{TPropName(), nullptr};
    (void)mInfos.push_back(empty);
}

CPropHolder::~CPropHolder()
{
    // The vectors release the names and their storage.
}

std::uint32_t CPropHolder::BucketOf(const TPropName& name)
{
    return (name.GetCRC() + name.GetLength()) & (kBucketCount - 1u);
}

std::uint16_t CPropHolder::Register(const TPropName& name, const CPropType* type)
{
    const std::uint32_t index = mInfos.size();
    // A 16-bit index would wrap to an existing record past this point, and
    // every table naming the new property would read another one instead.
    if (!QOR_CHECK(index < kMaxRecords, "Property registry full: %u definitions", index)) return 0;

    const TPropInfo info{name, type};
    if (!mInfos.push_back(info)) return 0;
    if (!mBuckets[BucketOf(name)].push_back(static_cast<std::uint16_t>(index))) {
        // A record that no bucket lists could never be found again.
        mInfos.pop_back();
        return 0;
    }
    return static_cast<std::uint16_t>(index);
}

std::uint16_t CPropHolder::FindByName(const TPropName& name, const CPropType* type) const
{
    const dtl::vector<std::uint16_t>& bucket = mBuckets[BucketOf(name)];
    for (std::uint16_t index : bucket) {
        const TPropInfo& info = mInfos[index];
        if (info.mType == type && info.mName == name) return index;
    }
    return 0;
}

bool CPropHolder::StartGlobal()
{
    if (CPropDef::mHolder) return false;
    void* mem = vyn::mem::Alloc(sizeof(CPropHolder), vyn::mem::kDefaultCategory);
    if (!mem) return false;
    CPropHolder* holder = ::new (mem) CPropHolder();
    if (holder->mInfos.empty()) {
        holder->~CPropHolder();
        vyn::mem::Free(mem);
        return false;
    }
    CPropDef::mHolder = holder;
    return true;
}

void CPropHolder::EndGlobal()
{
    CPropHolder* holder = CPropDef::mHolder;
    if (!holder) return;
    CPropDef::mHolder = nullptr;
    holder->~CPropHolder();
    vyn::mem::Free(holder);
}

CPropDef::CPropDef(const TPropName& name, const CPropType* type)
{
    if (!QOR_CHECK(mHolder != 0, "Error vyn must be initialized")) return;
    if (!QOR_CHECK(type != nullptr, "A property definition needs a type")) return;
    mIndex = mHolder->FindByName(name, type);
    if (mIndex == 0) mIndex = mHolder->Register(name, type);
}

const TPropName& CPropDef::GetName() const
{
    if (mHolder) return mHolder->GetInfo(mIndex).mName;
    static const TPropName sNone;
    return sNone;
}

const CPropType* CPropDef::GetType() const { return mHolder ? mHolder->GetInfo(mIndex).mType : nullptr; }

} // namespace qor
