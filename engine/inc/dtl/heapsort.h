#pragma once
// The engine's only sort: an in-place heap sort, ascending by a comparator.
//
// Equal keys come out in no defined order, and sorting already sorted data
// may reorder equal elements. Elements are swapped as raw bytes (see the
// element contract in scontainer.h).
//
// A comparator is either a function object called as comp(a, b) on two
// elements (returning a < b), or a plain function bool(const T*, const T*).

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qor::dtl {

// Compares `first` of two pairs with <.
struct TSortFirst {
    template <class P> bool operator()(const P& a, const P& b) const { return a.first < b.first; }
};
// Compares `second` of two pairs with <.
struct TSortSecond {
    template <class P> bool operator()(const P& a, const P& b) const { return a.second < b.second; }
};
// The element type's own <.
struct TDefLessCompareHeapSort {
    template <class T> bool operator()(const T& a, const T& b) const { return a < b; }
};
// < on the values.
template <class T = void> struct less {
    bool operator()(const T& a, const T& b) const { return a < b; }
};
template <> struct less<void> {
    template <class T> bool operator()(const T& a, const T& b) const { return a < b; }
};

namespace impl {
template <class T, class Comp> bool sort_less(Comp& comp, const T* a, const T* b)
{
    if constexpr (std::is_invocable_r_v<bool, Comp&, const T&, const T&>)
        return comp(*a, *b);
    else
        return comp(a, b);
}
} // namespace impl

template <class T, class Comp> void __heapsort(T* first, std::uint32_t count, Comp comp)
{
    if (count < 2) return;
    alignas(T) unsigned char aside[sizeof(T)];
    auto at = [first](std::uint32_t i) { return first + i; };
    auto put = [](T* dst, const void* src) { std::memcpy(static_cast<void*>(dst), src, sizeof(T)); };

    // 1. Max-heap: sift each element up while its parent compares less.
    for (std::uint32_t i = 1; i < count; ++i) {
        std::uint32_t c = i;
        while (c > 0) {
            const std::uint32_t parent = (c - 1) / 2;
            if (!impl::sort_less<T>(comp, at(parent), at(c))) break;
            std::memcpy(aside, static_cast<const void*>(at(parent)), sizeof(T));
            put(at(parent), at(c));
            put(at(c), aside);
            c = parent;
        }
    }
    // 2. Move the root behind the heap and sift the displaced element down.
    const T* held = reinterpret_cast<const T*>(aside);
    for (std::uint32_t k = count - 1; k > 0; --k) {
        std::memcpy(aside, static_cast<const void*>(at(k)), sizeof(T));
        put(at(k), at(0));
        std::uint32_t hole = 0;
        for (;;) {
            std::uint32_t child = 2 * hole + 1;
            if (child >= k) break;
            if (child + 1 < k && impl::sort_less<T>(comp, at(child), at(child + 1))) ++child;
            if (!impl::sort_less<T>(comp, held, at(child))) break;
            put(at(hole), at(child));
            hole = child;
        }
        put(at(hole), aside);
    }
}

template <class T> void __heapsort(T* first, std::uint32_t count)
{
    __heapsort(first, count, TDefLessCompareHeapSort());
}

template <class T, class Comp> void sort(T* first, T* last, Comp comp)
{
    __heapsort(first, static_cast<std::uint32_t>(last - first), comp);
}

template <class T> void sort(T* first, T* last)
{
    __heapsort(first, static_cast<std::uint32_t>(last - first), TDefLessCompareHeapSort());
}

} // namespace qor::dtl
