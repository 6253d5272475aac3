#pragma once
// A plain view on a run of elements: first element and element count. It
// owns nothing. The untyped forms also carry the element size, so that a
// frame buffer of any property type can travel through one signature.

#include <cstdint>

namespace qor::anm {

template <class T> struct TArray {
    T* mData = nullptr;
    std::uint32_t mCount = 0;

    TArray() = default;
    TArray(T* data, std::uint32_t count) : mData(data), mCount(count) {}
    // A view of mutable elements reads as a view of constant ones.
    template <class U> TArray(const TArray<U>& other) : mData(other.mData), mCount(other.mCount) {}

    bool IsEmpty() const { return mData == nullptr || mCount == 0; }
    T& operator[](std::uint32_t i) const { return mData[i]; }
    T* begin() const { return mData; }
    T* end() const { return mData + mCount; }
};

template <> struct TArray<void> {
    void* mData = nullptr;
    std::uint32_t mCount = 0;    // elements
    std::uint32_t mElemSize = 0; // bytes per element

    TArray() = default;
    TArray(void* data, std::uint32_t count, std::uint32_t elemSize) : mData(data), mCount(count), mElemSize(elemSize) {}

    bool IsEmpty() const { return mData == nullptr || mCount == 0; }
};

template <> struct TArray<const void> {
    const void* mData = nullptr;
    std::uint32_t mCount = 0;
    std::uint32_t mElemSize = 0;

    TArray() = default;
    TArray(const void* data, std::uint32_t count, std::uint32_t elemSize)
        : mData(data), mCount(count), mElemSize(elemSize)
    {}
    TArray(const TArray<void>& other) : mData(other.mData), mCount(other.mCount), mElemSize(other.mElemSize) {}

    bool IsEmpty() const { return mData == nullptr || mCount == 0; }
};

} // namespace qor::anm
