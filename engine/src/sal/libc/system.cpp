// Platform services: the free-memory query, Sleep, and those that are empty
// on this device.
#include "sal/libc/libc.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <climits>

namespace qor::sal {

void ReportFreeMemory() {}

namespace {

// Kibibytes of `units` blocks of `unit` bytes, held at INT_MAX so that a
// machine with more memory than an int can count reads as "very much".
int Kibibytes(unsigned long long units, unsigned long long unit)
{
    const unsigned long long kib = units * unit / 1024u;
    return kib > static_cast<unsigned long long>(INT_MAX) ? INT_MAX : static_cast<int>(kib);
}

} // namespace

int GetFreeMemory(int* total, int* available)
{
    struct sysinfo info = {};
    if (::sysinfo(&info) != 0) return 0;
    const unsigned long long unit = info.mem_unit ? info.mem_unit : 1u;
    // Buffers are given back to programs on demand, so they count as free.
    if (total) *total = Kibibytes(info.totalram, unit);
    if (available) *available = Kibibytes(static_cast<unsigned long long>(info.freeram) + info.bufferram, unit);
    return 1;
}

namespace sys {
void Sleep(unsigned int seconds) { ::sleep(seconds); }
} // namespace sys

} // namespace qor::sal
