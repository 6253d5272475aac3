#pragma once
// An untyped pointer that remembers the type it was made from. Owns nothing.
// Reading it as another type gives null.

#include <type_traits>

#include "dtl/type_id.h"

namespace qor::dtl {

class any_ptr {
public:
    any_ptr() = default;
    template <class T>
    any_ptr(T* pointer)
        : mTypeId(pointer ? TypeId<std::remove_cv_t<T>>() : 0), mPointer(const_cast<std::remove_cv_t<T>*>(pointer))
    {}

    template <class T> T* get() const
    {
        return mPointer && mTypeId == TypeId<std::remove_cv_t<T>>() ? static_cast<T*>(mPointer) : nullptr;
    }

    bool empty() const { return mPointer == nullptr; }
    TTypeId type_id() const { return mTypeId; }
    void* raw() const { return mPointer; }

    friend bool operator==(const any_ptr& a, const any_ptr& b)
    {
        return a.mTypeId == b.mTypeId && a.mPointer == b.mPointer;
    }

    TTypeId mTypeId = 0;
    void* mPointer = nullptr;
};

} // namespace qor::dtl
