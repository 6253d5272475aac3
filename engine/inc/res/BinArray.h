#pragma once
// A run of fixed-size binary elements: what a binary array holds, what a
// lock's AsBinArray answers and what an editable binary array is made from.

#include <cstdint>

namespace qor::res {

struct BinArray {
    const void* mData = nullptr; // first element; not owned
    std::uint32_t mElemSize = 0; // bytes per element
    std::uint32_t mCount = 0;    // elements

    BinArray() = default;
    BinArray(const void* data, std::uint32_t elemSize, std::uint32_t count)
        : mData(data), mElemSize(elemSize), mCount(count)
    {}
};

} // namespace qor::res
