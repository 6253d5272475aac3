/*
 * Ends a counted object by destroying it in place and freeing its whole block.
 */
#include "snd/base/SharedRefCount.h"

#include "vyn/mem/memory.h"

namespace qor::snd {

CSharedRefCount::~CSharedRefCount() = default;

void CSharedRefCount::DeleteMe()
{
    // Found before the destructor runs: dynamic_cast needs the live object to give the start of
    // the complete one.
    void* block = dynamic_cast<void*>(this);
    this->~CSharedRefCount();
    vyn::mem::Free(block);
}

} // namespace qor::snd
