#pragma once
// A growable buffer of values of different types: one byte area holding the
// values back to back, and a list of elements (type record, byte offset).
//
// Values are built, copied and destroyed through their type records
// (dtl/type_info.h), so any copyable type may be stored. Each value starts
// at a multiple of 4 bytes, and of the largest power of two (up to 16) that
// divides its size, so values holding pointers or 8-byte numbers are
// aligned. When the byte area grows the values are copy-constructed into the
// new area and destroyed in the old one: addresses of values are valid only
// until the next append.
//
// Storage comes from the runtime allocator (category 2). A failed
// allocation appends nothing and reports -1. Main thread only.

#include <cstdint>

#include "dtl/type_info.h"

namespace qor::dtl {

class typed_buffer {
public:
    struct element {
        const TTypeInfo* mType;
        std::uint32_t mOffset;
    };

    // (element index, buffer): a position that stays meaningful while the
    // buffer grows, unlike a value's address.
    class iterator {
    public:
        iterator() = default;
        iterator(std::uint32_t index, typed_buffer* buffer) : mIndex(index), mBuffer(buffer) {}

        std::uint32_t index() const { return mIndex; }
        typed_buffer* buffer() const { return mBuffer; }
        // The value at this position; null past the end or without a buffer.
        void* get() const { return mBuffer ? mBuffer->at(mIndex) : nullptr; }
        // The value when it is a T, else null.
        template <class T> T* get_as() const { return mBuffer ? mBuffer->get<T>(mIndex) : nullptr; }

        iterator& operator++()
        {
            ++mIndex;
            return *this;
        }
        iterator operator+(std::uint32_t n) const { return iterator(mIndex + n, mBuffer); }
        friend bool operator==(const iterator&, const iterator&) = default;

        std::uint32_t mIndex = 0;
        typed_buffer* mBuffer = nullptr;
    };

    class const_iterator {
    public:
        const_iterator() = default;
        const_iterator(std::uint32_t index, const typed_buffer* buffer) : mIndex(index), mBuffer(buffer) {}
        const_iterator(const iterator& it) : mIndex(it.mIndex), mBuffer(it.mBuffer) {}

        std::uint32_t index() const { return mIndex; }
        const typed_buffer* buffer() const { return mBuffer; }
        const void* get() const { return mBuffer ? mBuffer->at(mIndex) : nullptr; }
        template <class T> const T* get_as() const { return mBuffer ? mBuffer->get<T>(mIndex) : nullptr; }

        const_iterator& operator++()
        {
            ++mIndex;
            return *this;
        }
        const_iterator operator+(std::uint32_t n) const { return const_iterator(mIndex + n, mBuffer); }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

        std::uint32_t mIndex = 0;
        const typed_buffer* mBuffer = nullptr;
    };

    typed_buffer() = default;
    // A deep copy: every value copy-constructed through its type. A failed
    // allocation leaves the copy empty.
    typed_buffer(const typed_buffer& other) { append_all(other); }
    typed_buffer& operator=(const typed_buffer& other)
    {
        if (this != &other) {
            clear();
            append_all(other);
        }
        return *this;
    }
    ~typed_buffer() { release(); }

    std::uint32_t size() const { return mCount; }
    bool empty() const { return mCount == 0; }
    // Bytes of the byte area in use.
    std::uint32_t data_size() const { return mDataSize; }

    // Appends a copy of *value (default-constructed when value is null) as a
    // value of `type`; returns its index, or -1 when storage could not grow.
    [[nodiscard]] std::int32_t push_back(const TTypeInfo& type, const void* value);
    template <class T> [[nodiscard]] std::int32_t push_back(const T& value)
    {
        return push_back(TTypedInfo<T>::Get(), &value);
    }

    // Element i: null for i >= size().
    void* at(std::uint32_t i) const { return i < mCount ? mData + mElements[i].mOffset : nullptr; }
    const TTypeInfo* type_at(std::uint32_t i) const { return i < mCount ? mElements[i].mType : nullptr; }
    // Element i when it holds a T, else null.
    template <class T> T* get(std::uint32_t i) const
    {
        return (i < mCount && mElements[i].mType->mTypeId == TypeId<T>()) ? static_cast<T*>(at(i)) : nullptr;
    }
    // Assigns *value to element i through its type; false when i is out of
    // range or the types differ.
    bool set(std::uint32_t i, const TTypeInfo& type, const void* value);

    // Destroys every value; the storage is kept for reuse.
    void clear();

    iterator begin() { return iterator(0, this); }
    iterator end() { return iterator(mCount, this); }
    const_iterator begin() const { return const_iterator(0, this); }
    const_iterator end() const { return const_iterator(mCount, this); }

private:
    void append_all(const typed_buffer& other);
    [[nodiscard]] bool grow(std::uint32_t dataBytes, std::uint32_t elements);
    void release();

    unsigned char* mData = nullptr;
    element* mElements = nullptr;
    std::uint32_t mCount = 0;
    std::uint32_t mDataSize = 0;
    std::uint32_t mDataCapacity = 0;
    std::uint32_t mElementCapacity = 0;
};

} // namespace qor::dtl
