#include "res/CResManager.h"

#include "res/CRes.h"
#include "res/IResFactory.h"
#include "vyn/mem/memory.h"

namespace qor::res {

CResManager::~CResManager()
{
    mResources.clear();
    mFactories.clear();
}

bool CResManager::Init()
{
    if (mInitialized) Done();
    // Reserving only saves early growth; a failure here is not an error
    // because both lists grow again on demand.
    (void)mResources.reserve(kReservedResources);
    (void)mFactories.reserve(kReservedFactories);
    mInitialized = true;
    return true;
}

void CResManager::Done()
{
    if (!mInitialized) return;
    mInitialized = false;

    if (!mResources.empty()) {
        while (Garbage(-1) != 0) {}
    }
    // What is left is still referenced or locked: forgotten, not destroyed.
    mResources.clear();

    for (TFactoryEntry& entry : mFactories) {
        IResFactory* factory = entry.second;
        if (!factory) continue;
        // The most-derived object's address is the block the allocator gave.
        void* block = dynamic_cast<void*>(factory);
        factory->~IResFactory();
        vyn::mem::Free(block);
    }
    mFactories.clear();
}

IResFactory* CResManager::AddFactory(dtl::TTypeId type, IResFactory* factory)
{
    if (!factory) return nullptr;
    if (!mFactories.push_back(TFactoryEntry(type, factory))) return nullptr;
    factory->mManager = this;
    return factory;
}

IResFactory* CResManager::FindFactory(dtl::TTypeId type) const
{
    for (const TFactoryEntry& entry : mFactories) {
        if (entry.first == type) return entry.second;
    }
    return nullptr;
}

std::uint32_t CResManager::Register(CRes* res)
{
    if (!mResources.push_back(res)) return 0;
    return mResources.size();
}

int CResManager::Garbage(int limit)
{
    if (limit == 0) return 0;
    int collected = 0;
    std::uint32_t i = 0;
    while (i < mResources.size()) {
        CRes* res = mResources[i];
        if (!res || res->GetRefCount() != 0 || res->GetLockCount() != 0 || !res->Collect()) {
            ++i;
            continue;
        }
        // The resource has destroyed itself: the last element takes its slot
        // and is examined next without advancing.
        mResources[i] = mResources.back();
        mResources.pop_back();
        ++collected;
        if (limit > 0 && collected >= limit) break;
    }
    return collected;
}

} // namespace qor::res
