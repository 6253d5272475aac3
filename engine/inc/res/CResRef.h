#pragma once
// A counted reference to one node of a loaded resource: the form in which
// objects keep resource data between frames. While it names a resource it
// holds one count on that resource's reference count, which keeps the
// resource manager from collecting it. Read it through a lock
// (res/CResLock.h: CResLock(ref)).

#include <cstdint>

#include "dtl/refcount.h"
#include "res/CRes.h"

namespace qor::res {

// A resource gives a count back with ReleaseRef; the manager, not the count,
// decides when it goes.
struct TReleaseResRef {
    static void Release(const CRes* res) { res->ReleaseRef(); }
};

class CResRef {
public:
    CResRef() = default;
    // The root of `res` (null: an empty reference).
    explicit CResRef(CRes* res) : CResRef(res, 0) {}
    // Node `index` of `res`.
    CResRef(CRes* res, std::uint32_t index) : mRes(res), mIndex(res ? index : 0) {}
    // Copies only: a moved-from reference would keep its index while empty.
    CResRef(const CResRef& other) = default;
    CResRef& operator=(const CResRef& other) = default;

    // Gives the count back; the reference is empty afterwards.
    void Reset()
    {
        mRes.reset();
        mIndex = 0;
    }

    bool IsEmpty() const { return !mRes; }
    CRes* GetRes() const { return mRes.get(); }
    std::uint32_t GetIndex() const { return mIndex; }

    friend bool operator==(const CResRef& a, const CResRef& b) { return a.mRes == b.mRes && a.mIndex == b.mIndex; }
    friend bool operator!=(const CResRef& a, const CResRef& b) { return !(a == b); }

private:
    dtl::CRefPtr<CRes, TReleaseResRef> mRes;
    std::uint32_t mIndex = 0; // node table position, 0 = root
};

} // namespace qor::res
