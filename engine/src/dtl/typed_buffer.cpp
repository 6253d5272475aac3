/*
 * Stores values of mixed types in a single byte block, with a parallel list giving the type and
 * offset of each. push_back makes room through grow, constructs the value in place and only then
 * records it, so the first mCount list entries describe live values. set, clear and the move in
 * grow rely on this and reach the values through their TTypeInfo. clear keeps both blocks for
 * reuse, while release also frees them.
 */
#include "dtl/typed_buffer.h"

#include "vyn/mem/memory.h"

namespace qor::dtl {

namespace {

// Start alignment of a value of `size` bytes: the largest power of two that
// divides the size (alignof never exceeds it), at least 4 and at most 16.
std::uint32_t AlignFor(std::uint32_t size)
{
    // Size 12 is no multiple of 16 or 8 and gets 4; size 24 gets 8.
    std::uint32_t a = 16;
    while (a > 4 && (size % a) != 0) a >>= 1;
    return a;
}

} // namespace

std::int32_t typed_buffer::push_back(const TTypeInfo& type, const void* value)
{
    // The index comes back as a signed 32-bit number with -1 for failure, so the count must stay
    // within that range.
    if (mCount >= 0x7FFFFFFFu) return -1;
    const std::uint32_t align = AlignFor(type.mValueSize);
    // Rounds up to the alignment: 5 bytes in use and an alignment of 8 give offset 8. The sums are
    // 64-bit so that they cannot wrap before the limit check.
    const std::uint64_t offset = (std::uint64_t(mDataSize) + align - 1) & ~std::uint64_t(align - 1);
    const std::uint64_t end = offset + StorageSizeOf(type.mValueSize);
    if (end > 0x7FFFFFFFull) return -1;
    if (!grow(static_cast<std::uint32_t>(end), mCount + 1)) return -1;
    void* slot = mData + offset;
    if (value)
        type.CreateCopy(slot, value);
    else
        type.Create(slot);
    mElements[mCount] = element{&type, static_cast<std::uint32_t>(offset)};
    mDataSize = static_cast<std::uint32_t>(end);
    return static_cast<std::int32_t>(mCount++);
}

bool typed_buffer::set(std::uint32_t i, const TTypeInfo& type, const void* value)
{
    // Types match by id, so a different descriptor object with the same id is accepted.
    if (i >= mCount || !value || mElements[i].mType->mTypeId != type.mTypeId) return false;
    type.Copy(mData + mElements[i].mOffset, value);
    return true;
}

void typed_buffer::clear()
{
    for (std::uint32_t i = 0; i < mCount; ++i) mElements[i].mType->Destroy(mData + mElements[i].mOffset);
    mCount = 0;
    mDataSize = 0;
}

void typed_buffer::append_all(const typed_buffer& other)
{
    for (std::uint32_t i = 0; i < other.mCount; ++i) {
        // A failed push empties the whole buffer, including the values held before the call.
        if (push_back(*other.mElements[i].mType, other.at(i)) < 0) {
            clear();
            return;
        }
    }
}

bool typed_buffer::grow(std::uint32_t dataBytes, std::uint32_t elements)
{
    if (elements > mElementCapacity) {
        // Grows by half: 8, 12, 18, 27 entries.
        std::uint32_t capacity = mElementCapacity < 8 ? 8 : mElementCapacity + mElementCapacity / 2;
        if (capacity < elements) capacity = elements;
        auto* list = static_cast<element*>(
            vyn::mem::Alloc(static_cast<unsigned int>(capacity * sizeof(element)), vyn::mem::kDefaultCategory));
        if (!list) return false;
        for (std::uint32_t i = 0; i < mCount; ++i) list[i] = mElements[i];
        vyn::mem::Free(mElements);
        mElements = list;
        mElementCapacity = capacity;
    }
    if (dataBytes > mDataCapacity) {
        std::uint64_t capacity = mDataCapacity < 64 ? 64 : std::uint64_t(mDataCapacity) * 3 / 2;
        if (capacity < dataBytes) capacity = dataBytes;
        // Near the limit, growing by half would overshoot it, so only the bytes asked for are
        // taken.
        if (capacity > 0x7FFFFFFFull) capacity = dataBytes;
        auto* data = static_cast<unsigned char*>(
            vyn::mem::Alloc(static_cast<unsigned int>(capacity), vyn::mem::kDefaultCategory));
        // The list may already have grown here; it holds the same entries, so the buffer stays
        // consistent.
        if (!data) return false;
        // Values may hold pointers into themselves: move them through their
        // types rather than as bytes.
        for (std::uint32_t i = 0; i < mCount; ++i) {
            void* from = mData + mElements[i].mOffset;
            mElements[i].mType->CreateCopy(data + mElements[i].mOffset, from);
            mElements[i].mType->Destroy(from);
        }
        vyn::mem::Free(mData);
        mData = data;
        mDataCapacity = static_cast<std::uint32_t>(capacity);
    }
    return true;
}

void typed_buffer::release()
{
    clear();
    vyn::mem::Free(mData);
    vyn::mem::Free(mElements);
    mData = nullptr;
    mElements = nullptr;
    mDataCapacity = 0;
    mElementCapacity = 0;
}

} // namespace qor::dtl
