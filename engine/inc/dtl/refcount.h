#pragma once
// Intrusive reference counts and the smart pointers that hold them.
//
// A CRefCount-derived object starts with a count of 0. Taking a reference
// adds 1; Release() subtracts 1 and at 0 calls DeleteMe(), which by default
// destroys the object and returns its memory to the runtime allocator, so
// such objects must come from the runtime allocator (see NewRefCounted).
// Classes that live in pools override DeleteMe to return to their pool.
// The count is not thread-safe: main thread only.

#include <cstdint>
#include <new>
#include <utility>

#include "vyn/mem/memory.h"

namespace qor::dtl {

class CRefCount {
public:
    CRefCount() = default;
    // A copy is a new object: it starts without references.
    CRefCount(const CRefCount&) : mRefCount(0) {}
    CRefCount& operator=(const CRefCount&) { return *this; }
    virtual ~CRefCount();

    // Destroys the object and frees its memory (the whole object, even when
    // CRefCount is not its first base).
    virtual void DeleteMe();

    void AddRef() const { ++mRefCount; }
    // Drops one reference; at zero the object deletes itself. Inline: the
    // handles of hot loops take and drop references on every item.
    void Release() const
    {
        if (--mRefCount == 0) const_cast<CRefCount*>(this)->DeleteMe();
    }
    std::int32_t GetRefCount() const { return mRefCount; }

private:
    mutable std::int32_t mRefCount = 0;
};

// Builds a T in memory from the runtime allocator; null when that fails.
template <class T, class... Args> [[nodiscard]] T* NewRefCounted(Args&&... args)
{
    return vyn::mem::New<T>(std::forward<Args>(args)...);
}

// How a holder gives its reference back: Release() by default. Counted types
// that name the call differently, or do not delete themselves at zero, come
// with their own policy of this shape.
struct TCallRelease {
    template <class P> static void Release(P* object) { object->Release(); }
};

namespace impl {
template <class P, class TRelease> class ref_ptr_base {
public:
    ref_ptr_base() = default;
    ref_ptr_base(P* object) : mObject(object)
    {
        if (mObject) mObject->AddRef();
    }
    ref_ptr_base(const ref_ptr_base& other) : ref_ptr_base(other.mObject) {}
    ref_ptr_base(ref_ptr_base&& other) noexcept : mObject(other.mObject) { other.mObject = nullptr; }
    ~ref_ptr_base() { reset(); }

    ref_ptr_base& operator=(const ref_ptr_base& other)
    {
        assign(other.mObject);
        return *this;
    }
    ref_ptr_base& operator=(ref_ptr_base&& other) noexcept
    {
        if (&other != this) {
            P* old = mObject;
            mObject = other.mObject;
            other.mObject = nullptr;
            if (old) TRelease::Release(old);
        }
        return *this;
    }

    // Holds `object`: the new reference is taken before the old one is
    // dropped, so assigning the object already held keeps it alive.
    void assign(P* object)
    {
        if (object) object->AddRef();
        P* old = mObject;
        mObject = object;
        if (old) TRelease::Release(old);
    }
    void reset() { assign(nullptr); }

    P* get() const { return mObject; }
    P* operator->() const { return mObject; }
    P& operator*() const { return *mObject; }
    explicit operator bool() const { return mObject != nullptr; }
    friend bool operator==(const ref_ptr_base& a, const ref_ptr_base& b) { return a.mObject == b.mObject; }

protected:
    P* mObject = nullptr;
};
} // namespace impl

template <class T, class TRelease = TCallRelease> class CRefPtr : public impl::ref_ptr_base<T, TRelease> {
    using base = impl::ref_ptr_base<T, TRelease>;

public:
    using base::base;
    CRefPtr() = default;
    template <class U> CRefPtr(const CRefPtr<U, TRelease>& other) : base(other.get()) {}
    CRefPtr& operator=(T* object)
    {
        this->assign(object);
        return *this;
    }
};

template <class T, class TRelease = TCallRelease> class CRefPtrConst : public impl::ref_ptr_base<const T, TRelease> {
    using base = impl::ref_ptr_base<const T, TRelease>;

public:
    using base::base;
    CRefPtrConst() = default;
    template <class U> CRefPtrConst(const CRefPtr<U, TRelease>& other) : base(other.get()) {}
    template <class U> CRefPtrConst(const CRefPtrConst<U, TRelease>& other) : base(other.get()) {}
    CRefPtrConst& operator=(const T* object)
    {
        this->assign(object);
        return *this;
    }
};

} // namespace qor::dtl
