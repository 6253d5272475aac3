#pragma once
// The observer list of a community object: delegates added at the end and
// removed by equality (same object and member function). Notifying walks it
// by index and reads its size again before every call, so observers added
// during a notification are called too.

#include "dtl/delegate.h"
#include "dtl/vector.h"

namespace qor::com {

template <class Sig> class TObserverList {
public:
    using TDelegate = dtl::delegate<Sig>;

    // False (nothing added) for an empty delegate or without memory.
    bool Add(const TDelegate& observer) { return !observer.empty() && mList.push_back(observer) != nullptr; }
    // Removes the first equal observer; false when none is.
    bool Remove(const TDelegate& observer)
    {
        for (unsigned i = 0; i < mList.size(); ++i) {
            if (!(mList[i] == observer)) continue;
            mList.erase(mList.begin() + i);
            return true;
        }
        return false;
    }
    unsigned Size() const { return mList.size(); }
    const TDelegate& At(unsigned i) const { return mList[i]; }
    void Clear() { mList.clear(); }

    // Calls every observer in list order with the arguments.
    template <class... Args> void Call(Args&... args) const
    {
        for (unsigned i = 0; i < mList.size(); ++i) {
            // A copy: the observer may add to the list and move it.
            const TDelegate observer = mList[i];
            observer(args...);
        }
    }

private:
    dtl::vector<TDelegate> mList;
};

} // namespace qor::com
