// Deep comparison of two locked subtrees.
#include <cstring>

#include "ResNumbers.h"
#include "res/CResContext.h"
#include "res/CResLock.h"

namespace qor::res {

using namespace detail;

namespace {

// Two runs of bytes that may be missing (contents dropped by
// ReleaseBinaryData): equal when both are missing or both hold the same bytes.
bool SameBytes(const void* a, const void* b, std::uint64_t size)
{
    if (!a || !b) return !a && !b;
    return a == b || size == 0 || std::memcmp(a, b, static_cast<size_t>(size)) == 0;
}

bool SameItem(const HStrNS* a, const HStrNS* b) { return a && b && *a == *b; }

// Recursion is bounded by the depth that each resource's block was checked
// against, and the work by its expansion limit. Nested nodes are compared
// in place: locking each would change no count once the comparison answers.
bool Equal(const CRes& ra, const CResData* a, const CRes& rb, const CResData* b)
{
    if (&ra == &rb && a == b) return true;
    if (a->GetType() != b->GetType()) return false;
    const std::uint32_t count = a->GetCount();
    switch (a->GetType()) {
    case eString:
        return count == b->GetCount() &&
               SameBytes(ra.GetString(a->mValue, count), rb.GetString(b->mValue, count), count);
    case eUnsigned:
    case eInt:
    case eFloat:
        if (count != b->GetCount()) return false;
        if (count == 0) return a->GetType() == eFloat ? a->GetFloat() == b->GetFloat() : a->mValue == b->mValue;
        return SameBytes(ra.GetArrayData(a->mValue, 4ull * count), rb.GetArrayData(b->mValue, 4ull * count),
                         4ull * count);
    case eDict:
        if (a->GetSize() != 0 || b->GetSize() != 0 || count != b->GetCount()) return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!Equal(ra, a->GetChild(2 * i), rb, b->GetChild(2 * i))) return false;
            if (!Equal(ra, a->GetChild(2 * i + 1)->Follow(), rb, b->GetChild(2 * i + 1)->Follow())) return false;
        }
        return true;
    case eArray:
        if (a->GetSize() != b->GetSize() || count != b->GetCount()) return false;
        if (a->GetSize() != 0) {
            const std::uint64_t bytes = std::uint64_t(a->GetSize()) * count;
            return count == 0 || SameBytes(ra.GetArrayData(a->mValue, bytes), rb.GetArrayData(b->mValue, bytes), bytes);
        }
        for (std::uint32_t i = 0; i < count; ++i)
            if (!Equal(ra, a->GetChild(i)->Follow(), rb, b->GetChild(i)->Follow())) return false;
        return true;
    case eId: return SameItem(ra.GetID(a->mValue), rb.GetID(b->mValue));
    case eFileId: {
        const resFileId* fa = ra.GetFile(a->mValue);
        const resFileId* fb = rb.GetFile(b->mValue);
        return fa && fb && *fa == *fb;
    }
    case eFunction: {
        const FnHnd* fa = ra.GetFn(a->GetSize());
        const FnHnd* fb = rb.GetFn(b->GetSize());
        if (!fa || !fb || *fa != *fb || count != b->GetCount()) return false;
        for (std::uint32_t i = 0; i < count; ++i)
            if (!Equal(ra, a->GetChild(i)->Follow(), rb, b->GetChild(i)->Follow())) return false;
        return true;
    }
    case eRef:
    case eNull: return true;
    default: return false;
    }
}

} // namespace

bool CResLock::operator==(const CResLock& other) const
{
    if (mRes == other.mRes && mNode == other.mNode) return true;
    if (!mNode || !other.mNode) return false;
    return Equal(*mRes, mNode, *other.mRes, other.mNode);
}

} // namespace qor::res
