#pragma once
// A value of any type together with the run-time description of its type.
//
// Layout: the TTypeInfo of the held type (null when empty) followed by 32
// bytes of storage. A value of at most 32 bytes lives in the storage; a larger one lives in a block from the
// runtime allocator whose address sits in the storage's first word. Values
// are built, copied and destroyed through the type record. An `any` obeys
// the element contract of scontainer.h as long as its value does.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "dtl/type_info.h"

namespace qor::dtl {

class any {
public:
    static constexpr std::uint32_t kInlineBytes = 32;
    static constexpr std::size_t kInlineAlign = alignof(std::max_align_t);

    any() = default;
    template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, any>) any(const T& value)
    {
        static_assert(alignof(T) <= kInlineAlign, "over-aligned values are not supported");
        place(&TTypedInfo<T>::Get(), &value);
    }
    any(const any& other)
    {
        if (other.mType) place(other.mType, other.get_raw());
    }
    any& operator=(const any& other);
    ~any() { reset(); }

    // The value when the held type is exactly T, else null.
    template <class T> T* get() { return mType == &TTypedInfo<T>::Get() ? static_cast<T*>(get_raw()) : nullptr; }
    template <class T> const T* get() const
    {
        return mType == &TTypedInfo<T>::Get() ? static_cast<const T*>(get_raw()) : nullptr;
    }

    bool empty() const { return mType == nullptr; }
    const TTypeInfo* type() const { return mType; }
    // Address of the held value (inline storage or heap block); null when empty.
    void* get_raw() const;
    // True when the value lives in the inline storage.
    bool is_inline() const { return mType && mType->mValueSize <= kInlineBytes; }

    // Destroys the value, returns a heap block to the allocator, empties.
    void reset();

private:
    // Copy-creates *src as a value of `type`. When the allocation for a large
    // value fails the any stays empty.
    void place(const TTypeInfo* type, const void* src);

    const TTypeInfo* mType = nullptr;
    alignas(kInlineAlign) unsigned char mStorage[kInlineBytes];
};

} // namespace qor::dtl
