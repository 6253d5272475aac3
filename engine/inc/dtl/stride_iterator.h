#pragma once
// Strided views over elements laid out at a fixed distance from each other,
// such as one vertex stream inside interleaved vertices or one column of a
// table of records.
//
// A view never owns what it points at: the owner of the storage (a locked
// buffer, a palette, a matrix array) keeps it alive while the view is used.
// A view is empty when its begin is not before its end; its entry count is
// (end - begin) / stride. Reading an entry does no bounds check beyond what
// the caller asks with size().

#include <cstdint>

#include "dtl/type_id.h"

namespace qor::dtl {

// Untyped form: element type id, begin address, end address, stride, element
// size. It is what crosses interfaces that carry streams of different types.
struct TBaseStrideIterator {
    TTypeId mTypeId = 0;
    unsigned char* mBegin = nullptr;
    unsigned char* mEnd = nullptr;
    std::uint32_t mStride = 0;
    std::uint32_t mElementSize = 0;

    TBaseStrideIterator() = default;
    TBaseStrideIterator(TTypeId typeId, const void* begin, const void* end, std::uint32_t stride,
                        std::uint32_t elementSize)
        : mTypeId(typeId), mBegin(static_cast<unsigned char*>(const_cast<void*>(begin))),
          mEnd(static_cast<unsigned char*>(const_cast<void*>(end))), mStride(stride), mElementSize(elementSize)
    {}

    bool empty() const { return !(mBegin < mEnd); }
    // Number of entries; 0 for an empty view or a zero stride.
    std::uint32_t size() const
    {
        if (empty() || mStride == 0) return 0;
        return static_cast<std::uint32_t>(static_cast<std::uintptr_t>(mEnd - mBegin) / mStride);
    }
    // True when the elements are of type T (exactly, const or not).
    template <class T> bool is() const { return mTypeId == TypeId<T>() || mTypeId == TypeId<const T>(); }

    friend bool operator==(const TBaseStrideIterator&, const TBaseStrideIterator&) = default;
};

// Read-only view of T elements.
template <class T> struct TStrideConstIterator : TBaseStrideIterator {
    TStrideConstIterator() = default;
    // `count` elements from `first`, `stride` bytes apart (0: packed).
    TStrideConstIterator(const T* first, std::uint32_t count, std::uint32_t stride = 0)
        : TBaseStrideIterator(TypeId<T>(), first,
                              first ? reinterpret_cast<const unsigned char*>(first) +
                                          std::uintptr_t(count) * (stride ? stride : sizeof(T))
                                    : nullptr,
                              stride ? stride : static_cast<std::uint32_t>(sizeof(T)),
                              static_cast<std::uint32_t>(sizeof(T)))
    {}
    // Takes over an untyped view; the caller has checked its element type.
    explicit TStrideConstIterator(const TBaseStrideIterator& base) : TBaseStrideIterator(base) {}

    // Entry i (i < size()).
    const T& operator[](std::uint32_t i) const
    {
        return *reinterpret_cast<const T*>(mBegin + std::uintptr_t(i) * mStride);
    }
};

// Writable view of T elements.
template <class T> struct TStrideIterator : TBaseStrideIterator {
    TStrideIterator() = default;
    TStrideIterator(T* first, std::uint32_t count, std::uint32_t stride = 0)
        : TBaseStrideIterator(
              TypeId<T>(), first,
              first ? reinterpret_cast<unsigned char*>(first) + std::uintptr_t(count) * (stride ? stride : sizeof(T))
                    : nullptr,
              stride ? stride : static_cast<std::uint32_t>(sizeof(T)), static_cast<std::uint32_t>(sizeof(T)))
    {}
    explicit TStrideIterator(const TBaseStrideIterator& base) : TBaseStrideIterator(base) {}

    T& operator[](std::uint32_t i) const { return *reinterpret_cast<T*>(mBegin + std::uintptr_t(i) * mStride); }
};

} // namespace qor::dtl
