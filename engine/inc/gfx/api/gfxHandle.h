#pragma once
// The shape every public graphics handle shares: exactly one pointer holding
// one reference. Copying adds a reference to the new object before releasing
// the old one; an empty handle makes every operation do nothing.
//
// The counting is CRefPtr's. Handles derive from it without exposing it:
// their own members reach the object through the raw `mObject`, which only
// CRefPtr changes.

#include "dtl/refcount.h"

namespace qor {

template <class T> class gfxHandle : protected dtl::CRefPtr<T> {
public:
    gfxHandle() = default;
    explicit gfxHandle(T* object) : dtl::CRefPtr<T>(object) {}
    // Copies only, as before: a moved-from handle keeps its object.
    gfxHandle(const gfxHandle& other) = default;
    gfxHandle& operator=(const gfxHandle& other) = default;

    void Reset() { this->reset(); }
    bool IsOk() const { return this->mObject != nullptr; }
    T* Get() const { return this->mObject; }
    friend bool operator==(const gfxHandle& a, const gfxHandle& b) { return a.mObject == b.mObject; }
};

} // namespace qor
