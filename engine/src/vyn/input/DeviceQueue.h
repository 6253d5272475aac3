#pragma once
// The event tables every input device keeps: the current list, the pending
// list and the counts between them. One per device, as static storage.

#include <cstdint>

#include "vyn/input/InputDevices.h"

namespace qor::vyn::input::detail {

template <class E> struct TDeviceQueue {
    E mEvents[kEventTableSize];
    std::uint32_t mEventsCount = 0;
    E mPendingEvents[kEventTableSize];
    std::uint32_t mPendingEventsCount = 0;
    std::uint32_t mTimedEventsCount = 0;
    std::uint32_t mLastUpdateTime = 0;

    void Add(const E& event)
    {
        // The tables are fixed; a burst beyond them is dropped until the next
        // promotion makes room.
        if (mPendingEventsCount >= kMaxPendingEvents) return;
        mPendingEvents[mPendingEventsCount++] = event;
    }

    std::uint32_t Get(const E*& out) const
    {
        out = mEvents;
        return mEventsCount;
    }

    // Stamps the records not yet stamped; `each` sees every one after its stamp.
    template <class F> void Stamp(std::uint32_t time, F&& each)
    {
        for (std::uint32_t i = mTimedEventsCount; i < mPendingEventsCount; ++i) {
            mPendingEvents[i].mTime = time;
            each(mPendingEvents[i]);
        }
        mTimedEventsCount = mPendingEventsCount;
    }
    void Stamp(std::uint32_t time)
    {
        Stamp(time, [](const E&) {});
    }

    // Moves the pending records to the current list; false (nothing moved)
    // when `time` is not later than the last promotion.
    bool Promote(std::uint32_t time)
    {
        if (time <= mLastUpdateTime) return false;
        for (std::uint32_t i = 0; i < mPendingEventsCount; ++i) mEvents[i] = mPendingEvents[i];
        mEventsCount = mPendingEventsCount;
        mPendingEventsCount = 0;
        mTimedEventsCount = 0;
        return true;
    }

    void Reset()
    {
        for (E& e : mEvents) e = E();
        for (E& e : mPendingEvents) e = E();
        mEventsCount = mPendingEventsCount = mTimedEventsCount = mLastUpdateTime = 0;
    }
};

// Back to the start state, one device each (ResetDevices calls all three).
void ResetKeyboard();
void ResetMouse();
void ResetAccelerometer();

} // namespace qor::vyn::input::detail
