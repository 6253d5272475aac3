// Start and end of the system layer.
#include "sal/System.h"

#include "sal/DebugLog.h"
#include "sal/NetPlatform.h"
#include "sal/libc/libc.h"
#include "vyn/mem/memory_monitor.h"
#include "vyn/strings/CHStrMgr.h"

namespace qor::sal {

bool Init(bool, bool, unsigned int, unsigned int)
{
    Init_libc();
    const int callStack = vyn::dbg::InitCallStack();
    // The first sink of the process: the table has room for it.
    (void)vyn::dbg::AddLogger(vyn::dbg::GetDefaultDebugLogger());
    // Names are interned from here on; the network layer already uses them.
    const bool names = vyn::CHStrMgr::mHolder.Init();
    // Without a network the program runs offline: the network status
    // service reports it, so nothing more is done here.
    (void)CNetPlatform::Init();
    return callStack != 0 && names;
}

void End()
{
    CNetPlatform::End();
    vyn::CHStrMgr::mHolder.Dump(true, false);
    vyn::CHStrMgr::mHolder.End();
    vyn::mem::LogMemoryData(0);
    vyn::dbg::RemoveLogger(vyn::dbg::GetDefaultDebugLogger());
    vyn::dbg::EndCallStack();
}

} // namespace qor::sal
