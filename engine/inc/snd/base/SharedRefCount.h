#pragma once
// The reference count of the sound module's objects. Unlike dtl::CRefCount
// the count is atomic: instances, sounds and channels are reached from the
// main thread and from the audio thread, and a count changed by both must
// not lose an update. (The audio thread itself never drops the last
// reference: what it would release is handed back to the main thread.)
//
// Starts at 0; the object deletes itself through DeleteMe when Release takes
// the count to 0, so objects must come from the runtime allocator
// (vyn::mem::New). dtl::CRefPtr holds these objects like any counted object.
#include <atomic>
#include <cstdint>

namespace qor::snd {

class CSharedRefCount {
public:
    CSharedRefCount() = default;
    CSharedRefCount(const CSharedRefCount&) : mRefCount(0) {}
    CSharedRefCount& operator=(const CSharedRefCount&) { return *this; }
    virtual ~CSharedRefCount();

    // Destroys the object and returns its memory to the runtime allocator.
    virtual void DeleteMe();

    void AddRef() const { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    // Inline: every play takes and drops several references.
    void Release() const
    {
        // acq_rel: the thread that deletes sees every write made before the
        // other threads let go.
        if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) const_cast<CSharedRefCount*>(this)->DeleteMe();
    }
    std::int32_t GetRefCount() const { return mRefCount.load(std::memory_order_relaxed); }
    // Whether the caller's reference is the only one. acquire: what the
    // holders that let go did to the object happened before the caller
    // changes it.
    bool IsOnlyReference() const { return mRefCount.load(std::memory_order_acquire) == 1; }

private:
    mutable std::atomic<std::int32_t> mRefCount{0};
};

} // namespace qor::snd
