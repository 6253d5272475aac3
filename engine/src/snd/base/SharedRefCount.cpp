#include "snd/base/SharedRefCount.h"

#include "vyn/mem/memory.h"

namespace qor::snd {

CSharedRefCount::~CSharedRefCount() = default;

void CSharedRefCount::DeleteMe()
{
    void* block = dynamic_cast<void*>(this);
    this->~CSharedRefCount();
    vyn::mem::Free(block);
}

void CSharedRefCount::Release() const
{
    // acq_rel: the thread that deletes sees every write made before the
    // other threads let go.
    if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        const_cast<CSharedRefCount*>(this)->DeleteMe();
}

} // namespace qor::snd
