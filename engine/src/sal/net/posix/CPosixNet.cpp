// The core's platform-network slots filled by the POSIX base.
#include "sal/net/posix/CPosixNet.h"

#include "sal/net/posix/CNetiPhoneBase.h"
#include "sal/net/posix/CRunLoop.h"

namespace qor::sal {

// Forwards to static calls of the POSIX base and to the calling thread's own run loop, so Pump,
// Flush and Wait reach only sockets registered on that same thread.
bool CPosixNetPlatform::Start() { return CNetiPhoneBase::Init(); }

void CPosixNetPlatform::Stop() { CNetiPhoneBase::End(); }

// Kept sends go out before ready sockets get their callbacks; the callback count is dropped.
void CPosixNetPlatform::Pump() { (void)CRunLoop::GetCurrent().Pump(); }

void CPosixNetPlatform::Flush() { CRunLoop::GetCurrent().Flush(); }

// Runs no callbacks, so a true result still needs a Pump. Kept sends return true at once; with no
// sockets watched it sleeps the full ms and returns false.
bool CPosixNetPlatform::Wait(int ms) { return CRunLoop::GetCurrent().Wait(ms); }

bool CPosixNetBackend::Start() { return CNetiPhoneBase::Init(); }

void CPosixNetBackend::Stop() { CNetiPhoneBase::End(); }

bool CPosixNetBackend::GetHostName(char* buffer, std::int32_t size)
{
    return CNetiPhoneBase::GetMyHostName(buffer, size);
}

bool CPosixNetBackend::GetAddressNameList(char* buffer, std::int32_t size)
{
    return CNetiPhoneBase::GetAddressNameList(buffer, size);
}

bool CPosixNetBackend::GetAddressName(char* buffer, std::int32_t size)
{
    return CNetiPhoneBase::GetAddressName(buffer, size);
}

} // namespace qor::sal
