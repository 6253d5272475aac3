#pragma once
// Type-erased growable array under every vector, map and string of the engine.
//
// Element contract: elements are relocated as raw bytes. Growing the storage
// reallocates it, insertion and removal shift the tail with memmove, and the
// heap sort swaps elements through a byte buffer; no copy or move constructor
// runs when an element changes place. Every element type must therefore stay
// valid when its bytes move: no pointers into itself, no registration of its
// own address elsewhere. Plain records, hash strings, reference pointers,
// delegates and the growable containers themselves qualify; a fixed vector
// (inline storage) does not.
//
// Failure: nothing throws. An operation that needs storage it cannot get
// (allocator failure, or a byte size beyond 32 bits) returns false or null
// and leaves the container as it was. A fixed container never grows: adding
// past its capacity fails the same way.

#include <cstdint>
#include <new>
#include <type_traits>

namespace qor::dtl {

// Element type record: one static instance per element type and flavour.
struct TContainerInfo {
    void (*destroy)(void* element);                 // destructor in place
    void (*createcopy)(void* dst, const void* src); // copy-construct into raw storage
    std::uint32_t fixed;                            // 0: growable; else the inline capacity N
    std::uint32_t elementSize;                      // bytes of one element
};
using TElementInfo = TContainerInfo;

template <class T> struct manipulator {
    static void destroy(void* element)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            static_cast<T*>(element)->~T();
        else
            (void)element;
    }
    static void createcopy(void* dst, const void* src) { ::new (dst) T(*static_cast<const T*>(src)); }
};

// Elements handled as plain bytes: no per-element construction or destruction.
template <class T>
inline constexpr bool is_plain_element_v = std::is_trivially_copyable_v<T>&& std::is_trivially_destructible_v<T>;

class scontainer_base {
public:
    const TContainerInfo* mType = nullptr; // element record
    std::uint32_t mCapacity = 0;           // elements the storage holds
    std::uint32_t mSize = 0;               // live elements
    void* mData = nullptr;                 // storage; null while a growable container has none

    bool is_fixed() const { return mType && mType->fixed != 0; }
    std::uint32_t element_size() const { return mType->elementSize; }
    unsigned char* bytes() const { return static_cast<unsigned char*>(mData); }
    void* element(std::uint32_t index) const { return bytes() + std::uintptr_t(index) * element_size(); }

    // Makes room for at least n elements: a growable container short of n
    // reallocates to exactly n (old elements keep their bytes). True when the
    // container can then hold n elements.
    [[nodiscard]] bool reserve(std::uint32_t n);

    // push_back's geometric step: capacity 8, then +50% until size + 1 fits.
    // True when one more element fits afterwards.
    [[nodiscard]] bool grow_for_push() { return grow_for(1); }
    // The same step until size + n fits. True when n more elements fit
    // afterwards; false (capacity unchanged) when they cannot.
    [[nodiscard]] bool grow_for(std::uint32_t n);

    // True when p points into the storage currently allocated.
    bool owns(const void* p) const;
};

// Plain == false: elements are built and destroyed through the record's
// functions. Plain == true: elements are copied as bytes.
template <bool Plain> class scontainer : public scontainer_base {
public:
    // Copies *value after the last element (growing geometrically); returns
    // the new element, or null when there is no room. `value` may point at an
    // element of this container.
    [[nodiscard]] void* push_back(const void* value);

    // Growing: a growable container short of n reserves max(n, 8) and the new
    // elements are copies of *value (`value` may point into this container).
    // Shrinking destroys the elements from n on. False when it cannot grow.
    [[nodiscard]] bool resize(std::uint32_t n, const void* value);

    // Inserts `count` copies of the elements at `values` before `position`
    // (an address between data and end), reserving exactly size + count when
    // short. `values` may point into this container. Returns the first
    // inserted element, or null (container unchanged) on failure or when
    // `position` is not an element boundary inside the container.
    [[nodiscard]] void* insert_array(void* position, std::uint32_t count, const void* values);

    // Destroys `count` elements from index `first` and closes the gap. The
    // range is cut to the live elements; capacity never shrinks.
    void erase_range(std::uint32_t first, std::uint32_t count);

    // Destroys every element and, for a growable container, frees the storage.
    // A fixed container keeps its inline storage and capacity.
    void destroyall();

    // Makes this a copy of `src`, which must hold the same element type. A
    // growable destination frees its storage and reserves the source's
    // capacity (not only its size); a fixed one keeps its inline storage and
    // refuses a source with more elements than it holds. Copying a container
    // onto itself leaves it unchanged. False when the copy could not be made:
    // a refused fixed copy leaves the destination as it was, a failed
    // allocation leaves it empty.
    [[nodiscard]] bool copy_from(const scontainer_base& src);

    // Takes the elements of `src`, leaving it empty. Storage changes hands
    // when both sides are growable; otherwise elements are relocated as bytes.
    [[nodiscard]] bool move_from(scontainer& src);

private:
    void construct_copies(std::uint32_t index, std::uint32_t count, const void* values);
};

extern template class scontainer<false>;
extern template class scontainer<true>;

} // namespace qor::dtl
