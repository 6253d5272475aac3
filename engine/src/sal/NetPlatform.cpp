// Start and stop of the installed platform network layer.
#include "sal/NetPlatform.h"

#include <chrono>
#include <thread>

namespace qor::sal {

namespace {

class CNullNetPlatform final : public INetPlatform {
public:
    bool Start() override { return true; }
    void Stop() override {}
};

CNullNetPlatform sNullPlatform;
INetPlatform* sPlatform = &sNullPlatform;
bool sStarted = false;

} // namespace

bool CNetPlatform::Init()
{
    End();
    sStarted = sPlatform->Start();
    return sStarted;
}

void CNetPlatform::End()
{
    if (!sStarted) return;
    sStarted = false;
    sPlatform->Stop();
}

bool CNetPlatform::IsStarted() { return sStarted; }

void CNetPlatform::Pump()
{
    if (sStarted) sPlatform->Pump();
}

void CNetPlatform::Flush()
{
    if (sStarted) sPlatform->Flush();
}

bool CNetPlatform::Wait(int ms)
{
    // A layer that is not started has nothing to wait on: the time passes.
    INetPlatform& layer = sStarted ? *sPlatform : sNullPlatform;
    return layer.Wait(ms);
}

bool INetPlatform::Wait(int ms)
{
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return false;
}

INetPlatform* CNetPlatform::SetPlatform(INetPlatform* platform)
{
    INetPlatform* previous = sPlatform;
    sPlatform = platform ? platform : &sNullPlatform;
    return previous;
}

INetPlatform& CNetPlatform::GetPlatform() { return *sPlatform; }

} // namespace qor::sal
