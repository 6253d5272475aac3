#pragma once
// A counted reference to one node of a loaded resource: the form in which
// objects keep resource data between frames. While it names a resource it
// holds one count on that resource's reference count, which keeps the
// resource manager from collecting it. Read it through a lock
// (res/CResLock.h: CResLock(ref)).

#include <cstdint>

#include "res/CRes.h"

namespace qor::res {

class CResRef {
public:
    CResRef() = default;
    // The root of `res` (null: an empty reference).
    explicit CResRef(CRes* res) : CResRef(res, 0) {}
    // Node `index` of `res`.
    CResRef(CRes* res, std::uint32_t index) : mRes(res), mIndex(res ? index : 0)
    {
        if (mRes)
            mRes->AddRef();
    }
    CResRef(const CResRef& other) : CResRef(other.mRes, other.mIndex) {}
    CResRef& operator=(const CResRef& other)
    {
        if (other.mRes)
            other.mRes->AddRef();
        CRes* old = mRes;
        mRes = other.mRes;
        mIndex = other.mIndex;
        if (old)
            old->ReleaseRef();
        return *this;
    }
    ~CResRef() { Reset(); }

    // Gives the count back; the reference is empty afterwards.
    void Reset()
    {
        if (mRes)
            mRes->ReleaseRef();
        mRes = nullptr;
        mIndex = 0;
    }

    bool IsEmpty() const { return mRes == nullptr; }
    CRes* GetRes() const { return mRes; }
    std::uint32_t GetIndex() const { return mIndex; }

    friend bool operator==(const CResRef& a, const CResRef& b) { return a.mRes == b.mRes && a.mIndex == b.mIndex; }
    friend bool operator!=(const CResRef& a, const CResRef& b) { return !(a == b); }

private:
    CRes* mRes = nullptr;
    std::uint32_t mIndex = 0; // node table position, 0 = root
};

} // namespace qor::res
