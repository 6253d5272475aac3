#include "anm/api/CMemPoolManager.h"

#include "vyn/mem/memory.h"

namespace qor::anm {

namespace {
struct TPoolSpec {
    const char* mName;
    std::uint32_t mId;
    // The pool whose object size sets the page size: the root base players
    // share the root players' pages.
    CMemPoolManager::EPool mPageOf;
};

// Names as the tools list them; the mixers' name ends in a blank, and the
// queues' pool has id 6.
constexpr TPoolSpec kSpecs[CMemPoolManager::kPoolCount] = {
    {"Pool for Anim Players", 0, CMemPoolManager::ePoolAnimPlayers},
    {"Pool for Fade Players", 1, CMemPoolManager::ePoolFadePlayers},
    {"Pool for Root Players", 2, CMemPoolManager::ePoolRootPlayers},
    {"Pool for Root Base Players", 3, CMemPoolManager::ePoolRootPlayers},
    {"Pool for Mixers ", 4, CMemPoolManager::ePoolMixers},
    {"Pool for Queues", 6, CMemPoolManager::ePoolQueues},
};
} // namespace

constinit std::uint32_t CMemPoolManager::sObjectSizes[kPoolCount] = {};

void CMemPoolManager::SetObjectSize(EPool pool, std::uint32_t size)
{
    if (pool < kPoolCount) sObjectSizes[pool] = size;
}

std::uint32_t CMemPoolManager::GetObjectSize(EPool pool) { return pool < kPoolCount ? sObjectSizes[pool] : 0u; }

const char* CMemPoolManager::GetPoolName(EPool pool) { return pool < kPoolCount ? kSpecs[pool].mName : nullptr; }

std::uint32_t CMemPoolManager::GetPoolId(EPool pool) { return pool < kPoolCount ? kSpecs[pool].mId : 0u; }

std::uint32_t CMemPoolManager::GetPageSize(EPool pool)
{
    if (pool >= kPoolCount) return 0;
    std::uint32_t size = sObjectSizes[kSpecs[pool].mPageOf];
    // Without the page owner's size, the pool's own objects set the page.
    if (size == 0) size = sObjectSizes[pool];
    return size * kObjectsPerPage;
}

dtl::rawPool<dtl::dlList>* CMemPoolManager::GetPool(EPool pool)
{
    switch (pool) {
    case ePoolAnimPlayers: return &mAnimPlayers;
    case ePoolFadePlayers: return &mFadePlayers;
    case ePoolRootPlayers: return &mRootPlayers;
    case ePoolRootBasePlayers: return &mRootBasePlayers;
    case ePoolMixers: return &mMixers;
    case ePoolQueues: return &mQueues;
    default: return nullptr;
    }
}

CMemPoolManager::CMemPoolManager()
{
    for (std::uint32_t p = 0; p < kPoolCount; ++p) {
        const EPool pool = static_cast<EPool>(p);
        // A pool without a known object size is left uninitialised: its
        // Init refuses the zero size and every Alloc answers null.
        (void)GetPool(pool)->Init(sObjectSizes[p], GetPageSize(pool), kSpecs[p].mName, kSpecs[p].mId);
    }
}

CMemPoolManager::~CMemPoolManager()
{
    for (std::uint32_t p = kPoolCount; p-- > 0;) GetPool(static_cast<EPool>(p))->End();
}

} // namespace qor::anm

namespace qor::cfg {

template <> void DestroyObject<anm::CMemPoolManager>(anm::CMemPoolManager* object)
{
    if (!object) return;
    object->~CMemPoolManager();
    vyn::mem::Free(object);
}

} // namespace qor::cfg
