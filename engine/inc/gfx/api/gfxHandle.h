#pragma once
// The shape every public graphics handle shares: exactly one pointer holding
// one reference. Copying adds a reference to the new object before releasing
// the old one; an empty handle makes every operation do nothing.

#include "dtl/refcount.h"

namespace qor {

template <class T>
class gfxHandle {
public:
    gfxHandle() = default;
    explicit gfxHandle(T* object) : mObject(object) { if (mObject) mObject->AddRef(); }
    gfxHandle(const gfxHandle& other) : gfxHandle(other.mObject) {}
    gfxHandle& operator=(const gfxHandle& other)
    {
        T* old = mObject;
        mObject = other.mObject;
        if (mObject) mObject->AddRef();
        if (old) old->Release();
        return *this;
    }
    ~gfxHandle() { Reset(); }

    void Reset()
    {
        T* old = mObject;
        mObject = nullptr;
        if (old) old->Release();
    }
    bool IsOk() const { return mObject != nullptr; }
    T* Get() const { return mObject; }
    friend bool operator==(const gfxHandle& a, const gfxHandle& b) { return a.mObject == b.mObject; }

protected:
    T* mObject = nullptr;
};

} // namespace qor
