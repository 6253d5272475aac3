#pragma once
// A flag word passed by value.

namespace qor::dtl {

template <class T> struct GFlags {
    T mFlags = 0;

    constexpr GFlags() = default;
    constexpr GFlags(T flags) : mFlags(flags) {} // implicit: call sites pass plain words

    constexpr bool Test(T bits) const { return (mFlags & bits) != 0; }
    constexpr bool TestAll(T bits) const { return (mFlags & bits) == bits; }
    constexpr T Get() const { return mFlags; }
};

} // namespace qor::dtl
