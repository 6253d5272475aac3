// The unique id generator.
#include "vyn/net/msg/vynNetUnicId.h"

#include "vyn/time/clock.h"

namespace qor {

namespace {

vynNetInt64 sUnicIdCounter;
bool sUnicIdSeeded = false;

} // namespace

vynNetInt64 vynNetCreateUnicId()
{
    // The first call seeds the counter from the clock, unless vynNetSetUnicIdCounter has already
    // given it a value to go on from.
    if (!sUnicIdSeeded) {
        sUnicIdCounter.Set(vyn::time::GetUnivelsalTime());
        sUnicIdSeeded = true;
    }
    ++sUnicIdCounter;
    // Steps past the invalid value, so it is never handed out.
    if (sUnicIdCounter == vynNetUnicIdInvalid) ++sUnicIdCounter;
    return sUnicIdCounter;
}

void vynNetSetUnicIdCounter(const vynNetInt64& last)
{
    sUnicIdCounter = last;
    sUnicIdSeeded = true;
}

} // namespace qor
