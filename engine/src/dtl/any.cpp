/*
 * Holds one value of a type known only through its TTypeInfo. Small values lie in mStorage itself;
 * larger ones lie in a heap block whose address mStorage holds. A null mType means empty, and
 * assignment empties the target before it copies.
 */
#include "dtl/any.h"

#include <cstring>

#include "vyn/mem/memory.h"

namespace qor::dtl {

void* any::get_raw() const
{
    if (!mType) return nullptr;
    if (is_inline()) return const_cast<unsigned char*>(mStorage);
    void* block;
    std::memcpy(&block, mStorage, sizeof(block));
    return block;
}

void any::place(const TTypeInfo* type, const void* src)
{
    void* dst = mStorage;
    if (type->mValueSize > kInlineBytes) {
        dst = vyn::mem::Alloc(type->mValueSize, vyn::mem::kDefaultCategory);
        if (!dst) return;
        std::memcpy(mStorage, &dst, sizeof(dst));
    }
    type->CreateCopy(dst, src);
    // Set last, so a failed allocation leaves the object empty.
    mType = type;
}

any& any::operator=(const any& other)
{
    if (&other == this) return *this;
    reset();
    if (other.mType) place(other.mType, other.get_raw());
    return *this;
}

void any::reset()
{
    if (!mType) return;
    void* p = get_raw();
    const bool heap = !is_inline();
    mType->Destroy(p);
    if (heap) vyn::mem::Free(p);
    mType = nullptr;
}

} // namespace qor::dtl
