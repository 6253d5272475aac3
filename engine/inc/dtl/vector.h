#pragma once
// Typed vectors over the type-erased array of scontainer.h.
//
//  svector<T>     the array header plus a fifth word, the element size, that
//                 inline code uses to step through elements.
//  vector<T>      the typed interface over the same five words.
//  fvector<T, N>  the same header followed by inline storage for N elements;
//                 it never allocates and never grows past N.
//
// Element contract (see scontainer.h): elements move as raw bytes, so T must
// stay valid when its bytes are copied elsewhere. The growable vectors obey
// it themselves; an fvector does not (its data points into itself) and must
// not be stored inside another container.
//
// Growth: push_back grows the capacity 8, 12, 18, 27, 40, ... while insert
// reserves exactly what it needs and resize reserves max(n, 8). Operations
// that need storage return false/null and change nothing when they cannot
// get it. Element access by index is not range-checked.

#include <cstdint>
#include <cstring>
#include <new>

#include "dtl/scontainer.h"

namespace qor::dtl {

template <class T> class svector : public scontainer<is_plain_element_v<T>> {
    using base = scontainer<is_plain_element_v<T>>;

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    // Copies and moves cannot report a failure: a copy that could not get
    // storage is left as copy_from leaves it (empty, or unchanged for a fixed
    // destination that is too small), and so is a move out of a fixed vector.
    // Callers that must know call copy_from / move_from themselves.
    svector() { __Init(); }
    svector(const svector& other) : base()
    {
        __Init();
        (void)this->copy_from(other);
    }
    svector(svector&& other) noexcept : base()
    {
        __Init();
        (void)this->move_from(other);
    }
    ~svector() { this->destroyall(); }

    svector& operator=(const svector& other)
    {
        (void)this->copy_from(other);
        return *this;
    }
    svector& operator=(svector&& other) noexcept
    {
        (void)this->move_from(other);
        return *this;
    }

    // Points the header at T's record; the container must be empty.
    void __Init()
    {
        mElemSize = static_cast<std::uint32_t>(sizeof(T));
        this->mType = &gInfo;
    }

    std::uint32_t size() const { return this->mSize; }
    std::uint32_t capacity() const { return this->mCapacity; }
    bool empty() const { return this->mSize == 0; }
    T* data() { return static_cast<T*>(this->mData); }
    const T* data() const { return static_cast<const T*>(this->mData); }
    T* begin() { return data(); }
    T* end() { return reinterpret_cast<T*>(this->bytes() + std::uintptr_t(this->mSize) * mElemSize); }
    const T* begin() const { return data(); }
    const T* end() const { return reinterpret_cast<const T*>(this->bytes() + std::uintptr_t(this->mSize) * mElemSize); }
    T& operator[](std::uint32_t i) { return data()[i]; }
    const T& operator[](std::uint32_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    T& back() { return data()[this->mSize - 1]; }
    const T& front() const { return data()[0]; }
    const T& back() const { return data()[this->mSize - 1]; }

    // Returns the new element, or null when the vector cannot grow. With
    // room left the element is made in place, as the type-erased call would
    // (bytes for a plain element, T's copy otherwise): the hot appends
    // (queues refilled every frame, name lists) skip that call. Only growing
    // moves the storage, so a value inside it stays valid here.
    [[nodiscard]] T* push_back(const T& value)
    {
        if (this->mSize < this->mCapacity) {
            T* slot = data() + this->mSize;
            if constexpr (is_plain_element_v<T>)
                std::memcpy(static_cast<void*>(slot), &value, sizeof(T));
            else
                ::new (static_cast<void*>(slot)) T(value);
            ++this->mSize;
            return slot;
        }
        return static_cast<T*>(base::push_back(&value));
    }
    // Appends n plain elements left for the caller to write and returns the
    // first, growing as push_back does; null, nothing changed, when the
    // vector cannot hold n more. For arrays refilled in whole primitives:
    // one check per primitive instead of one per element.
    [[nodiscard]] T* extend(std::uint32_t n)
    {
        static_assert(is_plain_element_v<T>, "written as bytes");
        if (n > this->mCapacity - this->mSize && !this->grow_for(n)) return nullptr;
        T* first = data() + this->mSize;
        this->mSize += n;
        return first;
    }
    void pop_back()
    {
        if (this->mSize) this->erase_range(this->mSize - 1, 1);
    }

    [[nodiscard]] bool reserve(std::uint32_t n) { return base::reserve(n); }
    [[nodiscard]] bool resize(std::uint32_t n, const T& value) { return base::resize(n, &value); }
    [[nodiscard]] bool resize(std::uint32_t n)
    {
        if (n <= this->mSize) return base::resize(n, nullptr);
        const T value = T();
        return base::resize(n, &value);
    }

    // Inserts before `position` (begin() to end()); returns the first new
    // element, or null (vector unchanged) when it cannot.
    [[nodiscard]] T* insert(T* position, const T& value)
    {
        return static_cast<T*>(this->insert_array(position, 1, &value));
    }
    [[nodiscard]] T* insert(T* position, const T* values, std::uint32_t count)
    {
        return static_cast<T*>(this->insert_array(position, count, values));
    }

    // Removes elements; returns the element that now follows the gap.
    T* erase(T* position) { return erase(position, position + 1); }
    T* erase(T* first, T* last)
    {
        const auto index = static_cast<std::uint32_t>(first - data());
        this->erase_range(index, static_cast<std::uint32_t>(last - first));
        return data() + index;
    }

    // Destroys every element and gives the storage back.
    void clear() { this->destroyall(); }

    std::uint32_t mElemSize; // sizeof(T): lets inline code find the end without the record

    static inline const TContainerInfo gInfo = {&manipulator<T>::destroy, &manipulator<T>::createcopy, 0u,
                                                static_cast<std::uint32_t>(sizeof(T))};
};

template <class T> class vector : public svector<T> {
public:
    using svector<T>::svector;
};

template <class T, std::uint32_t N> class fvector : public vector<T> {
    static_assert(N > 0, "a fixed vector holds at least one element");

public:
    fvector() { init(); }
    // As svector's copies: a source with more than N elements is not copied.
    fvector(const fvector& other) : vector<T>()
    {
        init();
        (void)this->copy_from(other);
    }
    // Elements go before the inline storage they live in does.
    ~fvector() { this->destroyall(); }
    fvector& operator=(const fvector& other)
    {
        (void)this->copy_from(other);
        return *this;
    }
    fvector& operator=(const svector<T>& other)
    {
        (void)this->copy_from(other);
        return *this;
    }

    // Points the header at the inline storage and at the fixed record.
    void init()
    {
        this->mElemSize = static_cast<std::uint32_t>(sizeof(T));
        this->mType = &gFixedInfo;
        this->mData = mStorage;
        this->mCapacity = N;
        this->mSize = 0;
    }

    static inline const TContainerInfo gFixedInfo = {&manipulator<T>::destroy, &manipulator<T>::createcopy, N,
                                                     static_cast<std::uint32_t>(sizeof(T))};

private:
    alignas(T) unsigned char mStorage[sizeof(T) * N];
};

} // namespace qor::dtl
