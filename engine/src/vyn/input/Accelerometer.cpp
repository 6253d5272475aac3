// The accelerometer device.
#include "DeviceQueue.h"

namespace qor::vyn::input::Accelerometer {

namespace {
// Records wait in its pending list until an Update with a later time makes them the list that
// GetEvents hands out.
detail::TDeviceQueue<TAccelerometerEvent> sQueue;
} // namespace

bool Init() { return true; }

void End() {}

void AddPendingEvent(const TAccelerometerEvent& event) { sQueue.Add(event); }

std::uint32_t GetEvents(const TAccelerometerEvent*& out) { return sQueue.Get(out); }

void SetPendingEventsTime(std::uint32_t time) { sQueue.Stamp(time); }

void Update(std::uint32_t time)
{
    sQueue.Stamp(time);
    // Promote compares with mLastUpdateTime but does not advance it, so that happens here: after
    // 100, Update(100) moves nothing, while Update(116) moves the records and stores 116.
    if (sQueue.Promote(time)) sQueue.mLastUpdateTime = time;
}

std::uint32_t GetPendingEventsCount() { return sQueue.mPendingEventsCount; }

std::uint32_t GetLastUpdateTime() { return sQueue.mLastUpdateTime; }

} // namespace qor::vyn::input::Accelerometer

namespace qor::vyn::input::detail {

void ResetAccelerometer() { Accelerometer::sQueue.Reset(); }

} // namespace qor::vyn::input::detail
