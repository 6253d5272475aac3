#pragma once
// A set of block addresses: open addressing with linear probing and
// backward-shift deletion, storage from the system heap (never through the
// runtime allocator). Not thread-safe: its owner serialises access.

#include <cstdint>

namespace qor::vyn::mem {

class CPtrSet {
public:
    CPtrSet() = default;
    ~CPtrSet();
    CPtrSet(const CPtrSet&) = delete;
    CPtrSet& operator=(const CPtrSet&) = delete;

    bool Contains(const void* p) const;
    bool Insert(const void* p);  // false when the table cannot grow (p then not added)
    bool Erase(const void* p);   // false when p was not in the set
    unsigned int Count() const { return mCount; }

private:
    unsigned int Home(std::uintptr_t key) const
    {
        // Fibonacci hashing of the address without its always-zero low bits.
        return static_cast<unsigned int>(((key >> 4) * 0x9E3779B97F4A7C15ull) >> mShift);
    }
    bool Grow();

    std::uintptr_t* mSlots = nullptr;  // 0 = empty
    unsigned int mMask = 0;            // capacity - 1
    unsigned int mShift = 64;
    unsigned int mCount = 0;
};

} // namespace qor::vyn::mem
