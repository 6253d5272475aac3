#include "dtl/refcount.h"

namespace qor::dtl {

CRefCount::~CRefCount() = default;

void CRefCount::DeleteMe()
{
    // The most-derived object's address is the block the allocator gave out.
    void* block = dynamic_cast<void*>(this);
    this->~CRefCount();
    vyn::mem::Free(block);
}

void CRefCount::Release() const
{
    if (--mRefCount == 0) const_cast<CRefCount*>(this)->DeleteMe();
}

} // namespace qor::dtl
