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

} // namespace qor::dtl
