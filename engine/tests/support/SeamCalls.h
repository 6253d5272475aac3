#pragma once
// Counts the calls the subsystem stand-ins receive (gut/app/SeamCalls.h)
// while it is alive, per object and operation, so a test can check how the
// engine used them. The one alive is reachable through Active() (for hooks
// that run inside a frame).
#include <string>
#include <utility>
#include <vector>

#include "gut/app/SeamCalls.h"

namespace qortest {

class CSeamCalls {
public:
    CSeamCalls() : mPrevious(qor::seam::SetCallObserver(&Note)) { sActive = this; }
    ~CSeamCalls()
    {
        qor::seam::SetCallObserver(mPrevious);
        sActive = nullptr;
    }
    CSeamCalls(const CSeamCalls&) = delete;
    CSeamCalls& operator=(const CSeamCalls&) = delete;

    // Calls of `call` on `object` seen so far.
    unsigned int Count(const void* object, const char* call) const
    {
        unsigned int n = 0;
        for (const auto& c : mCalls)
            if (c.first == object && c.second == call) ++n;
        return n;
    }
    void Clear() { mCalls.clear(); }

    static CSeamCalls& Active() { return *sActive; }

private:
    static void Note(const void* object, const char* call)
    {
        if (sActive) sActive->mCalls.emplace_back(object, call);
    }

    static inline CSeamCalls* sActive = nullptr;
    qor::seam::TCallObserver mPrevious;
    std::vector<std::pair<const void*, std::string>> mCalls;
};

} // namespace qortest
