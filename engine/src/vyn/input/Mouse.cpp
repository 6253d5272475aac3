// The pointer device: touches and mouse events.
#include "DeviceQueue.h"

namespace qor::vyn::input::Mouse {

namespace {
detail::TDeviceQueue<TMouseEvent> sQueue;
} // namespace

void AddPendingEvent(const TMouseEvent& event) { sQueue.Add(event); }

// The result points into the queue's own table, which the next successful Update overwrites.
std::uint32_t GetEvents(const TMouseEvent*& out) { return sQueue.Get(out); }

void SetPendingEventsTime(std::uint32_t time) { sQueue.Stamp(time); }

void Update(std::uint32_t time)
{
    // Catches records added since SetPendingEventsTime; those already stamped keep their time, so
    // a record stamped 100 still reads 100 after Update(116).
    sQueue.Stamp(time);
    if (sQueue.Promote(time)) sQueue.mLastUpdateTime = time;
}

std::uint32_t GetPendingEventsCount() { return sQueue.mPendingEventsCount; }

std::uint32_t GetLastUpdateTime() { return sQueue.mLastUpdateTime; }

} // namespace qor::vyn::input::Mouse

namespace qor::vyn::input::detail {

void ResetMouse() { Mouse::sQueue.Reset(); }

} // namespace qor::vyn::input::detail
