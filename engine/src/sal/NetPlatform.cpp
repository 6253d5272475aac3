// Start and stop of the installed platform network layer.
#include "sal/NetPlatform.h"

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

INetPlatform* CNetPlatform::SetPlatform(INetPlatform* platform)
{
    INetPlatform* previous = sPlatform;
    sPlatform = platform ? platform : &sNullPlatform;
    return previous;
}

INetPlatform& CNetPlatform::GetPlatform() { return *sPlatform; }

} // namespace qor::sal
