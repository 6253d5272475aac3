/*
 * Array storage for elements known only by size and type record, shared by growable and fixed
 * containers. The Plain variant copies elements as bytes, while the other creates and destroys
 * them through mType. Both relocate elements by moving raw bytes, so an element must not depend on
 * its own address. The slots below mSize hold constructed elements and those up to mCapacity are
 * raw memory. A fixed container never allocates or frees its buffer, so operations that need more
 * room fail there.
 */
#include "dtl/scontainer.h"

#include <cstring>

#include "vyn/mem/memory.h"

namespace qor::dtl {

namespace {
constexpr std::uint32_t kFirstCapacity = 8;

// Byte size of n elements, or false when it does not fit the allocator's
// 32-bit size argument.
bool ByteSize(std::uint32_t n, std::uint32_t elementSize, std::uint32_t& out)
{
    // Multiplied in 64 bits so that the overflow is visible: 0x20000000 elements of 8 bytes make
    // 0x100000000, which is refused instead of wrapping to 0.
    const std::uint64_t bytes = std::uint64_t(n) * elementSize;
    if (bytes > 0xFFFFFFFFull) return false;
    out = static_cast<std::uint32_t>(bytes);
    return true;
}
} // namespace

bool scontainer_base::reserve(std::uint32_t n)
{
    // Never shrinks. A fixed container succeeds only if n already fits.
    if (is_fixed() || mCapacity >= n) return mCapacity >= n;
    std::uint32_t bytes = 0;
    if (!ByteSize(n, element_size(), bytes)) return false;
    void* p = mData ? vyn::mem::Realloc(mData, bytes, vyn::mem::kDefaultCategory)
                    : vyn::mem::Alloc(bytes, vyn::mem::kDefaultCategory);
    if (!p) return false;
    // The fields change only once the allocation has succeeded.
    mData = p;
    mCapacity = n;
    return true;
}

// Makes room for n more elements, growing by half so that repeated pushes seldom reallocate. With
// capacity 8 and 20 needed, the steps are 12, 18 and 27.
bool scontainer_base::grow_for(std::uint32_t n)
{
    const std::uint64_t need = std::uint64_t(mSize) + n;
    if (mCapacity >= need) return true;
    if (is_fixed() || need > 0xFFFFFFFFull) return false;
    std::uint64_t c;
    if (mCapacity < kFirstCapacity && need <= kFirstCapacity) {
        c = kFirstCapacity;
    } else {
        // The floor of 8 also keeps the loop finite: from a capacity of 1, adding c / 2 would add
        // 0 forever.
        c = mCapacity < kFirstCapacity ? kFirstCapacity : mCapacity;
        while (c < need) c += c / 2;
        if (c > 0xFFFFFFFFull) c = need; // the last step would overflow: take what is needed
    }
    return reserve(static_cast<std::uint32_t>(c));
}

// Tests against the capacity, not the size, so an address in the unused part of the buffer counts
// as inside too.
bool scontainer_base::owns(const void* p) const
{
    if (!mData || !p) return false;
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const auto lo = reinterpret_cast<std::uintptr_t>(mData);
    return a >= lo && a < lo + std::uintptr_t(mCapacity) * element_size();
}

// The target slots must be raw memory, as nothing is destroyed first, and the caller adjusts
// mSize. A count of 0 returns early, so `values` may then be null.
template <bool Plain>
void scontainer<Plain>::construct_copies(std::uint32_t index, std::uint32_t count, const void* values)
{
    if (count == 0) return;
    const std::uint32_t es = element_size();
    if constexpr (Plain) {
        std::memcpy(element(index), values, std::size_t(count) * es);
    } else {
        const auto* src = static_cast<const unsigned char*>(values);
        for (std::uint32_t i = 0; i < count; ++i) mType->createcopy(element(index + i), src + std::size_t(i) * es);
    }
}

template <bool Plain> void* scontainer<Plain>::push_back(const void* value)
{
    // The value may live in our own storage, which growing can move.
    const bool inside = owns(value);
    const std::uintptr_t offset =
        inside ? reinterpret_cast<std::uintptr_t>(value) - reinterpret_cast<std::uintptr_t>(mData) : 0;
    // Most pushes find room: only a full container takes the growth step.
    if (mSize >= mCapacity && !grow_for_push()) return nullptr;
    // Found again by its offset: with 8-byte elements, element 2 lies 16 bytes into the new block
    // as it did in the old one.
    if (inside) value = bytes() + offset;
    construct_copies(mSize, 1, value);
    return element(mSize++);
}

// Shrinking destroys the tail but keeps the capacity; growing fills each new slot with a copy of
// `value`. If room cannot be had, the contents stay as they were.
template <bool Plain> bool scontainer<Plain>::resize(std::uint32_t n, const void* value)
{
    if (n < mSize) {
        erase_range(n, mSize - n);
        return true;
    }
    if (n == mSize) return true;
    const bool inside = owns(value);
    const std::uintptr_t offset =
        inside ? reinterpret_cast<std::uintptr_t>(value) - reinterpret_cast<std::uintptr_t>(mData) : 0;
    if (mCapacity < n) {
        if (is_fixed()) return false;
        if (!reserve(n > kFirstCapacity ? n : kFirstCapacity)) return false;
    }
    if (inside) value = bytes() + offset;
    if constexpr (Plain) {
        // One copy of the value, then the filled part doubled: a large
        // growth costs a few block copies instead of one call per element.
        construct_copies(mSize, 1, value);
        const std::size_t es = element_size();
        auto* first = static_cast<unsigned char*>(element(mSize));
        const std::uint32_t total = n - mSize;
        // For 10 new elements the filled part goes 1, 2, 4, 8, 10; the last step copies only the 2
        // still missing.
        for (std::uint32_t done = 1; done < total;) {
            const std::uint32_t count = done < total - done ? done : total - done;
            std::memcpy(first + done * es, first, count * es);
            done += count;
        }
    } else {
        for (std::uint32_t i = mSize; i < n; ++i) construct_copies(i, 1, value);
    }
    mSize = n;
    return true;
}

template <bool Plain> void* scontainer<Plain>::insert_array(void* position, std::uint32_t count, const void* values)
{
    const std::uint32_t es = element_size();
    const auto pos = reinterpret_cast<std::uintptr_t>(position);
    const auto lo = reinterpret_cast<std::uintptr_t>(mData);
    // The position must lie on an element boundary no further than the end. The start is accepted
    // even when mData is null, which allows inserting into an empty container.
    if (position != mData && (!mData || pos < lo || (pos - lo) % es != 0 || (pos - lo) / es > mSize)) return nullptr;
    const auto index = static_cast<std::uint32_t>((pos - lo) / es);
    if (count == 0) return element(index);
    const std::uint64_t need = std::uint64_t(mSize) + count;
    if (need > 0xFFFFFFFFull) return nullptr;
    if (mCapacity < need && is_fixed()) return nullptr;

    // Source elements inside our own storage would be moved by the growth or
    // by the shift below: copy them aside first, then relocate the copies.
    void* aside = nullptr;
    // Checks the first and the last source byte, so a range that only partly overlaps the buffer
    // is caught as well.
    if (owns(values) || owns(static_cast<const unsigned char*>(values) + std::size_t(count) * es - 1)) {
        std::uint32_t asideBytes = 0;
        if (!ByteSize(count, es, asideBytes)) return nullptr;
        aside = vyn::mem::Alloc(asideBytes, vyn::mem::kDefaultCategory);
        if (!aside) return nullptr;
        if constexpr (Plain) {
            std::memcpy(aside, values, asideBytes);
        } else {
            const auto* src = static_cast<const unsigned char*>(values);
            for (std::uint32_t i = 0; i < count; ++i)
                mType->createcopy(static_cast<unsigned char*>(aside) + std::size_t(i) * es, src + std::size_t(i) * es);
        }
    }
    // Everything that can fail comes before the shift, so a null return leaves the elements in
    // place.
    if (mCapacity < need && !reserve(static_cast<std::uint32_t>(need))) {
        if (aside) {
            if constexpr (!Plain)
                for (std::uint32_t i = 0; i < count; ++i)
                    mType->destroy(static_cast<unsigned char*>(aside) + std::size_t(i) * es);
            vyn::mem::Free(aside);
        }
        return nullptr;
    }
    // With 5 elements and 2 inserted at index 1, elements 1 to 4 move to 3 to 6. The gap then
    // counts as raw memory, so it is filled by construction and not by assignment.
    std::memmove(element(index + count), element(index), std::size_t(mSize - index) * es);
    mSize += count;
    if (aside) {
        // The copies were built in the aside buffer; their bytes move in place.
        std::memcpy(element(index), aside, std::size_t(count) * es);
        // Freed without destroying the copies, because the container now owns them.
        vyn::mem::Free(aside);
    } else {
        construct_copies(index, count, values);
    }
    return element(index);
}

template <bool Plain> void scontainer<Plain>::erase_range(std::uint32_t first, std::uint32_t count)
{
    if (first >= mSize || count == 0) return;
    // Clamped to the end: with 5 elements, erasing 10 from index 3 removes 2.
    if (count > mSize - first) count = mSize - first;
    if constexpr (!Plain)
        for (std::uint32_t i = 0; i < count; ++i) mType->destroy(element(first + i));
    const std::uint32_t tail = mSize - first - count;
    if (tail) std::memmove(element(first), element(first + count), std::size_t(tail) * element_size());
    mSize -= count;
}

// A fixed container keeps its buffer and capacity; a growable one gives its block back and starts
// again from nothing.
template <bool Plain> void scontainer<Plain>::destroyall()
{
    if constexpr (!Plain)
        for (std::uint32_t i = 0; i < mSize; ++i) mType->destroy(element(i));
    mSize = 0;
    if (is_fixed()) return;
    if (mData) vyn::mem::Free(mData);
    mData = nullptr;
    mCapacity = 0;
}

// Both containers must hold the same element type, since the source is read with this one's
// element size and record. A fixed target that is too small is left untouched, but a growable one
// has already been emptied when its allocation fails.
template <bool Plain> bool scontainer<Plain>::copy_from(const scontainer_base& src)
{
    if (&src == this) return true;
    if (is_fixed()) {
        if (src.mSize > mCapacity) return false;
        erase_range(0, mSize);
    } else {
        // The destination keeps its own record: taking a fixed source's record
        // would leave a growable container unable to allocate.
        destroyall();
        if (!reserve(src.mCapacity)) return false;
    }
    construct_copies(0, src.mSize, src.mData);
    mSize = src.mSize;
    return true;
}

// Two growable containers hand over the block itself. If either is fixed, the elements' bytes are
// moved into the target's own buffer, and a failure leaves the source intact.
template <bool Plain> bool scontainer<Plain>::move_from(scontainer& src)
{
    if (&src == this) return true;
    if (!is_fixed() && !src.is_fixed()) {
        destroyall();
        mData = src.mData;
        mCapacity = src.mCapacity;
        mSize = src.mSize;
        src.mData = nullptr;
        src.mCapacity = 0;
        src.mSize = 0;
        return true;
    }
    if (is_fixed() && src.mSize > mCapacity) return false;
    if (is_fixed()) {
        erase_range(0, mSize);
    } else {
        destroyall();
        if (!reserve(src.mSize)) return false;
    }
    if (src.mSize) std::memcpy(mData, src.mData, std::size_t(src.mSize) * element_size());
    mSize = src.mSize;
    src.mSize = 0; // relocated, not destroyed
    src.destroyall();
    return true;
}

// The member templates are defined only in this source file, so both variants are instantiated
// here for code elsewhere to link against.
template class scontainer<false>;
template class scontainer<true>;

} // namespace qor::dtl
