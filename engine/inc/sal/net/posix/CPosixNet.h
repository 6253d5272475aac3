#pragma once
// The POSIX platform network as the core's two slots take it: the platform
// start (CNetPlatform, sal/NetPlatform.h) and the net layer's start and
// queries (salNetInit and the salNetGetMy… queries, sal/net/salNet.h). Both
// count as users of one platform network base (CNetiPhoneBase), so the
// address table is gathered once and freed when the last of them ends.
//
// The program's start-up installs one of each before the platform layer
// starts and keeps them for the life of the process.

#include "sal/NetPlatform.h"
#include "sal/net/salNet.h"

namespace qor::sal {

class CPosixNetPlatform final : public INetPlatform {
public:
    // Always true: the base starts even without interfaces.
    bool Start() override;
    void Stop() override;
    // The run loop of the calling (main) thread.
    void Pump() override;
    void Flush() override;
    bool Wait(int ms) override;
};

class CPosixNetBackend final : public ISalNetBackend {
public:
    bool Start() override;
    void Stop() override;
    bool GetHostName(char* buffer, std::int32_t size) override;
    bool GetAddressNameList(char* buffer, std::int32_t size) override;
    bool GetAddressName(char* buffer, std::int32_t size) override;
};

} // namespace qor::sal
