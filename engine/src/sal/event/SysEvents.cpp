// The double-buffered queue of system events.
#include "sal/event/SysEvents.h"

#include "vyn/ptable/CPropDef.h"

namespace qor::sal {

TEvent sEvents[2][kEventTableSize];
std::uint32_t sEventsCount[2] = {0, 0};
std::uint32_t sActiveTable = 0;

namespace {

std::uint32_t BackTable() { return (sActiveTable + 1) % 2; }

void EmptyTable(std::uint32_t table)
{
    while (sEventsCount[table] != 0) {
        --sEventsCount[table];
        TEvent& e = sEvents[table][sEventsCount[table]];
        e.mEvent = eEventNone;
        e.mParams = CPropTable();
    }
}

} // namespace

void AddEvent(EEvent event, const CPropTable& params)
{
    const std::uint32_t b = BackTable();
    // The table is fixed: a burst beyond it is dropped rather than written
    // past its end.
    if (sEventsCount[b] >= kEventTableSize) return;
    TEvent& e = sEvents[b][sEventsCount[b]];
    e.mEvent = event;
    e.mParams = params;
    ++sEventsCount[b];
}

std::uint32_t GetEvents(const TEvent*& out)
{
    out = sEvents[sActiveTable];
    return sEventsCount[sActiveTable];
}

bool EventOccurred(EEvent event)
{
    const std::uint32_t a = sActiveTable;
    for (std::uint32_t i = 0; i < sEventsCount[a]; ++i)
        if (sEvents[a][i].mEvent == event) return true;
    return false;
}

void FlushEvents(bool all)
{
    if (all) {
        EmptyTable(0);
        EmptyTable(1);
    } else {
        EmptyTable(sActiveTable);
    }
    sActiveTable = BackTable();
}

void SendChangeResolutionSignal(int width, int height)
{
    CPropTable params;
    // Without the property registry no definition can be made; the event
    // still tells the reader that the resolution changed.
    if (CPropDef::mHolder) {
        params.Add<int>(TPropName("resX"), width);
        params.Add<int>(TPropName("resY"), height);
    }
    AddEvent(eEventChangeResolution, params);
}

} // namespace qor::sal
