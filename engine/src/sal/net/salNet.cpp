// The platform network layer's start count and queries over its back end.
#include "sal/net/salNet.h"

namespace qor {

namespace sal {

namespace {

// Null until the program installs its platform network: the network is then
// not available.
ISalNetBackend* sBackend = nullptr;
std::int32_t sStartCount = 0;

bool Query(bool (ISalNetBackend::*query)(char*, std::int32_t), char* buffer, std::int32_t size)
{
    if (sStartCount <= 0 || !sBackend || !buffer || size < 1) return false;
    return (sBackend->*query)(buffer, size);
}

} // namespace

ISalNetBackend* SetSalNetBackend(ISalNetBackend* backend)
{
    ISalNetBackend* previous = sBackend;
    sBackend = backend;
    return previous;
}

} // namespace sal

bool salNetInit()
{
    if (sal::sStartCount == 0 && (!sal::sBackend || !sal::sBackend->Start())) return false;
    ++sal::sStartCount;
    return true;
}

void salNetEnd()
{
    if (sal::sStartCount <= 0) return;
    if (--sal::sStartCount == 0 && sal::sBackend) sal::sBackend->Stop();
}

std::int32_t salNetStartCount() { return sal::sStartCount; }

bool salNetGetMyHostName(char* buffer, std::int32_t size)
{
    return sal::Query(&sal::ISalNetBackend::GetHostName, buffer, size);
}

bool salNetGetMyAddressNameList(char* buffer, std::int32_t size)
{
    return sal::Query(&sal::ISalNetBackend::GetAddressNameList, buffer, size);
}

bool salNetGetMyAddressName(char* buffer, std::int32_t size)
{
    return sal::Query(&sal::ISalNetBackend::GetAddressName, buffer, size);
}

} // namespace qor
