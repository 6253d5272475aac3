// Start-up and shut-down of the debug services.
#include "vyn/dbg/DebugServices.h"

#include <cstring>

#include "vyn/mem/memory.h"

namespace qor::vyn::dbg {

namespace {
template <class T> T* MakeService(CDebugMgr* mgr)
{
    T* service = mem::New<T>();
    if (service && !service->Init(mgr)) {
        mem::Delete(service);
        service = nullptr;
    }
    return service;
}
} // namespace

int CDebugServices::Init(CApplicationBase* application)
{
    End();
    const char* name = application && mNameQuery ? mNameQuery(application) : nullptr;
    if (name && std::strcmp(name, "TCPConsole") == 0) return 0;
    if (mFactory) {
        mMgr = mFactory(mUser);
        mOwnsMgr = false;
    } else {
        mMgr = mem::New<CDebugMgr>();
        mOwnsMgr = true;
    }
    if (!mMgr || !mMgr->Init()) {
        End();
        return 0;
    }
    CDebugMgr::s_pDefaultInstance = mMgr;
    mLog = MakeService<CDebugService_Log>(mMgr);
    mCommand = MakeService<CDebugService_Command>(mMgr);
    mWatches = MakeService<CDebugService_Watches>(mMgr);
    mInspector = mem::New<CInspector>();
    if (mInspector && !mInspector->Init(mWatches)) {
        mem::Delete(mInspector);
        mInspector = nullptr;
    }
    return mLog && mCommand && mWatches ? 1 : 0;
}

void CDebugServices::End()
{
    mem::Delete(mInspector);
    mInspector = nullptr;
    mem::Delete(mWatches);
    mem::Delete(mCommand);
    mem::Delete(mLog);
    mWatches = nullptr;
    mCommand = nullptr;
    mLog = nullptr;
    if (mMgr && CDebugMgr::s_pDefaultInstance == mMgr) CDebugMgr::s_pDefaultInstance = nullptr;
    if (mMgr) mMgr->End();
    if (mOwnsMgr) mem::Delete(mMgr);
    mMgr = nullptr;
    mOwnsMgr = false;
}

} // namespace qor::vyn::dbg
