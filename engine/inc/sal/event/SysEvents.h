#pragma once
// The queue of system events through which the platform shell tells the
// engine about focus, resolution and graphics-context changes.
//
// Two fixed tables of kEventTableSize events. Readers see the active table;
// AddEvent writes into the other one; FlushEvents empties the active table
// and swaps. An event added before a reader's pass is therefore seen by the
// reader's next pass, and exactly once. The one reader is the system-event
// service: GetEvents, act on each, FlushEvents(false). Main thread only.
//
// Event parameters are property tables shared by reference count: flush the
// tables (FlushEvents(true)) before the runtime's property registry ends.

#include <cstdint>

#include "vyn/ptable/CPropTable.h"

namespace qor::sal {

enum EEvent : std::uint32_t {
    eEventNone = 0,
    eEventChangeResolution = 1, // "resX", "resY": the new width and height (int)
    eEventFocus = 2,            // "AppHasFocus": true when the application became active (bool)
    eEventEndGraphics = 4,      // the graphics context is to be ended
    eEventInitGraphics = 5,     // the graphics context is to be created again
};

struct TEvent {
    EEvent mEvent = eEventNone;
    CPropTable mParams; // the event's named values; may be the empty handle
};

constexpr std::uint32_t kEventTableSize = 256;

// Queues an event with a share of `params` in the table readers do not see.
// Dropped silently when that table already holds kEventTableSize events.
void AddEvent(EEvent event, const CPropTable& params);
// Sets `out` to the first event of the active table and returns its count.
std::uint32_t GetEvents(const TEvent*& out);
// True when the active table holds an event of that kind.
bool EventOccurred(EEvent event);
// Empties the active table (with `all`, both), releasing the parameters,
// then makes the other table active.
void FlushEvents(bool all);
// Queues event 1 with "resX" = width and "resY" = height. The parameters need
// the property registry; without it the event is queued without them.
void SendChangeResolutionSignal(int width, int height);

// Statics, readable for inspection.
extern TEvent sEvents[2][kEventTableSize];
extern std::uint32_t sEventsCount[2];
extern std::uint32_t sActiveTable;

} // namespace qor::sal
